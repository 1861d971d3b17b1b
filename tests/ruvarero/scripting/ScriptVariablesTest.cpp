// Script variables in savegames: the game's Lua globals into objects of table 34 and back, what
// is left out (engine globals, functions, engine objects, temporary tables), numbers and number
// keys kept exactly, the nesting limit with its warning, self-references, and the trip through a
// real savegame container.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"
#include "ruvarero/scripting/scriptingutils.h"
#include "tests/kscommon/scripting/LuaFixture.h"
#include "tests/support/TestUtil.h"

namespace {

using G = TGameXML;

// The helpers read back the rows that SaveScriptTables wrote into the fixture's game database.
class ScriptVariablesTest : public LuaFixture {
 protected:
  // Every object of table 34, and the top-level ones by name.
  std::vector<TKesObjRef> All() {
    TObjectVector list;
    // GetTableObjects fills a raw object vector, which is copied into refs and then released.
    game.GetTableObjects(eScriptVariables, list, false);
    std::vector<TKesObjRef> out(list.begin(), list.end());
    ReleaseObjectVector(list);
    return out;
  }
  std::map<std::string, TKesObjRef> Globals() {
    std::map<std::string, TKesObjRef> out;
    // Keyed by name; only rows flagged as globals are kept, so nested items are left out.
    for (const TKesObjRef& o : All())
      if (o.GetBool(G::ScriptVariableIsGlobalVar)) out[std::string(o.GetName().View())] = o;
    return out;
  }
  static std::vector<TKesObjRef> Items(const TKesObjRef& object) {
    TObjectVector list;
    // A table row's entries hang off its ScriptVariableItems links.
    object.GetLinks(G::ScriptVariableItems, 0, list);
    std::vector<TKesObjRef> out(list.begin(), list.end());
    ReleaseObjectVector(list);
    return out;
  }
  // Values are stored as wide strings and compared here as UTF-8.
  static std::string Value(const TKesObjRef& o) { return ToUtf8(o.GetString(G::ScriptVariableValue)); }
};

TEST_F(ScriptVariablesTest, StringGlobalIsOneObjectAndComesBack) {
  Run("playerName = 'Ada Lovelace'");
  SaveScriptTables(game);
  auto globals = Globals();
  ASSERT_EQ(globals.count("playerName"), 1u);
  const TKesObjRef o = globals["playerName"];
  EXPECT_EQ(o.GetInt(G::ScriptVariableKeyType), 4);
  EXPECT_EQ(o.GetInt(G::ScriptVariableValueType), 4);
  EXPECT_EQ(Value(o), "Ada Lovelace");
  EXPECT_TRUE(o.GetBool(G::ScriptVariableIsGlobalVar));
  // Table 34 holds no row besides the global itself.
  EXPECT_EQ(All().size(), globals.size());

  Run("playerName = 'someone else'; untouched = 7");
  // Restoring overwrites the changed global with its saved value.
  RestoreScriptTables(game);
  EXPECT_EQ(Eval("return playerName"), "Ada Lovelace");
  EXPECT_EQ(Eval("return untouched"), "7");  // a global the savegame does not name stays
}

TEST_F(ScriptVariablesTest, TableWithArrayAndFieldRoundTrips) {
  Run("inventory = {10, 20, x = true}");
  SaveScriptTables(game);
  auto globals = Globals();
  ASSERT_EQ(globals.size(), 1u);
  const TKesObjRef t = globals["inventory"];
  EXPECT_EQ(t.GetInt(G::ScriptVariableValueType), 5);
  std::map<std::string, TKesObjRef> items;
  // Entries are named by their key's text: 1 and 2 for the array part, x for the field.
  for (const TKesObjRef& item : Items(t)) items[std::string(item.GetName().View())] = item;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items["1"].GetInt(G::ScriptVariableKeyType), 3);
  EXPECT_EQ(Value(items["1"]), "10");
  EXPECT_EQ(items["2"].GetInt(G::ScriptVariableKeyType), 3);
  EXPECT_EQ(Value(items["2"]), "20");
  EXPECT_EQ(items["x"].GetInt(G::ScriptVariableKeyType), 4);
  EXPECT_EQ(items["x"].GetInt(G::ScriptVariableValueType), 1);
  EXPECT_EQ(Value(items["x"]), "true");
  // Only top-level rows carry the global flag.
  for (const auto& [name, item] : items) EXPECT_FALSE(item.GetBool(G::ScriptVariableIsGlobalVar)) << name;

  Run("inventory = nil");
  RestoreScriptTables(game);
  EXPECT_EQ(Eval("local n = 0 for _ in pairs(inventory) do n = n + 1 end "
                 "return n .. ' ' .. inventory[1] .. ' ' .. inventory[2] .. ' ' .. tostring(inventory.x)"),
            "3 10 20 true");
  // A length of 2 shows that keys 1 and 2 came back as numbers; the string keys "1" and "2" would
  // give 0.
  EXPECT_EQ(Eval("return #inventory"), "2");
}

TEST_F(ScriptVariablesTest, EngineGlobalsFunctionsObjectsAndTemporaryTablesStayOut) {
  // game and eCharacters are engine globals and stay out even after a script reassigns them;
  // helper is a function and hero an engine object; a table with a _temporary_ field stays out
  // whatever the field's value, false and 1 included; flag's false value is kept.
  Run("game = 'replaced by a script'\n"
      "eCharacters = 99\n"
      "helper = function() return 1 end\n"
      "hero = emptyObject\n"
      "scratch = {_temporary_ = false, a = 1}\n"
      "cache = {_temporary_ = true, b = {c = 2}}\n"
      "keep = {inner = {_temporary_ = 1, d = 3}, e = 4}\n"
      "flag = false");
  SaveScriptTables(game);
  auto globals = Globals();
  std::vector<std::string> names;
  for (const auto& [name, object] : globals) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"flag", "keep"}));
  const auto keep = Items(globals["keep"]);
  ASSERT_EQ(keep.size(), 1u);
  EXPECT_EQ(std::string(keep[0].GetName().View()), "e");
  EXPECT_EQ(Value(globals["flag"]), "false");
  // Three rows in all: flag, keep, and keep's entry e.
  EXPECT_EQ(All().size(), 3u);
}

TEST_F(ScriptVariablesTest, NumbersAndNumberKeysAreKeptExactly) {
  Run("amounts = {[2.7] = 'a', [2] = 'b', [3000000000] = 'c', [-5] = 'd', [0.1] = 'e'}\n"
      "tenth = 0.1\n"
      "big = 12345678901234567\n"
      "third = 1/3\n"
      "small = -2.5e-300");
  SaveScriptTables(game);
  auto globals = Globals();
  // Seventeen significant digits are enough to read back the same double, so 0.1 is written as
  // 0.10000000000000001.
  EXPECT_EQ(Value(globals["tenth"]), "0.10000000000000001");
  // 12345678901234567 has no exact double; the nearest one, 12345678901234568, is written in full,
  // without an exponent.
  EXPECT_EQ(Value(globals["big"]), "12345678901234568");
  std::vector<std::string> keys;
  for (const TKesObjRef& item : Items(globals["amounts"])) {
    EXPECT_EQ(item.GetInt(G::ScriptVariableKeyType), 3);
    keys.emplace_back(item.GetName().View());
  }
  std::sort(keys.begin(), keys.end());
  // The keys sort as text: 2 stays an integer, 3000000000 is written whole although it exceeds a
  // 32-bit int, and 2.7 gets seventeen digits.
  EXPECT_EQ(keys, (std::vector<std::string>{"-5", "0.10000000000000001", "2", "2.7000000000000002", "3000000000"}));

  // The values are copied into expected before the globals are cleared, so the check after restore
  // is exact equality of numbers, not of text.
  Run("expected = {tenth = tenth, big = big, third = third, small = small}\n"
      "tenth, big, third, small, amounts = nil, nil, nil, nil, nil");
  RestoreScriptTables(game);
  EXPECT_EQ(Eval("return tenth == expected.tenth and big == expected.big and third == expected.third "
                 "and small == expected.small"),
            "true");
  // Each key finds its entry again, so the restored keys equal the saved doubles.
  EXPECT_EQ(Eval("return amounts[2.7] .. amounts[2] .. amounts[3000000000] .. amounts[-5] .. amounts[0.1]"), "abcde");
}

TEST_F(ScriptVariablesTest, TenthLevelIsSavedEmptyWithTheWarning) {
  // chain is level 1; level k holds `next` (level k + 1) and `depth` = k.
  Run("chain = {depth = 1}\n"
      "local t = chain\n"
      "for k = 2, 12 do t.next = {depth = k}; t = t.next end");
  SaveScriptTables(game);
  // One warning for the whole table, from TraverseTable, although levels 11 and 12 are both too
  // deep.
  EXPECT_TRUE(log.Contains(kLogWarning,
                           "The whole lua table 'chain' was not saved because there are more than 10 nested levels. "
                           "Either fix possible cyclic reference or use '_temporary_' field to avoid table being "
                           "stored in savegames."));
  size_t warnings = 0;
  for (const TLogRecord& record : log.Records())
    if (record.level == kLogWarning) {
      ++warnings;
      EXPECT_EQ(record.function, "TraverseTable");
    }
  EXPECT_EQ(warnings, 1u);
  // Walks down through next: levels 1 to 9 each hold next and depth, and level 10 has no entries.
  TKesObjRef level = Globals()["chain"];
  for (int k = 1; k <= 10; ++k) {
    const auto items = Items(level);
    if (k == 10) {
      EXPECT_TRUE(items.empty()) << "level 10 is saved empty";
      break;
    }
    ASSERT_EQ(items.size(), 2u) << "level " << k;
    TKesObjRef next;
    // The entry other than next is depth, stored as the text of the level number.
    for (const TKesObjRef& item : items)
      if (item.GetName().View() == "next") next = item;
      else EXPECT_EQ(Value(item), std::to_string(k));
    ASSERT_FALSE(next.IsInvalid());
    EXPECT_EQ(next.GetInt(G::ScriptVariableValueType), 5);
    level = next;
  }

  Run("chain = nil");
  RestoreScriptTables(game);
  // The restored chain has ten levels: n starts at 1 and counts each next, and the last level's
  // depth is nil because level 10 came back empty.
  EXPECT_EQ(Eval("local t, n = chain, 1 while t.next do t = t.next; n = n + 1 end return n .. ' ' .. tostring(t.depth)"),
            "10 nil");
}

// A table that refers to itself is cut where it comes back, not walked again to the depth limit
// (which would write some 5^9 rows for `web`): the number of rows shows it.
TEST_F(ScriptVariablesTest, SelfReferencesAreCutWhereTheyComeBack) {
  Run("web = {name = 'web'}\n"
      "for i = 1, 5 do web[i] = web end\n"
      "ring = {}; ring.inner = {back = ring, other = {}}; ring.globals = _G");
  SaveScriptTables(game);
  // web: itself plus its name and five emptied references; ring: itself, inner, back, other, globals.
  EXPECT_EQ(All().size(), 7u + 5u);
  // Cycles also log the whole-table warning, once for each global.
  EXPECT_TRUE(log.Contains(kLogWarning, "The whole lua table 'web' was not saved"));
  EXPECT_TRUE(log.Contains(kLogWarning, "The whole lua table 'ring' was not saved"));

  Run("web, ring = nil, nil");
  RestoreScriptTables(game);
  // The five references come back as separate empty tables, not as web itself: #web is 5, and
  // web[3] is a table with no key.
  EXPECT_EQ(Eval("return web.name .. ' ' .. #web .. ' ' .. type(web[3]) .. ' ' .. tostring(next(web[3]))"),
            "web 5 table nil");
  // ring's inner references also come back as tables.
  EXPECT_EQ(Eval("return type(ring.inner.back) .. type(ring.inner.other)"), "tabletable");
}

// The rows are built by hand: loop is a global table whose item again links back to loop, and loop
// also holds a number entry named nan and a number entry n whose text is not a number.
TEST_F(ScriptVariablesTest, DamagedSavegameWithCircularItemsRestoresBounded) {
  TKesObjRef loop = game.CreateActiveObject(eScriptVariables, TObjectId());
  loop.SetName(TUtf8String("loop"));
  loop.SetInt(G::ScriptVariableKeyType, 4, TWriteMode::kSilent);
  loop.SetInt(G::ScriptVariableValueType, 5, TWriteMode::kSilent);
  loop.SetBool(G::ScriptVariableIsGlobalVar, true, TWriteMode::kSilent);
  TKesObjRef again = game.CreateObject(eScriptVariables, loop, G::ScriptVariableItems);
  again.SetName(TUtf8String("again"));
  again.SetInt(G::ScriptVariableKeyType, 4, TWriteMode::kSilent);
  again.SetInt(G::ScriptVariableValueType, 5, TWriteMode::kSilent);
  again.AddLink(G::ScriptVariableItems, loop, TLinkNotify::kQuiet);
  TKesObjRef bad = game.CreateObject(eScriptVariables, loop, G::ScriptVariableItems);
  bad.SetName(TUtf8String("nan"));
  bad.SetInt(G::ScriptVariableKeyType, 3, TWriteMode::kSilent);
  bad.SetInt(G::ScriptVariableValueType, 3, TWriteMode::kSilent);
  bad.SetString(G::ScriptVariableValue, L"1", TWriteMode::kSilent);
  TKesObjRef text = game.CreateObject(eScriptVariables, loop, G::ScriptVariableItems);
  text.SetName(TUtf8String("n"));
  text.SetInt(G::ScriptVariableKeyType, 4, TWriteMode::kSilent);
  text.SetInt(G::ScriptVariableValueType, 3, TWriteMode::kSilent);
  text.SetString(G::ScriptVariableValue, L"not a number", TWriteMode::kSilent);
  RestoreScriptTables(game);
  // Walks through again and its link back at least once; the loop itself must end, so the restored
  // structure is finite.
  EXPECT_EQ(Eval("local t, n = loop, 0 while t.again do t = t.again.loop or t.again; n = n + 1 end return n > 0"),
            "true");
  // A number entry whose text does not parse gives no value.
  EXPECT_EQ(Eval("return tostring(loop.n)"), "nil");
}

// The variables go through the database's savegame form in a savegame container and come back.
TEST_F(ScriptVariablesTest, VariablesSurviveARealSavegame) {
  TTempDir dir;
  Run("quest = {stage = 3, items = {'key', 'lamp'}, done = false}; score = 1234.5");
  // The variables go into table 34 first, then the whole database into XML.
  SaveScriptTables(game);
  TXMLStringWriter writer;
  ASSERT_TRUE(game.SaveXML(writer));
  // Clearing the table proves that the restore below reads from the file.
  game.ClearTable(eScriptVariables);
  EXPECT_TRUE(All().empty());
  TComposedFile container;
  container.Reset(-1, kContainerSavegame, true);
  std::wstring entry;
  // AddBuffer reports the entry's name in entry, which LoadSavegame uses later.
  ASSERT_TRUE(container.AddBuffer(writer.GetBuffer(), L"ktp_savedata1.xml", entry, 0));
  const std::filesystem::path file = dir.Path() / "savegame01.dat";
  // Written with the savegame password and opened again with the same one.
  ASSERT_TRUE(container.WriteToDisk(file, GetSavegamePassword()));

  Run("quest, score = nil, nil");
  ASSERT_TRUE(TComposedFileManager::OpenSavegameContainer(file, GetSavegamePassword()));
  ASSERT_TRUE(game.LoadSavegame(entry, GetSavegamePassword()));
  RestoreScriptTables(game);
  EXPECT_EQ(Eval("return quest.stage .. quest.items[1] .. quest.items[2] .. tostring(quest.done) .. score"),
            "3keylampfalse1234.5");
  // Closes the container opened by OpenSavegameContainer.
  TComposedFileManager::Shutdown();
}

TEST(ScriptVariableText, IntegersAndOtherNumbers) {
  EXPECT_EQ(FormatIntegerText(0), "0");
  // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
  EXPECT_EQ(FormatIntegerText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(FormatNumberText(42), "42");
  // 2^31 is past the int range but still an integral double, and it is written without a fraction
  // or an exponent.
  EXPECT_EQ(FormatNumberText(2147483648.0), "2147483648");
  EXPECT_EQ(FormatNumberText(2.5), "2.5");
  // Huge or non-integral values get seventeen significant digits.
  EXPECT_EQ(FormatNumberText(1e300), "1.0000000000000001e+300");
}

// A German number format in the process leaves the savegame's numbers as they are.
TEST_F(ScriptVariablesTest, NumbersIgnoreTheLocale) {
  // The current numeric locale is copied first so that it can be put back.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // If de_DE.UTF-8 is not installed, the test still runs, in the C locale.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  Run("price = 2.5; rates = {[0.5] = 'half'}");
  SaveScriptTables(game);
  auto globals = Globals();
  const std::string price = Value(globals["price"]);
  const auto rates = Items(globals["rates"]);
  Run("price, rates = nil, nil");
  RestoreScriptTables(game);
  const std::string restored = Eval("return price * 2 .. rates[0.5]");
  // Put back before the checks, so a failing ASSERT cannot leave the process in the German format.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; ran in the C locale";
  // A decimal point, not a comma, in both the value and the key; the restored 2.5 doubles to 5.
  EXPECT_EQ(price, "2.5");
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(std::string(rates[0].GetName().View()), "0.5");
  EXPECT_EQ(restored, "5half");
}

}  // namespace

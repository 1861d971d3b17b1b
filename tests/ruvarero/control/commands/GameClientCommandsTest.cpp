// The game-client commands: their Redo functions and texts (answers without client libraries, the
// clear flag, init once, the three client properties) and the Lua commands built on them, without
// client libraries and with the tests' stand-ins in the game control's holder.
#include "ruvarero/control/commands/GameClientCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/KestruneGame.h"
#include "mmedialib/GalaxySDK.h"
#include "mmedialib/SteamSDK.h"
#include "ruvarero/control/GameClientSDK.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "tests/mmedialib/GameClientStandIns.h"
#include "tests/support/GameControlFixture.h"
#include "tests/support/LuaEval.h"
#include "tests/support/TestUtil.h"

using namespace standins;

namespace {

TEST(GameClientCommandsTest, WithoutClientLibrariesEveryCommandAnswersNoSilently) {
  TTempDir dir;
  TLogCapture log;
  // Neither path names an existing file in the fresh TTempDir, so the holder is built with no
  // client library loaded at all.
  TGameClientSDK clients(Wide(dir.File("libsteam_api.so")), Wide(dir.File("libGalaxy.so")));
  // The null pointer is cast so that the braced list has the single element type TGameClientSDK*;
  // each function must accept a missing holder as well as an empty one and give the same answers
  // for both.
  for (TGameClientSDK* c : {&clients, static_cast<TGameClientSDK*>(nullptr)}) {
    EXPECT_FALSE(RedoGetGameClientAchievement(c, L"ACH"));
    // -1 is the answer for a statistic that cannot be read, which keeps it apart from any stored
    // value such as the 5 written in the next test.
    EXPECT_EQ(RedoGetGameClientStat(c, L"wins"), -1);
    EXPECT_FALSE(RedoInitGameClient(c, L"id", L"secret"));
    EXPECT_FALSE(RedoResetGameClientStats(c, false));
    EXPECT_FALSE(RedoSetGameClientAchievement(c, L"ACH", false));
    EXPECT_FALSE(RedoSetGameClientAchievement(c, L"ACH", true));
    EXPECT_FALSE(RedoSetGameClientStat(c, L"wins", 5));
    for (const wchar_t* name : {L"steam_initialized", L"galaxy_initialized", L"galaxy_ready"}) {
      // value starts true so that the check below proves GetGameClientProperty wrote false rather
      // than leaving the variable untouched.
      bool value = true;
      // The lookup itself succeeds for the three known names even with no client; only the written
      // value reports that nothing is initialized or ready.
      EXPECT_TRUE(GetGameClientProperty(c, name, value));
      EXPECT_FALSE(value) << ToUtf8(name);
    }
  }
  bool value = false;
  // GetGameClientProperty returns false for a name it does not know, and a capital S is enough to
  // make the name unknown.
  EXPECT_FALSE(GetGameClientProperty(&clients, L"Steam_initialized", value)) << "names are compared exactly";
  EXPECT_FALSE(GetGameClientProperty(&clients, L"platform", value)) << "not a client property";
  // Checked after both passes, so neither the empty holder nor the null one may have logged
  // anything.
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

TEST(GameClientCommandsTest, SteamStandInSetsStoresClearsAndReports) {
  TStandIn steam(SteamPath());
  // The library loaded through TStandIn keeps its state across tests; Reset before the holder is
  // built drops values stored by earlier tests, and ClearCalls after it drops the calls made while
  // the holder set itself up.
  steam.Call("KesSteamStandIn_Reset");
  TTempDir dir;
  TGameClientSDK clients(Wide(SteamPath()), Wide(dir.File("libGalaxy.so")));
  steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_TRUE(RedoSetGameClientStat(&clients, L"wins", 5));
  // The recorded calls are one text with each call closed by a semicolon; a successful set is
  // followed by a store.
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "setstat:wins=5;store;");
  EXPECT_EQ(RedoGetGameClientStat(&clients, L"wins"), 5);
  // The third argument is the clear flag: false sets the achievement and true clears it, as the
  // two reads that follow each call show.
  EXPECT_TRUE(RedoSetGameClientAchievement(&clients, L"ACH", false));
  EXPECT_TRUE(RedoGetGameClientAchievement(&clients, L"ACH"));
  EXPECT_TRUE(RedoSetGameClientAchievement(&clients, L"ACH", true));
  EXPECT_FALSE(RedoGetGameClientAchievement(&clients, L"ACH"));
  steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_TRUE(RedoResetGameClientStats(&clients, false));
  // A reset with false is recorded as reset:0 and, having succeeded, is stored.
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "reset:0;store;");
  // Init is the Galaxy sign-in; with no Galaxy library it answers false even though the Steam
  // client is up.
  EXPECT_FALSE(RedoInitGameClient(&clients, L"id", L"secret")) << "no Galaxy client";
  bool value = false;
  ASSERT_TRUE(GetGameClientProperty(&clients, L"steam_initialized", value));
  EXPECT_TRUE(value);
  // From here the library refuses writes; the recorded calls must end after setstat, so the
  // command returns false and never asks for a store.
  steam.CallBool("KesSteamStandIn_SetRefuseWrites", true);
  steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_FALSE(RedoSetGameClientStat(&clients, L"wins", 6));
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "setstat:wins=6;") << "a refused set is not stored";
}

// Galaxy counts as initialized as soon as its library loads, but it is not ready, and reads and
// writes fail, until a sign-in and two ProcessData passes have retrieved the statistics.
TEST(GameClientCommandsTest, GalaxyInitOnceAndReadyOnlyAfterRetrieval) {
  TStandIn galaxy(GalaxyPath());
  galaxy.Call("KesGalaxyStandIn_Reset");
  TTempDir dir;
  TLogCapture log;
  TGameClientSDK clients(Wide(dir.File("libsteam_api.so")), Wide(GalaxyPath()));
  bool value = false;
  ASSERT_TRUE(GetGameClientProperty(&clients, L"galaxy_initialized", value));
  EXPECT_TRUE(value);
  ASSERT_TRUE(GetGameClientProperty(&clients, L"galaxy_ready", value));
  EXPECT_FALSE(value) << "nothing retrieved before a sign-in";
  EXPECT_TRUE(RedoInitGameClient(&clients, L"53155", L"top-secret-value"));
  // The same init a second time answers false: a sign-in is accepted once per holder.
  EXPECT_FALSE(RedoInitGameClient(&clients, L"53155", L"top-secret-value"));
  // Signed in but nothing retrieved yet, so the read gives -1 and the write below fails.
  EXPECT_EQ(RedoGetGameClientStat(&clients, L"wins"), -1);
  EXPECT_FALSE(RedoSetGameClientAchievement(&clients, L"ACH", false));
  // Two passes are needed; the Lua test further down shows the first completes the sign-in and the
  // second the retrieval.
  clients.ProcessData();
  clients.ProcessData();
  ASSERT_TRUE(GetGameClientProperty(&clients, L"galaxy_ready", value));
  EXPECT_TRUE(value);
  EXPECT_TRUE(RedoSetGameClientStat(&clients, L"wins", 3));
  EXPECT_EQ(RedoGetGameClientStat(&clients, L"wins"), 3);
  // The sign-in may log, but no record may contain the secret passed to init.
  EXPECT_EQ(log.Dump().find("top-secret-value"), std::string::npos);
}

// The command texts: six entries, each marked "4.1", each with a class name made of "Cmd" and the
// Lua name with its first letter upper-cased, and each with exactly one argument of kind "result".
TEST(GameClientCommandsTest, TextsDeclareTheSixCommands) {
  int count = 0;
  const TGameClientCommandText* texts = GetGameClientCommandTexts(count);
  ASSERT_EQ(count, 6);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.insert(texts[i].luaName);
    EXPECT_STREQ(texts[i].since, "4.1");
    // For "getGameClientStat" the first letter 'g' minus 'a' plus 'A' gives 'G', so the expected
    // class name is "CmdGetGameClientStat"; this works only for a Lua name that starts with a
    // lowercase ASCII letter.
    EXPECT_EQ(std::string("Cmd") + static_cast<char>(texts[i].luaName[0] - 'a' + 'A') + (texts[i].luaName + 1),
              texts[i].className);
    int results = 0;
    // The args array ends at an entry whose kind is null; each "result" kind adds 1 through the
    // bool-to-int conversion.
    for (const TGameClientArgText* a = texts[i].args; a->kind; ++a) results += std::string(a->kind) == "result";
    EXPECT_EQ(results, 1) << texts[i].luaName;
  }
  EXPECT_EQ(names, (std::set<std::string>{"getGameClientAchievement", "getGameClientStat", "initGameClient",
                                          "resetGameClientStats", "setGameClientAchievement", "setGameClientStat"}));
  // Index 0 is expected to be getGameClientAchievement and index 4 setGameClientAchievement, so
  // these two checks depend on the order of the table.
  EXPECT_EQ(std::string(texts[0].description),
            "Gets current state of an achievement.\n\nNote: this command only works if the steam_api/gog galaxy "
            "library was loaded and if a steam / gog galaxy account for your game exists.");
  // The second argument of setGameClientAchievement is the clear flag, and its name gives two
  // spellings split by a slash.
  EXPECT_STREQ(texts[4].args[1].name, "clear/clr");
}

}  // namespace

// The commands as Lua globals: registered with their syntax, and without client libraries every one
// answers as the Redo functions do, silently, with or without a running game control.
TEST(GameClientCommandsTest, LuaCommandsAnswerWithoutClientLibraries) {
  // One capture spans both passes so that the checks at the end cover logging from either.
  TLogCapture log;
  for (bool withControl : {false, true}) {
    SCOPED_TRACE(withControl ? "with a game control" : "without a game control");
    // With a control the database comes from THGameControl; without one the test owns a
    // TKestruneGame, and either way ScriptingInit runs on it.
    std::unique_ptr<THGameControl> control;
    std::unique_ptr<TKestruneGame> ownDatabase;
    TKestrune* database = nullptr;
    if (withControl) {
      control = std::make_unique<THGameControl>();
      database = control->GetKestrune();
    } else {
      ownDatabase = std::make_unique<TKestruneGame>();
      database = ownDatabase.get();
    }
    // Scripting must be started before LuaGetState returns a state, and ScriptingClose at the end
    // of each pass tears it down so that the second pass starts afresh.
    ScriptingInit(database, L"", L"");
    lua_State* L = LuaGetState();
    ASSERT_NE(L, nullptr);
    RegisterGameClientCommands(L);
    for (const char* name : {"getGameClientAchievement", "getGameClientStat", "initGameClient",
                             "resetGameClientStats", "setGameClientAchievement", "setGameClientStat"}) {
      // Registration must both add the command syntax under the wide name and expose a Lua global
      // function of the same name.
      EXPECT_NE(FindCommandSyntax(FromUtf8(name)), nullptr) << name;
      EXPECT_EQ(LuaEval(L, std::string("return type(") + name + ")"), "function") << name;
    }
    EXPECT_EQ(LuaEval(L, "return getGameClientAchievement('ACH')"), "false");
    EXPECT_EQ(LuaEval(L, "return getGameClientStat('wins')"), "-1");
    EXPECT_EQ(LuaEval(L, "return initGameClient('id', 'secret')"), "false");
    EXPECT_EQ(LuaEval(L, "return resetGameClientStats(true)"), "false");
    // The options may come as a table; flags and clear are passed as its fields.
    EXPECT_EQ(LuaEval(L, "return setGameClientAchievement('ACH', {flags=1, clear=true})"), "false");
    EXPECT_EQ(LuaEval(L, "return setGameClientStat('wins', 5)"), "false");
    // Every chunk must leave the Lua stack empty; a leftover value would mean a command pushed
    // more than the chunk returned.
    EXPECT_EQ(lua_gettop(L), 0);
    ScriptingClose();
    // The database pointer is taken before the control is reset and deleted only after, so the
    // control is destroyed while its database still exists.
    if (control) {
      TKestrune* owned = control->GetKestrune();
      control.reset();
      delete owned;
    }
  }
  // Neither pass may log the secret argument, and nothing may be logged at all.
  EXPECT_FALSE(log.Contains("secret"));
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

namespace {

// A game control with the script commands and the game-client holder of its master control;
// SetSteam / SetGalaxy put a stand-in library's binding into the holder in place of the one that
// found no library beside the test program.
class GameClientLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scripting is started on the owned control's database before either command set is
    // registered; getProperty comes from RegisterPropertyCommands.
    ScriptingInit(m_control.owner->GetKestrune(), L"", L"");
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
    RegisterGameClientCommands(L);
    RegisterPropertyCommands(L);
    // The holder belongs to the master control; the fixture keeps only a raw pointer and swaps the
    // bindings inside it.
    m_clients = m_control.owner->GetGameClientSDK();
    ASSERT_NE(m_clients, nullptr);
  }
  // TearDown closes only the scripting; a binding put in by SetSteam or SetGalaxy stays in the
  // holder and goes with the control.
  void TearDown() override { ScriptingClose(); }
  void SetSteam(const std::string& path) {
    // The old binding is deleted before the new one is assigned, since the holder owns whatever
    // pointer it holds.
    delete m_clients->m_steam;
    m_clients->m_steam = new TSteamSDK(Wide(path));
  }
  void SetGalaxy(const std::string& path) {
    delete m_clients->m_galaxy;
    m_clients->m_galaxy = new TGalaxySDK(Wide(path));
  }
  std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }

  // Declared before m_clients and L, which point into state owned by the control or the scripting.
  TOwnedGameControl<> m_control;
  TGameClientSDK* m_clients = nullptr;
  lua_State* L = nullptr;
};

// The Steam checks made above through the Redo functions, this time through the Lua commands,
// whose results LuaEval hands back as text.
TEST_F(GameClientLuaTest, SteamStandInThroughTheLuaCommands) {
  TStandIn steam(SteamPath());
  steam.Call("KesSteamStandIn_Reset");
  SetSteam(SteamPath());
  EXPECT_EQ(Eval("return getProperty('steam_initialized')"), "true");
  EXPECT_EQ(Eval("return getProperty('galaxy_initialized')"), "false");

  steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_EQ(Eval("return setGameClientStat('wins', 5)"), "true");
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "setstat:wins=5;store;") << "set, then store";
  EXPECT_EQ(Eval("return getGameClientStat('wins')"), "5");
  // A statistic the client does not know reads -1, the same as one that cannot be read.
  EXPECT_EQ(Eval("return getGameClientStat('losses')"), "-1") << "a statistic the client does not know";

  EXPECT_EQ(Eval("return getGameClientAchievement('ACH')"), "false");
  // With no options the achievement is set.
  EXPECT_EQ(Eval("return setGameClientAchievement('ACH')"), "true");
  EXPECT_EQ(Eval("return getGameClientAchievement('ACH')"), "true");
  steam.Call("KesSteamStandIn_ClearCalls");
  // With clear=true the library records clrach, a clear rather than a set, followed by a store.
  EXPECT_EQ(Eval("return setGameClientAchievement('ACH', {flags=1, clear=true})"), "true");
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "clrach:ACH;store;");
  EXPECT_EQ(Eval("return getGameClientAchievement('ACH')"), "false");

  steam.CallBool("KesSteamStandIn_SetRefuseWrites", true);
  steam.Call("KesSteamStandIn_ClearCalls");
  EXPECT_EQ(Eval("return setGameClientStat('wins', 6)"), "false");
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "setstat:wins=6;") << "a refused set is not stored";
  // The refused write left the stored value at 5.
  EXPECT_EQ(Eval("return getGameClientStat('wins')"), "5");
  steam.Call("KesSteamStandIn_ClearCalls");
  // The Lua argument true is recorded as reset:1; the library refuses it, so no store follows and
  // the command answers false.
  EXPECT_EQ(Eval("return resetGameClientStats(true)"), "false");
  EXPECT_EQ(steam.Text("KesSteamStandIn_Calls"), "reset:1;");
  EXPECT_EQ(Eval("return initGameClient('id', 'secret')"), "false") << "a Steam client takes no sign-in";
  EXPECT_EQ(lua_gettop(L), 0);
}

// The statistic wins is set to 7 in the library before the binding is built, so the first read
// after retrieval must return it.
TEST_F(GameClientLuaTest, GalaxyStandInSignsInOnceAndAnswersOnlyAfterRetrieval) {
  TStandIn galaxy(GalaxyPath());
  galaxy.Call("KesGalaxyStandIn_Reset");
  galaxy.CallStat("KesGalaxyStandIn_SetStat", "wins", 7);
  // The capture keeps records down to Info, so the binding's sign-in record is kept too.
  TLogCapture log(kLogInfo);
  SetGalaxy(GalaxyPath());
  EXPECT_EQ(Eval("return getProperty('galaxy_initialized')"), "true");
  EXPECT_EQ(Eval("return getProperty('galaxy_ready')"), "false");

  const std::string secret = "s3cr3t-of-the-game-4711";
  EXPECT_EQ(Eval("return initGameClient('53155', '" + secret + "')"), "true");
  // The library records the last secret it received, which shows the command passed it through
  // unchanged.
  EXPECT_EQ(galaxy.Text("KesGalaxyStandIn_LastSecret"), secret) << "the client got the secret";
  EXPECT_EQ(Eval("return initGameClient('53155', '" + secret + "')"), "false") << "init is true once";
  // Wrong calls with the secret among their arguments.
  Eval("return initGameClient('" + secret + "')");
  // These malformed calls answer with complaints that go to the log; the check at the end makes
  // sure the secret shows up in none of them.
  Eval("return initGameClient('53155', '" + secret + "', 3)");
  Eval("return initGameClient({secret='" + secret + "'}, '" + secret + "')");

  // Nothing answers before the client has retrieved the statistics: the sign-in completes in the
  // first ProcessData, the retrieval in the second.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before any processing" : "signed in, nothing retrieved");
    // In both passes every read and write gives its no answer and the client is not ready.
    EXPECT_EQ(Eval("return getGameClientStat('wins')"), "-1");
    EXPECT_EQ(Eval("return getGameClientAchievement('ACH')"), "false");
    EXPECT_EQ(Eval("return setGameClientStat('wins', 3)"), "false");
    EXPECT_EQ(Eval("return setGameClientAchievement('ACH')"), "false");
    EXPECT_EQ(Eval("return getProperty('galaxy_ready')"), "false");
    // Each pass ends with one processing step; after the loop both steps are done.
    m_clients->ProcessData();
  }
  EXPECT_EQ(Eval("return getProperty('galaxy_ready')"), "true");
  // 7 is the value set in the library before the binding was built.
  EXPECT_EQ(Eval("return getGameClientStat('wins')"), "7");
  EXPECT_EQ(Eval("return setGameClientStat('wins', 3)"), "true");
  EXPECT_EQ(Eval("return getGameClientStat('wins')"), "3");
  EXPECT_EQ(Eval("return setGameClientAchievement('ACH')"), "true");
  EXPECT_EQ(Eval("return getGameClientAchievement('ACH')"), "true");

  // A pending client error is logged with its name and message, and the secret nowhere.
  galaxy.CallTexts("KesGalaxyStandIn_FailNextCall", "invalid_state", "stats not ready");
  // The next client call fails with the given error name and message; the set answers false and
  // the log record joins them as "(name) message".
  EXPECT_EQ(Eval("return setGameClientStat('wins', 4)"), "false");
  EXPECT_TRUE(log.Contains("Galaxy client: (invalid_state) stats not ready")) << log.Dump();
  // The capture holds the binding's own records down to Info, and the wrong calls' complaints.
  EXPECT_TRUE(log.Contains(kLogInfo, "Galaxy client: Auth successfully")) << log.Dump();
  // "too few arguments" comes from the one-argument initGameClient call above.
  EXPECT_TRUE(log.Contains(kLogError, "Command has too few arguments")) << log.Dump();
  // No record at all, the error records of the malformed calls included, may contain the secret.
  EXPECT_EQ(log.Dump().find(secret), std::string::npos) << log.Dump();
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

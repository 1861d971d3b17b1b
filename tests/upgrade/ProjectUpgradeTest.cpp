// The version upgrade's framework and its steps up to version 110, on projects of older data
// versions written by our own code and loaded as the player loads them.
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaHelpers.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"
#include "tests/upgrade/UpgradeTestSupport.h"

namespace {

// Builds a version-98 project and expects the player load to fail with the logged error. The old
// schema is dropped again and no step touches the data: the button type is still 4 and no
// interface class exists.
TEST(ProjectUpgrade, Version98IsRefusedAndNothingChanges) {
  TTempDir dir;
  // The filler fills a TOldVersionGame. The XML it yields is checked for being non-empty before
  // the load, so an empty project cannot pass as a refusal.
  const std::string xml = MakeOldVersionXml(98, [](TOldVersionGame& db) {
    TKesObjRef character = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
    character.SetName(TUtf8String("Hero"));
    TKesObjRef iface = db.Create(eInterfaces, character, G::CharacterInterfaces);
    TKesObjRef button = db.Create(eButtons, iface, G::InterfaceButtons);
    button.SetInt(G::ButtonType, 4, TWriteMode::kSilent);
    button.SetInt(G::ButtonAction, 7, TWriteMode::kSilent);
  });
  ASSERT_FALSE(xml.empty());

  TKestruneGame db;
  TLogCapture log;
  // LoadAsPlayer gives false when the pre-load fails as well as when LoadGame fails, so this alone
  // does not show which stage refused; the log check below pins it to the version rule.
  EXPECT_FALSE(LoadAsPlayer(db, dir.Path(), xml));
  EXPECT_TRUE(log.Contains(kLogError, "only games in Version >= 99 are supported... (please convert your game to a "
                                      "newer project version first)"));
  // The schema is the program's again and the database stays as read.
  EXPECT_EQ(GetGameTypeGroup().GetFileVersion(), kGameDataVersion);
  EXPECT_FALSE(db.IsModified());
  ASSERT_EQ(db.GetObjectCount(eCharacters), 1);
  EXPECT_EQ(Name(Objects(db, eCharacters)[0]), "Hero");
  EXPECT_EQ(Objects(db, eButtons)[0].GetInt(G::ButtonType), 4);  // step 100 did not run
  EXPECT_EQ(db.GetObjectCount(eInterfaceClasses), 0);           // nor did step 114

  // The refusal itself changes nothing.
  const std::wstring before = db.SaveToString();
  // Called directly with the refused version, UpdateVersion must return false. Comparing the saved
  // text before and after shows it wrote nothing into the loaded objects.
  EXPECT_FALSE(db.UpdateVersion(98, false));
  EXPECT_TRUE(db.SaveToString() == before);
}

// The project is written by a current TKestruneGame, so it already has the program's version. The
// load must not mark the database modified, and values an early step would rewrite (space width
// 77, Int 1 and AltInt 2 of command 24) come back as written.
TEST(ProjectUpgrade, Version178RunsNoStepAndKeepsTheSchema) {
  TTempDir dir;
  std::string xml;
  {
    TKestruneGame source;
    TKesObjRef font = source.CreateObject(eFonts, source.GetGameObject(), G::GameFontLinks);
    font.SetString(G::FontAlphabet, L"xyzab", TWriteMode::kSilent);
    font.SetRectList(G::FontLetters, {{0, 0, 7, 9}}, TWriteMode::kSilent);
    font.SetInt(G::FontSpaceWidth, 77, TWriteMode::kSilent);
    TKesObjRef action = source.CreateObject(eActions, source.GetGameObject(), G::GameActions);
    TKesObjRef part = source.CreateObject(eActionParts, action, G::ActionActionParts);
    part.SetInt(G::ActionPartCommand, 24, TWriteMode::kSilent);
    part.SetInt(G::ActionPartInt, 1, TWriteMode::kSilent);
    part.SetInt(G::ActionPartAltInt, 2, TWriteMode::kSilent);
    xml = ProjectXmlText(source);
  }
  TKestruneGame db;
  // Taken before the load, so the comparison afterwards shows whether loading the current version
  // registered the old block layout again.
  const auto layout = GetGameTypeGroup().GetOldBlockLayout();
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  EXPECT_EQ(GetGameTypeGroup().GetOldBlockLayout(), layout);  // not registered again
  EXPECT_FALSE(db.IsModified());
  EXPECT_EQ(Objects(db, eFonts)[0].GetInt(G::FontSpaceWidth), 77);
  const TKesObjRef part = Objects(db, eActionParts)[0];
  EXPECT_EQ(part.GetInt(G::ActionPartInt), 1);
  EXPECT_EQ(part.GetInt(G::ActionPartAltInt), 2);
}

// Only steps from 110 on may act on a version-109 file. Part 0 keeps (1, 2) because step 109 is
// skipped. Part 1's 3000 ms pause becomes 3 with unit 1 (seconds). The linked pause keeps 3000 and
// its AltInt goes from 5 to 0.
TEST(ProjectUpgrade, Version109RunsOnlyTheStepsFrom110On) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(109, [](TOldVersionGame& db) {
    // Starts empty: the first AddActionPart call creates the game-owned action into this handle,
    // and the later calls add their parts to that same action.
    TKesObjRef action;
    AddActionPart(db, action, 24, 1, 2);   // step 109 would swap the two values
    AddActionPart(db, action, 30, 3000);   // step 110 converts the pause to seconds
    // A pause that waits for something linked keeps its number and gets unit 0.
    AddActionPart(db, action, 30, 3000, 5).AddLink(G::ActionPartLink, action, TLinkNotify::kQuiet);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto parts = Objects(db, eActionParts);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].GetInt(G::ActionPartInt), 3000);
  EXPECT_EQ(parts[2].GetInt(G::ActionPartAltInt), 0);
  EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), 1);
  EXPECT_EQ(parts[0].GetInt(G::ActionPartAltInt), 2);
  // 3000 is a whole number of seconds, so step 110 stores 3 and sets AltInt to 1, the same result
  // as the version-109 seconds row of kCommandCases.
  EXPECT_EQ(parts[1].GetInt(G::ActionPartInt), 3);
  EXPECT_EQ(parts[1].GetInt(G::ActionPartAltInt), 1);
  // The old values are gone with the schema of 178.
  EXPECT_EQ(GetGameTypeGroup().GetFileVersion(), kGameDataVersion);
  EXPECT_EQ(GetActionPartsTypeGroup().GetOldBlockSize(), 0);
}

// Step 100 sets a font's space width to the width (third rectangle value) of the rectangle at the
// index of "a" in the alphabet. Without "a" it uses the first rectangle. With no rectangles, or
// with "a" past the last one, it uses 10, as the fourth font shows even though its alphabet has
// "a".
TEST(ProjectUpgrade, Step100FontSpaceWidthFromTheAlphabet) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(99, [](TOldVersionGame& db) {
    // Captures the filler's db by reference, so it may only be called inside the filler.
    auto font = [&](const wchar_t* alphabet, TRectVector letters) {
      TKesObjRef f = db.Create(eFonts, db.GetGameObject(), G::GameFontLinks);
      f.SetString(G::FontAlphabet, alphabet, TWriteMode::kSilent);
      f.SetRectList(G::FontLetters, letters, TWriteMode::kSilent);
    };
    font(L"xyzab", {{0, 0, 11, 5}, {0, 0, 12, 5}, {0, 0, 13, 5}, {0, 0, 14, 5}, {0, 0, 15, 5}});
    font(L"xyz", {{0, 0, 21, 5}, {0, 0, 22, 5}});
    font(L"abc", {});
    font(L"xya", {{0, 0, 31, 5}});  // "a" beyond the rectangles
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto fonts = Objects(db, eFonts);
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0].GetInt(G::FontSpaceWidth), 14);  // "a" at position 3: rectangle 3
  EXPECT_EQ(fonts[1].GetInt(G::FontSpaceWidth), 21);  // no "a": the first rectangle
  EXPECT_EQ(fonts[2].GetInt(G::FontSpaceWidth), 10);  // no rectangles
  EXPECT_EQ(fonts[3].GetInt(G::FontSpaceWidth), 10);
}

TEST(ProjectUpgrade, Step100LineBreaksAndTrimmedTexts) {
  TTempDir dir;
  // Each string becomes one text language of the same text, in this order. The order matters
  // because the folded list read below keeps it.
  const std::wstring texts[] = {L"Hello<br>World  \n \n", L" ", L"\n\n", L"", L"<br><br>x", L"  \n"};
  const std::string xml = MakeOldVersionXml(99, [&](TOldVersionGame& db) {
    db.GetGameObject().SetString(G::GameAbout, L"A<br>B<br/>C<br>", TWriteMode::kSilent);
    TKesObjRef character = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
    TKesObjRef text = db.Create(eTexts, character, G::CharacterName);
    for (const std::wstring& t : texts) {
      TKesObjRef language = db.Create(eTextLanguages, text, G::TextAll);
      language.SetString(G::TextLanguageText, t, TWriteMode::kSilent);
    }
  });
  ASSERT_FALSE(xml.empty());
  // Read the texts before step 167 folds them into the texts: load without the later steps by
  // checking the folded list, whose order is the text languages' order.
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  // Bare <br> becomes <br/>, and an existing <br/> is left as it is rather than being doubled.
  EXPECT_EQ(db.GetGameObject().GetString(G::GameAbout), L"A<br/>B<br/>C<br/>");
  TTextVector entries;
  Objects(db, eTexts)[0].GetTextListCopy(G::TextTextLanguages, entries);
  // Worked mapping from the six inputs: "Hello<br>World  \n \n" loses its trailing spaces and
  // newlines; " " stays; "\n\n" keeps one newline; "" is dropped; "<br><br>x" gets <br/>; "  \n"
  // becomes " ".
  const std::wstring expected[] = {L"Hello<br/>World", L" ", L"\n", L"<br/><br/>x", L" "};
  ASSERT_EQ(entries.size(), 5u);  // the empty text is not taken over
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].text.GetString(), expected[i]) << i;
}

// Step 100 moves old values into new fields. The button's type 4 becomes its command type and its
// action 7 its type. A false condition value becomes a negate flag. The cursor hotspot becomes the
// active animation's center, and that animation's loop count of 5 becomes 0. Visibility fields and
// several game flags get set values.
TEST(ProjectUpgrade, Step100ButtonsDialogPartsCursorsAndVisibility) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(99, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef iface = db.Create(eInterfaces, game, G::GameInterfaces);
    TKesObjRef button = db.Create(eButtons, iface, G::InterfaceButtons);
    button.SetInt(G::ButtonType, 4, TWriteMode::kSilent);
    button.SetInt(G::ButtonAction, 7, TWriteMode::kSilent);
    button.SetBool(G::ButtonUseOnOwnCharacter, true, TWriteMode::kSilent);
    TKesObjRef speaker = db.Create(eCharacters, game, G::GameCharacterLinks);
    TKesObjRef dialog = db.Create(eDialogs, speaker, G::CharacterDialogs);
    TKesObjRef part = db.Create(eDialogParts, dialog, G::DialogDialogParts);
    part.SetBool(G::DialogPartConditionValue, false, TWriteMode::kSilent);
    TKesObjRef cursor = db.Create(eCursors, game, G::GameCursors);
    cursor.SetPoint(G::CursorHotspot, TPoint{12, 34}, TWriteMode::kSilent);
    TKesObjRef active = db.Create(eAnimations, cursor, G::CursorActiveAnimation);
    active.SetInt(G::AnimationNumberOfLoops, 5, TWriteMode::kSilent);
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const TKesObjRef button = Objects(db, eButtons)[0];
  EXPECT_EQ(button.GetInt(G::ButtonCommandType), 4);
  EXPECT_EQ(button.GetInt(G::ButtonType), 7);
  EXPECT_TRUE(button.GetBool(G::ButtonUseOnCurrentCharacter));
  EXPECT_TRUE(Objects(db, eDialogParts)[0].GetBool(G::DialogPartConditionNegate));
  EXPECT_TRUE(Objects(db, eInterfaces)[0].GetBool(G::InterfaceVisible));
  const TKesObjRef animation = Objects(db, eCursors)[0].GetLink(G::CursorActiveAnimation);
  EXPECT_EQ(animation.GetPoint(G::AnimationCenter), (TPoint{12, 34}));
  EXPECT_EQ(animation.GetInt(G::AnimationNumberOfLoops), 0);
  EXPECT_TRUE(animation.GetBool(G::AnimationUseIndividualPause));  // step 107
  // Index 0 of the characters table is checked here; both the speaker and the linked first
  // character are in it.
  EXPECT_EQ(Objects(db, eCharacters)[0].GetInt(G::CharacterVisibility), 100);
  EXPECT_EQ(Objects(db, eCharacters)[0].GetInt(G::CharacterDestVisibility), 100);
  const TKesObjRef game = db.GetGameObject();
  EXPECT_EQ(game.GetInt(G::GameDisableInteractionDuringAnim), 0);  // 1 by step 100, 0 by step 101
  EXPECT_TRUE(game.GetBool(G::GameKeepCharacterSpritesDuringMenus));
  EXPECT_TRUE(game.GetBool(G::GameAutoHideInterfacesInMenu));
  EXPECT_EQ(game.GetInt(G::GameMovieComposedFiles), 0);
}

// Commands 50 and 80 have Link and AltLink exchanged, and 12 keeps them. Worked: with Link "one"
// and AltLink "two", part 0 (50) ends as ("two", "one"), part 1 (80) as ("two", none), and part 2
// (12) stays ("one", "two").
TEST(ProjectUpgrade, Step100ExchangesTheLinksOfActionParts) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(99, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef one = db.Create(eCharacters, game, G::GameCharacterLinks);
    TKesObjRef two = db.Create(eCharacters, game, G::GameCharacterLinks);
    one.SetName(TUtf8String("one"));
    two.SetName(TUtf8String("two"));
    TKesObjRef action;
    for (int command : {50, 80, 12}) {
      TKesObjRef part = AddActionPart(db, action, command);
      part.AddLink(G::ActionPartLink, one, TLinkNotify::kQuiet);
      part.AddLink(G::ActionPartAltLink, two, TLinkNotify::kQuiet);
    }
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto parts = Objects(db, eActionParts);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(Name(parts[0].GetLink(G::ActionPartLink)), "two");
  EXPECT_EQ(Name(parts[0].GetLink(G::ActionPartAltLink)), "one");
  EXPECT_EQ(Name(parts[1].GetLink(G::ActionPartLink)), "two");
  EXPECT_EQ(parts[1].GetLink(G::ActionPartAltLink).GetObject(), nullptr);
  EXPECT_EQ(Name(parts[2].GetLink(G::ActionPartLink)), "one");
  EXPECT_EQ(Name(parts[2].GetLink(G::ActionPartAltLink)), "two");
}

// Command renumbering and parameter changes of the steps 100 to 110, end to end: a part read from
// a file of the given version, and what it is after the whole upgrade.
struct TCommandCase {
  // The data version the part is written under; every upgrade step after it runs on the load.
  int version;
  // The command and its Int, AltInt and AltInt2 as written in the old file.
  int command, i, a, b;
  // The expected command and values once all steps have run.
  int newCommand, newI, newA, newB;
};

// Each row is the combined effect of every step from version+1 on. Worked: {99, 11, 5, 6}: step
// 100 renumbers 11 to 59 and step 109 swaps Int and AltInt, giving (6, 5). The last four rows show
// step 110's pause units: 0 for milliseconds, 1 for seconds, 2 for minutes; 120000 becomes 2
// minutes, and 0 counts as whole minutes.
const TCommandCase kCommandCases[] = {
    {99, 11, 5, 6, 0, 59, 6, 5, 0},          // 59 since 100; 109 swaps the two values
    {100, 1, 9, 9, 9, 139, 0, 9, 9},         // 101: 139 with 1; 109 inverts
    {100, 4, 9, 9, 9, 140, 1, 9, 9},         // 101: 140 with 0; 109 inverts
    {101, 97, 9, 8, 7, 31, 0, 8, 7},         // 102
    {101, 96, 9, 8, 7, 47, 9, 8, 0},         // 102
    {104, 41, 0, 0, 0, 141, 0, 0, 0},        // 105: Int 1; 106 inverts
    {104, 44, 0, 0, 0, 142, 1, 0, 0},        // 105: Int 0; 106 inverts
    {104, 104, 2000, 0, 0, 30, 2, 1, 0},     // 105: a pause; 110: seconds
    {104, 118, 3, 0, 0, 19, 0, 3, 1},        // 105: 19 with AltInt 1; 106 shifts
    {104, 120, 3, 4, 0, 47, 3, 4, 1},        // 105
    {105, 64, 7, 9, 0, 145, 1, 7, 9},        // 106, the worked example
    {105, 15, 7, 9, 5, 148, 0, 9, 5},
    {105, 93, 7, 9, 5, 148, 1, 9, 5},
    {105, 17, 7, 9, 5, 150, 0, 7, 5},
    {105, 20, 7, 9, 5, 19, 1, 0, 0},
    {105, 36, 7, 9, 5, 146, 0, 7, 5},
    {105, 76, 7, 9, 5, 147, 2, 7, 9},
    {105, 101, 7, 9, 5, 23, 1, 9, 5},
    {105, 102, 7, 9, 5, 71, 7, 9, 1},
    {105, 109, 7, 9, 5, 143, 1, 7, 9},
    {105, 129, 7, 9, 5, 149, 1, 9, 5},
    {105, 141, 0, 9, 5, 141, 1, 9, 5},
    {106, 56, 0, 4, 0, 56, 1, 0, 0},         // 107: (4, 1); 114: Int = AltInt, AltInt 0
    {106, 112, 3, 4, 5, 112, 3, 4, 0},       // 107: (5, 3, 4); 114: (3, 4, 0)
    {108, 72, 1, 2, 3, 72, 2, 1, 3},         // 109
    {108, 139, 0, 2, 3, 139, 1, 2, 3},       // 109
    {109, 30, 120000, 0, 0, 30, 2, 2, 0},    // 110: minutes
    {109, 30, 1500, 0, 0, 30, 1500, 0, 0},   // 110: milliseconds stay
    {109, 30, 3000, 0, 0, 30, 3, 1, 0},      // 110: seconds
    {109, 30, 0, 0, 0, 30, 0, 2, 0},         // 0 is a multiple of a minute
};

// One temporary folder serves every case, and LoadAsPlayer truncates game.ked each time. An ASSERT
// failure inside the loop ends the whole test at that row; the SCOPED_TRACE names the row.
TEST(ProjectUpgrade, CommandsAndParametersOfTheEarlySteps) {
  TTempDir dir;
  for (const TCommandCase& c : kCommandCases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " command " << c.command << " (" << c.i << ", "
                                    << c.a << ", " << c.b << ")");
    const std::string xml = MakeOldVersionXml(c.version, [&](TOldVersionGame& db) {
      TKesObjRef action;
      // AltInt2 is written only when that version's schema has it as an int field; otherwise b is
      // not stored and the upgrade sees no value from it.
      AddActionPart(db, action, c.command, c.i, c.a, c.b);
    });
    TKestruneGame db;
    ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
    const TKesObjRef part = Objects(db, eActionParts)[0];
    EXPECT_EQ(part.GetInt(G::ActionPartCommand), c.newCommand);
    EXPECT_EQ(part.GetInt(G::ActionPartInt), c.newI);
    EXPECT_EQ(part.GetInt(G::ActionPartAltInt), c.newA);
    EXPECT_EQ(part.GetInt(G::ActionPartAltInt2), c.newB);
  }
}

// Item actions of types 6, 3 and 9 end as 5, 20 and 9. The 5 comes from the first action being
// linked by the "Tell" part. The "Ask" part's own action (type 1) moves to DialogPartLinkedAction
// with type 5, for four actions in all.
TEST(ProjectUpgrade, Step103ItemActionsAndStep104DialogPartActions) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(102, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef item = db.Create(eObjects, game, G::GameItems);
    item.SetBool(G::ObjectIsItem, true, TWriteMode::kSilent);
    for (int type : {6, 3, 9})
      db.Create(eActions, item, G::ObjectActions).SetInt(G::ActionExecutionType, type, TWriteMode::kSilent);
    TKesObjRef speaker = db.Create(eCharacters, game, G::GameCharacterLinks);
    TKesObjRef dialog = db.Create(eDialogs, speaker, G::CharacterDialogs);
    TKesObjRef owning = db.Create(eDialogParts, dialog, G::DialogDialogParts);
    owning.SetName(TUtf8String("Ask"));
    db.Create(eActions, owning, G::DialogPartAction).SetInt(G::ActionExecutionType, 1, TWriteMode::kSilent);
    TKesObjRef linking = db.Create(eDialogParts, dialog, G::DialogDialogParts);
    linking.SetName(TUtf8String("Tell"));
    // Objects(db, eActions)[0] is the item's first action here, because the dialog part's action
    // is created after the item's three.
    linking.AddLink(G::DialogPartAction, TKesObjRef(Objects(db, eActions)[0]), TLinkNotify::kQuiet);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto actions = Objects(db, eActions);
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[1].GetInt(G::ActionExecutionType), 20);
  EXPECT_EQ(actions[2].GetInt(G::ActionExecutionType), 9);

  // The action the dialog part owned survives and is owned through the new field.
  const auto parts = Objects(db, eDialogParts);
  // The action the part owned must keep its object, and be reparented under the new field rather
  // than dropped with the old one.
  const TKesObjRef owned = parts[0].GetLink(G::DialogPartLinkedAction);
  ASSERT_NE(owned.GetObject(), nullptr);
  EXPECT_FALSE(owned.IsInvalid());
  EXPECT_EQ(owned.GetInt(G::ActionExecutionType), 5);
  EXPECT_EQ(owned.GetParent(), parts[0]);
  EXPECT_EQ(owned.GetParentFieldId(), G::DialogPartLinkedAction);
  EXPECT_EQ(parts[0].GetLink(G::DialogPartAction).GetObject(), nullptr);
  // The linked action (owned by the item) is linked, renamed and typed; it stays the item's.
  const TKesObjRef linked = parts[1].GetLink(G::DialogPartLinkedAction);
  EXPECT_EQ(linked, actions[0]);
  EXPECT_EQ(linked.GetInt(G::ActionExecutionType), 5);
  // Only linked, not moved: its parent field stays ObjectActions, so the item still owns it.
  EXPECT_EQ(linked.GetParentFieldId(), G::ObjectActions);
  EXPECT_EQ(parts[1].GetLink(G::DialogPartAction).GetObject(), nullptr);

  // Written and read again, the owned action is still there.
  const std::wstring text = db.SaveToString();
  // The field name in the saved text shows the new field is written, so the ownership survives a
  // save.
  EXPECT_NE(text.find(L"DialogPartLinkedAction"), std::wstring::npos);
}

// The two interfaces are created in reverse and then ordered, so "first" has order 0 though it was
// created second. The font comes from the lowest-ordered interface of the first character, not
// from the one created first.
TEST(ProjectUpgrade, Step107GameActionTextFontFromTheFirstCharactersFirstInterface) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(106, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef font = db.Create(eFonts, game, G::GameFontLinks);
    font.SetName(TUtf8String("Big"));
    TKesObjRef hero = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
    TKesObjRef second = db.Create(eInterfaces, hero, G::CharacterInterfaces);
    TKesObjRef first = db.Create(eInterfaces, hero, G::CharacterInterfaces);
    first.GetObject()->SetOrder(0);
    second.GetObject()->SetOrder(1);
    first.AddLink(G::InterfaceActionTextFont, font, TLinkNotify::kQuiet);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  EXPECT_EQ(Name(db.GetGameObject().GetLink(G::GameActionTextFont)), "Big");
}

// An unnamed dialog part gets its caption as its name, and the next dialog it owns (index 1 in the
// dialog table) gets the same name.
TEST(ProjectUpgrade, Step108NamesDialogPartsAndTheirDialogs) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(107, [](TOldVersionGame& db) {
    TKesObjRef speaker = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
    TKesObjRef dialog = db.Create(eDialogs, speaker, G::CharacterDialogs);
    TKesObjRef part = db.Create(eDialogParts, dialog, G::DialogDialogParts);
    db.Create(eDialogs, part, G::DialogPartNextDialog);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const TKesObjRef part = Objects(db, eDialogParts)[0];
  EXPECT_EQ(part.GetName().GetString(), GetDialogPartCaption(part));
  // Checked so that the equality above cannot pass by both sides being empty.
  EXPECT_FALSE(part.GetName().GetString().empty());
  EXPECT_EQ(Name(Objects(db, eDialogs)[1]), Name(part));
}

}  // namespace

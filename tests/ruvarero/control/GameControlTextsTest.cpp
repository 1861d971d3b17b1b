// The game control's running texts and dialogs in a loaded game: the current text shows and
// ends, background texts yield to it, object texts follow their objects, skipping obeys the
// game's cursor rules, texts are drawn with the scene drawing flag of their speaker, and a dialog
// started by an action is painted and answers the mouse. Also the action parts that the game
// control installs: a scene change during a fade is dropped, and a skipped cut-scene stops its
// text and keeps only the last scene it asked for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsOGL.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/Text.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/control/devices/CursorControl.h"
#include "ruvarero/world/GameText.h"
#include "tests/kscommon/FontTestSupport.h"
#include "tests/support/GameControlFixture.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// Set in SetUp from the test data folder before any game loads; QuayReader reads it each time it
// builds the font's sprite.
std::string g_fontPicture;  // absolute: loading changes the working folder

// A quay with Wren and Odo, a tavern and a cellar; one font whose letters are 9 x 20 pixels.
bool QuayReader(TKestrune& db, const std::wstring&, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  // Mode 0 is the read that PreLoad makes. It empties the database and gives the game object only
  // its window size. Every other mode goes on to build the whole quay below, so each full read
  // adds fresh scenes, characters and a font to whatever the database already holds.
  if (mode == 0) {
    db.ClearAll();
    db.GetGameObject().SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
    return true;
  }
  TKesObjRef game = db.GetGameObject();
  // The full read sets the size again itself, so it does not depend on what the earlier read left
  // in the game object.
  game.SetPoint(TGameXML::GameWindowResolution, TPoint{640, 480}, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameTextOutput, eTextAndSpeechOutput, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameTextSpeed, 100, TWriteMode::kSilent);
  // Guarded by the link, so a second full read into the same database keeps the one standard
  // language. Text() later takes its language index from this link.
  if (game.GetLink(TGameXML::GameStandardLanguage).IsInvalid())
    game.AddLink(TGameXML::GameStandardLanguage, Make(db, eLanguages, game, -1, "English"), TLinkNotify::kQuiet);

  // Letters 9 pixels wide and 20 high. With the dialog vertical space of 5 set below, the dialog
  // lines come out at the 25 pixels that TheWheelScrollsTheDialogBox counts with.
  TKesObjRef font = Make(db, eFonts, game, TGameXML::GameFontLinks, "plain");
  fonttest::SetBitmapLetters(font, L"abcdefghijklmnopqrstuvwxyz", 9, 20);
  // The sprite path must be absolute because loading changes the working folder, so a relative
  // test data path would no longer resolve.
  TSprite picture;
  picture.SetPath(TUtf8String(g_fontPicture.c_str()));
  font.SetSprite(TGameXML::FontSprite, picture, TWriteMode::kSilent);

  // Three scenes, with the harbour as the first scene. After Load's ShowCurrentScene, the tests
  // find the harbour current until an action changes it.
  TKesObjRef harbour = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Harbour");
  Make(db, eScenes, game, TGameXML::GameSceneLinks, "Tavern");
  Make(db, eScenes, game, TGameXML::GameSceneLinks, "Cellar");
  game.AddLink(TGameXML::GameFirstScene, harbour, TLinkNotify::kQuiet);
  // The border covers the lower part of the 640 x 480 screen, from y 300 to 479. The walk target
  // 600,420 in the cut-scene test lies inside it, and so do both start objects.
  TKesObjRef ways = db.CreateObject(eWaySystems, harbour, TGameXML::SceneWaySystems);
  ways.SetPointList(TGameXML::WaySystemBorder, {{0, 300}, {640, 300}, {640, 479}, {0, 479}}, TWriteMode::kSilent);
  harbour.AddLink(TGameXML::SceneCurrentWaySystem, ways, TLinkNotify::kQuiet);
  // The quay at 100,400 and the pier at 500,400 are ordinary scene objects that also serve as the
  // starts of Wren and Odo. Object texts attach to the quay.
  TKesObjRef quay = Make(db, eObjects, harbour, TGameXML::SceneObjects, "Quay");
  quay.SetPoint(TGameXML::ObjectPosition, TPoint{100, 400}, TWriteMode::kSilent);
  quay.SetInt(TGameXML::ObjectDirection, -1, TWriteMode::kSilent);
  TKesObjRef pier = Make(db, eObjects, harbour, TGameXML::SceneObjects, "Pier");
  pier.SetPoint(TGameXML::ObjectPosition, TPoint{500, 400}, TWriteMode::kSilent);
  pier.SetInt(TGameXML::ObjectDirection, 90, TWriteMode::kSilent);

  const char* names[] = {"Wren", "Odo"};
  const TKesObjRef starts[] = {quay, pier};
  // Both characters use the one font for speech and for active and inactive dialog lines, with a
  // dialog area of 300 x 50 at 10,400. Only Wren, at index 0, becomes the first character, so Wren
  // is the current character who says a chosen dialog line.
  for (int i = 0; i < 2; ++i) {
    TKesObjRef c = AddWalkingCharacter(db, names[i], starts[i]);
    c.AddLink(TGameXML::CharacterFont, font, TLinkNotify::kQuiet);
    c.AddLink(TGameXML::CharacterActiveDialogFont, font, TLinkNotify::kQuiet);
    c.AddLink(TGameXML::CharacterInactiveDialogFont, font, TLinkNotify::kQuiet);
    c.SetRect(TGameXML::CharacterDialogArea, TRect{10, 400, 300, 50}, TWriteMode::kSilent);
    c.SetInt(TGameXML::CharacterDialogVerticalSpace, 5, TWriteMode::kSilent);
    if (i == 0) game.AddLink(TGameXML::GameFirstCharacter, c, TLinkNotify::kQuiet);
  }
  return true;
}

// A renderer that records the scene drawing flag of every sprite drawn and runs a step while a
// scene transition plays (as the transition's frame updates do).
class TFlagRenderer : public TRecordingRenderer {
 public:
  // Takes the renderer's scene flag before passing the sprite on, so each entry is the flag in
  // force for that very sprite.
  void DrawSprite(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha, bool mirrored,
                  const uint32_t* colour, int passIndex, float rotation, const int* pivot, float scale,
                  bool applyWorldTransform) override {
    sceneFlags.push_back(IsSceneMatrixOn());
    TRecordingRenderer::DrawSprite(sprite, source, dest, alpha, mirrored, colour, passIndex, rotation, pivot, scale,
                                   applyWorldTransform);
  }
  // Draws nothing. It only runs the callback, if one is set, at the moment the scene control plays
  // its transition. That lets a test act while a fade is going on.
  void PlayTransition(int, int, TTextureSprite*, TTextureSprite*, TSignalSlot*, TSignalSlot*) override {
    if (duringTransition) duringTransition();
  }
  std::vector<bool> sceneFlags;
  std::function<void()> duringTransition;
};

// A game control whose cursor control the tests reach by name.
class TCursorGameControl : public THGameControl {
 public:
  // Bound when the control is built, to the master control's cursor control. Tests reach it by
  // casting Control() once Load(true) has installed this type.
  TCursorControl& cursor{*TMasterControl::GetCursorControl()};
};

class GameControlTextsTest : public ::testing::Test {
 protected:
  // The working folder is saved here because loading moves it, and TearDown puts it back. The
  // reader is installed before any Load so that both reads of a test go through QuayReader.
  void SetUp() override {
    m_cwd = std::filesystem::current_path();
    g_fontPicture = std::filesystem::absolute(TestDataPath("pictures/png_rgb24.png")).string();
    SetProjectLoader(&QuayReader);
    m_clock.Advance(1000);
  }
  // The game goes first, while the reader is still installed and before the file manager shuts
  // down. Only after that are the reader and the working folder restored.
  void TearDown() override {
    m_game.reset();
    SetProjectLoader(nullptr);
    TComposedFileManager::Shutdown();
    std::filesystem::current_path(m_cwd);
  }
  // With a cursor, the control that TOwnedGameControl made is destroyed before its database, the
  // same order as at shutdown. A TCursorGameControl then takes its place before anything is
  // loaded.
  bool Load(bool withCursor = false) {
    m_game = std::make_unique<TOwnedGameControl<>>();
    if (withCursor) {
      TKestrune* plain = m_game->owner->GetKestrune();
      m_game->owner.reset();
      delete plain;
      m_game->owner = std::make_unique<TCursorGameControl>();
    }
    // One byte is enough: QuayReader ignores the file, but PreLoad still needs an existing game
    // file to pass its checks.
    WriteAllBytes(m_dir.File("quay.ked"), {1});
    std::wstring file = FromUtf8(m_dir.File("quay.ked")), password;
    // PreLoad, then LoadAndInitGame, then ShowCurrentScene, stopping at the first failure. Callers
    // ASSERT on the result, so a failed load ends the test at once.
    if (!Control().PreLoad(file, password, false)) return false;
    if (!Control().LoadAndInitGame(file, password, L"", false)) return false;
    Control().ShowCurrentScene();
    return true;
  }
  // Each accessor goes through the current owner, so all of them follow the swap made by
  // Load(true). The characters are looked up by name in the Characters table on every call.
  THGameControl& Control() { return *m_game->owner; }
  TKestrune& Db() { return *Control().GetKestrune(); }
  TKesObjRef Game() { return Db().GetGameObject(); }
  TKesObjRef Wren() { return Find(Db(), L"Wren", eCharacters); }
  TKesObjRef Odo() { return Find(Db(), L"Odo", eCharacters); }
  // The clock moves before Update, so the update sees ms of elapsed time. For example, Frames(40,
  // 100) covers four seconds of game time in 40 updates.
  void Frame(int ms) {
    m_clock.Advance(ms);
    Control().Update();
  }
  void Frames(int count, int ms) {
    for (int i = 0; i < count; ++i) Frame(ms);
  }

  // A top-level Texts object with a single entry in the standard language, named after what it
  // says. Text("") therefore gives a text with nothing to show.
  TKesObjRef Text(const std::string& said) {
    TKesObjRef text = Db().CreateObject(eTexts, TKesObjRef(), -1);
    text.SetName(TUtf8String(said.c_str()));
    const int language = Game().GetLink(TGameXML::GameStandardLanguage).GetId().GetIndex();
    text.SetTextList(TGameXML::TextTextLanguages, {TTextItem{TUtf8String(said.c_str()), TUtf8String(""), language}},
                     TWriteMode::kSilent);
    return text;
  }
  // Counts the ActiveTexts objects and releases the listed references again. The tests use it to
  // see that an ended or stopped text gave up its active object.
  size_t ActiveTextCount() {
    TObjectVector list;
    Db().GetTableObjects(eActiveTexts, list, false);
    const size_t count = list.size();
    ReleaseObjectVector(list);
    return count;
  }
  TKesObjRef Action(const char* name) { return Make(Db(), eActions, Game(), TGameXML::GameActions, name); }
  // Every field is written, zeros included, so a part never keeps a stale value from another part.
  TKesObjRef Part(TKesObjRef& action, int command, const TKesObjRef& link, int number = 0, int altInt = 0,
                  int altInt2 = 0) {
    TKesObjRef part = Db().CreateObject(eActionParts, action, TGameXML::ActionActionParts);
    part.SetInt(TGameXML::ActionPartCommand, command, TWriteMode::kSilent);
    part.AddLink(TGameXML::ActionPartLink, link, TLinkNotify::kQuiet);
    part.SetInt(TGameXML::ActionPartInt, number, TWriteMode::kSilent);
    part.SetInt(TGameXML::ActionPartAltInt, altInt, TWriteMode::kSilent);
    part.SetInt(TGameXML::ActionPartAltInt2, altInt2, TWriteMode::kSilent);
    return part;
  }
  // Each dialog part is available and says its own Texts object. An answer is linked only when one
  // is given, so DialogPart(chat, "cab", "") leaves that part with no answer.
  TKesObjRef DialogPart(TKesObjRef& dialog, const std::string& said, const std::string& answer) {
    TKesObjRef part = Db().CreateObject(eDialogParts, dialog, TGameXML::DialogDialogParts);
    part.SetName(TUtf8String(said.c_str()));
    part.SetBool(TGameXML::DialogPartAvailable, true, TWriteMode::kSilent);
    part.AddLink(TGameXML::DialogPartText, Text(said), TLinkNotify::kQuiet);
    if (!answer.empty()) part.AddLink(TGameXML::DialogPartAnswerText, Text(answer), TLinkNotify::kQuiet);
    part.SetInt(TGameXML::DialogPartReturn, 0, TWriteMode::kSilent);
    return part;
  }

  // Members go in reverse order. The clock, declared first, outlives the game, and the game goes
  // before the renderer declared ahead of it.
  TTestClock m_clock;
  std::unique_ptr<TFlagRenderer> m_renderer;  // made before the game when a test draws; goes after it
  // TearDown resets it explicitly, so the game is gone before the loader and the file manager are
  // torn down.
  std::unique_ptr<TOwnedGameControl<>> m_game;
  TTempDir m_dir;
  std::filesystem::path m_cwd;
};

}  // namespace

TEST_F(GameControlTextsTest, TheCurrentTextShowsAndEnds) {
  ASSERT_TRUE(Load());
  TKesObjRef said = Text("ahoy");
  Control().StartCurrentText(said, Wren(), 0);
  THText* text = Control().GetCurrentText();
  ASSERT_NE(text, nullptr);
  // The running current text is mirrored in the game object's current-text link, and the link is
  // cleared again when the text ends.
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentText) == *text);
  EXPECT_TRUE(Control().IsCurrentTextActive(said));
  EXPECT_FALSE(Control().IsCurrentTextActive(Text("other")));
  EXPECT_TRUE(Control().IsCharacterSpeaking(Wren()));
  EXPECT_FALSE(Control().IsCharacterSpeaking(Odo()));
  EXPECT_FALSE(Control().HasNoTextOrDialog());
  EXPECT_EQ(ActiveTextCount(), 1u);

  Frames(40, 100);  // four letters read in well under four seconds
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentText).IsInvalid());
  EXPECT_FALSE(Control().IsCurrentTextActive(said));
  EXPECT_FALSE(Control().IsCharacterSpeaking(Wren()));
  EXPECT_TRUE(Control().HasNoTextOrDialog());
  EXPECT_EQ(ActiveTextCount(), 0u) << "the ended text released its active object";

  // A text with nothing to show ends at once and takes the previous current text with it.
  Control().StartCurrentText(Text("again"), Wren(), 0);
  ASSERT_NE(Control().GetCurrentText(), nullptr);
  // Odo's empty text does not just fail. It also ends Wren's running text, so afterwards no
  // current text and no active object are left.
  Control().StartCurrentText(Text(""), Odo(), 0);
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentText).IsInvalid());
  EXPECT_EQ(ActiveTextCount(), 0u);
  // No Texts object at all shows nothing either.
  Control().StartCurrentText(TKesObjRef(), Wren(), 0);
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
}

TEST_F(GameControlTextsTest, BackgroundTextsYieldToTheCurrentText) {
  ASSERT_TRUE(Load());
  TKesObjRef hum = Text("hum");
  // The second background text for Odo is refused while his first one runs. Only one entry stays
  // in the list.
  Control().StartBackgroundText(hum, Odo(), 0, TKesObjRef(), TPoint{});
  Control().StartBackgroundText(Text("whistle"), Odo(), 0, TKesObjRef(), TPoint{});
  ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u) << "Odo already speaks";
  EXPECT_TRUE(Control().IsCharacterSpeaking(Odo()));
  EXPECT_TRUE(Control().HasNoTextOrDialog()) << "background texts do not hold the game";

  // An ended background text still counts until the painting removes it.
  Frames(20, 100);
  ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
  EXPECT_FALSE(Control().GetBackgroundTexts()[0]->GetBool(TGameXML::TextActive));
  Control().StartBackgroundText(Text("whistle"), Odo(), 0, TKesObjRef(), TPoint{});
  EXPECT_EQ(Control().GetBackgroundTexts().size(), 1u);
  EXPECT_TRUE(Control().IsCharacterSpeaking(Odo()));
  EXPECT_FALSE(Control().PaintTexts()) << "no current text was drawn";
  EXPECT_TRUE(Control().GetBackgroundTexts().empty());
  EXPECT_FALSE(Control().IsCharacterSpeaking(Odo()));

  // A current text for a character drops that character's background text.
  Control().StartBackgroundText(hum, Odo(), 0, TKesObjRef(), TPoint{});
  Control().StartBackgroundText(hum, Wren(), 0, TKesObjRef(), TPoint{});
  ASSERT_EQ(Control().GetBackgroundTexts().size(), 2u);
  Control().StartCurrentText(Text("listen"), Odo(), 0);
  ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
  EXPECT_EQ(Control().GetBackgroundTexts()[0]->GetSpeakerData(), Wren());
  // Nor may Odo start one while his current text runs.
  Control().StartBackgroundText(hum, Odo(), 0, TKesObjRef(), TPoint{});
  EXPECT_EQ(Control().GetBackgroundTexts().size(), 1u);

  // Stopping a text stops the background text and the current text that show it.
  Control().StartCurrentText(hum, Odo(), 0);
  ASSERT_TRUE(Control().IsCurrentTextActive(hum));
  Control().StopText(hum);
  EXPECT_TRUE(Control().GetBackgroundTexts().empty());
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentText).IsInvalid());
  EXPECT_EQ(ActiveTextCount(), 0u);
}

TEST_F(GameControlTextsTest, ObjectTextsFollowTheirObjects) {
  ASSERT_TRUE(Load());
  const TKesObjRef quay = Find(Db(), L"Quay", eObjects);
  // The run-time object that shows the quay in the harbour scene; the object text attaches to it.
  TManagedObject* shown = Control().FindManagedObject(quay);
  ASSERT_NE(shown, nullptr);
  TKesObjRef sign = Text("moorings");
  Control().StartObjectText(sign, quay, 0, TKesObjRef(), TPoint{10, 20});
  ASSERT_EQ(Control().GetObjectTexts().size(), 1u);
  THText* text = Control().GetObjectTexts()[0];
  EXPECT_EQ(shown->GetText(), text);
  EXPECT_TRUE(text->GetLink(TGameXML::TextOwner) == quay);
  // An object text is marked as background and makes no one speak.
  EXPECT_TRUE(text->GetBool(TGameXML::TextBackground));
  EXPECT_FALSE(Control().IsCharacterSpeaking(Wren()));
  // Object texts are not advanced by the frame: the sign stays.
  Frames(30, 100);
  EXPECT_TRUE(text->GetBool(TGameXML::TextActive));

  // A new text replaces the object's text.
  Control().StartObjectText(Text("closed"), quay, 0, TKesObjRef(), TPoint{10, 20});
  ASSERT_EQ(Control().GetObjectTexts().size(), 1u);
  EXPECT_EQ(shown->GetText(), Control().GetObjectTexts()[0]);
  EXPECT_EQ(ActiveTextCount(), 1u);

  // Leaving the scene and coming back attaches the text to the new run-time object.
  Control().ChangeScene(Find(Db(), L"Tavern", eScenes));
  Control().ChangeScene(Find(Db(), L"Harbour", eScenes));
  TManagedObject* again = Control().FindManagedObject(quay);
  ASSERT_NE(again, nullptr);
  Control().AttachObjectTexts();
  EXPECT_EQ(again->GetText(), Control().GetObjectTexts()[0]);

  // Stopping removes it from its object; stopping an object without a text changes nothing.
  Control().StopObjectText(Find(Db(), L"Pier", eObjects));
  EXPECT_EQ(Control().GetObjectTexts().size(), 1u);
  Control().StopObjectText(quay);
  EXPECT_TRUE(Control().GetObjectTexts().empty());
  EXPECT_EQ(again->GetText(), nullptr);
  EXPECT_EQ(ActiveTextCount(), 0u);

  // Clearing the texts takes every kind.
  Control().StartObjectText(sign, quay, 0, TKesObjRef(), TPoint{});
  Control().StartBackgroundText(Text("hum"), Odo(), 0, TKesObjRef(), TPoint{});
  Control().StartCurrentText(Text("look"), Wren(), 0);
  Control().ClearTexts();
  EXPECT_TRUE(Control().GetObjectTexts().empty());
  EXPECT_TRUE(Control().GetBackgroundTexts().empty());
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameCurrentText).IsInvalid());
  EXPECT_EQ(again->GetText(), nullptr);
  EXPECT_EQ(ActiveTextCount(), 0u);
}

TEST_F(GameControlTextsTest, SkippingObeysTheHiddenCursorRule) {
  ASSERT_TRUE(Load());
  struct Case {
    bool hideCursor;
    bool alwaysAllow;
    bool skipped;
  } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}, {false, true, true}};
  for (const Case& c : cases) {
    Game().SetBool(TGameXML::GameHideCursor, c.hideCursor, TWriteMode::kSilent);
    Game().SetBool(TGameXML::GameAlwaysAllowSkipText, c.alwaysAllow, TWriteMode::kSilent);
    Control().StartCurrentText(Text("stay"), Wren(), 0);
    ASSERT_NE(Control().GetCurrentText(), nullptr);
    Control().SkipCurrentText();
    EXPECT_EQ(Control().GetCurrentText() == nullptr, c.skipped) << c.hideCursor << c.alwaysAllow;
    EXPECT_EQ(Game().GetLink(TGameXML::GameCurrentText).IsInvalid(), c.skipped);
  }
  // Through the skip action part.
  Game().SetBool(TGameXML::GameHideCursor, false, TWriteMode::kSilent);
  Control().StartCurrentText(Text("stay"), Wren(), 0);
  // Queued actions run on the next Update, so one frame of 16 ms carries out the part with command
  // 107.
  TKesObjRef skip = Action("Skip");
  Part(skip, 107, TKesObjRef());
  TGAction::AddRunningAction(skip);
  Frame(16);
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
}

TEST_F(GameControlTextsTest, TextsAreDrawnInTheSceneWithTheirSpeakersFlag) {
  m_renderer = std::make_unique<TFlagRenderer>();
  ASSERT_TRUE(Load());
  Find(Db(), L"Odo", eCharacters).SetInt(TGameXML::CharacterMatrixId, 0, TWriteMode::kSilent);
  Find(Db(), L"Wren", eCharacters).SetInt(TGameXML::CharacterMatrixId, 3, TWriteMode::kSilent);
  // The flag starts off, so any sprite drawn with it on must have had it set by the text painting.
  // Odo's matrix id is 0 and Wren's is 3.
  m_renderer->SetSceneMatrixOn(false);
  Control().StartBackgroundText(Text("ab"), Odo(), 0, TKesObjRef(), TPoint{});
  EXPECT_FALSE(Control().PaintTexts());
  ASSERT_FALSE(m_renderer->sceneFlags.empty());
  for (bool flag : m_renderer->sceneFlags) EXPECT_FALSE(flag) << "Odo has no matrix";
  m_renderer->sceneFlags.clear();
  Control().ClearTexts();

  Control().StartCurrentText(Text("ab"), Wren(), 0);
  EXPECT_TRUE(Control().PaintTexts()) << "an active current text was drawn";
  ASSERT_FALSE(m_renderer->sceneFlags.empty());
  for (bool flag : m_renderer->sceneFlags) EXPECT_TRUE(flag);
  m_renderer->sceneFlags.clear();
  // A text without a speaker, given a font and a position directly, is still drawn with the scene
  // flag on.
  Control().StartCurrentTextAt(Text("ab"), TKesObjRef(), 0, Find(Db(), L"plain", eFonts), TPoint{40, 60});
  EXPECT_TRUE(Control().PaintTexts());
  ASSERT_FALSE(m_renderer->sceneFlags.empty());
  for (bool flag : m_renderer->sceneFlags) EXPECT_TRUE(flag) << "a text without a speaker";
  // After painting, the renderer's flag is back to off, and the current paint control is the
  // current scene.
  EXPECT_FALSE(m_renderer->IsSceneMatrixOn()) << "the flag is restored";
  EXPECT_EQ(TPaintControl::GetCurrent(), static_cast<TPaintControl*>(Control().GetCurrentScene()));
}

TEST_F(GameControlTextsTest, ADialogStartedByAnActionIsPaintedAndAClickRunsThePart) {
  m_renderer = std::make_unique<TFlagRenderer>();
  ASSERT_TRUE(Load());
  TKesObjRef odo = Odo();
  TKesObjRef chat = Make(Db(), eDialogs, odo, TGameXML::CharacterDialogs, "chat");
  TKesObjRef aye = DialogPart(chat, "ab", "ahoy");
  DialogPart(chat, "cab", "");
  TKesObjRef talk = Action("Talk");
  // The only part of "Talk" links the dialog. Running the action on the next frame makes "chat"
  // the running dialog and links it in the game object.
  Part(talk, 13, chat);
  TGAction::AddRunningAction(talk);
  Frame(16);
  EXPECT_TRUE(Control().GetRunningDialog() == chat);
  EXPECT_TRUE(Control().GetRunningDialog() == chat);
  EXPECT_TRUE(Game().GetLink(TGameXML::GameDialog) == chat);
  EXPECT_FALSE(Control().HasNoTextOrDialog());
  ASSERT_EQ(Control().GetDialogBox().GetLines().size(), 2u);
  // Another dialog does not push the running one away.
  TKesObjRef other = Make(Db(), eDialogs, odo, TGameXML::CharacterDialogs, "other");
  DialogPart(other, "x", "");
  // OpenDialog answers false while another dialog runs, and the running one stays.
  EXPECT_FALSE(Control().OpenDialog(other));
  EXPECT_TRUE(Control().GetRunningDialog() == chat);

  // Painted on the screen while it runs (the texts paint nothing).
  EXPECT_FALSE(Control().PaintTexts());
  m_renderer->draws.clear();
  EXPECT_TRUE(Control().PaintDialog());
  EXPECT_EQ(m_renderer->draws.size(), 5u) << "the letters of \"ab\" and \"cab\" (the font picture has a, b and c)";

  // The mouse hovers the first line; a click chooses it and ends the dialog box.
  const TRect line = Control().GetDialogBox().GetLineRects()[0];
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{line.x + 2, line.y + 2});
  EXPECT_EQ(Control().GetDialogBox().GetHoveredPart(), 0);
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{line.x + 2, line.y + 2});
  EXPECT_TRUE(Control().GetRunningDialog().IsInvalid());
  EXPECT_TRUE(Game().GetLink(TGameXML::GameDialog).IsInvalid());
  EXPECT_FALSE(Control().PaintDialog());

  // The dialog action runs: Wren says the line, Odo answers, and the dialog comes back.
  Frame(16);
  EXPECT_TRUE(Control().IsCurrentTextActive(aye.GetLink(TGameXML::DialogPartText)));
  EXPECT_TRUE(Control().IsCharacterSpeaking(Wren()));
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, TPoint{line.x + 2, line.y + 2});
  EXPECT_TRUE(Control().IsCurrentTextActive(aye.GetLink(TGameXML::DialogPartText))) << "no dialog, no skip";
  // Waits at most 100 frames of 20 ms, two seconds, for Wren's line to end. The answer "ahoy"
  // should then be Odo's current text.
  for (int i = 0; i < 100 && Control().IsCurrentTextActive(aye.GetLink(TGameXML::DialogPartText)); ++i) Frame(20);
  EXPECT_TRUE(Control().IsCurrentTextActive(aye.GetLink(TGameXML::DialogPartAnswerText)));
  EXPECT_TRUE(Control().IsCharacterSpeaking(odo));
  // Two more seconds end the answer, and "chat" runs again.
  Frames(20, 100);
  EXPECT_TRUE(Control().GetRunningDialog() == chat);

  // An end-dialog part closes it.
  TKesObjRef bye = Action("Bye");
  Part(bye, 14, TKesObjRef());
  TGAction::AddRunningAction(bye);
  Frame(16);
  EXPECT_TRUE(Control().GetRunningDialog().IsInvalid());
  EXPECT_TRUE(Control().HasNoTextOrDialog());
}

TEST_F(GameControlTextsTest, TheWheelScrollsTheDialogBox) {
  m_renderer = std::make_unique<TFlagRenderer>();
  ASSERT_TRUE(Load());
  TKesObjRef chat = Make(Db(), eDialogs, Odo(), TGameXML::CharacterDialogs, "chat");
  for (const char* said : {"one", "two", "three", "four"}) DialogPart(chat, said, "");
  ASSERT_TRUE(Control().OpenDialog(chat));
  // Four lines of 25 pixels do not fit the 50 pixels of the dialog area, so the box can scroll
  // down.
  ASSERT_TRUE(Control().GetDialogBox().IsScrollDownShown()) << "four lines of 25 pixels in 50";
  // A full second passes first, so the first wheel step is not refused as too soon.
  m_clock.Advance(1000);
  Control().DispatchMouseEvent(eEvtMouseWheelDown, TPoint{20, 410});
  EXPECT_EQ(Control().GetDialogBox().GetFirstVisibleLine(), 1);
  Control().DispatchMouseEvent(eEvtMouseWheelDown, TPoint{20, 410});
  EXPECT_EQ(Control().GetDialogBox().GetFirstVisibleLine(), 1) << "too soon after the last step";
  // The step refused with no time between comes through after 500 ms. The required wait is
  // therefore more than zero and at most 500 ms.
  m_clock.Advance(500);
  Control().DispatchMouseEvent(eEvtMouseWheelUp, TPoint{20, 410});
  EXPECT_EQ(Control().GetDialogBox().GetFirstVisibleLine(), 0);
  // The second call finds no dialog and leaves everything as it is.
  Control().EndDialog();
  Control().EndDialog();  // nothing runs: nothing happens
  EXPECT_TRUE(Control().GetRunningDialog().IsInvalid());
}

TEST_F(GameControlTextsTest, TheActionPartsAreInstalledWithTheGame) {
  ASSERT_TRUE(Load());
  // The action parts exist only while a loaded game exists; they are removed again when the game
  // goes at the end of the test.
  EXPECT_NE(GetWorldServices().actionParts, nullptr);
  // A positioned text part waits while its text runs, then the action goes on.
  TKesObjRef font = Find(Db(), L"plain", eFonts);
  TKesObjRef said = Text("look");
  TKesObjRef note = Action("Note");
  // The part's two ints, 40 and 60, become the text's position, and its second link supplies the
  // font.
  TKesObjRef positioned = Part(note, 71, said, 40, 60, 0);
  positioned.AddLink(TGameXML::ActionPartAltLink, font, TLinkNotify::kQuiet);
  // The scene part after it waits for the text. The harbour stays current right after the first
  // frame, and the tavern follows only after three more seconds.
  Part(note, 46, Find(Db(), L"Tavern", eScenes));
  TGAction::AddRunningAction(note);
  Frame(16);
  ASSERT_TRUE(Control().IsCurrentTextActive(said));
  EXPECT_EQ(Control().GetCurrentText()->GetPoint(TGameXML::TextPosition), (TPoint{40, 60}));
  EXPECT_TRUE(Control().GetCurrentText()->GetLink(TGameXML::TextFont) == font);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Harbour", eScenes)) << "still waiting";
  Frames(30, 100);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Tavern", eScenes));

  m_game.reset();
  EXPECT_EQ(GetWorldServices().actionParts, nullptr);
}

TEST_F(GameControlTextsTest, ASceneChangeDuringAFadeIsDropped) {
  m_renderer = std::make_unique<TFlagRenderer>();
  ASSERT_TRUE(Load());
  // A fade with a delay of 200 makes the scene change play a transition. The renderer's callback
  // runs during that transition.
  Game().SetInt(TGameXML::GameFadeEffect, 2, TWriteMode::kSilent);  // fade out
  Game().SetInt(TGameXML::GameFadeDelay, 200, TWriteMode::kSilent);
  TKesObjRef cellarTrip = Action("Cellar");
  Part(cellarTrip, 46, Find(Db(), L"Cellar", eScenes), 1);
  bool fading = false;
  // In the middle of the fade the callback notes whether the scene control is fading, then queues
  // the cellar trip and runs it at once.
  m_renderer->duringTransition = [&] {
    fading = Control().GetSceneControl()->IsFading();
    TGAction::AddRunningAction(cellarTrip);
    TGAction::ExecuteRunningActions();
  };
  // Action tracing is switched on only for this frame, so the dropped part is logged as a warning.
  // The old flags are put back straight after.
  const int flags = GetTraceFlags();
  SetTraceFlags(flags | kTraceActions);
  TLogCapture cap;
  TKesObjRef tavernTrip = Action("Tavern");
  Part(tavernTrip, 46, Find(Db(), L"Tavern", eScenes), 1);
  TGAction::AddRunningAction(tavernTrip);
  Frame(16);
  SetTraceFlags(flags);
  EXPECT_TRUE(fading);
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Tavern", eScenes)) << "the cellar change was dropped";
  EXPECT_TRUE(cap.Contains(kLogWarning, "'Show scene' action part of action 'Cellar' (data id: "));
  EXPECT_TRUE(cap.Contains(kLogWarning, "was not executed because scene is currently faded."));
  // The tavern change finishes, the cellar change is dropped, and the fade is over.
  EXPECT_FALSE(Control().GetSceneControl()->IsFading());
}

TEST_F(GameControlTextsTest, ASkippedCutSceneStopsItsTextAndKeepsTheLastScene) {
  ASSERT_TRUE(Load());
  TKesObjRef said = Text("listen");
  TKesObjRef cut = Action("Cut");
  Part(cut, 144, TKesObjRef(), 0);  // the cut-scene begins
  Part(cut, 23, said, 0);
  // The ints are the walk target 600,420 and a wait. Skipping puts Wren at the target at once.
  Part(cut, 47, Wren(), 600, 420, 1);  // walk and wait
  Part(cut, 46, Find(Db(), L"Tavern", eScenes));
  Part(cut, 46, Find(Db(), L"Cellar", eScenes));
  Part(cut, 144, TKesObjRef(), 1);  // and ends
  TGAction::AddRunningAction(cut);
  Frame(16);
  ASSERT_TRUE(Control().IsCurrentTextActive(said));
  // Skipping stops the running text and its active object, carries out the walk, and leaves only
  // the cellar, the last scene asked for, as current.
  TGAction::SkipCutscene();
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_EQ(ActiveTextCount(), 0u);
  EXPECT_EQ(Control().GetCurrentCharacter()->GetPosition(), (TPoint{600, 420}));
  EXPECT_TRUE(Control().GetCurrentSceneData() == Find(Db(), L"Cellar", eScenes));
}

TEST_F(GameControlTextsTest, WhileTheCursorIsHiddenAClickOnlySkipsTheText) {
  m_renderer = std::make_unique<TFlagRenderer>();
  // The cursor control is needed here, and RegisterOnGame hooks the control into the game before
  // the dialog opens.
  ASSERT_TRUE(Load(true));
  Control().RegisterOnGame();
  auto& cursor = static_cast<TCursorGameControl&>(Control()).cursor;
  TKesObjRef chat = Make(Db(), eDialogs, Odo(), TGameXML::CharacterDialogs, "chat");
  DialogPart(chat, "ab", "");
  ASSERT_TRUE(Control().OpenDialog(chat));
  const TRect line = Control().GetDialogBox().GetLineRects()[0];
  const TPoint on{line.x + 2, line.y + 2};

  // The current text hides the cursor.
  Control().StartCurrentText(Text("wait"), Wren(), 0);
  EXPECT_FALSE(cursor.IsVisible());
  Control().DispatchMouseEvent(eEvtMouseMove, on);
  EXPECT_EQ(Control().GetDialogBox().GetHoveredPart(), -1) << "the hidden cursor hovers nothing";
  Control().DispatchMouseEvent(eEvtMouseRightButtonUp, on);
  EXPECT_NE(Control().GetCurrentText(), nullptr) << "only left clicks skip";
  // A left click skips the text and shows the cursor again. The dialog box underneath does not
  // take that click.
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, on);
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_TRUE(Control().GetRunningDialog() == chat) << "the dialog box did not take the click";
  EXPECT_TRUE(cursor.IsVisible());

  // A game that hides the cursor itself lets a click skip only when it always allows skipping.
  Game().SetBool(TGameXML::GameHideCursor, true, TWriteMode::kNotifyOnChange);
  Control().StartCurrentText(Text("wait"), Wren(), 0);
  Control().DispatchMouseEvent(eEvtMouseLeftButtonUp, on);
  EXPECT_NE(Control().GetCurrentText(), nullptr);
  Game().SetBool(TGameXML::GameAlwaysAllowSkipText, true, TWriteMode::kSilent);
  // Once skipping is always allowed, a double click skips too. The cursor stays hidden because the
  // game itself hides it.
  Control().DispatchMouseEvent(eEvtMouseLeftButtonDoubleClick, on);
  EXPECT_EQ(Control().GetCurrentText(), nullptr);
  EXPECT_FALSE(cursor.IsVisible());

  // Painting the dialog shows the cursor again, and it hovers the lines.
  EXPECT_TRUE(Control().PaintDialog());
  EXPECT_TRUE(cursor.IsVisible());
  Control().DispatchMouseEvent(eEvtMouseMove, on);
  EXPECT_EQ(Control().GetDialogBox().GetHoveredPart(), 0);
}

TEST_F(GameControlTextsTest, TheDialogCursorIsActiveOverADialogPart) {
  m_renderer = std::make_unique<TFlagRenderer>();
  ASSERT_TRUE(Load(true));
  auto& cursor = static_cast<TCursorGameControl&>(Control()).cursor;
  // A Cursors object registered with the cursor control and set as Wren's dialog cursor; opening a
  // dialog makes it the current cursor.
  TKesObjRef talk = Make(Db(), eCursors, Game(), -1, "Talk");
  cursor.AddCursor(talk);
  Wren().AddLink(TGameXML::CharacterDialogCursor, talk, TLinkNotify::kQuiet);
  TKesObjRef chat = Make(Db(), eDialogs, Odo(), TGameXML::CharacterDialogs, "chat");
  DialogPart(chat, "ab", "");
  ASSERT_TRUE(Control().OpenDialog(chat));
  ASSERT_NE(cursor.GetCurrentCursor(), nullptr);
  EXPECT_EQ(cursor.GetCurrentCursor()->cursorIndex, talk.GetId().GetIndex()) << "the speaker's dialog cursor";

  const TRect line = Control().GetDialogBox().GetLineRects()[0];
  // Each mouse move takes effect in the next frame: over a dialog line the cursor shows as active,
  // and at 600,100, away from the box, it does not.
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{line.x + 2, line.y + 2});
  Frame(16);
  EXPECT_TRUE(cursor.GetCurrentCursor()->activeShown);
  Control().DispatchMouseEvent(eEvtMouseMove, TPoint{600, 100});
  Frame(16);
  EXPECT_FALSE(cursor.GetCurrentCursor()->activeShown);
}

TEST_F(GameControlTextsTest, TheGameGoesAwayWithTextsAndADialogRunning) {
  m_renderer = std::make_unique<TFlagRenderer>();
  ASSERT_TRUE(Load());
  // Object texts on both an object and a character, a background text, a current text and an open
  // dialog all run when the game is destroyed.
  Control().StartObjectText(Text("moorings"), Find(Db(), L"Quay", eObjects), 0, TKesObjRef(), TPoint{});
  Control().StartObjectText(Text("aboard"), Odo(), 0, TKesObjRef(), TPoint{});
  EXPECT_EQ(Control().FindCharacter(Odo())->GetText(), Control().GetObjectTexts().back()) << "a character owns one too";
  Control().StartBackgroundText(Text("hum"), Odo(), 0, TKesObjRef(), TPoint{});
  Control().StartCurrentText(Text("bye"), Wren(), 0);
  TKesObjRef chat = Make(Db(), eDialogs, Odo(), TGameXML::CharacterDialogs, "chat");
  DialogPart(chat, "ab", "");
  ASSERT_TRUE(Control().OpenDialog(chat));
  Frame(16);
  // The texts go before the objects and characters that show or speak them.
  m_game.reset();
  // The list of running texts belongs to the class and outlives any one game, so destroying the
  // game must empty it.
  EXPECT_TRUE(TGText::GetRunningTexts().empty());
}

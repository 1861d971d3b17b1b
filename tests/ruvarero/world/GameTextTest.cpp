// Running texts in the headless world: the line layout, the speech balance from the speaker's
// place, the placement above or beside the speaker and its bounds, drawing with the speaker's
// scene and alpha, the talk animation, the script events and hook, the menu pause and savegames.
#include "ruvarero/world/GameText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/Scene.h"
#include "tests/kscommon/FontTestSupport.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// A character whose drawn picture the test places.
class TPlacedCharacter : public THCharacter {
 public:
  using THCharacter::THCharacter;
  // The placement code reads this rect as the speaker's drawn picture, so each test sets modelRect
  // to put the picture where its case needs it.
  TRect GetModelRect() override { return modelRect; }
  // In the middle of a walk, as the walk leaves the state.
  void WalkOn() { m_state = kCharacterWalking; }
  TRect modelRect;
};

// Fixture: a current scene "deck", one bitmap font "plain", text and speech output for both
// character and object texts, text speed 100 and a full pan factor. Every text and speaker it
// creates lives until teardown.
class GameTextTest : public ::testing::Test {
 protected:
  GameTextTest() {
    scene = h.Scene("deck");
    h.control.currentScene = scene;
    font = h.database.CreateObject(eFonts, h.Game(), TGameXML::GameFontLinks);
    font.SetName(TUtf8String("plain"));
    // Every lower-case letter is a 10 x 20 cell, so a line is 10 pixels per letter and 20 pixels
    // high. For example, "hello" is 50 wide; the width and placement expectations below rely on
    // this.
    fonttest::SetBitmapLetters(font, L"abcdefghijklmnopqrstuvwxyz", 10, 20);
    fonts.LoadFonts(std::vector<TKesObjRef>{font});
    // Texts measure their lines through this manager, so it must be set before any text is built.
    h.control.fonts = &fonts;
    // Both outputs show the written text and also start speech; the object-text test later
    // switches the object output to speech only.
    h.Game().SetInt(TGameXML::GameTextOutput, eTextAndSpeechOutput, TWriteMode::kSilent);
    h.Game().SetInt(TGameXML::GameObjectTextOutput, eTextAndSpeechOutput, TWriteMode::kSilent);
    // At this speed the reading times the tests expect come to 130 ms per letter: two letters take
    // 260 ms and ten take 1300 ms.
    h.Game().SetInt(TGameXML::GameTextSpeed, 100, TWriteMode::kSilent);
    // A factor of 100 passes the speaker's horizontal place on to the balance in full; the balance
    // test also tries 50.
    h.Game().SetInt(TGameXML::SpeakerSoundPanFactor, 100, TWriteMode::kSilent);
  }

  ~GameTextTest() override {
    texts.clear();  // before the characters they name
    characters.clear();
  }

  // Builds a text object with no parent and one entry, under the game's standard language. The
  // entry holds the shown words and an optional speech file. The object is also named after the
  // words, so a test can check that a running text takes its name from them.
  TKesObjRef Text(const std::string& said, const std::string& speech = std::string()) {
    TKesObjRef text = h.database.CreateObject(eTexts, TKesObjRef(), -1);
    text.SetName(TUtf8String(said.c_str()));
    const int language = h.Game().GetLink(TGameXML::GameStandardLanguage).GetId().GetIndex();
    text.SetTextList(TGameXML::TextTextLanguages,
                     {TTextItem{TUtf8String(said.c_str()), TUtf8String(speech.c_str()), language}},
                     TWriteMode::kSilent);
    return text;
  }

  // Builds a full-size, active, fully visible character with no tint, using the test font. It gets
  // one outfit with empty walk and standing lists and a single talk animation, and is then placed
  // on the scene on at the point at.
  TPlacedCharacter& Speaker(const char* name, TPoint at, const TKesObjRef& on) {
    TKesObjRef data = h.Character(name);
    data.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
    data.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterVisibility, 100, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterDestVisibility, 100, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterTint, -1, TWriteMode::kSilent);
    data.AddLink(TGameXML::CharacterFont, font, TLinkNotify::kQuiet);
    TKesObjRef outfit = h.database.CreateObject(eOutfits, data, TGameXML::CharacterOutfits);
    outfit.SetLinks(TGameXML::OutfitWalkAnimations, TObjectVector(), TLinkNotify::kQuiet);
    outfit.SetLinks(TGameXML::OutfitStandingAnimations, TObjectVector(), TLinkNotify::kQuiet);
    const std::string talkName = std::string(name) + "_talk";
    TKesObjRef talk = h.Animation(outfit, TGameXML::OutfitTalkAnimations, talkName.c_str(), 2, 100, 0);
    talk.SetInt(TGameXML::AnimationDirection, 0, TWriteMode::kSilent);
    data.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
    // The character lives on the heap behind a unique_ptr, so the returned reference stays valid
    // while later Speaker calls grow the vector. The control's list holds the same pointer.
    characters.push_back(std::make_unique<TPlacedCharacter>(data, on));
    TPlacedCharacter& c = *characters.back();
    h.control.characters.push_back(&c);
    c.PlaceOnScene(on, at, 0);
    c.LoadSettings();
    return c;
  }

  // Starts a running text for text, spoken by speaker, or by nobody when speaker is nullptr. at is
  // used for a free text, alignment defaults to 2, and background marks a background text. Every
  // text stays in texts, so in the looping tests earlier texts keep running beside the new ones.
  THText& Say(const TKesObjRef& text, TPlacedCharacter* speaker, bool background = false, TPoint at = {},
              int alignment = 2) {
    TKesObjRef active = h.database.CreateActiveObject(eActiveTexts, text);
    // The speaker's data is passed as the owner, or an invalid reference for a free text.
    texts.push_back(std::make_unique<THText>(active, text, speaker, speaker ? TKesObjRef(*speaker) : TKesObjRef(),
                                             alignment, font, at, background, true));
    return *texts.back();
  }

  // The balance of the speech start request that the sound system received last.
  int LastSpeechBalance() const {
    // Scans newest first, so when several texts are running the most recent start request wins;
    // the balance sits in values[1].
    for (auto it = h.sound.requests.rbegin(); it != h.sound.requests.rend(); ++it)
      if (it->code == kSoundSignalStart) return it->values[1];
    // 999 lies outside -100 to 100, so a missing start also fails the caller's comparison.
    ADD_FAILURE() << "no speech was started";
    return 999;
  }

  TWorldHarness h;
  TKesObjRef scene;
  TKesObjRef font;
  TFontManager fonts;
  // Characters and texts are both owned here; the destructor clears texts first.
  std::vector<std::unique_ptr<TPlacedCharacter>> characters;
  std::vector<std::unique_ptr<THText>> texts;
};

// Only the self-closing "<br/>" becomes a line feed, each one separately, so two in a row give an
// empty line. A bare "<br>" is left as written.
TEST(LineBreakTags, BecomeLineFeeds) {
  EXPECT_EQ(ReplaceLineBreakTags(L"a<br/>b<br/><br/>c"), L"a\nb\n\nc");
  EXPECT_EQ(ReplaceLineBreakTags(L"no tags <br>"), L"no tags <br>");
}

TEST_F(GameTextTest, ABreakTagGivesOneLinePerWord) {
  THText& text = Say(Text("hello<br/>sailor"), nullptr, false, {100, 100});
  EXPECT_TRUE(text.GetBool(TGameXML::TextActive));
  EXPECT_EQ(text.GetLines(), (std::vector<std::wstring>{L"hello", L"sailor"}));
  // The 10-pixel letters make "hello" 50 and "sailor" 60 pixels wide.
  EXPECT_EQ(text.GetLineWidths(), (std::vector<int>{50, 60}));
  EXPECT_EQ(text.GetPoint(TGameXML::TextPosition), (TPoint{100, 100})) << "a free text stays where it was put";
  EXPECT_EQ(std::string(text.GetName().View()), "hello<br/>sailor") << "named after the text";
  // Constructing a THText registers it among the running texts; no other text runs in this test.
  ASSERT_EQ(TGText::GetRunningTexts().size(), 1u);
  EXPECT_EQ(TGText::GetRunningTexts()[0], &text);
}

// A second font with a sprite picture, so drawing goes through the recording renderer and each
// letter becomes one draw.
TEST_F(GameTextTest, BreakTagLinesAreDrawnOneBelowTheOther) {
  // A font picture of 29 x 21 pixels holds three letter cells of 9 x 20.
  TKesObjRef small = h.database.CreateObject(eFonts, h.Game(), TGameXML::GameFontLinks);
  fonttest::SetBitmapLetters(small, L"abc", 9, 20);
  TSprite picture;
  picture.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
  small.SetSprite(TGameXML::FontSprite, picture, TWriteMode::kSilent);
  TRecordingRenderer renderer;  // outlives the font, which releases its glyph texture there
  TFontManager own;
  own.LoadFonts(std::vector<TKesObjRef>{small});
  h.control.fonts = &own;

  TKesObjRef text = Text("ab<br/>ca");
  TKesObjRef active = h.database.CreateActiveObject(eActiveTexts, text);
  // Alignment 0 at {40, 60}: the expected draws start each line at x 40, and the first line at y
  // 60.
  THText running(active, text, nullptr, TKesObjRef(), 0, small, {40, 60}, false, true);
  running.Draw(1.0f);
  ASSERT_EQ(renderer.draws.size(), 4u) << "four letters";
  std::set<float> rows;
  for (const auto& draw : renderer.draws) rows.insert(draw.dest.y);
  // The rows differ by 20, the cell height of the small font.
  EXPECT_EQ(rows, (std::set<float>{60.0f, 80.0f})) << "two lines, the second one line height lower";
  EXPECT_EQ(renderer.draws[0].dest.x, 40.0f);
  // Draws come in reading order, so draws[2] is the "c" that opens the second line.
  EXPECT_EQ(renderer.draws[2].dest.x, 40.0f) << "the second line starts at the left again";
}

// Each case puts a fresh speaker at x with the view scrolled by scroll. The expected balances fit
// (x - scroll - 320) * factor / 320, clamped to -100..100 and truncated. For example, x 161 gives
// -159 * 100 / 320 = -49.7, kept as -49, and x -40 gives -112.5, clamped to -100.
TEST_F(GameTextTest, SpeechBalanceFollowsTheSpeakersPlaceInTheView) {
  TTempDir dir;
  const std::string speech = dir.File("line.ogg");
  // The speech file is written first so the text names an existing file when it starts speech.
  ASSERT_TRUE(WriteAllBytes(speech, {1, 2, 3}));
  h.sound.speechVolume = 80;
  struct Case {
    int x, scroll, factor, balance;
  } cases[] = {
      {0, 0, 100, -100},   // the left edge
      {320, 0, 100, 0},    // the centre
      {0, 0, 50, -50},     // the left edge, half the pan
      {640, 0, 100, 100},  // the right edge
      {-40, 0, 100, -100}, // left of the view: clamped
      {1000, 680, 100, 0}, // the centre of a scrolled view
      {160, 0, 100, -50},
      {161, 0, 100, -49},  // truncated towards zero
  };
  for (const Case& c : cases) {
    h.control.scrollPosition = TPoint{c.scroll, 0};
    h.Game().SetInt(TGameXML::SpeakerSoundPanFactor, c.factor, TWriteMode::kSilent);
    // The scroll and pan factor are set before the speaker and text are made, so the balance comes
    // from the view at the moment the text starts.
    TPlacedCharacter& speaker = Speaker("sailor", {c.x, 300}, scene);
    Say(Text("ahoy", speech), &speaker);
    EXPECT_EQ(LastSpeechBalance(), c.balance) << "x " << c.x << " scroll " << c.scroll << " factor " << c.factor;
  }
  // A text without a speaker speaks from the middle.
  Say(Text("ahoy", speech), nullptr);
  EXPECT_EQ(LastSpeechBalance(), 0);
}

// A five-letter "hello" is 50 by 20 pixels. With room above, the text is centred on the picture 20
// pixels above it: a picture at 300 and 40 wide gives centre 320 and top 200 - 20 = 180. With a
// picture top of 10 there is no room for 20 pixels above, so the text goes beside the picture at
// its top. At x 500 the left has 500 pixels and the right has 100, so the text ends at 500 with
// centre 475.
TEST_F(GameTextTest, ASpeakersTextGoesAboveItOrBesideItOnTheRoomierSide) {
  struct Case {
    const char* name;
    TRect model;
    TPoint position;  // TextPosition: the horizontal centre and the top
  } cases[] = {
      {"room above: centred above", {300, 200, 40, 100}, {320, 180}},
      {"near the top, more room on the left", {500, 10, 40, 100}, {475, 10}},
      {"near the top, more room on the right", {50, 10, 40, 100}, {114, 10}},
      {"above at the right edge: kept inside", {610, 200, 40, 100}, {614, 180}},
  };
  // In the fourth case a text centred on 630 would reach 655, past the 640-pixel view, so it is
  // pushed left to centre 614.
  for (const Case& c : cases) {
    TPlacedCharacter& speaker = Speaker("pirate", {320, 300}, scene);
    speaker.modelRect = c.model;
    THText& text = Say(Text("hello"), &speaker);
    // UpdatePosition places the text at once; no Draw call is needed for IsPlaced to turn true.
    text.UpdatePosition();
    EXPECT_TRUE(text.IsPlaced()) << c.name;
    EXPECT_EQ(text.GetPoint(TGameXML::TextPosition), c.position) << c.name;
  }
}

// A 700-pixel line cannot fit a 640 view, so it starts at the view's left edge, the scroll
// position. Its centre is therefore scroll + 350, wherever the speaker stands.
TEST_F(GameTextTest, ATextWiderThanTheViewStartsAtItsLeftBound) {
  const std::string wide(70, 'a');  // 700 pixels in a view of 640
  for (int scroll : {0, 100}) {
    h.control.scrollPosition = TPoint{scroll, 0};
    TPlacedCharacter& speaker = Speaker("orator", {scroll + 320, 300}, scene);
    speaker.modelRect = TRect{scroll + 300, 200, 40, 100};
    THText& text = Say(Text(wide), &speaker);
    text.UpdatePosition();
    EXPECT_EQ(text.GetPoint(TGameXML::TextPosition), (TPoint{scroll + 350, 180})) << "scroll " << scroll;
  }
  // A text taller than the view starts at its top.
  std::string tall = "a";
  // The 29 extra lines make 30 in all, 600 pixels tall, more than the 480-pixel view, so the top
  // is pinned at 0.
  for (int i = 0; i < 29; ++i) tall += "<br/>a";  // 30 lines of 20 pixels in a view of 480
  h.control.scrollPosition = TPoint{0, 0};
  TPlacedCharacter& preacher = Speaker("preacher", {320, 300}, scene);
  preacher.modelRect = TRect{300, 200, 40, 100};
  THText& sermon = Say(Text(tall), &preacher);
  sermon.UpdatePosition();
  EXPECT_EQ(sermon.GetPoint(TGameXML::TextPosition).y, 0);
  // A background text keeps to the scene's scroll limits instead of the view.
  TGScene shown;
  shown.SetViewSize(640, 480);
  shown.SetScrollArea(TRect{40, 0, 1200, 480}, 1280, 480);
  shown.SetScrollPosition(TPoint{200, 0});
  h.control.shownScene = &shown;
  TPlacedCharacter& speaker = Speaker("crowd", {120, 300}, scene);
  speaker.modelRect = TRect{100, 200, 40, 100};
  THText& background = Say(Text(wide), &speaker, true);
  background.UpdatePosition();
  EXPECT_EQ(background.GetPoint(TGameXML::TextPosition), (TPoint{40 + 350, 180}));
  THText& foreground = Say(Text(wide), &speaker, false);
  foreground.UpdatePosition();
  EXPECT_EQ(foreground.GetPoint(TGameXML::TextPosition), (TPoint{200 + 350, 180}));
  // Reset because shown is a local that goes away when the test ends.
  h.control.shownScene = nullptr;
}

// The handler names are set before the text starts; each call is logged as the handler name
// followed by the text's words.
TEST_F(GameTextTest, TheSpeakerTalksWhileItsTextRunsAndStopsAfterwards) {
  std::vector<std::string> events;
  TGText::SetTextStartedHandler(L"onStart");
  TGText::SetTextStoppedHandler(L"onStop");
  TPlacedCharacter& speaker = Speaker("parrot", {320, 300}, scene);
  THText& text = Say(Text("hi"), &speaker);
  // The spoken line switches the speaker into its talk state at once.
  EXPECT_EQ(speaker.GetInt(TGameXML::CharacterAnimState), kAnimTalk);
  EXPECT_EQ(text.GetCharacter(), &speaker);
  EXPECT_EQ(text.GetLink(TGameXML::TextOwner), speaker);
  EXPECT_EQ(text.GetLink(TGameXML::TextFont), font) << "the speaker's font";
  ASSERT_EQ(h.scripting.calls.size(), 1u);
  EXPECT_EQ(h.scripting.calls[0], "onStart(hi)");

  // Two letters: 260 ms of reading time.
  h.clock.Advance(300);
  // 300 ms exceeds the 260 ms, so this Update ends the text.
  text.Update();
  EXPECT_FALSE(text.GetBool(TGameXML::TextActive));
  EXPECT_NE(speaker.GetInt(TGameXML::CharacterAnimState), kAnimTalk) << "the talk animation stopped";
  // Ending drops the character pointer and the owner link but keeps the speaker data.
  EXPECT_EQ(text.GetCharacter(), nullptr);
  EXPECT_EQ(text.GetSpeakerData(), speaker) << "who said it is still known";
  EXPECT_TRUE(text.GetLink(TGameXML::TextOwner).IsInvalid());
  ASSERT_EQ(h.scripting.calls.size(), 2u);
  EXPECT_EQ(h.scripting.calls[1], "onStop(hi)");
  // Deleting the ended text fires no second stop and removes it from the running texts.
  texts.clear();
  EXPECT_EQ(h.scripting.calls.size(), 2u) << "an ended text is not stopped twice";
  EXPECT_TRUE(TGText::GetRunningTexts().empty());
}

TEST_F(GameTextTest, ABackgroundTextLetsAWalkingSpeakerWalkOn) {
  TPlacedCharacter& walker = Speaker("walker", {320, 300}, scene);
  walker.WalkOn();
  ASSERT_TRUE(walker.IsNotIdle());
  // Marked as a background text, so the walk state is left alone; the next, ordinary text stands
  // the speaker still and starts the talk state.
  Say(Text("whistle"), &walker, true);
  EXPECT_TRUE(walker.IsNotIdle()) << "a background text does not stop the walk";
  Say(Text("halt"), &walker, false);
  EXPECT_FALSE(walker.IsNotIdle()) << "a spoken line makes the speaker stand";
  EXPECT_EQ(walker.GetInt(TGameXML::CharacterAnimState), kAnimTalk);
}

TEST_F(GameTextTest, ASpeakerOnAnotherSceneIsNotDrawnButItsTextRuns) {
  TKesObjRef elsewhere = h.Scene("hold");
  TPlacedCharacter& speaker = Speaker("ghost", {320, 300}, elsewhere);
  speaker.modelRect = TRect{300, 200, 40, 100};
  THText& text = Say(Text("boo"), &speaker);
  // The speaker is on "hold" while the current scene is "deck", so Draw leaves the text unplaced
  // even though it keeps running.
  text.Draw(1.0f);
  EXPECT_FALSE(text.IsPlaced()) << "not placed: nothing was drawn";
  EXPECT_TRUE(text.GetBool(TGameXML::TextActive));
  h.control.currentScene = elsewhere;
  text.Draw(1.0f);
  EXPECT_TRUE(text.IsPlaced());
}

// The hook receives the text object and writes the position itself. Answering true from a
// successful call keeps the engine from placing the text, in Draw as well as in UpdatePosition.
TEST_F(GameTextTest, APositionHookThatPlacesTheTextKeepsTheEngineOut) {
  TGText::SetTextPositionHook(L"placeText");
  TPlacedCharacter& speaker = Speaker("captain", {320, 300}, scene);
  speaker.modelRect = TRect{300, 200, 40, 100};
  bool answer = true;
  bool succeeds = true;
  h.scripting.boolHook = [&](const TKesObjRef& object, bool& result) {
    TKesObjRef(object).SetPoint(TGameXML::TextPosition, TPoint{7, 8}, TWriteMode::kSilent);
    result = answer;
    return succeeds;
  };
  THText& text = Say(Text("aye"), &speaker);
  text.Draw(1.0f);
  EXPECT_EQ(text.GetPoint(TGameXML::TextPosition), (TPoint{7, 8}));
  text.UpdatePosition();
  EXPECT_EQ(text.GetPoint(TGameXML::TextPosition), (TPoint{7, 8}));
  EXPECT_FALSE(text.IsPlaced());
  EXPECT_EQ(h.scripting.calls.back(), "placeText(aye)");
  // A hook that answers false, or fails, leaves the placement to the engine.
  for (bool fails : {false, true}) {
    answer = fails;
    succeeds = !fails;
    text.UpdatePosition();
    EXPECT_EQ(text.GetPoint(TGameXML::TextPosition), (TPoint{320, 180})) << fails;
  }
}

// The position given at construction does not count as a change; a later write with
// kNotifyOnChange does.
TEST_F(GameTextTest, AChangedPositionIsMarked) {
  THText& text = Say(Text("here"), nullptr, false, {10, 10});
  EXPECT_FALSE(text.IsPositionChanged());
  text.SetPoint(TGameXML::TextPosition, TPoint{20, 20}, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(text.IsPositionChanged());
}

// Ten letters run for 1300 ms. After 1000 ms pass, the pause keeps the 5000 ms of menu time out of
// the elapsed count.
TEST_F(GameTextTest, MenuTimeDoesNotCountAndTheSpeakerTalksAgain) {
  TPlacedCharacter& speaker = Speaker("bosun", {320, 300}, scene);
  THText& text = Say(Text("abcdefghij"), &speaker);  // 1300 ms
  h.clock.Advance(1000);
  TGText::PauseTexts();
  EXPECT_TRUE(text.IsPaused());
  speaker.StopTalkAnimation();  // the menu scene stops the animations
  h.clock.Advance(5000);
  text.Update();
  EXPECT_TRUE(text.GetBool(TGameXML::TextActive)) << "a paused text does not run out during the menu";
  // SaveState writes the elapsed time, without the paused span, into TextTimeElapsed.
  text.SaveState();
  EXPECT_EQ(text.GetInt(TGameXML::TextTimeElapsed), 1000) << "the menu time is left out of the savegame";
  // Resuming restarts the talk animation that the menu stopped.
  TGText::ResumeTexts();
  EXPECT_FALSE(text.IsPaused());
  EXPECT_EQ(speaker.GetInt(TGameXML::CharacterAnimState), kAnimTalk);
  text.Update();
  EXPECT_TRUE(text.GetBool(TGameXML::TextActive)) << "1000 ms of 1300 have passed";
  // 1000 + 400 = 1400 passes 1300, so the text ends.
  h.clock.Advance(400);
  text.Update();
  EXPECT_FALSE(text.GetBool(TGameXML::TextActive));
}

// Both speakers have running texts, but only the speaker on the given scene gets kAnimTalk back.
TEST_F(GameTextTest, TalkAnimationsRestartForSpeakersOnTheEnteredScene) {
  TKesObjRef other = h.Scene("cabin");
  TPlacedCharacter& here = Speaker("here", {100, 300}, scene);
  TPlacedCharacter& there = Speaker("there", {100, 300}, other);
  Say(Text("one"), &here);
  Say(Text("two"), &there);
  here.StopTalkAnimation();
  there.StopTalkAnimation();
  TGText::RestartTalkAnimations(scene);
  EXPECT_EQ(here.GetInt(TGameXML::CharacterAnimState), kAnimTalk);
  EXPECT_NE(there.GetInt(TGameXML::CharacterAnimState), kAnimTalk);
}

TEST_F(GameTextTest, ATextComesBackFromASavegame) {
  TPlacedCharacter& speaker = Speaker("cook", {320, 300}, scene);
  TKesObjRef said = Text("stew<br/>again");
  THText& text = Say(said, &speaker);
  h.clock.Advance(500);
  text.SaveState();
  // A copy of the reference to the ActiveTexts object, kept to see it become invalid once the text
  // is deleted.
  TKesObjRef active = text;
  texts.clear();
  EXPECT_TRUE(active.IsInvalid()) << "a deleted text takes its ActiveTexts object along";

  // The savegame's state as loaded: a new ActiveTexts object with the saved fields.
  TKesObjRef loaded = h.database.CreateActiveObject(eActiveTexts, said);
  loaded.SetString(TGameXML::TextCurrentText, L"stew<br/>again", TWriteMode::kSilent);
  // Of the loaded 1690 ms, 1500 have already elapsed, so 190 remain.
  loaded.SetInt(TGameXML::TextTimeToWait, 1690, TWriteMode::kSilent);
  loaded.SetInt(TGameXML::TextTimeElapsed, 1500, TWriteMode::kSilent);
  loaded.SetBool(TGameXML::TextActive, true, TWriteMode::kSilent);
  loaded.AddLink(TGameXML::TextFont, font, TLinkNotify::kQuiet);
  loaded.AddLink(TGameXML::TextOwner, speaker, TLinkNotify::kQuiet);
  // The two-argument constructor rebuilds a text from its object without starting it. RestoreState
  // then links the speaker and rebuilds the lines from TextCurrentText.
  THText restored(loaded, said);
  EXPECT_TRUE(TGText::GetRunningTexts().empty()) << "a rebuilt text is not set up";
  restored.RestoreState();
  EXPECT_EQ(restored.GetCharacter(), &speaker);
  EXPECT_EQ(restored.GetSpeakerData(), speaker);
  EXPECT_EQ(restored.GetLines(), (std::vector<std::wstring>{L"stew", L"again"}));
  // 1500 + 150 = 1650 stays below 1690; the next 50 ms bring it to 1700 and end the part.
  h.clock.Advance(150);
  restored.Update();
  EXPECT_TRUE(restored.GetBool(TGameXML::TextActive));
  h.clock.Advance(50);
  restored.Update();
  EXPECT_FALSE(restored.GetBool(TGameXML::TextActive)) << "the part ends 1690 ms after its saved start";

  // Any owner other than a character gives no speaker.
  TKesObjRef crate = h.Object(scene, "crate");
  TKesObjRef objectText = h.database.CreateActiveObject(eActiveTexts, said);
  objectText.AddLink(TGameXML::TextOwner, crate, TLinkNotify::kQuiet);
  // The owner is a scene object, not a character, so RestoreState finds no character to link.
  THText fromObject(objectText, said);
  fromObject.RestoreState();
  EXPECT_EQ(fromObject.GetCharacter(), nullptr);
}

// The owner of an object text hears when the text ends and when it is deleted.
class TOwnerProbe : public TManagedObject {
 public:
  using TManagedObject::TManagedObject;
  // Counts each detach, then forwards so the base clears its text pointer, which GetText shows
  // afterwards.
  void RemoveText(TGText* text) override {
    ++removals;
    TManagedObject::RemoveText(text);
  }
  int removals = 0;
};

// With the object output set to speech only, the text keeps no words to show but still names the
// barrel as its owner.
TEST_F(GameTextTest, AnObjectTextUsesTheObjectOutputAndDetachesFromItsOwner) {
  h.Game().SetInt(TGameXML::GameObjectTextOutput, eOnlySpeechOutput, TWriteMode::kSilent);
  TKesObjRef barrel = h.Object(scene, "barrel");
  TKesObjRef said = Text("slosh");
  {
    TKesObjRef active = h.database.CreateActiveObject(eActiveTexts, said);
    THText text(active, said, nullptr, barrel, 0, font, {5, 5}, false, true);
    EXPECT_TRUE(text.GetString(TGameXML::TextCurrentText).empty()) << "objects speak only";
    EXPECT_EQ(text.GetLink(TGameXML::TextOwner), barrel);
  }
  h.Game().SetInt(TGameXML::GameObjectTextOutput, eTextAndSpeechOutput, TWriteMode::kSilent);
  // The probe is declared before the texts, so it outlives them and sees the removal done by their
  // destructors.
  TOwnerProbe owner(barrel);
  {
    TKesObjRef active = h.database.CreateActiveObject(eActiveTexts, said);
    THText text(active, said, nullptr, barrel, 0, font, {5, 5}, false, true);
    owner.SetText(&text);
    text.SetOwner(&owner);  // what the game control does when the owner attaches the text
    EXPECT_EQ(owner.GetText(), &text);
    // "slosh" needs 650 ms at 130 ms per letter, so 1000 ms ends it and Update detaches it from
    // the owner.
    h.clock.Advance(1000);
    text.Update();
    EXPECT_EQ(owner.removals, 1) << "the ended text leaves its owner";
    EXPECT_EQ(owner.GetText(), nullptr);
    // Attached again, so the destructor at the end of the block has a text to detach.
    owner.SetText(&text);
    text.SetOwner(&owner);
  }
  EXPECT_EQ(owner.removals, 2) << "and so does a deleted one";
  EXPECT_EQ(owner.GetText(), nullptr);
}

}  // namespace

// Running texts: parts cut at pause tags, their waiting times on an injected clock, the text
// speed, speech through a recording sound stand-in, value tags and the ways a text ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"
#include "kstables/Text.h"
#include "kstables/TextLanguage.h"
#include "platform/Clock.h"
#include "tests/kstables/SoundStandIn.h"
#include "tests/support/TestUtil.h"

namespace {

// Fake clock in nanoseconds; once TestCounter is installed, time moves only when a test calls
// Advance.
int64_t g_nowNs = 0;
int64_t TestCounter() { return g_nowNs; }

// Each member is built from the one above it: the scene hangs off the game, the barrel off the
// scene, the text is the barrel's name link, and the active text object runs that text.
class TextTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef english = root.GetLink(TGameXML::GameStandardLanguage);
  TKesObjRef scene = game.CreateObject(eScenes, root, TGameXML::GameSceneLinks);
  TKesObjRef barrel = game.CreateObject(eObjects, scene, TGameXML::SceneObjects);
  TKesObjRef text = barrel.GetLink(TGameXML::ObjectName);
  TKesObjRef active = game.CreateActiveObject(eActiveTexts, text);
  TRecordingSound sound;
  TTempDir dir;
  // Path of a three-byte file written in SetUp, so the text's speech file exists on disk.
  std::string speech;  // an existing speech file

  // The clock starts at a nonzero time. Speed 100 is the base at which waits are not divided, and
  // the scene and object names make up the "Harbour: Barrel" label used in warnings.
  void SetUp() override {
    g_nowNs = 5'000'000'000LL;
    PlatformSetCounterForTesting(&TestCounter);
    SetCurrentTextLanguage(english);
    SetCurrentSpeechLanguage(english);
    scene.SetName(TUtf8String("Harbour"));
    barrel.SetName(TUtf8String("Barrel"));
    root.SetInt(TGameXML::GameTextSpeed, 100, TWriteMode::kSilent);
    root.SetInt(TGameXML::GameTextOutput, eTextAndSpeechOutput, TWriteMode::kSilent);
    speech = dir.File("line.ogg");
    ASSERT_TRUE(WriteAllBytes(speech, {1, 2, 3}));
  }
  // Puts the platform counter back, so the fake clock does not outlive this fixture.
  void TearDown() override { PlatformSetCounterForTesting(nullptr); }

  // Converts milliseconds to the clock's nanoseconds: 1 ms is 1,000,000 ns.
  void Advance(int ms) { g_nowNs += static_cast<int64_t>(ms) * 1'000'000; }
  // Replaces the whole language list with one English entry; an empty soundFile means the text has
  // no speech file.
  void SetText(const std::string& words, const std::string& soundFile = "") {
    text.SetTextList(TGameXML::TextTextLanguages,
                     {TTextItem{TUtf8String(words.c_str()), TUtf8String(soundFile.c_str()), english.GetId().GetIndex()}},
                     TWriteMode::kSilent);
  }
  // These helpers read the running text's state back from the active object's fields, which is
  // where TSText publishes it.
  std::string Current() const { return ToUtf8(active.GetString(TGameXML::TextCurrentText)); }
  std::string Rest() const { return ToUtf8(active.GetString(TGameXML::TextRemainingText)); }
  int Wait() const { return active.GetInt(TGameXML::TextTimeToWait); }
  bool Active() const { return active.GetBool(TGameXML::TextActive); }
  bool WaitsForAudio() const { return active.GetBool(TGameXML::TextWaitForAudio); }
};

// A number tag holds its part for seconds × 1000 × 100 / speed: speed 200 gives 1000 ms and speed
// 50 gives 4000 ms. Speeds of 0 or below use the speed-100 times. The last part gets its reading
// time, scaled the same way: 5 × 130 = 650, or 325 at speed 200.
TEST_F(TextTest, NumberTagHoldsThePartForItsTimeDividedByTheSpeed) {
  struct Case {
    int speed;
    int firstWait;
    int lastWait;  // "World": 5 characters at 130 ms
  };
  for (const Case& c : std::vector<Case>{{100, 2000, 650}, {200, 1000, 325}, {50, 4000, 1300}, {0, 2000, 650},
                                         {-50, 2000, 650}}) {
    SCOPED_TRACE(c.speed);
    root.SetInt(TGameXML::GameTextSpeed, c.speed, TWriteMode::kSilent);
    SetText("Hello<p2>World");
    TSText running(active, text, nullptr, true);
    running.StartText(text);
    EXPECT_TRUE(Active());
    EXPECT_EQ(Current(), "Hello");
    EXPECT_EQ(Rest(), "World");
    EXPECT_EQ(Wait(), c.firstWait);

    // One millisecond short keeps the part and the last millisecond moves on, so a part ends
    // exactly when the elapsed time reaches its wait.
    Advance(c.firstWait - 1);
    running.Update();
    EXPECT_EQ(Current(), "Hello");
    Advance(1);
    running.Update();
    EXPECT_EQ(Current(), "World");
    EXPECT_EQ(Rest(), "");
    EXPECT_EQ(Wait(), c.lastWait);

    // When the last wait runs out, the text ends and both the current part and the rest are
    // cleared.
    Advance(c.lastWait);
    running.Update();
    EXPECT_FALSE(Active());
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(Rest(), "");
  }
}

// A bare number or an "s" suffix means seconds and "ms" means milliseconds. "t" is the reading
// time of 130 ms per character, and an empty tag gives -1. "pa" without speech uses the reading
// time undivided; "pa3" divides 3000 by speed/100, giving 1500. Bad bodies log a warning and wait
// 0, except "pas", which waits -1.
TEST_F(TextTest, TagBodiesGiveTheirWaitingTimes) {
  struct Case {
    const char* words;
    int speed;
    const char* current;
    int wait;
    bool invalid;
  };
  const std::vector<Case> cases = {
      {"Hello<p2>x", 100, "Hello", 2000, false},
      {"Hello<p2s>x", 100, "Hello", 2000, false},
      {"Hello<p500ms>x", 100, "Hello", 500, false},
      {"Hello<p500ms>x", 200, "Hello", 250, false},
      {"Hello<p0>x", 100, "Hello", 0, false},
      {"Hello<pt>x", 100, "Hello", 650, false},
      {"Hello<pt>x", 200, "Hello", 325, false},
      {"H<pt>x", 100, "H", 130, false},
      {"Grüße<pt>x", 100, "Grüße", 650, false},  // characters, not bytes
      {"Hello<p>x", 200, "Hello", -1, false},
      {"Hello<pa>x", 200, "Hello", 650, false},   // no speech: reading time, not divided
      {"Hello<pa3>x", 200, "Hello", 1500, false},  // no speech: the number, divided
      {"Hello<p2m>x", 100, "Hello", 0, true},      // "m" alone is no unit
      {"Hello<ps>x", 100, "Hello", 0, true},       // no digits
      {"Hello<pms>x", 100, "Hello", 0, true},
      {"Hello<p2x>x", 100, "Hello", 0, true},
      {"Hello<p-2>x", 100, "Hello", 0, true},
      {"Hello<p99999999999>x", 100, "Hello", 0, true},  // does not fit
      {"Hello<pas>x", 100, "Hello", -1, true},
      {"<p1>x", 100, "", 1000, false},
      {"a <b> c<p1>x", 100, "a <b> c", 1000, false},  // other "<" are text
  };
  // Only-text output here and in Start keeps speech out of these cases, so only the tag body
  // decides the wait.
  root.SetInt(TGameXML::GameObjectTextOutput, eOnlyTextOutput, TWriteMode::kSilent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    root.SetInt(TGameXML::GameTextSpeed, c.speed, TWriteMode::kSilent);
    SetText(c.words);
    TSText running(active, text, nullptr, true);
    // Each case gets its own capture, so one case's warning cannot satisfy the next case's check.
    TLogCapture log;
    running.Start(eOnlyTextOutput, 0);
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(Rest(), "x");
    EXPECT_EQ(Wait(), c.wait);
    EXPECT_EQ(log.Contains(kLogWarning, "Invalid tag in text: '"), c.invalid) << log.Dump();
  }
}

// "px" is invalid, so "Two" keeps the 3000 ms of "One". The warning quotes the text from the start
// of the current part onward.
TEST_F(TextTest, AnInvalidTagKeepsTheWaitOfThePreviousPart) {
  SetText("One<p3>Two<px>Three");
  TSText running(active, text, nullptr, true);
  running.StartText(text);
  EXPECT_EQ(Wait(), 3000);
  TLogCapture log;
  running.Skip();
  EXPECT_EQ(Current(), "Two");
  EXPECT_EQ(Wait(), 3000);
  EXPECT_TRUE(log.Contains(kLogWarning, "Invalid tag in text: 'Two<px>Three'"));
}

// With no closing ">", the whole string becomes one last part and gets its reading time: 14
// characters × 130 = 1820 ms. The warning is logged only once, at the start, and not again on
// later updates.
TEST_F(TextTest, AnUnclosedTagShowsTheRestAsTheLastPart) {
  SetText("Hello<p2 World");
  TSText running(active, text, nullptr, true);
  TLogCapture log;
  running.StartText(text);
  EXPECT_EQ(log.Count(kLogWarning), 1u);
  EXPECT_TRUE(log.Contains(kLogWarning, "Invalid tag in text: 'Hello<p2 World'"));
  EXPECT_EQ(Current(), "Hello<p2 World");
  EXPECT_EQ(Rest(), "");
  EXPECT_EQ(Wait(), 14 * 130);
  Advance(14 * 130);
  running.Update();
  EXPECT_FALSE(Active());
  EXPECT_EQ(log.Count(kLogWarning), 1u);

  // In the middle of a text: the parts before it come first.
  SetText("One<p1>Two<p");
  // The same running text is restarted with new words. "One" is cut off normally, and the unclosed
  // "<p" stays inside the last part.
  running.StartText(text);
  EXPECT_EQ(Current(), "One");
  running.Skip();
  EXPECT_EQ(Current(), "Two<p");
  EXPECT_EQ(Rest(), "");
  running.Skip();
  EXPECT_FALSE(Active());
}

// An empty text ends during its own start, and because it ends there, its speech file never gets a
// start signal.
TEST_F(TextTest, AnEmptyTextStopsInsideItsStart) {
  SetText("", speech);
  TSText running(active, text, &sound, true);
  running.StartText(text);
  EXPECT_FALSE(Active());
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Wait(), 0);
  EXPECT_EQ(sound.Count(kSoundSignalStart), 0u);  // the stop cleared the speech file
}

// With autoEnd false, the last part waits -1, so no amount of time ends it; only Skip does.
TEST_F(TextTest, WithoutAutoEndTheLastPartStaysUntilSkipped) {
  SetText("Bye");
  TSText running(active, text, nullptr, false);
  running.StartText(text);
  EXPECT_EQ(Current(), "Bye");
  EXPECT_EQ(Wait(), -1);
  Advance(100000);
  running.Update();
  EXPECT_TRUE(Active());
  running.Skip();
  EXPECT_FALSE(Active());
}

TEST_F(TextTest, SpeechPlaysWithTheTextAndPaWaitsForIt) {
  SetText("One<pa>Two<pa>Three", speech);
  TSText running(active, text, &sound, true);
  running.Start(eTextAndSpeechOutput, -40);
  const TSignal* start = sound.Last(kSoundSignalStart);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(ToUtf8(start->fileName), speech);
  EXPECT_EQ(start->values[0], 80);
  EXPECT_EQ(start->values[1], -40);
  EXPECT_EQ(start->values[2], 0);
  EXPECT_EQ(start->values[3], kSoundTypeSpeech);
  EXPECT_EQ(sound.Count(kSoundSignalIsDisabled), 1u);
  EXPECT_EQ(sound.Count(kSoundSignalSpeechVolume), 1u);

  EXPECT_EQ(Current(), "One");
  EXPECT_EQ(Wait(), -1);
  EXPECT_TRUE(WaitsForAudio());
  Advance(60000);
  running.Update();
  EXPECT_EQ(Current(), "One");  // still speaking

  // Ending the sound lets the next Update move on; from then on IsPlaying answers false, so every
  // later <pa> part advances on its first Update.
  sound.FinishAll();
  running.Update();
  EXPECT_EQ(Current(), "Two");
  EXPECT_TRUE(WaitsForAudio());
  running.Update();  // the speech has ended already: the next update moves on
  EXPECT_EQ(Current(), "Three");
  EXPECT_TRUE(WaitsForAudio());  // the last part ends with the speech
  EXPECT_EQ(Wait(), -1);
  running.Update();
  EXPECT_FALSE(Active());
  EXPECT_EQ(sound.Count(kSoundSignalStop), 1u);
  EXPECT_EQ(ToUtf8(sound.Last(kSoundSignalStop)->fileName), speech);
}

// When no audio device is reported, the last part falls back to 5 × 130 = 650 ms instead of
// waiting for speech.
TEST_F(TextTest, WithoutAudioTheLastPartGetsItsReadingTime) {
  sound.audioAvailable = false;
  SetText("Three", speech);
  TSText running(active, text, &sound, true);
  running.StartText(text);
  EXPECT_FALSE(WaitsForAudio());
  EXPECT_EQ(Wait(), 650);
}

// A <pa> with no speech file logs a warning naming "Harbour: Barrel" and the text's id, then waits
// 2 × 130 = 260 ms. A speech file that does not exist gets its own warning and is never started.
// With only-text output, a missing file is not worth a warning.
TEST_F(TextTest, PaWithoutSpeechFileIsReportedUnlessSpeechIsSuppressed) {
  const int index = text.GetId().GetIndex();
  {
    SetText("Hi<pa>there");
    TSText running(active, text, &sound, true);
    TLogCapture log;
    running.StartText(text);
    EXPECT_TRUE(log.Contains(kLogWarning, KesFormat("text of 'Harbour: Barrel' (id: %d) has a <pa> pause tag but no "
                                                    "speech file.",
                                                    index)))
        << log.Dump();
    EXPECT_EQ(Wait(), 260);
    EXPECT_FALSE(WaitsForAudio());
  }
  {
    const std::string missing = dir.File("missing.ogg");
    SetText("Hi<pa>there", missing);
    TSText running(active, text, &sound, true);
    TLogCapture log;
    running.StartText(text);
    EXPECT_TRUE(log.Contains(
        kLogWarning, KesFormat("Speech file '%s' for text of 'Harbour: Barrel' (id: %d) does not exist.", missing, index)))
        << log.Dump();
    EXPECT_EQ(sound.Count(kSoundSignalStart), 0u);
  }
  {
    SetText("Hi<pa>there");
    TSText running(active, text, &sound, true);
    TLogCapture log;
    running.Start(eOnlyTextOutput, 0);
    EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
    EXPECT_EQ(Current(), "Hi");
    EXPECT_EQ(Wait(), 260);
  }
}

// Speech-only output shows no text and stays active until IsPlaying turns false. Without a speech
// file, it ends on the first Update.
TEST_F(TextTest, SpeechOnlyShowsNothingAndEndsWithTheSpeech) {
  SetText("Spoken words", speech);
  TSText running(active, text, &sound, true);
  running.Start(eOnlySpeechOutput, 0);
  EXPECT_TRUE(Active());
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Rest(), "");
  EXPECT_TRUE(WaitsForAudio());
  EXPECT_EQ(Wait(), -1);
  EXPECT_EQ(sound.Count(kSoundSignalStart), 1u);
  running.Update();
  EXPECT_TRUE(Active());
  sound.FinishAll();
  running.Update();
  EXPECT_FALSE(Active());

  // Without a speech file it ends on the next update.
  SetText("Spoken words");
  running.Start(eOnlySpeechOutput, 0);
  EXPECT_TRUE(Active());
  running.Update();
  EXPECT_FALSE(Active());
}

// When the sound reports itself disabled, even speech-only output shows the text. <pa> then falls
// back to the reading time, 2 × 130 = 260 ms, with no start and no warning.
TEST_F(TextTest, DisabledSoundShowsTheTextInsteadOfSpeaking) {
  sound.disabled = true;
  SetText("Hi<pa>there", speech);
  TSText running(active, text, &sound, true);
  TLogCapture log;
  running.Start(eOnlySpeechOutput, 0);
  EXPECT_EQ(Current(), "Hi");
  EXPECT_FALSE(WaitsForAudio());
  EXPECT_EQ(Wait(), 260);
  EXPECT_EQ(sound.Count(kSoundSignalStart), 0u);
  EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
}

// Text-only output never starts the speech, so <pa> uses the reading time, 5 × 130 = 650 ms.
TEST_F(TextTest, TextOnlyOutputPlaysNoSpeech) {
  SetText("Quiet<pa>now", speech);
  TSText running(active, text, &sound, true);
  running.Start(eOnlyTextOutput, 0);
  EXPECT_EQ(sound.Count(kSoundSignalStart), 0u);
  EXPECT_FALSE(WaitsForAudio());
  EXPECT_EQ(Wait(), 5 * 130);
}

// With a null sound system nothing can report the end of the speech, so a <pa> part waits until
// skipped. The last part is not made to wait for audio.
TEST_F(TextTest, WithoutASoundSystemAnExistingSpeechFileStillWaitsForAudio) {
  SetText("Hi<pa>there", speech);
  TSText running(active, text, nullptr, true);
  running.StartText(text);
  EXPECT_TRUE(WaitsForAudio());
  EXPECT_EQ(Wait(), -1);
  running.Update();
  EXPECT_EQ(Current(), "Hi");  // only a skip moves on
  running.Skip();
  EXPECT_EQ(Current(), "there");
  EXPECT_FALSE(WaitsForAudio());
  EXPECT_EQ(Wait(), 650);  // no audio: reading time
}

TEST_F(TextTest, StopEndsTheSpeechAndClearsTheState) {
  SetText("Long<p9>text", speech);
  TSText running(active, text, &sound, true);
  running.StartText(text);
  ASSERT_EQ(sound.playing.size(), 1u);
  running.Stop();
  EXPECT_TRUE(sound.playing.empty());
  EXPECT_FALSE(Active());
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Rest(), "");
  EXPECT_EQ(Wait(), 0);
  EXPECT_FALSE(WaitsForAudio());

  // A restart begins from the beginning and stops the speech that plays.
  running.StartText(text);
  running.StartText(text);
  EXPECT_EQ(sound.Count(kSoundSignalStop), 2u);
  EXPECT_EQ(Current(), "Long");
}

// Value tags are expanded before the text is cut at pause tags, so "<v=Coins>" becomes 7 and the
// <p1> after it still splits the text. A malformed value tag is reported and left in the text as
// written.
TEST_F(TextTest, ValueTagsAreReplacedBeforeTheTextIsCut) {
  TKesObjRef coins = game.CreateObject(eValues, TKesObjRef(), -1);
  coins.SetName(TUtf8String("Coins"));
  coins.SetInt(TGameXML::ValueInt, 7, TWriteMode::kSilent);
  SetText("You have <v=Coins><p1> coins");
  TSText running(active, text, nullptr, true);
  running.StartText(text);
  EXPECT_EQ(Current(), "You have 7");

  SetText("Bad <vx=Coins> tag");
  TLogCapture log;
  running.StartText(text);
  EXPECT_TRUE(log.Contains(kLogWarning, "Invalid tag in text: 'Bad <vx=Coins> tag'"));
  EXPECT_EQ(Current(), "Bad <vx=Coins> tag");

  // A value string with tags of its own is expanded; one that holds its own tag is cut off at the
  // bound and reported like a malformed tag.
  TKesObjRef purse = game.CreateObject(eValues, TKesObjRef(), -1);
  // The purse string holds a value tag of its own, which is expanded in turn. When the string
  // refers to itself, expansion repeats until a bound; the rest is then reported and kept as
  // written.
  purse.SetName(TUtf8String("Purse"));
  purse.SetString(TGameXML::ValueString, L"<v=Coins> coins", TWriteMode::kSilent);
  SetText("Purse: <vs=Purse>");
  log.Clear();
  running.StartText(text);
  EXPECT_EQ(Current(), "Purse: 7 coins");
  EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();

  purse.SetString(TGameXML::ValueString, L"more <vs=Purse>", TWriteMode::kSilent);
  SetText("<vs=Purse>");
  running.StartText(text);
  EXPECT_TRUE(log.Contains(kLogWarning, "Invalid tag in text: 'more more ")) << log.Dump();
  EXPECT_NE(Current().find("<vs=Purse>"), std::string::npos) << "the rest stays as written";
}

// A null active reference makes every call a no-op that sends no sound signal, though
// GetTextObject still returns the text. An active object deleted after construction is likewise
// never started.
TEST_F(TextTest, AnEmptyOrInvalidActiveTextDoesNothing) {
  SetText("Hello");
  TSText empty(TKesObjRef(), text, &sound, true);
  empty.StartText(text);
  empty.Update();
  empty.Skip();
  EXPECT_EQ(sound.Count(kSoundSignalStart), 0u);
  EXPECT_EQ(empty.GetTextObject(), text);

  TKesObjRef doomed = game.CreateActiveObject(eActiveTexts, text);
  TSText deleted(doomed, text, &sound, true);
  doomed.DeleteObject();
  deleted.StartText(text);
  EXPECT_EQ(sound.Count(kSoundSignalStart), 0u);
}

// Observers of the ActiveTexts object see every step.
class TRecordingObserver : public TEventHandlerInterface {
 public:
  // Field ids in the order the active object announced their changes.
  std::vector<TFieldId> fields;
  void OnEvent(int, TFieldId field, TKestruneObject*) override { fields.push_back(field); }
};

// Each new part announces TextCurrentText once: once at the start and once more on the skip. The
// observer is unregistered before it goes out of scope, so the fixture's active object holds no
// pointer to it afterward.
TEST_F(TextTest, ObserversLearnOfEveryPart) {
  TRecordingObserver observer;
  active.RegisterEventHandler(&observer, 1);
  SetText("A<p1>B");
  TSText running(active, text, nullptr, true);
  running.StartText(text);
  const auto currentChanges = [&] {
    return std::count(observer.fields.begin(), observer.fields.end(), TGameXML::TextCurrentText);
  };
  EXPECT_EQ(currentChanges(), 1);
  running.Skip();
  EXPECT_EQ(currentChanges(), 2);
  active.UnregisterEventHandler(&observer);
}

}  // namespace

// A running text's speech through the real sound system: started by signal with the speech
// volume, heard on OpenAL Soft's loopback device, and the text waits for its end.
#include <gtest/gtest.h>

#include "kstables/KestruneGame.h"
#include "kstables/Text.h"
#include "kstables/TextLanguage.h"
#include "tests/mmedialib/SoundTestSupport.h"

using namespace soundtest;

namespace {

TEST(TextSpeechTest, SpeechPlaysThroughTheSoundSystemAndTheTextWaitsForIt) {
  // The loopback device has to be in place before the game and its sound objects are created, so
  // that everything played below is rendered into buffers the test can measure.
  ASSERT_NO_FATAL_FAILURE(UseLoopbackAudio());
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef english = root.GetLink(TGameXML::GameStandardLanguage);
  TKesObjRef scene = game.CreateObject(eScenes, root, TGameXML::GameSceneLinks);
  TKesObjRef barrel = game.CreateObject(eObjects, scene, TGameXML::SceneObjects);
  TKesObjRef text = barrel.GetLink(TGameXML::ObjectName);
  TKesObjRef active = game.CreateActiveObject(eActiveTexts, text);
  SetCurrentTextLanguage(english);
  SetCurrentSpeechLanguage(english);
  // Both settings are written silently. With text and speech output, the text keeps running until
  // its speech file ends, not only for its reading time.
  root.SetInt(TGameXML::GameTextSpeed, 100, TWriteMode::kSilent);
  root.SetInt(TGameXML::GameTextOutput, eTextAndSpeechOutput, TWriteMode::kSilent);
  const std::string speech = TSoundFiles::Get().ShortTone();
  text.SetTextList(TGameXML::TextTextLanguages,
                   {TTextItem{TUtf8String("Ahoy<pa>"), TUtf8String(speech.c_str()), english.GetId().GetIndex()}},
                   TWriteMode::kSilent);

  TTestSound sound;
  sound.SetVolumes(100, 100, 50, 100, 100);
  TSText running(active, text, &sound, true);
  running.Start(eTextAndSpeechOutput, 0);
  EXPECT_TRUE(sound.IsSoundPlayingByFile(W(speech)));
  const int id = sound.GetSoundId(W(speech));
  ASSERT_GE(id, 0);
  EXPECT_EQ(sound.GetSoundVolume(id), 25) << "the speech volume as its own volume, scaled by the speech volume";
  EXPECT_TRUE(active.GetBool(TGameXML::TextWaitForAudio));
  EXPECT_GT(Rms(RenderPaced(100)), 100.0) << "the speech is heard";
  running.Update();
  EXPECT_TRUE(active.GetBool(TGameXML::TextActive)) << "still speaking";

  RenderPaced(300);
  // The finished sounds are collected only after the 300 rendered milliseconds, so that the
  // stopped speech stops being reported as playing before the check below.
  sound.CollectFinishedSounds();
  EXPECT_FALSE(sound.IsSoundPlayingByFile(W(speech)));
  // The text is expected to be inactive only after both of these updates, which follow the end of
  // its speech.
  running.Update();
  running.Update();
  EXPECT_FALSE(active.GetBool(TGameXML::TextActive)) << "the text ended with its speech";
}

}  // namespace

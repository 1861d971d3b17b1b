// The master control's sound system: one real sound system per game control, the configured
// volumes kept and read back, the no-sounds switch, focus muting and the frame update's
// collection of finished sounds.
#include <gtest/gtest.h>

#include <string>

#include "datastruct/Kestrune.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/control/HGameControl.h"
#include "tests/mmedialib/SoundTestSupport.h"
#include "tests/support/TestUtil.h"

namespace {

// A game control as the shell holds it: the database it made is deleted after it.
struct TGame {
  TGame() { soundtest::UseLoopbackAudio(); }
  THGameControl* control = new THGameControl();
  ~TGame() {
    TKestrune* database = control->GetKestrune();
    delete control;
    delete database;
  }
};

TEST(MasterControlSoundTest, VolumesMuteAndTheNoSoundsSwitchGoToTheSoundSystem) {
  TGame holder;
  THGameControl& game = *holder.control;
  TSoundInterface* sound = game.GetSoundInterface();
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(game.HasSoundSystem());

  game.SetVolumes(11, 22, 33, 44, 55);
  int v[5];
  game.GetVolumes(v);
  EXPECT_EQ((std::vector<int>(v, v + 5)), (std::vector<int>{11, 22, 33, 44, 55}));
  EXPECT_EQ(sound->GetSpeechVolume(), 33);
  game.SetVolumes(120, -1, 0, 44, 55);
  game.GetVolumes(v);
  EXPECT_EQ((std::vector<int>(v, v + 5)), (std::vector<int>{11, 22, 0, 44, 55})) << "out of range is not stored";

  game.SetSoundMute(true);
  EXPECT_TRUE(sound->IsMuted());
  EXPECT_TRUE(game.IsSoundMuted());
  game.SetSoundMute(false);
  EXPECT_FALSE(sound->IsMuted());

  game.SetSoundDisabled(true);
  TSignal request(kSoundSignalIsDisabled), reply;
  sound->OnSignal(request, reply);
  EXPECT_EQ(reply.values[0], 1);
  EXPECT_EQ(sound->StartSound(L"any.ogg", 100, 0, false, kSoundTypeSpeech, false, 0), -1);
}

TEST(MasterControlSoundTest, TheFrameUpdateCollectsFinishedSounds) {
  TTempDir dir;
  // A file that loads but cannot be decoded: silent, with an id, collected by the frame update.
  WriteAllBytes(dir.File("noise.wav"), RandomBytes(3000, 3));
  TGame holder;
  THGameControl& game = *holder.control;
  TSoundInterface* sound = game.GetSoundInterface();
  const std::wstring file = (dir.Path() / "noise.wav").wstring();
  const int id = sound->StartSound(file, 100, 0, false, kSoundTypeEffect, false, 0);
  ASSERT_GE(id, 0);
  EXPECT_EQ(sound->GetSoundDuration(id), 0);
  game.Update();
  EXPECT_EQ(sound->GetSoundDuration(id), -1);
  std::vector<std::wstring> lines;
  sound->DumpSounds(lines);
  EXPECT_EQ(lines.front(), L"Loaded Sounds:");
  game.Update();
  lines.clear();
  sound->DumpSounds(lines);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"No Loaded Sounds"});
}

}  // namespace

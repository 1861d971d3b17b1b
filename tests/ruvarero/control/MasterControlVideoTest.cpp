// The master control's cut-scene videos: refused when videos are off or unnamed, the game's
// sounds paused, stopped or left by the sound kind, and restored when the video has ended (here
// a video that cannot be opened, which ends on the first step).
#include <SDL.h>
#include <gtest/gtest.h>

#include "datastruct/Kestrune.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/control/HGameControl.h"
#include "tests/mmedialib/SoundTestSupport.h"

namespace {

struct TGame {
  TGame() {
    soundtest::UseLoopbackAudio();
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  }
  THGameControl* control = new THGameControl();
  ~TGame() {
    TKestrune* database = control->GetKestrune();
    delete control;
    delete database;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
};

}  // namespace

TEST(MasterControlVideoTest, VideosOffOrUnnamedStartNothingAndLeaveTheSounds) {
  TGame holder;
  THGameControl& game = *holder.control;
  TSoundInterface* sound = game.GetSoundInterface();
  const int id = sound->StartSound(FromUtf8(soundtest::TSoundFiles::Get().Tone()), 100, 0, true, kSoundTypeEffect,
                                   false, 0);
  ASSERT_GE(id, 0);
  EXPECT_FALSE(game.TMasterControl::PlayVideo(L"", false, kVideoSoundsStopped));
  game.SetVideosEnabled(false);
  EXPECT_FALSE(game.TMasterControl::PlayVideo(L"/nonexistent/intro.ogv", false, kVideoSoundsStopped));
  EXPECT_FALSE(game.IsVideoPlaying());
  EXPECT_TRUE(sound->IsSoundPlaying(id));
  EXPECT_FALSE(sound->IsSoundPaused(id));
}

TEST(MasterControlVideoTest, SoundKindsPauseStopOrResumeTheSounds) {
  const struct {
    TVideoSoundKind kind;
    bool pausedDuring;
    bool playingAfter;
    bool pausedAfter;
  } cases[] = {
      {kVideoSoundsPaused, true, true, true},
      {kVideoSoundsResumed, true, true, false},
      {kVideoSoundsKept, false, true, false},
      {kVideoSoundsStopped, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TGame holder;
    THGameControl& game = *holder.control;
    TSoundInterface* sound = game.GetSoundInterface();
    const int id = sound->StartSound(FromUtf8(soundtest::TSoundFiles::Get().Tone()), 100, 0, true, kSoundTypeEffect,
                                     false, 0);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(game.TMasterControl::PlayVideo(L"/nonexistent/intro.ogv", false, c.kind));
    EXPECT_TRUE(game.IsVideoPlaying());  // also for a video that will not play: the next step ends it
    EXPECT_EQ(sound->IsSoundPaused(id), c.pausedDuring);
    EXPECT_FALSE(game.UpdateVideo());
    EXPECT_FALSE(game.IsVideoPlaying());
    EXPECT_EQ(sound->IsSoundPlaying(id) || sound->IsSoundPaused(id), c.playingAfter);
    if (c.playingAfter) EXPECT_EQ(sound->IsSoundPaused(id), c.pausedAfter);
  }
}

// The action parts hand the kind over as the game data's number; a number beyond the four leaves
// the sounds playing through the video and after it.
TEST(MasterControlVideoTest, SoundKindNumbersFromTheGameData) {
  const struct {
    int number;
    TVideoSoundKind kind;
  } kinds[] = {{0, kVideoSoundsPaused}, {1, kVideoSoundsResumed}, {2, kVideoSoundsKept}, {3, kVideoSoundsStopped},
               {4, kVideoSoundsKept},   {-1, kVideoSoundsKept},   {99, kVideoSoundsKept}};
  for (const auto& k : kinds) EXPECT_EQ(VideoSoundKindFromNumber(k.number), k.kind) << k.number;

  for (int number : {4, -1}) {
    SCOPED_TRACE(number);
    TGame holder;
    THGameControl& game = *holder.control;
    TSoundInterface* sound = game.GetSoundInterface();
    const int id = sound->StartSound(FromUtf8(soundtest::TSoundFiles::Get().Tone()), 100, 0, true, kSoundTypeEffect,
                                     false, 0);
    ASSERT_GE(id, 0);
    TWorldMedia& world = game;
    EXPECT_TRUE(world.PlayVideo(std::filesystem::path("/nonexistent/intro.ogv"), false, number));
    EXPECT_TRUE(sound->IsSoundPlaying(id));
    EXPECT_FALSE(sound->IsSoundPaused(id));
    EXPECT_FALSE(game.UpdateVideo());
    EXPECT_TRUE(sound->IsSoundPlaying(id));
    EXPECT_FALSE(sound->IsSoundPaused(id));
  }
}

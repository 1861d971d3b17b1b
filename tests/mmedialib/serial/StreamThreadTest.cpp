// The streaming thread under load: 16 looping sounds played for 10 s of rendered audio, paced
// like a sound card, while the main thread keeps asking, pausing, changing and fading them. No
// source may run dry and no call may deadlock. The same test runs in the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/mmedialib/SoundTestSupport.h"

using namespace soundtest;

namespace {

TEST(StreamThreadTest, SixteenLoopingStreamsRunTenSecondsWithoutUnderrun) {
  UseLoopbackAudio();
  TTestSound sound;
  sound.SetVolumes(100, 100, 100, 100, 6);
  const std::string files[] = {TSoundFiles::Get().Tone(), TSoundFiles::Get().Opus(), TSoundFiles::Get().Flac(),
                               TSoundFiles::Get().SixChannelWav()};
  std::vector<int> ids;
  for (int i = 0; i < 16; ++i) {
    const int id = sound.StartSound(W(files[i % 4]), 100, (i * 13) % 200 - 100, true, kSoundTypeEffect, false, 0);
    ASSERT_GE(id, 0);
    ids.push_back(id);
  }
  int underruns = 0;
  int64_t longestCallUs = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int step = 0; step < 1000; ++step) {  // 1,000 steps of 10 ms of audio
    Render(kRenderRate / 100);
    // Main-thread calls that take the sound list's lock while the thread refills.
    const auto before = std::chrono::steady_clock::now();
    const int id = ids[static_cast<size_t>(step) % ids.size()];
    switch (step % 5) {
      case 0:
        EXPECT_TRUE(sound.IsSoundPlaying(id) || sound.IsSoundPaused(id));
        break;
      case 1:
        sound.SetSoundProperties(id, 50 + step % 50, step % 200 - 100, kSoundTypeEffect, true, 0);
        break;
      case 2:
        sound.GetSoundOffset(id);
        sound.CollectFinishedSounds();
        break;
      case 3:
        if (step % 100 == 3) {
          sound.TogglePause(id);
          sound.TogglePause(id);
        }
        break;
      default:
        sound.UpdateFade(false);
        if (step % 250 == 4) sound.StartFade(kSoundFadeIn, 100, false);
        break;
    }
    longestCallUs = std::max<int64_t>(
        longestCallUs,
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count());
    // A source that stopped while its sound still plays has run dry.
    if (step % 10 == 9) {
      std::lock_guard<std::recursive_mutex> lock(sound.Lock());
      for (int i : ids) {
        TSoundItem* item = sound.FindItemById(i);
        ASSERT_NE(item, nullptr);
        ALint state = 0;
        alGetSourcei(item->stream->GetSource(), AL_SOURCE_STATE, &state);
        if (!item->paused && state != AL_PLAYING) ++underruns;
      }
    }
    // Paced as a sound card takes its audio: 10 ms of audio every 10 ms.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(10 * (step + 1)));
  }
#ifndef KES_THREAD_SANITIZER_BUILD
  EXPECT_EQ(underruns, 0);
#else
  // Under ThreadSanitizer the refills run several times slower than real time: this build checks
  // the locking (any race ends the run), not the real-time pacing.
  RecordProperty("underruns_under_thread_sanitizer", std::to_string(underruns));
#endif
  for (int id : ids) EXPECT_TRUE(sound.IsSoundPlaying(id)) << id;
  RecordProperty("longest_main_thread_call_us", std::to_string(longestCallUs));
  const auto stats = sound.GetThreadStatistics();
  EXPECT_GT(stats.passes, 1000) << "the thread runs a pass about every 2 ms";
}

}  // namespace

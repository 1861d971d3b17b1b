// The streaming thread under load: 16 looping sounds played for 10 s of rendered audio, taken in
// steps of 10 ms like a sound card takes them, while the main thread keeps asking, pausing,
// changing and fading them. The steps follow the thread's work, not the wall clock: after every
// step the thread is given the time to refill every buffer that step played (it sleeps until
// OpenAL reports a played buffer), however busy the machine is, and no source may run dry in the
// next step (a stopped source is its own underrun). No call may deadlock. The same test runs in
// the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/mmedialib/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Whether the thread has refilled and requeued every played buffer of the sounds and every one of
// them that is not paused plays.
bool AllRefilled(TTestSound& sound, const std::vector<int>& ids) {
  std::lock_guard<std::recursive_mutex> lock(sound.Lock());
  for (int id : ids) {
    TSoundItem* item = sound.FindItemById(id);
    if (!item || !item->stream || item->paused) continue;
    ALint processed = 0, state = 0;
    alGetSourcei(item->stream->GetSource(), AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(item->stream->GetSource(), AL_SOURCE_STATE, &state);
    if (processed > 0 || state != AL_PLAYING) return false;
  }
  return true;
}

// Waits until the streaming thread has refilled what the last step played, for as long as a busy
// machine keeps it waiting (a thread that is stuck or sleeps through the report is ended by the
// test's own time limit).
void WaitUntilRefilled(TTestSound& sound, const std::vector<int>& ids) {
  while (!AllRefilled(sound, ids)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(StreamThreadTest, SixteenLoopingStreamsRunTenSecondsWithoutUnderrun) {
  ASSERT_NO_FATAL_FAILURE(UseLoopbackAudio());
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
  WaitUntilRefilled(sound, ids);
  int underruns = 0;
  int64_t longestCallUs = 0;
  for (int step = 0; step < 1000; ++step) {  // 1,000 steps of 10 ms of audio
    {
      // The thread holds the list's lock while it refills and restarts sources: held here, a
      // source that the 10 ms ran dry is still seen stopped.
      std::lock_guard<std::recursive_mutex> lock(sound.Lock());
      Render(kRenderRate / 100);
      for (int i : ids) {
        TSoundItem* item = sound.FindItemById(i);
        ASSERT_NE(item, nullptr);
        ALint state = 0;
        alGetSourcei(item->stream->GetSource(), AL_SOURCE_STATE, &state);
        if (!item->paused && state != AL_PLAYING) ++underruns;
      }
    }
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
    WaitUntilRefilled(sound, ids);
  }
  EXPECT_EQ(underruns, 0) << "steps after which a playing source had run dry";
  for (int id : ids) EXPECT_TRUE(sound.IsSoundPlaying(id)) << id;
  RecordProperty("longest_main_thread_call_us", std::to_string(longestCallUs));
}

}  // namespace

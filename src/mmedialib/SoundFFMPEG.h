// TSoundFFMPEG: the player's sound system on OpenAL. It loads each sound file whole into memory,
// decodes it through a soundengine::Stream, applies volumes, balance and loops, collects sounds
// that have played to their end and runs the one streaming thread that refills every sound's
// buffers under the sound list's lock. The thread's passes are at least 2 ms apart; between them
// it sleeps until OpenAL reports a played buffer or a stopped source, until the first queued
// buffer is due to have played, or until the main thread starts, resumes or moves a sound.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "baselib/MemoryFile.h"
#include "mmedialib/AudioDevice.h"
#include "mmedialib/SoundBase.h"

class TSoundFFMPEG;

// A playing sound on OpenAL: the file's bytes in memory and the stream that decodes them.
class TFFMPEGSoundItem : public TSoundItem {
 public:
  TFFMPEGSoundItem() = default;
  ~TFFMPEGSoundItem() override;

  void Play() override;
  void Stop() override;
  void Notify(int value) override;
  void RestoreGain() override;
  void Mute() override;
  void SetGainFactor(float factor) override;
  int GetVolume() override;
  int GetBalance() override;
  bool IsPlaying() override;
  bool IsStreamed() override;
  int GetOffset() override;
  int GetDuration() override;
  bool GetLoop() override;
  void Pause() override;

  TMemoryFile memory;
  TSoundFFMPEG* owner = nullptr;  // whose streaming thread a resumed sound wakes
};

// What wakes the streaming thread: OpenAL's reports of played buffers (on OpenAL's event thread)
// and new work from the main thread. An object of its own, so that OpenAL's event thread never
// touches the sound system while it is made or destroyed.
class TStreamWake final : public soundengine::TPlaybackListener {
 public:
  void OnPlaybackEvent() override { Wake(); }
  void Wake();
  // Ends the current wait and every later one at once.
  void Stop();
  // Sleeps until woken (since the last wait), stopped or the deadline.
  void WaitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex m_lock;  // guards m_pending and m_stopped
  std::condition_variable m_changed;
  bool m_pending = false;
  bool m_stopped = false;
};

class TSoundFFMPEG : public TSoundBase {
 public:
  TSoundFFMPEG();
  ~TSoundFFMPEG() override;

  int Play(const std::wstring& file, int volume, int balance, bool loop, bool reuse, bool fade, int type,
           int offset) override;
  void CollectFinishedSounds() override;
  bool IsAudioAvailable() override;
  void ApplyVolumes(const TVolumes& volumes) override;
  bool SetItemProperties(TSoundItem* item, int volume, int balance, int type, bool loop, int offset) override;

  float GetListenerVolume() const { return m_listenerVolume; }

  // The streaming thread's passes: how many, their time under the lock, the CPU time the thread
  // has used and the part of it spent in the passes (decoding and OpenAL calls; the rest is
  // sleeping and waking), in microseconds, and how often it found a playing stream's source run
  // dry (benchmarks and diagnostics).
  struct TThreadStatistics {
    int64_t passes = 0;
    int64_t passMicroseconds = 0;
    int64_t cpuMicroseconds = 0;
    int64_t passCpuMicroseconds = 0;
    int64_t underruns = 0;
  };
  TThreadStatistics GetThreadStatistics() const;

 protected:
  friend class TFFMPEGSoundItem;
  // Makes the streaming thread pass over the sounds now (at least 2 ms after its last pass).
  void WakeStreamThread();
  TSoundItem* FindStoppedItem(const std::wstring& name);
  void DeleteCollectedItems();
  void MarkFinishedItems();

 private:
  void StreamThread();
  // Sleeps after a pass that ended at passEnd; due: seconds until the first queued buffer has
  // played, negative when nothing plays; shortest: the shortest buffer of the playing sounds.
  void WaitForWork(std::chrono::steady_clock::time_point passEnd, double due, double shortest);

  float m_listenerVolume = 100.0f;
  int m_nextId = 0;  // sound ids from 0 upwards; used on the main thread only
  std::atomic<bool> m_running{true};
  TStreamWake m_wake;
  std::thread m_thread;
  std::vector<soundengine::Stream*> m_collected;
  std::atomic<int64_t> m_passes{0};
  std::atomic<int64_t> m_passMicroseconds{0};
  std::atomic<int64_t> m_passCpuMicroseconds{0};
  std::atomic<int64_t> m_underruns{0};
  clockid_t m_threadClock{};
  bool m_hasThreadClock = false;
};

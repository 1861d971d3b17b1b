// TSoundFFMPEG: the player's sound system on OpenAL. It loads each sound file whole into memory,
// decodes it through a soundengine::Stream, applies volumes, balance and loops, collects sounds
// that have played to their end and runs the one streaming thread that refills every sound's
// buffers every 2 ms under the sound list's lock.
#pragma once

#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "baselib/MemoryFile.h"
#include "mmedialib/SoundBase.h"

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
};

class TSoundFFMPEG : public TSoundBase {
 public:
  TSoundFFMPEG();
  ~TSoundFFMPEG() override;

  int Play(const std::wstring& file, int volume, int balance, bool loop, bool reuse, bool fade, int type,
           int offset) override;
  void CollectFinishedSounds() override;
  bool IsAudioAvailable() override;
  void ApplyVolumes(int music, int sound, int speech, int movie, int global) override;
  bool SetItemProperties(TSoundItem* item, int volume, int balance, int type, bool loop, int offset) override;

  float GetListenerVolume() const { return m_listenerVolume; }

  // The streaming thread's passes: how many, their time under the lock, the CPU time the thread
  // has used, in microseconds, and how often it found a playing stream's source run dry
  // (benchmarks and diagnostics).
  struct TThreadStatistics {
    int64_t passes = 0;
    int64_t passMicroseconds = 0;
    int64_t cpuMicroseconds = 0;
    int64_t underruns = 0;
  };
  TThreadStatistics GetThreadStatistics() const;

 protected:
  TSoundItem* FindStoppedItem(const std::wstring& name);
  void DeleteCollectedItems();
  void MarkFinishedItems();

 private:
  void StreamThread();

  float m_listenerVolume = 100.0f;
  int m_nextId = 0;  // sound ids from 0 upwards; used on the main thread only
  std::atomic<bool> m_running{true};
  std::thread m_thread;
  std::vector<soundengine::Stream*> m_collected;
  std::atomic<int64_t> m_passes{0};
  std::atomic<int64_t> m_passMicroseconds{0};
  std::atomic<int64_t> m_underruns{0};
  clockid_t m_threadClock{};
  bool m_hasThreadClock = false;
};

// TSoundBase: the part of the sound system that does not depend on the audio library: the list of
// playing sounds (TSoundItem) in start order, lookups by id and by file, pausing, stopping and
// muting, every query, the fades and the console dump. One re-entrant lock guards the list and
// every item; the streaming thread of the concrete system takes the same lock.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "mmedialib/SoundInterface.h"

namespace soundengine {
class Stream;
}

// Fade states of a sound item.
enum : int {
  kItemFadeNone = 0,
  kItemFadeIn = 1,    // fading in, or waiting to fade in
  kItemFadeOut = 2,
  kItemFadeHeld = 10,  // held out of the coming fade
};

// One playing sound. The fields are guarded by the sound system's lock.
class TSoundItem {
 public:
  virtual ~TSoundItem() = default;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Notify(int value) = 0;
  virtual void RestoreGain() = 0;
  virtual void Mute() = 0;
  virtual void SetGainFactor(float factor) = 0;
  virtual int GetVolume() = 0;
  virtual int GetBalance() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsStreamed() = 0;
  virtual int GetOffset() = 0;
  virtual int GetDuration() = 0;
  virtual bool GetLoop() = 0;
  virtual void Pause() = 0;

  std::wstring file;  // the file's name cut before its first '#'
  int id = -1;
  bool paused = false;
  bool stopped = false;
  bool cached = false;
  bool finished = false;
  int fadeState = kItemFadeNone;
  int type = 0;
  soundengine::Stream* stream = nullptr;  // owned; null when the file did not load
  int volume = 0;
  float scaledVolume = 0.0f;
  float balance = 0.0f;  // -1..1
};

class TSoundBase : public TSoundInterface {
 public:
  TSoundBase();
  ~TSoundBase() override;

  void SetMute(bool mute) override;
  bool IsSoundStreamed(const std::wstring& file) override;
  void ResumeAll() override;
  void PauseAll() override;
  void StopAll() override;
  bool StopSound(int id) override;
  void StopSoundByFile(const std::wstring& file) override;
  bool TogglePause(int id) override;
  int GetSoundId(const std::wstring& file) override;
  std::wstring GetSoundFile(int id) override;
  bool SetSoundProperties(int id, int volume, int balance, int type, bool loop, int offset) override;
  bool SetSoundPropertiesByFile(const std::wstring& file, int volume, int balance, int type, bool loop,
                                int offset) override;
  void NotifySoundByFile(const std::wstring& file, int value) override;
  bool IsSoundPlaying(int id) override;
  bool IsSoundPlayingByFile(const std::wstring& file) override;
  bool IsSoundPaused(int id) override;
  int GetSoundVolume(int id) override;
  using TSoundInterface::GetSoundVolume;
  int GetSoundBalance(int id) override;
  int GetSoundOffset(int id) override;
  int GetSoundDuration(int id) override;
  bool GetSoundLoop(int id) override;
  void FinishFade() override;
  void StartFade(int mode, int duration, bool fadeOutPlaying) override;
  void UpdateFade(bool finishNow) override;
  void DumpSounds(std::vector<std::wstring>& lines) override;
  void KeepSound(const std::wstring& file) override;
  void FadeOutSound(const std::wstring& file) override;

  // "No Fade", "Fade In", "Fade Out", "Fade InAndOut", "Fade To New", "Keep"; empty for others.
  static std::wstring GetFadeModeName(int mode);

  // How many items the list holds (every state), for the console and tests.
  size_t GetItemCount();

 protected:
  // Lookups see only active items (neither finished nor stopped); the caller holds the lock.
  TSoundItem* FindItemById(int id);
  TSoundItem* FindItemByFile(const std::wstring& name);
  void RemoveItem(TSoundItem* item);
  void RemoveFadedOut();
  void StartFadeIns();
  void ClearFadeStates();

  std::list<TSoundItem*> m_items;       // owned, in start order; guarded by m_lock
  std::recursive_mutex m_lock;          // re-entrant: collection takes it twice
};

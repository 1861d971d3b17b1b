// The sound system of a game run without sound (kestool, benchmarks, tests): it keeps the five volumes
// like every sound system, plays nothing and answers as a sound system with nothing loaded.
#pragma once

#include <string>
#include <vector>

#include "mmedialib/SoundInterface.h"

// Answers every call as a sound system with an empty list of sounds: ids, volumes, offsets and
// durations come back -1, searches and toggles false, names empty. Callers therefore take their
// "not found" paths, and nothing here keeps any state between calls.
class TSilentSound : public TSoundInterface {
 public:
  void SetMute(bool) override {}
  bool IsSoundStreamed(const std::wstring&) override { return false; }
  void ResumeAll() override {}
  void PauseAll() override {}
  void StopAll() override {}
  // -1 in place of an id, so no later call can name a sound of this system.
  int Play(const std::wstring&, int, int, bool, bool, bool, int, int) override { return -1; }
  bool StopSound(int) override { return false; }
  void StopSoundByFile(const std::wstring&) override {}
  bool TogglePause(int) override { return false; }
  int GetSoundId(const std::wstring&) override { return -1; }
  std::wstring GetSoundFile(int) override { return {}; }
  bool SetSoundProperties(int, int, int, int, bool, int) override { return false; }
  bool SetSoundPropertiesByFile(const std::wstring&, int, int, int, bool, int) override { return false; }
  void NotifySoundByFile(const std::wstring&, int) override {}
  bool IsSoundPlaying(int) override { return false; }
  bool IsSoundPlayingByFile(const std::wstring&) override { return false; }
  bool IsSoundPaused(int) override { return false; }
  // These match what TSoundBase answers for an id it cannot find: -1 for the volume, offset and
  // duration, 0 for the balance.
  int GetSoundVolume(int) override { return -1; }
  int GetSoundBalance(int) override { return 0; }
  int GetSoundOffset(int) override { return -1; }
  int GetSoundDuration(int) override { return -1; }
  bool GetSoundLoop(int) override { return false; }
  void FinishFade() override {}
  void StartFade(int, int, bool) override {}
  void UpdateFade(bool) override {}
  void DumpSounds(std::vector<std::wstring>&) override {}
  void KeepSound(const std::wstring&) override {}
  void CollectFinishedSounds() override {}
  // Reports no audio device, so callers can tell this system from one that merely has nothing
  // loaded.
  bool IsAudioAvailable() override { return false; }
  void FadeOutSound(const std::wstring&) override {}
  void ApplyVolumes(const TVolumes&) override {}
  // Fails for every item, as TSoundBase's property setters do when no active item matches.
  bool SetItemProperties(TSoundItem*, int, int, int, bool, int) override { return false; }
};

// TSoundInterface: the one sound system of the player. It keeps the five volumes, the mute and
// disabled switches, the remembered background music and the fade clock, answers the signals by
// which running texts, transitions and the cut-scene player talk to it, and decides how sounds of
// each type are started. The list of playing sounds and the output are its implementation's
// (TSoundBase, SoundBase.h); TSilentSound (SilentSound.h) plays nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "baselib/Timer.h"

// Fade modes; the numbers are those of the scene fade effects.
enum TSoundFadeMode : int32_t {
  kSoundFadeNo = 0,
  kSoundFadeIn = 1,
  kSoundFadeOut = 2,
  kSoundFadeInAndOut = 3,
  kSoundFadeToNew = 4,
  kSoundFadeKeep = 5,
};

// The five volumes of the sound system, each 0..100. As a change, a volume of -1 (or any value
// outside 0..100) leaves that volume alone.
struct TVolumes {
  int music = -1;
  int sound = -1;  // sound effects and the characters' sounds
  int speech = -1;
  int movie = -1;
  int global = -1;  // the listener: every sound

  bool operator==(const TVolumes&) const = default;
};

class TSoundItem;

// A sound file as sounds are compared: the name cut before its first '#', so that a container
// entry name ("bg.ogg#k#-01#00042#") and the plain file name of the same sound match.
std::wstring SoundFileKey(const std::wstring& fileName);

class TSoundInterface : public TSignalSlot {
 public:
  TSoundInterface();
  ~TSoundInterface() override;

  // Sets reply.code to 0 first, then acts by request.code.
  void OnSignal(const TSignal& request, TSignal& reply) override;

  virtual void SetMute(bool mute) = 0;
  virtual bool IsSoundStreamed(const std::wstring& file) = 0;
  virtual void ResumeAll() = 0;
  virtual void PauseAll() = 0;
  virtual void StopAll() = 0;
  // Loads and starts a sound; its id, or -1.
  virtual int Play(const std::wstring& file, int volume, int balance, bool loop, bool reuse, bool fade, int type,
                   int offset) = 0;
  virtual bool StopSound(int id) = 0;
  virtual void StopSoundByFile(const std::wstring& file) = 0;
  virtual bool TogglePause(int id) = 0;
  virtual int GetSoundId(const std::wstring& file) = 0;
  virtual std::wstring GetSoundFile(int id) = 0;
  virtual bool SetSoundProperties(int id, int volume, int balance, int type, bool loop, int offset) = 0;
  virtual bool SetSoundPropertiesByFile(const std::wstring& file, int volume, int balance, int type, bool loop,
                                        int offset) = 0;
  virtual void NotifySoundByFile(const std::wstring& file, int value) = 0;
  virtual bool IsSoundPlaying(int id) = 0;
  virtual bool IsSoundPlayingByFile(const std::wstring& file) = 0;
  virtual bool IsSoundPaused(int id) = 0;
  virtual int GetSoundVolume(int id) = 0;  // one sound's scaled volume, -1 when not found
  virtual int GetSoundBalance(int id) = 0;
  virtual int GetSoundOffset(int id) = 0;
  virtual int GetSoundDuration(int id) = 0;
  virtual bool GetSoundLoop(int id) = 0;
  virtual void FinishFade() = 0;
  virtual void StartFade(int mode, int duration, bool fadeOutPlaying) = 0;
  virtual void UpdateFade(bool finishNow) = 0;
  virtual void DumpSounds(std::vector<std::wstring>& lines) = 0;
  virtual void KeepSound(const std::wstring& file) = 0;
  virtual void CollectFinishedSounds() = 0;
  virtual bool IsAudioAvailable() = 0;
  virtual void FadeOutSound(const std::wstring& file) = 0;
  // Recomputes the scaled volumes and the listener gain; -1 leaves a volume alone.
  virtual void ApplyVolumes(const TVolumes& volumes) = 0;
  virtual bool SetItemProperties(TSoundItem* item, int volume, int balance, int type, bool loop, int offset) = 0;

  // The one entry for starting sounds: refuses while disabled, keeps background music that
  // already plays (answers -1), loops every background music and reuses character sounds.
  int StartSound(const std::wstring& file, int volume, int balance, bool loop, int type, bool fade, int offset);
  void KeepMusic(const std::wstring& file);
  void KeepCurrentMusic();
  void StopMusic(bool fade);
  // Stores each volume in 0..100, then applies all five as passed.
  void SetVolumes(const TVolumes& volumes);
  void SetVolumes(int music, int sound, int speech, int movie, int global) {
    SetVolumes(TVolumes{.music = music, .sound = sound, .speech = speech, .movie = movie, .global = global});
  }
  // The five stored volumes.
  TVolumes GetVolumes() const;
  // volume x (volume of the type) / 100 in integer arithmetic; 0 for an unknown type.
  int GetTypeVolume(int volume, int type) const;
  int GetMusicVolume() const { return m_musicVolume; }
  int GetSoundVolume() const { return m_soundVolume; }
  int GetSpeechVolume() const { return m_speechVolume; }
  int GetMovieVolume() const { return m_movieVolume; }
  int GetGlobalVolume() const { return m_globalVolume; }
  void SetDisabled(bool disabled) { m_disabled = disabled; }
  bool IsDisabled() const { return m_disabled; }
  bool IsMuted() const { return m_muted; }
  int GetFadeMode() const { return m_fadeMode; }
  float GetFadeDuration() const { return m_fadeDuration; }
  const std::wstring& GetBackgroundMusic() const { return m_backgroundMusic; }

 protected:
  bool m_disabled = false;
  bool m_muted = false;
  int m_fadeMode = kSoundFadeNo;
  TTimer m_fadeClock;
  float m_fadeDuration = 0.0f;
  std::wstring m_backgroundMusic;
  int m_soundVolume = 100;
  int m_musicVolume = 100;
  int m_speechVolume = 100;
  int m_movieVolume = 100;
  int m_globalVolume = 100;
};

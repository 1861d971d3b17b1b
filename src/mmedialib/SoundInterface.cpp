/*
 * Holds the part of the sound system that does not depend on the output. It maps file names to
 * comparison keys, answers signals, and routes StartSound by sound type to the implementation's
 * Play. It also remembers the background music and stores the five volumes before passing changes
 * to ApplyVolumes.
 */
#include "mmedialib/SoundInterface.h"

std::wstring SoundFileKey(const std::wstring& fileName) {
  // For example, "music.ogg#3" gives "music.ogg"; a name without '#' is returned whole.
  const size_t hash = fileName.find(L'#');
  return hash == std::wstring::npos ? fileName : fileName.substr(0, hash);
}

TSoundInterface::TSoundInterface() = default;
TSoundInterface::~TSoundInterface() = default;

// Signals that only act (mute, start, stop, fade update) and unknown codes leave reply.code at 0.
// Answered signals echo the request code and put the result in values[0].
void TSoundInterface::OnSignal(const TSignal& request, TSignal& reply) {
  reply.code = 0;
  auto answer = [&](int32_t value) {
    reply.code = request.code;
    reply.values[0] = value;
  };
  switch (request.code) {
    case kSoundSignalIsPlaying: answer(IsSoundPlayingByFile(request.fileName) ? 1 : 0); break;
    case kSoundSignalIsMuted: answer(m_muted ? 1 : 0); break;
    case kSoundSignalSetMute: SetMute(request.values[0] != 0); break;
    case kSoundSignalIsDisabled: answer(m_disabled ? 1 : 0); break;
    case kSoundSignalMusicVolume: answer(m_musicVolume); break;
    case kSoundSignalSpeechVolume: answer(m_speechVolume); break;
    case kSoundSignalMovieVolume: answer(m_movieVolume); break;
    case kSoundSignalGlobalVolume: answer(m_globalVolume); break;
    case kSoundSignalStart:
      // values[0..3] are volume, balance, loop and type. Sounds started this way always fade, from
      // offset 0.
      StartSound(request.fileName, request.values[0], request.values[1], request.values[2] != 0, request.values[3],
                 true, 0);
      break;
    case kSoundSignalStop: StopSoundByFile(request.fileName); break;
    case kSoundSignalUpdateFade: UpdateFade(request.values[0] != 0); break;
    case kSoundSignalAudioAvailable: answer(IsAudioAvailable() ? 1 : 0); break;
    default: break;
  }
}

int TSoundInterface::StartSound(const std::wstring& file, int volume, int balance, bool loop, int type, bool fade,
                                int offset) {
  if (m_disabled) return -1;
  if (type == kSoundTypeMusic) {
    // Music whose key matches the current background music is not restarted and answers -1. With
    // fade it is kept from fading out.
    if (SoundFileKey(file) == SoundFileKey(m_backgroundMusic)) {
      if (fade) KeepSound(m_backgroundMusic);
      return -1;
    }
    // A different track fades out the old one, becomes the remembered music, and is always played
    // looping and never reused.
    if (fade) FadeOutSound(m_backgroundMusic);
    m_backgroundMusic = file;
    return Play(file, volume, balance, true, false, fade, kSoundTypeMusic, offset);
  }
  // Character sounds reuse a stopped item of the same file and never fade.
  if (type == kSoundTypeCharacter) return Play(file, volume, balance, loop, true, false, kSoundTypeCharacter, offset);
  return Play(file, volume, balance, loop, false, false, type, offset);
}

void TSoundInterface::KeepMusic(const std::wstring& file) {
  if (SoundFileKey(file) == SoundFileKey(m_backgroundMusic)) KeepSound(m_backgroundMusic);
}

void TSoundInterface::KeepCurrentMusic() { KeepSound(m_backgroundMusic); }

void TSoundInterface::StopMusic(bool fade) {
  if (m_backgroundMusic.empty()) return;
  if (fade)
    FadeOutSound(m_backgroundMusic);
  else
    StopSoundByFile(m_backgroundMusic);
  m_backgroundMusic.clear();
}

void TSoundInterface::SetVolumes(const TVolumes& volumes) {
  auto store = [](int& field, int value) {
    // The unsigned cast turns negatives into huge values, so one compare accepts only 0..100: -1
    // and 101 are both refused.
    if (static_cast<unsigned>(value) <= 100u) field = value;
  };
  store(m_musicVolume, volumes.music);
  store(m_soundVolume, volumes.sound);
  store(m_speechVolume, volumes.speech);
  store(m_movieVolume, volumes.movie);
  store(m_globalVolume, volumes.global);
  // ApplyVolumes receives the volumes as passed, including values that were refused here.
  ApplyVolumes(volumes);
}

TVolumes TSoundInterface::GetVolumes() const {
  return TVolumes{.music = m_musicVolume,
                  .sound = m_soundVolume,
                  .speech = m_speechVolume,
                  .movie = m_movieVolume,
                  .global = m_globalVolume};
}

// Integer division truncates: volume 33 at a speech volume of 50 gives 16.
int TSoundInterface::GetTypeVolume(int volume, int type) const {
  switch (type) {
    case kSoundTypeMusic: return volume * m_musicVolume / 100;
    case kSoundTypeEffect:
    case kSoundTypeCharacter: return volume * m_soundVolume / 100;
    case kSoundTypeSpeech: return volume * m_speechVolume / 100;
    case kSoundTypeMovie: return volume * m_movieVolume / 100;
    case kSoundTypeGlobal: return volume * m_globalVolume / 100;
    default: return 0;
  }
}

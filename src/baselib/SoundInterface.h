// TSoundInterface: the sound system as the lower layers see it. Running texts start, watch and
// stop their speech through its one signal operation; the sound system (mmedialib) implements it.
// The codes below are the requests it answers; a request it does not handle leaves reply code 0.
#pragma once

#include <cstdint>

#include "baselib/Signal.h"

enum : int32_t {
  kSoundSignalIsPlaying = 4096,       // reply 4096; value 0: 1 while a sound of the file name plays
  kSoundSignalIsDisabled = 4099,      // reply 4099; value 0: 1 while every sound start is refused
  kSoundSignalSpeechVolume = 4101,    // reply 4101; value 0: the speech volume 0..100
  kSoundSignalStart = 4104,           // starts the file: values volume, balance, loop, sound type
  kSoundSignalStop = 4111,            // stops the sound that plays the file name; no reply
  kSoundSignalAudioAvailable = 4114,  // reply 4114; value 0: 1 when audio output works
};

// Sound types of kSoundSignalStart (fourth value).
enum : int32_t {
  kSoundTypeSpeech = 2,
};

class TSoundInterface : public TSignalSlot {
 public:
  // Sets reply.code to 0 first, then acts by request.code.
  void OnSignal(const TSignal& request, TSignal& reply) override = 0;
};

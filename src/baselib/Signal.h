// TSignal and TSignalSlot: the numbered signals by which lower layers call up to objects they do
// not know (the project readers and the scene transitions to the master control, the running
// texts and the transitions to the sound system, the cut-scene player to the font manager). Every
// signal number of the player is in the one table below, each under one name.
#pragma once

#include <cstdint>
#include <string>

struct TSignal {
  int32_t code = 0;
  std::wstring text;
  std::wstring fileName;
  int32_t values[4] = {-1, -1, -1, -1};

  TSignal() = default;
  explicit TSignal(int32_t signalCode) : code(signalCode) {}
};

// The signals, by who answers them. A signal that asks a question is answered with a reply of the
// same code and the answer in values[0]; any other signal leaves the reply's code 0.
enum : int32_t {
  // The master control (ruvarero/control/MasterControl.cpp).
  kSignalLoadingProgress = 256,   // from the project readers: values step, step count; paints the loading display
  kSignalFrameUpdate = 4113,      // from a scene transition: update the world one step
  kSignalPaintInterfaces = 8193,  // from a slide transition: paint the interfaces again
  kSignalPaintFrame = 8194,       // from a scene transition: paint the frame's layers

  // The sound system (mmedialib/SoundInterface.cpp).
  // Asked by the running texts (kstables/Text.cpp), the action interpreter, the running animations'
  // frame sounds, the cut-scene player and the scene transitions.
  kSoundSignalIsPlaying = 4096,       // 1 while a sound of the file name plays
  kSoundSignalIsMuted = 4097,         // the muted switch
  kSoundSignalSetMute = 4098,         // value 0 non-zero mutes, zero unmutes
  kSoundSignalIsDisabled = 4099,      // 1 while every sound start is refused
  kSoundSignalMusicVolume = 4100,     // the music volume 0..100
  kSoundSignalSpeechVolume = 4101,    // the speech volume 0..100
  kSoundSignalMovieVolume = 4102,     // the movie volume 0..100
  kSoundSignalGlobalVolume = 4103,    // the global volume 0..100
  kSoundSignalStart = 4104,           // starts the file; values volume, balance, loop, sound type
  kSoundSignalStop = 4111,            // stops the sound that plays the file name
  kSoundSignalUpdateFade = 4112,      // advances the fade; value 0 non-zero finishes it
  kSoundSignalAudioAvailable = 4114,  // 1 when audio output works

  // The font manager (kscommon/FontManager.cpp).
  kSignalDrawText = 8195,       // the text at the point values x, y: centred on x in a bitmap font, from x in
                                // a TrueType font (which draws every text from its anchor)
  kSignalDrawTextLines = 8196,  // from the cut-scene player (subtitles): the text's lines centred on x, y,
                                // kept on the screen
};

// The kind of a sound, the fourth value of kSoundSignalStart; it chooses the volume that scales it.
enum TSoundType : int32_t {
  kSoundTypeMusic = 0,      // background music: one remembered file at a time, always looped
  kSoundTypeEffect = 1,     // actions, animation frames, scripts
  kSoundTypeSpeech = 2,     // speech of texts
  kSoundTypeCharacter = 3,  // walking sounds; stopped items are kept and reused per file
  kSoundTypeMovie = 4,
  kSoundTypeGlobal = 5,
};

class TSignalSlot {
 public:
  virtual ~TSignalSlot() = default;
  virtual void OnSignal(const TSignal& request, TSignal& reply) = 0;
};

// The project readers' start of a load: loading progress step 0 of 12 (nothing without a receiver).
inline void SendLoadingSignal(TSignalSlot* slot) {
  if (!slot) return;
  TSignal request(kSignalLoadingProgress);
  request.values[0] = 0;
  request.values[1] = 12;
  TSignal reply;
  slot->OnSignal(request, reply);
}

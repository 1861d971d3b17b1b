// soundengine::priv::AudioDevice: the process-wide OpenAL device and context, opened on first use
// and shared by the sound system and the cut-scene player. How the device and context are opened
// can be replaced before first use (tests render through OpenAL Soft's loopback device).
#pragma once

#include <AL/alc.h>

namespace soundengine {

// Opens the device (null when none) and creates a context on it (null when that fails).
struct TAudioDeviceOpener {
  ALCdevice* (*openDevice)() = nullptr;
  ALCcontext* (*createContext)(ALCdevice* device) = nullptr;
};

// Replaces the opener (null members restore the defaults); only before the device is first used.
void SetAudioDeviceOpener(const TAudioDeviceOpener& opener);

// Sets the listener gain to value x 0.01.
void SetListenerVolume(float value);

// Told when OpenAL has played a buffer to its end or stopped a source, on OpenAL's own event
// thread: an implementation only notes it and wakes its worker, takes no sound lock and makes no
// OpenAL call.
class TPlaybackListener {
 public:
  virtual void OnPlaybackEvent() = 0;

 protected:
  ~TPlaybackListener() = default;
};

// Listeners are added and removed on any thread; after RemovePlaybackListener returns, the
// listener is not called again.
void AddPlaybackListener(TPlaybackListener* listener);
void RemovePlaybackListener(TPlaybackListener* listener);
// Whether the opened device reports played buffers and stopped sources to the listeners (OpenAL
// Soft's event extension); false before the device is opened and without a context.
bool ArePlaybackEventsReported();

namespace priv {

class AudioDevice {
 public:
  AudioDevice();
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  ALCdevice* GetDevice() const { return m_device; }
  ALCcontext* GetContext() const { return m_context; }

 private:
  ALCdevice* m_device = nullptr;
  ALCcontext* m_context = nullptr;
};

}  // namespace priv

// Creates the audio device on the first call (thread-safe); later calls answer the same one.
priv::AudioDevice& GetAudioDevice();
// Whether an OpenAL context exists (opens the device when it was not opened yet).
bool IsAudioContextAvailable();

}  // namespace soundengine

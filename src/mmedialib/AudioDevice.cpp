#include "mmedialib/AudioDevice.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "baselib/Log.h"

namespace soundengine {
namespace {

ALCdevice* OpenDefaultDevice() { return alcOpenDevice(nullptr); }
ALCcontext* CreateDefaultContext(ALCdevice* device) { return alcCreateContext(device, nullptr); }

TAudioDeviceOpener& Opener() {
  static TAudioDeviceOpener opener{OpenDefaultDevice, CreateDefaultContext};
  return opener;
}

// The listeners of played buffers and stopped sources. Made before the device (which uses it), so
// that it outlives the device and its event thread at process exit.
struct TPlaybackListeners {
  std::mutex lock;  // guards listeners
  std::vector<TPlaybackListener*> listeners;
  std::atomic<bool> reported{false};  // the device's context sends the events
};
TPlaybackListeners& Listeners() {
  static TPlaybackListeners listeners;
  return listeners;
}

// OpenAL Soft's event extension (final or experimental name); its header may not declare it.
using TEventCallback = void(AL_APIENTRY*)(ALenum type, ALuint object, ALuint param, ALsizei length,
                                          const ALchar* message, void* user);
using TEventControl = void(AL_APIENTRY*)(ALsizei count, const ALenum* types, ALboolean enable);
using TSetEventCallback = void(AL_APIENTRY*)(TEventCallback callback, void* user);

void AL_APIENTRY OnPlaybackEvent(ALenum, ALuint, ALuint, ALsizei, const ALchar*, void*) {
  TPlaybackListeners& all = Listeners();
  std::lock_guard<std::mutex> lock(all.lock);
  for (TPlaybackListener* listener : all.listeners) listener->OnPlaybackEvent();
}

// Asks the current context to report every buffer played to its end and every source that stops
// by itself; false when this OpenAL cannot.
bool ReportPlaybackEvents() {
  if (!alIsExtensionPresent("AL_SOFT_events") && !alIsExtensionPresent("AL_SOFTX_events")) return false;
  auto control = reinterpret_cast<TEventControl>(alGetProcAddress("alEventControlSOFT"));
  auto setCallback = reinterpret_cast<TSetEventCallback>(alGetProcAddress("alEventCallbackSOFT"));
  const ALenum types[] = {alGetEnumValue("AL_EVENT_TYPE_BUFFER_COMPLETED_SOFT"),
                          alGetEnumValue("AL_EVENT_TYPE_SOURCE_STATE_CHANGED_SOFT")};
  if (!control || !setCallback || types[0] == 0 || types[1] == 0) return false;
  alGetError();
  setCallback(OnPlaybackEvent, nullptr);
  control(2, types, AL_TRUE);
  if (alGetError() != AL_NO_ERROR) {
    setCallback(nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace

void SetAudioDeviceOpener(const TAudioDeviceOpener& opener) {
  Opener().openDevice = opener.openDevice ? opener.openDevice : OpenDefaultDevice;
  Opener().createContext = opener.createContext ? opener.createContext : CreateDefaultContext;
}

void AddPlaybackListener(TPlaybackListener* listener) {
  TPlaybackListeners& all = Listeners();
  std::lock_guard<std::mutex> lock(all.lock);
  all.listeners.push_back(listener);
}

void RemovePlaybackListener(TPlaybackListener* listener) {
  TPlaybackListeners& all = Listeners();
  std::lock_guard<std::mutex> lock(all.lock);
  all.listeners.erase(std::remove(all.listeners.begin(), all.listeners.end(), listener), all.listeners.end());
}

bool ArePlaybackEventsReported() { return Listeners().reported.load(std::memory_order_acquire); }

namespace priv {

AudioDevice::AudioDevice() {
  Listeners();
  m_device = Opener().openDevice();
  if (!m_device) {
    KES_LOG_ERROR("Failed to create the audio device");
    return;
  }
  m_context = Opener().createContext(m_device);
  if (!m_context) {
    KES_LOG_ERROR("Failed to create the audio context");
    return;
  }
  if (!alcMakeContextCurrent(m_context)) {
    KES_LOG_ERROR("Failed to make context current");
    alcDestroyContext(m_context);
    m_context = nullptr;
    return;
  }
  const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerf(AL_GAIN, 1.0f);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  alListenerfv(AL_ORIENTATION, orientation);
  Listeners().reported.store(ReportPlaybackEvents(), std::memory_order_release);
}

AudioDevice::~AudioDevice() {
  Listeners().reported.store(false, std::memory_order_release);
  alcMakeContextCurrent(nullptr);
  if (m_context) alcDestroyContext(m_context);
  if (m_device) alcCloseDevice(m_device);
}

}  // namespace priv

priv::AudioDevice& GetAudioDevice() {
  // Created once, on whichever thread gets here first; destroyed at process exit.
  static priv::AudioDevice device;
  return device;
}

bool IsAudioContextAvailable() { return GetAudioDevice().GetContext() != nullptr; }

void SetListenerVolume(float value) {
  if (GetAudioDevice().GetContext()) alListenerf(AL_GAIN, value * 0.01f);
}

}  // namespace soundengine

#include "mmedialib/AudioDevice.h"

#include <AL/al.h>

#include <mutex>

#include "baselib/Log.h"

namespace soundengine {
namespace {

ALCdevice* OpenDefaultDevice() { return alcOpenDevice(nullptr); }
ALCcontext* CreateDefaultContext(ALCdevice* device) { return alcCreateContext(device, nullptr); }

TAudioDeviceOpener& Opener() {
  static TAudioDeviceOpener opener{OpenDefaultDevice, CreateDefaultContext};
  return opener;
}

}  // namespace

void SetAudioDeviceOpener(const TAudioDeviceOpener& opener) {
  Opener().openDevice = opener.openDevice ? opener.openDevice : OpenDefaultDevice;
  Opener().createContext = opener.createContext ? opener.createContext : CreateDefaultContext;
}

namespace priv {

AudioDevice::AudioDevice() {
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
}

AudioDevice::~AudioDevice() {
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

// Shared by the sound tests: OpenAL Soft's loopback device in place of a sound card (mono,
// 16-bit, 44,100 Hz, rendered on demand by the test), test sound files made with the ffmpeg
// command line once per test program, and a sound system that shows its items to the tests.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baselib/StringConv.h"
#include "mmedialib/AudioDevice.h"
#include "mmedialib/SoundFFMPEG.h"
#include "mmedialib/SoundStream.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestUtil.h"

namespace soundtest {

constexpr int kRenderRate = 44100;

// What the loopback opener met: the device it opened and, when it failed, why.
struct TLoopbackState {
  std::atomic<ALCdevice*> device{nullptr};
  std::string failure;  // written before the device is published, read after
};
inline TLoopbackState& Loopback() {
  static TLoopbackState state;
  return state;
}

inline std::string AlcErrorText(ALCdevice* device) {
  const ALCenum error = alcGetError(device);
  const ALCchar* text = alcGetString(device, error);
  return std::to_string(error) + (text ? std::string(" (") + text + ")" : std::string());
}

// The loopback device and its context are opened by whichever test asks first, on any thread. An
// attempt that fails (a machine short of memory or threads) is tried again until one succeeds, so
// that a busy machine delays the tests rather than fails them (the test's own time limit ends the
// tries, and the first failure's reason is written to standard error, where the output of a test
// ended by its time limit shows it); an OpenAL without the loopback device fails at once, its
// reason kept for the message.
inline ALCdevice* OpenLoopbackDevice() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  if (!open) {
    Loopback().failure = "this OpenAL has no alcLoopbackOpenDeviceSOFT";
    return nullptr;
  }
  for (bool told = false;; told = true) {
    if (ALCdevice* device = open(nullptr)) {
      Loopback().device = device;
      return device;
    }
    if (!told)
      std::fprintf(stderr, "alcLoopbackOpenDeviceSOFT failed (ALC error %s); trying again\n",
                   AlcErrorText(nullptr).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

inline ALCcontext* CreateLoopbackContext(ALCdevice* device) {
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, kRenderRate, 0};
  for (bool told = false;; told = true) {
    if (ALCcontext* context = alcCreateContext(device, attributes)) return context;
    if (!told)
      std::fprintf(stderr, "alcCreateContext on the loopback device failed (ALC error %s); trying again\n",
                   AlcErrorText(device).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Every test program that includes this file sends all of its sound to the loopback device, from
// before its first test: whichever test opens the process's audio device first (a game control's
// sound system, a movie, a test of the sound system), it is the loopback device.
inline const bool kLoopbackInstalled = [] {
  soundengine::SetAudioDeviceOpener({OpenLoopbackDevice, CreateLoopbackContext});
  return true;
}();

// For a test that renders what plays: the process's audio device is the loopback device with a
// context, or the test fails saying why (never skipped).
inline void UseLoopbackAudio() {
  ASSERT_TRUE(kLoopbackInstalled);
  const soundengine::priv::AudioDevice& audio = soundengine::GetAudioDevice();
  ASSERT_NE(audio.GetDevice(), nullptr) << "no OpenAL loopback device: " << Loopback().failure;
  ASSERT_EQ(audio.GetDevice(), Loopback().device.load())
      << "the process's audio device is not the loopback device: it was opened before the loopback opener was "
         "installed";
  ASSERT_NE(audio.GetContext(), nullptr) << "no OpenAL loopback context: " << Loopback().failure;
}

// Mixes `count` samples of everything that plays.
inline std::vector<int16_t> Render(int count) {
  static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  std::vector<int16_t> out(static_cast<size_t>(count));
  render(soundengine::GetAudioDevice().GetDevice(), out.data(), count);
  return out;
}

// Renders `ms` milliseconds in steps of 10 ms, pausing between steps so that the streaming
// thread keeps up, as a sound card would consume them.
inline std::vector<int16_t> RenderPaced(int ms, int pauseMs = 3) {
  std::vector<int16_t> all;
  for (int t = 0; t < ms; t += 10) {
    auto part = Render(kRenderRate / 100);
    all.insert(all.end(), part.begin(), part.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return all;
}

inline double Rms(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  if (from >= to) return 0.0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double Rms16(const std::vector<uint8_t>& pcm, size_t fromSample = 0, size_t toSample = SIZE_MAX) {
  std::vector<int16_t> s(pcm.size() / 2);
  std::memcpy(s.data(), pcm.data(), s.size() * 2);
  return Rms(s, fromSample, toSample);
}

// Sound files made with the ffmpeg command line into one folder per test program.
class TSoundFiles {
 public:
  static TSoundFiles& Get() {
    static TSoundFiles files;
    return files;
  }
  // name -> ffmpeg arguments between the input options and the output name ("$1"); the files they
  // read are `inputs`, which they name "$2", "$3", ...
  std::string Make(const std::string& name, const std::string& arguments, const std::vector<std::string>& inputs = {}) {
    auto it = m_made.find(name);
    if (it != m_made.end()) return it->second;
    const std::string out = m_dir.File(name);
    EXPECT_EQ(RunFfmpeg(arguments, out, inputs), 0) << "ffmpeg " << arguments << " " << out;
    m_made[name] = out;
    return out;
  }
  std::string Dir() const { return m_dir.Path().string(); }

  // The common files.
  std::string Tone() {  // mono 1 kHz Vorbis, 44.1 kHz, 3 s
    return Make("tone.ogg", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -ac 1 -c:a libvorbis");
  }
  std::string ShortTone() {  // mono 1 kHz Vorbis, 0.15 s (one chunk)
    return Make("short.ogg", "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=0.15 -ac 1 -c:a libvorbis");
  }
  std::string ThreeChannels() {
    return Make("three.ogg", "-f lavfi -i sine=frequency=500:sample_rate=44100:duration=1 -ac 3 -c:a libvorbis");
  }
  std::string SixChannelWav() {
    return Make("six.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 6 -c:a pcm_s16le");
  }
  std::string Flac() {  // mono 440 Hz, 2 s, 4,608-sample blocks
    return Make("blocks.flac",
                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 1 -c:a flac -frame_size 4608");
  }
  std::string Opus() {  // mono 440 Hz, 1 s
    return Make("tone.opus", "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 1 -c:a libopus");
  }

 private:
  TTempDir m_dir;
  std::map<std::string, std::string> m_made;
};

inline std::wstring W(const std::string& s) { return FromUtf8(s); }

// The sound system with its list open to the tests.
class TTestSound : public TSoundFFMPEG {
 public:
  using TSoundBase::FindItemById;
  using TSoundBase::FindItemByFile;
  std::recursive_mutex& Lock() { return m_lock; }
  TTimer& FadeClock() { return m_fadeClock; }
  float SourceGain(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    TSoundItem* item = FindItemById(id);
    if (!item || !item->stream || !item->stream->GetSource()) return -1.0f;
    ALfloat gain = -1.0f;
    alGetSourcef(item->stream->GetSource(), AL_GAIN, &gain);
    return gain;
  }
};

inline float ListenerGain() {
  ALfloat gain = -1.0f;
  alGetListenerf(AL_GAIN, &gain);
  return gain;
}

// The whole file's bytes and a stream over them that the test decodes itself.
// Whether text (what was written to the standard error stream, say) holds this line, whole.
inline bool HasLine(const std::string& text, const std::string& line) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (text.compare(start, end - start, line) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct TDecodedFile {
  std::vector<uint8_t> bytes;
  std::unique_ptr<soundengine::Stream> stream;

  explicit TDecodedFile(const std::string& path, bool loop = false) : bytes(ReadAllBytes(path)) {
    stream = std::make_unique<soundengine::Stream>(bytes.data(), static_cast<int>(bytes.size()), loop, W(path));
  }
  // Every byte of PCM from the start of the data.
  std::vector<uint8_t> DecodeAll() {
    stream->Stop();
    stream->Rewind();
    std::vector<uint8_t> pcm;
    uint8_t chunk[soundengine::Stream::kChunkSize];
    for (int guard = 0; guard < 100000; ++guard) {
      const int n = stream->ReadPcm(chunk, sizeof chunk);
      if (n <= 0) break;
      pcm.insert(pcm.end(), chunk, chunk + n);
    }
    return pcm;
  }
};

}  // namespace soundtest

// Fuzz target: sound decoding on arbitrary bytes held in memory (Ogg Opus, Ogg Vorbis and
// whatever FFmpeg recognises): open, decode a bounded amount, seek, rewind and decode again.
// Seeds are tiny files made at start with the ffmpeg command line; audio goes to OpenAL Soft's
// loopback device, which nobody renders.
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "mmedialib/AudioDevice.h"
#include "mmedialib/SoundStream.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/ShellCommand.h"

namespace {

ALCdevice* OpenLoopback() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}
ALCcontext* LoopbackContext(ALCdevice* device) {
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, 22050, 0};
  return alcCreateContext(device, attributes);
}

void Prepare() {
  static const bool done = [] {
    soundengine::SetAudioDeviceOpener({OpenLoopback, LoopbackContext});
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)done;
}

int DecodeSome(soundengine::Stream& stream, int chunks) {
  static uint8_t chunk[soundengine::Stream::kChunkSize];
  int total = 0;
  for (int i = 0; i < chunks; ++i) {
    const int n = stream.ReadPcm(chunk, sizeof chunk);
    if (n <= 0) break;
    total += n;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  if (size > (1 << 20)) return 0;
  soundengine::Stream stream(data, static_cast<int>(size), (size & 1) != 0, L"fuzz");
  stream.Update();
  DecodeSome(stream, 16);
  stream.GetOffset();
  stream.GetDuration();
  stream.Seek(static_cast<int>(size % 3000));
  DecodeSome(stream, 4);
  stream.Stop();
  stream.Rewind();
  DecodeSome(stream, 4);
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  Prepare();
  const std::filesystem::path dir = FuzzWorkFolder();
  const char* kinds[][2] = {{"s.ogg", "-ac 2 -c:a libvorbis"},
                            {"s.opus", "-ar 48000 -c:a libopus"},
                            {"s.wav", "-ac 6 -c:a pcm_s16le"},
                            {"s.flac", "-c:a flac"}};
  for (const auto& kind : kinds) {
    const std::filesystem::path out = dir / kind[0];
    if (RunFfmpeg("-f lavfi -i sine=frequency=700:sample_rate=44100:duration=0.1 " + std::string(kind[1]),
                  out.string()) != 0)
      continue;
    std::ifstream in(out, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
}

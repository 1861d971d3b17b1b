// Sound decoding and streaming, one core: 10 s stereo files decoded whole through the sound
// stream (Vorbis, Opus, FLAC through FFmpeg with resampling to 22,050 Hz), counted as times real
// time; and the streaming thread with 16 looping sounds on OpenAL Soft's loopback device, paced
// like a sound card: its share of a core, the part of that spent in its passes (decoding and
// OpenAL calls; the rest is sleeping and waking), its passes and the longest main-thread wait for
// its lock (and, with no sounds, the share its pacing alone takes), with the number of times a
// source ran dry and the longest delay of a step of the simulated sound card (a step delayed by
// more than a buffer's length is caught up in a burst that no refill can follow). Opus is also
// decoded side by side with FFmpeg's own Opus decoder in one run. The sound files are made at
// start-up with the ffmpeg command line in a temporary folder.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "baselib/StringConv.h"
#include "mmedialib/AudioDevice.h"
#include "mmedialib/SoundFFMPEG.h"
#include "mmedialib/SoundStream.h"
#include "tests/support/ShellCommand.h"

namespace {

constexpr double kSeconds = 10.0;

ALCdevice* OpenLoopback() {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}
ALCcontext* LoopbackContext(ALCdevice* device) {
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, 44100, 0};
  return alcCreateContext(device, attributes);
}

struct TFiles {
  std::filesystem::path dir;
  TFiles() {
    char pattern[] = "/tmp/kesbench-sound-XXXXXX";
    dir = mkdtemp(pattern);
    soundengine::SetAudioDeviceOpener({OpenLoopback, LoopbackContext});
  }
  ~TFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Make(const std::string& name, const std::string& codec, int rate) {
    const std::string out = (dir / name).string();
    if (!std::filesystem::exists(out)) {
      const std::string arguments = "-f lavfi -i \"sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                    ":duration=10\" -f lavfi -i \"anoisesrc=d=10:c=pink:r=" + std::to_string(rate) +
                                    ":a=0.1:seed=5\" -filter_complex \"[0][1]amerge=inputs=2\" -ac 2 " + codec;
      if (RunFfmpeg(arguments, out) != 0) return std::string();
    }
    return out;
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Decode(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const std::vector<uint8_t> bytes = ReadFile(path);
  std::vector<uint8_t> chunk(soundengine::Stream::kChunkSize);
  soundengine::Stream stream(bytes.data(), static_cast<int>(bytes.size()), false, L"bench");
  stream.Stop();
  int64_t total = 0;
  for (auto _ : state) {
    stream.Rewind();
    int n;
    while ((n = stream.ReadPcm(chunk.data(), static_cast<int>(chunk.size()))) > 0) total += n;
  }
  state.SetBytesProcessed(total);
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeVorbis(benchmark::State& state) { Decode(state, Files().Make("music.ogg", "-c:a libvorbis", 44100)); }
void BM_DecodeOpus(benchmark::State& state) { Decode(state, Files().Make("music.opus", "-c:a libopus", 48000)); }
void BM_DecodeFlacResampled(benchmark::State& state) {
  Decode(state, Files().Make("music.flac", "-c:a flac", 44100));
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The whole file through FFmpeg's own decoder for its codec (for Opus: FFmpeg's native decoder,
// not libopus), frames left in the decoder's sample format; the samples decoded, or -1.
int64_t DecodeWithFFmpeg(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  int64_t samples = -1;
  AVCodecContext* context = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const AVCodec* codec = nullptr;
  if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0 &&
      (codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id)) &&
      (context = avcodec_alloc_context3(codec)) &&
      avcodec_parameters_to_context(context, format->streams[0]->codecpar) >= 0 &&
      avcodec_open2(context, codec, nullptr) >= 0) {
    samples = 0;
    auto drain = [&]() {
      while (avcodec_receive_frame(context, frame) == 0) {
        samples += frame->nb_samples;
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == 0 && avcodec_send_packet(context, packet) >= 0) drain();
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return samples;
}

// The player's Opus decoding (opusfile through the sound stream, 16-bit PCM) and FFmpeg's own
// Opus decoder on the same file, one after the other in every iteration, each timed by the CPU
// time of the thread. speed_vs_ffmpeg: FFmpeg's fastest time over the player's fastest (above 1
// the player is faster).
void BM_DecodeOpusAgainstFFmpeg(benchmark::State& state) {
  const std::string path = Files().Make("music.opus", "-c:a libopus", 48000);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const std::vector<uint8_t> bytes = ReadFile(path);
  std::vector<uint8_t> chunk(soundengine::Stream::kChunkSize);
  soundengine::Stream stream(bytes.data(), static_cast<int>(bytes.size()), false, L"bench");
  stream.Stop();
  double playerBest = 1e9, ffmpegBest = 1e9;
  for (auto _ : state) {
    double start = ThreadSeconds();
    stream.Rewind();
    while (stream.ReadPcm(chunk.data(), static_cast<int>(chunk.size())) > 0) {
    }
    playerBest = std::min(playerBest, ThreadSeconds() - start);
    start = ThreadSeconds();
    if (DecodeWithFFmpeg(path) <= 0) {
      state.SkipWithError("FFmpeg could not decode the file");
      return;
    }
    ffmpegBest = std::min(ffmpegBest, ThreadSeconds() - start);
  }
  state.counters["player_x_real_time"] = kSeconds / playerBest;
  state.counters["ffmpeg_x_real_time"] = kSeconds / ffmpegBest;
  state.counters["speed_vs_ffmpeg"] = ffmpegBest / playerBest;
}

// `count` looping sounds for 3 s of audio, rendered in steps of 10 ms every 10 ms.
void StreamThread(benchmark::State& state, int count) {
  const std::string files[] = {Files().Make("music.ogg", "-c:a libvorbis", 44100),
                               Files().Make("music.opus", "-c:a libopus", 48000),
                               Files().Make("music.flac", "-c:a flac", 44100)};
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  std::vector<int16_t> mix(441 * 2);
  double corePercent = 0, passCorePercent = 0, lockedPercent = 0, longestWaitMs = 0, underruns = 0, passes = 0,
         longestLateMs = 0;
  for (auto _ : state) {
    auto sound = std::make_unique<TSoundFFMPEG>();
    for (int i = 0; i < count; ++i)
      sound->StartSound(FromUtf8(files[i % 3]), 100, 0, true, kSoundTypeEffect, false, 0);
    const auto before = sound->GetThreadStatistics();
    const auto start = std::chrono::steady_clock::now();
    for (int step = 0; step < 300; ++step) {
      // A step rendered late (this process kept off the processor) is followed by the steps it
      // missed at once, faster than any sound card takes them.
      const auto late = std::chrono::steady_clock::now() - (start + std::chrono::milliseconds(10 * step));
      longestLateMs = std::max(longestLateMs, std::chrono::duration<double, std::milli>(late).count());
      render(soundengine::GetAudioDevice().GetDevice(), mix.data(), 441);
      const auto askedAt = std::chrono::steady_clock::now();
      sound->IsSoundPlaying(step % 16);
      longestWaitMs = std::max(
          longestWaitMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - askedAt).count());
      std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (step + 1)));
    }
    const auto after = sound->GetThreadStatistics();
    const double wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    corePercent = 100.0 * static_cast<double>(after.cpuMicroseconds - before.cpuMicroseconds) / wallUs;
    passCorePercent = 100.0 * static_cast<double>(after.passCpuMicroseconds - before.passCpuMicroseconds) / wallUs;
    underruns = static_cast<double>(after.underruns - before.underruns);
    passes = static_cast<double>(after.passes - before.passes);
    lockedPercent = 100.0 * static_cast<double>(after.passMicroseconds - before.passMicroseconds) / wallUs;
  }
  state.counters["thread_core_percent"] = corePercent;
  state.counters["passes_core_percent"] = passCorePercent;
  state.counters["thread_locked_percent"] = lockedPercent;
  state.counters["longest_lock_wait_ms"] = longestWaitMs;
  state.counters["underruns"] = underruns;
  state.counters["longest_step_delay_ms"] = longestLateMs;
  state.counters["passes"] = passes;
}

void BM_StreamThread16(benchmark::State& state) { StreamThread(state, 16); }
// No sounds: what the thread's pacing (a locked pass every 2 ms) costs by itself.
void BM_StreamThreadIdle(benchmark::State& state) { StreamThread(state, 0); }

BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOpusAgainstFFmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlacResampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamThread16)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StreamThreadIdle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

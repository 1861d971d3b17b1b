// The cut-scene player. Decoding: the read and video decoder threads with the conversion into
// RGB, the pictures taken off the picture queue as fast as they come (no display), for clips of
// 720p and 1080p made with the ffmpeg command line (H.264). Playing (under Xvfb, OpenAL null
// driver): a 720p 30 fps clip with sound through the OpenGL renderer: the main thread's CPU
// time per second of playing and of pausing, and the offset of each picture from the audio clock.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/FfmpegLibraries.h"
#include "baselib/StringConv.h"
#include "bench/bench_quick.h"
#include "bench/bench_tempdir.h"
#include "graphicslib/GraphicsOGL.h"
#include "mmedialib/MovieFFMPEG.h"
#include "mmedialib/MovieState.h"
#include "mmedialib/SoundFFMPEG.h"
#include "tests/support/ShellCommand.h"

namespace {

std::string Clip(const std::string& name, const std::string& arguments) {
  const std::filesystem::path& dir = BenchTempDir();
  if (dir.empty()) return {};
  const std::string out = (dir / name).string();
  if (!std::filesystem::exists(out)) {
    if (RunFfmpeg(arguments, out) != 0) return {};
  }
  return out;
}

std::string VideoClip(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return Clip("video" + size + ".mkv", "-f lavfi -i testsrc2=size=" + size +
                                           ":rate=30:duration=4 -c:v libx264 -preset veryfast -pix_fmt yuv420p");
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Decoding and conversion: every picture of the clip through the player's threads.
void DecodeAndConvert(benchmark::State& state, int width, int height) {
  const std::string clip = VideoClip(width, height);
  if (clip.empty() || SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    state.SkipWithError("no clip or no SDL events");
    return;
  }
  // The decoder threads call FFmpeg through the table that the player fills when a cut-scene
  // starts (TMovie::PlayCutScene); this benchmark starts them directly, so it opens the libraries.
  if (!FfmpegLoadLibraries(TFfmpegUse::Everything)) {
    state.SkipWithError("FFmpeg's libraries could not be opened");
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    return;
  }
  int64_t pictures = 0;
  for (auto _ : state) {
    MovieSettingsGlobal().endOfPlayback = false;
    MovieState* is = open_movie_stream(clip, L"", false);
    if (!is) {
      state.SkipWithError("the movie could not be opened");
      break;
    }
    bool ended = false;
    while (!ended) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == kMovieEventAllocate && e.user.data1 == is) allocate_movie_picture(is);
        if (e.type == kMovieEventQuit && e.user.data1 == is) ended = true;
      }
      if (is->videoSt && frame_queue_nb_remaining(is->pictq) > 0) {
        benchmark::DoNotOptimize(frame_queue_peek(is->pictq)->rgb.data());
        frame_queue_next(is->pictq);
        ++pictures;
      } else {
        SDL_WaitEventTimeout(nullptr, 1);
      }
    }
    shutdown_movie(is);
  }
  if (pictures == 0 && !state.error_occurred()) state.SkipWithError("no picture was decoded");
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void BM_DecodeConvert720p(benchmark::State& state) { DecodeAndConvert(state, 1280, 720); }
void BM_DecodeConvert1080p(benchmark::State& state) { DecodeAndConvert(state, 1920, 1080); }
BENCHMARK(BM_DecodeConvert720p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(3));
BENCHMARK(BM_DecodeConvert1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(3));

// Playing on a window: main-thread CPU while playing and while paused, and the A/V offset.
void BM_PlayOnWindow720p30(benchmark::State& state) {
  const std::string clip = Clip("play720.mkv",
                                "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=6 -f lavfi -i "
                                "sine=frequency=440:duration=6 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
                                "-c:a libvorbis -shortest");
  if (clip.empty() || SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no clip or no window (run under Xvfb)");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    state.SkipWithError("no OpenGL window (run under Xvfb)");
    SDL_Quit();
    return;
  }
  SetGLWindow(window);
  auto g = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 1280, 720, 1280,
                                          720);
  SetGraphicsInterface(g.get());
  TRect viewport;
  g->Init(1280, 720, 1280, 720, viewport);
  SDL_GL_SetSwapInterval(0);
  std::vector<double> offsets;
  double signedSum = 0;
  SetMovieFrameObserver([&](const TMovieFrameInfo& f) {
    if (std::isnan(f.masterClock)) return;
    offsets.push_back(std::fabs(f.time - f.masterClock));
    signedSum += f.time - f.masterClock;
  });
  double playCpu = 0, playWall = 0, pauseCpu = 0, pauseWall = 0;
  for (auto _ : state) {
    TSoundFFMPEG sound;
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s;
    s.movieName = FromUtf8(clip);
    s.sound = &sound;
    movie.PlayCutScene(s);
    for (int i = 0; i < 10; ++i) movie.Update();  // start-up
    auto measure = [&](double seconds, double& cpu, double& wall) {
      const double c0 = ThreadCpuSeconds();
      const auto w0 = std::chrono::steady_clock::now();
      while (std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count() < seconds && movie.Update()) {
      }
      cpu += ThreadCpuSeconds() - c0;
      wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    };
    measure(2.0, playCpu, playWall);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
    movie.Update();
    measure(1.5, pauseCpu, pauseWall);
    SDL_PushEvent(&e);
    measure(1.5, playCpu, playWall);
    movie.Close();
  }
  SetMovieFrameObserver(nullptr);
  std::sort(offsets.begin(), offsets.end());
  state.counters["main CPU playing %"] = playWall > 0 ? 100.0 * playCpu / playWall : 0;
  state.counters["main CPU paused %"] = pauseWall > 0 ? 100.0 * pauseCpu / pauseWall : 0;
  state.counters["A/V mean picture-audio ms"] = offsets.empty() ? 0 : 1000.0 * signedSum / offsets.size();
  state.counters["A/V offset p95 ms"] = offsets.empty() ? -1 : 1000.0 * offsets[offsets.size() * 95 / 100];
  g.reset();
  SetGLWindow(nullptr);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_PlayOnWindow720p30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(2));

}  // namespace

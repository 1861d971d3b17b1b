// The real kestrune-player process with the demo game (windowed): from the start of the process
// to its first presented frame of the main loop, and from the quit request (SIGTERM, which SDL
// turns into its quit event) to the end of the process. The test frame dump, written just before
// a buffer swap, marks the frame; the second present is taken, since loading may present a
// loading frame first. Without an X display the window comes from SDL's offscreen (EGL) driver.
// The player and build/games/demo.kes are found beside this program's folder. A run fails when
// the player presents no frame or does not end cleanly, never for the time it took: the frame is
// waited for as long as the player runs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_quick.h"
#include "bench/bench_tempdir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;
double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Why a run failed: no frame before the player ended (after `seconds`), or no clean end after the
// quit request; with the exit status or the signal that ended the player.
std::string FailureText(bool presented, double seconds, int status) {
  char after[32];
  std::snprintf(after, sizeof after, "%.1f", seconds);
  const std::string end = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                              : "exit status " + std::to_string(WEXITSTATUS(status));
  if (!presented) return "the player presented no frame: it ended after " + std::string(after) + " s with " + end;
  return "the player presented a frame but did not end cleanly after the quit request: " + end;
}

void BM_PlayerProcessStartAndQuit(benchmark::State& state) {
  const fs::path player = ProgramFolder() / "kestrune-player";
  const fs::path demo = ProgramFolder().parent_path() / "games" / "demo.kes";
  if (!fs::exists(player) || !fs::exists(demo)) {
    state.SkipWithError("kestrune-player or games/demo.kes is not built");
    return;
  }
  if (BenchTempDir().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path box = BenchTempDir() / "process";
  double startMs = 0, quitMs = 0;
  int runs = 0;
  for (auto _ : state) {
    fs::remove_all(box);
    fs::create_directories(box / "home");
    const fs::path frame = box / "frame.ppm";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("HOME=" + (box / "home").string());
    env.push_back("XDG_DATA_HOME=" + (box / "data").string());
    env.push_back("KES_MESSAGEBOX_TO_LOG=1");
    env.push_back("ALSOFT_DRIVERS=null");
    env.push_back("KES_TEST_FRAME_DUMP=" + frame.string());
    env.push_back("KES_TEST_FRAME_DUMP_AT=2");
    if (!std::getenv("DISPLAY")) env.push_back("SDL_VIDEODRIVER=offscreen");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = player.string(), a1 = "-w", a2 = demo.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};

    pid_t pid = 0;
    const auto t0 = TClock::now();
    if (posix_spawn(&pid, a0.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      state.SkipWithError("cannot start the player");
      break;
    }
    // The frame is waited for as long as the player runs: how long a start may take is no check of
    // this program (the test's own time limit ends a player that hangs).
    bool presented = false;
    int status = 0;
    for (;;) {
      if (fs::exists(frame)) {
        presented = true;
        break;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto t1 = TClock::now();
    if (!pid) presented = fs::exists(frame);  // written just before the player ended
    if (pid) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
    const auto t2 = TClock::now();
    if (!presented || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(FailureText(presented, Ms(t1 - t0) / 1000.0, status).c_str());
      break;
    }
    startMs += Ms(t1 - t0);
    quitMs += Ms(t2 - t1);
    ++runs;
  }
  if (runs > 0) {
    state.counters["start_to_first_frame_ms"] = startMs / runs;
    state.counters["quit_to_exit_ms"] = quitMs / runs;
  }
  fs::remove_all(box);
}
BENCHMARK(BM_PlayerProcessStartAndQuit)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

}  // namespace

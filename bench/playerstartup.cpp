// Start-up to the first presented frame, and shutdown, of the player.
// BM_DemoProcessStartToFirstFrameAndExit: the real kestrune-player process with the demo game
// ("-w -nv demo.kes", a test script that quits in the pass after the first main-loop frame), from
// its start to its end, and in turn with it, on the same display, its anchor: a bare SDL program
// that opens an OpenGL window as the player does, presents one frame and ends
// (kes_bench_bare_window). The counters give both as medians of wall time and of the process's
// CPU time (user and system, every thread), their ratios, and the player's peak resident memory.
// BM_StartToFirstFrameAndShutdown: the same road inside this process with the demo game's settings
// (1280 x 720, windowed): initialisation (game control, pre-load, log, renderer, window, game
// load), one main-loop pass that paints and presents, then the shutdown with the volume
// write-back; the project comes from a stand-in reader, so that the figures are those of the shell.
// Without an X display the windows come from SDL's offscreen (EGL) driver. The player, the anchor
// and build/games/demo.kes are found beside this program's folder.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_quick.h"
#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/main/CommandLine.h"
#include "ruvarero/main/MainSDL.h"

extern char** environ;

namespace {

bool DemoReader(TKestrune& db, const std::wstring&, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  TKesObjRef game = db.GetGameObject();
  if (mode == 0) {
    game.SetString(TGameXML::GameCompanyName, L"Kestrune", TWriteMode::kSilent);
    game.SetString(TGameXML::GameGameName, L"Kestrune Demo", TWriteMode::kSilent);
    game.SetPoint(TGameXML::GameWindowResolution, TPoint{1280, 720}, TWriteMode::kSilent);
    return true;
  }
  TKesObjRef hero = db.CreateObject(eCharacters, game, TGameXML::GameCharacterLinks);
  game.AddLink(TGameXML::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  return true;
}

using TClock = std::chrono::steady_clock;
double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_StartToFirstFrameAndShutdown(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kes-bench-startup-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path box = pattern;
  // The in-process player reads its folders from these; they are put back at the end.
  const char* oldHome = std::getenv("HOME");
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedHome = oldHome ? oldHome : "", savedData = oldData ? oldData : "";
  const bool hadHome = oldHome != nullptr, hadData = oldData != nullptr;
  setenv("HOME", box.c_str(), 1);
  setenv("XDG_DATA_HOME", (box / "data").c_str(), 1);
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::string game = (box / "demo.ked").string();
  std::ofstream(game) << "x";
  SetProjectLoader(&DemoReader);
  wxInitializer wx;
  double startMs = 0, shutdownMs = 0;
  for (auto _ : state) {
    std::vector<std::string> words = {"kestrune-player", "-w", game};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    TCommandLine parser;
    parser.Setup(static_cast<int>(words.size()), argv.data());
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      state.SkipWithError("SDL cannot start");
      break;
    }
    const auto t0 = TClock::now();
    if (!Init(static_cast<int>(words.size()), parser)) {
      state.SkipWithError("the player did not start");
      ShutdownApplication(false);
      SDL_Quit();
      break;
    }
    GetShellState().windowShown = true;
    GetShellState().focus = true;
    GetShellState().running = true;
    RunMainLoopIteration();  // events, update, paint, present
    const auto t1 = TClock::now();
    ShutdownApplication(true);
    const auto t2 = TClock::now();
    SDL_Quit();
    startMs += Ms(t1 - t0);
    shutdownMs += Ms(t2 - t1);
  }
  if (state.iterations() > 0) {
    state.counters["start_to_first_frame_ms"] = startMs / static_cast<double>(state.iterations());
    state.counters["shutdown_ms"] = shutdownMs / static_cast<double>(state.iterations());
  }
  SetProjectLoader(nullptr);
  std::filesystem::remove_all(box);
  if (hadHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
  if (hadData) setenv("XDG_DATA_HOME", savedData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}
BENCHMARK(BM_StartToFirstFrameAndShutdown)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

namespace fs = std::filesystem;

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

double CpuMs(const rusage& usage) {
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct TRun {
  bool ok = false;
  double wallMs = 0, cpuMs = 0, peakMiB = 0;
};

// Runs the program to its end.
TRun RunProcess(const std::vector<std::string>& words, const std::vector<std::string>& extraEnvironment) {
  // The extra variables replace the program's own of the same name (the child would read the first).
  const auto named = [](const std::string& entry, const std::string& other) {
    const size_t equals = entry.find('=');
    return equals != std::string::npos && other.compare(0, equals + 1, entry, 0, equals + 1) == 0;
  };
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(),
                     [&](const std::string& extra) { return named(extra, entry); }))
      environment.push_back(entry);
  }
  for (const std::string& e : extraEnvironment) environment.push_back(e);
  if (!std::getenv("DISPLAY")) environment.push_back("SDL_VIDEODRIVER=offscreen");
  std::vector<char*> envp, argv;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = words;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  TRun run;
  pid_t pid = 0;
  const auto t0 = TClock::now();
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wallMs = Ms(TClock::now() - t0);
  run.cpuMs = CpuMs(usage);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_DemoProcessStartToFirstFrameAndExit(benchmark::State& state) {
  const fs::path player = ProgramFolder() / "kestrune-player";
  const fs::path bare = ProgramFolder() / "kes_bench_bare_window";
  const fs::path demo = ProgramFolder().parent_path() / "games" / "demo.kes";
  if (!fs::exists(player) || !fs::exists(bare) || !fs::exists(demo)) {
    state.SkipWithError("kestrune-player, kes_bench_bare_window or games/demo.kes is not built");
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "kes-bench-start-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path box = pattern;
  fs::create_directories(box / "home");
  // Pass 0 paints and presents the first frame of the main loop; pass 1 quits.
  std::ofstream(box / "quit.txt") << "1 quit\n";
  const std::vector<std::string> playerEnvironment = {
      "HOME=" + (box / "home").string(), "XDG_DATA_HOME=" + (box / "data").string(),
      "XDG_CONFIG_HOME=" + (box / "config").string(), "KES_MESSAGEBOX_TO_LOG=1", "ALSOFT_DRIVERS=null",
      "KES_TEST_SCRIPT=" + (box / "quit.txt").string()};
  const std::vector<std::string> playerWords = {player.string(), "-w", "-nv", demo.string()};
  const std::vector<std::string> bareWords = {bare.string()};
  // Once each first: files in the page cache, the player's folders made.
  if (!RunProcess(playerWords, playerEnvironment).ok || !RunProcess(bareWords, {}).ok) {
    state.SkipWithError("the player or the bare window did not run to a clean end");
    fs::remove_all(box);
    return;
  }
  std::vector<double> wall, cpu, peak, bareWall, bareCpu;
  for (auto _ : state) {
    const TRun run = RunProcess(playerWords, playerEnvironment);
    const TRun anchor = RunProcess(bareWords, {});
    if (!run.ok || !anchor.ok) {
      state.SkipWithError("the player or the bare window did not run to a clean end");
      break;
    }
    state.SetIterationTime(run.wallMs / 1000.0);
    wall.push_back(run.wallMs);
    cpu.push_back(run.cpuMs);
    peak.push_back(run.peakMiB);
    bareWall.push_back(anchor.wallMs);
    bareCpu.push_back(anchor.cpuMs);
  }
  if (!wall.empty()) {
    state.counters["start_exit_ms"] = Median(wall);
    state.counters["bare_window_ms"] = Median(bareWall);
    state.counters["start_per_bare"] = Median(wall) / std::max(1e-9, Median(bareWall));
    state.counters["start_exit_cpu_ms"] = Median(cpu);
    state.counters["bare_window_cpu_ms"] = Median(bareCpu);
    state.counters["start_per_bare_cpu"] = Median(cpu) / std::max(1e-9, Median(bareCpu));
    state.counters["peak_rss_mib"] = *std::max_element(peak.begin(), peak.end());
  }
  fs::remove_all(box);
}
BENCHMARK(BM_DemoProcessStartToFirstFrameAndExit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchIterations(9));

}  // namespace

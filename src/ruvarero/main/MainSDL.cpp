#include "ruvarero/main/MainSDL.h"

#include <GL/glew.h>
#include <SDL.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "baselib/Timer.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsOGL.h"
#include "kscommon/FreetypeFont.h"
#include "kstables/GameIds.h"
#include "mmedialib/MovieFFMPEG.h"
#include "platform/DisplayConnection.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/QuitSignals.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/main/CommandLine.h"
#include "ruvarero/main/ConfigFile.h"
#include "ruvarero/main/MiniDumper.h"
#include "ruvarero/main/TestScript.h"
#include "ruvarero/world/Savegame.h"

namespace {

TShellState g_shell;
TMainLoopState g_loop;
TStartupSettings g_settings;
TTimer g_frameTimer;
uint32_t g_lastQuickRepeat = 0;
bool g_quickRepeatCalled = false;
// Why Init failed when a player can mend it (a game file that does not exist, or a folder or
// another non-file in its place); it takes the place of the box's general guess. Empty otherwise.
std::wstring g_initProblem;
// The game's messages.log once it is open ("" before): its folder is known only once the game is
// read, and with -lf the log goes to the file named there instead.
std::string g_messagesLog;

// Whether the log is in messages.log now: a file that stopped taking records (a full disk) was
// given up for standard error, and what it holds is not the log any more.
bool LogIsInMessagesLog() { return !g_messagesLog.empty() && GetLogFilePath() == g_messagesLog; }

// The volumes as the last main-loop pass left them, and the folder of config.ini, for a player that
// a lost display ends before its quit path has written them (the GL library's call on the dead
// connection may not come back in time): the display layer's last will writes them back then, as
// the quit path would have. Whichever claims the write first writes; the other leaves it.
struct TLastVolumes {
  std::wstring folder;  // set before known
  std::atomic<bool> known{false};
  std::atomic<bool> claimed{false};
  std::atomic<int> values[5] = {};
};
TLastVolumes g_lastVolumes;

constexpr int kDoubleClickMs = 450;
// Exit status of a player whose window system went away; the watchdog's grace for the quit path.
constexpr int kExitDisplayLost = 1;
constexpr int kDisplayLossGraceSeconds = 4;

// Puts a quit event into SDL's queue; SDL_PushEvent may be called from any thread.
void PushQuitEvent() {
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

void TakeMouseMotionEvent(const SDL_Event& e);

// While a cut-scene owns the main loop its event loop keeps the window flags and the mouse
// position; a scripted run's stray input is as foreign to it as to the main loop.
class TShellWindowState : public TMovieWindowState {
 public:
  bool IsForeignEvent(const SDL_Event& e) override { return IsUnscriptedTestEvent(e); }
  void SetWindowShown(bool shown) override { g_shell.windowShown = shown; }
  void SetMouseInside(bool inside) override { g_shell.mouseInside = inside; }
  void SetFocus(bool focus) override { g_shell.focus = focus; }
  void TakeMouseMotion(const SDL_Event& e) override { TakeMouseMotionEvent(e); }
};
TShellWindowState g_movieWindowState;

// The sleep that ends a painted pass: the rest of 5 ms with the focus, 50 ms without it.
int PassSleepMs(bool focus, int elapsedMs) {
  if (!focus) return 50;
  if (elapsedMs < 0) elapsedMs = 0;
  return elapsedMs < 5 ? 5 - elapsedMs : 0;
}

// SIGHUP, SIGINT and SIGTERM take the quit path (on the signals' helper thread).
void OnQuitSignal(int) { PushQuitEvent(); }

// Each main-loop pass keeps the volumes for the last will below.
void KeepVolumesForLastWill(THGameControl* game) {
  if (!game || !game->HasSoundSystem()) return;
  int v[5];
  game->GetVolumes(v);
  for (int i = 0; i < 5; ++i) g_lastVolumes.values[i].store(v[i]);
  g_lastVolumes.known.store(true);
}

// The last will of a lost display (on the thread that ends the process, the watchdog's or one that
// met the loss): the volumes written back, unless the quit path has begun to write them.
void WriteVolumesAsLastWill() {
  TLastVolumes& last = g_lastVolumes;
  if (!last.known.load() || last.claimed.exchange(true)) return;
  KES_LOG_WARNING("The player did not end within %d seconds of losing its display; the volumes are written back now",
                  kDisplayLossGraceSeconds);
  WriteVolumeTo(last.folder, last.values[0].load(), last.values[1].load(), last.values[2].load(),
                last.values[3].load(), last.values[4].load());
}

// Whatever noticed it first (event pumping, a GL call, the buffer swap), inside the Xlib call.
void OnDisplayLost(const std::string& display) {
  KES_LOG_ERROR("The connection to the display '%s' was lost. The player ends.", display);
  PushQuitEvent();
}

// SDL's shutdown at exit talks to the window system; after a lost connection it would wait for
// ever.
void QuitSdlAtExit() {
  if (!IsDisplayLost()) SDL_Quit();
}

// Test hook of test builds: KES_TEST_CRASH=segv|abort|fpe|bus makes the program fail at the named
// point (KES_TEST_CRASH_AT=early before the game's folders are known, otherwise right after).
void InjectCrashForTests(const char* point) {
#ifdef KES_CRASH_INJECTION
  const char* kind = std::getenv("KES_TEST_CRASH");
  if (!kind || !*kind) return;
  const char* at = std::getenv("KES_TEST_CRASH_AT");
  if (std::strcmp(at && *at ? at : "init", point) != 0) return;
  if (std::strcmp(kind, "segv") == 0) {
    // A real invalid write (not a null pointer, which the undefined-behaviour checker stops first).
    volatile int* nowhere = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(8));
    *nowhere = 1;
  }
  if (std::strcmp(kind, "fpe") == 0) raise(SIGFPE);
  if (std::strcmp(kind, "bus") == 0) raise(SIGBUS);
  if (std::strcmp(kind, "abort") == 0) std::abort();
#else
  (void)point;
#endif
}

// The messages wxWidgets logs while it makes the single-instance lock (its reasons for failing).
class TWxMessageCapture : public wxLog {
 public:
  std::string text;

 protected:
  void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
    if (!text.empty()) text += " ";
    text += message.utf8_string();
  }
};

// The single-instance lock cannot be made in the folder: the folder and the system's reason (or,
// for a folder that takes files, what the lock's maker reported) go to the log, to standard error
// (also when the log is a file) and into the message box.
void ReportInstanceLockFailure(const std::filesystem::path& folder, const std::string& lockerMessages) {
  std::string reason = PlatformFolderWriteProblem(folder);
  if (reason.empty()) reason = lockerMessages.empty() ? std::string("the lock file cannot be made or read") : lockerMessages;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  const std::string text =
      KesFormat("The player cannot make its single-instance lock in the folder '%s': %s.", PathText(folder), reason);
  KES_LOG_ERROR("%s", text);
  if (!GetLogFilePath().empty()) std::fprintf(stderr, "%s\n", text.c_str());
  ShowMessageBox(L"", FromUtf8(text));
}

// SDL's video drivers that show no window. When no window system answers, SDL quietly takes one
// of them, and the player would play where nobody sees it, for ever.
bool IsWindowlessVideoDriver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "evdev") == 0;
}

// SDL for timer, video, joystick, haptic and game controller; false with SDL's reason. Unless a
// video driver is chosen (SDL_VIDEODRIVER, as a run without a display may do on purpose), SDL may
// take only the drivers that show a window: a player that cannot show one says so and ends.
bool StartSdl(std::string& problem) {
  const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool windowsOnly = !(chosen && *chosen);
  if (windowsOnly) {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* name = SDL_GetVideoDriver(i);
      if (!name || IsWindowlessVideoDriver(name)) continue;
      if (!drivers.empty()) drivers += ',';
      drivers += name;
    }
    if (drivers.empty()) {
      problem = "SDL has no video driver that shows a window";
      return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  }
  bool started = SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) == 0;
  if (!started) {
    problem = SDL_GetError();
    if (windowsOnly) {
      const char* display = std::getenv("DISPLAY");
      problem += display && *display ? KesFormat(" (no window system answers; DISPLAY is '%s')", display)
                                     : std::string(" (no window system answers; DISPLAY is not set)");
    }
  }
  if (windowsOnly) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (started && SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
    problem = SDL_GetError();
    SDL_Quit();
    started = false;
  }
  return started;
}

// wxWidgets' conversion of file names, made the program's own: UTF-8, and any other byte kept as it
// is, so that the home folder reaches the system unchanged whatever its name and the locale.
wxMBConv& WxFileNameConversion() {
  static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conversion;
}

}  // namespace

TShellState& GetShellState() { return g_shell; }

void ConnectGameControl(THGameControl* game) {
  g_shell.gameControl = game;
  // A game that changes its hold time holds presses by the new time at once, also in the rest
  // of the pass that changed it.
  if (game) game->SetHoldTimeReceiver([](int ms) { g_shell.holdTime = ms; });
}

TMainLoopState& GetMainLoopState() { return g_loop; }
const TStartupSettings& GetStartupSettings() { return g_settings; }

void ShowMessageBox(const std::wstring& title, const std::wstring& text) {
  if (MessageBoxesGoToLog()) {
    KES_LOG_ERROR("Message box \"%s\": %s", title, text);
    return;
  }
  ::ShowMessageBox(ToUtf8(title), ToUtf8(text));
}

void setProcessDpiAware() {
  // Windows declares the process DPI-aware here; SDL's high-DPI window flag covers it on Linux.
}

std::string ReadFileToString(const char* path) {
  std::string out;
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

bool SetupCommandLine(int argc, char** argv, TCommandLine& parser) { return parser.Setup(argc, argv); }

void TerminateApplication() {
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  if (SDL_PushEvent(&quit) < 0) {
    KES_LOG_ERROR("SDL_QUIT event can't be pushed: %s\n", SDL_GetError());
    std::exit(1);
  }
}

bool IsQuickRepeat() {
  const uint32_t now = static_cast<uint32_t>(TTimer::Now());  // the game's clock (a test run's frame clock)
  const bool quick = g_quickRepeatCalled && now - g_lastQuickRepeat <= 300;
  g_quickRepeatCalled = true;
  g_lastQuickRepeat = now;
  return quick;
}

int SDL_main(int argc, char** argv) {
  // wxWidgets deletes the active log target when it starts and when it shuts down; the log's
  // own target is taken down before either happens, so wxWidgets never deletes it.
  CloseLog();
  wxInitializer wx;
  struct TCloseLogFirst {
    ~TCloseLogFirst() { CloseLog(); }
  } closeLogBeforeWx;
  TCommandLine parser;
  if (!SetupCommandLine(argc, argv, parser)) return -1;

  std::wstring logFile;
  if (argc >= 2 && parser.Found("lf", logFile)) OpenLogFile(PathBytesFromWide(logFile));

  wxString user = wxGetUserId();
  if (user.empty()) {
    const char* env = std::getenv("username");
    user = env ? wxString::FromUTF8(env) : wxString();
  }
  // The lock lies in the home folder (HOME, else the password database's), named as the system
  // names it: wxWidgets' own look-up of the folder gives up on a name that is not ASCII.
  wxConvFileName = &WxFileNameConversion();
  const std::filesystem::path home = PlatformHomeFolder();
  auto checker = std::make_unique<wxSingleInstanceChecker>();
  const wxString instanceName = wxString::FromUTF8(KesFormat("Kestrune Player-%s", user.utf8_string()));
  TWxMessageCapture lockMessages;
  wxLog* logTarget = wxLog::SetActiveTarget(&lockMessages);
  const bool locked = checker->Create(instanceName, wxString(home.c_str(), WxFileNameConversion()));
  wxLog::SetActiveTarget(logTarget);
  if (!locked) {
    // The lock file (in the home folder) could not be made or read: that is no second instance.
    checker.reset();
    ReportInstanceLockFailure(home, lockMessages.text);
    return -1;
  }
  if (checker->IsAnotherRunning()) {
    KES_LOG_ERROR("Application is already running!");
    ShowMessageBox(L"", L"The application is already running.");
    checker.reset();
    return -1;
  }

  g_shell.window = nullptr;
  g_shell.glContext = nullptr;
  // The quit signals are the program's own (SIGHUP too), installed once SDL is up.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window system that goes away while SDL opens it is a lost display like any later loss.
  InstallDisplayLossHandler(OnDisplayLost, kExitDisplayLost, kDisplayLossGraceSeconds);
  std::string sdlProblem;
  if (!StartSdl(sdlProblem)) {
    checker.reset();
    KES_LOG_ERROR("Unable to open SDL: %s", sdlProblem);
    // Said on standard error too when the log is a file (-lf): no box can show it without a display.
    if (!GetLogFilePath().empty()) std::fprintf(stderr, "Unable to open SDL: %s\n", sdlProblem.c_str());
    ShowMessageBox(L"SDL Init failed", L"Couldn't init SDL. App will quit now.");
    return -1;
  }
  WatchVideoDisplay();
  if (!InstallQuitSignals(OnQuitSignal)) KES_LOG_WARNING("The quit signals cannot be handled: %s", std::strerror(errno));
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  SetMovieWindowState(&g_movieWindowState);
  std::atexit(QuitSdlAtExit);
  InjectCrashForTests("early");

  if (!Init(argc, parser)) {
    checker.reset();
    KES_LOG_ERROR("Init failed, could not load game");
    const std::wstring cause =
        g_initProblem.empty() ? std::wstring(L"There is no game file or the game file is corrupted.") : g_initProblem;
    // The box sends the player to messages.log only while the log is there to view.
    ShowMessageBox(L"Init failed", L"Init failed, could not load game.\n" + cause +
                                       (LogIsInMessagesLog() ? L"\nFor more info view messages.log." : L""));
    ShutdownApplication(false);
    return -1;
  }

  // From here a lost display takes the quit path (the main loop's next pass), which writes the
  // volumes back, or the watchdog does when that path does not end; during start-up it ended the
  // process at once.
  g_lastVolumes.folder = TStandardPaths().GetConfigDir();
  KeepVolumesForLastWill(g_shell.gameControl);
  SetDisplayLossLastWill(WriteVolumesAsLastWill);
  SetDisplayLossEndsAtOnce(false);
  g_shell.windowShown = true;
  g_shell.mouseInside = true;
  g_shell.focus = true;
  g_loop.pendingMouseCodes.clear();
  g_shell.running = true;

  const std::string mappings = PathBytesFromWide(TStandardPaths().GetConfigDir()) + "gamecontrollerdb.txt";
  std::error_code ec;
  if (std::filesystem::is_regular_file(mappings, ec)) {
    if (SDL_RWops* rw = SDL_RWFromFile(mappings.c_str(), "rb")) {
      SDL_GameControllerAddMappingsFromRW(rw, 1);
      KES_LOG_INFO("Added Controller mappings from File %s", PathText(mappings));
    }
  }
  if (g_shell.gameControl) g_shell.gameControl->GetGameController()->AddConnectedControllers();

  while (g_shell.running) RunMainLoopIteration();

  checker.reset();
  return IsDisplayLost() ? kExitDisplayLost : 0;
}

bool Init(int argc, TCommandLine& parser) {
  SDL_StartTextInput();
  g_shell.windowFlags = kWindowFlagsBase;
  g_settings = TStartupSettings{};
  g_initProblem.clear();
  g_messagesLog.clear();
  TStartupSettings& s = g_settings;
  SetLogLevel(s.logLevel);

  if (argc >= 2) ApplyCommandLine(parser, s);
  SetUseLocalAppDataDir(s.useLocalDir);

  if (!s.cmdGameFile) LoadConfigFile(TStandardPaths().GetResourcesDir(false) + L"/config.ini", ConfigPlacesFor(s, true));
  SetLogLevel(s.logLevel);

  ConnectGameControl(new THGameControl());
  SetRuntimeMode(true);

  TTimer timer;
  std::error_code cwdError;
  const std::string startFolder = std::filesystem::current_path(cwdError).string();  // before the pre-load's chdir
  std::wstring password;
  if (!g_shell.gameControl->PreLoad(s.gameFile, password, true)) {
    KES_LOG_ERROR("Loading game from file '%s' failed!", s.gameFile);
    // What the player can mend is said on standard error too when the log is a file (-lf).
    g_initProblem = g_shell.gameControl->GetPreLoadProblem();
    if (!g_initProblem.empty() && !GetLogFilePath().empty())
      std::fprintf(stderr, "%s\n", ToUtf8(g_initProblem).c_str());
    return false;
  }
  const int preloadMs = timer.GetElapsed();
  timer.Start();

  TKesObjRef data = g_shell.gameControl->GetKestrune()->GetGameObject();
  const std::wstring company = data.GetString(TGameXML::GameCompanyName);
  const std::wstring gameName = data.GetString(TGameXML::GameGameName);
  const std::wstring fileName = WideFromPath(g_shell.gameControl->GetGamePath()->stem());
  g_shell.windowTitle = gameName.empty() ? fileName : gameName;
  SetConfigDirNames(company, gameName, fileName);
  const TStandardPaths paths;
  InitSavegameFolder(paths.GetSavegameDir());

  MiniDumper::SetDumpFolder(paths.GetLogFileDir());
  InjectCrashForTests("init");

  if (!s.cmdLogFile) {
    const std::string messagesLog = PathBytesFromWide(paths.GetLogFileDir()) + "messages.log";
    if (OpenLogFile(messagesLog)) g_messagesLog = messagesLog;
  }
  KES_LOG_MESSAGE("Engine Version: %s (Build %d from Build date: %s)", kEngineVersion, kEngineBuild,
                  kEngineBuildDate);
  KES_LOG_MESSAGE("Time needed for preloading game: %ld msec", preloadMs);
  // The temporary folders that players which were killed left behind go (never a running one's).
  const TStaleTempFolders stale = PlatformRemoveStaleTempFolders();
  for (const std::filesystem::path& folder : stale.removed)
    KES_LOG_MESSAGE("Removed the temporary folder '%s' of a run that has ended", PathText(folder));
  for (const std::filesystem::path& folder : stale.partly)
    KES_LOG_WARNING("The temporary folder '%s' of a run that has ended could not be removed whole", PathText(folder));
  // The scripted-run hooks (KES_TEST_FRAME_MS, KES_TEST_SEED, KES_TEST_SCRIPT, KES_TEST_HOLD_AT); a
  // malformed one stops the start-up.
  if (!SetupTestHooks(startFolder)) return false;
  HoldAtTestPoint("setup");

  LoadConfigFile(paths.GetConfigDir() + L"config.ini", ConfigPlacesFor(s, false));
  // The user's LogLevel acts too; a level given on the command line was protected from the file.
  SetLogLevel(s.logLevel);

  // Parental controls and the Windows version check pass on this platform.
  setProcessDpiAware();

  // Each step below that calls into SDL's video or GL first asks whether the window system is
  // still there; a lost one ends the start-up (and the process) before the call.
  if (!CheckDisplayConnection()) return false;

  if (!s.fullscreen && s.cmdResolution && s.resolutionMode != 3)
    KES_LOG_WARNING("The command line parameter 'resolution' can only be used in fullscreen mode. Parameter is ignored.");

  // A resolution without a picture in it (none, or a side below the smallest) is replaced by the
  // desktop's, written silently into the game so that everything that lays the game out uses it.
  SDL_DisplayMode desktop{};
  const bool haveDesktop = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
  if (!haveDesktop) desktop.w = desktop.h = 0;
  TPoint resolution = data.GetPoint(TGameXML::GameWindowResolution);
  ChooseGameResolution(resolution.x, resolution.y, desktop.w, desktop.h);
  if (resolution != data.GetPoint(TGameXML::GameWindowResolution))
    data.SetPoint(TGameXML::GameWindowResolution, resolution, TWriteMode::kSilent);
  if (!haveDesktop) {
    desktop.w = resolution.x;
    desktop.h = resolution.y;
  }
  auto* renderer = new TGraphicsOGL(nullptr, s.textureForWidescreen, data.GetBool(TGameXML::GameNearestNeighborInterpolation),
                                    data.GetInt(TGameXML::GamePicBufferSize), data.GetInt(TGameXML::GamePreloadPicThreads),
                                    data.GetInt(TGameXML::GamePreloadedPicBufferSize), s.fullscreen, s.resizable,
                                    s.textureCompression, true, resolution.x, resolution.y, s.windowSize[0],
                                    s.windowSize[1]);
  g_shell.graphics = renderer;
  SetGraphicsInterface(renderer);

  THGameControl* game = g_shell.gameControl;
  game->SetVolumes(s.musicVolume, s.soundVolume, s.speechVolume, s.movieVolume, s.globalVolume);
  if (s.soundsDisabled) game->SetSoundDisabled(true);
  if (s.videosDisabled) game->SetVideosEnabled(false);

  g_shell.gameResolution[0] = resolution.x;
  g_shell.gameResolution[1] = resolution.y;
  g_shell.gameRect = TRect{0, 0, resolution.x, resolution.y};
  g_shell.holdTime = data.GetInt(TGameXML::GameHoldTime);
  ChooseWindowSize(s, resolution.x, resolution.y, desktop.w, desktop.h, g_shell.windowSize[0], g_shell.windowSize[1],
                   g_shell.windowFlags);
  // A window size of config.ini or the command line that no window can have is the player's
  // setting, not the game's: it gives way to the game's size.
  FitWindowSize(g_shell.windowSize[0], g_shell.windowSize[1], resolution.x, resolution.y, desktop.w, desktop.h,
                kMaximumWindowSide, kMaximumWindowSide);

  if (!CreateWindowGL(g_shell.windowSize[0], g_shell.windowSize[1], resolution.x, resolution.y, s.brightness)) {
    KES_LOG_ERROR("Unable to open screen surface.");
    return false;
  }
  if (!CheckDisplayConnection()) return false;
  SDL_DisableScreenSaver();
  SDL_ShowCursor(SDL_DISABLE);
  HoldAtTestPoint("window");

  if (!CheckDisplayConnection()) return false;
  if (!game->LoadAndInitGame(s.gameFile, password, s.language, true)) return false;
  KES_LOG_MESSAGE("Time needed for loading game: %ld msec", timer.GetElapsed());
  HoldAtTestPoint("loaded");
  if (!CheckDisplayConnection()) return false;
  game->RegisterOnGame();

  // The intro, unless config.ini says Intro = No (PlayVideo refuses it when videos are disabled).
  if (s.intro) {
    const TKesObjRef gameObject = game->GetKestrune()->GetGameObject();
    game->TMasterControl::PlayVideo(WideFromPath(gameObject.GetPath(TGameXML::GameIntro)),
                                    gameObject.GetBool(TGameXML::GameFullScreenIntro), kVideoSoundsStopped);
  }
  if (!CheckDisplayConnection()) return false;
  if (s.savegame >= 0) {
    // A savegame that does not load leaves the game at its start.
    if (!game->LoadSavegameAtStart(s.savegame)) {
      game->ShowCurrentScene();
      game->RunStartAction();
    }
  } else {
    game->ShowCurrentScene();
    game->RunStartAction();
  }
  HoldAtTestPoint("started");
  return true;
}

bool CreateWindowGL(int width, int height, int gameWidth, int gameHeight, int brightness) {
  const float factor = static_cast<float>(brightness) / 100.0f;
  BeginMemoryCheckpoint(L"GL Window");
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);

  HoldAtTestPoint("create-window");
  if (!CheckDisplayConnection()) return false;
  g_shell.window = SDL_CreateWindow(ToUtf8(g_shell.windowTitle).c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, width, height, g_shell.windowFlags);
  if (!g_shell.window) {
    KES_LOG_ERROR("problem with SDL_SetVideoMode (%d, %d): %s. Make sure your screen color depth is set to 32 bit.",
                  width, height, SDL_GetError());
    return false;
  }
  WatchWindowDisplay(g_shell.window);
  SetGLWindow(g_shell.window);
  HoldAtTestPoint("create-context");
  if (!CheckDisplayConnection()) return false;
  g_shell.glContext = SDL_GL_CreateContext(g_shell.window);
  if (!g_shell.glContext) {
    KES_LOG_ERROR("problem with initialization of graphics interface: %s", SDL_GetError());
    return false;
  }
  if (!CheckDisplayConnection()) return false;
  SDL_GL_SetSwapInterval(1);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  SetTexturePageSize(maxSize > 4096 ? 4096 : (maxSize > 0 ? maxSize : 2048));
  EndMemoryCheckpoint();

  int surfaceWidth = width, surfaceHeight = height;
  SDL_GL_GetDrawableSize(g_shell.window, &surfaceWidth, &surfaceHeight);
  // A window beyond the largest viewport that the context offers cannot be drawn: it gives way to
  // the game's size (or the desktop's).
  GLint viewportLimit[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimit);
  if (viewportLimit[0] > 0 && viewportLimit[1] > 0 &&
      (surfaceWidth > viewportLimit[0] || surfaceHeight > viewportLimit[1])) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop.w = desktop.h = 0;
    int fitWidth = surfaceWidth, fitHeight = surfaceHeight;
    FitWindowSize(fitWidth, fitHeight, gameWidth, gameHeight, desktop.w, desktop.h, viewportLimit[0],
                  viewportLimit[1]);
    SDL_SetWindowSize(g_shell.window, fitWidth, fitHeight);
    SDL_SetWindowPosition(g_shell.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    g_shell.windowSize[0] = fitWidth;
    g_shell.windowSize[1] = fitHeight;
    SDL_GL_GetDrawableSize(g_shell.window, &surfaceWidth, &surfaceHeight);
  }
  HoldAtTestPoint("init-renderer");
  if (!CheckDisplayConnection()) return false;
  if (!g_shell.graphics ||
      !g_shell.graphics->Init(surfaceWidth, surfaceHeight, gameWidth, gameHeight, g_shell.gameRect)) {
    KES_LOG_ERROR("problem with initialization of graphics interface: %s", SDL_GetError());
    if (width != gameWidth || height != gameHeight)
      KES_LOG_ERROR(
          "Make sure graphics driver is up-to-date. If this does not work disabling wide-screen support could help.");
    return false;
  }
  EndMemoryCheckpoint();

  if (!CheckDisplayConnection()) return false;
  int r = 0, g = 0, b = 0, a = 0, depth = 0, doubleBuffer = 0, accelerated = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
  SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &accelerated);
  KES_LOG_MESSAGE("red, green, blue, alpha, depth size: <%d, %d, %d, %d, %d>, doublebuffer <%d>, accelerated <%d>", r,
                  g, b, a, depth, doubleBuffer, accelerated);

  if (factor != 1.0f && SDL_SetWindowBrightness(g_shell.window, factor) != 0)
    KES_LOG_ERROR("Unable to set brightness: %s", SDL_GetError());
  return true;
}

void ShutdownApplication(bool writeVolumes) {
  HoldAtTestPoint("quit");
  MarkShutdownStarted();
  if (THGameControl* game = g_shell.gameControl) {
    if (game->HasSoundSystem() && writeVolumes && !g_lastVolumes.claimed.exchange(true)) {
      int v[5];
      game->GetVolumes(v);
      WriteVolume(v[0], v[1], v[2], v[3], v[4]);
    }
    TKestrune* database = game->GetKestrune();
    g_shell.gameControl = nullptr;
    delete game;
    // The game control closed its scripting before the database goes.
    delete database;
  }
  if (g_shell.graphics) {
    FreeFreetypeDrawBuffers();  // the text drawing's buffers go with the renderer's context
    g_shell.graphics->ClearSpriteCache();
    delete g_shell.graphics;
    g_shell.graphics = nullptr;
    SetGraphicsInterface(nullptr);
  }
  // Without the window system the context and the window are not taken down: destroying a
  // window waits for the server's answer.
  const bool displayLost = IsDisplayLost();
  if (g_shell.glContext) {
    if (!displayLost) SDL_GL_DeleteContext(g_shell.glContext);
    g_shell.glContext = nullptr;
  }
  if (g_shell.window) {
    SetGLWindow(nullptr);
    if (!displayLost) SDL_DestroyWindow(g_shell.window);
    g_shell.window = nullptr;
  }
  DoneFreetypeLibrary();
  StopDisplayWatch();
  CloseLog();
}

namespace {

THGameControl* Game() { return g_shell.gameControl; }

void GiveMouseCode(int code) { g_loop.pendingMouseCodes.push_back(code); }

// The mouse position in game coordinates, from a motion event in window coordinates; a pointer
// outside the game's rectangle is put back on its edge.
void TakeMouseMotionEvent(const SDL_Event& e) {
  const TRect& r = g_shell.gameRect;
  if (r.width <= 0 || r.height <= 0) return;
  int x = e.motion.x - r.x, y = e.motion.y - r.y;
  int cx = x < 0 ? 0 : (x > r.width - 1 ? r.width - 1 : x);
  int cy = y < 0 ? 0 : (y > r.height - 1 ? r.height - 1 : y);
  if ((cx != x || cy != y) && g_shell.window) SDL_WarpMouseInWindow(g_shell.window, r.x + cx, r.y + cy);
  g_loop.mousePosition.x = static_cast<int>(static_cast<double>(cx) / r.width * g_shell.gameResolution[0]);
  g_loop.mousePosition.y = static_cast<int>(static_cast<double>(cy) / r.height * g_shell.gameResolution[1]);
}

void HandleEvent(const SDL_Event& e) {
  if (IsUnscriptedTestEvent(e)) return;
  THGameControl* game = Game();
  switch (e.type) {
    case SDL_QUIT:
      g_shell.running = false;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
          g_shell.windowShown = true;
          break;
        case SDL_WINDOWEVENT_HIDDEN:
          g_shell.windowShown = false;
          break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (g_shell.graphics)
            g_shell.graphics->ResizeScene(e.window.data1, e.window.data2, g_shell.gameResolution[0],
                                          g_shell.gameResolution[1], g_shell.gameRect);
          break;
        case SDL_WINDOWEVENT_ENTER:
          g_shell.mouseInside = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          g_shell.mouseInside = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          g_shell.focus = true;
          if (game) game->SetSoundMute(false);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          g_shell.focus = false;
          if (game) game->SetSoundMute(true);
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & (KMOD_LALT | KMOD_RALT)) && g_shell.graphics)
        g_shell.graphics->ToggleFullscreen();
      if (game) game->OnKeyEvent(eEvtKeyDown, L"", e.key.keysym.sym, e.key.keysym.mod);
      break;
    case SDL_KEYUP:
      if (game) game->OnKeyEvent(eEvtKeyUp, L"", e.key.keysym.sym, e.key.keysym.mod);
      break;
    case SDL_TEXTINPUT:
      if (game) game->OnKeyEvent(eEvtKeyTextInput, FromUtf8(e.text.text), 0, 0);
      break;
    case SDL_MOUSEMOTION:
      TakeMouseMotionEvent(e);
      break;
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
      if (e.button.button == SDL_BUTTON_LEFT) {
        if (ctrl) {
          GiveMouseCode(eEvtMouseRightButtonDown);
        } else {
          g_loop.leftHeld = true;
          g_loop.pressTimer.Start();
          GiveMouseCode(eEvtMouseLeftButtonDown);
        }
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        GiveMouseCode(eEvtMouseRightButtonDown);
      } else if (e.button.button == SDL_BUTTON_MIDDLE) {
        GiveMouseCode(eEvtMouseMiddleButtonDown);
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
      if (e.button.button == SDL_BUTTON_LEFT) {
        if (ctrl) {
          GiveMouseCode(eEvtMouseRightButtonUp);
        } else {
          g_loop.leftHeld = false;
          int code = eEvtMouseLeftButtonUp;
          if (g_loop.pressTimer.GetElapsed() >= g_shell.holdTime) {
            code = eEvtMouseLeftButtonHold;
          } else {
            if (g_loop.clicked && g_loop.clickTimer.GetElapsed() < kDoubleClickMs)
              code = eEvtMouseLeftButtonDoubleClick;
            g_loop.clicked = true;
            g_loop.clickTimer.Start();
          }
          GiveMouseCode(code);
        }
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        GiveMouseCode(eEvtMouseRightButtonUp);
      } else if (e.button.button == SDL_BUTTON_MIDDLE) {
        GiveMouseCode(eEvtMouseMiddleButtonUp);
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      if (e.wheel.y > 0) GiveMouseCode(eEvtMouseWheelUp);
      else if (e.wheel.y < 0) GiveMouseCode(eEvtMouseWheelDown);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (game && e.caxis.axis <= 5) game->OnControllerAxis(e.caxis.axis, e.caxis.value, e.caxis.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (game) game->OnControllerButtonDown(e.cbutton.button, e.cbutton.which);
      break;
    case SDL_CONTROLLERBUTTONUP:
      if (game) game->OnControllerButtonUp(e.cbutton.button, e.cbutton.which);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (game) game->GetGameController()->AddGameController(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (game) game->GetGameController()->RemoveGameController(e.cdevice.which);
      break;
    default:
      break;
  }
}

}  // namespace

void RunMainLoopIteration() {
  if (!g_shell.running) return;
  BeginTestPass();
  THGameControl* game = Game();
  if (game && game->IsVideoPlaying() && !IsDisplayLost()) {
    NoteTestPassPacing("a cut-scene video takes the pass");
    // The movie takes SDL's quit event for itself (closing the window skips it); a quit signal
    // of the session still ends the program: its quit event is posted again for the next pass.
    if (!game->UpdateVideo() && QuitSignalReceived() != 0) PushQuitEvent();
    if (!IsDisplayLost()) return;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);

  bool shutdown = false;
  if (IsDisplayLost()) {
    // The window system is gone: leave as on a quit event, without another frame.
    g_shell.running = false;
  } else if (!g_shell.windowShown) {
    NoteTestPassPacing("the window is hidden: no update, no painting, a wait for the next event");
    // With the frame clock of a scripted run on, no pass waits for an event: the run's inputs enter
    // at the start of a pass. Without the frame clock a scripted run waits here as any run does.
    if (!IsTestFrameClockOn()) SDL_WaitEvent(nullptr);
  } else {
    g_frameTimer.Start();
    // Right stick: the mouse may reach the game width and height themselves.
    const TPoint velocity = TGameController::GetMouseMoveVelocity();
    g_loop.mouseVelocity[0] = velocity.x;
    g_loop.mouseVelocity[1] = velocity.y;
    TPoint& m = g_loop.mousePosition;
    m.x += g_loop.mouseVelocity[0];
    m.y += g_loop.mouseVelocity[1];
    m.x = m.x < 0 ? 0 : (m.x > g_shell.gameResolution[0] ? g_shell.gameResolution[0] : m.x);
    m.y = m.y < 0 ? 0 : (m.y > g_shell.gameResolution[1] ? g_shell.gameResolution[1] : m.y);
    // Left stick: the current character walks (unless a cut-scene runs).
    if (game) game->WalkCurrentCharacterByStick();

    if (game) {
      game->DispatchMouseEvent(eEvtMouseMove, m);
      if (g_loop.leftHeld && g_loop.pressTimer.GetElapsed() >= g_shell.holdTime) {
        g_loop.leftHeld = false;
        game->DispatchMouseEvent(eEvtMouseLeftButtonHolding, m);
      }
      // A scene switch that ended in the last pass drops the mouse codes of this one.
      if (!game->TakeIgnoreMouseEventFlag())
        for (int code : g_loop.pendingMouseCodes) game->DispatchMouseEvent(code, m);
      g_loop.pendingMouseCodes.clear();
      game->Update();
      KeepVolumesForLastWill(game);
      game->Paint(true);
      if (game->IsQuitRequested() || IsDisplayLost()) {
        g_shell.running = false;
        shutdown = true;
      }
    }
    if (!shutdown) {
      const int sleepMs = PassSleepMs(g_shell.focus, g_frameTimer.GetElapsed());
      NoteTestPassPacing(g_shell.focus ? "painted with the focus" : "painted without the focus", sleepMs);
      // A scripted run's frame clock stands for the time a pass takes: no pass waits.
      if (!IsTestFrameClockOn() && sleepMs > 0) SDL_Delay(static_cast<Uint32>(sleepMs));
    }
  }
  if (g_shell.running) return;
  ShutdownApplication(true);
  if (!IsDisplayLost()) SDL_Quit();
}

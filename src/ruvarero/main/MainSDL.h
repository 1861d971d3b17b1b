// The program's entry and exit and its main loop: SDL_main (command line, single instance, SDL,
// initialisation, controller mappings, the loop), Init (settings from defaults, config.ini and
// the command line; game control, pre-load, log, renderer, window, game), the main loop pass,
// the window with its OpenGL context, and the shutdown. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "baselib/Timer.h"
#include "datastruct/ObjectId.h"
#include "ruvarero/main/StartupSettings.h"

struct SDL_Window;
class THGameControl;
class TCommandLine;
class TGraphicsInterface;

// The process-wide state of the application shell.
struct TShellState {
  bool running = true;
  unsigned windowFlags = kWindowFlagsBase;
  int windowSize[2] = {1280, 720};
  int gameResolution[2] = {1280, 720};
  TRect gameRect{0, 0, 1280, 720};
  int holdTime = 0;
  std::wstring windowTitle = L"Kestrune Player";
  THGameControl* gameControl = nullptr;
  TGraphicsInterface* graphics = nullptr;
  SDL_Window* window = nullptr;
  void* glContext = nullptr;
  bool windowShown = false;
  bool mouseInside = false;
  bool focus = false;
};

// The state of the main loop between passes.
struct TMainLoopState {
  // The mouse codes of the buttons and the wheel taken from the queue in this pass, in their
  // order: a press and its release within one pass both reach the game.
  std::vector<int> pendingMouseCodes;
  TPoint mousePosition;
  bool leftHeld = false;
  TTimer pressTimer;  // since the last left press (holds)
  TTimer clickTimer;  // since the last left click (double clicks)
  bool clicked = false;  // a left click was made: only a click after one can be a double click
  int characterAxes[2] = {0, 0};
  bool characterStop = false;
  int mouseVelocity[2] = {0, 0};
};

TShellState& GetShellState();
// Makes the game the shell's game control; its changes of GameHoldTime become the hold time.
void ConnectGameControl(THGameControl* game);
TMainLoopState& GetMainLoopState();

extern "C" int SDL_main(int argc, char** argv);
bool SetupCommandLine(int argc, char** argv, TCommandLine& parser);
bool Init(int argc, TCommandLine& parser);
void ShutdownApplication(bool writeVolumes);
void TerminateApplication();
void RunMainLoopIteration();
bool CreateWindowGL(int width, int height, int gameWidth, int gameHeight, int brightness);
bool IsQuickRepeat();
void setProcessDpiAware();
std::string ReadFileToString(const char* path);
// The player's error box; a headless run (KES_MESSAGEBOX_TO_LOG=1) logs the text instead.
void ShowMessageBox(const std::wstring& title, const std::wstring& text);

// The settings start-up gathered (read by tests after Init).
const TStartupSettings& GetStartupSettings();

// The start-up settings of the player, gathered from built-in defaults, config.ini (read twice)
// and the command line, in increasing priority. A setting given on the command line is final:
// config.ini gets no place to store it (texture compression is the exception).
#pragma once

#include <string>

#include "ruvarero/main/ConfigFile.h"

class TCommandLine;

struct TStartupSettings {
  std::wstring gameFile;
  bool fullscreen = true;
  bool resizable = false;
  bool textureCompression = false;
  bool soundsDisabled = false;
  bool videosDisabled = false;
  int resolutionMode = 1;  // 0 game, 1 auto, 2 desktop, 3 explicit size
  int windowSize[2] = {1280, 720};
  bool textureForWidescreen = true;
  int logLevel = 10000;
  int savegame = -1;
  std::wstring language;
  bool useLocalDir = true;
  bool intro = true;
  int musicVolume = 100;
  int soundVolume = 100;
  int speechVolume = 100;
  int movieVolume = 100;
  int globalVolume = 100;
  int brightness = 100;

  // What the command line fixed.
  bool cmdGameFile = false;
  bool cmdFullscreen = false;
  bool cmdResizable = false;
  bool cmdResolution = false;
  bool cmdTextureForWidescreen = false;
  bool cmdLogLevel = false;
  bool cmdLogFile = false;
  bool cmdSavegame = false;
  bool cmdLanguage = false;
  bool cmdUseLocalDir = false;
};

// Reads the parser's answers into the settings (with two or more arguments), logging the
// "Invalid value for command line parameter ..." warnings.
void ApplyCommandLine(const TCommandLine& commandLine, TStartupSettings& settings);

// The places that a config.ini read may fill: none for the settings from the command line, and
// the game file only when allowed (the resources folder's file).
TConfigPlaces ConfigPlacesFor(TStartupSettings& settings, bool withGameFile);

// Window flags of SDL that start-up passes to window creation.
constexpr unsigned kWindowFlagsBase = 0x2006;  // OpenGL, shown, high-DPI
constexpr unsigned kWindowFlagFullscreen = 0x1;
constexpr unsigned kWindowFlagResizable = 0x20;

// The window size and flags for the game's resolution and the desktop size (steps 19 and 20
// of the initialisation): the game resolution is used unless an explicit size was given; full
// screen takes the desktop size in desktop mode, or in auto mode on a desktop wider than 3:2.
void ChooseWindowSize(const TStartupSettings& settings, int gameWidth, int gameHeight, int desktopWidth,
                      int desktopHeight, int& windowWidth, int& windowHeight, unsigned& windowFlags);

// The largest window side that SDL makes (the smallest side of a window and of a game's
// resolution is the renderer's kMinimumScreenSide). What the GL context offers is only known once
// the window exists: CreateWindowGL checks that.
constexpr int kMaximumWindowSide = 16384;

// Whether width x height has no side below the renderer's kMinimumScreenSide and none beyond the
// maximum.
bool IsUsableScreenSize(int width, int height, int maxWidth, int maxHeight);

// The game's resolution to run at: its own unless a side is below the smallest, else the
// desktop's (else the default window size), with a warning that names both.
void ChooseGameResolution(int& width, int& height, int desktopWidth, int desktopHeight);

// Keeps the window size when it is usable within maxWidth x maxHeight; else the game's size
// takes its place, else the desktop's (else the default window size), with a warning that names
// the size refused. False when the size was replaced.
bool FitWindowSize(int& width, int& height, int gameWidth, int gameHeight, int desktopWidth, int desktopHeight,
                   int maxWidth, int maxHeight);

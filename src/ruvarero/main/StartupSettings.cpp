/*
 * Turns the parsed command line into start-up settings, decides which settings a config.ini read
 * may still fill, and picks usable game and window sizes. ApplyCommandLine sets both the values
 * and their cmd flags. ConfigPlacesFor reads those flags, so a config read cannot overwrite a
 * value the command line fixed. ChooseGameResolution, ChooseWindowSize and FitWindowSize work out
 * the sizes and log a warning whenever they replace one. The size checks all rest on
 * IsUsableScreenSize: no side below kMinimumScreenSide and none above the given limits.
 */
#include "ruvarero/main/StartupSettings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/Utilities.h"
#include "graphicslib/GraphicsInterface.h"
#include "ruvarero/main/CommandLine.h"

namespace {

// Both sides are lowered before comparing, so "DESKTOP", "desktop" and "Desktop" all match
// L"Desktop".
bool EqualsNoCase(const std::wstring& a, const wchar_t* b) { return ToLower(a) == ToLower(b); }

// "true"/"false" without regard to case.
bool ParseTrueFalse(const std::wstring& text, bool& value) {
  // Any other text, such as "1" or "yes", returns false and leaves value as it was, so the setting
  // keeps its earlier value.
  if (EqualsNoCase(text, L"true")) {
    value = true;
    return true;
  }
  if (EqualsNoCase(text, L"false")) {
    value = false;
    return true;
  }
  return false;
}

}  // namespace

void ApplyCommandLine(const TCommandLine& cl, TStartupSettings& s) {
  // A command line with only the program name applies nothing, and every cmd flag stays false.
  if (cl.ArgCount() < 2) return;
  if (cl.GetParamCount() > 0) {
    // The first positional parameter is the game file; the flag keeps config.ini from replacing
    // it.
    s.gameFile = cl.GetParam(0);
    s.cmdGameFile = true;
  }
  if (cl.Found("w")) {
    s.fullscreen = false;
    s.cmdFullscreen = true;
  }
  if (cl.Found("re")) {
    s.resizable = true;
    s.cmdResizable = true;
  }
  if (cl.Found("tc")) s.textureCompression = true;
  if (cl.Found("ns")) s.soundsDisabled = true;
  if (cl.Found("nv")) s.videosDisabled = true;

  std::wstring value;
  if (cl.Found("r", value)) {
    // The flag is set before the value is checked. An unrecognised value therefore only logs, and
    // config.ini still loses the resolution mode and the window size.
    s.cmdResolution = true;
    int32_t w = 0, h = 0;
    if (EqualsNoCase(value, L"Desktop")) {
      s.resolutionMode = 2;
    } else if (EqualsNoCase(value, L"Game")) {
      s.resolutionMode = 0;
    } else if (EqualsNoCase(value, L"Auto")) {
      s.resolutionMode = 1;
    } else if (ParseSizeString(value, w, h)) {
      s.windowSize[0] = w;
      s.windowSize[1] = h;
      s.resolutionMode = 3;
    } else {
      KES_LOG_WARNING("Invalid value for command line parameter 'resolution'.");
    }
  }
  if (cl.Found("utw", value)) {
    // As with the resolution, an invalid value still fixes the setting: it keeps its default, and
    // config.ini cannot change it.
    s.cmdTextureForWidescreen = true;
    if (!ParseTrueFalse(value, s.textureForWidescreen))
      KES_LOG_WARNING("Invalid value for command line parameter 'usetexforwidescreen'.");
  }
  if (cl.Found("ll", value)) {
    s.cmdLogLevel = true;
    if (EqualsNoCase(value, L"Error")) s.logLevel = kLogError;
    else if (EqualsNoCase(value, L"Warning")) s.logLevel = kLogWarning;
    else if (EqualsNoCase(value, L"Info")) s.logLevel = kLogInfo;
    else KES_LOG_WARNING("Invalid value for command line parameter 'loglevel'.");
  }
  // Only the fact that a log file was named is recorded here; the value itself is not stored in
  // the settings.
  if (cl.Found("lf", value)) s.cmdLogFile = true;
  long number = 0;
  if (cl.Found("s", number)) {
    s.cmdSavegame = true;
    // A number outside the 32-bit range becomes -1, the built-in default, rather than being cut
    // down to a wrapped value.
    s.savegame = number < INT32_MIN || number > INT32_MAX ? -1 : static_cast<int>(number);
  }
  if (cl.Found("l", value)) {
    s.cmdLanguage = true;
    s.language = value;
  }
  if (cl.Found("uld", value)) {
    s.cmdUseLocalDir = true;
    if (!ParseTrueFalse(value, s.useLocalDir))
      KES_LOG_WARNING("Invalid value for command line parameter 'uselocaldir'.");
  }
}

TConfigPlaces ConfigPlacesFor(TStartupSettings& s, bool withGameFile) {
  // A null place means a config read leaves that setting alone. The savegame never comes from
  // config.ini, and the game file comes from it only when the caller allows it.
  TConfigPlaces p;
  p.gameFile = withGameFile && !s.cmdGameFile ? &s.gameFile : nullptr;
  p.fullscreen = s.cmdFullscreen ? nullptr : &s.fullscreen;
  p.resizable = s.cmdResizable ? nullptr : &s.resizable;
  p.intro = &s.intro;
  p.resolutionMode = s.cmdResolution ? nullptr : &s.resolutionMode;
  p.textureForWidescreen = s.cmdTextureForWidescreen ? nullptr : &s.textureForWidescreen;
  // The window size shares the resolution's flag: an explicit "-r" value of either kind fixes
  // both.
  p.windowSize = s.cmdResolution ? nullptr : s.windowSize;
  p.logLevel = s.cmdLogLevel ? nullptr : &s.logLevel;
  p.savegame = nullptr;
  p.language = s.cmdLanguage ? nullptr : &s.language;
  p.musicVolume = &s.musicVolume;
  p.soundVolume = &s.soundVolume;
  p.speechVolume = &s.speechVolume;
  p.movieVolume = &s.movieVolume;
  p.globalVolume = &s.globalVolume;
  p.brightness = &s.brightness;
  p.textureCompression = &s.textureCompression;  // config.ini overrides the switch
  return p;
}

// Worked example: mode 1 (auto), full screen, desktop 1920x1080. The ratio is 1.78, above 1.5, so
// the window takes the desktop size. On a 1280x1024 desktop the ratio is 1.25, so the window keeps
// the game size. Mode 3 keeps the explicit size even in full screen.
void ChooseWindowSize(const TStartupSettings& s, int gameWidth, int gameHeight, int desktopWidth, int desktopHeight,
                      int& windowWidth, int& windowHeight, unsigned& windowFlags) {
  windowWidth = s.windowSize[0];
  windowHeight = s.windowSize[1];
  if (s.resolutionMode != 3) {
    windowWidth = gameWidth;
    windowHeight = gameHeight;
  }
  windowFlags = kWindowFlagsBase;
  if (s.fullscreen) {
    windowFlags |= kWindowFlagFullscreen;
    // The height guard keeps a zero desktop height from dividing by zero; such a desktop counts as
    // not wide.
    bool wide = desktopHeight > 0 && static_cast<double>(desktopWidth) / desktopHeight > 1.5;
    if (s.resolutionMode == 2 || (s.resolutionMode == 1 && wide)) {
      windowWidth = desktopWidth;
      windowHeight = desktopHeight;
    }
  }
  if (s.resizable) windowFlags |= kWindowFlagResizable;
}

namespace {

// The window size of the built-in settings: the last resort when neither the game's size nor the
// desktop's can be used.
constexpr int kDefaultWidth = TStartupSettings{}.windowSize[0];
constexpr int kDefaultHeight = TStartupSettings{}.windowSize[1];

}  // namespace

bool IsUsableScreenSize(int width, int height, int maxWidth, int maxHeight) {
  return width >= kMinimumScreenSide && height >= kMinimumScreenSide && width <= maxWidth && height <= maxHeight;
}

void ChooseGameResolution(int& width, int& height, int desktopWidth, int desktopHeight) {
  // A large resolution is the renderer's to meet (beyond its texture size it draws without
  // frame buffers); one without a picture in it is replaced.
  constexpr int kAny = std::numeric_limits<int>::max();
  // With no upper limit, only the minimum side is checked here, so a very large resolution is
  // kept.
  if (IsUsableScreenSize(width, height, kAny, kAny)) return;
  const bool desktop = IsUsableScreenSize(desktopWidth, desktopHeight, kAny, kAny);
  const int newWidth = desktop ? desktopWidth : kDefaultWidth;
  const int newHeight = desktop ? desktopHeight : kDefaultHeight;
  KES_LOG_WARNING("The game's resolution %dx%d cannot be shown (each side must be at least %d pixels); the %s size, "
                  "%dx%d, is used instead.",
                  width, height, kMinimumScreenSide, desktop ? "desktop's" : "default", newWidth, newHeight);
  width = newWidth;
  height = newHeight;
}

bool FitWindowSize(int& width, int& height, int gameWidth, int gameHeight, int desktopWidth, int desktopHeight,
                   int maxWidth, int maxHeight) {
  // When the size is refused, the candidates are tried in order and the first usable one wins.
  // Example: 20000x720 with a 16384 limit falls back to a 1280x720 game size, and the function
  // returns false.
  if (IsUsableScreenSize(width, height, maxWidth, maxHeight)) return true;
  const struct {
    const char* name;
    int width, height;
  } candidates[] = {{"the game's size", gameWidth, gameHeight},
                    {"the desktop's size", desktopWidth, desktopHeight},
                    {"the default size", kDefaultWidth, kDefaultHeight}};
  // When none of them fits, the game's size cut down to the limits.
  const char* name = "the largest size that fits";
  // The std::max keeps clamp's upper bound from falling below its lower bound, which clamp
  // requires. With a limit below the minimum, the side becomes kMinimumScreenSide.
  int newWidth = std::clamp(gameWidth, kMinimumScreenSide, std::max(kMinimumScreenSide, maxWidth));
  int newHeight = std::clamp(gameHeight, kMinimumScreenSide, std::max(kMinimumScreenSide, maxHeight));
  for (const auto& c : candidates) {
    if (!IsUsableScreenSize(c.width, c.height, maxWidth, maxHeight)) continue;
    name = c.name;
    newWidth = c.width;
    newHeight = c.height;
    break;
  }
  KES_LOG_WARNING("The window size %dx%d cannot be used (it must be from %dx%d to %dx%d pixels); %s, %dx%d, is used "
                  "instead.",
                  width, height, kMinimumScreenSide, kMinimumScreenSide, maxWidth, maxHeight, name, newWidth,
                  newHeight);
  width = newWidth;
  height = newHeight;
  // The result is false even though width and height now hold a usable replacement, so the caller
  // can tell that its size was refused.
  return false;
}

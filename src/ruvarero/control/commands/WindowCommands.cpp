// The window, cursor and screenshot commands: each forwards to the renderer, the game control or
// SDL's window, converting between game coordinates, window pixels and brightness percentages.
#include <SDL.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"
#include "kscommon/scripting/command.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/commands/ControlCommands.h"

namespace {

// Group under which AddCommandToGroup files every command built in this file.
constexpr const wchar_t* kGroup = L"KesPlayerCmds";

// ---- createScreenshot ----

// The frame of the game viewport as a picture whose first row is the top row of the window.
bool GrabFrame(TGraphicsInterface& g, TPictureIO& picture) {
  // Reads the frame into a temporary picture. Only a grab that has non-null pixels, three bytes
  // per pixel and a positive size is accepted; anything else returns false and leaves picture
  // untouched.
  TPictureMEM grabbed;
  if (!g.ReadPixels(grabbed) || !grabbed.GetPixels() || grabbed.GetBytesPerPixel() != 3) return false;
  const int width = grabbed.GetBufferWidth(), height = grabbed.GetBufferHeight();
  if (width <= 0 || height <= 0) return false;
  // Rows are copied one at a time into a tightly packed buffer: at 1280 x 720 each row is 3840
  // bytes and the buffer is 2,764,800 bytes.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  auto* pixels = new uint8_t[rowBytes * static_cast<size_t>(height)];
  // GetRow applies the grab's row order: row 0 is the top row as the window shows it.
  for (int y = 0; y < height; ++y)
    std::copy(grabbed.GetRow(y), grabbed.GetRow(y) + rowBytes, pixels + rowBytes * static_cast<size_t>(y));
  // The picture's memory block is cleared before the new pixels and size are set; the colour order
  // is taken from the grab.
  picture.SetMemoryBlock(nullptr);
  picture.SetPixels(pixels, width, height, false, grabbed.IsRGBOrder(), 0);
  picture.SetSize(width, height);
  return true;
}

class CmdCreateScreenshot : public TCommand {
 public:
  // Validates everything before Redo. A saveTo path needs a file name and a .png extension, and it
  // cannot be combined with the clear flag.
  bool Do() override {
    m_saveToFile = false;
    if (TArgValue* value = Argument(0)) {
      const std::wstring path = value->GetString();
      m_saveToFile = true;
      m_target = PathFromWide(path);
      // An empty string, or a path ending in a separator such as "shots/", has no file name and is
      // rejected.
      if (!m_target.has_filename() || path.empty()) {
        KES_LOG_ERROR("'%s' is not a valid path.", path);
        return false;
      }
      std::wstring extension = GetFileExtension(path);
      // The extension is compared in lower case, so "Shot.PNG" passes.
      for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
      if (extension != L"png") {
        KES_LOG_ERROR("Screenshot can only be saved to a file with .png file extension.");
        return false;
      }
    }
    TArgValue* clear = nullptr;
    m_clear = false;
    // The clear flag is read only when it is given; its value then chooses between clearing and
    // grabbing in Redo.
    if (GetParser().GetFlag(L"clear", &clear) && clear) {
      if (m_saveToFile) {
        KES_LOG_ERROR("When the flag '%s' is specified the 'saveTo' Parameter is not allowed.", "clear");
        return false;
      }
      m_clear = clear->GetBool();
    }
    return Redo();
  }

  // Saving to a file logs any failure but still reports success. Without saveTo, the graphics
  // interface grabs the screen for savegames, or releases the grabbed picture when clear is true.
  bool Redo() override {
    TGraphicsInterface* g = GetGraphicsInterface();
    if (m_saveToFile) {
      TPictureIO picture;
      if (!g || !GrabFrame(*g, picture)) {
        KES_LOG_ERROR("Creating screenshot failed.");
      } else if (!picture.WriteFile(m_target, false)) {
        KES_LOG_ERROR("Saving screenshot failed.");
      }
    } else if (g) {
      if (m_clear) g->ReleaseScreenPicture(true);
      else g->GrabScreen(true);
    }
    return true;
  }

 private:
  std::filesystem::path m_target;
  // Set only when Do received a saveTo path, and reset at each Do, so a later call without a path
  // grabs for savegames.
  bool m_saveToFile = false;
  bool m_clear = false;
};

void BuildCmdCreateScreenshot(TArgSyntax& syntax) {
  syntax.SetVersion(L"3.7");
  syntax.SetDescription(L"Creates a new screenshot which is either used for a savegame or stored to a file.");
  syntax.AddArg(eArgString, false);
  syntax.AddArgDoc(L"saveTo",
                   L"If specified the screenshot will be saved to the given path. Otherwise the screenshot will be "
                   L"used for the next savegame(s), as long as a new screenshot is created or the current screenshot "
                   L"is cleared. If a screenshot for a savegame was created before it will be overwritten by the new "
                   L"screenshot.");
  syntax.AddFlag(L"clr", L"clear", eArgBool, false);
  syntax.AddFlagDoc(L"clr",
                    L"If true the screenshot will be cleared. Default value is false. If the screenshot is cleared it "
                    L"will be generated automatically by the engine again, everytime the scene is changed from a "
                    L"playable scene to a menu.",
                    L"", L"");
  syntax.AddExample(L"save a screenshot to a file (an existing file is overwritten)",
                    L"createScreenshot(\"screenshots/screenshot.png\")");
  syntax.AddExample(L"save a screenshot with the date and time in its name",
                    L"createScreenshot(\"screenshots/screenshot_\" .. os.date(\"%Y-%m-%d_%H-%M-%S\") .. \".png\")");
  AddCommandToGroup(L"createScreenshot", kGroup);
}

// ---- cursor ----

// The scene position the game control recorded at the last mouse movement it processed, after
// the "sceneMousePosition" hook; (0,0) before one was recorded.
TPoint RecordedScenePosition(const TGameControl& control) {
  // (-1,-1) in both the scene and the mouse position means nothing was recorded. If only the mouse
  // position is set, the scene value is returned as stored.
  const TPoint none{-1, -1};
  if (control.GetLastScenePosition() == none && control.GetLastMousePosition() == none) return TPoint{0, 0};
  return control.GetLastScenePosition();
}

class CmdGetCursorPos : public TCommand {
 public:
  bool Do() override { return Redo(); }
  bool Redo() override {
    TGameControl* control = GetGameControl();
    // Without a game control the command answers (0,0).
    CommandResult.SetPoint(control ? RecordedScenePosition(*control) : TPoint{0, 0});
    PushResult();
    return true;
  }
};

void BuildCmdGetCursorPos(TArgSyntax& syntax) {
  syntax.SetVersion(L"3.3");
  syntax.SetDescription(L"Returns the current absolute cursor position.");
  syntax.AddReturn(L"pos", L"Table with x and y values containing cursor position.");
  syntax.AddExample(L"compare the cursor position", L"local pos = getCursorPos()\n"
                                                    L"if pos.x == 200 and pos.y == 400 then\n"
                                                    L"  print('cursor at 200, 400')\nend");
  AddCommandToGroup(L"getCursorPos", kGroup);
}

class CmdSetCursorPos : public TCommand {
 public:
  bool Do() override {
    if (TArgValue* value = Argument(0)) m_position = value->GetPoint();
    return Redo();
  }
  // Maps a point in game coordinates to window pixels through the viewport. A missing control,
  // graphics interface or window makes the command succeed silently.
  bool Redo() override {
    TGameControl* control = GetGameControl();
    TGraphicsInterface* g = GetGraphicsInterface();
    SDL_Window* window = GetGLWindow();
    if (!control || !g || !window) return true;
    // Game coordinates span the window resolution stored in the game object. A non-positive size
    // gives no scale, so the cursor stays where it is.
    const TPoint resolution = control->GetKestrune()->GetGameObject().GetPoint(TGameXML::GameWindowResolution);
    if (resolution.x <= 0 || resolution.y <= 0) {
      KES_LOG_WARNING("The game has no window resolution: the cursor is not moved.");
      return true;
    }
    const TRect viewport = g->GetViewport();
    // Example: with a resolution of 1280 x 720 and a viewport of {160, 0, 1600, 900}, the point
    // (640, 360) gives x = 640/1280*1600 + 160 = 960 and y = 360/720*900 + 0 = 450.
    const int x = static_cast<int>(static_cast<double>(m_position.x) / resolution.x * viewport.width) + viewport.x;
    const int y = static_cast<int>(static_cast<double>(m_position.y) / resolution.y * viewport.height) + viewport.y;
    SDL_WarpMouseInWindow(window, x, y);
    return true;
  }

 private:
  TPoint m_position{0, 0};
};

void BuildCmdSetCursorPos(TArgSyntax& syntax) {
  syntax.SetVersion(L"3.3");
  syntax.SetDescription(L"Sets the absolute cursor position.");
  syntax.AddArg(eArgPoint, true);
  syntax.AddArgDoc(L"pos", L"The position where the cursor will be set to.");
  syntax.AddExample(L"set the cursor position", L"setCursorPos({x=240, y=480})");
  syntax.AddExample(L"set the cursor position from a variable", L"local pos = {x=240, y=480}\nsetCursorPos(pos)");
  AddCommandToGroup(L"setCursorPos", kGroup);
}

// ---- brightness ----

class CmdGetWindowBrightness : public TCommand {
 public:
  bool Do() override { return Redo(); }
  bool Redo() override {
    SDL_Window* window = GetGLWindow();
    // SDL reports the brightness as a gamma factor. Without a window 1.0 is assumed, which gives
    // 100.
    const float gamma = window ? SDL_GetWindowBrightness(window) : 1.0f;
    // Truncated to a whole percent: a gamma of 0.995 yields 99.
    m_brightness = static_cast<int>(gamma * 100.0f);
    CommandResult.SetInt(m_brightness);
    PushResult();
    return true;
  }

 private:
  int m_brightness = 0;
};

void BuildCmdGetWindowBrightness(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Returns the brightness (gamma) for the window.");
  syntax.SetDescription2(L"Note: 0 is completely dark and 100 is normal brightness.");
  syntax.AddExample(L"read the brightness", L"local brightness = getWindowBrightness()");
  AddCommandToGroup(L"getWindowBrightness", kGroup);
}

class CmdSetWindowBrightness : public TCommand {
 public:
  bool Do() override {
    TArgValue* value = Argument(0);
    // A missing argument becomes -1, so it fails the range test like any value below 0 or above
    // 200.
    m_brightness = value ? value->GetInt() : -1;
    if (m_brightness < 0 || m_brightness > 200) {
      KES_LOG_WARNING("Window brightness is out of range.");
      return false;
    }
    return Redo();
  }
  bool Redo() override {
    SDL_Window* window = GetGLWindow();
    if (!window) return true;
    // Converts the percent back to a gamma factor: 150 becomes 1.5, and 0 is fully dark.
    const float gamma = static_cast<float>(m_brightness) / 100.0f;
    // An unchanged gamma skips the SDL call.
    if (gamma == SDL_GetWindowBrightness(window)) return true;
    // A refused change is logged with SDL's message and fails the command.
    if (SDL_SetWindowBrightness(window, gamma) != 0) {
      KES_LOG_ERROR("Unable to set brightness: %s", SDL_GetError());
      return false;
    }
    return true;
  }

 private:
  int m_brightness = -1;
};

void BuildCmdSetWindowBrightness(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Sets the brightness (gamma) for the window.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"Brightness", L"The brightness (gamma) value. 0 is completely dark and 100 is normal brightness."
                                  L"\n\nReturns false if not supported otherwise true.");
  syntax.AddExample(L"normal brightness", L"setWindowBrightness(100)");
  AddCommandToGroup(L"setWindowBrightness", kGroup);
}

// ---- window mode, size and title ----

class CmdGetWindowMode : public TCommand {
 public:
  bool Do() override { return Redo(); }
  bool Redo() override {
    TGraphicsInterface* g = GetGraphicsInterface();
    // Reports windowed (false) when no graphics interface exists.
    CommandResult.SetBool(g && g->IsFullscreen());
    PushResult();
    return true;
  }
};

void BuildCmdGetWindowMode(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.1");
  syntax.SetDescription(L"Returns the window mode (fullscreen or not).");
  syntax.SetDescription2(L"Note: true is fullscreen and false is windowed.");
  syntax.AddExample(L"read the window mode", L"local fullscreen = getWindowMode()");
  AddCommandToGroup(L"getWindowMode", kGroup);
}

class CmdToggleWindowMode : public TCommand {
 public:
  bool Do() override { return Redo(); }
  bool Redo() override {
    // Each call flips between full screen and windowed; without a graphics interface nothing
    // happens.
    if (TGraphicsInterface* g = GetGraphicsInterface()) g->ToggleFullscreen();
    return true;
  }
};

void BuildCmdToggleWindowMode(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.1");
  syntax.SetDescription(L"Toggle the window mode to fullscreen or windowed.");
  syntax.AddExample(L"switch between full screen and window", L"toggleWindowMode()");
  AddCommandToGroup(L"toggleWindowMode", kGroup);
}

class CmdSetWindowSize : public TCommand {
 public:
  bool Do() override {
    if (TArgValue* value = Argument(0)) {
      // The point's x is the width and its y the height; without an argument both stay 0 on a
      // fresh command.
      m_width = value->GetPoint().x;
      m_height = value->GetPoint().y;
    }
    return Redo();
  }
  bool Redo() override {
    if (TGraphicsInterface* g = GetGraphicsInterface()) g->SetWindowSize(m_width, m_height);
    return true;
  }

 private:
  int m_width = 0;
  int m_height = 0;
};

void BuildCmdSetWindowSize(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.1");
  syntax.SetDescription(L"Sets the size of the window.");
  syntax.AddArg(eArgPoint, true);
  syntax.AddArgDoc(L"size", L"The size of the window (available in windowed mode).");
  syntax.AddExample(L"a window of 640 x 480", L"setWindowSize({x=640, y=480})");
  AddCommandToGroup(L"setWindowSize", kGroup);
}

class CmdSetWindowTitle : public TCommand {
 public:
  bool Do() override {
    if (TArgValue* value = Argument(0)) m_title = value->GetString();
    return Redo();
  }
  bool Redo() override {
    SDL_Window* window = GetGLWindow();
    // An empty title is ignored. SDL takes the title as UTF-8, hence the conversion.
    if (window && !m_title.empty()) SDL_SetWindowTitle(window, ToUtf8(m_title).c_str());
    return true;
  }

 private:
  std::wstring m_title;
};

void BuildCmdSetWindowTitle(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Sets the window title.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"WindowTitle", L"Title bar name of display window.");
  syntax.AddExample(L"a fixed title", L"setWindowTitle(\"My Adventure\")");
  syntax.AddExample(L"a title in the system's language",
                    L"if getProperty(\"system_language\") == \"German\" then\n"
                    L"  setWindowTitle(\"Mein Abenteuer\")\nelse\n  setWindowTitle(\"My Adventure\")\nend");
  AddCommandToGroup(L"setWindowTitle", kGroup);
}

KES_CONTROL_COMMAND(CmdCreateScreenshot, "createScreenshot")
KES_CONTROL_COMMAND(CmdGetCursorPos, "getCursorPos")
KES_CONTROL_COMMAND(CmdSetCursorPos, "setCursorPos")
KES_CONTROL_COMMAND(CmdGetWindowBrightness, "getWindowBrightness")
KES_CONTROL_COMMAND(CmdSetWindowBrightness, "setWindowBrightness")
KES_CONTROL_COMMAND(CmdGetWindowMode, "getWindowMode")
KES_CONTROL_COMMAND(CmdToggleWindowMode, "toggleWindowMode")
KES_CONTROL_COMMAND(CmdSetWindowSize, "setWindowSize")
KES_CONTROL_COMMAND(CmdSetWindowTitle, "setWindowTitle")

}  // namespace

// Registers the nine window commands in the Lua state L.
void RegisterWindowCommands(lua_State* L) {
  RegisterCmdCreateScreenshot(L);
  RegisterCmdGetCursorPos(L);
  RegisterCmdSetCursorPos(L);
  RegisterCmdGetWindowBrightness(L);
  RegisterCmdSetWindowBrightness(L);
  RegisterCmdGetWindowMode(L);
  RegisterCmdToggleWindowMode(L);
  RegisterCmdSetWindowSize(L);
  RegisterCmdSetWindowTitle(L);
}

// The property, polygon, game-replacement and browser commands: getProperty answers questions
// about the platform, the game clients, the system language and the game's drawing area;
// isPointInsidePolygon tests a point against one polygon; replaceGame loads another game file of
// the resources folder; startDefaultBrowser opens a web address in the Steam overlay or with the
// desktop's opener.
#include <wx/intl.h>

#include <string>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"
#include "kscommon/scripting/command.h"
#include "ruvarero/control/GameClientSDK.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/control/commands/GameClientCommands.h"
#include "ruvarero/walking/PolygonGeometry.h"

namespace {

// Group under which AddCommandToGroup files every command built in this file.
constexpr const wchar_t* kGroup = L"KesPlayerCmds";

// The game client SDK of the running game control, or null when no game control exists; each
// caller passes or tests that null itself.
TGameClientSDK* Clients() {
  TGameControl* control = GetGameControl();
  return control ? control->GetGameClientSDK() : nullptr;
}

// Names accepted by getProperty. A name's index here becomes m_kind, so Redo's cases 0, 4 and 5
// and the client-state default depend on this order; inserting a name shifts them all.
const wchar_t* const kProperties[] = {L"platform",       L"steam_initialized", L"galaxy_initialized",
                                      L"galaxy_ready",   L"system_language",   L"display_resolution"};

// The English name of the user's language as the locale names it; "unknown" when not known.
std::wstring SystemLanguageName() {
  // Both the unknown and the default language code give "unknown", and so does a language whose
  // name comes back empty.
  const int language = wxLocale::GetSystemLanguage();
  if (language == wxLANGUAGE_UNKNOWN || language == wxLANGUAGE_DEFAULT) return L"unknown";
  const wxString name = wxLocale::GetLanguageName(language);
  return name.empty() ? std::wstring(L"unknown") : name.ToStdWstring();
}

// ---- getProperty ----

class CmdGetProperty : public TCommand {
 public:
  // Resolves the name to its index once, so Redo can answer again without searching the strings.
  // An unknown name, or a missing argument that leaves the name empty, logs a warning and fails
  // without pushing a result.
  bool Do() override {
    TArgValue* value = Argument(0);
    m_name = value ? value->GetString() : std::wstring();
    m_kind = -1;
    // The loop bound 6 matches the entries of kProperties; the names are distinct, so at most one
    // index matches.
    for (int i = 0; i < 6; ++i)
      if (m_name == kProperties[i]) m_kind = i;
    if (m_kind < 0) {
      KES_LOG_WARNING("Unsupported property '%s'.", m_name);
      return false;
    }
    return Redo();
  }
  // Answers for the index that Do stored, then pushes exactly one result and reports success.
  bool Redo() override {
    switch (m_kind) {
      case 0:
        // Games branch on "win" and "mac" only: on Linux they take the path they were made on.
        CommandResult.SetString(L"win");
        break;
      // The language name from the wx locale, e.g. "German", or "unknown".
      case 4: CommandResult.SetString(SystemLanguageName()); break;
      case 5: {
        TGraphicsInterface* g = GetGraphicsInterface();
        // The game's drawing area as a rectangle from the graphics interface; without a graphics
        // interface the rectangle has zero position and size.
        CommandResult.SetRect(g ? g->GetViewport() : TRect{0, 0, 0, 0});
        break;
      }
      // Indices 1 to 3 (steam_initialized, galaxy_initialized, galaxy_ready) ask the client SDK by
      // name. The state starts false, and Clients() may be null here.
      default: {
        bool state = false;
        GetGameClientProperty(Clients(), m_name, state);
        CommandResult.SetBool(state);
        break;
      }
    }
    PushResult();
    return true;
  }

 private:
  // Kept from Do for the default case, which passes the name itself to GetGameClientProperty.
  std::wstring m_name;
  // Index into kProperties; stays -1 until Do finds a supported name.
  int m_kind = -1;
};

// Describes getProperty for the script documentation: its version, one string argument with its
// text, the return value and one example per property, then files it under kGroup.
void BuildCmdGetProperty(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.2");
  syntax.SetDescription(L"Return the requested property.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"property",
                   L"The requested property:\n"
                   L"\"platform\": the platform, \"win\" or \"mac\".\n"
                   L"\"steam_initialized\": true if the steam client library was loaded and is active.\n"
                   L"\"galaxy_initialized\": true if the gog galaxy client library was loaded.\n"
                   L"\"galaxy_ready\": true if gog galaxy retrieved the user's statistics and achievements.\n"
                   L"\"system_language\": the English name of the system language (e.g. \"English\", \"German\") "
                   L"or \"unknown\".\n"
                   L"\"display_resolution\": the display resolution as point.");
  syntax.AddReturn(L"property", L"requested property value.");
  syntax.AddExample(L"\"platform\"", L"if getProperty(\"platform\") == \"win\" then\n"
                                     L"  Conditions[\"platform_win\"].ConditionValue = true\nend");
  syntax.AddExample(L"\"steam_initialized\"", L"Conditions[\"steam\"].ConditionValue = "
                                              L"getProperty(\"steam_initialized\")");
  syntax.AddExample(L"\"galaxy_initialized\"", L"Conditions[\"galaxy\"].ConditionValue = "
                                               L"getProperty(\"galaxy_initialized\")");
  syntax.AddExample(L"\"galaxy_ready\"", L"Conditions[\"galaxy_ready\"].ConditionValue = "
                                         L"getProperty(\"galaxy_ready\")");
  syntax.AddExample(L"\"system_language\"", L"if getProperty(\"system_language\") == \"German\" then\n"
                                            L"  game.StandardLanguage = Languages[\"German\"]\nend");
  syntax.AddExample(L"\"display_resolution\"",
                    L"local res = getProperty(\"display_resolution\")\n"
                    L"if res.width == 1920 and res.height == 1080 then print('full HD')\n"
                    L"elseif res.width == 1280 and res.height == 720 then print('HD') end");
  AddCommandToGroup(L"getProperty", kGroup);
}

// ---- isPointInsidePolygon ----

class CmdIsPointInsidePolygon : public TCommand {
 public:
  // A missing argument leaves the member as it was: (0,0) or an empty polygon on a fresh command.
  bool Do() override {
    if (TArgValue* value = Argument(0)) m_point = value->GetPoint();
    if (TArgValue* value = Argument(1)) m_polygon = value->GetPoints();
    return Redo();
  }
  bool Redo() override {
    // Fewer than three points enclose no area, so the result is false without calling
    // PolygonContainsPoint; a two-point segment, for example, returns false for any point.
    CommandResult.SetBool(m_polygon.size() >= 3 && PolygonContainsPoint(m_point, m_polygon));
    PushResult();
    return true;
  }

 private:
  TPoint m_point{0, 0};
  // The points of one polygon; a field holding several polygons must be split and each tested on
  // its own.
  TPolygon m_polygon;
};

void BuildCmdIsPointInsidePolygon(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.2");
  syntax.SetDescription(L"Tests if a point is inside polygon.");
  syntax.AddArg(eArgPoint, true);
  syntax.AddArgDoc(L"point", L"");
  syntax.AddArg(eArgPoints, true);
  syntax.AddArgDoc(L"polygon",
                   L"A single polygon. Bear in mind that a field containing multiple polygons (e.g. a way border or "
                   L"object polygon) must first be split into single polygons and tested separately.");
  syntax.AddExample(L"is the cloud in front of the window?",
                    L"local cloud = ActiveAnimations[\"cloud\"]\n"
                    L"local window = game.CurrentScene.SceneObjects[\"window\"]\n"
                    L"cloudInWindow = isPointInsidePolygon(cloud.CurrentPosition, window.ObjectPolygon)");
  AddCommandToGroup(L"isPointInsidePolygon", kGroup);
}

// ---- replaceGame ----

class CmdReplaceGame : public TCommand {
 public:
  // Stores the path, then runs Redo. No result is pushed; the command only reports the success
  // flag from ReplaceGame.
  bool Do() override {
    if (TArgValue* value = Argument(0)) m_file = value->GetPath();
    return Redo();
  }
  bool Redo() override {
    TGameControl* control = GetGameControl();
    // Without a game control the command logs a warning and fails.
    if (!control) {
      KES_LOG_WARNING("No game control is running.");
      return false;
    }
    return control->ReplaceGame(m_file, true);
  }

 private:
  std::wstring m_file;
};

void BuildCmdReplaceGame(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Replaces the game with a file relative from the current file.");
  syntax.AddArg(eArgPath, true);
  syntax.AddArgDoc(L"path", L"Relative filename of game file.");
  syntax.AddExample(L"load the second chapter", L"replaceGame(\"chapter2.ked\")");
  AddCommandToGroup(L"replaceGame", kGroup);
}

// ---- startDefaultBrowser ----

class CmdStartDefaultBrowser : public TCommand {
 public:
  bool Do() override {
    if (TArgValue* value = Argument(0)) m_url = value->GetString();
    return Redo();
  }
  // Only addresses that IsOpenableWebAddress accepts are tried. The overlay is used when the
  // client SDK exists, reports IsActive(1) and accepts the page; otherwise the desktop's opener
  // gets the page.
  bool Redo() override {
    // Only web addresses, for the overlay as for the desktop's opener.
    bool opened = false;
    if (IsOpenableWebAddress(m_url)) {
      TGameClientSDK* clients = Clients();
      opened = clients && clients->IsActive(1) && clients->ActivateOverlayWebPage(m_url);
      // The fallback also runs when the overlay was active but refused the page.
      if (!opened) opened = OpenWebPageWithSystemOpener(m_url);
    }
    // Always pushes the outcome and succeeds, so a script reads false instead of meeting an error.
    CommandResult.SetBool(opened);
    PushResult();
    return true;
  }

 private:
  std::wstring m_url;
};

void BuildCmdStartDefaultBrowser(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.3");
  syntax.SetDescription(L"Open an url in user's default browser or in the steam overlay (if active).");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"Url", L"The url which should be opened");
  syntax.AddReturn(L"status", L"True if browser was successfully launched, false otherwise.");
  syntax.AddExample(L"open the game's web site", L"startDefaultBrowser(\"https://www.example.com\")");
  AddCommandToGroup(L"startDefaultBrowser", kGroup);
}

KES_CONTROL_COMMAND(CmdGetProperty, "getProperty")
KES_CONTROL_COMMAND(CmdIsPointInsidePolygon, "isPointInsidePolygon")
KES_CONTROL_COMMAND(CmdReplaceGame, "replaceGame")
KES_CONTROL_COMMAND(CmdStartDefaultBrowser, "startDefaultBrowser")

}  // namespace

// Registers the four commands in the Lua state L, each through its own registration function.
void RegisterPropertyCommands(lua_State* L) {
  RegisterCmdGetProperty(L);
  RegisterCmdIsPointInsidePolygon(L);
  RegisterCmdReplaceGame(L);
  RegisterCmdStartDefaultBrowser(L);
}

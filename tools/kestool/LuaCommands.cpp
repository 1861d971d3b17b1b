// kestool lua: loads a game as the player does (the pre-load, then the complete load with the
// game's initialisation, which starts the game's scripting with every command the player
// registers and runs its start scripts; no window and no sound) and runs a Lua script in that same
// Lua state, with the player's script commands (a silent sound system; animations and actions on
// the world's running lists; tweens are kept but never stepped, as no frame runs; the commands
// that need a window or a device answer as the player does without one). What the log records at
// the message level, which is what `print` writes, goes to standard output; errors and warnings go
// to standard error. The exit status is the script's: a number it returns (0..255), 1 when it
// returns false or fails (the error goes to stderr), else 0.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "mmedialib/SilentSound.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/scripting/ScriptTweens.h"
#include "tools/kestool/Tool.h"

namespace {

constexpr int kMaxExitStatus = 255;

// The traceback of a failed script.
int AddTraceback(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  luaL_traceback(L, L, message ? message : "(error object is not a string)", 1);
  return 1;
}

// Runs the file in the engine's state; the exit status as described above.
int RunScript(const std::string& path) {
  lua_State* L = LuaGetState();
  if (!L) return ToolFail("the Lua state could not be opened");
  const int top = lua_gettop(L);
  lua_pushcfunction(L, AddTraceback);
  if (luaL_loadfile(L, path.c_str()) != 0) {
    const std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, top);
    return ToolFail(message);
  }
  if (lua_pcall(L, 0, 1, top + 1) != 0) {
    const std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, top);
    return ToolFail("script failed: " + message);
  }
  int status = 0;
  if (lua_type(L, -1) == LUA_TNUMBER) {
    const lua_Number value = lua_tonumber(L, -1);
    status = value < 0 || value > kMaxExitStatus ? 1 : static_cast<int>(value);
  } else if (lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1)) {
    status = 1;
  }
  lua_settop(L, top);
  std::fflush(stdout);
  return status;
}

// What the player commands need of a game control, for a game that runs no frames.
class TToolCommandHost : public TPlayerCommandHost {
 public:
  TSoundInterface* GetSoundInterface() override { return &m_sound; }
  // The player's own start and stop: by the animation's owner, marked as started by the user.
  TKesObjRef StartAnimationByUser(const TKesObjRef& animation, bool reverse) override {
    TGAnimation* running = ::StartAnimationByUser(animation, reverse);
    return running ? TKesObjRef(static_cast<const TKesObjRef&>(*running)) : TKesObjRef();
  }
  void StopAnimationByUser(const TKesObjRef& animation) override { ::StopAnimationByUser(animation); }
  void AddVariableTween(const Tween& tween, const std::string& name) override { m_tweens.AddVariableTween(tween, name); }
  void AddObjectTween(const ObjectTween& tween) override { m_tweens.AddObjectTween(tween); }

 private:
  TSilentSound m_sound;
  TScriptTweens m_tweens;
};

// Shows the message-level records (print) on standard output, one line each, for as long as it
// lives; the log itself keeps its level, so they do not reach standard error too.
class TMessagesToStdout {
 public:
  TMessagesToStdout()
      : m_id(AddLogObserver([](const TLogRecord& record) {
          if (record.level != kLogMessage) return;
          std::fwrite(record.message.data(), 1, record.message.size(), stdout);
          std::fputc('\n', stdout);
        })) {}
  ~TMessagesToStdout() {
    RemoveLogObserver(m_id);
    std::fflush(stdout);
  }
  TMessagesToStdout(const TMessagesToStdout&) = delete;
  TMessagesToStdout& operator=(const TMessagesToStdout&) = delete;

 private:
  int m_id;
};

}  // namespace

KESTOOL_COMMAND(CmdLua, "lua", "GAME SCRIPT.lua",
                "load GAME as the player does (no window, no sound) and run SCRIPT.lua in its Lua state") {
  if (args.size() != 2) return ToolFail("usage: kestool lua GAME SCRIPT.lua");
  std::error_code ec;
  const std::filesystem::path script = std::filesystem::absolute(std::filesystem::path(args[1]), ec);
  if (ec || !std::filesystem::is_regular_file(script, ec)) return ToolFail("cannot open " + args[1]);
  const std::filesystem::path gamePath = std::filesystem::absolute(std::filesystem::path(args[0]), ec);

  const TMessagesToStdout messages;
  SetRuntimeMode(true);
  auto* control = new THGameControl();
  TKestrune* database = control->GetKestrune();
  std::wstring fileName = WideFromPath(gamePath);
  std::wstring password;
  int status = 0;
  if (!control->PreLoad(fileName, password, false)) {
    status = ToolFail("cannot load the game in " + args[0] + " (see the messages above)");
  } else {
    TKesObjRef game = database->GetGameObject();
    SetConfigDirNames(game.GetString(TGameXML::GameCompanyName), game.GetString(TGameXML::GameGameName),
                      WideFromPath(gamePath.stem()));
    if (!control->LoadAndInitGame(fileName, password, std::wstring(), false)) {
      status = ToolFail("cannot start the game in " + args[0] + " (see the messages above)");
    } else {
      // The game's own state, as its start scripts left it; the game control closes it.
      TToolCommandHost host;
      SetPlayerCommandHost(&host);
      // As in the player, the game's folder stays the working folder.
      status = RunScript(script.string());
      SetPlayerCommandHost(nullptr);
    }
  }
  delete control;
  delete database;
  SetRuntimeMode(false);
  return status;
}

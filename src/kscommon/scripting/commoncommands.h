// The two script commands of the scripting engine itself: getObject (an object path or id tuple
// to an engine object) and getTime (a program-wide millisecond stopwatch).
#pragma once

#include <string>

#include "kscommon/scripting/command.h"

struct lua_State;

class CmdGetObject : public TCommand {
 public:
  bool Do() override;
  bool Redo() override;
  static void DefineSyntax(TArgSyntax& syntax);
  static void Register(lua_State* L);

 private:
  std::wstring m_path;
  bool m_logWarning = true;
};

class CmdGetTime : public TCommand {
 public:
  bool Do() override;
  bool Redo() override;
  static void DefineSyntax(TArgSyntax& syntax);
  static void Register(lua_State* L);

 private:
  bool m_reset = false;
};

int lua_CmdGetObject(lua_State* L);
int lua_CmdGetTime(lua_State* L);

// Registers getObject, then getTime, on the engine's state.
void RegisterCommonCommands();
void RegisterCommonCommands(lua_State* L);

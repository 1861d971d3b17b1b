/*
 * Implements getObject and getTime. In each command, Do reads the parsed arguments or flags into
 * members and calls Redo, which computes the result, stores it in CommandResult and pushes it onto
 * the calling Lua stack. DefineSyntax declares each command's arguments, flags and documentation,
 * and Register publishes the Lua entry together with that builder. RegisterCommonCommands
 * registers both commands.
 */
#include "kscommon/scripting/commoncommands.h"

#include <memory>

#include "baselib/Timer.h"
#include "kscommon/objAccess.h"
#include "kscommon/scripting/kesLua.h"

namespace {

// The stopwatch of getTime: created (and started) by the first call, kept for the program's run.
TTimer& Stopwatch() {
  static TTimer timer;
  return timer;
}

}  // namespace

bool CmdGetObject::Do() {
  TArgValue* value = nullptr;
  // The path is the mandatory first argument; GetArgument leaves it unread only when the call gave
  // none.
  if (GetParser().GetArgument(0, &value)) m_path = value->GetString();
  // Set before the optional second argument is read, so a call without it logs a warning.
  m_logWarning = true;
  if (GetParser().GetArgument(1, &value)) m_logWarning = value->GetBool();
  return Redo();
}

bool CmdGetObject::Redo() {
  TKesObjRef object;
  // A failed lookup resets the reference to empty, and Redo still returns true, so a missing
  // object is not a command failure.
  if (!FindObjectByPath(m_path, object, m_logWarning)) object.Reset();
  CommandResult.SetObject(object);
  PushResult();
  return true;
}

void CmdGetObject::DefineSyntax(TArgSyntax& syntax) {
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"path_or_tuple",
                   L"The path of a Kestrune Object: it starts with a table name followed by the object name in "
                   L"brackets ('[' and ']'); only the game table has no object name. A link or link-list field "
                   L"name may follow after a dot '.'; a link-list field needs an object name in brackets, a link "
                   L"field none. Instead of a path a tuple of table id and object id such as \"(0,3)\" may be given.");
  syntax.AddArg(eArgBool, false);
  syntax.AddArgDoc(L"logWarning",
                   L"If true (default) a warning will be printed to the log file if the object could not be found.");
  syntax.AddReturn(L"kestruneObject", L"The found kestrune object or an empty object if no object was found.");
  syntax.AddExample(L"Access object by scanning whole object table (object name must be unique for whole table)",
                    L"getObject(\"Conditions[door_open?]\") -- get condition with name 'door open?'");
  syntax.AddExample(L"Specific object access",
                    L"getObject(\"Scenes[office].SceneConditions[door_open?]\") -- get condition 'door open?' linked "
                    L"to scene 'office'");
  AddCommandToGroup(L"getObject", L"KesObjectCmds");
}

void CmdGetObject::Register(lua_State* L) { RegisterCommandFunction(L, "getObject", lua_CmdGetObject, DefineSyntax); }

bool CmdGetTime::Do() {
  TArgValue* value = nullptr;
  // The flag is looked up by its long name; an absent flag, or a false one, leaves m_reset false.
  m_reset = GetParser().GetFlag(L"reset", &value) && value->GetBool();
  return Redo();
}

bool CmdGetTime::Redo() {
  TTimer& timer = Stopwatch();
  // Read before any reset, so a resetting call returns the time up to itself and the next call
  // counts from there. Example: a reset call at 3200 ms returns 3200, and a call 500 ms later
  // returns 500.
  const int32_t elapsed = timer.GetElapsed();
  if (m_reset) timer.Start();
  CommandResult.SetInt(elapsed);
  PushResult();
  return true;
}

void CmdGetTime::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(
      L"Returns the number of milli seconds since the command was called the first time (or the timer was reset). "
      L"Use this command for relative time measurements. E.g. call this command twice at different locations and "
      L"calculate the time differential to see the time passed. ");
  // Short name r, long name reset; the example's flags table uses the long name as its key.
  syntax.AddFlag(L"r", L"reset", eArgBool, false);
  syntax.AddFlagDoc(L"r", L"If true the timer will be reset and the next call(s) will return the time passed since "
                          L"this call.",
                    L"", L"");
  syntax.AddReturn(L"time", L"Milli seconds");
  syntax.AddExample(L"",
                    L"function checkTime()\n"
                    L"  if getTime() > 3000 then\n"
                    L"    -- do some action\n"
                    L"    getTime({flags=1, reset=true}) -- reset the timer\n"
                    L"  end\n"
                    L"end\n"
                    L"-- checkTime works best inside a mainLoop event handler");
  AddCommandToGroup(L"getTime", L"KesObjectCmds");
}

void CmdGetTime::Register(lua_State* L) { RegisterCommandFunction(L, "getTime", lua_CmdGetTime, DefineSyntax); }

// The wide names must equal the names Register passes, since the entry finds its syntax by this
// text.
int lua_CmdGetObject(lua_State* L) { return RunCommandEntry<CmdGetObject>(L, L"getObject"); }
int lua_CmdGetTime(lua_State* L) { return RunCommandEntry<CmdGetTime>(L, L"getTime"); }

void RegisterCommonCommands(lua_State* L) {
  CmdGetObject::Register(L);
  CmdGetTime::Register(L);
}

// With no Lua state only the syntaxes are registered, because RegisterCommandFunction accepts a
// null state.
void RegisterCommonCommands() { RegisterCommonCommands(LuaGetState()); }

// The game-client script commands (getGameClientAchievement, getGameClientStat, initGameClient,
// resetGameClientStats, setGameClientAchievement, setGameClientStat) and the three client
// properties of getProperty. Each Redo function here is what the command's Redo does with its
// parsed arguments; the texts are what its syntax builder declares. The Lua commands
// (GameClientPlayerCommands.cpp) read the arguments, call the function and set the result.
// None of them logs anything of its own, and the client id and secret are never kept or shown.
#pragma once

#include <cstdint>
#include <string>

class TGameClientSDK;

// One declared argument, flag or result of a command.
struct TGameClientArgText {
  const char* kind;  // "arg", "flag" or "result"
  const char* name;  // a flag's long name; its short name follows after "/" ("clear/clr")
  const char* type;  // "string", "int" or "bool"
  bool required;
  const char* help;
};

struct TGameClientCommandText {
  const char* luaName;
  const char* className;
  const char* since;
  const char* description;
  TGameClientArgText args[4];  // ended by an entry whose kind is null
};

// The six commands, in the order of their Lua names; documentation group "KesPlayerCmds".
const TGameClientCommandText* GetGameClientCommandTexts(int& count);

bool RedoGetGameClientAchievement(TGameClientSDK* clients, const std::wstring& apiName);
int32_t RedoGetGameClientStat(TGameClientSDK* clients, const std::wstring& apiName);
bool RedoInitGameClient(TGameClientSDK* clients, const std::wstring& clientId, const std::wstring& clientSecret);
bool RedoResetGameClientStats(TGameClientSDK* clients, bool resetAchievements);
bool RedoSetGameClientAchievement(TGameClientSDK* clients, const std::wstring& apiName, bool clear);
bool RedoSetGameClientStat(TGameClientSDK* clients, const std::wstring& apiName, int32_t value);

// getProperty's client states: "steam_initialized", "galaxy_initialized", "galaxy_ready" (names
// compared exactly). False when the name is none of them; else true with the state in value.
bool GetGameClientProperty(TGameClientSDK* clients, const std::wstring& name, bool& value);

struct lua_State;
// Registers the six game-client commands as Lua globals (getGameClientAchievement ...
// setGameClientStat). They reach the running game control's holder; without one they answer as
// without client libraries (false, -1), silently.
void RegisterGameClientCommands(lua_State* L);

// The player's script commands: each a global Lua function backed by a command class Cmd<Name>
// (syntax builder, registration, Lua entry lua_Cmd<Name>, Do and Redo) on the command framework of
// the scripting core. This unit holds the sound and volume commands, the action, animation and
// tween commands and the object method `to` (object field tweens). PlayerScriptingInit starts the
// scripting engine, registers the commands and records every global present as predefined, so
// that none of them is saved with a savegame's script variables. Main thread only.
#pragma once

#include <string>

#include "datastruct/KesObjRef.h"
#include "kscommon/scripting/command.h"

struct lua_State;
class TKestrune;

// Starts scripting for the player (the log-file folder is not used) and installs the commands;
// PlayerScriptingClose ends it.
void PlayerScriptingInit(TKestrune* database, const std::wstring& localAppDir, const std::wstring& localResourcesDir,
                         const std::wstring& logDir);
void PlayerScriptingClose();
// Registers the player commands on the state (in their registration order) and installs the
// object method `to`.
void RegisterPlayerCommands(lua_State* L);

// The object method `to`: object:to(time, {Field=value|{x=,y=}, ...} [, easing [, repeat [, reverse]]]).
int CmdKesObjTo(lua_State* L);

// Declares the class of one command: the three overridden operations, the builder, the registration.
#define KES_PLAYER_COMMAND(ClassName, ...)           \
  class ClassName : public TCommand {                \
   public:                                           \
    bool Do() override;                              \
    bool Redo() override;                            \
    static void DefineSyntax(TArgSyntax& syntax);    \
    static void Register(lua_State* L);              \
                                                     \
   private:                                          \
    __VA_ARGS__                                      \
  };                                                 \
  int lua_##ClassName(lua_State* L);

KES_PLAYER_COMMAND(CmdStartAction, TKesObjRef m_action;)
KES_PLAYER_COMMAND(CmdStopAction, TKesObjRef m_action;)
KES_PLAYER_COMMAND(CmdStartAnimation, TKesObjRef m_animation; bool m_reverse = false;)
KES_PLAYER_COMMAND(CmdStopAnimation, TKesObjRef m_animation;)
KES_PLAYER_COMMAND(CmdGetVolume, int m_type = 0;)
KES_PLAYER_COMMAND(CmdSetVolume, int m_type = 0; int m_volume = 0;)
KES_PLAYER_COMMAND(CmdStartSound, std::wstring m_file; int m_volume = 100; int m_balance = 0; bool m_loop = false;
                   int m_offset = 0;)
KES_PLAYER_COMMAND(CmdStopSound, int m_id = -1;)
KES_PLAYER_COMMAND(CmdGetSoundId, std::wstring m_file;)
KES_PLAYER_COMMAND(CmdGetSoundProperty, std::wstring m_file; int m_id = -1; int m_property = 0;)
KES_PLAYER_COMMAND(CmdSetSoundProperty, int m_id = -1; int m_volume = 100; int m_balance = 0; bool m_loop = false;
                   int m_offset = 0;)
KES_PLAYER_COMMAND(CmdToggleSoundPause, int m_id = -1;)
KES_PLAYER_COMMAND(CmdStartObjectTween, TKesObjRef m_target; int m_field = -1; bool m_pointMode = false;
                   float m_start = 0.0f; float m_end = 0.0f; TPoint m_startPoint{0, 0}; TPoint m_endPoint{0, 0};
                   float m_duration = 0.0f; int m_easing = 0; bool m_loop = false; bool m_pingPong = false;)
KES_PLAYER_COMMAND(CmdStartTween, std::string m_variable; std::string m_onFinish; float m_start = 0.0f;
                   float m_end = 0.0f; float m_duration = 0.0f; int m_easing = 0; bool m_loop = false;
                   bool m_pingPong = false;)

#undef KES_PLAYER_COMMAND

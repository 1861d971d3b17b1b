// The game-client script commands on the command framework: each reads its arguments, calls the
// matching Redo function of GameClientCommands with the game control's holder and hands the
// answer to Lua. Their syntax is built from the command texts.
#include <algorithm>
#include <cstring>

#include "baselib/StringConv.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"
#include "kscommon/scripting/command.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/commands/GameClientCommands.h"

namespace {

// Looks the game control up on every call rather than keeping it, so a command run while no
// control exists passes null and gets the wrapper's failure value (false or -1).
TGameClientSDK* Clients() {
  TGameControl* control = GetGameControl();
  return control ? control->GetGameClientSDK() : nullptr;
}

// Overwrites a text that held a credential before it goes.
void Wipe(std::wstring& text) {
  // clear alone only sets the length to zero; filling with zeros first overwrites the characters
  // the buffer held.
  std::fill(text.begin(), text.end(), L'\0');
  text.clear();
}

// Any type text other than "int" or "bool" becomes a string argument.
int ArgType(const char* type) {
  if (std::strcmp(type, "int") == 0) return eArgInt;
  if (std::strcmp(type, "bool") == 0) return eArgBool;
  return eArgString;
}

// The syntax of the command from its text entry.
void BuildSyntax(const char* luaName, TArgSyntax& syntax) {
  // Searches the table linearly by Lua name; when nothing matches, the syntax stays empty and the
  // command is added to no group.
  int count = 0;
  const TGameClientCommandText* texts = GetGameClientCommandTexts(count);
  for (int i = 0; i < count; ++i) {
    const TGameClientCommandText& text = texts[i];
    if (std::strcmp(text.luaName, luaName) != 0) continue;
    syntax.SetVersion(FromUtf8(text.since));
    syntax.SetDescription(FromUtf8(text.description));
    // Walks the fixed four slots and stops at the first null kind, so declarations after a
    // terminator are never read.
    for (const TGameClientArgText& arg : text.args) {
      if (!arg.kind) break;
      const std::wstring name = FromUtf8(arg.name);
      const std::wstring help = FromUtf8(arg.help);
      if (std::strcmp(arg.kind, "arg") == 0) {
        syntax.AddArg(ArgType(arg.type), arg.required);
        syntax.AddArgDoc(name, help);
      } else if (std::strcmp(arg.kind, "flag") == 0) {
        // "clear/clr" gives long name "clear" and short name "clr"; a name without a slash is used
        // for both.
        const size_t slash = name.find(L'/');
        const std::wstring longName = name.substr(0, slash);
        const std::wstring shortName = slash == std::wstring::npos ? longName : name.substr(slash + 1);
        syntax.AddFlag(shortName, longName, ArgType(arg.type), arg.required);
        syntax.AddFlagDoc(shortName, help, L"", L"");
      } else {
        // Every kind other than "arg" and "flag", in the table only "result", is documented as a
        // return value.
        syntax.AddReturn(name, help);
      }
    }
    AddCommandToGroup(FromUtf8(text.luaName), L"KesPlayerCmds");
    return;
  }
}

class CmdGetGameClientAchievement : public TCommand {
 public:
  // Do copies the argument into a member and Redo reads only members, so Redo can run again with
  // the same input.
  bool Do() override {
    m_apiName = StringArgument(0);
    return Redo();
  }
  bool Redo() override {
    CommandResult.SetBool(RedoGetGameClientAchievement(Clients(), m_apiName));
    PushResult();
    return true;
  }

 private:
  std::wstring m_apiName;
};

class CmdGetGameClientStat : public TCommand {
 public:
  bool Do() override {
    m_apiName = StringArgument(0);
    return Redo();
  }
  bool Redo() override {
    CommandResult.SetInt(RedoGetGameClientStat(Clients(), m_apiName));
    PushResult();
    return true;
  }

 private:
  std::wstring m_apiName;
};

// The client id and secret are used once and never kept.
class CmdInitGameClient : public TCommand {
 public:
  // Redo already wipes both strings after the call; the destructor wipes again so any text still
  // held is overwritten before the memory is released.
  ~CmdInitGameClient() override {
    Wipe(m_clientId);
    Wipe(m_clientSecret);
  }
  bool Do() override {
    m_clientId = StringArgument(0);
    m_clientSecret = StringArgument(1);
    return Redo();
  }
  bool Redo() override {
    // The credentials are wiped right after the call, so a second Redo passes an empty id and
    // secret.
    const bool ok = RedoInitGameClient(Clients(), m_clientId, m_clientSecret);
    Wipe(m_clientId);
    Wipe(m_clientSecret);
    CommandResult.SetBool(ok);
    PushResult();
    return true;
  }

 private:
  std::wstring m_clientId;
  std::wstring m_clientSecret;
};

class CmdResetGameClientStats : public TCommand {
 public:
  bool Do() override {
    TArgValue* value = Argument(0);
    // A missing argument counts as false, matching the declared default.
    m_resetAchievements = value ? value->GetBool() : false;
    return Redo();
  }
  bool Redo() override {
    CommandResult.SetBool(RedoResetGameClientStats(Clients(), m_resetAchievements));
    PushResult();
    return true;
  }

 private:
  bool m_resetAchievements = false;
};

class CmdSetGameClientAchievement : public TCommand {
 public:
  bool Do() override {
    m_apiName = StringArgument(0);
    TArgValue* value = nullptr;
    // Parses as (GetFlag(...) && value) ? value->GetBool() : false, so an absent flag or one
    // without a value gives false.
    m_clear = GetParser().GetFlag(L"clear", &value) && value ? value->GetBool() : false;
    return Redo();
  }
  bool Redo() override {
    CommandResult.SetBool(RedoSetGameClientAchievement(Clients(), m_apiName, m_clear));
    PushResult();
    return true;
  }

 private:
  std::wstring m_apiName;
  bool m_clear = false;
};

class CmdSetGameClientStat : public TCommand {
 public:
  bool Do() override {
    m_apiName = StringArgument(0);
    TArgValue* value = Argument(1);
    // A missing value becomes 0.
    m_value = value ? value->GetInt() : 0;
    return Redo();
  }
  bool Redo() override {
    CommandResult.SetBool(RedoSetGameClientStat(Clients(), m_apiName, m_value));
    PushResult();
    return true;
  }

 private:
  std::wstring m_apiName;
  int32_t m_value = 0;
};

// For each class, defines the Lua entry that runs the command, the syntax builder that reads its
// text entry, and the registration that binds both to the Lua name; L"" luaName concatenates into
// a wide literal.
#define KES_CLIENT_COMMAND(ClassName, luaName)                                                   \
  int lua_##ClassName(lua_State* L) { return RunCommandEntry<ClassName>(L, L"" luaName); }       \
  void Build##ClassName(TArgSyntax& syntax) { BuildSyntax(luaName, syntax); }                    \
  void Register##ClassName(lua_State* L) {                                                       \
    RegisterCommandFunction(L, luaName, lua_##ClassName, Build##ClassName);                      \
  }

KES_CLIENT_COMMAND(CmdGetGameClientAchievement, "getGameClientAchievement")
KES_CLIENT_COMMAND(CmdGetGameClientStat, "getGameClientStat")
KES_CLIENT_COMMAND(CmdInitGameClient, "initGameClient")
KES_CLIENT_COMMAND(CmdResetGameClientStats, "resetGameClientStats")
KES_CLIENT_COMMAND(CmdSetGameClientAchievement, "setGameClientAchievement")
KES_CLIENT_COMMAND(CmdSetGameClientStat, "setGameClientStat")
#undef KES_CLIENT_COMMAND

}  // namespace

// Registers all six commands; their Lua names must match luaName entries in the text table or
// their syntax stays empty.
void RegisterGameClientCommands(lua_State* L) {
  RegisterCmdGetGameClientAchievement(L);
  RegisterCmdGetGameClientStat(L);
  RegisterCmdInitGameClient(L);
  RegisterCmdResetGameClientStats(L);
  RegisterCmdSetGameClientAchievement(L);
  RegisterCmdSetGameClientStat(L);
}

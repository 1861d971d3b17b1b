// The command framework: every engine command that scripts call as a Lua global function is a
// TCommand subclass with its own Do and Redo, a declared syntax kept in the command registry, and
// a Lua entry function that runs the same sequence for every command: create the command, look
// its syntax up, parse the call's arguments, run it, return what it pushed. Executed commands that
// can be undone go to the undo/redo queue. ScriptingInit and ScriptingClose start and end the
// scripting engine. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"

extern "C" {
#include <lua.h>
}

class TKestrune;

// The one value through which commands hand their results to Lua.
extern TArgValue CommandResult;

class TCommand {
 public:
  TCommand() = default;
  virtual ~TCommand() = default;
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;

  // Whether the executed command is handed to the command queue.
  virtual bool CanUndo() { return false; }
  // Takes the parsed arguments over, checks them and ends with Redo; false (logged) when unusable.
  virtual bool Do() = 0;
  // Performs the command, puts its result into CommandResult and pushes it; true on success.
  virtual bool Redo() = 0;
  virtual bool Undo() { return false; }
  // Called by the queue just before it deletes a command it drops.
  virtual void Discard() {}

  TArgParser& GetParser() { return m_parser; }
  // The parsed positional value at the index, or null when the call gave fewer.
  TArgValue* Argument(int index) const { return m_parser.FindArgument(index); }
  // The positional value at the index as text; empty when the call gave fewer.
  std::wstring StringArgument(int index) const {
    const TArgValue* value = Argument(index);
    return value ? value->GetString() : std::wstring();
  }
  const std::wstring& GetCommandText() const { return m_queueTexts ? m_queueTexts->text : NoQueueText(); }
  void SetCommandText(const std::wstring& text) { QueueTexts().text = text; }
  const std::wstring& GetDescription() const { return m_queueTexts ? m_queueTexts->description : NoQueueText(); }
  void SetDescription(const std::wstring& text) { QueueTexts().description = text; }
  int GetGroupMarker() const { return m_groupMarker; }
  void SetGroupMarker(int marker) { m_groupMarker = marker; }
  // The Lua state of the running call (the coroutine's own stack when a coroutine calls).
  lua_State* GetLuaState() const { return m_lua; }
  void SetLuaState(lua_State* L) { m_lua = L; }

 protected:
  // Pushes CommandResult onto the call's stack; the number of values pushed.
  int PushResult() const {
    if (!m_lua) return CommandResult.PushToLua();
    if (CommandResult.GetType() == eArgInt) {  // the most common result, pushed here
      lua_pushinteger(m_lua, CommandResult.GetInt());
      return 1;
    }
    return CommandResult.PushToLua(m_lua);
  }

 private:
  // The text and description of a command in the queue. Only a queued command gets them, so a
  // command object made for one call has nothing of them to build or destroy.
  struct TQueueTexts {
    ~TQueueTexts();
    std::wstring text;
    std::wstring description;
  };
  TQueueTexts& QueueTexts();
  static const std::wstring& NoQueueText();

  lua_State* m_lua = nullptr;
  std::unique_ptr<TQueueTexts> m_queueTexts;
  int m_groupMarker = 0;  // 0 none, 1 first command of a group, 2 last command of a group
  TArgParser m_parser;
};

// The registry: command name -> declared syntax (owned once accepted).
bool RegisterCommand(const std::wstring& name, TArgSyntax* syntax);
TArgSyntax* FindCommandSyntax(std::wstring_view name);
void ClearCommandRegistry();

// What one command entry last found in the registry: the syntax of a name, valid while the registry
// is unchanged (every registration and clearing makes it look again).
struct TCommandSyntaxCache {
  const wchar_t* name = nullptr;
  uint64_t generation = 0;
  TArgSyntax* syntax = nullptr;
};
// Counts the changes of the registry; the entries' caches hold the count they were made at.
extern uint64_t g_commandRegistryGeneration;
// Looks the name up again and fills the cache with what it finds.
TArgSyntax* RefreshCommandSyntaxCache(const wchar_t* name, TCommandSyntaxCache& cache);
// FindCommandSyntax through the entry's cache; name: the entry's own constant name.
inline TArgSyntax* FindCommandSyntaxCached(const wchar_t* name, TCommandSyntaxCache& cache) {
  if (cache.name != name || cache.generation != g_commandRegistryGeneration) [[unlikely]]
    return RefreshCommandSyntaxCache(name, cache);
  return cache.syntax;
}

// Publishes the entry as the Lua global of the name, builds the syntax with the builder and
// registers it.
void RegisterCommandFunction(lua_State* L, const char* name, int (*entry)(lua_State*), void (*builder)(TArgSyntax&));

// The size of the text of a refused command's Lua error.
inline constexpr size_t kCommandErrorSize = 256;
// Logs that a command entry has no syntax in the registry.
void ReportMissingCommandSyntax(const wchar_t* name);
// The error text of a command whose arguments do not match its syntax.
void FormatCommandRefusal(const wchar_t* name, char (&error)[kCommandErrorSize]);
// The error text of a command whose Do failed.
void FormatCommandFailure(const wchar_t* name, char (&error)[kCommandErrorSize]);
// How a command's entry sequence ended.
enum class TCommandOutcome {
  kRan,      // the command ran
  kRefused,  // its arguments or its Do failed: the Lua error is to be raised
  kNoSyntax  // the entry has no syntax in the registry (logged; no error is raised)
};
// The entry sequence shared by every command's Lua entry function, up to the Lua error: looks the
// syntax up, clears the result, parses the call's arguments and runs the command. When the command
// ran, pushed receives the number of values the command itself pushed (0 or 1): only what this
// call pushed counts, since a nested command may have left its result in CommandResult without
// this command having one. On a refusal, error receives the text of the Lua error to raise.
// Called with the command's own class, so that its Do is called directly; the sequence is inline
// in each entry, as every script call takes it.
template <typename TCmd>
TCommandOutcome RunCommand(lua_State* L, TCmd& command, const wchar_t* name, TCommandSyntaxCache& cache,
                           int& pushed, char (&error)[kCommandErrorSize]) {
  command.SetLuaState(L);
  const TArgSyntax* syntax = FindCommandSyntaxCached(name, cache);
  if (!syntax) [[unlikely]] {
    ReportMissingCommandSyntax(name);
    return TCommandOutcome::kNoSyntax;
  }
  CommandResult.Clear();
  const int argumentCount = lua_gettop(L);
  if (!command.GetParser().ParseArguments(syntax, L, argumentCount)) [[unlikely]] {
    FormatCommandRefusal(name, error);
    return TCommandOutcome::kRefused;
  }
  if (!command.Do()) [[unlikely]] {
    FormatCommandFailure(name, error);
    return TCommandOutcome::kRefused;
  }
  const int count = lua_gettop(L) - argumentCount;
  pushed = count > 0 ? count : 0;
  return TCommandOutcome::kRan;
}
// Hands a command that ran to the command queue when it can be undone; otherwise deletes it.
void QueueOrDropCommand(std::unique_ptr<TCommand> command);
// Raises the Lua error of a refused command (does not return).
int RaiseCommandError(lua_State* L, const char* error);
// The Lua entry of a command: the command object lives for this call only (unless the queue takes
// it) and is gone before a refusal raises its Lua error, so nothing with a destructor is alive
// when Lua unwinds. A command class that declares CanUndo is made on the heap, so that the queue
// can own it; any other lives on the stack.
template <typename TCmd>
int RunCommandEntry(lua_State* L, const wchar_t* name) {
  static TCommandSyntaxCache cache;
  char error[kCommandErrorSize];
  int pushed = 0;
  TCommandOutcome outcome;
  if constexpr (std::is_same_v<decltype(&TCmd::CanUndo), bool (TCommand::*)()>) {
    TCmd command;
    outcome = RunCommand(L, command, name, cache, pushed, error);
  } else {
    auto command = std::make_unique<TCmd>();
    outcome = RunCommand(L, *command, name, cache, pushed, error);
    if (outcome == TCommandOutcome::kRan) QueueOrDropCommand(std::move(command));
  }
  if (outcome == TCommandOutcome::kRefused) [[unlikely]]
    return RaiseCommandError(L, error);
  return pushed;
}

class TCommandQueue {
 public:
  TCommandQueue() = default;
  ~TCommandQueue() { Clear(); }
  TCommandQueue(const TCommandQueue&) = delete;
  TCommandQueue& operator=(const TCommandQueue&) = delete;

  // Drops every command after current (Discard, delete), then appends and makes it current.
  void Add(TCommand* command);
  void Clear();
  bool Remove(int index);
  bool Undo();
  bool Redo();
  std::wstring GetAsString(int index) const;

  int GetCurrent() const { return m_current; }
  int GetCount() const { return static_cast<int>(m_commands.size()); }
  TCommand* GetCommand(int index) const { return m_commands[static_cast<size_t>(index)]; }

 private:
  int m_current = -1;
  std::vector<TCommand*> m_commands;  // owned, oldest first
};

// The engine's command queue; null outside ScriptingInit .. ScriptingClose.
TCommandQueue* GetCommandQueue();
// Closes the group that a command with marker 1 opened.
void EndCommandGroup();
// The first command of a group still open at the end of the queue, or null.
TCommand* FindOpenCommandGroup();

// Runs a command text (a Lua chunk that calls commands). On success the out pointer receives
// CommandResult, and when the queue grew, its last command takes the marker, text and description.
bool ExecuteCommand(const std::wstring& text, TArgValue** result, int groupMarker, const std::wstring& description);

// Starts the scripting engine: installs the object bindings, opens the Lua state on the database
// (which registers the common commands), hands the database to object access and creates the
// command queue. ScriptingClose ends all of it.
void ScriptingInit(TKestrune* database, const std::wstring& localAppDir, const std::wstring& localResourcesDir);
void ScriptingClose();

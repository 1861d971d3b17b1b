/*
 * Keeps the command registry (name to owned syntax), the undo/redo queue and the calls that start,
 * run and end scripting. Each registration and each clearing bumps a generation counter, so every
 * command entry's syntax cache looks its name up again. A command that ran and can be undone is
 * appended at the queue's current position, and any redo tail is dropped. Undo and Redo walk the
 * queue, treating a run from a marker-1 command to a marker-2 command as one step. ExecuteCommand
 * runs a Lua chunk and stamps the newest queued command with its marker, text and description.
 */
#include "kscommon/scripting/command.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/objAccess.h"
#include "kscommon/scripting/LuaBindings.h"
#include "kscommon/scripting/kesLua.h"
#include "kscommon/scripting/kestruneobjectLua.h"

TArgValue CommandResult;

namespace {

constexpr size_t kRegistrySize = 100;

using TRegistry = std::unordered_map<std::wstring, TArgSyntax*, TWideNameHash, std::equal_to<>>;

// Built on first use, so a caller at any point in start-up finds the map already constructed.
TRegistry& Registry() {
  static TRegistry registry(kRegistrySize);
  return registry;
}

// Created by ScriptingInit and deleted by ScriptingClose, null otherwise; the free functions below
// check it before use.
TCommandQueue* g_queue = nullptr;

// Discard runs while the object is still whole, just before the delete.
void DropCommand(TCommand* command) {
  command->Discard();
  delete command;
}

}  // namespace

// Starts at 1 while a fresh cache holds 0, so the first cached lookup of every entry refreshes.
uint64_t g_commandRegistryGeneration = 1;

TCommand::TQueueTexts::~TQueueTexts() = default;

// Allocated on the first set, so a command that never gets a text or description carries only a
// null pointer.
TCommand::TQueueTexts& TCommand::QueueTexts() {
  if (!m_queueTexts) m_queueTexts = std::make_unique<TQueueTexts>();
  return *m_queueTexts;
}

// A shared empty string lets the getters return a reference even when no texts were allocated.
const std::wstring& TCommand::NoQueueText() {
  static const std::wstring empty;
  return empty;
}

// A duplicate is refused without taking the syntax, so the caller keeps ownership and must delete
// it, as RegisterCommandFunction does; only an accepted registration bumps the generation.
bool RegisterCommand(const std::wstring& name, TArgSyntax* syntax) {
  if (!syntax) return false;
  auto& registry = Registry();
  if (registry.count(name)) {
    KES_LOG_ERROR("Command \"%s\" already defined.", name);
    return false;
  }
  registry.emplace(name, syntax);
  ++g_commandRegistryGeneration;
  return true;
}

TArgSyntax* FindCommandSyntax(std::wstring_view name) {
  const auto& registry = Registry();
  const auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

// The cache is bound to the pointer of the entry's constant name, not its text, and a null result
// is cached too, so a missing syntax is not looked up again until the generation changes.
TArgSyntax* RefreshCommandSyntaxCache(const wchar_t* name, TCommandSyntaxCache& cache) {
  cache.syntax = FindCommandSyntax(name);
  cache.name = name;
  cache.generation = g_commandRegistryGeneration;
  return cache.syntax;
}

// The bump makes every cache that still points at a deleted syntax look its name up again.
void ClearCommandRegistry() {
  for (auto& entry : Registry()) delete entry.second;
  Registry().clear();
  ++g_commandRegistryGeneration;
}

// With a null L the syntax is still built and registered. The registry key is the converted UTF-8
// name, so the entry's wide name must match it or the lookup finds nothing.
void RegisterCommandFunction(lua_State* L, const char* name, int (*entry)(lua_State*), void (*builder)(TArgSyntax&)) {
  if (L) {
    lua_pushcclosure(L, entry, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
  }
  auto* syntax = new TArgSyntax;
  builder(*syntax);
  if (!RegisterCommand(FromUtf8(name), syntax)) delete syntax;
}

void ReportMissingCommandSyntax(const wchar_t* name) {
  KES_LOG_ERROR("No syntax defined for command %s", std::wstring(name));
}

void FormatCommandRefusal(const wchar_t* name, char (&error)[kCommandErrorSize]) {
  std::snprintf(error, kCommandErrorSize, "Invalid syntax for command %s", ToUtf8(name).c_str());
}

void FormatCommandFailure(const wchar_t* name, char (&error)[kCommandErrorSize]) {
  std::snprintf(error, kCommandErrorSize, "Failed to execute command %s", ToUtf8(name).c_str());
}

// The queue takes ownership only through release; any other command, and every command while no
// queue exists, is deleted with the unique_ptr, without Discard.
void QueueOrDropCommand(std::unique_ptr<TCommand> command) {
  if (g_queue && command && command->CanUndo()) g_queue->Add(command.release());
}

// luaL_error does not return; the "%s" format keeps any '%' in the error text from being read as a
// directive.
int RaiseCommandError(lua_State* L, const char* error) { return luaL_error(L, "%s", error); }

// ---- the queue ----

void TCommandQueue::Add(TCommand* command) {
  // Example: 5 commands with current 2 drop indices 4 and 3, and the new command becomes index 3
  // and current.
  while (static_cast<int>(m_commands.size()) > m_current + 1) {
    DropCommand(m_commands.back());
    m_commands.pop_back();
  }
  m_commands.push_back(command);
  ++m_current;
}

void TCommandQueue::Clear() {
  while (!m_commands.empty()) {
    DropCommand(m_commands.back());
    m_commands.pop_back();
  }
  m_current = -1;
}

bool TCommandQueue::Remove(int index) {
  if (index < 0 || index >= static_cast<int>(m_commands.size())) return false;
  DropCommand(m_commands[static_cast<size_t>(index)]);
  m_commands.erase(m_commands.begin() + index);
  // When index is below current, current keeps pointing at the same command; when index equals
  // current, it moves to the command before it, or to -1.
  if (m_current >= index) --m_current;
  return true;
}

bool TCommandQueue::Undo() {
  if (m_current < 0) {
    KES_LOG_INFO("No command to undo in queue.");
    return false;
  }
  // A command not marked 2 is undone alone; a marker-2 command is undone with every command back
  // to the marker-1 opener. A failure does not stop the walk but makes the result false. Example:
  // markers 0,1,0,2 with current 3 undo 3, 2 and 1, leaving current 0.
  if (m_commands[static_cast<size_t>(m_current)]->GetGroupMarker() != 2) {
    return m_commands[static_cast<size_t>(m_current--)]->Undo();
  }
  bool all = true;
  while (m_current >= 0) {
    TCommand* command = m_commands[static_cast<size_t>(m_current--)];
    if (!command->Undo()) all = false;
    if (command->GetGroupMarker() == 1) break;
  }
  return all;
}

bool TCommandQueue::Redo() {
  const int count = static_cast<int>(m_commands.size());
  if (m_current + 1 >= count) {
    KES_LOG_INFO("No command to redo in queue.");
    return false;
  }
  // Mirror of Undo: markers 0,1,0,2 with current 0 redo 1, 2 and 3, leaving current 3.
  if (m_commands[static_cast<size_t>(m_current + 1)]->GetGroupMarker() != 1) {
    return m_commands[static_cast<size_t>(++m_current)]->Redo();
  }
  bool all = true;
  while (m_current + 1 < count) {
    TCommand* command = m_commands[static_cast<size_t>(++m_current)];
    if (!command->Redo()) all = false;
    if (command->GetGroupMarker() == 2) break;
  }
  return all;
}

std::wstring TCommandQueue::GetAsString(int index) const {
  if (index < 0 || index >= static_cast<int>(m_commands.size())) {
    KES_LOG_WARNING("Command-queue index out of bounds");
    return L"NA";
  }
  return m_commands[static_cast<size_t>(index)]->GetCommandText();
}

TCommandQueue* GetCommandQueue() { return g_queue; }

void EndCommandGroup() {
  if (!g_queue || g_queue->GetCount() == 0 || g_queue->GetCurrent() < 0) return;
  const int current = g_queue->GetCurrent();
  TCommand* command = g_queue->GetCommand(current);
  // A current command that opened the group is the group's only member, so its marker is just
  // cleared.
  if (command->GetGroupMarker() == 1) {
    command->SetGroupMarker(0);
    return;
  }
  // The current command becomes the closing one only when some earlier command has marker 1;
  // otherwise nothing changes.
  for (int i = current - 1; i >= 0; --i) {
    if (g_queue->GetCommand(i)->GetGroupMarker() == 1) {
      command->SetGroupMarker(2);
      return;
    }
  }
}

TCommand* FindOpenCommandGroup() {
  if (!g_queue) return nullptr;
  // The newest marked command decides: 1 means a group is still open, 2 means the last one is
  // closed.
  for (int i = g_queue->GetCount() - 1; i >= 0; --i) {
    TCommand* command = g_queue->GetCommand(i);
    if (command->GetGroupMarker() != 0) return command->GetGroupMarker() == 1 ? command : nullptr;
  }
  return nullptr;
}

bool ExecuteCommand(const std::wstring& text, TArgValue** result, int groupMarker, const std::wstring& description) {
  lua_State* L = LuaGetState();
  if (!L || !g_queue) return false;
  const std::string chunk = ToUtf8(text);
  // The current position before the run tells whether the chunk queued anything; only then is the
  // newest command stamped.
  const int before = g_queue->GetCurrent();
  const int top = lua_gettop(L);
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    KES_LOG_ERROR("%s", message ? message : "(error object is not a string)");
    KES_LOG_ERROR("Command string: %s", text);
    // The stack goes back to its height before the run on both paths, dropping the chunk's results
    // or its error message.
    lua_settop(L, top);
    return false;
  }
  lua_settop(L, top);
  if (result) *result = &CommandResult;
  if (g_queue->GetCurrent() > before && g_queue->GetCount() > 0) {
    TCommand* last = g_queue->GetCommand(g_queue->GetCount() - 1);
    last->SetGroupMarker(groupMarker);
    last->SetCommandText(text);
    last->SetDescription(description);
  }
  return true;
}

void ScriptingInit(TKestrune* database, const std::wstring& localAppDir, const std::wstring& localResourcesDir) {
  InstallObjectBindings();
  SetObjAccessDatabase(database);
  LuaInit(database, localAppDir, localResourcesDir);
  SetObjAccessDatabase(database);
  // A repeated init keeps the existing queue and its commands.
  if (!g_queue) g_queue = new TCommandQueue;
}

void ScriptingClose() {
  CommandResult.Clear();
  if (g_queue) {
    // Queued commands are discarded and deleted before the registry and the Lua state go.
    g_queue->Clear();
    delete g_queue;
    g_queue = nullptr;
  }
  ClearCommandRegistry();
  LuaClose();
  LuaResetObjectBindings();
}

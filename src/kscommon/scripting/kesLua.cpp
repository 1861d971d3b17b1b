/*
 * Owns the engine's single Lua state and runs scripts on it. LuaInit builds a fresh state with the
 * libraries, bindings, common commands and globals, and LuaClose ends it. Files, strings and named
 * hook functions run under protected calls, so errors are logged, not raised, and the stack goes
 * back to its height before the run. Script text that reaches the log first goes through
 * RedactScriptText and then ShortenScriptText, so string literals are masked and excerpts stay
 * short. Runtime-mode strings that have a name are wrapped in xpcall and timed with the
 * replaceable clock.
 */
#include "kscommon/scripting/kesLua.h"

#include <algorithm>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/Timer.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/LuaBindings.h"
#include "kscommon/scripting/LuaCallDepth.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/LuaModules.h"
#include "kscommon/scripting/LuaSprite.h"

namespace {

// Set by LuaInit and null before it and after LuaClose; every runner below returns early on null.
lua_State* g_state = nullptr;
TKestrune* g_database = nullptr;

// Runs that take longer than this are reported.
constexpr int64_t kSlowScriptMs = 20;
constexpr size_t kExcerptLength = 120;

int64_t DefaultClock() { return TTimer::Now(); }
// Replaceable through LuaSetClock; used only to time script runs against kSlowScriptMs.
TLuaClock g_clock = DefaultClock;

// What the log may show of a script: a short excerpt with its string literals blanked out.
std::string ScriptExcerpt(const std::wstring& text) { return ToUtf8(ShortenScriptText(RedactScriptText(text))); }

std::string NamedExcerpt(const std::wstring& name, const std::wstring& text) {
  return ToUtf8(name) + ": " + ScriptExcerpt(text);
}

// The Lua error message on top of the stack, popped.
std::string PopErrorMessage(lua_State* L) {
  // A non-string error object yields a fixed text instead of null; the pop keeps the stack
  // balanced for callers that restore by height.
  const char* message = lua_tostring(L, -1);
  std::string text = message ? message : "(error object is not a string)";
  lua_pop(L, 1);
  return text;
}

// Long brackets: "[" then any number of "=" then "["; the level is the number of "=".
int LongBracketLevel(const std::wstring& text, size_t pos) {
  // Example: at pos 0, "[==[x" gives level 2, while "[x" and "[=x" give -1, so a plain index
  // bracket is not taken for a long string.
  if (pos >= text.size() || text[pos] != L'[') return -1;
  size_t i = pos + 1;
  while (i < text.size() && text[i] == L'=') ++i;
  return (i < text.size() && text[i] == L'[') ? static_cast<int>(i - pos - 1) : -1;
}

// The position after the closing long bracket of the level, or npos.
size_t FindLongBracketEnd(const std::wstring& text, size_t from, int level) {
  // Example: level 1 searches for "]=]" and returns the index just past it.
  const std::wstring closing = L"]" + std::wstring(static_cast<size_t>(level), L'=') + L"]";
  const size_t at = text.find(closing, from);
  return at == std::wstring::npos ? at : at + closing.size();
}

const char* ResultTypeText(int type) {
  // Int and float both read as a number to the script writer, and string and path both as a
  // string.
  switch (type) {
    case eArgBool: return "a boolean value";
    case eArgInt:
    case eArgFloat: return "a number value";
    case eArgPoint: return "a table (with x,y values)";
    case eArgRect: return "a table (with x,y,width,height values)";
    case eArgString:
    case eArgPath: return "a string value";
    case eArgObject: return "a kestrune object";
    default: return "a value";
  }
}

// Pushes one hook argument; false for a type that hooks cannot take.
bool PushHookArgument(lua_State* L, const TArgValue& value) {
  // Objects go through LuaPushObjectRef; the other listed types push themselves. Any other type
  // makes the caller abandon the hook call before it runs.
  switch (value.GetType()) {
    case eArgBool:
    case eArgInt:
    case eArgFloat:
    case eArgPoint:
    case eArgRect:
    case eArgString:
    case eArgPath:
      value.PushToLua(L);
      return true;
    case eArgObject:
      LuaPushObjectRef(L, value.GetObject());
      return true;
    default:
      return false;
  }
}

// What became of one result slot.
enum class TSlotResult {
  kStored,
  kWrongKind,      // logged; the call's result becomes false
  kWrongKindKept,  // logged; the slot keeps its value and the call's result stands
  kUnsupported,    // a slot type that hooks cannot fill: the call's result becomes false
};

// Stores the value on top of the stack into one result slot.
TSlotResult TakeHookResult(lua_State* L, TArgValue& slot) {
  // The value stays on the stack for the caller to pop. A point, rect or object of the wrong kind
  // gives kWrongKindKept, leaving the slot untouched, unlike a wrong bool, number or string. Ints
  // go through TruncateToInt32.
  const int type = slot.GetType();
  switch (type) {
    case eArgBool:
      if (lua_type(L, -1) != LUA_TBOOLEAN) return TSlotResult::kWrongKind;
      slot.SetBool(lua_toboolean(L, -1) != 0);
      return TSlotResult::kStored;
    case eArgInt:
      if (!lua_isnumber(L, -1)) return TSlotResult::kWrongKind;
      slot.SetInt(TruncateToInt32(lua_tonumber(L, -1)));
      return TSlotResult::kStored;
    case eArgFloat:
      if (!lua_isnumber(L, -1)) return TSlotResult::kWrongKind;
      slot.SetFloat(lua_tonumber(L, -1));
      return TSlotResult::kStored;
    case eArgPoint: {
      TPoint point;
      if (!lua_istable(L, -1) || !LuaToPoint(L, point, -2)) return TSlotResult::kWrongKindKept;
      slot.SetPoint(point);
      return TSlotResult::kStored;
    }
    case eArgRect: {
      TRect rect;
      if (!lua_istable(L, -1) || !LuaToRect(L, rect, -2)) return TSlotResult::kWrongKindKept;
      slot.SetRect(rect);
      return TSlotResult::kStored;
    }
    case eArgString:
    case eArgPath:
      if (!lua_isstring(L, -1)) return TSlotResult::kWrongKind;
      if (type == eArgString)
        slot.SetString(FromUtf8(lua_tostring(L, -1)));
      else
        slot.SetPath(FromUtf8(lua_tostring(L, -1)));
      return TSlotResult::kStored;
    case eArgObject:
      if (!LuaIsObjectAt(L, -1)) return TSlotResult::kWrongKindKept;
      slot.SetObject(LuaCheckObjectAt(L, -1));
      return TSlotResult::kStored;
    default:
      return TSlotResult::kUnsupported;
  }
}

}  // namespace

// A null clock restores the default, so g_clock is never null.
void LuaSetClock(TLuaClock clock) { g_clock = clock ? clock : DefaultClock; }

void LuaInit(TKestrune* database, const std::wstring& localAppDir, const std::wstring& localResourcesDir) {
  // An earlier state is closed first, so a second call starts from scratch; if allocation fails,
  // g_state stays null and g_database keeps its previous value.
  LuaClose();
  lua_State* L = luaL_newstate();
  if (!L) {
    KES_LOG_ERROR("Failed to create the Lua state (out of memory)");
    return;
  }
  g_state = L;
  luaL_openlibs(L);
  LuaBoundCCallDepth(L);
  lua_register(L, "print", LuaPrint);
  LuaRegisterPreloadedModules(L);
  g_database = database;

  LuaRegisterObjectBindings(L);
  RegisterSpriteMetatable(L);
  LuaRegisterCommonCommands(L);

  LuaRegisterFieldIds(L);
  LuaRegisterTableIds(L, database);
  LuaRegisterConstants(L);

  // Without a database, emptyObject and game are never set, and scripts that read them get nil.
  if (database) {
    LuaPushObjectRef(L, database->GetNullObject());
    lua_setglobal(L, "emptyObject");
    LuaPushObjectRef(L, database->GetGameObject());
    lua_setglobal(L, "game");
  }
  LuaPushPoint(L, DIVIDING_POINT);
  lua_setglobal(L, "DIVIDING_POINT");
  LuaSetDirectoryGlobals(L, localAppDir, localResourcesDir);
  // Runs after every global above is set.
  LuaSnapshotGlobals(L);
}

void LuaClose() {
  if (g_state) lua_close(g_state);
  g_state = nullptr;
}

lua_State* LuaGetState() { return g_state; }
TKestrune* LuaGetDatabase() { return g_database; }

void LuaDoFile(const std::wstring& path) { LuaDoFile(PathBytesFromWide(path).c_str()); }

void LuaDoFile(const char* utf8Path) {
  lua_State* L = g_state;
  if (!L) return;
  // Whatever the file's chunk returns is dropped by the settop below.
  const int top = lua_gettop(L);
  if (luaL_loadfile(L, utf8Path) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const std::string message = PopErrorMessage(L);
    KES_LOG_ERROR("Failed to load and run file '%s' in Lua: %s", utf8Path, message);
  }
  // The chunk's results are not wanted.
  lua_settop(L, top);
}

void LuaDoString(const std::wstring& text, const std::wstring& name) {
  lua_State* L = g_state;
  if (!L) return;
  // Plain mode covers every non-runtime call and any call without a name. It is not timed here,
  // but the one-argument overload times it.
  if (!IsRuntimeMode() || name.empty()) {
    // Plain mode: the chunk is named by its excerpt, so that Lua's messages never quote more.
    const int top = lua_gettop(L);
    const std::string chunk = ToUtf8(text);
    const std::string chunkName = ScriptExcerpt(text);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunkName.c_str()) != 0 ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      const std::string message = PopErrorMessage(L);
      KES_LOG_ERROR("Failed to run string in Lua: %s", message);
      KES_LOG_ERROR("String content: %s", chunkName);
    }
    lua_settop(L, top);
    return;
  }

  const int64_t start = g_clock();
  // The text becomes the body of a function run under xpcall, whose handler prints the error and a
  // traceback. A runtime error is therefore handled inside the chunk, and the outer pcall sees
  // only errors of the wrapper. The added line breaks keep a trailing comment in the text from
  // swallowing the closing "end".
  const std::string chunk = "local status, err = xpcall(function()\n" + ToUtf8(text) +
                            "\nend,function(err)\nprint(err)\nprint(debug.traceback())\n--print(game.debug())\nend)\n";
  const std::string chunkName = ToUtf8(name);
  // A syntax error in the text breaks the whole wrapper and is caught here, before anything runs
  // or is timed.
  if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunkName.c_str()) != 0) {
    const std::string message = PopErrorMessage(L);
    KES_LOG_ERROR("Failed to run string in Lua: %s", message);
    KES_LOG_ERROR("String content: %s", NamedExcerpt(name, text));
    return;
  }
  // Zero results are requested, so success leaves nothing on the stack; on failure the message is
  // popped.
  if (lua_pcall(L, 0, 0, 0) != 0) {
    const std::string message = PopErrorMessage(L);
    KES_LOG_ERROR("Failed to run string in Lua: %s", message);
    KES_LOG_ERROR("String content: %s", NamedExcerpt(name, text));
  }
  // Covers both loading and running; a load failure returns above without being timed.
  const int64_t elapsed = g_clock() - start;
  if (elapsed > kSlowScriptMs) KES_LOG_MESSAGE("Script %s took %ld ms", NamedExcerpt(name, text), static_cast<long>(elapsed));
}

void LuaDoString(const std::wstring& text) {
  const int64_t start = g_clock();
  // The empty name always selects the plain path, which is timed here; nothing is reported when no
  // state exists, since nothing ran.
  LuaDoString(text, std::wstring());
  const int64_t elapsed = g_clock() - start;
  if (g_state && elapsed > kSlowScriptMs)
    KES_LOG_MESSAGE("Script %s took %d ms", ScriptExcerpt(text), static_cast<int>(elapsed));
}

bool LuaExecuteFunction(const std::wstring& name, const TArgValueList& arguments, const TArgValueList& results) {
  const std::string functionName = ToUtf8(name);
  lua_State* L = g_state;
  if (!L) {
    KES_LOG_ERROR("Failed to execute hook function '%s': %s", functionName, "no Lua state");
    return false;
  }
  const int top = lua_gettop(L);
  // A global that is not a function makes lua_pcall fail, and that is logged like any other error.
  lua_getfield(L, LUA_GLOBALSINDEX, functionName.c_str());
  for (const TArgValue* argument : arguments) {
    // A null or unsupported argument abandons the call without a log, and the stack is restored.
    if (!argument || !PushHookArgument(L, *argument)) {
      lua_settop(L, top);
      return false;
    }
  }
  const int resultCount = static_cast<int>(results.size());
  // Lua pads missing results with nil, so a hook that returns too few reaches the slot checks with
  // nil values.
  if (lua_pcall(L, static_cast<int>(arguments.size()), resultCount, 0) != 0) {
    const std::string message = PopErrorMessage(L);
    KES_LOG_ERROR("Failed to execute hook function '%s': %s", functionName, message);
    lua_settop(L, top);
    return false;
  }
  bool result = true;
  for (size_t i = 0; i < results.size(); ++i) {
    // A null slot counts as unsupported: the result becomes false with nothing logged. The value
    // is still popped, so the remaining slots stay aligned.
    const TSlotResult taken = results[i] ? TakeHookResult(L, *results[i]) : TSlotResult::kUnsupported;
    lua_pop(L, 1);
    if (taken == TSlotResult::kStored) continue;
    // Only kWrongKindKept leaves the overall result true, but it is still logged below, as
    // kWrongKind is.
    if (taken != TSlotResult::kWrongKindKept) result = false;
    if (taken == TSlotResult::kUnsupported) continue;
    const char* expected = ResultTypeText(results[i]->GetType());
    if (results.size() == 1)
      KES_LOG_ERROR("Function '%s' must return %s", functionName, expected);
    else
      KES_LOG_ERROR("Function '%s' must return %s as %d. return value", functionName, expected, static_cast<int>(i + 1));
  }
  lua_settop(L, top);
  return result;
}

bool LuaExecuteFunctionWithObject(const std::wstring& name, const TKesObjRef& object) {
  TArgValue argument;
  argument.SetObject(object);
  // The object is the hook's only argument, and no results are read.
  return LuaExecuteFunction(name, TArgValueList{&argument}, TArgValueList());
}

int LuaPrint(lua_State* L) {
  // Works like Lua's standard print: each argument goes through the global tostring and the pieces
  // are joined by tabs, but the line goes to the log. The tostring function stays on top and is
  // copied for each call.
  const int count = lua_gettop(L);
  lua_getglobal(L, "tostring");
  std::string line;
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line.append(text, length);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  KES_LOG_MESSAGE("%s", line);
  return 0;
}

void LuaPushObject(const TKesObjRef& object) {
  if (g_state) LuaPushObjectRef(g_state, object);
}

std::wstring ShortenScriptText(const std::wstring& text) {
  // Cuts to kExcerptLength characters first, then turns each two-character backslash-n sequence
  // into a space; real newline characters are kept.
  std::wstring shortText = text.size() > kExcerptLength ? text.substr(0, kExcerptLength) : text;
  for (size_t at = shortText.find(L"\\n"); at != std::wstring::npos; at = shortText.find(L"\\n", at + 1))
    shortText.replace(at, 2, L" ");
  return shortText;
}

std::wstring RedactScriptText(const std::wstring& text) {
  // Walks the text once and copies it, but replaces the contents of every string literal with ***.
  // Comments, including long-bracket ones, are copied whole. Example: x = "abc" -- 'q' becomes x =
  // "***" -- 'q'.
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (c == L'-' && i + 1 < text.size() && text[i + 1] == L'-') {
      // A comment stays as it is; skipping it keeps its quotes from opening a string.
      const int level = LongBracketLevel(text, i + 2);
      size_t end = level >= 0 ? FindLongBracketEnd(text, i + 2, level) : text.find(L'\n', i);
      if (end == std::wstring::npos) end = text.size();
      out.append(text, i, end - i);
      i = end;
    } else if (c == L'"' || c == L'\'') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != c && text[j] != L'\n') j += (text[j] == L'\\') ? 2 : 1;
      out += c;
      out += L"***";
      // An unclosed quote gets no closing quote in the output.
      if (j < text.size() && text[j] == c) {
        out += c;
        ++j;
      }
      i = std::min(j, text.size());
    } else if (const int level = LongBracketLevel(text, i); level >= 0) {
      const std::wstring equals(static_cast<size_t>(level), L'=');
      const size_t end = FindLongBracketEnd(text, i + static_cast<size_t>(level) + 2, level);
      out += L"[" + equals + L"[***";
      if (end != std::wstring::npos) out += L"]" + equals + L"]";
      i = end == std::wstring::npos ? text.size() : end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

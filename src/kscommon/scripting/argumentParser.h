// The argument parser of the script commands: turns the Lua arguments of one command call into
// typed values, checked against the command's declared syntax. Positional arguments come first;
// named options (flags) come in one last table argument that carries a field "flags", each by
// its short or long name: getTime({flags=1, reset=true}).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentSyntax.h"

struct lua_State;

class TArgParser {
 public:
  TArgParser();
  ~TArgParser();
  TArgParser(const TArgParser&) = delete;
  TArgParser& operator=(const TArgParser&) = delete;

  // Reads the arguments of the running call (stack indexes 1 to the top of L, by default the
  // engine's state); false, with the reason logged, when they do not match the syntax. The Lua
  // stack is left as it was found.
  bool ParseArguments(const TArgSyntax* syntax, lua_State* L = nullptr);
  bool GetArgument(int index, TArgValue** value) const;
  bool GetFlag(const std::wstring& name, TArgValue** value) const;
  TArgValue* FindFlagArgument(const std::wstring& name) const;
  bool GetFlagName(int position, std::wstring& name) const;
  bool IsEditFlagSet() const;
  void Clear();

  int GetArgumentCount() const { return static_cast<int>(m_values.size()); }
  const TArgSyntax* GetSyntax() const { return m_syntax; }

 private:
  bool ParseFlags(lua_State* L, int index);

  const TArgSyntax* m_syntax = nullptr;
  std::unordered_map<std::wstring, std::unique_ptr<TArgValue>> m_flags;
  std::vector<std::unique_ptr<TArgValue>> m_values;
};

// Converts the Lua value at the index into value by the expected type code; false (value
// unchanged) when the kinds do not fit. A userdata of another kind where an object is expected
// raises Lua's argument error.
bool LuaToArgValue(lua_State* L, TArgValue& value, int type, int index);
// The type a variant table argument stands for (sprite, rect, point, text, or a list of these or
// of numbers, strings or objects); eArgVariant when it cannot tell.
int DetectVariantTableType(lua_State* L, int index);
// The value is a table whose field "flags" is not nil.
bool IsFlagsTable(lua_State* L, int index);

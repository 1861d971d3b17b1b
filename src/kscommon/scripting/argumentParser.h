// The argument parser of the script commands: turns the Lua arguments of one command call into
// typed values, checked against the command's declared syntax. Positional arguments come first;
// named options (flags) come in one last table argument that carries a field "flags", each by
// its short or long name: getTime({flags=1, reset=true}).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentSyntax.h"

extern "C" {
#include <lua.h>
}

// The values of one call: the first few live inside the parser (a call allocates nothing for
// them), any further ones on the heap. Addresses stay fixed until Clear.
template <typename T, size_t N>
class TInlineValues {
 public:
  TInlineValues() = default;
  ~TInlineValues() {
    // Most calls leave nothing that needs a destructor: no values, or a few plain ones in place.
    // (Further elements are kept only while the count is not 0.)
    if (m_size != 0 && (m_more || !InPlaceOwnNothing())) [[unlikely]]
      DropAll();
  }
  TInlineValues(const TInlineValues&) = delete;
  TInlineValues& operator=(const TInlineValues&) = delete;

  // A new default-constructed element at the end, for the caller to fill.
  T& Add() {
    if (m_size < N) return *new (Slot(m_size++)) T;
    return AddApart();
  }
  // A new element at the end built from the arguments.
  template <typename... TArgs>
  T& Emplace(TArgs&&... args) {
    if (m_size >= N) [[unlikely]]
      return AddApart() = T(std::forward<TArgs>(args)...);
    return *new (Slot(m_size++)) T(std::forward<TArgs>(args)...);
  }
  // Drops the last element (the one Add or Emplace gave last).
  void RemoveLast() {
    if (m_size == 0) return;
    if (m_size > N) m_more->pop_back();
    else Destroy(Slot(m_size - 1));
    --m_size;
  }
  size_t Size() const { return m_size; }
  T& operator[](size_t index) const { return index < N ? *Slot(index) : *(*m_more)[index - N]; }
  void Clear() {
    delete m_more;
    m_more = nullptr;
    for (size_t i = 0; i < m_size && i < N; ++i) Destroy(Slot(i));
    m_size = 0;
  }

 private:
  using TMore = std::vector<std::unique_ptr<T>>;
  [[gnu::noinline]] void DropAll() { Clear(); }
  // An element past the first N, on the heap.
  [[gnu::noinline]] T& AddApart() {
    if (!m_more) m_more = new TMore;
    m_more->push_back(std::make_unique<T>());
    ++m_size;
    return *m_more->back();
  }

  bool InPlaceOwnNothing() const {
    for (size_t i = 0; i < m_size && i < N; ++i)
      if (!OwnsNothing(*Slot(i))) return false;
    return true;
  }

  // An element that says it owns nothing (OwnsNothing) has nothing for its destructor to do: its
  // storage is simply reused.
  static bool OwnsNothing(const T& element) {
    if constexpr (requires { element.OwnsNothing(); }) {
      return element.OwnsNothing();
    } else {
      return std::is_trivially_destructible_v<T>;
    }
  }
  static void Destroy(T* element) {
    if (!OwnsNothing(*element)) std::destroy_at(element);
  }
  T* Slot(size_t index) const {
    T* slot = std::launder(reinterpret_cast<T*>(const_cast<unsigned char*>(m_inline + index * sizeof(T))));
    if (!slot) __builtin_unreachable();  // storage inside the object: a caller's null check folds away
    return slot;
  }

  // The count first, so that making and dropping an empty set touches one place.
  size_t m_size = 0;
  // The elements past the first N (owned); made when the first of them is added and deleted by
  // Clear, so that it exists only while the count is not 0.
  TMore* m_more = nullptr;
  alignas(T) unsigned char m_inline[N * sizeof(T)];
};

class TArgParser {
 public:
  TArgParser() = default;
  ~TArgParser() = default;
  TArgParser(const TArgParser&) = delete;
  TArgParser& operator=(const TArgParser&) = delete;

  // Reads the arguments of the running call (stack indexes 1 to the top of L, by default the
  // engine's state); false, with the reason logged, when they do not match the syntax. The Lua
  // stack is left as it was found.
  bool ParseArguments(const TArgSyntax* syntax, lua_State* L = nullptr);
  // The same for a call whose argument count (the top of L) the caller has read already. The most
  // common call, numbers for declared int arguments, is read here; any other goes the general way.
  [[gnu::always_inline]] bool ParseArguments(const TArgSyntax* syntax, lua_State* L, int argumentCount) {
    m_syntax = syntax;
    if (!syntax || argumentCount < syntax->GetMandatoryCount() || argumentCount > syntax->GetLeadingIntCount())
        [[unlikely]]
      return ParseAll(L, argumentCount);
    for (int i = 1; i <= argumentCount; ++i) {
      if (lua_type(L, i) != LUA_TNUMBER) [[unlikely]]
        return ParseFrom(L, i, argumentCount);
      m_values.Emplace(TruncateToInt32(lua_tonumber(L, i)));
    }
    return !syntax->HasMandatoryFlags() || CheckMandatoryFlags();
  }
  // The parsed positional value at the index, or null when the call gave fewer.
  TArgValue* FindArgument(int index) const {
    return static_cast<size_t>(index) < m_values.Size() ? &m_values[static_cast<size_t>(index)] : nullptr;
  }
  bool GetArgument(int index, TArgValue** value) const {
    if (index < 0 || static_cast<size_t>(index) >= m_values.Size()) return false;
    if (value) *value = &m_values[static_cast<size_t>(index)];
    return true;
  }
  bool GetFlag(std::wstring_view name, TArgValue** value) const;
  TArgValue* FindFlagArgument(std::wstring_view name) const;
  bool GetFlagName(int position, std::wstring& name) const;
  bool IsEditFlagSet() const;
  void Clear();

  int GetArgumentCount() const { return static_cast<int>(m_values.Size()); }
  const TArgSyntax* GetSyntax() const { return m_syntax; }

 private:
  // A given flag: its declaration (the long name is its key) and its value.
  struct TFlagValue {
    const TArgFlag* flag = nullptr;
    TArgValue value;
    bool OwnsNothing() const { return value.OwnsNothing(); }
  };
  // All n arguments in the general way (m_syntax set).
  bool ParseAll(lua_State* L, int n);
  // The arguments from the stack index i to n in the general way, the earlier ones read.
  bool ParseFrom(lua_State* L, int i, int n);
  // The argument at the stack index i of n, in the general way; the kind of its outcome.
  enum class TStep { eNext, eDone, eRefused };
  [[gnu::noinline]] TStep ParseArgument(lua_State* L, int i, int n, int luaType);
  bool CheckMandatoryFlags() const;
  bool ParseFlags(lua_State* L, int index);
  TFlagValue* FindGivenFlag(std::wstring_view longName) const;

  const TArgSyntax* m_syntax = nullptr;
  TInlineValues<TArgValue, 4> m_values;
  TInlineValues<TFlagValue, 2> m_flags;  // in the order in which the flags were read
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

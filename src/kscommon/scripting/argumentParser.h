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

struct lua_State;

// The values of one call: the first few live inside the parser (a call allocates nothing for
// them), any further ones on the heap. Addresses stay fixed until Clear.
template <typename T, size_t N>
class TInlineValues {
 public:
  TInlineValues() = default;
  ~TInlineValues() {
    // Most calls leave nothing that needs a destructor: no values, or a few plain ones in place.
    if (m_size != 0 && !(m_size <= N && InPlaceOwnNothing())) DropAll();
  }
  TInlineValues(const TInlineValues&) = delete;
  TInlineValues& operator=(const TInlineValues&) = delete;

  // A new default-constructed element at the end.
  T& Add() {
    if (m_size < N) return *new (Slot(m_size++)) T;
    if (!m_more) m_more.reset(new TMore);
    m_more->push_back(std::make_unique<T>());
    ++m_size;
    return *m_more->back();
  }
  // Drops the last element (the one Add gave last).
  void RemoveLast() {
    if (m_size == 0) return;
    if (m_size > N) m_more->pop_back();
    else Destroy(Slot(m_size - 1));
    --m_size;
  }
  size_t Size() const { return m_size; }
  T& operator[](size_t index) const { return index < N ? *Slot(index) : *(*m_more)[index - N]; }
  void Clear() {
    if (m_more) m_more->clear();
    for (size_t i = 0; i < m_size && i < N; ++i) Destroy(Slot(i));
    m_size = 0;
  }

 private:
  using TMore = std::vector<std::unique_ptr<T>>;
  // Deletes the further elements out of line, so that dropping a parser that has none stays short.
  struct TMoreDeleter {
    [[gnu::noinline]] void operator()(TMore* more) const { delete more; }
  };
  [[gnu::noinline]] void DropAll() { Clear(); }
  bool InPlaceOwnNothing() const {
    if constexpr (requires(const T& element) { element.OwnsNothing(); }) {
      for (size_t i = 0; i < m_size && i < N; ++i)
        if (!Slot(i)->OwnsNothing()) return false;
      return true;
    } else {
      return false;
    }
  }

  // An element that says it owns nothing (OwnsNothing) has nothing for its destructor to do: its
  // storage is simply reused.
  static void Destroy(T* element) {
    if constexpr (requires { element->OwnsNothing(); }) {
      if (element->OwnsNothing()) return;
    }
    std::destroy_at(element);
  }
  T* Slot(size_t index) const { return std::launder(reinterpret_cast<T*>(const_cast<unsigned char*>(m_inline + index * sizeof(T)))); }

  alignas(T) unsigned char m_inline[N * sizeof(T)];
  size_t m_size = 0;
  // The elements past the first N; made when the first of them is added.
  std::unique_ptr<TMore, TMoreDeleter> m_more;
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
  // The same for a call whose argument count (the top of L) the caller has read already.
  bool ParseArguments(const TArgSyntax* syntax, lua_State* L, int argumentCount);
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
  // The argument at the stack index i of n, in the general way; the kind of its outcome.
  enum class TStep { eNext, eDone, eRefused };
  [[gnu::noinline]] TStep ParseArgument(lua_State* L, int i, int n, int luaType);
  bool CheckMandatoryFlags() const;
  bool ParseFlags(lua_State* L, int index);
  TFlagValue* FindGivenFlag(std::wstring_view longName) const;

  const TArgSyntax* m_syntax = nullptr;
  TInlineValues<TFlagValue, 2> m_flags;  // in the order in which the flags were read
  TInlineValues<TArgValue, 4> m_values;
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

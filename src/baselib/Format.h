// The one text formatter of the program: printf-style format strings, type-checked arguments,
// UTF-8 out. Wide strings are converted to UTF-8, so "%s" works for narrow and wide text alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One formatter argument. Types with a member `ToFormatArg()` or a free `ToFormatArg(const T&)`
// found by argument-dependent lookup can be passed too.
struct TFormatArg {
  enum Kind : uint8_t { Int, UInt, Float, Text, Pointer };
  Kind kind = Int;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0.0;
  std::string text;
  const void* p = nullptr;

  TFormatArg(bool v) : kind(Int), i(v ? 1 : 0) {}
  TFormatArg(char v) : kind(Int), i(v) {}
  TFormatArg(signed char v) : kind(Int), i(v) {}
  TFormatArg(unsigned char v) : kind(UInt), u(v) {}
  TFormatArg(short v) : kind(Int), i(v) {}
  TFormatArg(unsigned short v) : kind(UInt), u(v) {}
  TFormatArg(int v) : kind(Int), i(v) {}
  TFormatArg(unsigned v) : kind(UInt), u(v) {}
  TFormatArg(long v) : kind(Int), i(v) {}
  TFormatArg(unsigned long v) : kind(UInt), u(v) {}
  TFormatArg(long long v) : kind(Int), i(v) {}
  TFormatArg(unsigned long long v) : kind(UInt), u(v) {}
  TFormatArg(float v) : kind(Float), f(v) {}
  TFormatArg(double v) : kind(Float), f(v) {}
  TFormatArg(const char* v) : kind(Text), text(v ? v : "") {}
  TFormatArg(std::string v) : kind(Text), text(std::move(v)) {}
  TFormatArg(std::string_view v) : kind(Text), text(v) {}
  TFormatArg(const char8_t* v);
  TFormatArg(const wchar_t* v);
  TFormatArg(const std::wstring& v);
  TFormatArg(std::wstring_view v);
  TFormatArg(const std::u16string& v);
  TFormatArg(const void* v) : kind(Pointer), p(v) {}
};

namespace kesfmt {
template <typename T>
concept HasMemberFormatArg = requires(const T& t) { { t.ToFormatArg() }; };
template <typename T>
concept HasFreeFormatArg = requires(const T& t) { { ToFormatArg(t) }; };

template <typename T>
TFormatArg MakeArg(const T& v) {
  if constexpr (HasMemberFormatArg<T>) {
    return TFormatArg(v.ToFormatArg());
  } else if constexpr (HasFreeFormatArg<T>) {
    return TFormatArg(ToFormatArg(v));
  } else if constexpr (std::is_enum_v<T>) {
    return TFormatArg(static_cast<long long>(v));
  } else {
    return TFormatArg(v);
  }
}
}  // namespace kesfmt

// Formats with the arguments given; a conversion with no argument left prints nothing,
// arguments of the wrong kind are converted sensibly (never undefined behaviour).
std::string FormatArgs(std::string_view format, const TFormatArg* args, size_t count);

template <typename... Args>
std::string KesFormat(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(format, nullptr, 0);
  } else {
    const TFormatArg list[] = {kesfmt::MakeArg(args)...};
    return FormatArgs(format, list, sizeof...(Args));
  }
}


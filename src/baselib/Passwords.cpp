/*
 * Each password is read once, on the first call, from its environment variable. An unset or empty
 * variable gives the built-in default, and the result is kept in a function-local static for the
 * rest of the process.
 */
#include "baselib/Passwords.h"

#include <cstdlib>

#include "baselib/StringConv.h"

namespace {

std::wstring FromSetting(const char* variable, const wchar_t* defaultValue) {
  const char* v = std::getenv(variable);
  if (v && *v) return FromUtf8(v);
  return defaultValue;
}

}  // namespace

const std::wstring& GetGameDataPassword() {
  static const std::wstring value = FromSetting("KESTRUNE_GAME_PASSWORD", L"Tq8wPzLmRa3nHx");
  return value;
}

const std::wstring& GetSavegamePassword() {
  static const std::wstring value = FromSetting("KESTRUNE_SAVEGAME_PASSWORD", L"LOADSTATEKEY7");
  return value;
}

const std::wstring& GetMoviePassword() {
  static const std::wstring value = FromSetting("KESTRUNE_MOVIE_PASSWORD", L"QRT7LAKZDN");
  return value;
}

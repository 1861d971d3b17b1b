// Texts handed to the game-client libraries: narrow, NUL-terminated, in the system's code set
// (UTF-8 here), and a way to wipe a copy that held a secret.
#pragma once

#include <string>

#include "baselib/StringConv.h"

inline std::string GameClientText(const std::wstring& text) { return ToUtf8(text); }

// Overwrites the bytes of the string with zeros in a way the compiler keeps, then empties it.
inline void WipeGameClientText(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

/*
 * Estimates the process's private memory as anonymous resident bytes plus swapped bytes, both read
 * from /proc/self/status; 0 when that file cannot be opened.
 */
#include "platform/ProcessMemory.h"

#include <cstdio>
#include <cstring>

namespace {

// "RssAnon:    1234 kB" -> 1234 * 1024.
int64_t ReadStatusKilobytes(const char* text, const char* key) {
  const char* p = std::strstr(text, key);
  if (!p) return 0;
  p += std::strlen(key);
  while (*p == ' ' || *p == '\t') ++p;
  int64_t kb = 0;
  while (*p >= '0' && *p <= '9') {
    kb = kb * 10 + (*p - '0');
    ++p;
  }
  return kb * 1024;
}

}  // namespace

int64_t GetProcessPrivateBytes() {
  FILE* f = std::fopen("/proc/self/status", "rb");
  if (!f) return 0;
  char buffer[8192];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  // Ends the text at the bytes read so strstr stops there; a key not found adds 0.
  buffer[n] = 0;
  return ReadStatusKilobytes(buffer, "RssAnon:") + ReadStatusKilobytes(buffer, "VmSwap:");
}

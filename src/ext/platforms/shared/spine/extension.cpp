/*
 * Holds process-wide hooks for allocation, freeing, textures and file reading in file-local
 * globals, each defaulting to the C library or a no-op. The setters restore a default when given
 * null. Malloc, Calloc and CopyString all go through the debug allocator when one is set, else
 * through the plain one.
 */
#include "ext/platforms/shared/spine/extension.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace spine {

namespace {

AllocFunc g_malloc = std::malloc;
FreeFunc g_free = std::free;
DebugAllocFunc g_debugMalloc = nullptr;

void NoTexture(AtlasPage*, const char*) {}
void NoTextureDispose(AtlasPage*) {}

CreateTextureFunc g_createTexture = NoTexture;
DisposeTextureFunc g_disposeTexture = NoTextureDispose;
ReadFileFunc g_readFile = ReadFileDefault;

}  // namespace

void SetMalloc(AllocFunc function) { g_malloc = function ? function : std::malloc; }
void SetFree(FreeFunc function) { g_free = function ? function : std::free; }
// Null turns the debug route off, so allocations go back to the plain allocator.
void SetDebugMalloc(DebugAllocFunc function) { g_debugMalloc = function; }

void* Malloc(size_t size, const char* file, int line) {
  // A zero-size request is asked for as one byte.
  if (size == 0) size = 1;
  return g_debugMalloc ? g_debugMalloc(size, file, line) : g_malloc(size);
}

void* Calloc(size_t count, size_t size, const char* file, int line) {
  // Rejects products that would wrap: with size 16, any count above the maximum size_t divided by
  // 16 returns null without allocating.
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return nullptr;
  const size_t total = count * size;
  void* p = Malloc(total, file, line);
  // A zero total still got one byte from Malloc, and that byte is cleared.
  if (p) std::memset(p, 0, total == 0 ? 1 : total);
  return p;
}

void FreeMemory(void* pointer) {
  // The free hook is never called with null.
  if (pointer) g_free(pointer);
}

char* CopyString(const char* text, const char* file, int line) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  // One extra byte carries the terminator; a null text or failed allocation gives null.
  char* copy = static_cast<char*>(Malloc(n + 1, file, line));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

void SetHostCallbacks(CreateTextureFunc createTexture, DisposeTextureFunc disposeTexture, ReadFileFunc readFile) {
  g_createTexture = createTexture ? createTexture : NoTexture;
  g_disposeTexture = disposeTexture ? disposeTexture : NoTextureDispose;
  g_readFile = readFile ? readFile : ReadFileDefault;
}

void HostCreateTexture(AtlasPage* page, const char* path) { g_createTexture(page, path); }
void HostDisposeTexture(AtlasPage* page) { g_disposeTexture(page); }
char* HostReadFile(const char* path, int* length) { return g_readFile(path, length); }

char* ReadFileDefault(const char* path, int* length) {
  // The length reads 0 on every failure path.
  if (length) *length = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  char* data = nullptr;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // The size must fit in the int length, and the buffer has one spare byte for the terminator.
  if (size >= 0 && size < std::numeric_limits<int>::max() && std::fseek(file, 0, SEEK_SET) == 0) {
    data = static_cast<char*>(SPINE_MALLOC(static_cast<size_t>(size) + 1));
    // A short read frees the buffer and returns null; the file is closed on every path once
    // opened.
    if (data && std::fread(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
      SPINE_FREE(data);
      data = nullptr;
    }
    if (data) {
      data[size] = '\0';
      if (length) *length = static_cast<int>(size);
    }
  }
  std::fclose(file);
  return data;
}

}  // namespace spine

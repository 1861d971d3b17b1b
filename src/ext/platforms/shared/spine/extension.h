// The skeleton runtime's services from its host: the three replaceable allocation hooks every
// record of the runtime is made and freed with, name copies, page texture callbacks and file
// reading. The runtime is a library of its own; nothing here depends on the rest of the player.
#pragma once

#include <cstddef>

namespace spine {

using AllocFunc = void* (*)(size_t size);
using FreeFunc = void (*)(void* pointer);
using DebugAllocFunc = void* (*)(size_t size, const char* file, int line);

// Replace the hooks (null restores the standard function; null debug hook switches it off).
void SetMalloc(AllocFunc function);
void SetFree(FreeFunc function);
void SetDebugMalloc(DebugAllocFunc function);

// Allocation through the hooks. The zeroed form allocates count times size bytes filled with 0;
// both return null only when the hook does (or the size overflows).
void* Malloc(size_t size, const char* file, int line);
void* Calloc(size_t count, size_t size, const char* file, int line);
void FreeMemory(void* pointer);

// An owned copy of a NUL-terminated text (null gives null).
char* CopyString(const char* text, const char* file, int line);

// Zeroed records and arrays of a plain type.
template <class T>
T* NewZeroed(size_t count, const char* file, int line) {
  return static_cast<T*>(Calloc(count, sizeof(T), file, line));
}

// Appends a pointer to a count + array list held in runtime memory (the array grows by one).
template <class T>
void AppendToList(int& count, T**& list, T* item) {
  T** grown = static_cast<T**>(Calloc(static_cast<size_t>(count) + 1, sizeof(T*), __FILE__, __LINE__));
  for (int i = 0; i < count; ++i) grown[i] = list[i];
  grown[count] = item;
  FreeMemory(list);
  list = grown;
  ++count;
}

#define SPINE_NEW(T) ::spine::NewZeroed<T>(1, __FILE__, __LINE__)
#define SPINE_NEW_ARRAY(T, n) ::spine::NewZeroed<T>(static_cast<size_t>(n), __FILE__, __LINE__)
#define SPINE_MALLOC(n) ::spine::Malloc((n), __FILE__, __LINE__)
#define SPINE_STRDUP(s) ::spine::CopyString((s), __FILE__, __LINE__)
#define SPINE_FREE(p) ::spine::FreeMemory(p)

struct AtlasPage;

// Host callbacks for atlas pages and whole-file reading. The defaults create no texture, dispose
// nothing and read files with ReadFileDefault.
using CreateTextureFunc = void (*)(AtlasPage* page, const char* path);
using DisposeTextureFunc = void (*)(AtlasPage* page);
// Returns a runtime allocation holding the whole file and sets length, or null.
using ReadFileFunc = char* (*)(const char* path, int* length);

void SetHostCallbacks(CreateTextureFunc createTexture, DisposeTextureFunc disposeTexture, ReadFileFunc readFile);
void HostCreateTexture(AtlasPage* page, const char* path);
void HostDisposeTexture(AtlasPage* page);
char* HostReadFile(const char* path, int* length);

// The ready file reader: the whole file ("rb") in a runtime allocation with a NUL after it.
char* ReadFileDefault(const char* path, int* length);

}  // namespace spine

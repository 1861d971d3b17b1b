#include "baselib/FfmpegLibraries.h"

#include <atomic>
#include <map>
#include <mutex>

#include "baselib/Log.h"
#include "platform/SharedLibrary.h"

namespace {

// The libraries in the order they are opened (each one's own dependencies first). The file names are
// the versioned ones the build was linked against.
enum TLibrary { kAvutil, kSwscale, kSwresample, kAvcodec, kAvformat, kLibraryCount };

struct TLibraryInfo {
  const char* baseName;
  const char* fileName;
};

constexpr TLibraryInfo kLibraries[kLibraryCount] = {
    {"avutil", KES_FFMPEG_AVUTIL_FILE},         {"swscale", KES_FFMPEG_SWSCALE_FILE},
    {"swresample", KES_FFMPEG_SWRESAMPLE_FILE}, {"avcodec", KES_FFMPEG_AVCODEC_FILE},
    {"avformat", KES_FFMPEG_AVFORMAT_FILE},
};

enum TState : int { kNotTried, kOpen, kFailed };

// Guarded by Mutex(): the table, the handles and the names tests put in place. g_state is read
// without the lock once a library is open (or has failed).
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}
TFfmpegFunctions g_functions;
void* g_handles[kLibraryCount] = {};
std::atomic<int> g_state[kLibraryCount] = {};
std::map<std::string, std::string>& TestFileNames() {
  static std::map<std::string, std::string> names;
  return names;
}

template <typename T>
bool Resolve(void* handle, const char* library, const char* name, T& function) {
  function = reinterpret_cast<T>(PlatformFindSharedLibrarySymbol(handle, name));
  if (function) return true;
  KES_LOG_ERROR("FFmpeg library %s lacks the function %s", library, name);
  return false;
}

// Opens one library and fills its part of the table; with Mutex() held.
bool OpenLocked(TLibrary library) {
  const int state = g_state[library].load(std::memory_order_relaxed);
  if (state != kNotTried) return state == kOpen;
  const TLibraryInfo& info = kLibraries[library];
  std::string fileName = info.fileName;
  if (auto it = TestFileNames().find(info.baseName); it != TestFileNames().end()) fileName = it->second;

  std::string reason;
  void* handle = PlatformOpenSharedLibrary(fileName, &reason);
  bool ok = handle != nullptr;
  if (!ok) KES_LOG_ERROR("Cannot open the FFmpeg library %s: %s", fileName, reason);

#define KES_FFMPEG_RESOLVE(name) ok = ok && Resolve(handle, fileName.c_str(), #name, g_functions.name);
  switch (library) {
    case kAvutil: KES_FFMPEG_AVUTIL_FUNCTIONS(KES_FFMPEG_RESOLVE) break;
    case kSwscale: KES_FFMPEG_SWSCALE_FUNCTIONS(KES_FFMPEG_RESOLVE) break;
    case kSwresample: KES_FFMPEG_SWRESAMPLE_FUNCTIONS(KES_FFMPEG_RESOLVE) break;
    case kAvcodec: KES_FFMPEG_AVCODEC_FUNCTIONS(KES_FFMPEG_RESOLVE) break;
    case kAvformat: KES_FFMPEG_AVFORMAT_FUNCTIONS(KES_FFMPEG_RESOLVE) break;
    default: break;
  }
#undef KES_FFMPEG_RESOLVE

  g_handles[library] = handle;
  g_state[library].store(ok ? kOpen : kFailed, std::memory_order_release);
  return ok;
}

bool Open(std::initializer_list<TLibrary> libraries) {
  bool allOpen = true;
  for (TLibrary library : libraries) allOpen = allOpen && g_state[library].load(std::memory_order_acquire) == kOpen;
  if (allOpen) return true;
  std::lock_guard<std::mutex> lock(Mutex());
  for (TLibrary library : libraries)
    if (!OpenLocked(library)) return false;
  return true;
}

}  // namespace

bool FfmpegLoadLibraries(TFfmpegUse use) {
  if (use == TFfmpegUse::Scaling) return Open({kAvutil, kSwscale});
  return Open({kAvutil, kSwscale, kSwresample, kAvcodec, kAvformat});
}

const TFfmpegFunctions& Ff() { return g_functions; }

bool FfmpegLibrariesLoaded() {
  for (const auto& state : g_state)
    if (state.load(std::memory_order_acquire) == kOpen) return true;
  return false;
}

bool FfmpegLibraryLoaded(const std::string& library) {
  for (int i = 0; i < kLibraryCount; ++i)
    if (library == kLibraries[i].baseName) return g_state[i].load(std::memory_order_acquire) == kOpen;
  return false;
}

void FfmpegUseLibraryFileNameForTests(const std::string& library, const std::string& fileName) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (fileName.empty())
    TestFileNames().erase(library);
  else
    TestFileNames()[library] = fileName;
}

void FfmpegForgetLibrariesForTests() {
  std::lock_guard<std::mutex> lock(Mutex());
  // The libraries stay mapped (dlopen counts them; closing one under a live decoder would be fatal).
  g_functions = TFfmpegFunctions{};
  for (auto& handle : g_handles) handle = nullptr;
  for (auto& state : g_state) state.store(kNotTried, std::memory_order_release);
}

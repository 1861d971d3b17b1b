#include "kscommon/scripting/CurlLibrary.h"

#include <atomic>
#include <mutex>

#include "baselib/Log.h"
#include "platform/SharedLibrary.h"

namespace {

enum TState : int { kNotTried, kOpen, kFailed };

// Guarded by g_mutex: the table and the file name a test put in place. g_state is read without the
// lock once the library is open (or has failed).
std::mutex g_mutex;
TCurlFunctions g_functions;
std::string g_testFileName;
std::atomic<int> g_state{kNotTried};

template <typename T>
bool Resolve(void* handle, const std::string& library, const char* name, T& function) {
  function = reinterpret_cast<T>(PlatformFindSharedLibrarySymbol(handle, name));
  if (function) return true;
  KES_LOG_ERROR("The library %s lacks the function %s", library, name);
  return false;
}

}  // namespace

bool CurlLoadLibrary() {
  const int state = g_state.load(std::memory_order_acquire);
  if (state != kNotTried) return state == kOpen;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state.load(std::memory_order_relaxed) != kNotTried) return g_state.load(std::memory_order_relaxed) == kOpen;

  const std::string fileName = g_testFileName.empty() ? std::string(KES_CURL_FILE) : g_testFileName;
  std::string reason;
  void* handle = PlatformOpenSharedLibrary(fileName, &reason);
  bool ok = handle != nullptr;
  if (!ok) KES_LOG_ERROR("Cannot open the library %s: %s", fileName, reason);
#define KES_CURL_RESOLVE(name) ok = ok && Resolve(handle, fileName, #name, g_functions.name);
  KES_CURL_FUNCTIONS(KES_CURL_RESOLVE)
#undef KES_CURL_RESOLVE
  if (ok) g_functions.curl_global_init(CURL_GLOBAL_ALL);
  g_state.store(ok ? kOpen : kFailed, std::memory_order_release);
  return ok;
}

const TCurlFunctions& Curl() { return g_functions; }

bool CurlLibraryLoaded() { return g_state.load(std::memory_order_acquire) == kOpen; }

void CurlUseLibraryFileNameForTests(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_testFileName = fileName;
}

void CurlForgetLibraryForTests() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The library stays mapped (dlopen counts it); only the table is forgotten.
  g_functions = TCurlFunctions{};
  g_state.store(kNotTried, std::memory_order_release);
}

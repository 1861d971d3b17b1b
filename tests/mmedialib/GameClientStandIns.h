// Access to the tests' stand-in game-client libraries (built into KES_STANDIN_DIR): their paths
// and their control functions, found in the loaded library by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/SharedLibrary.h"

namespace standins {

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
inline std::string SteamPath() { return std::string(KES_STANDIN_DIR) + "/steam/libsteam_api.so"; }
inline std::string SteamNoUserPath() { return std::string(KES_STANDIN_DIR) + "/steam_nouser/libsteam_api.so"; }
inline std::string GalaxyPath() { return std::string(KES_STANDIN_DIR) + "/galaxy/libGalaxy.so"; }

// One stand-in library, held open for the test's control calls.
class TStandIn {
 public:
  explicit TStandIn(const std::string& path) {
    std::string error;
    m_library = PlatformOpenSharedLibrary(path, &error);
    EXPECT_NE(m_library, nullptr) << path << ": " << error;
  }
  ~TStandIn() { PlatformCloseSharedLibrary(m_library); }
  TStandIn(const TStandIn&) = delete;
  TStandIn& operator=(const TStandIn&) = delete;

  template <typename Fn>
  Fn Get(const char* name) const {
    void* p = PlatformFindSharedLibrarySymbol(m_library, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<Fn>(p);
  }
  void Call(const char* name) const { Get<void (*)()>(name)(); }
  void CallBool(const char* name, bool v) const { Get<void (*)(bool)>(name)(v); }
  void CallTexts(const char* name, const char* a, const char* b) const {
    Get<void (*)(const char*, const char*)>(name)(a, b);
  }
  void CallStat(const char* name, const char* stat, int32_t v) const {
    Get<void (*)(const char*, int32_t)>(name)(stat, v);
  }
  std::string Text(const char* name) const { return Get<const char* (*)()>(name)(); }
  int Int(const char* name) const { return Get<int (*)()>(name)(); }

 private:
  void* m_library = nullptr;
};

}  // namespace standins

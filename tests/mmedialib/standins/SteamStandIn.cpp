// A stand-in for the Steam client library, built by the test suite as libsteam_api.so: it exports
// the five entry points the Steam binding looks up (without SteamAPI_GetHSteamUser when built with
// KES_STANDIN_NO_GET_USER) and keeps achievements and statistics in memory. The tests steer it and
// read the calls it saw through the KesSteamStandIn_* functions. When KES_STEAM_STANDIN_LOG names a
// file, SteamAPI_Shutdown appends "shutdown" to it (whole-program tests).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "mmedialib/SteamClientApi.h"

// Gives every exported entry point and test control C linkage and default visibility, so both the
// binding and the tests find them by plain name.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Defaults after Reset: Init succeeds, writes are accepted, the pipe handle is 1 and the user
// handle is 2.
struct State {
  bool initResult = true;
  // When set, each write (set, clear, reset, file delete) answers false and changes nothing; reads
  // and StoreStats still succeed.
  bool refuseWrites = false;
  int32_t pipe = 1;
  int32_t user = 2;
  int shutdowns = 0;
  std::string calls;
  std::map<std::string, int32_t> stats;
  std::set<std::string> achievements;
};

State& S() {
  static State state;
  return state;
}

void Note(const std::string& call) { S().calls += call + ";"; }

class UserStats : public steamclient::IUserStats {
 public:
  // Only unlocked names are kept, so a known achievement always reads true and a locked one
  // answers false as if it were unknown.
  bool GetAchievement(const char* name, bool* achieved) override {
    Note(std::string("getach:") + name);
    if (!S().achievements.count(name)) return false;  // unknown: the flag is left alone
    *achieved = true;
    return true;
  }
  bool SetAchievement(const char* name) override {
    Note(std::string("setach:") + name);
    if (S().refuseWrites) return false;
    S().achievements.insert(name);
    return true;
  }
  bool ClearAchievement(const char* name) override {
    Note(std::string("clrach:") + name);
    if (S().refuseWrites) return false;
    S().achievements.erase(name);
    return true;
  }
  bool GetStat(const char* name, int32_t* value) override {
    Note(std::string("getstat:") + name);
    auto it = S().stats.find(name);
    // A stat that was never set answers false and leaves *value untouched.
    if (it == S().stats.end()) return false;
    *value = it->second;
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    Note(std::string("setstat:") + name + "=" + std::to_string(value));
    if (S().refuseWrites) return false;
    S().stats[name] = value;
    return true;
  }
  bool ResetAllStats(bool achievementsToo) override {
    // Logged as "reset:1" when achievements are cleared too, and as "reset:0" otherwise.
    Note(std::string("reset:") + (achievementsToo ? "1" : "0"));
    if (S().refuseWrites) return false;
    S().stats.clear();
    if (achievementsToo) S().achievements.clear();
    return true;
  }
  bool StoreStats() override {
    Note("store");
    return true;
  }
};

class RemoteStorage : public steamclient::IRemoteStorage {
 public:
  // No files are kept: the answer depends only on refuseWrites.
  bool FileDelete(const char* name) override {
    Note(std::string("delete:") + name);
    return !S().refuseWrites;
  }
};

class Friends : public steamclient::IFriends {
 public:
  void ActivateGameOverlayToWebPage(const char* url) override { Note(std::string("overlay:") + url); }
};

// Ignores the user and pipe handles, records the requested version string, and answers the same
// interface object on every call.
class Client : public steamclient::IClient {
 public:
  steamclient::IUserStats* GetUserStats(int32_t user, int32_t pipe, const char* version) override {
    Note(std::string("iface:") + version);
    return &m_stats;
  }
  steamclient::IRemoteStorage* GetRemoteStorage(int32_t user, int32_t pipe, const char* version) override {
    Note(std::string("iface:") + version);
    return &m_storage;
  }
  steamclient::IFriends* GetFriends(int32_t user, int32_t pipe, const char* version) override {
    Note(std::string("iface:") + version);
    return &m_friends;
  }

 private:
  UserStats m_stats;
  RemoteStorage m_storage;
  Friends m_friends;
};

Client g_client;

}  // namespace

// Only records the call; the answer is whatever KesSteamStandIn_SetInitResult last set, which is
// true by default.
STANDIN_EXPORT bool SteamAPI_InitSafe() {
  Note("init");
  return S().initResult;
}

STANDIN_EXPORT void SteamAPI_Shutdown() {
  Note("shutdown");
  ++S().shutdowns;
  // Appending to a named file lets a test see the shutdown after the program under test has
  // exited. A file that cannot be opened is passed over silently.
  if (const char* log = std::getenv("KES_STEAM_STANDIN_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fputs("shutdown\n", f);
      std::fclose(f);
    }
  }
}

STANDIN_EXPORT steamclient::IClient* SteamClient() { return &g_client; }

STANDIN_EXPORT int32_t SteamAPI_GetHSteamPipe() { return S().pipe; }

#ifndef KES_STANDIN_NO_GET_USER
// Left out when KES_STANDIN_NO_GET_USER is defined, so the built library then lacks this symbol.
STANDIN_EXPORT int32_t SteamAPI_GetHSteamUser() { return S().user; }
#endif

// Test controls.
STANDIN_EXPORT void KesSteamStandIn_Reset() { S() = State(); }
STANDIN_EXPORT void KesSteamStandIn_SetInitResult(bool result) { S().initResult = result; }
STANDIN_EXPORT void KesSteamStandIn_SetRefuseWrites(bool refuse) { S().refuseWrites = refuse; }
// Only the two handle getters hand these back; the interface getters in Client ignore them.
STANDIN_EXPORT void KesSteamStandIn_SetHandles(int32_t pipe, int32_t user) {
  S().pipe = pipe;
  S().user = user;
}
STANDIN_EXPORT void KesSteamStandIn_SetStat(const char* name, int32_t value) { S().stats[name] = value; }
STANDIN_EXPORT const char* KesSteamStandIn_Calls() { return S().calls.c_str(); }
STANDIN_EXPORT void KesSteamStandIn_ClearCalls() { S().calls.clear(); }
// Counts every SteamAPI_Shutdown since the last Reset; ClearCalls does not touch it.
STANDIN_EXPORT int KesSteamStandIn_Shutdowns() { return S().shutdowns; }

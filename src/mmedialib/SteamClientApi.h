// The operations of the Steam client library that the Steam binding calls, declared by role as
// this program uses them. The library exports five plain functions (looked up by name); the client
// hands out three interface objects whose operations are called through these declarations.
// A replacement library offering the same exports and operations serves as well (the tests' one).
#pragma once

#include <cstdint>

namespace steamclient {

class IUserStats {
 public:
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual bool StoreStats() = 0;

 protected:
  ~IUserStats() = default;
};

class IRemoteStorage {
 public:
  virtual bool FileDelete(const char* utf8FileName) = 0;

 protected:
  ~IRemoteStorage() = default;
};

class IFriends {
 public:
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;

 protected:
  ~IFriends() = default;
};

class IClient {
 public:
  virtual IUserStats* GetUserStats(int32_t user, int32_t pipe, const char* version) = 0;
  virtual IRemoteStorage* GetRemoteStorage(int32_t user, int32_t pipe, const char* version) = 0;
  virtual IFriends* GetFriends(int32_t user, int32_t pipe, const char* version) = 0;

 protected:
  ~IClient() = default;
};

// The five exports.
using InitSafeFn = bool (*)();
using ShutdownFn = void (*)();
using ClientFn = IClient* (*)();
using GetPipeFn = int32_t (*)();
using GetUserFn = int32_t (*)();

inline constexpr const char* kUserStatsVersion = "STEAMUSERSTATS_INTERFACE_VERSION011";
inline constexpr const char* kRemoteStorageVersion = "STEAMREMOTESTORAGE_INTERFACE_VERSION013";
inline constexpr const char* kFriendsVersion = "SteamFriends015";

}  // namespace steamclient

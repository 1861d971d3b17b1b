// TSteamSDK: the binding to the Steam client library shipped beside the game. It loads the library
// by file name at run time, initialises the client and reads and writes achievements and integer
// statistics through it; without the library (or its client) it stays inert and every operation
// answers false (a statistic -1), silently. One instance, owned by the game-client holder.
#pragma once

#include <cstdint>
#include <string>

#include "mmedialib/SteamClientApi.h"

class TSteamSDK {
 public:
  // Loads the library from the resources folder ("libsteam_api.so").
  TSteamSDK();
  // Loads the library of this file name (the tests' stand-ins live in folders of their own).
  explicit TSteamSDK(const std::wstring& libraryFile);
  virtual ~TSteamSDK();
  TSteamSDK(const TSteamSDK&) = delete;
  TSteamSDK& operator=(const TSteamSDK&) = delete;

  // The resources folder + "/libsteam_api.so".
  static std::wstring DefaultLibraryFile();

  bool IsActive() const { return m_userStats != nullptr; }
  bool GetAchievement(const std::wstring& name);
  bool SetAchievement(const std::wstring& name);
  bool ClearAchievement(const std::wstring& name);
  int32_t GetStat(const std::wstring& name);
  bool SetStat(const std::wstring& name, int32_t value);
  bool ResetStats(bool achievementsToo);
  bool ActivateOverlayWebPage(const std::wstring& url);
  void DeleteCloudSavegame(const std::wstring& fileName);

 private:
  void Load();
  bool GetSymbols();
  bool Init();

  void* m_library = nullptr;
  std::wstring m_libraryFile;
  steamclient::InitSafeFn m_init = nullptr;
  steamclient::ShutdownFn m_shutdown = nullptr;
  steamclient::ClientFn m_client = nullptr;
  steamclient::GetPipeFn m_getPipe = nullptr;
  steamclient::GetUserFn m_getUser = nullptr;
  steamclient::IClient* m_clientInterface = nullptr;
  steamclient::IUserStats* m_userStats = nullptr;
  steamclient::IRemoteStorage* m_remoteStorage = nullptr;
  steamclient::IFriends* m_friends = nullptr;
  int32_t m_pipe = -1;
  int32_t m_user = -1;
};

// TGalaxySDK: the binding to the GOG Galaxy client library shipped beside the game. At start-up it
// loads the library by file name and creates the client instance; a script's initGameClient then
// initialises the client with the game's client id and secret, registers the two listeners below
// and signs the user in. Once the client reports the user's statistics and achievements as
// retrieved, achievements and integer statistics are read and written. Without the library it
// stays inert: every operation answers false (a statistic -1), silently.
// The client id and secret are never logged or kept: the narrow copies are wiped after Init.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mmedialib/GalaxyClientApi.h"

// Signs-in outcome: on success the statistics and achievements of the user are requested.
class TGalaxySDKAuthListener : public galaxy::api::IAuthListener {
 public:
  explicit TGalaxySDKAuthListener(galaxy::api::IStats* stats) : m_stats(stats) {}
  ~TGalaxySDKAuthListener() override = default;
  void OnAuthSuccess() override;
  void OnAuthFailure(int32_t reason) override;
  void OnAuthLost() override;

 private:
  galaxy::api::IStats* m_stats;  // not owned
};

// Keeps whether the user's statistics and achievements were retrieved.
class TGalaxySDKUserStatsAndAchievementsRetrieveListener
    : public galaxy::api::IUserStatsAndAchievementsRetrieveListener {
 public:
  ~TGalaxySDKUserStatsAndAchievementsRetrieveListener() override = default;
  void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t userId) override;
  void OnUserStatsAndAchievementsRetrieveFailure(uint64_t userId, int32_t reason) override;
  bool IsRetrieved() const { return m_retrieved; }

 private:
  bool m_retrieved = false;
};

class TGalaxySDK {
 public:
  // Loads the library from the resources folder ("libGalaxy.so").
  TGalaxySDK();
  // Loads the library of this file name (the tests' stand-ins live in folders of their own).
  explicit TGalaxySDK(const std::wstring& libraryFile);
  virtual ~TGalaxySDK();
  TGalaxySDK(const TGalaxySDK&) = delete;
  TGalaxySDK& operator=(const TGalaxySDK&) = delete;

  // The resources folder + "/libGalaxy.so".
  static std::wstring DefaultLibraryFile();

  bool Init(const std::wstring& clientId, const std::wstring& clientSecret);
  // Without a client instance false; else true, or with statisticsRequired the retrieved flag
  // (true while no stats listener exists yet).
  bool IsActive(bool statisticsRequired) const;
  // Ready for statistics and achievements: stats interface, stats listener and retrieved flag.
  bool IsReady() const;
  bool GetAchievement(const std::wstring& name);
  bool SetAchievement(const std::wstring& name);
  bool ClearAchievement(const std::wstring& name);
  int32_t GetStat(const std::wstring& name);
  bool SetStat(const std::wstring& name, int32_t value);
  bool ResetStats();
  void ProcessData();
  // True when a client error was pending; logs it.
  bool GetError();

 private:
  void Load();
  bool Store();

  void* m_library = nullptr;
  std::wstring m_libraryFile;
  galaxy::api::CreateInstanceFn m_factory = nullptr;
  galaxy::api::IGalaxy* m_instance = nullptr;
  galaxy::api::IUser* m_user = nullptr;
  galaxy::api::IStats* m_stats = nullptr;
  galaxy::api::IListenerRegistrar* m_registrar = nullptr;
  std::unique_ptr<TGalaxySDKUserStatsAndAchievementsRetrieveListener> m_statsListener;
  std::unique_ptr<TGalaxySDKAuthListener> m_authListener;
};

// TGameClientSDK: the master control's holder of the two game-client bindings (Steam and GOG
// Galaxy). Both exist for the master control's whole life, whether or not their libraries were
// found. Every operation asks the Steam binding first and the Galaxy binding second, with the same
// arguments; the answer comes from the bindings that are active (Steam: its client is initialised;
// Galaxy: the user's statistics were retrieved): with both active a change counts only when both
// succeed, and a read comes from the first active one. With none active the answer is false (-1).
#pragma once

#include <cstdint>
#include <string>

class TSteamSDK;
class TGalaxySDK;

// The client states that getProperty asks for.
enum TGameClientState : int {
  eGameClientSteamInitialized = 1,
  eGameClientGalaxyInitialized = 2,
  eGameClientGalaxyReady = 3,
};

class TGameClientSDK {
 public:
  // Creates the Steam binding, then the Galaxy binding, from the resources folder.
  TGameClientSDK();
  // The same with the libraries of these file names (tests).
  TGameClientSDK(const std::wstring& steamLibraryFile, const std::wstring& galaxyLibraryFile);
  virtual ~TGameClientSDK();
  TGameClientSDK(const TGameClientSDK&) = delete;
  TGameClientSDK& operator=(const TGameClientSDK&) = delete;

  bool GetAchievement(const std::wstring& name);
  int32_t GetStat(const std::wstring& name);
  bool SetAchievement(const std::wstring& name);
  bool ClearAchievement(const std::wstring& name);
  bool SetStat(const std::wstring& name, int32_t value);
  // Steam resets the achievements only when asked; Galaxy always resets both.
  bool ResetStats(bool achievementsToo);
  // Galaxy only; false without a Galaxy binding.
  bool InitGalaxy(const std::wstring& clientId, const std::wstring& clientSecret);
  // One of TGameClientState; false for anything else.
  bool IsActive(int state) const;
  // Steam overlay only.
  bool ActivateOverlayWebPage(const std::wstring& url);
  // Steam cloud only.
  void DeleteCloudSavegame(const std::wstring& fileName);
  // Once per frame, after the scripts' mainLoop handlers: the Galaxy client's pending work.
  void ProcessData();

  TSteamSDK* m_steam = nullptr;    // owned
  TGalaxySDK* m_galaxy = nullptr;  // owned

 private:
  bool SteamActive() const;
  bool GalaxyActive() const;
  bool Combine(bool steamAnswer, bool galaxyAnswer) const;
};

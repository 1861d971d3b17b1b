/*
 * Keeps one Steam binding and one Galaxy binding, both created by either constructor and deleted
 * by the destructor. Every forwarding call invokes each binding that exists, Steam first, before
 * looking at which ones are active. The answer then comes from the active bindings: Steam counts
 * when IsActive is true, Galaxy when IsReady is true.
 */
#include "ruvarero/control/GameClientSDK.h"

#include "mmedialib/GalaxySDK.h"
#include "mmedialib/SteamSDK.h"

TGameClientSDK::TGameClientSDK() : m_steam(new TSteamSDK()), m_galaxy(new TGalaxySDK()) {}

TGameClientSDK::TGameClientSDK(const std::wstring& steamLibraryFile, const std::wstring& galaxyLibraryFile)
    : m_steam(new TSteamSDK(steamLibraryFile)), m_galaxy(new TGalaxySDK(galaxyLibraryFile)) {}

TGameClientSDK::~TGameClientSDK() {
  delete m_steam;
  m_steam = nullptr;
  delete m_galaxy;
  m_galaxy = nullptr;
}

bool TGameClientSDK::SteamActive() const { return m_steam && m_steam->IsActive(); }
bool TGameClientSDK::GalaxyActive() const { return m_galaxy && m_galaxy->IsReady(); }

// Steam active, Galaxy not ready: Combine(true, false) returns true. Both active: Combine(true,
// false) returns false, so a write succeeds only when both bindings succeed.
bool TGameClientSDK::Combine(bool steamAnswer, bool galaxyAnswer) const {
  const bool steam = SteamActive();
  const bool galaxy = GalaxyActive();
  if (steam && galaxy) return steamAnswer && galaxyAnswer;
  if (steam) return steamAnswer;
  if (galaxy) return galaxyAnswer;
  return false;
}

// Both bindings are queried even when only one answer is used. When Steam is active, the Galaxy
// answer is discarded.
bool TGameClientSDK::GetAchievement(const std::wstring& name) {
  const bool steam = m_steam ? m_steam->GetAchievement(name) : false;
  const bool galaxy = m_galaxy ? m_galaxy->GetAchievement(name) : false;
  if (SteamActive()) return steam;
  if (GalaxyActive()) return galaxy;
  return false;
}

// -1 stands for no answer. It is returned for a missing binding, and also when neither binding is
// active.
int32_t TGameClientSDK::GetStat(const std::wstring& name) {
  const int32_t steam = m_steam ? m_steam->GetStat(name) : -1;
  const int32_t galaxy = m_galaxy ? m_galaxy->GetStat(name) : -1;
  if (SteamActive()) return steam;
  if (GalaxyActive()) return galaxy;
  return -1;
}

bool TGameClientSDK::SetAchievement(const std::wstring& name) {
  const bool steam = m_steam ? m_steam->SetAchievement(name) : false;
  const bool galaxy = m_galaxy ? m_galaxy->SetAchievement(name) : false;
  return Combine(steam, galaxy);
}

bool TGameClientSDK::ClearAchievement(const std::wstring& name) {
  const bool steam = m_steam ? m_steam->ClearAchievement(name) : false;
  const bool galaxy = m_galaxy ? m_galaxy->ClearAchievement(name) : false;
  return Combine(steam, galaxy);
}

bool TGameClientSDK::SetStat(const std::wstring& name, int32_t value) {
  const bool steam = m_steam ? m_steam->SetStat(name, value) : false;
  const bool galaxy = m_galaxy ? m_galaxy->SetStat(name, value) : false;
  return Combine(steam, galaxy);
}

// Galaxy's reset takes no flag, so achievementsToo only reaches Steam.
bool TGameClientSDK::ResetStats(bool achievementsToo) {
  const bool steam = m_steam ? m_steam->ResetStats(achievementsToo) : false;
  const bool galaxy = m_galaxy ? m_galaxy->ResetStats() : false;
  return Combine(steam, galaxy);
}

bool TGameClientSDK::InitGalaxy(const std::wstring& clientId, const std::wstring& clientSecret) {
  return m_galaxy ? m_galaxy->Init(clientId, clientSecret) : false;
}

// For eGameClientGalaxyInitialized the check is IsActive(false) rather than IsReady. It can
// therefore be true before GalaxyActive is.
bool TGameClientSDK::IsActive(int state) const {
  switch (state) {
    case eGameClientSteamInitialized:
      return SteamActive();
    case eGameClientGalaxyInitialized:
      return m_galaxy && m_galaxy->IsActive(false);
    case eGameClientGalaxyReady:
      return GalaxyActive();  // only once the statistics were retrieved
    default:
      return false;
  }
}

bool TGameClientSDK::ActivateOverlayWebPage(const std::wstring& url) {
  return m_steam ? m_steam->ActivateOverlayWebPage(url) : false;
}

void TGameClientSDK::DeleteCloudSavegame(const std::wstring& fileName) {
  if (m_steam) m_steam->DeleteCloudSavegame(fileName);
}

// Only Galaxy has pending work to process; the Steam binding is not called here.
void TGameClientSDK::ProcessData() {
  if (m_galaxy) m_galaxy->ProcessData();
}

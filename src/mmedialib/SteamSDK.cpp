/*
 * Binds TSteamSDK to the client library at run time: Load opens the library, GetSymbols resolves
 * its five exports, and Init starts the API, gets the client with its pipe and user handles, then
 * asks the client for the user-stats, remote-storage and friends interfaces. When Init fails, Load
 * clears the interface pointers, so IsActive is false and every operation gives its inert answer.
 * Achievement and statistic writes go through the user-stats interface and are committed with
 * StoreStats only after the change itself succeeded.
 */
#include "mmedialib/SteamSDK.h"


#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "mmedialib/GameClientLibrary.h"
#include "mmedialib/GameClientText.h"
#include "platform/SharedLibrary.h"

namespace {

// Casts the symbol's address to the export's function type; GetSymbols treats a null result as a
// missing export.
template <typename Fn>
Fn FindEntry(void* library, const char* name) {
  return reinterpret_cast<Fn>(PlatformFindSharedLibrarySymbol(library, name));
}

}  // namespace

std::wstring TSteamSDK::DefaultLibraryFile() { return GameClientLibraryFile("steam_api"); }

TSteamSDK::TSteamSDK() : TSteamSDK(DefaultLibraryFile()) {}

// Everything happens in the constructor, so the object is already active or inert when
// construction returns.
TSteamSDK::TSteamSDK(const std::wstring& libraryFile) : m_libraryFile(libraryFile) { Load(); }

void TSteamSDK::Load() {
  m_library = OpenGameClientLibrary(m_libraryFile, "steam");
  if (!m_library) return;
  // Init calls the exports without checking them, so it is only reached once all five were found.
  if (!GetSymbols()) return;
  // A partial Init can leave some interfaces set, for example user stats but no friends; clearing
  // them all keeps IsActive false and stops the other operations.
  if (!Init()) {
    m_clientInterface = nullptr;
    m_userStats = nullptr;
    m_remoteStorage = nullptr;
    m_friends = nullptr;
  }
}

bool TSteamSDK::GetSymbols() {
  // All five are looked up, also after a miss; the ones found stay.
  m_init = FindEntry<steamclient::InitSafeFn>(m_library, "SteamAPI_InitSafe");
  if (!m_init) KES_LOG_ERROR("SteamAPI_Init not found in: %s", m_libraryFile);
  m_shutdown = FindEntry<steamclient::ShutdownFn>(m_library, "SteamAPI_Shutdown");
  if (!m_shutdown) KES_LOG_ERROR("SteamAPI_Shutdown not found in: %s", m_libraryFile);
  m_client = FindEntry<steamclient::ClientFn>(m_library, "SteamClient");
  if (!m_client) KES_LOG_ERROR("SteamClient not found in: %s", m_libraryFile);
  m_getPipe = FindEntry<steamclient::GetPipeFn>(m_library, "SteamAPI_GetHSteamPipe");
  if (!m_getPipe) KES_LOG_ERROR("SteamAPI_GetHSteamPipe not found in: %s", m_libraryFile);
  m_getUser = FindEntry<steamclient::GetUserFn>(m_library, "SteamAPI_GetHSteamUser");
  if (!m_getUser) KES_LOG_ERROR("SteamAPI_GetHSteamUser not found in: %s", m_libraryFile);
  return m_init && m_shutdown && m_client && m_getPipe && m_getUser;
}

bool TSteamSDK::Init() {
  if (!m_init()) {
    KES_LOG_WARNING("Failed to initialize Steam API.");
    return false;
  }
  m_clientInterface = m_client();
  if (!m_clientInterface) {
    KES_LOG_INFO("Steam client not active.");
    return false;
  }
  // Both handles are needed by the interface getters below; -1 from either means there is no
  // connection to ask through.
  m_pipe = m_getPipe();
  m_user = m_getUser();
  if (m_pipe == -1 || m_user == -1) {
    KES_LOG_INFO("Steam: No connection possible");
    return false;
  }
  m_userStats = m_clientInterface->GetUserStats(m_user, m_pipe, steamclient::kUserStatsVersion);
  if (!m_userStats) return false;
  m_remoteStorage = m_clientInterface->GetRemoteStorage(m_user, m_pipe, steamclient::kRemoteStorageVersion);
  if (!m_remoteStorage) return false;
  m_friends = m_clientInterface->GetFriends(m_user, m_pipe, steamclient::kFriendsVersion);
  return m_friends != nullptr;
}

TSteamSDK::~TSteamSDK() {
  if (m_shutdown) m_shutdown();
  // The library stays loaded until the process ends: the client may still run threads of its own.
  m_library = nullptr;
}

// A failed query leaves achieved false, so failure and "not achieved" give the same answer.
bool TSteamSDK::GetAchievement(const std::wstring& name) {
  if (!m_userStats) return false;
  bool achieved = false;
  m_userStats->GetAchievement(GameClientText(name).c_str(), &achieved);  // only the out flag counts
  return achieved;
}

// The result is StoreStats's, so a change that was set but not stored still reports false.
bool TSteamSDK::SetAchievement(const std::wstring& name) {
  if (!m_userStats) return false;
  if (!m_userStats->SetAchievement(GameClientText(name).c_str())) return false;
  return m_userStats->StoreStats();
}

bool TSteamSDK::ClearAchievement(const std::wstring& name) {
  if (!m_userStats) return false;
  if (!m_userStats->ClearAchievement(GameClientText(name).c_str())) return false;
  return m_userStats->StoreStats();
}

// -1 stands for both an inactive client and a statistic that could not be read.
int32_t TSteamSDK::GetStat(const std::wstring& name) {
  if (!m_userStats) return -1;
  int32_t value = -1;
  if (!m_userStats->GetStat(GameClientText(name).c_str(), &value)) return -1;
  return value;
}

bool TSteamSDK::SetStat(const std::wstring& name, int32_t value) {
  if (!m_userStats) return false;
  if (!m_userStats->SetStat(GameClientText(name).c_str(), value)) return false;
  return m_userStats->StoreStats();
}

bool TSteamSDK::ResetStats(bool achievementsToo) {
  if (!m_userStats) return false;
  if (!m_userStats->ResetAllStats(achievementsToo)) return false;
  return m_userStats->StoreStats();
}

// The overlay call returns nothing, so true only means the friends interface exists.
bool TSteamSDK::ActivateOverlayWebPage(const std::wstring& url) {
  if (!m_friends) return false;
  m_friends->ActivateGameOverlayToWebPage(GameClientText(url).c_str());
  return true;
}

// The cloud file name is converted with ToUtf8 rather than GameClientText; a failed delete is only
// logged.
void TSteamSDK::DeleteCloudSavegame(const std::wstring& fileName) {
  if (!m_remoteStorage) return;
  if (!m_remoteStorage->FileDelete(ToUtf8(fileName).c_str())) KES_LOG_WARNING("Delete savegame from steam cloud failed");
}

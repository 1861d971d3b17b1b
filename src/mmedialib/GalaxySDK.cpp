/*
 * Loads a game-client shared library and creates its client instance through an exported factory
 * function, then wraps the instance's user and statistics interfaces. The constructor loads the
 * library, and Init passes the id and secret, fetches the interfaces, registers two listeners and
 * signs the user in. A successful sign-in makes the auth listener request the statistics, and the
 * retrieve listener's flag then gates IsReady and every achievement or statistic call. ProcessData
 * pumps the client, and the destructor unregisters the listeners before it shuts the client down.
 */
#include "mmedialib/GalaxySDK.h"


#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "mmedialib/GameClientLibrary.h"
#include "mmedialib/GameClientText.h"
#include "platform/SharedLibrary.h"

using namespace galaxy::api;

namespace {
// Init and the destructor pass these same ids to Register and Unregister, so the destructor
// removes exactly the listeners that Init added.
constexpr int kStatsListenerType = IUserStatsAndAchievementsRetrieveListener::kListenerType;  // 12
constexpr int kAuthListenerType = IAuthListener::kListenerType;                               // 7
}  // namespace

void TGalaxySDKAuthListener::OnAuthSuccess() {
  KES_LOG_INFO("Galaxy client: Auth successfully");
  // The outcome of this request comes back through the retrieve listener, and its flag is what
  // makes IsReady true.
  if (m_stats) m_stats->RequestUserStatsAndAchievements(0);
}

void TGalaxySDKAuthListener::OnAuthFailure(int32_t reason) {
  // Reason 4, values above 5 and negative values fall through to the default branch and log
  // nothing.
  switch (reason) {
    case 0:
      KES_LOG_WARNING("Galaxy Client: Auth (Undefined error)");
      break;
    case 1:
      KES_LOG_WARNING("Galaxy Client: Auth (Galaxy Service is not installed properly or fails to start)");
      break;
    case 2:
      KES_LOG_WARNING("Galaxy Client: Auth (Galaxy Service is not signed in properly)");
      break;
    case 3:
      KES_LOG_WARNING("Galaxy Client: Auth (Unable to communicate with backend services)");
      break;
    case 5:
      KES_LOG_WARNING("Galaxy Client: Auth (Username or password is invalid)");
      break;
    default:
      break;
  }
}

void TGalaxySDKAuthListener::OnAuthLost() { KES_LOG_WARNING("Galaxy Client: Auth (Lost)"); }

void TGalaxySDKUserStatsAndAchievementsRetrieveListener::OnUserStatsAndAchievementsRetrieveSuccess(uint64_t) {
  KES_LOG_INFO("Galaxy client: Achievements and Stats retrieved");
  m_retrieved = true;
}

void TGalaxySDKUserStatsAndAchievementsRetrieveListener::OnUserStatsAndAchievementsRetrieveFailure(uint64_t,
                                                                                                   int32_t) {
  KES_LOG_WARNING("Galaxy client: Achievements and Stats not retrieved");
  // A later failure clears the flag again, so IsReady turns false and reads and writes give up
  // until a new success.
  m_retrieved = false;
}

std::wstring TGalaxySDK::DefaultLibraryFile() { return GameClientLibraryFile("Galaxy"); }

TGalaxySDK::TGalaxySDK() : TGalaxySDK(DefaultLibraryFile()) {}

// Load runs inside the constructor, so a missing library leaves every pointer null and each later
// call takes its early return.
TGalaxySDK::TGalaxySDK(const std::wstring& libraryFile) : m_libraryFile(libraryFile) { Load(); }

void TGalaxySDK::Load() {
  m_library = OpenGameClientLibrary(m_libraryFile, "galaxy");
  if (!m_library) return;
  m_factory = reinterpret_cast<CreateInstanceFn>(PlatformFindSharedLibrarySymbol(m_library, kCreateInstanceExport));
  if (!m_factory) {
    KES_LOG_ERROR("GalaxyClient not found in: %s", m_libraryFile);
    return;
  }
  // The library can be loaded while the instance is null; in that case the destructor's else
  // branch closes the library.
  m_instance = m_factory();
  if (!m_instance) KES_LOG_INFO("Galaxy client not active.");
}

// Listeners are unregistered before Shutdown and before the unique_ptrs free them, so the client
// keeps no pointer to a destroyed listener. The library is closed only when no instance was ever
// created.
TGalaxySDK::~TGalaxySDK() {
  if (m_instance) {
    if (m_registrar) {
      if (m_statsListener) m_registrar->Unregister(kStatsListenerType, m_statsListener.get());
      if (m_authListener) m_registrar->Unregister(kAuthListenerType, m_authListener.get());
    }
    m_instance->Shutdown();
    m_statsListener.reset();
    m_authListener.reset();
    // The library stays loaded until the process ends: the client may still run threads of its own.
  } else if (m_library) {
    PlatformCloseSharedLibrary(m_library);
  }
  m_library = nullptr;
}

// Each client call is followed by this check. A pending error's name and message are logged, with
// null strings printed as empty.
bool TGalaxySDK::GetError() {
  if (!m_instance) return false;
  const IError* error = m_instance->GetError();
  if (!error) return false;
  const char* name = error->GetName();
  const char* message = error->GetMsg();
  KES_LOG_ERROR("Galaxy client: (%s) %s", name ? name : "", message ? message : "");
  return true;
}

bool TGalaxySDK::Init(const std::wstring& clientId, const std::wstring& clientSecret) {
  if (!m_instance || m_user || m_stats) return false;
  {
    // The narrow copies live only for the call and are wiped at once: never logged or kept.
    std::string id = GameClientText(clientId);
    std::string secret = GameClientText(clientSecret);
    m_instance->Init(id.c_str(), secret.c_str(), false);
    WipeGameClientText(id);
    WipeGameClientText(secret);
  }
  if (GetError()) return false;
  m_user = m_instance->GetUser();
  m_stats = m_instance->GetStats();
  // The listeners are created only after both interfaces exist. The auth listener receives m_stats
  // so that a successful sign-in can request the statistics.
  if (!m_user || !m_stats) return false;
  m_statsListener = std::make_unique<TGalaxySDKUserStatsAndAchievementsRetrieveListener>();
  m_authListener = std::make_unique<TGalaxySDKAuthListener>(m_stats);
  m_registrar = m_instance->GetListenerRegistrar();
  // Without a registrar no listener is ever called, so the retrieved flag stays false and IsReady
  // never becomes true.
  if (m_registrar) {
    m_registrar->Register(kStatsListenerType, m_statsListener.get());
    m_registrar->Register(kAuthListenerType, m_authListener.get());
  }
  // The sign-in result arrives later through the auth listener, not through this call.
  if (!m_user->SignedIn()) m_user->SignIn();
  return true;
}

bool TGalaxySDK::IsActive(bool statisticsRequired) const {
  if (!m_instance) return false;
  if (!statisticsRequired) return true;
  // Before Init has created the stats listener, a request that requires statistics still answers
  // true.
  return m_statsListener ? m_statsListener->IsRetrieved() : true;
}

bool TGalaxySDK::IsReady() const { return m_stats && m_statsListener && m_statsListener->IsRetrieved(); }

bool TGalaxySDK::Store() {
  // Each setter ends here, so every change is pushed to the client at once; the result is false
  // when the client then reports an error.
  m_stats->StoreStatsAndAchievements();
  return !GetError();
}

bool TGalaxySDK::GetAchievement(const std::wstring& name) {
  if (!IsReady()) return false;
  bool unlocked = false;
  uint32_t unlockTime = 0;
  // unlockTime is filled but discarded. A pending error returns false, the same answer as a locked
  // achievement.
  m_stats->GetAchievement(GameClientText(name).c_str(), unlocked, unlockTime, 0);
  if (GetError()) return false;
  return unlocked;
}

int32_t TGalaxySDK::GetStat(const std::wstring& name) {
  if (!IsReady()) return -1;
  // A stored value of -1 reads the same as "not ready" or an error.
  const int32_t value = m_stats->GetStatInt(GameClientText(name).c_str(), 0);
  if (GetError()) return -1;
  return value;
}

bool TGalaxySDK::SetAchievement(const std::wstring& name) {
  if (!IsReady()) return false;
  m_stats->SetAchievement(GameClientText(name).c_str());
  if (GetError()) return false;
  return Store();
}

bool TGalaxySDK::ClearAchievement(const std::wstring& name) {
  if (!IsReady()) return false;
  m_stats->ClearAchievement(GameClientText(name).c_str());
  if (GetError()) return false;
  return Store();
}

bool TGalaxySDK::SetStat(const std::wstring& name, int32_t value) {
  if (!IsReady()) return false;
  m_stats->SetStatInt(GameClientText(name).c_str(), value);
  if (GetError()) return false;
  return Store();
}

bool TGalaxySDK::ResetStats() {
  if (!IsReady()) return false;
  m_stats->ResetStatsAndAchievements();
  if (GetError()) return false;
  return Store();
}

void TGalaxySDK::ProcessData() {
  if (!m_instance) return;
  // Errors left pending by earlier calls are logged before the client processes its data.
  GetError();
  m_instance->ProcessData();
}

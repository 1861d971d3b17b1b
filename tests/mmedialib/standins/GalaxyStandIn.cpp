// A stand-in for the GOG Galaxy client library, built by the test suite as libGalaxy.so: it exports
// galaxy::api::GalaxyFactory::CreateInstance and plays the client's part in memory. Signing in and
// the retrieval of the statistics complete during later ProcessData calls, as with the real
// client. The tests steer it and read the calls it saw through the KesGalaxyStandIn_* functions.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mmedialib/GalaxyClientApi.h"

// Gives each test control C linkage and default visibility, so a test can look it up in the built
// library by its plain name.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace galaxy::api;

namespace {

// GetError hands out the address of the one Error inside State, so the returned strings stay valid
// until SetError, FailNextCall or Reset replaces them.
class Error : public IError {
 public:
  std::string name, message;
  const char* GetName() const override { return name.c_str(); }
  const char* GetMsg() const override { return message.c_str(); }
};

// Events that ProcessData delivers in queue order: SignIn queues an auth success,
// RequestUserStatsAndAchievements a retrieve success, and KesGalaxyStandIn_QueueRetrieveFailure a
// retrieve failure.
enum Pending { kAuthSuccess, kRetrieveSuccess, kRetrieveFailure };

struct State {
  bool factoryNull = false;
  bool signedIn = false;
  // Set by KesGalaxyStandIn_SetError or by MaybeFail, and cleared only when GetError reports it;
  // while it is set, SetStatInt and SetAchievement store nothing.
  bool errorPending = false;
  bool errorOnNextCall = false;  // the next stats change leaves an error
  Error error;
  // Each recorded call is followed by a semicolon, for example "init;signin;process;".
  std::string calls;
  std::string lastId, lastSecret;
  // One listener per type number; a second Register of the same type replaces the first.
  std::map<int, IGalaxyListener*> listeners;
  std::vector<Pending> pending;
  std::map<std::string, int32_t> stats;
  std::set<std::string> achievements;
};

State& S() {
  static State state;
  return state;
}

// Answers null for a type with no listener, and every caller then skips the callback.
IGalaxyListener* Listener(int type) {
  auto it = S().listeners.find(type);
  return it == S().listeners.end() ? nullptr : it->second;
}

void Note(const std::string& call) { S().calls += call + ";"; }

// Turns an armed one-shot failure into a pending error, so FailNextCall hits exactly the next call
// that runs this, whether that is Init or a stats call.
void MaybeFail() {
  if (S().errorOnNextCall) {
    S().errorOnNextCall = false;
    S().errorPending = true;
  }
}

class User : public IUser {
 public:
  bool SignedIn() override { return S().signedIn; }
  // Signing in only queues the success: SignedIn stays false until the next ProcessData.
  void SignIn() override {
    Note("signin");
    S().pending.push_back(kAuthSuccess);
  }
};

class Stats : public IStats {
 public:
  // The retrieve listener hears of this only during the next ProcessData.
  void RequestUserStatsAndAchievements(uint64_t) override {
    Note("request");
    S().pending.push_back(kRetrieveSuccess);
  }
  int32_t GetStatInt(const char* name, uint64_t) override {
    Note(std::string("getstat:") + name);
    MaybeFail();
    auto it = S().stats.find(name);
    // A stat that was never set reads as 0.
    return it == S().stats.end() ? 0 : it->second;
  }
  void SetStatInt(const char* name, int32_t value) override {
    Note(std::string("setstat:") + name + "=" + std::to_string(value));
    MaybeFail();
    // Checked after MaybeFail, so two things drop the write: a failure armed for this call, and an
    // earlier SetError not yet read through GetError.
    if (!S().errorPending) S().stats[name] = value;
  }
  void GetAchievement(const char* name, bool& unlocked, uint32_t& time, uint64_t) override {
    Note(std::string("getach:") + name);
    MaybeFail();
    unlocked = S().achievements.count(name) != 0;
  }
  void SetAchievement(const char* name) override {
    Note(std::string("setach:") + name);
    MaybeFail();
    if (!S().errorPending) S().achievements.insert(name);
  }
  void ClearAchievement(const char* name) override {
    Note(std::string("clrach:") + name);
    MaybeFail();
    S().achievements.erase(name);
  }
  void StoreStatsAndAchievements() override { Note("store"); }
  void ResetStatsAndAchievements() override {
    Note("reset");
    S().stats.clear();
    S().achievements.clear();
  }
};

class Registrar : public IListenerRegistrar {
 public:
  void Register(int type, IGalaxyListener* listener) override {
    Note("register:" + std::to_string(type));
    S().listeners[type] = listener;
  }
  void Unregister(int type, IGalaxyListener* listener) override {
    Note("unregister:" + std::to_string(type));
    // Removes the entry only when the given listener is the registered one, so unregistering a
    // listener that was already replaced keeps its successor.
    if (Listener(type) == listener) S().listeners.erase(type);
  }
};

class Galaxy : public IGalaxy {
 public:
  void Init(const char* id, const char* secret, bool) override {
    Note("init");
    S().lastId = id;
    // The id and secret are stored before MaybeFail, so a failing Init still records them for
    // KesGalaxyStandIn_LastSecret.
    S().lastSecret = secret;
    MaybeFail();
  }
  IUser* GetUser() override { return &m_user; }
  IStats* GetStats() override { return &m_stats; }
  IListenerRegistrar* GetListenerRegistrar() override { return &m_registrar; }
  void ProcessData() override {
    Note("process");
    std::vector<Pending> now;
    // Swapping the queue out first means a callback that queues an event during this loop, such as
    // a new SignIn, waits for the next ProcessData. It also keeps the vector being walked from
    // growing.
    now.swap(S().pending);
    for (Pending p : now) {
      if (p == kAuthSuccess) {
        // The sign-in state changes even when no auth listener (type 7) is registered.
        S().signedIn = true;
        if (auto* l = static_cast<IAuthListener*>(Listener(7))) l->OnAuthSuccess();
      } else if (auto* l = static_cast<IUserStatsAndAchievementsRetrieveListener*>(Listener(12))) {
        if (p == kRetrieveSuccess)
          l->OnUserStatsAndAchievementsRetrieveSuccess(0);
        else
          l->OnUserStatsAndAchievementsRetrieveFailure(0, 1);
      }
    }
  }
  const IError* GetError() override {
    if (!S().errorPending) return nullptr;
    S().errorPending = false;  // reported once
    return &S().error;
  }
  void Shutdown() override { Note("shutdown"); }

 private:
  User m_user;
  Stats m_stats;
  Registrar m_registrar;
};

Galaxy g_galaxy;

}  // namespace

namespace galaxy::api {
// Every call answers the same object, or null while KesGalaxyStandIn_SetFactoryNull(true) is in
// force.
__attribute__((visibility("default"))) IGalaxy* GalaxyFactory::CreateInstance() {
  return S().factoryNull ? nullptr : &g_galaxy;
}
}  // namespace galaxy::api

// Test controls.
STANDIN_EXPORT void KesGalaxyStandIn_Reset() { S() = State(); }
STANDIN_EXPORT void KesGalaxyStandIn_SetFactoryNull(bool null) { S().factoryNull = null; }
STANDIN_EXPORT void KesGalaxyStandIn_SetSignedIn(bool signedIn) { S().signedIn = signedIn; }
// The error is pending at once. FailNextCall instead only arms it for the next call that runs
// MaybeFail.
STANDIN_EXPORT void KesGalaxyStandIn_SetError(const char* name, const char* message) {
  S().error.name = name;
  S().error.message = message;
  S().errorPending = true;
}
STANDIN_EXPORT void KesGalaxyStandIn_FailNextCall(const char* name, const char* message) {
  S().error.name = name;
  S().error.message = message;
  S().errorOnNextCall = true;
}
// Queued behind any events already waiting, and delivered by ProcessData as a failure callback
// with arguments 0 and 1.
STANDIN_EXPORT void KesGalaxyStandIn_QueueRetrieveFailure() { S().pending.push_back(kRetrieveFailure); }
// Calls the auth listener straight away rather than through ProcessData, and leaves the signed-in
// state as it is.
STANDIN_EXPORT void KesGalaxyStandIn_AuthFailure(int reason) {
  if (auto* l = static_cast<IAuthListener*>(Listener(7))) l->OnAuthFailure(reason);
}
STANDIN_EXPORT void KesGalaxyStandIn_AuthLost() {
  if (auto* l = static_cast<IAuthListener*>(Listener(7))) l->OnAuthLost();
}
STANDIN_EXPORT void KesGalaxyStandIn_SetStat(const char* name, int32_t value) { S().stats[name] = value; }
// The pointer stays valid only until the next recorded call or ClearCalls changes the string.
STANDIN_EXPORT const char* KesGalaxyStandIn_Calls() { return S().calls.c_str(); }
STANDIN_EXPORT void KesGalaxyStandIn_ClearCalls() { S().calls.clear(); }
STANDIN_EXPORT const char* KesGalaxyStandIn_LastSecret() { return S().lastSecret.c_str(); }
STANDIN_EXPORT int KesGalaxyStandIn_ListenerCount() { return static_cast<int>(S().listeners.size()); }

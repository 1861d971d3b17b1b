// The operations of the GOG Galaxy client library that the Galaxy binding calls, declared by role
// as this program uses them. The library exports one factory (galaxy::api::GalaxyFactory::
// CreateInstance, looked up by its decorated name); everything else is reached through the client
// instance it makes. A replacement library offering the same factory and operations serves as
// well (the tests' one). Failures are reported only through the error query.
#pragma once

#include <cstdint>

namespace galaxy::api {

class IError {
 public:
  virtual const char* GetName() const = 0;
  virtual const char* GetMsg() const = 0;

 protected:
  ~IError() = default;
};

class IGalaxyListener {
 public:
  virtual ~IGalaxyListener() = default;
};

template <int kType>
class GalaxyTypeAwareListener : public IGalaxyListener {
 public:
  static constexpr int kListenerType = kType;
};

class IAuthListener : public GalaxyTypeAwareListener<7> {
 public:
  virtual void OnAuthSuccess() = 0;
  virtual void OnAuthFailure(int32_t reason) = 0;
  virtual void OnAuthLost() = 0;
};

class IUserStatsAndAchievementsRetrieveListener : public GalaxyTypeAwareListener<12> {
 public:
  virtual void OnUserStatsAndAchievementsRetrieveSuccess(uint64_t userId) = 0;
  virtual void OnUserStatsAndAchievementsRetrieveFailure(uint64_t userId, int32_t reason) = 0;
};

class IListenerRegistrar {
 public:
  virtual void Register(int listenerType, IGalaxyListener* listener) = 0;
  virtual void Unregister(int listenerType, IGalaxyListener* listener) = 0;

 protected:
  ~IListenerRegistrar() = default;
};

class IUser {
 public:
  virtual bool SignedIn() = 0;
  virtual void SignIn() = 0;

 protected:
  ~IUser() = default;
};

class IStats {
 public:
  virtual void RequestUserStatsAndAchievements(uint64_t userId) = 0;
  virtual int32_t GetStatInt(const char* name, uint64_t userId) = 0;
  virtual void SetStatInt(const char* name, int32_t value) = 0;
  virtual void GetAchievement(const char* name, bool& unlocked, uint32_t& unlockTime, uint64_t userId) = 0;
  virtual void SetAchievement(const char* name) = 0;
  virtual void ClearAchievement(const char* name) = 0;
  virtual void StoreStatsAndAchievements() = 0;
  virtual void ResetStatsAndAchievements() = 0;

 protected:
  ~IStats() = default;
};

class IGalaxy {
 public:
  virtual void Init(const char* clientId, const char* clientSecret, bool throwExceptions) = 0;
  virtual IUser* GetUser() = 0;
  virtual IStats* GetStats() = 0;
  virtual IListenerRegistrar* GetListenerRegistrar() = 0;
  virtual void ProcessData() = 0;
  virtual const IError* GetError() = 0;
  virtual void Shutdown() = 0;

 protected:
  ~IGalaxy() = default;
};

class GalaxyFactory {
 public:
  static IGalaxy* CreateInstance();
};

using CreateInstanceFn = IGalaxy* (*)();
// The decorated export name of GalaxyFactory::CreateInstance on this platform.
inline constexpr const char* kCreateInstanceExport = "_ZN6galaxy3api13GalaxyFactory14CreateInstanceEv";

}  // namespace galaxy::api

/*
 * Keeps one process-wide game data access in a function-local static. It starts as a built-in
 * implementation whose openers log an error and return false, and whose other calls do nothing or
 * return empty values: 0 entries, an empty string or point, false, and -1 for ints. GetGameData
 * dereferences that static, and SetGameData replaces it.
 */
#include "ruvarero/control/GameDataSeam.h"

#include "baselib/Log.h"

namespace {

// Until the player carries the container manager and the project database, no game data opens.
class TNoGameData : public TGameDataSeam {
 public:
  bool OpenGameContainer(const std::wstring& path, const std::wstring&) override {
    KES_LOG_ERROR("Game data containers cannot be opened by this build: %s", path);
    return false;
  }
  int GetGameContainerEntryCount() override { return 0; }
  void OpenPartContainers(const std::wstring&, const std::wstring&, const TPartContainerNames&) override {}
  void FreePartContainers() override {}
  bool LoadProject(const std::wstring& fileName, const std::wstring&, int, TSignalSlot*) override {
    KES_LOG_ERROR("Project files cannot be read by this build: %s", fileName);
    return false;
  }
  bool HasGameObject() override { return false; }
  std::wstring GetGameString(const char*) override { return {}; }
  std::wstring GetGamePath(const char*) override { return {}; }
  // Ints read -1 here, while the entry count above reads 0.
  int GetGameInt(const char*) override { return -1; }
  bool GetGameBool(const char*) override { return false; }
  TPoint GetGamePoint(const char*) override { return {}; }
};

std::unique_ptr<TGameDataSeam>& Instance() {
  // Built on the first call of either function and destroyed at program exit; the function-local
  // static makes that first construction thread-safe.
  static std::unique_ptr<TGameDataSeam> instance = std::make_unique<TNoGameData>();
  return instance;
}

}  // namespace

TGameDataSeam& GetGameData() { return *Instance(); }

void SetGameData(std::unique_ptr<TGameDataSeam> data) {
  // A null argument puts a fresh built-in access back, so GetGameData never dereferences null.
  // Assigning destroys the previous access, so references taken earlier from GetGameData dangle
  // afterwards.
  Instance() = data ? std::move(data) : std::make_unique<TNoGameData>();
}

/*
 * Builds the program's folder paths from platform folders and from process-wide folder settings
 * guarded by one mutex. SetConfigDirNames and the SetUse functions change the settings.
 * ConfigFolder reads them under the lock to form the configuration folder, which GetConfigDir and
 * GetLogFileDir also create on disk. The savegame folder sits inside it, and the resources folder
 * comes from the working or executable folder. GetPrivateTempFolder reports why the private
 * temporary folder moved or could not be made.
 */
#include "baselib/StandardPaths.h"

#include <mutex>
#include <system_error>

#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {

struct TFolderSettings {
  std::mutex lock;
  std::wstring companyFolder;
  std::wstring gameFolder;
  std::wstring fallbackName;
  bool useLocalAppData = true;
  bool useLocalDir = false;
};

TFolderSettings& Settings() {
  static TFolderSettings settings;
  return settings;
}

// Turns a setting into a single folder name: separators and NUL become underscores, and the names
// . and .. become _. So "a/b" gives "a_b", and a name can never step out of the base folder.
std::wstring OneFolderName(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out)
    if (c == L'/' || c == L'\\' || c == L'\0') c = L'_';
  if (out == L"." || out == L"..") out = L"_";
  return out;
}

// Steps 1 to 3: the base, a separator, the folder names.
std::wstring ConfigFolder() {
  TFolderSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.lock);
  // Linux has one application-data folder: local and roaming both map to the XDG data folder.
  std::wstring dir = WideFromPath(PlatformUserDataFolder());
  // Ensures one separator before the folder names; a base of /home/u/.local/share becomes
  // /home/u/.local/share/.
  if (dir.empty() || dir.back() != L'/') dir += L"/";
  // With the local flag set, the base alone is the folder. Otherwise company C and game G give
  // base/C/G/, game alone gives base/G/, and neither gives a fixed folder plus the fallback name.
  if (!s.useLocalDir) {
    if (!s.companyFolder.empty()) {
      dir += s.companyFolder + L"/";
      if (!s.gameFolder.empty()) dir += s.gameFolder + L"/";
    } else if (!s.gameFolder.empty()) {
      dir += s.gameFolder + L"/";
    } else {
      dir += L"KestruneStudio/" + s.fallbackName + L"/";
    }
  }
  return dir;
}

bool MakeFolder(const std::wstring& dir) {
  const fs::path p = PathFromWide(dir);
  std::error_code ec;
  // An existing folder is accepted as it is. Creation errors land in ec, and only the final check
  // decides the result.
  if (fs::is_directory(p, ec)) return true;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

}  // namespace

std::wstring TStandardPaths::GetConfigDir() const {
  const std::wstring dir = ConfigFolder();
  if (!MakeFolder(dir)) KES_LOG_ERROR("cannot create directory (%s) for config", dir);
  return dir;
}

std::wstring TStandardPaths::GetLogFileDir() const {
  const std::wstring dir = ConfigFolder();
  if (!MakeFolder(dir)) KES_LOG_ERROR("cannot create directory (%s) for logfile", dir);
  return dir;
}

// The result has no trailing separator and is not created here.
std::wstring TStandardPaths::GetSavegameDir() const { return GetConfigDir() + L"Savegames"; }

std::wstring TStandardPaths::GetResourcesDir(bool allowWorkingDir) const {
  bool useLocalDir;
  {
    TFolderSettings& s = Settings();
    std::lock_guard<std::mutex> lock(s.lock);
    useLocalDir = s.useLocalDir;
  }
  if (allowWorkingDir && !TComposedFileManager::IsContainerGame() && !useLocalDir)
    return WideFromPath(PlatformWorkingFolder());
  return WideFromPath(PlatformExecutableFolder());
}

std::wstring TStandardPaths::GetTempDir() const { return WideFromPath(GetPrivateTempFolder()); }

std::wstring TStandardPaths::GetExecutablePath() const { return WideFromPath(PlatformExecutableFile()); }

std::wstring TStandardPaths::GetUserDataDir() const { return WideFromPath(PlatformUserDataFolder()); }

void SetConfigDirNames(const std::wstring& companyFolder, const std::wstring& gameFolder,
                       const std::wstring& fallbackName) {
  TFolderSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.lock);
  s.companyFolder = OneFolderName(companyFolder);
  s.gameFolder = OneFolderName(gameFolder);
  s.fallbackName = OneFolderName(fallbackName);
}

void SetUseLocalAppDataDir(bool useLocal) {
  TFolderSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.lock);
  s.useLocalAppData = useLocal;
}

void SetUseLocalDir(bool useLocal) {
  TFolderSettings& s = Settings();
  std::lock_guard<std::mutex> lock(s.lock);
  s.useLocalDir = useLocal;
}

fs::path GetPrivateTempFolder(std::string* whyNone) {
  TTempFolderReport report;
  const fs::path folder = PlatformPrivateTempFolder(&report);
  // Warns only when a folder was made after an earlier candidate failed, and names the first
  // failure.
  if (!report.made.empty() && !report.failed.empty()) {
    const TTempFolderReport::TFailed& named = report.failed.front();
    KES_LOG_WARNING(
        "The temporary folder '%s' that %s names cannot be used (%s): the private temporary folder is "
        "made in '%s' instead, as '%s'",
        PathText(named.base), named.variable, named.why, PathText(report.made.parent_path()), PathText(report.made));
  }
  // Lists every failed candidate, for example: none can be made in '/a' that VAR names (why), nor
  // in '/b' (why).
  if (whyNone && folder.empty()) {
    std::string why = "none can be made";
    for (size_t i = 0; i < report.failed.size(); ++i) {
      const TTempFolderReport::TFailed& tried = report.failed[i];
      why += KesFormat("%s in '%s'%s (%s)", i == 0 ? "" : ", nor", PathText(tried.base),
                       tried.variable.empty() ? std::string() : " that " + tried.variable + " names", tried.why);
    }
    *whyNone = why;
  }
  return folder;
}

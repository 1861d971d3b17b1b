#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path HomeFolderImpl() {
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home);
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return fs::path(result->pw_dir);
  return fs::path("/");
}

// The private temporary folder and the process that made it (a forked child must not remove it).
fs::path g_tempFolder;
pid_t g_tempOwner = 0;

void RemoveTempFolderAtExit() {
  if (g_tempFolder.empty() || getpid() != g_tempOwner) return;
  std::error_code ec;
  fs::remove_all(g_tempFolder, ec);
}

}  // namespace

fs::path PlatformHomeFolder() { return HomeFolderImpl(); }

fs::path PlatformUserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) {
    fs::path p(xdg);
    if (p.is_absolute()) return p;  // the XDG rules ignore relative values
  }
  return PlatformHomeFolder() / ".local" / "share";
}

fs::path PlatformExecutableFile() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

fs::path PlatformExecutableFolder() { return PlatformExecutableFile().parent_path(); }

fs::path PlatformWorkingFolder() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  return ec ? fs::path() : p;
}

fs::path PlatformPrivateTempFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec || base.empty()) base = "/tmp";
    std::string pattern = (base / "kestrune-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    g_tempFolder = fs::path(buf.data());
    g_tempOwner = getpid();
    std::atexit(RemoveTempFolderAtExit);
  });
  return g_tempFolder;
}

bool PlatformCreatePrivateFolders(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::path current;
  for (const fs::path& part : folder) {
    current /= part;
    if (fs::is_directory(current, ec)) continue;
    if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(folder, ec);
}

std::string PlatformFolderWriteProblem(const fs::path& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return std::generic_category().message(errno);
  if (!S_ISDIR(st.st_mode)) return std::generic_category().message(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return std::generic_category().message(errno);
  return std::string();
}

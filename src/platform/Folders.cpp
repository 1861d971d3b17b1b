#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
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
// The descriptor that holds the folder's lock, open until the process ends; -1 without a lock.
int g_tempLock = -1;

constexpr std::string_view kTempFolderPrefix = "kestrune-";
constexpr size_t kTempFolderLetters = 6;  // mkdtemp's XXXXXX

fs::path TempBase() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  return base;
}

bool IsTempFolderName(std::string_view name) {
  if (name.size() != kTempFolderPrefix.size() + kTempFolderLetters ||
      name.substr(0, kTempFolderPrefix.size()) != kTempFolderPrefix)
    return false;
  for (char c : name.substr(kTempFolderPrefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The entry name of the folder at folderFd, a folder of this user's, opened without following a
// symbolic link; -1 otherwise.
int OpenOwnFolder(int folderFd, const char* name) {
  const int fd = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Empties the folder at fd: files and links are unlinked (a link is never followed), folders
// emptied the same way and removed. False when something stays.
bool EmptyFolder(int fd, int depth) {
  if (depth > 32) return false;
  const int listFd = dup(fd);
  DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!dir) {
    if (listFd >= 0) close(listFd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  bool ok = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub = OpenOwnFolder(fd, name.c_str());
      const bool emptied = sub >= 0 && EmptyFolder(sub, depth + 1);
      if (sub >= 0) close(sub);
      ok = emptied && unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = unlinkat(fd, name.c_str(), 0) == 0 && ok;
    }
  }
  return ok;
}

// Makes a new private temporary folder below base and takes its lock; empty when none can be made.
// A start's clean-up of another process may take a folder made a moment ago for a stale one (it
// holds the folder's lock, or has removed it): then another folder is made.
fs::path MakeLockedTempFolder(const fs::path& base, int& lockFd) {
  lockFd = -1;
  const std::string pattern = (base / (std::string(kTempFolderPrefix) + "XXXXXX")).native();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return fs::path();
    const int fd = open(buf.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A lock another holds is a clean-up's; a file system without locks leaves the folder unlocked,
    // and nobody's clean-up can take it either.
    const bool takenByCleanUp = !locked && errno == EWOULDBLOCK;
    struct stat held {};
    struct stat named {};
    if (!takenByCleanUp && fstat(fd, &held) == 0 && lstat(buf.data(), &named) == 0 && SameFile(held, named)) {
      if (locked)
        lockFd = fd;
      else
        close(fd);
      return fs::path(buf.data());
    }
    close(fd);
  }
  return fs::path();
}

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
    fs::path folder = MakeLockedTempFolder(TempBase(), g_tempLock);
    if (folder.empty()) return;
    g_tempFolder = folder;
    g_tempOwner = getpid();
    std::atexit(RemoveTempFolderAtExit);
  });
  return g_tempFolder;
}

std::vector<fs::path> PlatformRemoveStaleTempFolders() { return PlatformRemoveStaleTempFolders(TempBase()); }

std::vector<fs::path> PlatformRemoveStaleTempFolders(const fs::path& base) {
  std::vector<fs::path> removed;
  const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return removed;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (IsTempFolderName(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    if (!g_tempFolder.empty() && base / name == g_tempFolder) continue;  // this process's own
    const int fd = OpenOwnFolder(baseFd, name.c_str());
    if (fd < 0) continue;
    // Held: its process runs (or makes it this moment). Free: its process has ended, however it
    // ended, also when its number has been given to another process since.
    struct stat held {};
    struct stat named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
        fstatat(baseFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named) &&
        EmptyFolder(fd, 0) && unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) == 0)
      removed.push_back(base / name);
    close(fd);
  }
  close(baseFd);
  return removed;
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

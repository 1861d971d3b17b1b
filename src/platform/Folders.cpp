#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// The modes mkdtemp gives: 0700, with the set-group-ID bit that a folder made in a temporary
// folder which has it inherits.
bool IsMkdtempMode(mode_t mode) {
  const mode_t bits = mode & 07777;
  return bits == 0700 || bits == (S_ISGID | 0700);
}

// The folder's birth time; false on a file system that keeps none.
bool FolderBirth(int fd, struct statx_timestamp& birth) {
  struct statx stx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 || (stx.stx_mask & STATX_BTIME) == 0)
    return false;
  birth = stx.stx_btime;
  return true;
}

// The marker a player writes into its private temporary folder as soon as it holds the folder's
// lock: it names the folder's device, inode, birth time and, where the file system tells it, the
// inode's generation, so that it is true of that one folder only. A copy of the folder, or a
// folder made by hand, has no marker that fits it; nor has a folder made later on the same inode
// (it is born later, and gets a new generation), whatever marker is copied into it. Empty on a
// file system without birth times: a folder there is never marked.
constexpr size_t kTempMarkerMaxBytes = 256;

std::string TempMarkerText(int fd) {
  struct statx stx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &stx) != 0 ||
      (stx.stx_mask & STATX_BTIME) == 0)
    return std::string();
  char born[40];
  std::snprintf(born, sizeof born, "%lld.%09u", static_cast<long long>(stx.stx_btime.tv_sec), stx.stx_btime.tv_nsec);
  std::string text = "kestrune-player private temporary folder " +
                     std::to_string(static_cast<unsigned long long>(makedev(stx.stx_dev_major, stx.stx_dev_minor))) +
                     ":" + std::to_string(static_cast<unsigned long long>(stx.stx_ino)) + " born " + born;
  long generation = 0;
  if (ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
    text += " generation " + std::to_string(static_cast<uint32_t>(generation));
  return text + "\n";
}

// Where a folder lies: its device and the mount it belongs to (the mount's id where the system
// tells it; a bind mount of a folder of the same device has the same device number).
struct TFolderPlace {
  dev_t device = 0;
  uint64_t mount = 0;
  bool haveMount = false;
};

bool FolderPlace(int fd, TFolderPlace& place) {
  struct statx stx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &stx) != 0) return false;
  place.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  place.haveMount = (stx.stx_mask & STATX_MNT_ID) != 0;
  place.mount = stx.stx_mnt_id;
  return true;
}

bool SamePlace(const TFolderPlace& a, const TFolderPlace& b) {
  if (a.device != b.device) return false;
  return !a.haveMount || !b.haveMount || a.mount == b.mount;
}

// The folder at folderFd's entry name, a folder of this user's, opened without following a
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
// emptied the same way and removed. Nothing of another file system or mount is entered: a folder
// mounted inside stays as it is, with what it holds. keep names an entry of the top folder that
// stays. False when something else stays.
bool EmptyFolder(int fd, const TFolderPlace& place, int depth, const char* keep = nullptr) {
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
    if (name != "." && name != ".." && !(keep && name == keep)) names.emplace_back(name);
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
      TFolderPlace subPlace;
      const bool same = sub >= 0 && FolderPlace(sub, subPlace) && SamePlace(subPlace, place);
      const bool emptied = same && EmptyFolder(sub, place, depth + 1);
      if (sub >= 0) close(sub);
      ok = emptied && unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = unlinkat(fd, name.c_str(), 0) == 0 && ok;
    }
  }
  return ok;
}

// Whether the folder at fd (st: its status) holds the marker that a player wrote into it when it
// made it: a plain file of this user's on the folder's own device, with the text made for this
// folder.
bool HasTempMarker(int fd, const struct stat& folder) {
  const int marker = openat(fd, kTempFolderMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (marker < 0) return false;
  struct stat st {};
  std::string text(kTempMarkerMaxBytes, '\0');
  ssize_t got = -1;
  if (fstat(marker, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_dev == folder.st_dev &&
      st.st_size > 0 && static_cast<size_t>(st.st_size) < kTempMarkerMaxBytes)
    got = pread(marker, text.data(), text.size(), 0);
  close(marker);
  if (got <= 0) return false;
  text.resize(static_cast<size_t>(got));
  const std::string expected = TempMarkerText(fd);
  return !expected.empty() && text == expected;
}

// Writes the marker into the folder at fd, which this process has just made; false when it
// cannot (the folder is then never taken for a player's by a clean-up).
bool WriteTempMarker(int fd) {
  const std::string text = TempMarkerText(fd);
  if (text.empty()) return false;
  const int marker = openat(fd, kTempFolderMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (marker < 0) return false;
  const bool written = write(marker, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(marker) == 0 && written;
}

// Makes a new private temporary folder below base, takes its lock and marks it; empty when none
// can be made.
fs::path MakeLockedTempFolder(const fs::path& base, int& lockFd) {
  lockFd = -1;
  const std::string pattern = (base / (std::string(kTempFolderPrefix) + "XXXXXX")).native();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return fs::path();
  const int fd = open(buf.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fs::path();
  // Another start's clean-up may hold the lock a moment while it looks at the new folder; it
  // takes no folder without the marker, which is written only once this process holds the lock.
  // A file system without locks leaves the folder unlocked and unmarked: nobody's clean-up takes
  // it then, and the process removes it at its exit all the same.
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    WriteTempMarker(fd);
    lockFd = fd;
  } else {
    close(fd);
  }
  return fs::path(buf.data());
}

// What a clean-up found of one stale folder.
enum class TStaleRemoval { kNotOurs, kRemoved, kPartly };

// Removes the folder name below baseFd when a player made it and its process has ended: a folder
// of this user's with a mode mkdtemp gives, on the base's own file system and mount, not locked
// by anyone, holding the marker made for it.
TStaleRemoval RemoveStaleFolder(int baseFd, const TFolderPlace& basePlace, const std::string& name) {
  const int fd = OpenOwnFolder(baseFd, name.c_str());
  if (fd < 0) return TStaleRemoval::kNotOurs;
  TStaleRemoval result = TStaleRemoval::kNotOurs;
  struct stat held {};
  struct stat named {};
  TFolderPlace place;
  // Held: its process runs (or makes it this moment). Free: its process has ended, however it
  // ended, also when its number has been given to another process since.
  if (fstat(fd, &held) == 0 && IsMkdtempMode(held.st_mode) && FolderPlace(fd, place) && SamePlace(place, basePlace) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(baseFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(held, named) && HasTempMarker(fd, held)) {
    // The marker goes last: a folder that cannot be emptied keeps it, and a later start tries
    // again.
    if (EmptyFolder(fd, place, 0, kTempFolderMarkerName) && unlinkat(fd, kTempFolderMarkerName, 0) == 0 &&
        unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) == 0)
      result = TStaleRemoval::kRemoved;
    else
      result = TStaleRemoval::kPartly;
  }
  close(fd);
  return result;
}

void RemoveTempFolderAtExit() {
  if (g_tempFolder.empty() || getpid() != g_tempOwner) return;
  const int fd = open(g_tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  TFolderPlace place;
  if (FolderPlace(fd, place) && EmptyFolder(fd, place, 0)) rmdir(g_tempFolder.c_str());
  close(fd);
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

fs::path PlatformMakeTempFolder(const fs::path& base, int& lockFd) { return MakeLockedTempFolder(base, lockFd); }

TStaleTempFolders PlatformRemoveStaleTempFolders() { return PlatformRemoveStaleTempFolders(TempBase()); }

TStaleTempFolders PlatformRemoveStaleTempFolders(const fs::path& base) {
  TStaleTempFolders found;
  const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return found;
  TFolderPlace basePlace;
  if (!FolderPlace(baseFd, basePlace)) {
    close(baseFd);
    return found;
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (IsTempFolderName(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    if (!g_tempFolder.empty() && base / name == g_tempFolder) continue;  // this process's own
    switch (RemoveStaleFolder(baseFd, basePlace, name)) {
      case TStaleRemoval::kRemoved: found.removed.push_back(base / name); break;
      case TStaleRemoval::kPartly: found.partly.push_back(base / name); break;
      case TStaleRemoval::kNotOurs: break;
    }
  }
  close(baseFd);
  return found;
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

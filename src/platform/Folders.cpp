#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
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

// Guards the private temporary folder's state below.
std::mutex g_tempMutex;
// The private temporary folder and the process that made it (a forked child must not remove it).
fs::path g_tempFolder;
pid_t g_tempOwner = 0;
// The descriptor of the folder the process made, open until the process ends: it holds the
// folder's lock (where the file system has locks), and the exit takes that folder through it.
int g_tempFd = -1;
// Whether the folder holds its marker (it is removed with the marker last then).
bool g_tempMarked = false;
// The names of the folders the process made before and that were removed while it ran, and the
// descriptor of one of them: a removed folder, in which nothing can be made or found, stands for
// them all, so that a temporary file named below one of those names never leads to what stands
// there now.
std::vector<fs::path> g_removedTempFolders;
int g_removedTempFd = -1;

constexpr std::string_view kTempFolderPrefix = "kestrune-";
constexpr size_t kTempFolderLetters = 6;  // mkdtemp's XXXXXX

// The system's default temporary folder: where the environment names none, or where no folder can
// be made in the one it names.
constexpr const char* kDefaultTempBase = "/tmp";

// The folder the environment names for temporary files: the first variable set of those the
// standard library reads, in its order, and its value. No variable when none is set: then the
// system's default folder. why tells, in the system's words, why the named folder cannot be used
// at all (it is missing, or no folder); empty when it may be.
struct TNamedTempBase {
  std::string variable;
  fs::path folder;
  std::string why;
};

TNamedTempBase NamedTempBase() {
  TNamedTempBase named;
  for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* value = secure_getenv(variable)) {
      named.variable = variable;
      named.folder = value;
      break;
    }
  }
  if (named.variable.empty()) {
    named.folder = kDefaultTempBase;
    return named;
  }
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) named.why = ec ? ec.message() : std::generic_category().message(ENOTDIR);
  return named;
}

// Whether both names lead to one folder (the default temporary folder named by the variable, say).
bool SameFolderNamed(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether a folder cannot be made below base, as far as can be told without making one: base is
// missing or no folder, the process may not write it, or its file system is read-only or has no
// room left (no block or no inode free, where it counts inodes).
bool NoFolderCanBeMadeIn(const fs::path& base) {
  if (!PlatformFolderWriteProblem(base).empty()) return true;
  struct statvfs vfs {};
  if (statvfs(base.c_str(), &vfs) != 0) return false;
  return (vfs.f_blocks > 0 && vfs.f_bavail == 0) || (vfs.f_files > 0 && vfs.f_favail == 0);
}

bool IsTempFolderLetters(std::string_view letters) {
  if (letters.size() != kTempFolderLetters) return false;
  for (char c : letters)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A player's folder as it is used: "kestrune-" and six letters or digits.
bool IsTempFolderName(std::string_view name) {
  return name.substr(0, kTempFolderPrefix.size()) == kTempFolderPrefix &&
         IsTempFolderLetters(name.substr(kTempFolderPrefix.size()));
}

// While a player makes its folder, and again while it removes it, the folder has a transient
// name: "kestrune-", the second of the folder's birth (in decimal), "-" and six letters or digits.
// A folder is made under it (the second is the clock's just before) and gets its usual name once
// it holds its marker; it gets a transient name again, with its birth second, before its marker
// is taken away. So a kill at any moment leaves either a folder with its marker or one with a
// transient name whose second fits its birth, which a folder made under that name later does
// not (it is born later).
std::string TransientPrefix(int64_t second) { return std::string(kTempFolderPrefix) + std::to_string(second) + "-"; }

bool TransientNameSecond(std::string_view name, int64_t& second) {
  if (name.substr(0, kTempFolderPrefix.size()) != kTempFolderPrefix) return false;
  name.remove_prefix(kTempFolderPrefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 18 || !IsTempFolderLetters(name.substr(dash + 1)))
    return false;
  second = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return false;
    second = second * 10 + (c - '0');
  }
  return true;
}

// Six letters or digits as mkdtemp chooses them.
std::string RandomTempFolderLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kTempFolderLetters] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device rd;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rd());
  }
  std::string letters;
  for (unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// Gives the entry from below baseFd a new name, prefix and six random letters, that nothing else
// has: what stands under a name is never replaced. The new name; empty when it cannot be given,
// and then unsupported tells whether the file system cannot rename without replacing.
std::string RenameToFreeName(int baseFd, const std::string& from, const std::string& prefix, bool& unsupported) {
  unsupported = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string to = prefix + RandomTempFolderLetters();
    if (renameat2(baseFd, from.c_str(), baseFd, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    if (errno == EINVAL || errno == ENOSYS) {
      unsupported = true;
      return std::string();
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name below parentFd is the folder at fd itself (its device and inode), not a link to it.
bool NamesFolder(int parentFd, const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  return !name.empty() && fstat(fd, &held) == 0 && fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(held, named);
}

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

// The names in the folder at fd but "." and ".."; false when it cannot be read.
bool FolderNames(int fd, std::vector<std::string>& names) {
  const int listFd = dup(fd);
  DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
  if (!dir) {
    if (listFd >= 0) close(listFd);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return true;
}

// Empties the folder at fd: files and links are unlinked (a link is never followed), folders
// emptied the same way and removed. Nothing of another file system or mount is entered: a folder
// mounted inside stays as it is, with what it holds. keep names an entry of the top folder that
// stays. False when something else stays.
bool EmptyFolder(int fd, const TFolderPlace& place, int depth, const char* keep = nullptr) {
  if (depth > 32) return false;
  std::vector<std::string> names;
  if (!FolderNames(fd, names)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    if (keep && name == keep) continue;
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

// The folder's marker file, when the entry of that name is one a player can have written: a
// plain file of this user's on the folder's own device, small enough; -1 otherwise.
int OpenTempMarker(int fd, const struct stat& folder) {
  const int marker = openat(fd, kTempFolderMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (marker < 0) return -1;
  struct stat st {};
  if (fstat(marker, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_dev != folder.st_dev ||
      static_cast<uint64_t>(st.st_size) >= kTempMarkerMaxBytes) {
    close(marker);
    return -1;
  }
  return marker;
}

// Whether the folder at fd (folder: its status) holds the marker that a player wrote into it when
// it made it, with the text made for this very folder.
bool HasTempMarker(int fd, const struct stat& folder) {
  const int marker = OpenTempMarker(fd, folder);
  if (marker < 0) return false;
  std::string text(kTempMarkerMaxBytes, '\0');
  const ssize_t got = pread(marker, text.data(), text.size(), 0);
  close(marker);
  if (got <= 0) return false;
  text.resize(static_cast<size_t>(got));
  const std::string expected = TempMarkerText(fd);
  return !expected.empty() && text == expected;
}

// Writes the marker into the folder at fd, which this process has just made and locked; false,
// with no marker left, when it cannot be written whole (a full file system, for one), and errno
// then tells why where the system said it (0 where it did not).
bool WriteTempMarker(int fd) {
  errno = 0;
  const std::string text = TempMarkerText(fd);
  if (text.empty()) return false;
  const int marker = openat(fd, kTempFolderMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (marker < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(marker, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = close(marker) == 0 && done == text.size();
  if (!written) {
    const int error = errno;
    unlinkat(fd, kTempFolderMarkerName, 0);
    errno = error;
  }
  return written;
}

int LockFolder(int fd) {
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  return locked;
}

// mkdtemp below base: a new folder named prefix and six letters or digits; its path, empty when
// none can be made.
fs::path MakeTempDir(const fs::path& base, const std::string& prefix) {
  const std::string pattern = (base / (prefix + "XXXXXX")).native();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? fs::path(buf.data()) : fs::path();
}

// What one try to make a folder came to.
enum class TMakeTry { kMade, kTakenAway, kFailed };

// Makes a folder below base under a transient name, locks it, marks it and gives it its usual
// name; heldFd receives its descriptor, and locked whether that holds its lock. Another start's
// clean-up may take the new folder away while it is still empty and unlocked; the try then says
// so.
TMakeTry MakeMarkedTempFolder(const fs::path& base, int baseFd, fs::path& made, int& heldFd, bool& locked) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  const fs::path folder = MakeTempDir(base, TransientPrefix(now.tv_sec));
  if (folder.empty()) return TMakeTry::kFailed;
  const std::string name = folder.filename().native();
  const int fd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return TMakeTry::kTakenAway;
    unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
    errno = error;
    return TMakeTry::kFailed;
  }
  // A file system without locks: unlocked and unmarked, the folder is nobody's clean-up's, and the
  // process removes it at its exit all the same.
  locked = LockFolder(fd) == 0;
  if (!NamesFolder(baseFd, name, fd)) {
    close(fd);
    errno = ENOENT;
    return TMakeTry::kTakenAway;
  }
  // Marked only while locked: a clean-up takes no marked folder whose lock is held.
  const bool marked = locked && WriteTempMarker(fd);
  if (locked && !marked) {
    const int error = errno;
    unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
    close(fd);
    errno = error;
    return TMakeTry::kFailed;
  }
  bool unsupported = false;
  std::string usual = RenameToFreeName(baseFd, name, std::string(kTempFolderPrefix), unsupported);
  // Where it cannot have its usual name, the folder keeps its transient one; a clean-up takes a
  // marked folder of that name as well.
  if (usual.empty()) usual = name;
  made = base / usual;
  heldFd = fd;
  return TMakeTry::kMade;
}

// Makes a new private temporary folder below base, takes its lock and marks it; empty when none
// can be made, and then error receives the system's reason (errno). heldFd receives the folder's
// descriptor, locked tells whether that holds its lock and marked whether the folder holds its
// marker.
fs::path MakeLockedTempFolder(const fs::path& base, int& heldFd, bool& locked, bool& marked, int& error) {
  heldFd = -1;
  locked = false;
  marked = false;
  error = 0;
  const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) {
    error = errno;
    return fs::path();
  }
  fs::path made;
  struct statx_timestamp birth {};
  if (FolderBirth(baseFd, birth)) {
    for (int attempt = 0; attempt < 8 && made.empty(); ++attempt) {
      const TMakeTry result = MakeMarkedTempFolder(base, baseFd, made, heldFd, locked);
      if (result != TMakeTry::kMade) error = errno;
      if (result == TMakeTry::kFailed) break;
    }
    marked = heldFd >= 0 && locked;
  } else {
    // A file system without birth times: no marker can be true of one folder alone there, so the
    // folder is made under its usual name and only locked; nobody's clean-up takes it.
    made = MakeTempDir(base, std::string(kTempFolderPrefix));
    if (made.empty()) error = errno;
    if (!made.empty()) {
      const std::string name = made.filename().native();
      heldFd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // A folder the process holds no descriptor of could not be told from another at its exit.
      if (heldFd < 0) {
        error = errno;
        unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
        made.clear();
      } else {
        locked = LockFolder(heldFd) == 0;
      }
    }
  }
  close(baseFd);
  // A failure whose step left no reason (a marker write that took nothing, say) is one of input
  // and output.
  if (made.empty() && error == 0) error = EIO;
  if (!made.empty()) error = 0;
  return made;
}

// The system's reason for an errno value ("Permission denied").
std::string SystemReason(int error) { return std::generic_category().message(error); }

// Makes the process's private temporary folder below the folder the environment names for
// temporary files or, where none can be made there, below the system's default one (see
// PlatformPrivateTempFolder); report receives the folders tried in vain with their reasons, and
// the folder made. Empty when none can be made below either.
fs::path MakeProcessTempFolder(int& heldFd, bool& locked, bool& marked, TTempFolderReport& report) {
  const TNamedTempBase named = NamedTempBase();
  int error = 0;
  if (!named.variable.empty()) {
    fs::path made;
    std::string why = named.why;
    if (why.empty()) {
      made = MakeLockedTempFolder(named.folder, heldFd, locked, marked, error);
      if (made.empty()) why = SystemReason(error);
    }
    if (!made.empty()) {
      report.made = made;
      return made;
    }
    report.failed.push_back({named.folder, named.variable, why});
    // The default folder itself, under the variable's name or another: it failed already.
    if (named.why.empty() && SameFolderNamed(named.folder, kDefaultTempBase)) return fs::path();
  }
  const fs::path made = MakeLockedTempFolder(kDefaultTempBase, heldFd, locked, marked, error);
  if (made.empty())
    report.failed.push_back({kDefaultTempBase, std::string(), SystemReason(error)});
  else
    report.made = made;
  return made;
}

// Empties a marked folder of a player's (fd, named name below baseFd) of everything but its
// marker, gives it a transient name unless it has one and then takes the marker away: a kill at
// any moment leaves a folder that a later start's clean-up takes. On a file system that cannot
// rename without replacing, a player's folder keeps the transient name it was made under, so the
// one exception is a folder someone renamed there to a usual name: it keeps that name, and a kill
// after its marker went leaves it unmarked, for no clean-up to take. The name the folder has now;
// empty, with the marker kept, when it cannot be emptied or named so (a temporary folder the user
// may not write, for one: there the folder cannot go either, and a later start tries again).
std::string UnmarkEmptiedFolder(int baseFd, const std::string& name, int fd, const TFolderPlace& place) {
  if (!EmptyFolder(fd, place, 0, kTempFolderMarkerName)) return std::string();
  struct statx_timestamp birth {};
  if (!NamesFolder(baseFd, name, fd) || !FolderBirth(fd, birth)) return std::string();
  int64_t second = 0;
  std::string gone = name;
  if (!TransientNameSecond(name, second)) {
    bool unsupported = false;
    gone = RenameToFreeName(baseFd, name, TransientPrefix(birth.tv_sec), unsupported);
    // A file system that cannot rename without replacing: the marker still goes last.
    if (gone.empty() && !unsupported) return std::string();
    if (gone.empty()) gone = name;
    // Another folder put under the name between the look and the renaming gets its name back.
    if (!NamesFolder(baseFd, gone, fd)) {
      if (gone != name) renameat2(baseFd, gone.c_str(), baseFd, name.c_str(), RENAME_NOREPLACE);
      return std::string();
    }
  }
  if (unlinkat(fd, kTempFolderMarkerName, 0) != 0) return std::string();
  return gone;
}

// Removes the emptied folder at fd, named name below parentFd, while that name names it. Whoever
// could put another folder under the name between the look and the removal (they moved ours
// away) may remove an empty folder from where they took it as well: rmdir takes an empty one only.
bool RemoveNamedFolder(int parentFd, const std::string& name, int fd) {
  return NamesFolder(parentFd, name, fd) && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// The name of the folder at fd in the folder at parentFd, which holds it: made when that still
// names it, else the entry that is that folder (its device and inode; never a link to it); empty
// when none is (the folder was removed, or moved on).
std::string NameInFolder(int parentFd, int fd, const std::string& made) {
  if (NamesFolder(parentFd, made, fd)) return made;
  const int listFd = openat(parentFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;
  const bool listed = listFd >= 0 && FolderNames(listFd, names);
  if (listFd >= 0) close(listFd);
  if (listed)
    for (const std::string& name : names)
      if (NamesFolder(parentFd, name, fd)) return name;
  return std::string();
}

// Whether the folder at fd (folder: its status), whose transient name gives second, is one that
// a player began to make or to remove and that holds nothing of anyone's: born in that second or
// within the minute after it (a process may wait that long between reading the clock and making
// the folder; a file system's coarser clock may put its birth a moment before), empty but for a
// marker-named file of this user's.
bool IsEmptyTransientFolder(int fd, const struct stat& folder, int64_t second) {
  struct statx_timestamp birth {};
  if (!FolderBirth(fd, birth) || birth.tv_sec < second - 2 || birth.tv_sec > second + 60) return false;
  std::vector<std::string> names;
  if (!FolderNames(fd, names) || names.size() > 1) return false;
  if (names.empty()) return true;
  if (names.front() != kTempFolderMarkerName) return false;
  const int marker = OpenTempMarker(fd, folder);
  if (marker < 0) return false;
  close(marker);
  return true;
}

// What a clean-up found of one stale folder.
enum class TStaleRemoval { kNotOurs, kRemoved, kPartly };

// Removes the folder name below baseFd when a player made it and its process has ended: a folder
// of this user's with a mode mkdtemp gives, on the base's own file system and mount, not locked
// by anyone, holding the marker made for it or, under a transient name, empty but for a marker.
TStaleRemoval RemoveStaleFolder(int baseFd, const TFolderPlace& basePlace, const std::string& name) {
  const int fd = OpenOwnFolder(baseFd, name.c_str());
  if (fd < 0) return TStaleRemoval::kNotOurs;
  TStaleRemoval result = TStaleRemoval::kNotOurs;
  struct stat held {};
  struct stat named {};
  TFolderPlace place;
  int64_t second = 0;
  // Held: its process runs (or makes it this moment). Free: its process has ended, however it
  // ended, also when its number has been given to another process since.
  if (fstat(fd, &held) == 0 && IsMkdtempMode(held.st_mode) && FolderPlace(fd, place) && SamePlace(place, basePlace) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(baseFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(held, named)) {
    if (HasTempMarker(fd, held)) {
      // The marker goes last: a folder that cannot be emptied or removed keeps it, and a later
      // start tries again.
      const std::string gone = UnmarkEmptiedFolder(baseFd, name, fd, place);
      result = !gone.empty() && RemoveNamedFolder(baseFd, gone, fd) ? TStaleRemoval::kRemoved : TStaleRemoval::kPartly;
    } else if (TransientNameSecond(name, second) && IsEmptyTransientFolder(fd, held, second)) {
      unlinkat(fd, kTempFolderMarkerName, 0);
      result = unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) == 0 ? TStaleRemoval::kRemoved : TStaleRemoval::kPartly;
    }
  }
  close(fd);
  return result;
}

// Takes away the folder this process made (fd: its descriptor, held since; made: the name it was
// given; marked: whether it holds its marker) at the process's exit. Only that folder is acted
// on, through its descriptor, wherever it stands now: it is emptied, and removed under the name it
// has in the folder that holds it now (its ".."), while that name names it. Whatever stands under
// the name it was made with once it was moved away or removed is left alone. A marked folder that
// cannot be named there keeps its marker, emptied: where it lies below a temporary folder under a
// player's name, a later start's clean-up takes it.
void RemoveMadeTempFolder(int fd, const std::string& made, bool marked) {
  TFolderPlace place;
  if (!FolderPlace(fd, place)) return;
  const int parentFd = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const std::string name = parentFd >= 0 ? NameInFolder(parentFd, fd, made) : std::string();
  if (marked && !name.empty()) {
    // As a start's clean-up removes a folder: the marker last, under a transient name.
    const std::string gone = UnmarkEmptiedFolder(parentFd, name, fd, place);
    if (!gone.empty()) RemoveNamedFolder(parentFd, gone, fd);
  } else if (EmptyFolder(fd, place, 0, marked ? kTempFolderMarkerName : nullptr) && !name.empty()) {
    RemoveNamedFolder(parentFd, name, fd);
  }
  if (parentFd >= 0) close(parentFd);
}

void RemoveTempFolderAtExit() {
  std::lock_guard<std::mutex> lock(g_tempMutex);
  if (g_tempFd < 0 || getpid() != g_tempOwner) return;
  RemoveMadeTempFolder(g_tempFd, g_tempFolder.filename().native(), g_tempMarked);
}

// Whether the folder at fd was removed (it has no name left anywhere); a folder that was only moved
// was not.
bool FolderRemoved(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_nlink == 0;
}

// The process's folder was removed: it is forgotten, and its name leads nowhere from now on.
// Called under g_tempMutex.
void ForgetRemovedTempFolder() {
  g_removedTempFolders.push_back(g_tempFolder);
  if (g_removedTempFd < 0)
    g_removedTempFd = g_tempFd;
  else
    close(g_tempFd);
  g_tempFd = -1;
  g_tempFolder.clear();
  g_tempMarked = false;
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

fs::path PlatformPrivateTempFolder(TTempFolderReport* report) {
  if (report) *report = TTempFolderReport();
  // Made on first use, and made anew once the folder the process holds was removed; a try that
  // fails (on a full file system, say) leaves nothing, and the next use tries again.
  std::lock_guard<std::mutex> lock(g_tempMutex);
  if (g_tempFd >= 0 && FolderRemoved(g_tempFd)) ForgetRemovedTempFolder();
  if (g_tempFolder.empty()) {
    bool locked = false;
    int fd = -1;
    bool marked = false;
    TTempFolderReport tried;
    fs::path folder = MakeProcessTempFolder(fd, locked, marked, tried);
    if (report) *report = tried;
    if (folder.empty()) return fs::path();
    g_tempFolder = folder;
    g_tempFd = fd;
    g_tempMarked = marked;
    g_tempOwner = getpid();
    static bool removedAtExit = false;
    if (!removedAtExit) std::atexit(RemoveTempFolderAtExit);
    removedAtExit = true;
  }
  return g_tempFolder;
}

int PlatformDuplicateTempFolder(const fs::path& folder) {
  if (folder.empty()) return -1;
  std::lock_guard<std::mutex> lock(g_tempMutex);
  int fd = -1;
  if (g_tempFd >= 0 && folder == g_tempFolder)
    fd = g_tempFd;
  else if (std::find(g_removedTempFolders.begin(), g_removedTempFolders.end(), folder) != g_removedTempFolders.end())
    fd = g_removedTempFd;
  return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool PlatformIsTempFolderName(const fs::path& path) {
  if (path.empty()) return false;
  const fs::path normal = path.lexically_normal();
  const auto below = [&normal](const fs::path& folder) {
    if (folder.empty()) return false;
    auto at = normal.begin();
    for (const fs::path& part : folder.lexically_normal()) {
      if (at == normal.end() || *at != part) return false;
      ++at;
    }
    return true;
  };
  std::lock_guard<std::mutex> lock(g_tempMutex);
  return below(g_tempFolder) || std::any_of(g_removedTempFolders.begin(), g_removedTempFolders.end(), below);
}

fs::path PlatformMakeTempFolder(const fs::path& base, int& lockFd) {
  bool locked = false;
  bool marked = false;
  int error = 0;
  const fs::path made = MakeLockedTempFolder(base, lockFd, locked, marked, error);
  if (lockFd >= 0 && !locked) {
    close(lockFd);
    lockFd = -1;
  }
  return made;
}

void PlatformRemoveTempFolder(const fs::path& folder, int lockFd) {
  if (lockFd < 0) return;
  // Where the file system keeps birth times, a locked folder was marked as it was made.
  struct statx_timestamp birth {};
  RemoveMadeTempFolder(lockFd, folder.filename().native(), FolderBirth(lockFd, birth));
  close(lockFd);
}

TStaleTempFolders PlatformRemoveStaleTempFolders() {
  const TNamedTempBase named = NamedTempBase();
  if (named.variable.empty() || !named.why.empty()) return PlatformRemoveStaleTempFolders(kDefaultTempBase);
  TStaleTempFolders found = PlatformRemoveStaleTempFolders(named.folder);
  // Where the process would make its folder below the default one, earlier runs may have as well.
  if (NoFolderCanBeMadeIn(named.folder) && !SameFolderNamed(named.folder, kDefaultTempBase)) {
    TStaleTempFolders there = PlatformRemoveStaleTempFolders(kDefaultTempBase);
    found.removed.insert(found.removed.end(), there.removed.begin(), there.removed.end());
    found.partly.insert(found.partly.end(), there.partly.begin(), there.partly.end());
  }
  return found;
}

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
    int64_t second = 0;
    if (IsTempFolderName(name) || TransientNameSecond(name, second)) names.push_back(name);
  }
  fs::path own;
  {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    own = g_tempFolder;
  }
  for (const std::string& name : names) {
    if (!own.empty() && base / name == own) continue;  // this process's own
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

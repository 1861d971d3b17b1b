#include "platform/FileIo.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Folders.h"
#include "platform/SignalEnd.h"

namespace fs = std::filesystem;

namespace {

// Opens path with flags: a file of the process's private temporary folder relative to the folder
// the process holds, never through a link under its name; any other file by its name.
int OpenByName(const fs::path& path, int flags, mode_t mode) {
  const int held = PlatformDuplicateTempFolder(path.parent_path());
  if (held < 0) return open(path.c_str(), flags, mode);
  const int fd = openat(held, path.filename().c_str(), flags | O_NOFOLLOW, mode);
  const int error = errno;
  close(held);
  errno = error;
  return fd;
}

// Opens for reading without blocking, takes only a regular file and makes the descriptor blocking
// again; nullptr (errno set) otherwise.
std::FILE* OpenRegularFile(const fs::path& path, const char* mode) {
  const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
  const int fd = OpenByName(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) error = errno;
  }
  std::FILE* file = error ? nullptr : fdopen(fd, mode);
  if (!file) {
    if (!error) error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

std::FILE* PlatformOpenDescriptor(int fd, const char* mode) {
  std::FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

std::FILE* PlatformOpenFile(const fs::path& path, const char* mode) {
  if (mode[0] == 'r') return OpenRegularFile(path, mode);
  if (mode[0] != 'w' && mode[0] != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  // As fopen opens for writing ("w": truncated, "a": appended), with close-on-exec.
  int flags = (std::strchr(mode, '+') ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | O_NOCTTY;
  flags |= mode[0] == 'w' ? O_TRUNC : O_APPEND;
  const int fd = OpenByName(path, flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  std::FILE* file = error ? nullptr : fdopen(fd, mode);
  if (!file) {
    if (!error) error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

std::FILE* PlatformOpenSpecialFileForWriting(const fs::path& path) {
  const int fd = OpenByName(path, O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
  struct stat st {};
  if (fd < 0) {
    const int error = errno;
    // A device this user may not write is no file to replace either.
    const bool special = (error == EACCES || error == EPERM) && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    errno = error == EISDIR || special ? error : 0;
    return nullptr;
  }
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
    const int error = S_ISREG(st.st_mode) ? 0 : errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  return PlatformOpenDescriptor(fd, "wb");
}

bool PlatformLetOversizedWritesFail() {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

bool PlatformSeek(std::FILE* file, int64_t offset, int origin) {
  return file && fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

int64_t PlatformTell(std::FILE* file) {
  if (!file) return -1;
  return static_cast<int64_t>(ftello(file));
}

int64_t PlatformFileSize(std::FILE* file) {
  if (!file) return -1;
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool PlatformSyncFile(std::FILE* file) {
  if (!file) return false;
  if (std::fflush(file) != 0) return false;
  int rc;
  do {
    rc = fsync(fileno(file));
  } while (rc != 0 && errno == EINTR);
  // Some file systems (pipes, special files) cannot sync; that is not a write failure.
  return rc == 0 || errno == EINVAL || errno == EROFS;
}

namespace {

constexpr std::string_view kSiblingMark = ".tmp-";
constexpr size_t kSiblingDigits = 12;

// The sibling files this process's writers are using; guarded by SiblingsMutex.
std::set<fs::path>& LiveSiblings() {
  static std::set<fs::path> siblings;
  return siblings;
}
std::mutex& SiblingsMutex() {
  static std::mutex mutex;
  return mutex;
}

// The new files that the signal handler removes: a fixed table, so that the handler reads it
// without a lock or an allocation. A slot is free (0), taken while its owner fills or empties it
// (1), or armed (2): then folder, name, device and inode name a file made in that folder, and the
// owner keeps the folder's descriptor open until it has freed the slot.
struct TNewFileSlot {
  std::atomic<int> state{0};
  int folder = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[NAME_MAX + 1] = {};
};
constexpr int kNewFileSlots = 64;
TNewFileSlot g_newFiles[kNewFileSlots];
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> g_signalsHandled{false};

// Arms a free slot for the file name (of device and inode) in folder; its index, -1 when the
// table is full or the name too long (that file is then left to the object alone).
int ArmNewFile(int folder, const std::string& name, const struct stat& made) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kNewFileSlots; ++i) {
    int expected = 0;
    TNewFileSlot& slot = g_newFiles[i];
    if (!slot.state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
    slot.folder = folder;
    slot.device = made.st_dev;
    slot.inode = made.st_ino;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void DisarmNewFile(int& index) {
  if (index < 0) return;
  g_newFiles[index].state.store(1, std::memory_order_relaxed);
  g_newFiles[index].folder = -1;
  g_newFiles[index].state.store(0, std::memory_order_release);
  index = -1;
}

// While a new file is made and armed, the ending signals are blocked on the calling thread alone
// (pthread_sigmask), so that the handler never runs on this thread between the two steps. Another
// thread of the process that does not block them still takes a signal sent to the process
// meanwhile: its handler then ends the process without the file made and not yet armed, which
// stays beside its target (the target stays whole).
class TEndingSignalsHeld {
 public:
  TEndingSignalsHeld() {
    if (!g_signalsHandled.load(std::memory_order_acquire)) return;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    m_held = pthread_sigmask(SIG_BLOCK, &set, &m_before) == 0;
  }
  ~TEndingSignalsHeld() {
    if (m_held) pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
  }
  TEndingSignalsHeld(const TEndingSignalsHeld&) = delete;
  TEndingSignalsHeld& operator=(const TEndingSignalsHeld&) = delete;

 private:
  sigset_t m_before{};
  bool m_held = false;
};

// Only calls that are safe in a signal handler: the armed files that their names still name go,
// then the signal ends the process as it does by default.
void RemoveNewFilesAndEnd(int sig) {
  const int error = errno;
  for (TNewFileSlot& slot : g_newFiles) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    struct stat named {};
    if (fstatat(slot.folder, slot.name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == slot.device &&
        named.st_ino == slot.inode)
      unlinkat(slot.folder, slot.name, 0);
  }
  errno = error;
  PlatformEndWithSignal(sig);
}

// name, cut so that added more bytes fit in nameMax: at a letter's boundary (never inside a UTF-8
// sequence), the name itself when it fits already.
std::string CutToFit(const std::string& name, size_t added, size_t nameMax) {
  if (name.size() + added <= nameMax || added >= nameMax) return name;
  size_t keep = nameMax - added;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// The name of a target's backup when the target's name followed by ending (".bak") is too long for
// nameMax: the target's name cut to fit (at a letter's boundary), "~", eight lower-case hexadecimal
// digits of the FNV-1a hash (32 bits) of the whole name, the target's extension (from its last dot,
// where it leaves room) and the ending, so that two targets that differ only in what was cut keep
// their backups apart unless their hashes clash. Where that would be the target's own name (a name
// that holds its own hash there), the hash's bits are flipped.
std::string CutBackupName(const std::string& target, const std::string& ending, size_t nameMax) {
  constexpr size_t kMarkSize = 9;  // "~" and eight digits
  const size_t dot = target.rfind('.');
  size_t extension = 0;
  if (dot != std::string::npos && dot > 0 && kMarkSize + (target.size() - dot) + ending.size() < nameMax)
    extension = target.size() - dot;
  const std::string stem = target.substr(0, target.size() - extension);
  const std::string after = target.substr(target.size() - extension) + ending;
  const std::string cut = CutToFit(stem, kMarkSize + after.size(), nameMax);
  uint32_t hash = 2166136261u;
  for (const char c : target) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char mark[kMarkSize + 1];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
  std::string backup = cut + mark + after;
  if (backup == target) {
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(~hash));
    backup = cut + mark + after;
  }
  return backup;
}

std::string RandomSuffix(std::mt19937_64& rng) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".tmp-%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  return suffix;
}

std::mt19937_64 SeededRandom() {
  std::random_device rd;
  return std::mt19937_64((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid()));
}

// The folder of a target for acting relative to it: the process's private temporary folder
// through the descriptor it holds, any other folder where its name leads now.
int OpenTargetFolder(const fs::path& folder) {
  const int held = PlatformDuplicateTempFolder(folder);
  if (held >= 0) return held;
#ifdef O_PATH
  const int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  return open(folder.empty() ? "." : folder.c_str(), folderFlags);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The permission bits a new file gets where its folder has no default ACL: 0666 less the
// process's umask. The umask is read where the system tells it (/proc/self/status), so that it is
// never changed, not even for the moment in which another thread could make a file; else it is set
// and set back at once.
mode_t NewFileMode() {
  const int error = errno;
  mode_t mask = 0;
  bool known = false;
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    char text[4096];
    size_t size = 0;
    while (size < sizeof text - 1) {
      const ssize_t n = read(fd, text + size, sizeof text - 1 - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<size_t>(n);
    }
    close(fd);
    text[size] = '\0';
    if (const char* line = std::strstr(text, "\nUmask:")) {
      const char* value = line + 7;
      while (*value == ' ' || *value == '\t') ++value;
      unsigned bits = 0;
      const auto [end, ec] = std::from_chars(value, text + size, bits, 8);
      known = ec == std::errc() && end != value && bits <= 0777;
      mask = static_cast<mode_t>(bits);
    }
  }
  if (!known) {
    mask = umask(0);
    umask(mask);
  }
  errno = error;
  return 0666 & ~mask;
}

// A POSIX ACL as the system keeps it in a file's attribute system.posix_acl_access (who may do
// what with the file) or a folder's system.posix_acl_default (what a file made in it gets): a
// version (2) in 32 bits, then one entry of 8 bytes for each class or named user or group: its
// tag and its rights (r 4, w 2, x 1) in 16 bits each and an id in 32 bits, all little-endian. A
// file whose rights its mode says alone has none; with one, the mode's group bits are its mask,
// which bounds what the owning group and every named user and group may do. Empty: none.
using TAcl = std::vector<uint8_t>;
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr uint16_t kAclOwner = 0x01;
constexpr uint16_t kAclOwningGroup = 0x04;
constexpr uint16_t kAclMask = 0x10;
constexpr uint16_t kAclOthers = 0x20;
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;

// The offset of acl's first entry of tag, 0 when it has none.
size_t FindAclEntry(const TAcl& acl, uint16_t tag) {
  for (size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry)
    if ((acl[at] | acl[at + 1] << 8) == tag) return at;
  return 0;
}

unsigned AclRights(const TAcl& acl, size_t entry) { return (acl[entry + 2] | acl[entry + 3] << 8) & 7u; }

void SetAclRights(TAcl& acl, size_t entry, unsigned rights) {
  acl[entry + 2] = static_cast<uint8_t>(rights & 7u);
  acl[entry + 3] = 0;
}

// Reads the ACL attribute name of the file fd stands for, also through a descriptor that only
// names it (O_PATH: a file this process may not read), then through /proc/self/fd (a folder, where
// that is not there, through the folder opened for reading). 1 with acl set when it has one, 0 when
// it has none (also where its file system keeps none), -1 (errno set) when it cannot be read or is
// no ACL of version 2 with its owner's, owning group's and others' entries.
int ReadAcl(int fd, const char* name, TAcl& acl) {
  char byName[32];
  std::snprintf(byName, sizeof byName, "/proc/self/fd/%d", fd);
  int way = 0;  // 0: the descriptor, 1: its name in /proc, 2: the folder opened for reading
  const auto get = [&](void* value, size_t size) {
    ssize_t n = way == 0 ? fgetxattr(fd, name, value, size) : -1;
    if (way == 0 && n < 0 && errno == EBADF) way = 1;
    if (way == 1) n = getxattr(byName, name, value, size);
    if (way == 1 && n < 0 && errno == ENOENT) way = 2;
    if (way == 2) {
      const int folder = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      n = folder < 0 ? -1 : fgetxattr(folder, name, value, size);
      const int error = errno;
      if (folder >= 0) close(folder);
      errno = error;
    }
    return n;
  };
  acl.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t n = get(nullptr, 0);
    if (n >= 0) {
      acl.resize(static_cast<size_t>(n));
      n = get(acl.data(), acl.size());
      if (n < 0 && errno == ERANGE) continue;  // it grew meanwhile
    }
    if (n < 0) {
      acl.clear();
      return errno == ENODATA || errno == EOPNOTSUPP ? 0 : -1;
    }
    acl.resize(static_cast<size_t>(n));
    const bool valid = acl.size() >= kAclHeader && (acl.size() - kAclHeader) % kAclEntry == 0 &&
                       (acl[0] | acl[1] << 8 | acl[2] << 16 | static_cast<uint32_t>(acl[3]) << 24) == 2 &&
                       FindAclEntry(acl, kAclOwner) && FindAclEntry(acl, kAclOwningGroup) &&
                       FindAclEntry(acl, kAclOthers);
    if (valid) return 1;
    acl.clear();
    errno = EINVAL;
    return -1;
  }
  acl.clear();
  errno = ERANGE;
  return -1;
}

// Gives fd, a file made here, acl as its access ACL, or none where acl is empty (taking away the
// one a folder's default ACL gave it: a file system without ACLs holds none to take). False
// (errno set) when that cannot be done.
bool SetAccessAcl(int fd, const TAcl& acl) {
  if (!acl.empty()) return fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0;
  return fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

// What a file made with mode 0666 in folder gets, as the system gives it there: where the folder
// has a default ACL, that ACL, its owner's, others' and mask's entries (the owning group's where it
// has no mask) less what 0666 lacks (the umask is not asked), and the mode it makes; else the mode
// 0666 less the umask, and no ACL. False (errno set) when the folder's default ACL cannot be read.
bool NewFileRights(int folder, mode_t& mode, TAcl& acl) {
  const int found = ReadAcl(folder, kDefaultAcl, acl);
  if (found <= 0) {
    mode = NewFileMode();
    return found == 0;
  }
  const size_t owner = FindAclEntry(acl, kAclOwner);
  const size_t mask = FindAclEntry(acl, kAclMask);
  const size_t group = mask ? mask : FindAclEntry(acl, kAclOwningGroup);
  const size_t others = FindAclEntry(acl, kAclOthers);
  for (const size_t entry : {owner, group, others}) SetAclRights(acl, entry, AclRights(acl, entry) & 6u);
  mode = static_cast<mode_t>(AclRights(acl, owner) << 6 | AclRights(acl, group) << 3 | AclRights(acl, others));
  return true;
}

// What mode and acl (of a file that has them) let its owner, its owning group (through the mask)
// and others do, as the bits of a mode.
mode_t ClassRights(mode_t mode, const TAcl& acl) {
  mode &= 0777;
  const size_t group = FindAclEntry(acl, kAclOwningGroup);
  if (group && FindAclEntry(acl, kAclMask)) mode &= ~(static_cast<mode_t>(~AclRights(acl, group) & 7u) << 3);
  return mode;
}

// Gives fd, a file made in folder, what a file made with mode 0666 there gets (NewFileRights).
// False (errno set) when that cannot be given.
bool GiveNewFileRights(int folder, int fd) {
  mode_t mode = 0;
  TAcl acl;
  if (!NewFileRights(folder, mode, acl)) return false;
  return SetAccessAcl(fd, acl) && fchmod(fd, mode) == 0;
}

// What stands under name in folder, also at the end of links (linked tells whether a link stood
// there): 1 with target set when it is a regular file (and, with held, a descriptor of that very
// file, which the caller closes: open for reading where this process may read it, else one that
// only names it), 0 when nothing or no regular file stands there (a link that leads to none), -1
// (errno set) when that cannot be told.
int StatTarget(int folder, const std::string& name, struct stat& target, bool& linked, int* held = nullptr) {
  linked = false;
  int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  int found = fstat(fd, &target) == 0 ? 1 : -1;
  if (found == 1 && S_ISLNK(target.st_mode)) {
    linked = true;
    close(fd);
    fd = openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? 0 : -1;
    found = fstat(fd, &target) == 0 ? 1 : -1;
  }
  if (found == 1 && !S_ISREG(target.st_mode)) found = 0;
  const int error = errno;
  if (found == 1 && held) {
    *held = fd;
    // The same file open for reading, where it may be read: its attributes are read through it.
    const int readable =
        openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW));
    struct stat opened {};
    if (readable >= 0 && fstat(readable, &opened) == 0 && opened.st_dev == target.st_dev &&
        opened.st_ino == target.st_ino) {
      close(fd);
      *held = readable;
    } else if (readable >= 0) {
      close(readable);
    }
  } else {
    close(fd);
  }
  errno = error;
  return found;
}

// Whether this process may write the regular file that name leads to in folder, as writing it in
// place would be refused (the superuser may write any file); true when it went meanwhile.
bool MayWriteRegularFile(int folder, const std::string& name) {
  return faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// Gives fd, a file made here that only this process could open until now, the owner and group of
// the regular file from (of access ACL acl, empty when it has none) where this process may give
// them (only the superuser gives a file to another user; a user may keep a group of its own), then
// its ACL, or none, and its permission bits: the set-user-ID and set-group-ID bits only where the
// owner passed. Where the group did not pass, the file's group gets no right that others lack and
// no set-group-ID bit: in an ACL, the owning group's entry no more than others' (its mask, the
// mode's group bits, stays as it bounds named users and groups), else the mode's group bits. The
// mode is given last, after the last write and the change of owner, each of which takes the
// set-ID bits away; as it equals what the ACL holds, it leaves the ACL as it was given. False
// (errno set) when the ACL or the mode cannot be given: a rewrite never lets more read it.
bool GiveOwnerAndMode(int fd, const struct stat& from, TAcl acl) {
  if (fchown(fd, from.st_uid, from.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), from.st_gid) != 0) {
    // Owner and group stay this process's.
  }
  struct stat made {};
  if (fstat(fd, &made) != 0) return false;
  mode_t mode = from.st_mode & 07777;
  if (made.st_uid != from.st_uid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (made.st_gid != from.st_gid) {
    mode &= ~static_cast<mode_t>(S_ISGID);
    const size_t group = FindAclEntry(acl, kAclOwningGroup);
    if (group) SetAclRights(acl, group, AclRights(acl, group) & AclRights(acl, FindAclEntry(acl, kAclOthers)));
    if (!FindAclEntry(acl, kAclMask)) mode &= ~(static_cast<mode_t>(~mode & 07) << 3);
  }
  return SetAccessAcl(fd, acl) && fchmod(fd, mode) == 0;
}

// Copies the regular file name of folder into the new file made (exclusively) under copyName, its
// data on disk; the copy, which only this process can open while it is written, then gets the
// source's owner, group, access ACL and mode (GiveOwnerAndMode). slot receives its place among the
// files the signal handler removes from the moment it exists. False (errno set, nothing left under
// copyName, slot free) when that fails.
bool CopyRegularFile(int folder, const std::string& name, const std::string& copyName, int& slot) {
  const int source = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (source < 0) return false;
  struct stat st {};
  TAcl acl;
  int error = 0;
  if (fstat(source, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = EINVAL;
  else if (ReadAcl(source, kAccessAcl, acl) < 0)
    error = errno;
  if (error) {
    close(source);
    errno = error;
    return false;
  }
  int copy;
  {
    TEndingSignalsHeld held;
    copy = openat(folder, copyName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat made {};
    if (copy >= 0 && fstat(copy, &made) == 0) slot = ArmNewFile(folder, copyName, made);
  }
  if (copy < 0) {
    const int error = errno;
    close(source);
    errno = error;
    return false;
  }
  bool ok = true;
  std::vector<uint8_t> step(1 << 16);
  for (;;) {
    const ssize_t n = read(source, step.data(), step.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(copy, step.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && fsync(copy) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  if (ok && !GiveOwnerAndMode(copy, st, acl)) ok = false;
  error = errno;
  if (close(copy) != 0 && ok) {
    ok = false;
    error = errno;
  }
  close(source);
  if (!ok) {
    unlinkat(folder, copyName.c_str(), 0);
    DisarmNewFile(slot);
  }
  errno = error;
  return ok;
}

}  // namespace

bool PlatformCreateSiblingFile(const fs::path& target, TSiblingFile& sibling, const std::string& name) {
  if (sibling.m_folder >= 0) {
    errno = EBUSY;
    return false;
  }
  const fs::path folder = target.parent_path();
  sibling.m_targetName = target.filename().string();
  if (sibling.m_targetName.empty() || sibling.m_targetName == "." || sibling.m_targetName == "..") {
    errno = EISDIR;
    return false;
  }
  std::mt19937_64 rng = SeededRandom();
  // The folder is opened once, where its name leads now; the file is made, checked and renamed in
  // it. From here on the object holds what was made, so that whatever way this ends it goes.
  sibling.m_folder = OpenTargetFolder(folder);
  if (sibling.m_folder < 0) return false;
  struct statfs fileSystem {};
  if (fstatfs(sibling.m_folder, &fileSystem) == 0 && fileSystem.f_namelen > 0)
    sibling.m_nameMax = static_cast<size_t>(fileSystem.f_namelen);
  // A target's name of up to the longest the file system takes leaves room for the new file's.
  const std::string base = CutToFit(sibling.m_targetName, kSiblingMark.size() + kSiblingDigits, sibling.m_nameMax);
  int error = EEXIST;
  if (!name.empty() && unlinkat(sibling.m_folder, name.c_str(), 0) != 0 && errno != ENOENT) error = errno;
  // Where nothing stands under the target's name, the file is made as any new file is made there
  // (the folder's default ACL or the umask decide) and left so; where anything stands there, only
  // its writer can open it until it is given what the target has.
  struct stat standing {};
  const bool fresh =
      fstatat(sibling.m_folder, sibling.m_targetName.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  // A name of its own is tried once: another file made there meanwhile is left alone.
  const int attempts = name.empty() ? 100 : 1;
  for (int attempt = 0; attempt < attempts && error == EEXIST; ++attempt) {
    std::string made = name.empty() ? base + RandomSuffix(rng) : name;
    fs::path candidate = folder / made;
    // Registered before it exists, so that a clean-up never sees it unregistered.
    std::lock_guard<std::mutex> lock(SiblingsMutex());
    LiveSiblings().insert(candidate);
    TEndingSignalsHeld held;
    const int fd = openat(sibling.m_folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          fresh ? 0666 : 0600);
    if (fd >= 0) {
      struct stat st {};
      if (fstat(fd, &st) == 0) sibling.m_slot = ArmNewFile(sibling.m_folder, made, st);
      sibling.m_file = fd;
      sibling.m_name = std::move(made);
      sibling.m_path = std::move(candidate);
      sibling.m_replaced = false;
      sibling.m_fresh = fresh;
      return true;
    }
    error = errno;
    LiveSiblings().erase(candidate);
  }
  close(sibling.m_folder);
  sibling.m_folder = -1;
  errno = error;
  return false;
}

TSiblingFile::~TSiblingFile() {
  const int error = errno;
  if (m_file >= 0) {
    if (!m_replaced && IsStillNamed()) unlinkat(m_folder, m_name.c_str(), 0);
    DisarmNewFile(m_slot);
    close(m_file);
    std::lock_guard<std::mutex> lock(SiblingsMutex());
    LiveSiblings().erase(m_path);
  }
  if (m_folder >= 0) close(m_folder);
  errno = error;  // a caller's message after this still names its own failure
}

int TSiblingFile::DuplicateDescriptor() const { return IsMade() ? fcntl(m_file, F_DUPFD_CLOEXEC, 0) : -1; }

bool TSiblingFile::Sync() const {
  if (!IsMade()) {
    errno = EBADF;
    return false;
  }
  int rc;
  do {
    rc = fsync(m_file);
  } while (rc != 0 && errno == EINTR);
  // Some file systems cannot sync; that is not a write failure.
  return rc == 0 || errno == EINVAL || errno == EROFS;
}

bool TSiblingFile::IsStillNamed() const {
  struct stat made {}, named {};
  return IsMade() && !m_replaced && fstat(m_file, &made) == 0 &&
         fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == named.st_dev &&
         made.st_ino == named.st_ino;
}

int TSiblingFile::FindTarget(struct stat& target, bool& linked, int* held) const {
  if (!IsMade() || m_replaced) {
    errno = EINVAL;
    return -1;
  }
  return StatTarget(m_folder, m_targetName, target, linked, held);
}

bool TSiblingFile::MayWriteTarget() const {
  struct stat target {};
  bool linked = false;
  const int found = FindTarget(target, linked);
  if (found <= 0) return found == 0;
  return MayWriteRegularFile(m_folder, m_targetName);
}

bool TSiblingFile::TakeTargetsOwnerAndMode() {
  struct stat target {};
  bool linked = false;
  int held = -1;
  const int found = FindTarget(target, linked, &held);
  if (found < 0) return false;
  // Nothing, or no regular file: a file made as any new file is stays as it was made; one made
  // private, as something stood there then (a target gone meanwhile), gets what it would have got.
  if (found == 0) return m_fresh || GiveNewFileRights(m_folder, m_file);
  TAcl acl;
  bool ok = MayWriteRegularFile(m_folder, m_targetName) && ReadAcl(held, kAccessAcl, acl) >= 0;
  if (ok && linked) {
    // Through a link: the owner stays this process's, and its owner, owning group and others get
    // only rights that both the file the link leads to and a new file made here give them; no ACL.
    mode_t mode = 0;
    TAcl made;
    ok = NewFileRights(m_folder, mode, made) && SetAccessAcl(m_file, TAcl()) &&
         fchmod(m_file, ClassRights(target.st_mode, acl) & ClassRights(mode, made)) == 0;
  } else if (ok) {
    ok = GiveOwnerAndMode(m_file, target, std::move(acl));
  }
  const int error = errno;
  close(held);
  errno = error;
  return ok;
}

bool TSiblingFile::KeepTargetAs(const std::string& backupName) {
  m_backupName.clear();
  if (!IsMade() || m_replaced || backupName.empty() || backupName.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  // A backup's name made of the target's name and an ending ("game.ked" + ".bak") that the file
  // system cannot take is cut to a name of the target's own, so that any target it takes keeps a
  // backup of its own.
  std::string backup = backupName;
  if (backup.size() > m_nameMax && backup.compare(0, m_targetName.size(), m_targetName) == 0)
    backup = CutBackupName(m_targetName, backup.substr(m_targetName.size()), m_nameMax);
  m_backupName = backup;
  struct stat target {};
  if (fstatat(m_folder, m_targetName.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;  // nothing to keep
  // The second name is made under a new name of its own and then renamed over the backup's, so
  // that what stood there is replaced in one step; a signal meanwhile takes the new name away.
  const std::string workBase = CutToFit(backup, kSiblingMark.size() + kSiblingDigits, m_nameMax);
  std::mt19937_64 rng = SeededRandom();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string made = workBase + RandomSuffix(rng);
    int slot = -1;
    bool linked;
    {
      TEndingSignalsHeld held;
      linked = linkat(m_folder, m_targetName.c_str(), m_folder, made.c_str(), 0) == 0;
      if (linked) slot = ArmNewFile(m_folder, made, target);
    }
    int error = errno;
    if (!linked && error == EEXIST) continue;
    if (!linked && error == ENOENT) return true;  // the target went meanwhile: nothing to keep
    // A file system without second names: a copy of a regular file serves.
    if (!linked && (!S_ISREG(target.st_mode) || !CopyRegularFile(m_folder, m_targetName, made, slot))) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool kept = renameat(m_folder, made.c_str(), m_folder, backup.c_str()) == 0;
    error = errno;
    // A rename between two names of one file changes nothing: the backup's name named the target
    // already (a second name its user made, or one a save cut short left), and the new name stays.
    struct stat left {};
    if (!kept || (fstatat(m_folder, made.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 && left.st_dev == target.st_dev &&
                  left.st_ino == target.st_ino))
      unlinkat(m_folder, made.c_str(), 0);
    DisarmNewFile(slot);
    errno = error;
    return kept;
  }
  errno = EEXIST;
  return false;
}

bool TSiblingFile::ReplaceTarget() {
  if (!IsMade() || m_replaced) {
    errno = ENOENT;
    return false;
  }
  if (renameat(m_folder, m_name.c_str(), m_folder, m_targetName.c_str()) != 0) return false;
  m_replaced = true;
  DisarmNewFile(m_slot);
  return true;
}

bool PlatformRemoveNewFilesOnSignals() {
  bool ok = true;
  for (int sig : kEndingSignals) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) != 0) {
      ok = false;
      continue;
    }
    if (before.sa_handler == SIG_IGN) continue;  // a signal the process was told to ignore stays so
    struct sigaction handler {};
    handler.sa_handler = RemoveNewFilesAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    if (sigaction(sig, &handler, nullptr) != 0) ok = false;
  }
  g_signalsHandled.store(true, std::memory_order_release);
  return ok;
}

bool PlatformRemoveTempFile(const fs::path& file) {
  const int held = PlatformDuplicateTempFolder(file.parent_path());
  if (held < 0) {
    errno = ENOENT;
    return false;
  }
  const std::string name = file.filename().native();
  struct stat st {};
  bool removed = false;
  if (fstatat(held, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISREG(st.st_mode)) removed = unlinkat(held, name.c_str(), 0) == 0;
    else errno = EPERM;
  }
  const int error = errno;
  close(held);
  errno = error;
  return removed;
}

bool PlatformSiblingFileTarget(const std::string& fileName, std::string& targetName) {
  if (fileName.size() <= kSiblingMark.size() + kSiblingDigits) return false;
  const size_t mark = fileName.size() - kSiblingDigits - kSiblingMark.size();
  if (fileName.compare(mark, kSiblingMark.size(), kSiblingMark) != 0) return false;
  for (size_t i = mark + kSiblingMark.size(); i < fileName.size(); ++i) {
    const char c = fileName[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  targetName = fileName.substr(0, mark);
  return true;
}

bool PlatformRemoveUnusedSiblingFile(const fs::path& sibling) {
  std::lock_guard<std::mutex> lock(SiblingsMutex());
  if (LiveSiblings().count(sibling) != 0) return false;
  // Only a plain file is taken away (a writer makes nothing else), never what a link points at.
  struct stat st {};
  if (lstat(sibling.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return unlink(sibling.c_str()) == 0;
}

bool PlatformFileModificationTime(const fs::path& path, int64_t& nanoseconds) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

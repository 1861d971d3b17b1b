#include "platform/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Opens for reading without blocking, takes only a regular file and makes the descriptor blocking
// again; nullptr (errno set) otherwise.
std::FILE* OpenRegularFile(const fs::path& path, const char* mode) {
  const int access = std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
  const int fd = open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
  std::string m(mode);
  m += 'e';  // O_CLOEXEC
  std::FILE* file = std::fopen(path.c_str(), m.c_str());
  struct stat st {};
  if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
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
  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid()));
  // The folder is opened once, where its name leads now; the file is made, checked and renamed in
  // it. From here on the object holds what was made, so that whatever way this ends it goes.
#ifdef O_PATH
  const int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  sibling.m_folder = open(folder.empty() ? "." : folder.c_str(), folderFlags);
  if (sibling.m_folder < 0) return false;
  int error = EEXIST;
  if (!name.empty() && unlinkat(sibling.m_folder, name.c_str(), 0) != 0 && errno != ENOENT) error = errno;
  // A name of its own is tried once: another file made there meanwhile is left alone.
  const int attempts = name.empty() ? 100 : 1;
  for (int attempt = 0; attempt < attempts && error == EEXIST; ++attempt) {
    std::string made = name;
    if (made.empty()) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, ".tmp-%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
      made = sibling.m_targetName + suffix;
    }
    fs::path candidate = folder / made;
    // Registered before it exists, so that a clean-up never sees it unregistered.
    std::lock_guard<std::mutex> lock(SiblingsMutex());
    LiveSiblings().insert(candidate);
    const int fd = openat(sibling.m_folder, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      sibling.m_file = fd;
      sibling.m_name = std::move(made);
      sibling.m_path = std::move(candidate);
      sibling.m_replaced = false;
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
    close(m_file);
    std::lock_guard<std::mutex> lock(SiblingsMutex());
    LiveSiblings().erase(m_path);
  }
  if (m_folder >= 0) close(m_folder);
  errno = error;  // a caller's message after this still names its own failure
}

int TSiblingFile::DuplicateDescriptor() const { return IsMade() ? fcntl(m_file, F_DUPFD_CLOEXEC, 0) : -1; }

bool TSiblingFile::IsStillNamed() const {
  struct stat made {}, named {};
  return IsMade() && !m_replaced && fstat(m_file, &made) == 0 &&
         fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == named.st_dev &&
         made.st_ino == named.st_ino;
}

bool TSiblingFile::ReplaceTarget() {
  if (!IsMade() || m_replaced) {
    errno = ENOENT;
    return false;
  }
  if (renameat(m_folder, m_name.c_str(), m_folder, m_targetName.c_str()) != 0) return false;
  m_replaced = true;
  return true;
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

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

bool PlatformNamesDescriptor(const fs::path& path, int fd) {
  struct stat made {}, named {};
  return fd >= 0 && fstat(fd, &made) == 0 && lstat(path.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
         made.st_ino == named.st_ino;
}

bool PlatformNamesOpenFile(const fs::path& path, std::FILE* stream) {
  return stream && PlatformNamesDescriptor(path, fileno(stream));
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

fs::path PlatformCreateSiblingFile(const fs::path& target) {
  int fd = -1;
  fs::path made = PlatformCreateSiblingFile(target, fd);
  if (fd >= 0) close(fd);
  return made;
}

fs::path PlatformCreateSiblingFile(const fs::path& target, int& fd) {
  fd = -1;
  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid()));
  const fs::path folder = target.parent_path();
  const std::string base = target.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp-%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    fs::path candidate = folder / (base + suffix);
    // Registered before it exists, so that a clean-up never sees it unregistered.
    std::lock_guard<std::mutex> lock(SiblingsMutex());
    LiveSiblings().insert(candidate);
    fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return candidate;
    const int error = errno;
    LiveSiblings().erase(candidate);
    if (error != EEXIST) break;
  }
  return fs::path();
}

void PlatformReleaseSiblingFile(const fs::path& sibling) {
  if (sibling.empty()) return;
  std::lock_guard<std::mutex> lock(SiblingsMutex());
  LiveSiblings().erase(sibling);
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

bool PlatformReplaceFile(const fs::path& from, const fs::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

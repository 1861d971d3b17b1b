/*
 * Implements the shared test helpers. These are a temporary folder made by mkdtemp, fixture paths,
 * whole-file reads and writes, hex conversion, seeded bytes, a run under a lowered file size
 * limit, a forked child whose result comes back through a pipe, dropping the superuser's ids, and
 * a scoped environment variable. Each helper stands alone, except that TextFromChild and
 * BecomeAnotherUser are meant to be combined by a test.
 */
#include "tests/support/TestUtil.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestest-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place and needs a writable, NUL-terminated buffer, which
  // std::string::c_str does not give.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // Without a folder no test can go on, so the process aborts.
  if (!mkdtemp(buf.data())) std::abort();
  m_path = buf.data();
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(m_path, ec);
}

std::string TestDataPath(const std::string& relative) {
  const char* root = std::getenv("KES_TEST_DATA");
  // If the variable is unset or empty, "data" is used, relative to the working folder. For
  // example, KES_TEST_DATA=/x with "a.bin" gives "/x/a.bin".
  std::string base = root && *root ? root : "data";
  return base + "/" + relative;
}

bool SetFileModificationTime(const std::string& path, int64_t secondsSinceEpoch, int32_t nanoseconds) {
  // The access time and the modification time get the same moment.
  const timespec times[2] = {{static_cast<time_t>(secondsSinceEpoch), nanoseconds},
                             {static_cast<time_t>(secondsSinceEpoch), nanoseconds}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::vector<uint8_t> ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty vector, with no error of its own.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // False if the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

// Any character that is not a hex digit is skipped, so separators may stand anywhere. A final odd
// nibble is dropped. For example, "4b 45 5" gives {0x4b, 0x45}.
std::vector<uint8_t> BytesFromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (nibble < 0) nibble = v;
    else { out.push_back(static_cast<uint8_t>(nibble * 16 + v)); nibble = -1; }
  }
  return out;
}

std::string HexOf(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, in lowercase. For example, 0x4b gives "4b".
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(count);
  // The low byte of each mt19937 output is kept. mt19937 is fully specified, so a seed gives the
  // same bytes everywhere.
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

bool RunUnderFileSizeLimit(uint64_t bytes, const std::function<void()>& write) {
  rlimit old{};
  if (getrlimit(RLIMIT_FSIZE, &old) != 0) return false;
  rlimit limited = old;
  limited.rlim_cur = static_cast<rlim_t>(bytes);
  // The signal is ignored before the limit drops. Otherwise a write past the limit would end the
  // test process instead of failing.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    signal(SIGXFSZ, previous);
    return false;
  }
  write();
  // Only the soft limit was changed. The old limit and then the old handler are put back.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  return true;
}

std::string TextFromChild(const std::function<std::string()>& body) {
  int fds[2];
  // Setup failures come back as text in the same "child ended:" form the test already checks.
  if (pipe(fds) != 0) return "child ended: no pipe";
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return "child ended: no fork";
  }
  if (pid == 0) {
    close(fds[0]);
    const std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      // A failed write ends the child with status 2, which the parent reports as that exit status.
      if (n <= 0) _exit(2);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  // The parent closes its write end. Otherwise read would never see end of file after the child
  // exits.
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // The loop goes on after EINTR and stops at end of file or any other error.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "child ended: signal " + std::to_string(WTERMSIG(status));
  // Any text the child wrote is dropped unless it exited with status 0.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child ended: exit status " + std::to_string(WEXITSTATUS(status));
  return text;
}

bool BecomeAnotherUser() {
  // Without the superuser's rights there is nothing to drop, and the call succeeds.
  if (geteuid() != 0) return true;
  // Supplementary groups and the group ids are dropped before the user id, because once the user
  // id changes the process may no longer change groups.
  return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
}

TScopedEnvironment::TScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
  // The old value is copied now, since the pointer getenv returns may not survive setenv.
  if (const char* old = std::getenv(name)) {
    m_old = old;
    m_wasSet = true;
  }
  setenv(name, value.c_str(), 1);
}

TScopedEnvironment::~TScopedEnvironment() {
  if (m_wasSet)
    setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

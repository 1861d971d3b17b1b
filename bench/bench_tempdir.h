// A private temporary folder for one run of a benchmark program: made under the system's temporary
// folder with a unique name on first use and removed with its contents when the program ends, so
// that runs side by side (and other users) never share or leave files there. A crash or a kill
// skips the destructor, so a small watchdog process waits on a pipe that only this program holds
// open and removes the folder when the pipe closes, however the program ends. Benchmark support
// only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TBenchTempDir {
 public:
  TBenchTempDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "kes-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
    if (!m_path.empty()) StartWatchdog();
  }
  ~TBenchTempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TBenchTempDir(const TBenchTempDir&) = delete;
  TBenchTempDir& operator=(const TBenchTempDir&) = delete;

  // The folder; empty when it could not be made.
  const std::filesystem::path& Path() const { return m_path; }

 private:
  // Starts "sh" reading the pipe until it ends, then removing the folder; the program keeps the
  // writing end (closed on exec, so that the programs it starts do not hold it) until it ends.
  // Without a watchdog the folder is still removed by the destructor on an ordinary exit.
  void StartWatchdog() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string sh = "sh", c = "-c", script = "cat >/dev/null; rm -rf -- \"$1\"", name = "kes-bench-cleanup",
                folder = m_path.string();
    char* argv[] = {sh.data(), c.data(), script.data(), name.data(), folder.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) == 0) m_watchdogPipe = ends[1];
    else close(ends[1]);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
  }

  std::filesystem::path m_path;
  int m_watchdogPipe = -1;
};

// The program's folder (made on first use).
inline const std::filesystem::path& BenchTempDir() {
  static TBenchTempDir folder;
  return folder.Path();
}

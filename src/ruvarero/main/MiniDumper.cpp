#include "ruvarero/main/MiniDumper.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "platform/CrashHandler.h"
#include "platform/DisplayConnection.h"

// The report is formatted into 1000 characters; a longer path is cut, never overrun.
#pragma GCC diagnostic ignored "-Wformat-truncation"

const char* const kEngineVersion = "4.2.5";
const char* const kEngineBuildDate = "Dec  6 2015";

namespace {

// Fixed buffers: the filter runs inside a signal handler and must not allocate for its path.
char g_applicationName[64] = "Application";
char g_dumpFolder[4096] = "";

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void BuildPath(char* out, size_t size) {
  std::snprintf(out, size, "%s%s.dmp", g_dumpFolder, g_applicationName);
}

// The process-wide dump writer, made during static initialisation.
const MiniDumper g_dumper(L"ruvarero");

}  // namespace

MiniDumper::MiniDumper(const wchar_t* applicationName) {
  std::string name = applicationName ? ToUtf8(applicationName) : "Application";
  std::snprintf(g_applicationName, sizeof g_applicationName, "%s", name.c_str());
  g_dumpFolder[0] = 0;
  void* warm[2];
  backtrace(warm, 2);  // loads the unwinder now rather than inside the signal handler
  InstallCrashHandler(&MiniDumper::TopLevelFilter);
}

void MiniDumper::SetDumpFolder(const std::wstring& folder) {
  const std::string bytes = PathBytesFromWide(folder);
  // A folder too long for the buffer leaves the dump in the working folder rather than truncated.
  if (bytes.size() + sizeof g_applicationName + 5 >= sizeof g_dumpFolder) {
    g_dumpFolder[0] = 0;
    return;
  }
  std::snprintf(g_dumpFolder, sizeof g_dumpFolder, "%s", bytes.c_str());
}

std::string MiniDumper::GetDumpPath() {
  char path[sizeof g_dumpFolder + sizeof g_applicationName + 8];
  BuildPath(path, sizeof path);
  return path;
}

int MiniDumper::TopLevelFilter(const TCrashInfo& info) {
  // A crash inside the window system's libraries after their server went away is that loss: it is
  // reported as such (logged: the alarm ends a report that blocks on the log's lock).
  alarm(5);
  EndIfDisplayLostAtCrash();
  alarm(0);
  char path[sizeof g_dumpFolder + sizeof g_applicationName + 8];
  BuildPath(path, sizeof path);
  char report[1000];
  int verdict = 0;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::snprintf(report, sizeof report, "Abnormal program termination. Failed to create dump file '%s' (error %d)",
                  path, errno);
  } else {
    char head[512];
    int n = std::snprintf(head, sizeof head,
                          "Kestrune %s (Build date: %s, Build %d)\nSignal: %d (%s), code %d, address %p\n"
                          "Process: %d, thread: %ld\nBacktrace:\n",
                          kEngineVersion, kEngineBuildDate, kEngineBuild, info.signal, CrashSignalName(info.signal),
                          info.code, info.address, static_cast<int>(getpid()), static_cast<long>(gettid()));
    WriteAll(fd, head, n > 0 ? static_cast<size_t>(n) : 0);
    void* frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    int err = errno;
    close(fd);
    if (ok) {
      std::snprintf(report, sizeof report, "Abnormal program termination. Saved dump file to '%s'", path);
      verdict = 1;
    } else {
      std::snprintf(report, sizeof report, "Abnormal program termination. Failed to save dump file to '%s' (error %d)",
                    path, err);
    }
  }
  // The failing thread may hold the log's lock: if logging blocks, the alarm ends the process.
  alarm(5);
  KES_LOG_ERROR("%s", report);
  KES_LOG_ERROR("Executable: Kestrune %s (Build date: %s, Build %d)", kEngineVersion, kEngineBuildDate, kEngineBuild);
  return verdict;
}

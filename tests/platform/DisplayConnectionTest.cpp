#include "platform/DisplayConnection.h"

#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/TestVideo.h"

namespace {

std::atomic<bool> g_reporting{false};

// The loss's report takes its time (a log written on a busy machine), so that the main thread meets
// the loss while the watch's thread still reports it.
void SlowReport(const std::string&) {
  g_reporting.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::fputs("the loss is reported\n", stderr);
}

// The socket opened last: the watch's own connection to the display, made after SDL's.
int LastSocket() {
  int last = -1;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      const int fd = std::atoi(entry->d_name);
      struct stat st {};
      if (fd > 2 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && fd > last) last = fd;
    }
    closedir(dir);
  }
  return last;
}

}  // namespace

// During start-up a lost display ends the process at once. The main thread, asking the connection
// while the watch's thread is still reporting the loss, ends with that report: it does not go on to
// fail in a way of its own (a start-up reported as failed beside the lost display).
TEST(DisplayConnectionDeathTest, StartUpMeetingALossBeingReportedEndsWithIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallDisplayLossHandler(&SlowReport, 3, 600);
        if (InitTestVideo() != 0) _exit(10);
        WatchVideoDisplay();
        const int watched = LastSocket();
        if (watched < 0) _exit(11);
        // The connection ends as it does when the server goes: the watch's thread finds it gone.
        shutdown(watched, SHUT_RDWR);
        while (!g_reporting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!CheckDisplayConnection()) std::fputs("start-up went on\n", stderr);
        _exit(4);
      },
      ::testing::ExitedWithCode(3), "the loss is reported");
}

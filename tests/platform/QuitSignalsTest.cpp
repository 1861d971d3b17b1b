// The quit signals: the first one reaches the program's quit function on a helper thread, a
// repeated one before the shutdown changes nothing, one during the shutdown ends the process at
// once. Each case runs in a child process of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/QuitSignals.h"

namespace {

std::atomic<int> g_calls{0};
std::atomic<int> g_signal{0};
std::atomic<bool> g_otherThread{false};
std::thread::id g_mainThread;

void OnQuit(int sig) {
  g_signal = sig;
  g_otherThread = std::this_thread::get_id() != g_mainThread;
  ++g_calls;
}

// Waits for the helper thread's call for as long as it takes (a busy machine may keep the thread
// waiting; the test's own time limit ends a call that never comes).
void WaitForCall() {
  while (g_calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Installs the handlers, raises sig and ends with 0 when the quit function ran once, on another
// thread, with that signal; with 1 otherwise.
void FirstSignalCallsQuitOnce(int sig) {
  g_mainThread = std::this_thread::get_id();
  if (!InstallQuitSignals(OnQuit)) _exit(2);
  raise(sig);
  WaitForCall();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool ok = g_calls == 1 && g_signal == sig && g_otherThread && QuitSignalReceived() == sig;
  _exit(ok ? 0 : 1);
}

void SecondSignalEndsAtOnce(int first, int second) {
  g_mainThread = std::this_thread::get_id();
  if (!InstallQuitSignals(OnQuit)) _exit(2);
  raise(first);
  WaitForCall();
  raise(first);  // repeated before the shutdown: nothing happens
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (g_calls != 1) _exit(5);
  MarkShutdownStarted();
  raise(second);  // the shutdown runs: this one must end the process
  _exit(4);
}

class QuitSignalsDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(QuitSignalsDeathTest, FirstSignalReachesTheQuitFunctionOnceOnAnotherThread) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(QuitSignalName(sig));
    EXPECT_EXIT(FirstSignalCallsQuitOnce(sig), ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(QuitSignalsDeathTest, SecondSignalEndsTheProcessWithItsOwnAction) {
  EXPECT_EXIT(SecondSignalEndsAtOnce(SIGHUP, SIGHUP), ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EXIT(SecondSignalEndsAtOnce(SIGTERM, SIGINT), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace

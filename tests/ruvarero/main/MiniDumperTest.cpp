#include "ruvarero/main/MiniDumper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "platform/CrashHandler.h"
#include "tests/support/TestUtil.h"

namespace {

// The crash filter arms a five-second alarm against a log that blocks in a dying process; a test
// that survives the filter disarms it so that the tests after it in the same process live on.
struct DisarmAlarm {
  ~DisarmAlarm() { alarm(0); }
};

}  // namespace

TEST(MiniDumper, WritesTheReportIntoTheDumpFolderAndLogsTwoLines) {
  DisarmAlarm disarm;
  TTempDir dir;
  const std::string folder = dir.Path().string() + "/";
  MiniDumper::SetDumpFolder(FromUtf8(folder));
  EXPECT_EQ(MiniDumper::GetDumpPath(), folder + "ruvarero.dmp");
  TCrashInfo info;
  info.signal = SIGSEGV;
  info.address = reinterpret_cast<const void*>(0x10);
  for (int round = 0; round < 2; ++round) {  // a second crash replaces the file
    TLogCapture cap;
    EXPECT_EQ(MiniDumper::TopLevelFilter(info), 1);
    EXPECT_TRUE(cap.Contains(kLogError, "Abnormal program termination. Saved dump file to '" + folder + "ruvarero.dmp'"));
    EXPECT_TRUE(cap.Contains(kLogError, "Executable: Kestrune 4.2.5 (Build date: Dec  6 2015, Build 1185)"));
  }
  auto bytes = ReadAllBytes(folder + "ruvarero.dmp");
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("SIGSEGV"), std::string::npos);
  EXPECT_EQ(text.find("SIGSEGV"), text.rfind("SIGSEGV"));
  MiniDumper::SetDumpFolder(L"");
}

TEST(MiniDumper, UnwritableFolderIsReported) {
  DisarmAlarm disarm;
  MiniDumper::SetDumpFolder(L"/nonexistent-folder-for-dumps/");
  TCrashInfo info;
  info.signal = SIGABRT;
  TLogCapture cap;
  EXPECT_EQ(MiniDumper::TopLevelFilter(info), 0);
  EXPECT_TRUE(cap.Contains(kLogError,
                           "Abnormal program termination. Failed to create dump file "
                           "'/nonexistent-folder-for-dumps/ruvarero.dmp' (error 2)"));
  MiniDumper::SetDumpFolder(L"");
}

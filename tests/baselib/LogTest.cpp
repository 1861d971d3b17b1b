#include "baselib/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/TestUtil.h"

namespace {

struct TSample {
  void Report(int id) { KES_LOG_ERROR("Object %d not found", id); }
  template <typename T>
  static void Templated(T) { KES_LOG_WARNING("templated"); }
};

}  // namespace

TEST(Log, RecordCarriesLevelFileLineAndClassMethod) {
  TLogCapture cap;
  TSample s;
  s.Report(7);
  ASSERT_EQ(cap.Records().size(), 1u);
  const TLogRecord& r = cap.Records()[0];
  EXPECT_EQ(r.level, kLogError);
  EXPECT_EQ(r.message, "Object 7 not found");
  EXPECT_EQ(r.file, "LogTest.cpp");
  EXPECT_GT(r.line, 0);
  EXPECT_EQ(r.function, "TSample::Report") << "the anonymous namespace is no part of the name";
  EXPECT_GT(r.timeMs, 0);
  EXPECT_NE(r.threadId, 0u);
}

TEST(Log, FunctionNamesFromSignatures) {
  struct Case {
    const char* pretty;
    const char* want;
  };
  const Case cases[] = {
      {"bool TMemoryBuffer::Compress()", "TMemoryBuffer::Compress"},
      {"static void TXMLNames::RegisterXMLNames()", "TXMLNames::RegisterXMLNames"},
      {"const wxString& TXMLNames::GetXMLName(int)", "TXMLNames::GetXMLName"},
      {"int main(int, char**)", "main"},
      {"std::vector<int> TFoo<T>::Bar(int) const [with T = int]", "TFoo::Bar"},
      {"bool TKesObjRef::operator==(const TKesObjRef&) const", "TKesObjRef::operator=="},
      {"void TCallback::operator()(int)", "TCallback::operator()"},
      {"virtual bool {anonymous}::CmdGetProperty::Do()", "CmdGetProperty::Do"},
      {"virtual bool (anonymous namespace)::CmdGetProperty::Do()", "CmdGetProperty::Do"},
      {"void kes::{anonymous}::Walk(int)", "kes::Walk"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogFunctionName(c.pretty), c.want) << c.pretty;
}

TEST(Log, ANamedRecordCarriesTheGivenFunction) {
  TLogCapture cap;
  KES_LOG_NAMED(kLogWarning, "TParser::Parse", "Argument #%d refused", 2);
  const TLogRecord* r = cap.Find("Argument #2 refused");
  ASSERT_NE(r, nullptr) << cap.Dump();
  EXPECT_EQ(r->function, "TParser::Parse");
  EXPECT_EQ(r->level, kLogWarning);
  EXPECT_EQ(r->file, "LogTest.cpp");
}

TEST(Log, LevelFilterWritesOnlyRecordsNotAboveTheLevel) {
  TTempDir dir;
  const std::string path = dir.File("messages.log");
  const int saved = GetLogLevel();
  ASSERT_TRUE(OpenLogFile(path));
  SetLogLevel(kLogWarning);
  KES_LOG_ERROR("first %s", "error");
  KES_LOG_WARNING("a warning");
  KES_LOG_MESSAGE("a message");
  KES_LOG_INFO("some info");
  SetLogLevel(kLogInfo);
  KES_LOG_MESSAGE("message at info");
  std::thread([] { KES_LOG_INFO("from another thread"); }).join();
  CloseLog();
  LogToStderr();
  SetLogLevel(saved);

  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_NE(text.find("Error: first error"), std::string::npos) << text;
  EXPECT_NE(text.find("Warning: a warning"), std::string::npos) << text;
  EXPECT_EQ(text.find("Message: a message ("), std::string::npos) << text;
  EXPECT_EQ(text.find("some info"), std::string::npos) << text;
  EXPECT_NE(text.find("Message: message at info"), std::string::npos) << text;
  EXPECT_NE(text.find("Info: from another thread"), std::string::npos) << text;
  EXPECT_NE(text.find("(LogTest.cpp:"), std::string::npos) << text;
}

// A log file that cannot be opened (its name is a folder, its folder is missing or read-only)
// leaves the log on standard error, and one line there says which file, why, and where the log
// goes; the records that follow come after it.
TEST(Log, UnopenableFileFallsBackToStandardErrorAndSaysWhy) {
  TTempDir dir;
  std::filesystem::create_directory(dir.File("messages.log"));
  std::filesystem::create_directory(dir.File("locked"));
  std::filesystem::permissions(dir.File("locked"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::replace);
  struct TCase {
    std::string path;
    const char* reason;
  };
  const TCase cases[] = {{dir.File("messages.log"), "Is a directory"},
                         {dir.File("missing/messages.log"), "No such file or directory"},
                         {dir.File("locked/messages.log"), "Permission denied"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    // The superuser writes into a read-only folder.
    if (geteuid() == 0 && c.path.find("locked") != std::string::npos) continue;
    testing::internal::CaptureStderr();
    const bool opened = OpenLogFile(c.path);
    KES_LOG_ERROR("after the fallback");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_EQ(GetLogFilePath(), "");
    const std::string line =
        "The log file '" + c.path + "' cannot be opened: " + c.reason + ". The log goes to standard error.\n";
    EXPECT_EQ(err.substr(0, line.size()), line) << err;
    EXPECT_NE(err.find("Error: after the fallback"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot be opened", line.size()), std::string::npos) << err;
  }
  std::filesystem::permissions(dir.File("locked"), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  LogToStderr();
}

// A log file that stops taking records (a full disk, a file-size limit) is given up: one line on
// standard error says which file, why, and where the log goes, once; the record that failed and
// those that follow are written there.
TEST(Log, FileThatCannotBeWrittenFallsBackToStandardErrorOnce) {
  TTempDir dir;
  struct TCase {
    const char* name;
    std::string path;
    const char* reason;
    uint64_t limit;  // a file-size limit for the process while it logs, or 0
  };
  const TCase cases[] = {{"full disk", "/dev/full", "No space left on device", 0},
                         {"file-size limit", dir.File("messages.log"), "File too large", 1000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!std::filesystem::exists(c.path) && c.limit == 0) continue;  // a system without /dev/full
    ASSERT_TRUE(OpenLogFile(c.path));
    EXPECT_EQ(GetLogFilePath(), c.path);
    testing::internal::CaptureStderr();
    // Records until the file is given up (the captured standard error is a file under the same
    // limit: it takes only the line that says so and the record that failed).
    int records = 0;
    auto log = [&records] {
      while (records < 100 && !GetLogFilePath().empty())
        KES_LOG_ERROR("record %d of a log that outgrows its file", records++);
    };
    if (c.limit > 0)
      ASSERT_TRUE(RunUnderFileSizeLimit(c.limit, log));
    else
      log();
    KES_LOG_ERROR("after the fallback");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetLogFilePath(), "");
    const std::string line =
        "The log file '" + c.path + "' cannot be written: " + c.reason + ". The log goes to standard error.\n";
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("cannot be written", at + line.size()), std::string::npos) << err;
    const std::string failed = "Error: record " + std::to_string(records - 1) + " of a log that outgrows its file";
    EXPECT_NE(err.find(failed, at), std::string::npos) << err;
    EXPECT_NE(err.find("Error: after the fallback", at), std::string::npos) << err;
    EXPECT_FALSE(TruncateLogFile());  // no file is open any more
    if (c.limit > 0) {
      // What the file took stays, whole records and at most the start of the one that failed.
      EXPECT_LE(std::filesystem::file_size(c.path), c.limit);
      std::ifstream in(c.path);
      std::string first;
      std::getline(in, first);
      EXPECT_NE(first.find("Error: record 0 of a log that outgrows its file"), std::string::npos) << first;
    }
  }
  LogToStderr();
}

TEST(Log, LevelNames) {
  int level = -1;
  EXPECT_TRUE(ParseLogLevelName("Error", level));
  EXPECT_EQ(level, kLogError);
  EXPECT_TRUE(ParseLogLevelName("Warning", level));
  EXPECT_EQ(level, kLogWarning);
  EXPECT_TRUE(ParseLogLevelName("Info", level));
  EXPECT_EQ(level, kLogInfo);
  EXPECT_FALSE(ParseLogLevelName("info", level));
  EXPECT_FALSE(ParseLogLevelName("Verbose", level));
}

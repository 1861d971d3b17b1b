// The log of the program: every diagnostic is one record with its level, source file, line,
// "Class::Method", time and thread id and an English UTF-8 message. Records go to the active
// log target (a wxWidgets log target: a file such as "messages.log", or standard error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/Format.h"

// Levels as numbered in config.ini and on the command line.
enum TLogLevel : int {
  kLogFatal = 0,
  kLogError = 1,
  kLogWarning = 2,
  kLogMessage = 3,
  kLogInfo = 5,
};

struct TLogRecord {
  int level = kLogInfo;
  std::string file;      // base name of the source file
  int line = 0;
  std::string function;  // "Class::Method" or "Function"
  int64_t timeMs = 0;    // milliseconds since the epoch
  uint64_t threadId = 0;
  std::string message;   // UTF-8
};

// A record is written when its level is not above the configured level (default: Warning).
void SetLogLevel(int level);
int GetLogLevel();
bool IsLogLevelEnabled(int level);

// Parses "Error", "Warning", "Info" (as in config.ini); false for anything else.
bool ParseLogLevelName(std::string_view name, int& level);

// "bool TFoo::Bar(int) const" -> "TFoo::Bar"; used by the log macros. An anonymous namespace is
// no part of the name ("{anonymous}::TFoo::Bar" -> "TFoo::Bar"): it only keeps a name in its file.
std::string LogFunctionName(const char* prettyFunction);

// Writes one record (already formatted). Level 0 (fatal) shows the message and ends the program.
void LogWrite(int level, const char* file, int line, const char* prettyFunction, std::string message);

// The text of one record as it appears in a log file.
std::string FormatLogRecord(const TLogRecord& record);

// Log destinations. Opening a file target truncates the file; when it cannot be opened the
// target falls back to standard error, and one line there says which file could not be opened,
// why, and that the log goes to standard error. A file that later cannot take a record (a full
// disk, a file-size limit) is given up the same way, with one line saying it cannot be written;
// the record goes to standard error. The target stays until it is replaced or closed.
bool OpenLogFile(const std::string& path);
void LogToStderr();
void CloseLog();  // flushes and removes the active target; records then go to standard error
// The file of the active file target ("" when the log goes to standard error).
std::string GetLogFilePath();
void FlushLog();
// Empties the log file under the running log: the stream is flushed and the file reopened
// truncated (created with mode 0644 when missing), so later records start at its beginning.
// False (the log then goes to standard error) when it cannot be reopened or no file is open.
bool TruncateLogFile();

// Records are also handed to an observer (tests, the developer console). Returns an id.
using TLogObserver = std::function<void(const TLogRecord&)>;
int AddLogObserver(TLogObserver observer);
void RemoveLogObserver(int id);

// Collects the records written while it exists (tests).
class TLogCapture {
 public:
  explicit TLogCapture(int level = kLogInfo);
  ~TLogCapture();
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  const std::vector<TLogRecord>& Records() const { return m_records; }
  bool Contains(std::string_view text) const;            // any message contains text
  bool Contains(int level, std::string_view text) const; // ... at this level
  const TLogRecord* Find(std::string_view text) const;    // the first whose message contains text
  size_t Count(int level) const;
  void Clear() { m_records.clear(); }
  std::string Dump() const;

 private:
  std::vector<TLogRecord> m_records;
  int m_id = 0;
};

// A record under a function name that the caller gives ("Class::Method"): for a step whose
// records belong to the operation that it serves (a parser's refusal is its ParseArguments').
#define KES_LOG_NAMED(level, function, ...)                                                                  \
  do {                                                                                                       \
    if (IsLogLevelEnabled(level)) LogWrite((level), __FILE__, __LINE__, (function), KesFormat(__VA_ARGS__)); \
  } while (0)

#define KES_LOG_AT(level, ...) KES_LOG_NAMED(level, __PRETTY_FUNCTION__, __VA_ARGS__)

#define KES_LOG_FATAL(...) LogWrite(kLogFatal, __FILE__, __LINE__, __PRETTY_FUNCTION__, KesFormat(__VA_ARGS__))
#define KES_LOG_ERROR(...) KES_LOG_AT(kLogError, __VA_ARGS__)
#define KES_LOG_WARNING(...) KES_LOG_AT(kLogWarning, __VA_ARGS__)
#define KES_LOG_MESSAGE(...) KES_LOG_AT(kLogMessage, __VA_ARGS__)
#define KES_LOG_INFO(...) KES_LOG_AT(kLogInfo, __VA_ARGS__)

#include "baselib/Log.h"

#include <wx/log.h>
#include <wx/thread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "platform/MessageBox.h"

namespace {

std::atomic<int> g_level{kLogWarning};
std::atomic<int> g_observerCount{0};

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

struct ObserverEntry {
  int id;
  TLogObserver fn;
};

std::vector<ObserverEntry>& Observers() {
  static std::vector<ObserverEntry> list;
  return list;
}
int g_nextObserverId = 1;

void ReportLogFileWriteFallback(const std::string& path, int error);

// The plain-file log target: one line per record on a stdio stream. A file (path given) that
// cannot take a record (a full disk, a file-size limit) is given up: that is said once on
// standard error, and that record and all that follow go there.
class TFileLogTarget : public wxLog {
 public:
  TFileLogTarget(FILE* stream, bool owned, std::string path = std::string())
      : m_stream(stream), m_owned(owned), m_path(std::move(path)) {}
  ~TFileLogTarget() override {
    if (m_stream) {
      fflush(m_stream);
      if (m_owned) fclose(m_stream);
    }
  }

  void Flush() override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_stream) fflush(m_stream);
  }

  void Write(const TLogRecord& record) {
    std::string text = FormatLogRecord(record);
    text += '\n';
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (!m_stream) return;
    errno = 0;
    const bool written = fwrite(text.data(), 1, text.size(), m_stream) == text.size() && fflush(m_stream) == 0;
    if (written || m_path.empty()) return;
    const int error = errno != 0 ? errno : EIO;
    if (m_owned) fclose(m_stream);
    m_stream = stderr;
    m_owned = false;
    m_givenUp.store(true);
    ReportLogFileWriteFallback(m_path, error);
    fwrite(text.data(), 1, text.size(), m_stream);
    fflush(m_stream);
  }

  // The file could not take a record: the log goes to standard error.
  bool IsGivenUp() const { return m_givenUp.load(); }

 protected:
  // Records that wxWidgets itself logs.
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
    TLogRecord r;
    r.level = static_cast<int>(level) > kLogInfo ? kLogInfo : static_cast<int>(level);
    if (r.level > g_level.load()) return;
    r.file = info.filename ? info.filename : "";
    r.line = info.line;
    r.function = info.func ? info.func : "";
    r.timeMs = info.timestampMS;
    r.threadId = static_cast<uint64_t>(info.threadId);
    r.message = msg.utf8_string();
    Write(r);
  }

 private:
  std::mutex m_writeMutex;  // guards the stream: records come from the log and from wxWidgets
  FILE* m_stream;
  bool m_owned;
  const std::string m_path;  // the file, or empty for standard error
  std::atomic<bool> m_givenUp{false};
};

TFileLogTarget* g_target = nullptr;
std::string g_logPath;  // the file of the active file target

void Install(TFileLogTarget* target) {
  TFileLogTarget* old = g_target;
  g_target = target;
  wxLog* previous = wxLog::SetActiveTarget(target);
  if (previous != old) delete previous;
  delete old;
}

std::string BaseName(const char* path) {
  std::string_view p(path ? path : "");
  size_t slash = p.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// The log file cannot be opened: said once on standard error, whatever the log level, since
// the records that follow go there without saying why.
void ReportLogFileFallback(const std::string& path, int error) {
  std::fprintf(stderr, "The log file '%s' cannot be opened: %s. The log goes to standard error.\n", path.c_str(),
               std::strerror(error));
  std::fflush(stderr);
}

// The same for a log file that stopped taking records.
void ReportLogFileWriteFallback(const std::string& path, int error) {
  std::fprintf(stderr, "The log file '%s' cannot be written: %s. The log goes to standard error.\n", path.c_str(),
               std::strerror(error));
  std::fflush(stderr);
}

// The file of the active file target, "" when the log goes to standard error. Under the log lock.
const std::string& ActiveLogPath() {
  static const std::string none;
  return g_target && g_target->IsGivenUp() ? none : g_logPath;
}

}  // namespace

void SetLogLevel(int level) { g_level.store(level); }
int GetLogLevel() { return g_level.load(); }
bool IsLogLevelEnabled(int level) { return level <= g_level.load() || g_observerCount.load() > 0; }

bool ParseLogLevelName(std::string_view name, int& level) {
  if (name == "Error") { level = kLogError; return true; }
  if (name == "Warning") { level = kLogWarning; return true; }
  if (name == "Info") { level = kLogInfo; return true; }
  return false;
}

std::string LogFunctionName(const char* pretty) {
  // An anonymous namespace goes first, in GCC's spelling or Clang's (whose parenthesis would pass
  // for the argument list).
  std::string text(pretty ? pretty : "");
  static constexpr std::string_view kAnonymous[] = {"{anonymous}::", "(anonymous namespace)::"};
  for (const std::string_view anonymous : kAnonymous)
    for (size_t at = text.find(anonymous); at != std::string::npos; at = text.find(anonymous, at))
      text.erase(at, anonymous.size());
  std::string_view s(text);
  // Cut the argument list: the first '(' at template depth 0 that is not part of "operator()".
  int depth = 0;
  size_t paren = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') ++depth;
    else if (c == '>') { if (depth > 0) --depth; }
    else if (c == '(' && depth == 0) {
      if (i >= 8 && s.substr(i - 8, 8) == "operator" ) continue;
      if (i >= 9 && s.substr(i - 9, 10) == "operator()") continue;
      paren = i;
      break;
    }
  }
  std::string_view head = s.substr(0, paren);
  // The name starts after the last space at template depth 0 (return type before it).
  depth = 0;
  size_t start = 0;
  for (size_t i = head.size(); i-- > 0;) {
    char c = head[i];
    if (c == '>') ++depth;
    else if (c == '<') { if (depth > 0) --depth; }
    else if ((c == ' ' || c == '*' || c == '&') && depth == 0) { start = i + 1; break; }
  }
  std::string name(head.substr(start));
  // Drop template arguments of the class and the function for readability.
  std::string out;
  depth = 0;
  for (char c : name) {
    if (c == '<') { ++depth; continue; }
    if (c == '>') { if (depth > 0) --depth; continue; }
    if (depth == 0) out += c;
  }
  return out;
}

std::string FormatLogRecord(const TLogRecord& r) {
  static const char* const kNames[] = {"Fatal", "Error", "Warning", "Message", "Status", "Info"};
  const char* levelName = (r.level >= 0 && r.level <= 5) ? kNames[r.level] : "Debug";
  std::time_t secs = static_cast<std::time_t>(r.timeMs / 1000);
  std::tm tmv{};
  localtime_r(&secs, &tmv);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(r.timeMs % 1000));
  return KesFormat("%s %s: %s (%s:%d, %s, thread %llu)", stamp, levelName, r.message, r.file, r.line, r.function,
                   static_cast<unsigned long long>(r.threadId));
}

void LogWrite(int level, const char* file, int line, const char* pretty, std::string message) {
  TLogRecord r;
  r.level = level;
  r.file = BaseName(file);
  r.line = line;
  r.function = LogFunctionName(pretty);
  r.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch()).count();
  r.threadId = static_cast<uint64_t>(wxThread::GetCurrentId());
  r.message = std::move(message);

  std::vector<TLogObserver> observers;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (level <= g_level.load() || level == kLogFatal) {
      if (g_target) {
        g_target->Write(r);
      } else {
        std::string text = FormatLogRecord(r) + "\n";
        fwrite(text.data(), 1, text.size(), stderr);
      }
    }
    for (const auto& o : Observers()) observers.push_back(o.fn);
  }
  for (const auto& fn : observers) fn(r);

  if (level == kLogFatal) {
    ShowMessageBox("Fatal Error", r.message);
    std::abort();
  }
}

bool OpenLogFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  const int error = errno;
  std::lock_guard<std::mutex> lock(Mutex());
  if (!f) {
    Install(new TFileLogTarget(stderr, false));
    g_logPath.clear();
    ReportLogFileFallback(path, error);
    return false;
  }
  Install(new TFileLogTarget(f, true, path));
  g_logPath = path;
  return true;
}

std::string GetLogFilePath() {
  std::lock_guard<std::mutex> lock(Mutex());
  return ActiveLogPath();
}

void FlushLog() {
  std::lock_guard<std::mutex> lock(Mutex());
  if (g_target) g_target->Flush();
}

bool TruncateLogFile() {
  std::lock_guard<std::mutex> lock(Mutex());
  if (ActiveLogPath().empty()) return false;
  if (g_target) g_target->Flush();
  // The old stream is closed first, then the file is opened again, emptied.
  Install(nullptr);
  FILE* f = std::fopen(g_logPath.c_str(), "wb");
  if (!f) {
    const int error = errno;
    Install(new TFileLogTarget(stderr, false));
    ReportLogFileFallback(g_logPath, error);
    g_logPath.clear();
    return false;
  }
  std::error_code ec;
  namespace fs = std::filesystem;
  fs::permissions(g_logPath,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, ec);
  Install(new TFileLogTarget(f, true, g_logPath));
  return true;
}

void LogToStderr() {
  std::lock_guard<std::mutex> lock(Mutex());
  Install(new TFileLogTarget(stderr, false));
  g_logPath.clear();
}

void CloseLog() {
  std::lock_guard<std::mutex> lock(Mutex());
  TFileLogTarget* old = g_target;
  g_target = nullptr;
  g_logPath.clear();
  wxLog* previous = wxLog::SetActiveTarget(nullptr);
  if (previous != old) delete previous;
  delete old;
}

int AddLogObserver(TLogObserver observer) {
  std::lock_guard<std::mutex> lock(Mutex());
  int id = g_nextObserverId++;
  Observers().push_back({id, std::move(observer)});
  g_observerCount.store(static_cast<int>(Observers().size()));
  return id;
}

void RemoveLogObserver(int id) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto& list = Observers();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) {
      list.erase(it);
      break;
    }
  }
  g_observerCount.store(static_cast<int>(list.size()));
}

TLogCapture::TLogCapture(int level) {
  (void)level;
  m_id = AddLogObserver([this](const TLogRecord& r) {
    // Observers run outside the log lock; tests capture on one thread at a time.
    static std::mutex captureMutex;
    std::lock_guard<std::mutex> lock(captureMutex);
    m_records.push_back(r);
  });
}

TLogCapture::~TLogCapture() { RemoveLogObserver(m_id); }

bool TLogCapture::Contains(std::string_view text) const { return Find(text) != nullptr; }

const TLogRecord* TLogCapture::Find(std::string_view text) const {
  for (const auto& r : m_records)
    if (r.message.find(text) != std::string::npos) return &r;
  return nullptr;
}

bool TLogCapture::Contains(int level, std::string_view text) const {
  for (const auto& r : m_records)
    if (r.level == level && r.message.find(text) != std::string::npos) return true;
  return false;
}

size_t TLogCapture::Count(int level) const {
  size_t n = 0;
  for (const auto& r : m_records)
    if (r.level == level) ++n;
  return n;
}

std::string TLogCapture::Dump() const {
  std::string out;
  for (const auto& r : m_records) out += FormatLogRecord(r) + "\n";
  return out;
}

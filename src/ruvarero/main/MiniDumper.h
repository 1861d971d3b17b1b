// MiniDumper: writes a crash report when the program dies of a fatal signal. The report is a
// small text file named after the application with ".dmp" (ruvarero.dmp) in the dump folder,
// which start-up sets to the log folder; before that it lands in the current working folder.
// Installed at program load; the filter runs on the failing thread.
#pragma once

#include <string>

struct TCrashInfo;

class MiniDumper {
 public:
  explicit MiniDumper(const wchar_t* applicationName = nullptr);
  static void SetDumpFolder(const std::wstring& folder);
  static int TopLevelFilter(const TCrashInfo& info);
  // The dump file the filter writes to now (dump folder, application name, ".dmp").
  static std::string GetDumpPath();
};

// The engine's version texts, shared by the start-up banner and the crash report.
extern const char* const kEngineVersion;     // "4.2.5"
extern const char* const kEngineBuildDate;   // "Dec  6 2015"
constexpr int kEngineBuild = 1185;

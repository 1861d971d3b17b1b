// A private temporary folder for one run of a benchmark program: made under the system's temporary
// folder with a unique name on first use and removed with its contents when the program ends, so
// that runs side by side (and other users) never share or leave files there. Benchmark support only.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TBenchTempDir {
 public:
  TBenchTempDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "kes-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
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
  std::filesystem::path m_path;
};

// The program's folder (made on first use).
inline const std::filesystem::path& BenchTempDir() {
  static TBenchTempDir folder;
  return folder.Path();
}

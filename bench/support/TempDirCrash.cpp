// Test support for the benchmarks' private folder: makes it, puts a file in it, prints its path and
// kills itself, so that no destructor runs (bench/support/tempdir_crash.py checks that the folder
// goes all the same).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench/bench_tempdir.h"

int main() {
  const std::filesystem::path& folder = BenchTempDir();
  if (folder.empty()) return 1;
  std::ofstream(folder / "clip.mkv") << "a clip";
  std::printf("%s\n", folder.c_str());
  std::fflush(stdout);
  kill(getpid(), SIGKILL);
  return 1;
}

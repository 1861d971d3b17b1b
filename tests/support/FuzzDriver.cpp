// A small mutation fuzzer for targets written against the libFuzzer entry point
// (LLVMFuzzerTestOneInput). It runs the seeds from tests/data/fuzz/<target>/ (when present) and
// then mutated copies of them for a bounded time. Built with the sanitizers by `make test`.
//   fuzz_X [--seconds N] [--seed S] [--runs N] [FILE...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

#include "baselib/Log.h"
#include "tests/support/FuzzSupport.h"

// The target under test; its return value is ignored, and a crash inside it ends the process
// before the summary line is printed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: a target may provide seeds of its own.
extern "C" __attribute__((weak)) void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds);

namespace {

// The whole file as bytes; a file that cannot be opened gives an empty input.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Applies one to four random edits, each picked from seven kinds, all drawn from `rng`, so a fixed
// seed repeats the same edits.
void Mutate(std::vector<uint8_t>& d, std::mt19937& rng) {
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 7) {
      case 0:
        if (!d.empty()) d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!d.empty()) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        break;
      case 2:
        // The new size is below the current one, so this always shrinks a non-empty input,
        // possibly to nothing.
        if (!d.empty()) d.resize(rng() % d.size());
        break;
      case 3:
        d.insert(d.begin() + static_cast<long>(d.empty() ? 0 : rng() % d.size()), static_cast<uint8_t>(rng()));
        break;
      case 4: {  // interesting 32-bit values
        static const uint32_t vals[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000, 0x200000};
        if (d.size() >= 4) {
          // `at` ranges over 0..size−4, so all four bytes fit; they are written most significant
          // byte first.
          size_t at = rng() % (d.size() - 3);
          uint32_t v = vals[rng() % 8];
          for (int k = 0; k < 4; ++k) d[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * (3 - k)));
        }
        break;
      }
      case 5:
        if (d.size() > 1) {
          size_t a = rng() % d.size(), b = rng() % d.size();
          std::swap(d[a], d[b]);
        }
        break;
      default:
        // No chunk is copied once the input has reached 1 MiB, which limits how far one input can
        // grow.
        if (!d.empty() && d.size() < (1u << 20)) {
          size_t at = rng() % d.size();
          // Length is 1 to min(remaining bytes, 64), so the piece never runs past the end; for
          // size 10 and at 8 it is 1 or 2.
          size_t len = 1 + rng() % std::min<size_t>(d.size() - at, 64);
          std::vector<uint8_t> piece(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + len));
          d.insert(d.begin() + static_cast<long>(rng() % d.size()), piece.begin(), piece.end());
        }
        break;
    }
  }
}

}  // namespace

// Created once on first call: a mkdtemp folder under /dev/shm when that exists, otherwise under
// the system temp folder; if it cannot be created the process aborts.
const std::filesystem::path& FuzzWorkFolder() {
  namespace fs = std::filesystem;
  static const fs::path folder = [] {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kesfuzz-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    SetLogLevel(kLogFatal);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(FuzzWorkFolder(), ec);
    });
    return fs::path(buf.data());
  }();
  return folder;
}

int main(int argc, char** argv) {
  double seconds = 10;
  uint32_t seed = 1;
  long long maxRuns = -1;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    // An option missing its value is not consumed as an option and falls through to be read as a
    // seed file.
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) seed = static_cast<uint32_t>(std::atoll(argv[++i]));
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) maxRuns = std::atoll(argv[++i]);
    else seeds.push_back(ReadFile(argv[i]));
  }
  const char* data = std::getenv("KES_TEST_DATA");
  std::string name = std::filesystem::path(argv[0]).filename().string();
  // A binary named fuzz_X takes its seeds from $KES_TEST_DATA/fuzz/X.
  if (name.rfind("fuzz_", 0) == 0) name = name.substr(5);
  if (data) {
    std::filesystem::path dir = std::filesystem::path(data) / "fuzz" / name;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
      for (const auto& e : std::filesystem::directory_iterator(dir)) seeds.push_back(ReadFile(e.path()));
  }
  // The weak symbol has a null address when the target defines no KesFuzzSeeds.
  if (KesFuzzSeeds) KesFuzzSeeds(seeds);
  // One empty input is added so the mutation loop always has a seed to pick (rng() % 0 would
  // divide by zero).
  if (seeds.empty()) seeds.push_back({});

  long long runs = 0;
  // Every seed runs once unmutated before any limit is checked, so seeds run even with --seconds 0
  // or a --runs below their count.
  for (const auto& s : seeds) {
    LLVMFuzzerTestOneInput(s.data(), s.size());
    ++runs;
  }
  std::mt19937 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Stops at the deadline or once runs, seed runs included, reach --runs; the default -1 means no
  // run limit.
  while (std::chrono::steady_clock::now() < deadline && (maxRuns < 0 || runs < maxRuns)) {
    // Each mutation starts from an unchanged copy of a seed, so edits do not pile up from run to
    // run.
    std::vector<uint8_t> d = seeds[rng() % seeds.size()];
    Mutate(d, rng);
    LLVMFuzzerTestOneInput(d.data(), d.size());
    ++runs;
  }
  std::printf("fuzz %s: %lld runs, no crash\n", name.c_str(), runs);
  return 0;
}

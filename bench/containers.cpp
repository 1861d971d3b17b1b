// Container reading: a 100 MB plain entry against the same bytes in a plain file (through the
// same TFile reads and through memory files), and opening a container of 99,999 entries.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"

namespace fs = std::filesystem;

namespace {

// 100,000,000 bytes, written once to the plain file and once as the single container entry.
constexpr size_t kEntryBytes = 100 * 1000 * 1000;
constexpr uint32_t kManyEntries = 99999;

// Appends v as four big-endian bytes: 99,999 = 0x0001869F becomes 00 01 86 9F.
void PutBE(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

bool WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Succeeds only when every byte was written and the close also succeeded.
  return std::fclose(f) == 0 && ok;
}

// The fixture files, made once: a 100 MB plain file, a container whose one plain entry holds the
// same bytes, and a container of 99,999 one-byte entries.
struct TFixture {
  fs::path folder, plain, single, many;
  TFixture() {
    std::string pattern = (fs::temp_directory_path() / "kesbench-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // No benchmark can run without the fixture, so any failure to make it aborts the program.
    if (!mkdtemp(buf.data())) std::abort();
    folder = buf.data();
    plain = folder / "plain.bin";
    single = folder / "single.kes";
    many = folder / "many.kes";

    std::vector<uint8_t> data(kEntryBytes);
    uint32_t x = 12345;
    // A fixed-seed generator keeping the top byte of each step, so the data is the same every run.
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    if (!WriteFile(plain, data)) std::abort();
    TComposedFile c;
    c.Reset(-1, kContainerSavegame, true);
    TComposedNameMap names;
    std::wstring name;
    if (!c.AddFile(WideFromPath(plain), name, names, 0) || !c.WriteToDisk(single, L"Tq8wPzLmRa3nHx")) std::abort();

    // The large container is built by hand: magic and big-endian entry count, then the directory,
    // then the entry bytes.
    std::vector<uint8_t> bytes = {'K', 'E', 'S', '3'};
    PutBE(bytes, kManyEntries);
    std::vector<uint8_t> dir = {'H', 'D', 'R'};
    // Each entry gets a 16-byte record of four big-endian words, the first its index; the
    // directory is 3 + 99,999 × 16 + 3 = 1,599,990 bytes.
    for (uint32_t i = 0; i < kManyEntries; ++i) {
      PutBE(dir, i);
      PutBE(dir, 1);
      PutBE(dir, 1);
      PutBE(dir, 0);
    }
    dir.insert(dir.end(), {'E', 'N', 'D'});
    // Only the directory, HDR to END inclusive, is scrambled; the magic and count before it stay
    // as written.
    ScrambleBytes(dir.data(), dir.size(), L"Tq8wPzLmRa3nHx", nullptr);
    bytes.insert(bytes.end(), dir.begin(), dir.end());
    // One byte of 0x42 per entry, so the file ends up 8 + 1,599,990 + 99,999 = 1,699,997 bytes.
    bytes.resize(bytes.size() + kManyEntries, 0x42);
    if (!WriteFile(many, bytes)) std::abort();
  }
  ~TFixture() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// Built on first use by whichever benchmark runs first; its destructor removes the folder at exit.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Reads the whole file in 512 KiB steps, as the picture and sound decoders do.
int64_t ReadAll(TFile& file) {
  // Static, so the buffer is allocated once and never inside a timed loop.
  static std::vector<uint8_t> buffer(kFileStepSize);
  int64_t total = 0;
  for (;;) {
    const uint32_t n = file.Read(buffer.data(), kFileStepSize);
    // A zero-byte read ends the loop; callers compare the total with kEntryBytes to catch a short
    // read.
    if (n == 0) break;
    total += n;
  }
  return total;
}

void BM_ReadPlainFile(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    TFile file;
    if (!file.Open(f.plain) || ReadAll(file) != static_cast<int64_t>(kEntryBytes)) state.SkipWithError("read failed");
  }
  // 100,000,000 bytes per iteration, so the report shows a throughput comparable across the four
  // read benchmarks.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}

void BM_ReadPlainEntry(benchmark::State& state) {
  TFixture& f = Fixture();
  TComposedFile container;
  // The container is opened once, before timing, so only opening and reading the entry is
  // measured.
  if (!container.Open(f.single, L"Tq8wPzLmRa3nHx", -1)) state.SkipWithError("open failed");
  for (auto _ : state) {
    TFile file;
    if (!container.OpenEntry(file, L"plain.bin#g#-01#00000#", 0) || ReadAll(file) != static_cast<int64_t>(kEntryBytes))
      state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}

void BM_MemoryFilePlainFile(benchmark::State& state) {
  TFixture& f = Fixture();
  const std::wstring name = WideFromPath(f.plain);
  for (auto _ : state) {
    TMemoryFile memory;
    if (!TComposedFileManager::GetMemoryFile(memory, name)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(memory.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}

void BM_MemoryFilePlainEntry(benchmark::State& state) {
  TFixture& f = Fixture();
  TComposedFile container;
  if (!container.Open(f.single, L"Tq8wPzLmRa3nHx", -1)) state.SkipWithError("open failed");
  for (auto _ : state) {
    TMemoryFile memory;
    if (!container.GetMemoryFile(memory, L"plain.bin", 0)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(memory.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntryBytes));
}

// Every iteration opens the whole container and checks that it reports all 99,999 entries.
void BM_OpenContainerOf99999Entries(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    TComposedFile container;
    if (!container.Open(f.many, L"Tq8wPzLmRa3nHx", -1) || container.GetEntryCount() != static_cast<int32_t>(kManyEntries))
      state.SkipWithError("open failed");
  }
}

}  // namespace

// Real time, since file reads can spend time waiting outside the CPU.
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPlainEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryFilePlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemoryFilePlainEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenContainerOf99999Entries)->Unit(benchmark::kMillisecond)->UseRealTime();

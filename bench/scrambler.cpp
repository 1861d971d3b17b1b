// Throughput of the keyed scrambler (a byte XOR with a 16-byte key) on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "baselib/MemoryBuffer.h"

static void BM_Scramble(benchmark::State& state) {
  TMemoryBuffer buffer;
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
  buffer.Append(data.data(), static_cast<uint32_t>(data.size()));
  int32_t position = 3;  // an odd start position: the key is rotated
  for (auto _ : state) {
    buffer.Scramble(L"Tq8wPzLmRa3nHx", &position, 0);
    benchmark::DoNotOptimize(buffer.GetData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Scramble)->Arg(64 << 10)->Arg(16 << 20);

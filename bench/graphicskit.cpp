// The CPU side of the graphics kit: rectangle packing on one texture page and the depth sort of
// particle records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphicslib/FloatRadixSorter.h"
#include "graphicslib/RectPacker.h"

namespace {

std::vector<TRect> PictureSizes(size_t count) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> side(16, 128);
  std::vector<TRect> sizes(count);
  for (TRect& r : sizes) r = TRect{0, 0, side(rng), side(rng)};
  return sizes;
}

// Placements by best long side fit (as the texture pages place pictures), then as many releases in
// another order, in one page: 1,000 pictures in 4096 x 4096, and a lighter page of 100 in 2048 x 2048.
void PlaceAndRelease(benchmark::State& state, size_t count, int32_t pageSize) {
  const std::vector<TRect> sizes = PictureSizes(count);
  std::vector<size_t> releaseOrder(sizes.size());
  for (size_t i = 0; i < releaseOrder.size(); ++i) releaseOrder[i] = i;
  std::shuffle(releaseOrder.begin(), releaseOrder.end(), std::mt19937(7));
  std::vector<TRect> placed(sizes.size());
  size_t placedCount = 0;
  for (auto _ : state) {
    TRectPacker packer(pageSize, pageSize, false);
    placedCount = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      int32_t s1 = 0, s2 = 0;
      const TRect r = packer.FindBestLongSideFit(sizes[i].width, sizes[i].height, s1, s2);
      if (r.height != 0) {
        packer.PlaceRect(r);
        ++placedCount;
      }
      placed[i] = r;
    }
    for (size_t i : releaseOrder)
      if (placed[i].height != 0) packer.FreeRect(placed[i]);
    benchmark::DoNotOptimize(packer.GetFreeRects().data());
  }
  state.counters["placed"] = static_cast<double>(placedCount);
}

void BM_PackerPlaceAndRelease1000(benchmark::State& state) { PlaceAndRelease(state, 1000, 4096); }
BENCHMARK(BM_PackerPlaceAndRelease1000)->Unit(benchmark::kMillisecond);

void BM_PackerPlaceAndRelease100(benchmark::State& state) { PlaceAndRelease(state, 100, 2048); }
BENCHMARK(BM_PackerPlaceAndRelease100)->Unit(benchmark::kMillisecond);

std::vector<float> RandomKeys(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  std::vector<float> keys(n);
  for (float& k : keys) k = dist(rng);
  return keys;
}

// 10,000 random keys: two unrelated key sets take turns, so every sort starts from an order that
// the coherence check rejects at once.
void BM_RadixSortRandom10000(benchmark::State& state) {
  const std::vector<float> a = RandomKeys(10000, 3), b = RandomKeys(10000, 4);
  FloatRadixSorter sorter;
  sorter.Prepare(10000, 10000, 1);
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sorter.Sort(flip ? a.data() : b.data(), 10000));
    flip = !flip;
  }
}
BENCHMARK(BM_RadixSortRandom10000)->Unit(benchmark::kMicrosecond);

// 10,000 keys that the current order already sorts: one counting pass.
void BM_RadixSortSorted10000(benchmark::State& state) {
  const std::vector<float> keys = RandomKeys(10000, 3);
  FloatRadixSorter sorter;
  sorter.Prepare(10000, 10000, 1);
  sorter.Sort(keys.data(), 10000);
  for (auto _ : state) benchmark::DoNotOptimize(sorter.Sort(keys.data(), 10000));
}
BENCHMARK(BM_RadixSortSorted10000)->Unit(benchmark::kMicrosecond);

// Already sorted in memory order too (the identity order stands).
void BM_RadixSortSortedInMemory10000(benchmark::State& state) {
  std::vector<float> keys = RandomKeys(10000, 3);
  std::sort(keys.begin(), keys.end());
  FloatRadixSorter sorter;
  sorter.Prepare(10000, 10000, 1);
  for (auto _ : state) benchmark::DoNotOptimize(sorter.Sort(keys.data(), 10000));
}
BENCHMARK(BM_RadixSortSortedInMemory10000)->Unit(benchmark::kMicrosecond);

}  // namespace

// Pictures without GL: placing pictures in texture pages, the CPU DXT5 compressor and the picture
// workers decoding PNG frames (1 worker against 4). Textures are records of a renderer stand-in.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "graphicslib/Compressor.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/FakeRenderer.h"
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TRandomPicture {
  int width, height;
  std::vector<uint8_t> pixels;
};

// 1,000 opaque pictures with sides of 16 to 512 pixels and no uniform first row or column.
const std::vector<TRandomPicture>& RandomPictures() {
  static const std::vector<TRandomPicture> pictures = [] {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> side(16, 512);
    std::vector<TRandomPicture> list(1000);
    for (TRandomPicture& p : list) {
      p.width = side(rng);
      p.height = side(rng);
      p.pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
      // Each byte gets the low 8 bits of i * 7 + (i >> 9), so neighbouring bytes differ and no row
      // or column is uniform; for example byte 1 gets 7 and byte 512 gets (3584 + 1) mod 256 = 1.
      for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
      // Every fourth byte from index 3 is the alpha channel; setting it to 255 makes all thousand
      // pictures opaque.
      for (size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
    }
    return list;
  }();
  return pictures;
}

void Place(benchmark::State& state, bool exactSize) {
  const auto& pictures = RandomPictures();
  // Pages of 4096 hold only for this run; the size is set back to 2048 at the end so that later
  // benchmarks see it.
  SetTexturePageSize(4096);
  TFakeRenderer g(1, 64, 64);
  g.SetExactSizeTextures(exactSize);
  size_t parts = 0;
  for (auto _ : state) {
    // The sprites and the part count start fresh each iteration, so the "parts" counter reports a
    // single pass over the thousand pictures.
    std::vector<std::unique_ptr<TTextureSprite>> sprites;
    sprites.reserve(pictures.size());
    parts = 0;
    for (const TRandomPicture& p : pictures) {
      sprites.push_back(std::make_unique<TTextureSprite>());
      // A picture may be placed as more than one part, so the parts of each sprite are counted
      // rather than the sprites.
      g.FindSprite(p.width, p.height, 4, *sprites.back(), false, p.pixels.data());
      parts += sprites.back()->GetParts().size();
    }
    // Freeing every part placed in this iteration is kept out of the timing, so each timed pass
    // places into the same free state.
    state.PauseTiming();
    for (auto& s : sprites)
      for (const TTexturePart& part : s->GetParts()) g.FreeTexturePart(part);
    state.ResumeTiming();
  }
  state.counters["parts"] = static_cast<double>(parts);
  // The renderer's created count runs over all iterations; dividing by the iteration count gives
  // textures per pass.
  state.counters["textures"] = static_cast<double>(g.created) / static_cast<double>(state.iterations());
  SetTexturePageSize(2048);
}

// The system's mode: every part gets a texture of its own.
void BM_Place1000PicturesExactSize(benchmark::State& state) { Place(state, true); }
BENCHMARK(BM_Place1000PicturesExactSize)->Unit(benchmark::kMillisecond);

// The shared-page placement (the fallback), 4096 x 4096 pages.
void BM_Place1000PicturesSharedPages(benchmark::State& state) { Place(state, false); }
BENCHMARK(BM_Place1000PicturesSharedPages)->Unit(benchmark::kMillisecond);

void BM_CompressDXT5_1024(benchmark::State& state) {
  const int n = 1024;
  std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
      // Red steps up every 4 columns and green every 4 rows (0 to 255 over 1024 pixels), blue
      // wraps with x * y, and alpha falls from 255 at x = 0 to 128 at x = 1023.
      p[0] = static_cast<uint8_t>(x / 4);
      p[1] = static_cast<uint8_t>(y / 4);
      p[2] = static_cast<uint8_t>((x * y) >> 12);
      p[3] = static_cast<uint8_t>(255 - x / 8);
    }
  for (auto _ : state) {
    uint8_t* out = nullptr;
    int size = 0;
    // CompressTexture returns its buffer through out, which is released with delete[] inside the
    // loop so memory does not grow across iterations.
    CompressTexture(px.data(), n, n, out, size);
    benchmark::DoNotOptimize(out);
    delete[] out;
  }
  state.SetItemsProcessed(state.iterations() * n * n);  // items: pixels
}
BENCHMARK(BM_CompressDXT5_1024)->Unit(benchmark::kMillisecond);

// 100 PNG frames of 512 x 512 decoded by the picture workers and uploaded (placed) by this thread.
void BM_PreloadPngFrames(benchmark::State& state) {
  // A private folder, removed at exit.
  static const struct TFolder {
    std::string path;
    TFolder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "kesbench-XXXXXX").string();
      path = mkdtemp(pattern.data());
    }
    ~TFolder() { std::filesystem::remove_all(path); }
  } folder;
  static const std::string& dir = folder.path;
  // The hundred PNG files are written once, on the first run, and both the 1-worker and the
  // 4-worker runs read the same files.
  static std::vector<std::string> files = [] {
    std::vector<std::string> list;
    for (int i = 0; i < 100; ++i) {
      TPictureIO p;
      p.SetSize(512, 512);
      p.InitMemory(true);
      for (int y = 0; y < 512; ++y) {
        uint8_t* row = p.GetRow(y);
        for (int x = 0; x < 512; ++x) {
          // Red and blue depend on i, so each of the hundred frames has different content.
          row[4 * x] = static_cast<uint8_t>(x + i);
          row[4 * x + 1] = static_cast<uint8_t>(y ^ x);
          row[4 * x + 2] = static_cast<uint8_t>((x * y + i) >> 4);
          row[4 * x + 3] = 255;
        }
      }
      p.SetHasAlpha(true);
      list.push_back(dir + "/frame" + std::to_string(i) + ".png");
      p.WriteFile(list.back(), false);
    }
    return list;
  }();
  const int workers = static_cast<int>(state.range(0));
  TFakeRenderer g(workers, 64, 1100);
  for (auto _ : state) {
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    std::vector<TPictureIO*> list;
    for (const std::string& f : files) {
      TSprite s;
      s.SetPath(TUtf8String(f.c_str()));
      s.SetTransparency(eTransparencyAlpha, 0);
      pictures.push_back(std::make_unique<TPictureIO>(s, false));
      list.push_back(pictures.back().get());
    }
    // The requests go to the workers; this thread polls UploadLoaded, which reports how many
    // pictures it uploaded, until all hundred are done, sleeping 200 µs whenever none were ready.
    g.GetPictureQueue().AddRequests(list);
    size_t done = 0;
    while (done < list.size()) {
      const int n = g.GetPictureQueue().UploadLoaded();
      done += static_cast<size_t>(n);
      if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Dropping the pictures and clearing the sprite cache happen outside the timing, so the next
    // iteration loads every frame again.
    state.PauseTiming();
    pictures.clear();
    g.ClearSpriteCache();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100);  // items: frames
}
// Real time is measured because the decoding runs on worker threads, whose CPU time the main
// thread's clock would not show.
BENCHMARK(BM_PreloadPngFrames)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

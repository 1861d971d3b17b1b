// Picture decoding speed on one 1920 x 1080 picture, one core: each of the program's codecs next to
// the library's own decoding of the same file, and the program's own JPEG decoder next to
// libjpeg-turbo. Pictures are made in memory at start-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "graphicslib/JpegDecoder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photo-like picture: smooth colour fields, edges and a little grain.
const std::vector<uint8_t>& SourceRgb() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = static_cast<int>((seed >> 24) % 13) - 6;
        const double fx = x / 1920.0, fy = y / 1080.0;
        double r = 128 + 90 * std::sin(6.0 * fx + 2.0 * fy) + ((x / 240 + y / 180) % 2 ? 30 : -30);
        double g = 120 + 80 * std::cos(4.0 * fy - 3.0 * fx);
        double b = 110 + 70 * std::sin(9.0 * fx * fy + 1.0);
        const uint8_t* out = nullptr;
        (void)out;
        uint8_t* px = &p[(static_cast<size_t>(y) * kWidth + x) * 3];
        px[0] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, r + grain)));
        px[1] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, g + grain)));
        px[2] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, b + grain)));
      }
    return p;
  }();
  return rgb;
}

std::vector<uint8_t> EncodeJpeg(bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const std::vector<uint8_t>& rgb = SourceRgb();
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> file(out, out + outSize);
  std::free(out);
  return file;
}

const std::vector<uint8_t>& JpegFile(bool progressive) {
  static const std::vector<uint8_t> baseline = EncodeJpeg(false);
  static const std::vector<uint8_t> prog = EncodeJpeg(true);
  return progressive ? prog : baseline;
}

// libjpeg-turbo straight from memory into RGBA rows.
void DecodeWithLibjpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  out.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out[static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void BM_JpegOwnDecoder(benchmark::State& state) {
  const std::vector<uint8_t>& file = JpegFile(state.range(0) != 0);
  for (auto _ : state) {
    int w, h, c;
    uint8_t* p = jpgd::DecodeJpegFromMemory(file.data(), static_cast<int>(file.size()), &w, &h, &c, 4);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_JpegOwnDecoder)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

void BM_JpegLibjpegTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& file = JpegFile(state.range(0) != 0);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    DecodeWithLibjpeg(file, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_JpegLibjpegTurbo)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

}  // namespace

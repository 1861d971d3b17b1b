// Picture decoding speed on one 1920 x 1080 picture, one core: each of the program's codecs, as
// the picture loader runs it (file opened, header read, pixels decoded into picture memory), next
// to the library's own decoding of the same file (read from disk, decoded to RGBA); and the
// program's own JPEG decoder next to libjpeg-turbo on the same bytes in memory. The pictures are
// made at start-up in a temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "graphicslib/JpegDecoder.h"
#include "graphicslib/MemoryBlock.h"
#include "graphicslib/PictureIO.h"

namespace {

// The size of every test picture; the RGBA buffers below are sized from it as 1920 × 1080 × 4 =
// 8,294,400 bytes.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photo-like picture: smooth colour fields, edges and a little grain (RGB).
const std::vector<uint8_t>& SourceRgb() {
  // Built by the lambda on first call and kept for the program's life, so every encoder reads the
  // same 1920 × 1080 × 3 = 6,220,800 bytes.
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3);
    // A fixed seed for the linear congruential step below, so the grain, and with it every encoded
    // file, is the same on each run.
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top eight bits of the state, modulo 13 and less 6, give a grain from -6 to 6, added
        // equally to all three channels.
        const int grain = static_cast<int>((seed >> 24) % 13) - 6;
        const double fx = x / 1920.0, fy = y / 1080.0;
        // The sine gives a smooth field; the ±30 term flips on a checkerboard of 240 × 180 pixel
        // cells (8 across, 6 down), which gives the picture hard edges.
        const double r = 128 + 90 * std::sin(6.0 * fx + 2.0 * fy) + ((x / 240 + y / 180) % 2 ? 30 : -30);
        const double g = 120 + 80 * std::cos(4.0 * fy - 3.0 * fx);
        const double b = 110 + 70 * std::sin(9.0 * fx * fy + 1.0);
        uint8_t* px = &p[(static_cast<size_t>(y) * kWidth + x) * 3];
        // Each channel is clamped to 0..255 before the narrowing cast; red, for one, ranges from
        // 128 - 90 - 30 - 6 = 2 to 128 + 90 + 30 + 6 = 254.
        px[0] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, r + grain)));
        px[1] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, g + grain)));
        px[2] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, b + grain)));
      }
    return p;
  }();
  return rgb;
}

// Reads the whole file into memory; the library benchmarks call it inside their timed loops so
// that, like the program's loader, they pay for the disk read.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Encodes SourceRgb at quality 85, baseline or progressive, giving the two JPEG variants the
// decoder benchmarks compare.
std::vector<uint8_t> EncodeJpeg(bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // With out starting null, libjpeg-turbo allocates the output buffer itself; it is copied into
  // the vector and given back with free at the end.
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
  // One scanline per call; the const_cast is needed because JSAMPROW is a non-const pointer,
  // though compression only reads the rows.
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

// GIF and PCX through libavcodec's encoders, from a 256-colour (3-3-2) version of the picture.
std::vector<uint8_t> EncodeWithAvcodec(AVCodecID id, bool palette) {
  // Returns an empty vector when the encoder does not open or yields no packet.
  const AVCodec* codec = avcodec_find_encoder(id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = kWidth;
  ctx->height = kHeight;
  // PAL8 takes one byte per pixel indexing the palette in data[1]; RGB24 takes three bytes copied
  // straight from the source.
  ctx->pix_fmt = palette ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_RGB24;
  // libavcodec's video encoders need a time base to open, even for a single still frame.
  ctx->time_base = AVRational{1, 25};
  std::vector<uint8_t> file;
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    AVFrame* frame = av_frame_alloc();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = ctx->pix_fmt;
    av_frame_get_buffer(frame, 0);
    const std::vector<uint8_t>& rgb = SourceRgb();
    if (palette) {
      uint32_t* pal = reinterpret_cast<uint32_t*>(frame->data[1]);
      for (int i = 0; i < 256; ++i) {
        // A 3-3-2 palette: index 181 (binary 101 101 01) gives red 5 × 255 / 7 = 182, green 182
        // and blue 1 × 255 / 3 = 85, packed opaque with red in bits 16 to 23.
        const uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
        pal[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    }
    for (int y = 0; y < kHeight; ++y) {
      // Rows are stepped by linesize, not width, because the frame's rows can be padded for
      // alignment.
      uint8_t* row = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0];
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* s = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
        // The top three bits of red and green and the top two of blue form the index: (200, 100,
        // 50) gives 192 | 12 | 0 = 204, whose palette entry is (218, 109, 0).
        if (palette)
          row[x] = static_cast<uint8_t>((s[0] >> 5) << 5 | (s[1] >> 5) << 2 | (s[2] >> 6));
        else
          std::memcpy(row + x * 3, s, 3);
      }
    }
    AVPacket* packet = av_packet_alloc();
    // Sends the one frame and takes one packet; a failure at either step leaves the file empty.
    if (avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, packet) == 0)
      file.assign(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  avcodec_free_context(&ctx);
  // Only GIF output not already starting with the signature is wrapped: GIF89a, little-endian
  // width and height (1920 as 0x80 0x07, 1080 as 0x38 0x04), three zero bytes for flags,
  // background and aspect, so no global colour table, and ';' as trailer.
  if (id == AV_CODEC_ID_GIF && !file.empty() && file[0] != 'G') {
    // The encoder gives the image only: put the file's header and trailer around it.
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8,
                                0, 0, 0};
    gif.insert(gif.end(), file.begin(), file.end());
    gif.push_back(';');
    file = gif;
  }
  return file;
}

// The picture files, written once into a folder of this run.
struct TFiles {
  // Paths of the written files; the two JPEG vectors also keep the encoded bytes in memory for the
  // decoder-only benchmarks.
  std::string folder;
  std::string png, webpLossy, webpLossless, jpeg, gif, pcx8, pcx24;
  std::vector<uint8_t> jpegBaseline, jpegProgressive;

  TFiles() {
    char pattern[] = "/tmp/kes-bench-codecs-XXXXXX";
    // Falls back to "/tmp" itself when mkdtemp fails, a case the destructor checks for.
    folder = mkdtemp(pattern) ? pattern : "/tmp";
    const std::vector<uint8_t>& rgb = SourceRgb();
    // PNG: RGBA with an alpha ramp, through the program's writer.
    {
      TPictureIO picture;
      picture.SetSize(kWidth, kHeight);
      picture.InitMemory(true);
      for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = picture.GetRow(y);
        // WritePixel returns the row pointer to write next; alpha rises from 0 at the left edge to
        // 1919 × 255 / 1920 = 254 at the right.
        for (int x = 0; x < kWidth; ++x)
          row = picture.WritePixel(row, rgb[(static_cast<size_t>(y) * kWidth + x) * 3],
                                   rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + 1],
                                   rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + 2], static_cast<uint8_t>(x * 255 / kWidth));
      }
      picture.SetHasAlpha(true);
      png = folder + "/picture.png";
      picture.WriteFile(png, false);
    }
    // WebP, lossy and lossless.
    {
      uint8_t* out = nullptr;
      // WebPEncodeRGB allocates out and returns its size for a row stride of 1920 × 3 = 5,760
      // bytes; each buffer is written and then given back with WebPFree.
      size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 85.0f, &out);
      webpLossy = folder + "/lossy.webp";
      WriteFile(webpLossy, std::vector<uint8_t>(out, out + size));
      WebPFree(out);
      size = WebPEncodeLosslessRGB(rgb.data(), kWidth, kHeight, kWidth * 3, &out);
      webpLossless = folder + "/lossless.webp";
      WriteFile(webpLossless, std::vector<uint8_t>(out, out + size));
      WebPFree(out);
    }
    // The baseline bytes are both kept and written as picture.jpg, so the file and memory
    // benchmarks decode the same data.
    jpegBaseline = EncodeJpeg(false);
    jpegProgressive = EncodeJpeg(true);
    jpeg = folder + "/picture.jpg";
    WriteFile(jpeg, jpegBaseline);
    gif = folder + "/picture.gif";
    WriteFile(gif, EncodeWithAvcodec(AV_CODEC_ID_GIF, true));
    pcx8 = folder + "/picture8.pcx";
    // The 8-bit PCX uses the 3-3-2 palette; the 24-bit one below copies the RGB bytes.
    WriteFile(pcx8, EncodeWithAvcodec(AV_CODEC_ID_PCX, true));
    pcx24 = folder + "/picture24.pcx";
    WriteFile(pcx24, EncodeWithAvcodec(AV_CODEC_ID_PCX, false));
  }
  ~TFiles() {
    std::error_code ec;
    // Skips the "/tmp" fallback, so the shared folder itself is not removed.
    if (folder != "/tmp") std::filesystem::remove_all(folder, ec);
  }
};

// Built on first call, after which each benchmark reads the same paths and bytes; destroyed with
// its folder at program exit.
const TFiles& Files() {
  static const TFiles files;
  return files;
}

// The program's loader: open, header, pixels into a memory block (as on the main thread).
void LoadWithPlayer(benchmark::State& state, const std::string& path) {
  // The loader's pixels go into this one 8,294,400-byte buffer, made before timing and handed to
  // each iteration's TPictureIO through SetMemoryBlock.
  std::vector<uint8_t> blockBytes(static_cast<size_t>(kWidth) * kHeight * 4);
  TMemoryBlock block{blockBytes.data(), static_cast<int32_t>(blockBytes.size())};
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  for (auto _ : state) {
    // A fresh TPictureIO per iteration, so opening, reading the header and decoding are all timed,
    // as for a first load.
    TPictureIO picture(sprite, false);
    picture.SetMemoryBlock(&block);
    if (!picture.ReadPictureFile()) state.SkipWithError("the picture did not load");
    // Keeps the decoded pixels observable so the decoding cannot be optimised away.
    benchmark::DoNotOptimize(picture.GetPixels());
  }
}

// ---- PNG
void BM_PngPlayer(benchmark::State& state) { LoadWithPlayer(state, Files().png); }
void BM_PngLibpng(benchmark::State& state) {
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    const std::vector<uint8_t> file = ReadFile(Files().png);
    png_image image;
    // libpng's simplified API needs a zeroed png_image with its version set before begin_read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Set after begin_read has filled in the file's own format, asking libpng for RGBA; row stride
    // 0 means rows packed at 1920 × 4 bytes.
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PngPlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);

// ---- WebP
void BM_WebpPlayer(benchmark::State& state) {
  // range(0) chooses the file: 0 the lossy WebP, 1 the lossless one, matching the "lossless"
  // argument name registered below.
  LoadWithPlayer(state, state.range(0) ? Files().webpLossless : Files().webpLossy);
}
void BM_WebpLibwebp(benchmark::State& state) {
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  const std::string& path = state.range(0) ? Files().webpLossless : Files().webpLossy;
  for (auto _ : state) {
    const std::vector<uint8_t> file = ReadFile(path);
    // Decodes straight into the preallocated buffer with a stride of 1920 × 4 = 7,680 bytes.
    WebPDecodeRGBAInto(file.data(), file.size(), out.data(), out.size(), kWidth * 4);
    benchmark::DoNotOptimize(out.data());
  }
}
// Each registration runs twice, named for example BM_WebpPlayer/lossless:0 and
// BM_WebpPlayer/lossless:1.
BENCHMARK(BM_WebpPlayer)->Arg(0)->Arg(1)->ArgName("lossless")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLibwebp)->Arg(0)->Arg(1)->ArgName("lossless")->Unit(benchmark::kMillisecond);

// ---- JPEG files through libjpeg
void DecodeWithLibjpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // JCS_EXT_RGBA is libjpeg-turbo's extension for four bytes per pixel, the same layout as the
  // other RGBA outputs here.
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  // The output size is known only after start_decompress; repeat calls on the same picture keep
  // the vector's size, so no new allocation follows.
  out.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &out[static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void BM_JpegPlayer(benchmark::State& state) { LoadWithPlayer(state, Files().jpeg); }
void BM_JpegLibjpegFile(benchmark::State& state) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // The file is read from disk each iteration, matching the loader's path rather than
    // BM_JpegLibjpegTurbo's memory-only one.
    DecodeWithLibjpeg(ReadFile(Files().jpeg), out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_JpegPlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegFile)->Unit(benchmark::kMillisecond);

// ---- The program's own JPEG decoder against libjpeg-turbo, bytes in memory
void BM_JpegOwnDecoder(benchmark::State& state) {
  // Both JPEG decoder benchmarks start from bytes already in memory, so only decoding is timed;
  // range(0) of 1 picks the progressive file.
  const std::vector<uint8_t>& file = state.range(0) ? Files().jpegProgressive : Files().jpegBaseline;
  for (auto _ : state) {
    int w, h, c;
    uint8_t* p = jpgd::DecodeJpegFromMemory(file.data(), static_cast<int>(file.size()), &w, &h, &c, 4);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
void BM_JpegLibjpegTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& file = state.range(0) ? Files().jpegProgressive : Files().jpegBaseline;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    DecodeWithLibjpeg(file, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_JpegOwnDecoder)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegTurbo)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

// ---- GIF and PCX against libavcodec's decoders
void DecodeWithAvcodec(benchmark::State& state, AVCodecID id, const std::string& path) {
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // One thread, so libavcodec decodes on one core like the other benchmarks.
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    std::vector<uint8_t> file = ReadFile(path);
    // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after the input; the packet's
    // size leaves them out.
    file.resize(file.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->data = file.data();
    packet->size = static_cast<int>(file.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    if (avcodec_send_packet(ctx, packet) < 0 || avcodec_receive_frame(ctx, frame) < 0)
      state.SkipWithError("libavcodec did not decode the picture");
    benchmark::DoNotOptimize(frame->data[0]);
    // Releases the frame's buffers before the next receive.
    av_frame_unref(frame);
    // Resets the decoder after each picture, so every iteration starts from a clean state.
    avcodec_flush_buffers(ctx);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
}

void BM_GifPlayer(benchmark::State& state) { LoadWithPlayer(state, Files().gif); }
void BM_GifLibavcodec(benchmark::State& state) { DecodeWithAvcodec(state, AV_CODEC_ID_GIF, Files().gif); }
// range(0) of 0 selects the 8-bit palette PCX, 1 the 24-bit one.
void BM_PcxPlayer(benchmark::State& state) { LoadWithPlayer(state, state.range(0) ? Files().pcx24 : Files().pcx8); }
void BM_PcxLibavcodec(benchmark::State& state) {
  DecodeWithAvcodec(state, AV_CODEC_ID_PCX, state.range(0) ? Files().pcx24 : Files().pcx8);
}
BENCHMARK(BM_GifPlayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLibavcodec)->Unit(benchmark::kMillisecond);
// Player and library runs use the same argument, so truecolor:1 of each decodes the same 24-bit
// file.
BENCHMARK(BM_PcxPlayer)->Arg(0)->Arg(1)->ArgName("truecolor")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxLibavcodec)->Arg(0)->Arg(1)->ArgName("truecolor")->Unit(benchmark::kMillisecond);

}  // namespace

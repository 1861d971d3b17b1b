// Pictures whose header gives an enormous size: every codec refuses the size before it decodes
// (PNG and WebP from files and from memory, JPEG through both decoders, GIF, PCX), the loader
// names the file in its log, and the readers' accounting shows that no pixel memory was had for
// it. The fixtures are the test pictures with their size fields changed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/ReadLimits.h"
#include "graphicslib/JpegDecoder.h"
#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/PicturePNG.h"
#include "graphicslib/PictureWebP.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

constexpr uint64_t kCostBound = 100ull << 20;

void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
}
void PutBE16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void PutLE16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The PNG with its IHDR width and height replaced (and the chunk's CRC made right again).
std::vector<uint8_t> PngOfSize(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = ReadAllBytes(PictureFixture("png_rgb24.png"));
  PutBE32(png, 16, width);
  PutBE32(png, 20, height);
  PutBE32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

// The lossless WebP with its 14-bit width and height fields at their largest (16384 x 16384).
std::vector<uint8_t> HugeWebP() {
  std::vector<uint8_t> webp = ReadAllBytes(PictureFixture("webp_lossless.webp"));
  const uint32_t bits = uint32_t{webp[21]} | (uint32_t{webp[22]} << 8) | (uint32_t{webp[23]} << 16) |
                        (uint32_t{webp[24]} << 24);
  const uint32_t sized = (bits & ~0x0FFFFFFFu) | 16383u | (16383u << 14);
  for (int k = 0; k < 4; ++k) webp[21 + static_cast<size_t>(k)] = static_cast<uint8_t>(sized >> (8 * k));
  return webp;
}

// The JPEG with the frame's height and width set (16384, the own decoder's largest, each).
std::vector<uint8_t> HugeJpeg() {
  std::vector<uint8_t> jpeg = ReadAllBytes(PictureFixture("jpeg_420.jpg"));
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      PutBE16(jpeg, i + 5, 16384);
      PutBE16(jpeg, i + 7, 16384);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// The GIF with its image 10,000 x 10,000 pixels (400 MB decoded).
std::vector<uint8_t> HugeGif() {
  std::vector<uint8_t> gif = ReadAllBytes(PictureFixture("gif_256.gif"));
  PutLE16(gif, 6, 10000);
  PutLE16(gif, 8, 10000);
  size_t at = 13 + ((gif[10] & 0x80) ? 3u * (2u << (gif[10] & 7)) : 0u);
  while (at < gif.size() && gif[at] == '!') {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
    ++at;
  }
  EXPECT_EQ(gif.at(at), ',');
  PutLE16(gif, at + 5, 10000);
  PutLE16(gif, at + 7, 10000);
  return gif;
}

// The 24-bit PCX 10,000 x 10,000 pixels.
std::vector<uint8_t> HugePcx() {
  std::vector<uint8_t> pcx = ReadAllBytes(PictureFixture("pcx_rgb24.pcx"));
  PutLE16(pcx, 4, 0);
  PutLE16(pcx, 6, 0);
  PutLE16(pcx, 8, 9999);
  PutLE16(pcx, 10, 9999);
  PutLE16(pcx, 66, 10000);
  return pcx;
}

TSprite SpriteOf(const std::string& path) {
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  return sprite;
}

}  // namespace

TEST(PictureSizeLimitTest, SizesAllowed) {
  struct TCase {
    int64_t width, height;
    bool allowed;
  };
  const TCase cases[] = {{0, 0, true},        {1, 1, true},          {8192, 8192, true},  {8192, 8193, false},
                         {100000, 1, true},   {100001, 1, false},    {1, 100001, false},  {-1, 10, false},
                         {20000, 20000, false}, {16384, 4096, true}, {65535, 65535, false}};
  for (const TCase& c : cases)
    EXPECT_EQ(IsPictureSizeAllowed(c.width, c.height), c.allowed) << c.width << " x " << c.height;
  EXPECT_EQ(8192ull * 8192 * 4, kMaxPictureBytes);
}

TEST(PictureSizeLimitTest, EveryCodecRefusesAnEnormousHeaderBeforeDecoding) {
  TTempDir dir;
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const TCase cases[] = {{"Huge.png", PngOfSize(20000, 20000)}, {"Huge.webp", HugeWebP()}, {"Huge.jpg", HugeJpeg()},
                         {"Huge.gif", HugeGif()},               {"Huge.pcx", HugePcx()}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    ASSERT_TRUE(WriteAllBytes(path, c.bytes));
    ASSERT_LT(c.bytes.size(), 100000u);
    TLogCapture log;
    // No memory block, as in kestool: the picture would allocate its pixels itself.
    TPictureIO picture(SpriteOf(path), false);
    ResetReadAccounting();
    EXPECT_FALSE(picture.ReadPictureFile());
    EXPECT_LT(GetReadAccounting().allocated, kCostBound);
    EXPECT_EQ(picture.GetPixels(), nullptr);
    EXPECT_TRUE(log.Contains(kLogWarning, "Image size of " + path + " is invalid")) << log.Dump();
    EXPECT_TRUE(log.Contains(kLogWarning, std::string("Error reading header from image ") + c.name)) << log.Dump();
  }
}

TEST(PictureSizeLimitTest, PicturesInMemoryAreRefusedToo) {
  const std::vector<uint8_t> png = PngOfSize(20000, 20000);
  const std::vector<uint8_t> webp = HugeWebP();
  int32_t width = -1, height = -1;
  TPicturePNG pngCodec;
  EXPECT_FALSE(pngCodec.ReadHeader(png.data(), static_cast<uint32_t>(png.size()), width, height));
  pngCodec.Close();
  TPictureWebP webpCodec;
  EXPECT_FALSE(webpCodec.ReadHeader(webp.data(), static_cast<uint32_t>(webp.size()), width, height));
  webpCodec.Close();
  // The own JPEG decoder (the scripts' pictures from memory) stops at the frame header.
  const std::vector<uint8_t> jpeg = HugeJpeg();
  jpgd::jpeg_decoder_mem_stream stream(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
  jpgd::JpegDecoder decoder(&stream);
  EXPECT_EQ(decoder.GetErrorCode(), jpgd::kJpegTooManyPixels);
  int comps = 0;
  EXPECT_EQ(jpgd::DecodeJpegFromMemory(jpeg.data(), static_cast<int>(jpeg.size()), &width, &height, &comps, 4),
            nullptr);
  // Just inside the bound a header still reads (the pixels are not there: decoding would fail).
  const std::vector<uint8_t> large = PngOfSize(8192, 8192);
  TPicturePNG largeCodec;
  EXPECT_TRUE(largeCodec.ReadHeader(large.data(), static_cast<uint32_t>(large.size()), width, height));
  EXPECT_EQ(width, 8192);
  largeCodec.Close();
}

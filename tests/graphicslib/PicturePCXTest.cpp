#include "graphicslib/PicturePCX.h"

#include <gtest/gtest.h>

#include "graphicslib/PictureReader.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

// A PCX file: header, the given run-length data and, for palette images, the palette block.
std::vector<uint8_t> MakePcx(int width, int height, int planes, int bytesPerLine, const std::vector<uint8_t>& data,
                             bool withPalette = true) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  f[4] = 2;  // x min 2
  f[6] = 3;  // y min 3
  f[8] = static_cast<uint8_t>(width + 1), f[9] = static_cast<uint8_t>((width + 1) >> 8);
  f[10] = static_cast<uint8_t>(height + 2), f[11] = static_cast<uint8_t>((height + 2) >> 8);
  f[65] = static_cast<uint8_t>(planes);
  f[66] = static_cast<uint8_t>(bytesPerLine), f[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  f.insert(f.end(), data.begin(), data.end());
  if (planes == 1 && withPalette) {
    f.push_back(12);
    for (int i = 0; i < 256; ++i) {
      f.push_back(static_cast<uint8_t>(i));
      f.push_back(static_cast<uint8_t>(255 - i));
      f.push_back(static_cast<uint8_t>(i * 3));
    }
  }
  return f;
}

std::vector<uint8_t> PaletteRgba(int index, uint8_t alpha = 255) {
  return {static_cast<uint8_t>(index), static_cast<uint8_t>(255 - index), static_cast<uint8_t>(index * 3), alpha};
}

struct TPcxResult {
  bool header = false;
  int32_t width = 0, height = 0;
};

TPcxResult DecodePcx(const std::vector<uint8_t>& file, TTestPicture& picture) {
  TPicturePCX pcx;
  TPictureReader in(file.data(), file.size());
  TPcxResult r;
  r.header = pcx.ReadHeader(in, r.width, r.height);
  if (r.header) {
    EXPECT_TRUE(pcx.ReadImage(in, picture.target));
  }
  return r;
}

}  // namespace

TEST(PicturePCXTest, FixturesMatchFfmpeg) {
  for (const char* name : {"pcx_pal8.pcx", "pcx_rgb24.pcx"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = ReadAllBytes(PictureFixture(name));
    TTestPicture picture(29, 21);
    const TPcxResult r = DecodePcx(file, picture);
    ASSERT_TRUE(r.header);
    EXPECT_EQ(r.width, 29);
    EXPECT_EQ(r.height, 21);
    EXPECT_EQ(HexOf(picture.Rgba()), HexOf(ReferenceRgba(name)));
  }
}

// Runs stop at the end of their scanline; padding bytes beyond the width are skipped.
TEST(PicturePCXTest, PaletteImageRunsAndPadding) {
  // 3 x 2, 4 bytes per line: row 0 = 5, 5, 5 (run of 3) + pad 9; row 1 = run of 6 x 7 (cut to 4).
  const std::vector<uint8_t> file = MakePcx(3, 2, 1, 4, {0xC3, 5, 9, 0xC6, 7});
  TTestPicture picture(3, 2);
  const TPcxResult r = DecodePcx(file, picture);
  ASSERT_TRUE(r.header);
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 2);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(HexOf(picture.At(x, 0)), HexOf(PaletteRgba(5)));
    EXPECT_EQ(HexOf(picture.At(x, 1)), HexOf(PaletteRgba(7)));
  }
}

// In colour-key mode the key colour becomes transparent; from a run it is also written black.
TEST(PicturePCXTest, ColorKeyOnPaletteImage) {
  const std::vector<uint8_t> file = MakePcx(4, 1, 1, 4, {0xC2, 5, 5, 6});
  TTestPicture picture(4, 1);
  picture.target.transparency = 1;
  picture.target.keyColor = 5u | (250u << 8) | (15u << 16);  // palette entry 5
  ASSERT_TRUE(DecodePcx(file, picture).header);
  EXPECT_EQ(HexOf(picture.At(0, 0)), HexOf(std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(HexOf(picture.At(1, 0)), HexOf(std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(HexOf(picture.At(2, 0)), HexOf(PaletteRgba(5, 0)));
  EXPECT_EQ(HexOf(picture.At(3, 0)), HexOf(PaletteRgba(6)));
  // Without colour key every pixel is opaque.
  TTestPicture plain(4, 1);
  ASSERT_TRUE(DecodePcx(file, plain).header);
  EXPECT_EQ(HexOf(plain.At(0, 0)), HexOf(PaletteRgba(5)));
}

// Three planes per scanline; runs cross plane and scanline ends; the last row is written too.
TEST(PicturePCXTest, TrueColorImage) {
  // 2 x 2, 2 bytes per line: row 0 R=10,20 G=30,40 B=50,60; row 1 all 200 from one run of 6.
  const std::vector<uint8_t> file = MakePcx(2, 2, 3, 2, {10, 20, 30, 40, 50, 60, 0xC6, 200});
  TTestPicture picture(2, 2, 3);
  picture.target.rgbOrder = false;
  picture.target.transparency = 1;
  picture.target.keyColor = 20u | (40u << 8) | (60u << 16);
  ASSERT_TRUE(DecodePcx(file, picture).header);
  EXPECT_EQ(HexOf(picture.At(0, 0)), HexOf(std::vector<uint8_t>{10, 30, 50, 255}));
  EXPECT_EQ(HexOf(picture.At(1, 0)), HexOf(std::vector<uint8_t>{20, 40, 60, 255}));  // 3 bytes: no alpha
  EXPECT_EQ(HexOf(picture.At(0, 1)), HexOf(std::vector<uint8_t>{200, 200, 200, 255}));
  EXPECT_EQ(HexOf(picture.At(1, 1)), HexOf(std::vector<uint8_t>{200, 200, 200, 255}));
  TTestPicture keyed(2, 2, 4);
  keyed.target.transparency = 1;
  keyed.target.keyColor = 20u | (40u << 8) | (60u << 16);
  ASSERT_TRUE(DecodePcx(file, keyed).header);
  EXPECT_EQ(HexOf(keyed.At(1, 0)), HexOf(std::vector<uint8_t>{20, 40, 60, 0}));
}

TEST(PicturePCXTest, RefusedHeaders) {
  struct TCase {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> noMarker = MakePcx(2, 1, 1, 2, {1, 2});
  noMarker[noMarker.size() - 769] = 11;
  const TCase cases[] = {
      {"bytes per line below the width", MakePcx(5, 1, 1, 4, {1, 2, 3, 4})},
      {"no bytes per line", MakePcx(1, 1, 3, 0, {1, 2, 3})},
      {"palette marker missing", noMarker},
      {"palette cut short", MakePcx(2, 1, 1, 2, {1, 2}, false)},
      {"header cut short", std::vector<uint8_t>(100, 0)},
      {"empty", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPicturePCX pcx;
    TPictureReader in(c.file.data(), c.file.size());
    int32_t w = -1, h = -1;
    EXPECT_FALSE(pcx.ReadHeader(in, w, h));
  }
}

// Data that ends early, or runs of length 0, end the decoding with the rows done so far.
TEST(PicturePCXTest, TruncatedAndEmptyRunsEnd) {
  {
    // A 24-bit image whose data ends inside a run, after one scanline.
    std::vector<uint8_t> file = MakePcx(1, 3, 3, 1, {7, 8, 9, 0xC5});
    TTestPicture picture(1, 3, 4, 0xCD);
    ASSERT_TRUE(DecodePcx(file, picture).header);
    EXPECT_EQ(HexOf(picture.At(0, 0)), HexOf(std::vector<uint8_t>{7, 8, 9, 255}));
    EXPECT_EQ(HexOf(picture.At(0, 1)), HexOf(std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0xCD}));
  }
  {
    std::vector<uint8_t> data(5000, 0xC0);  // runs of length 0 only
    std::vector<uint8_t> file = MakePcx(2, 2, 3, 2, data);
    TTestPicture picture(2, 2, 4, 0xCD);
    ASSERT_TRUE(DecodePcx(file, picture).header);
    EXPECT_EQ(HexOf(picture.Rgba()), HexOf(std::vector<uint8_t>(16, 0xCD)));
  }
  {
    // A 24-bit image whose data stops after one scanline.
    std::vector<uint8_t> file = MakePcx(1, 4, 3, 1, {1, 2, 3, 4});
    TTestPicture picture(1, 4, 4, 0xCD);
    ASSERT_TRUE(DecodePcx(file, picture).header);
    EXPECT_EQ(HexOf(picture.At(0, 0)), HexOf(std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(HexOf(picture.At(0, 1)), HexOf(std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0xCD}));
  }
}

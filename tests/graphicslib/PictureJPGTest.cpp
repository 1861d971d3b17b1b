#include "graphicslib/PictureJPG.h"

#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/PictureTestUtil.h"

// libjpeg decodes every fixture (also ffmpeg's 4:4:4 file with 1x2 sampling in every component)
// to what ffmpeg decodes; upsampled chroma differs a little between the two libraries.
TEST(PictureJPGTest, FixturesMatchFfmpeg) {
  struct TCase {
    const char* name;
    int maxDiff;
    double meanDiff;
  };
  const TCase cases[] = {
      {"jpeg_444.jpg", 2, 0.1},      {"jpeg_444_ffmpeg.jpg", 3, 0.2}, {"jpeg_grey.jpg", 1, 0.1},
      {"jpeg_422.jpg", 12, 1.5},     {"jpeg_420.jpg", 12, 1.5},       {"jpeg_440.jpg", 12, 1.5},
      {"jpeg_420_ffmpeg.jpg", 12, 1.5}, {"jpeg_prog_420.jpg", 12, 1.5}, {"jpeg_prog_444.jpg", 2, 0.1},
      {"jpeg_prog_grey.jpg", 1, 0.1}, {"jpeg_restart_420.jpg", 12, 1.5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPictureIO picture;
    ASSERT_TRUE(LoadPicture(picture, PictureFixture(c.name)));
    EXPECT_EQ(picture.GetWidth(), 29);
    EXPECT_EQ(picture.GetHeight(), 21);
    const TPixelDiff diff = CompareRgba(PictureRgba(picture), ReferenceRgba(c.name));
    EXPECT_LE(diff.maxDiff, c.maxDiff) << DescribeDiff(diff);
    EXPECT_LE(diff.meanDiff, c.meanDiff) << DescribeDiff(diff);
  }
}

TEST(PictureJPGTest, GreyscaleGivesGreyPixels) {
  TPictureIO picture;
  ASSERT_TRUE(LoadPicture(picture, PictureFixture("jpeg_grey.jpg")));
  const std::vector<uint8_t> rgba = PictureRgba(picture);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(rgba[i], rgba[i + 1]);
    ASSERT_EQ(rgba[i], rgba[i + 2]);
    ASSERT_EQ(rgba[i + 3], 255);
  }
}

// In colour-key mode the key colour becomes transparent; every other pixel is opaque.
TEST(PictureJPGTest, ColorKeyMode) {
  TPictureIO plain;
  ASSERT_TRUE(LoadPicture(plain, PictureFixture("jpeg_444.jpg"), 0));
  const std::vector<uint8_t> rgba = PictureRgba(plain);
  const uint32_t key = rgba[40] | (rgba[41] << 8) | (rgba[42] << 16);
  TPictureIO keyed;
  ASSERT_TRUE(LoadPicture(keyed, PictureFixture("jpeg_444.jpg"), 1, key));
  const std::vector<uint8_t> got = PictureRgba(keyed);
  int transparent = 0;
  for (size_t i = 0; i < got.size(); i += 4) {
    const bool isKey = rgba[i] == rgba[40] && rgba[i + 1] == rgba[41] && rgba[i + 2] == rgba[42];
    ASSERT_EQ(HexOf(&got[i], 4), HexOf(std::vector<uint8_t>{rgba[i], rgba[i + 1], rgba[i + 2], uint8_t(isKey ? 0 : 255)}));
    transparent += isKey;
  }
  EXPECT_GE(transparent, 1);
}

// Damaged files make the reader return false; the library never ends the process.
TEST(PictureJPGTest, DamagedFilesFail) {
  TTempDir dir;
  const std::vector<uint8_t> good = ReadAllBytes(PictureFixture("jpeg_420.jpg"));
  struct TCase {
    const char* what;
    std::vector<uint8_t> data;
    bool header;
  };
  std::vector<uint8_t> badTable = good;
  for (size_t i = 0; i + 1 < badTable.size(); ++i)
    if (badTable[i] == 0xFF && badTable[i + 1] == 0xC4) {
      for (size_t k = i + 5; k < i + 21; ++k) badTable[k] = 0xFF;  // code counts far above 256
      break;
    }
  std::vector<uint8_t> cmyk = good;
  for (size_t i = 0; i + 1 < cmyk.size(); ++i)
    if (cmyk[i] == 0xFF && cmyk[i + 1] == 0xC0) {
      cmyk[i + 9] = 4;  // four components in a header made for three
      break;
    }
  const TCase cases[] = {
      {"not a JPEG", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, false},
      {"empty", {}, false},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 100), false},
      {"broken Huffman table", badTable, false},
      {"wrong component count", cmyk, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("bad.jpg");
    WriteAllBytes(path, c.data);
    TPictureIO picture;
    EXPECT_FALSE(LoadPicture(picture, path));
  }
  // Cut inside the image data: libjpeg fills the rest and the picture loads.
  const std::string cut = dir.File("cut.jpg");
  WriteAllBytes(cut, std::vector<uint8_t>(good.begin(), good.end() - 100));
  TPictureIO picture;
  EXPECT_TRUE(LoadPicture(picture, cut));
  EXPECT_EQ(picture.GetHeight(), 21);
}

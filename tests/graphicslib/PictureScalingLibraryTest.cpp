// Picture scaling opens FFmpeg's scaler when it first scales: decoding a picture needs none of
// FFmpeg, scaling opens libswscale (with libavutil) and nothing of FFmpeg's codecs, and a scaler
// library that cannot be opened makes the scaling fail with the reason logged, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/FfmpegLibraries.h"
#include "baselib/Log.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/PictureMEM.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

// Every test starts with FFmpeg's libraries forgotten and leaves the installed ones in place.
class PictureScalingLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { FfmpegForgetLibrariesForTests(); }
  void TearDown() override {
    FfmpegUseLibraryFileNameForTests("swscale", "");
    FfmpegForgetLibrariesForTests();
  }
};

std::vector<uint8_t> Checkerboard(int32_t width, int32_t height) {
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t v = ((x / 2 + y / 2) % 2) ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return rgba;
}

}  // namespace

TEST_F(PictureScalingLibraryTest, DecodingNeedsNoneAndScalingOpensOnlyTheScaler) {
  TPictureIO picture;
  ASSERT_TRUE(LoadPicture(picture, PictureFixture("png_rgba8.png"), 0));
  EXPECT_EQ(HexOf(PictureRgba(picture)), HexOf(ReferenceRgba("png_rgba8.png")));
  EXPECT_FALSE(FfmpegLibrariesLoaded()) << "a decoded picture opened FFmpeg";

  TPictureMEM source;
  FillPicture(source, 8, 8, Checkerboard(8, 8), true);
  TPictureMEM scaled;
  ASSERT_TRUE(scaled.ResizeImage(source, TPoint{16, 16}, 0));
  EXPECT_EQ(scaled.GetWidth(), 16);
  // The 2x2 squares become 4x4 ones: the middle of the first is black, of the second white.
  const std::vector<uint8_t> rgba = PictureRgba(scaled);
  EXPECT_LT(rgba[(1 * 16 + 1) * 4], 40);
  EXPECT_GT(rgba[(1 * 16 + 5) * 4], 215);
  EXPECT_TRUE(FfmpegLibraryLoaded("avutil"));
  EXPECT_TRUE(FfmpegLibraryLoaded("swscale"));
  for (const char* unused : {"swresample", "avcodec", "avformat"})
    EXPECT_FALSE(FfmpegLibraryLoaded(unused)) << "scaling opened lib" << unused;
}

TEST_F(PictureScalingLibraryTest, AScalerThatCannotBeOpenedFailsTheScalingWithItsReasonOnce) {
  FfmpegUseLibraryFileNameForTests("swscale", "libkes-missing-swscale.so.0");
  TPictureMEM source;
  FillPicture(source, 8, 8, Checkerboard(8, 8), false);
  TLogCapture log(kLogError);
  for (int attempt = 0; attempt < 2; ++attempt) {
    TPictureMEM scaled;
    EXPECT_FALSE(scaled.ResizeImage(source, TPoint{4, 4}, 0)) << "attempt " << attempt;
  }
  ASSERT_EQ(log.Count(kLogError), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "Cannot open the FFmpeg library libkes-missing-swscale.so.0: ")) << log.Dump();
  EXPECT_FALSE(FfmpegLibraryLoaded("swscale"));

  // With the installed library back the same scaling works.
  FfmpegUseLibraryFileNameForTests("swscale", "");
  FfmpegForgetLibrariesForTests();
  TPictureMEM scaled;
  EXPECT_TRUE(scaled.ResizeImage(source, TPoint{4, 4}, 0));
}

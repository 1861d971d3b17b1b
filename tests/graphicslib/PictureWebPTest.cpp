#include "graphicslib/PictureWebP.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include <webp/decode.h>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

std::vector<uint8_t> DecodeWithLibwebp(const std::string& path, int& w, int& h) {
  const std::vector<uint8_t> file = ReadAllBytes(path);
  uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
  if (!rgba) return {};
  std::vector<uint8_t> out(rgba, rgba + static_cast<size_t>(w) * h * 4);
  WebPFree(rgba);
  return out;
}

class PictureWebPTest : public ::testing::Test {
 protected:
  void TearDown() override { TComposedFileManager::Shutdown(); }
  TTempDir m_dir;
};

}  // namespace

// Lossless files decode exactly as ffmpeg decodes them; lossy ones differ only by the YUV to RGB
// conversion of the two decoders.
TEST_F(PictureWebPTest, FixturesMatchFfmpeg) {
  struct TCase {
    const char* name;
    int maxDiff;
    double meanDiff;
  };
  for (const TCase& c : {TCase{"webp_lossless.webp", 0, 0}, TCase{"webp_lossy.webp", 12, 1.5}}) {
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

TEST_F(PictureWebPTest, FromMemoryAndWrongData) {
  const std::vector<uint8_t> file = ReadAllBytes(PictureFixture("webp_lossless.webp"));
  TPictureWebP webp;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(webp.ReadHeader(file.data(), static_cast<uint32_t>(file.size()), w, h));
  TPictureMEM picture;
  picture.SetSize(w, h);
  ASSERT_TRUE(picture.InitMemory(true));
  ASSERT_TRUE(webp.ReadImage(picture));
  EXPECT_EQ(HexOf(PictureRgba(picture)), HexOf(ReferenceRgba("webp_lossless.webp")));

  TLogCapture cap;
  std::vector<uint8_t> bad = file;
  bad[12] = 'X';  // no longer a VP8 chunk
  EXPECT_FALSE(webp.ReadHeader(bad.data(), static_cast<uint32_t>(bad.size()), w, h));
  EXPECT_TRUE(cap.Contains(kLogError, "Load from memory failed, error 3")) << cap.Dump();
  EXPECT_FALSE(webp.ReadImage(picture));  // no data

  const std::string path = m_dir.File("broken.webp");
  WriteAllBytes(path, bad);
  TPictureIO fromFile;
  EXPECT_FALSE(LoadPicture(fromFile, path));
  EXPECT_TRUE(cap.Contains(kLogError, "File broken.webp broken has wrong format, error 3")) << cap.Dump();
}

// A picture whose layout is not top-down RGBA still gets the right pixels.
TEST_F(PictureWebPTest, OtherPictureLayouts) {
  const std::vector<uint8_t> file = ReadAllBytes(PictureFixture("webp_lossless.webp"));
  TPictureWebP webp;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(webp.ReadHeader(file.data(), static_cast<uint32_t>(file.size()), w, h));
  std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4, 0);
  TPixelTarget target;
  target.pixels = buffer.data();
  target.width = w;
  target.height = h;
  target.pitch = w * 4;
  target.rgbOrder = false;
  target.bottomUp = true;
  ASSERT_TRUE(webp.ReadPixels(target));
  TPictureMEM picture;
  picture.SetPixels(new uint8_t[buffer.size()], w, h, true, 0, 1);
  std::memcpy(picture.GetPixels(), buffer.data(), buffer.size());
  EXPECT_EQ(HexOf(PictureRgba(picture)), HexOf(ReferenceRgba("webp_lossless.webp")));
}

TEST_F(PictureWebPTest, ScrambledHeaderInContainer) {
  const std::string source = m_dir.File("Snap.webp");
  WriteAllBytes(source, ReadAllBytes(PictureFixture("webp_lossless.webp")));
  TComposedFile writer;
  writer.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entryName;
  ASSERT_TRUE(writer.AddFile(FromUtf8(source), entryName, names, kEntryPngHeaderScrambled));
  ASSERT_TRUE(writer.WriteToDisk(m_dir.File("game.kes"), L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(m_dir.File("game.kes"), L"pw"));
  TPictureIO picture;
  ASSERT_TRUE(LoadPicture(picture, ToUtf8(entryName)));
  EXPECT_EQ(HexOf(PictureRgba(picture)), HexOf(ReferenceRgba("webp_lossless.webp")));
}

// A bottom-up screen grab in RGB order without alpha is written upright with the right colours,
// and the grab itself is left as it was.
TEST_F(PictureWebPTest, SnapshotOfBottomUpGrab) {
  const int32_t w = 64, h = 48;
  std::vector<uint8_t> upright;  // RGBA, top row first: four flat colour bands
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      static const uint8_t bands[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
      const uint8_t* c = bands[(y / 12) % 4];
      upright.insert(upright.end(), {c[0], c[1], c[2], 255});
    }
  std::vector<uint8_t> grab(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(&grab[(static_cast<size_t>(h - 1 - y) * w + x) * 3], &upright[(static_cast<size_t>(y) * w + x) * 4], 3);
  TPictureIO picture;
  picture.SetPixels(new uint8_t[grab.size()], w, h, false, 1, 1);
  std::memcpy(picture.GetPixels(), grab.data(), grab.size());
  const std::string out = m_dir.File("snapshot.webp");
  ASSERT_TRUE(picture.WriteFile(out, true));
  EXPECT_EQ(HexOf(picture.GetPixels(), grab.size()), HexOf(grab));
  int dw = 0, dh = 0;
  const std::vector<uint8_t> decoded = DecodeWithLibwebp(out, dw, dh);
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  // Lossy with 4:2:0 chroma: colours bleed a little across the band edges, so the middle rows of
  // each band are compared (an upside-down picture would show other bands there).
  std::vector<uint8_t> got, expected;
  for (int32_t y = 0; y < h; ++y) {
    if (y % 12 < 3 || y % 12 > 8) continue;
    got.insert(got.end(), decoded.begin() + y * w * 4, decoded.begin() + (y + 1) * w * 4);
    expected.insert(expected.end(), upright.begin() + y * w * 4, upright.begin() + (y + 1) * w * 4);
  }
  const TPixelDiff diff = CompareRgba(got, expected);
  EXPECT_LE(diff.maxDiff, 8) << DescribeDiff(diff);
}

TEST_F(PictureWebPTest, WriterFailuresLeaveNoFile) {
  TPictureIO picture;
  FillPicture(picture, 4, 4, std::vector<uint8_t>(64, 77), true);
  {
    TLogCapture cap;
    const std::string out = m_dir.File("missing/x.webp");
    EXPECT_FALSE(picture.WriteFile(out, true));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Could not create png-file " + out));
  }
  {
    // The encoder refuses a picture wider than WebP allows: false, and the created file is gone.
    TPictureIO wide;
    wide.SetSize(17000, 1);
    ASSERT_TRUE(wide.InitMemory(true));
    std::memset(wide.GetPixels(), 0, 17000 * 4);
    TLogCapture cap;
    const std::string out = m_dir.File("wide.webp");
    EXPECT_FALSE(wide.WriteFile(out, true));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Error writing webp-file " + out + ": wider or taller than WebP allows"))
        << cap.Dump();
  }
}

// Writing fails when the file cannot grow (a file size limit, as on a full disk): the writer says
// so and removes the partial file. Run in a child process so that the limit stays there.
void WriteUnderFileSizeLimit(const std::string& out) {
  TPictureIO noisy;
  std::vector<uint8_t> rgba(256 * 256 * 4);
  uint32_t seed = 1;
  for (uint8_t& b : rgba) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  FillPicture(noisy, 256, 256, rgba, true);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  TLogCapture cap;
  const bool written = noisy.WriteFile(out, true);
  const bool logged = cap.Contains(kLogWarning, "Error writing webp-file " + out);
  std::_Exit(!written && logged && !std::filesystem::exists(out) ? 0 : 1);
}

TEST_F(PictureWebPTest, FailedWriteRemovesThePartialFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string out = m_dir.File("partial.webp");
  EXPECT_EXIT(WriteUnderFileSizeLimit(out), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(out));
}

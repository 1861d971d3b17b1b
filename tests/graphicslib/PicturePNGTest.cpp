#include "graphicslib/PicturePNG.h"

#include <gtest/gtest.h>

#include <cstring>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/StringConv.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

struct TChunk {
  std::string type;
  std::vector<uint8_t> data;
};

// The chunks of a PNG file, in order.
std::vector<TChunk> PngChunks(const std::vector<uint8_t>& png) {
  std::vector<TChunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
    if (at + 12 + length > png.size()) break;
    chunks.push_back({std::string(png.begin() + static_cast<long>(at + 4), png.begin() + static_cast<long>(at + 8)),
                      std::vector<uint8_t>(png.begin() + static_cast<long>(at + 8), png.begin() + static_cast<long>(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}

const TChunk* FindChunk(const std::vector<TChunk>& chunks, const std::string& type) {
  for (const TChunk& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

class PicturePNGTest : public ::testing::Test {
 protected:
  void TearDown() override { TComposedFileManager::Shutdown(); }
  TTempDir m_dir;
};

}  // namespace

// Every kind of PNG decodes to the pixels ffmpeg decodes it to: with mode 0 (no transparency) as
// they are, and with fully transparent pixels made black in alpha mode (the default). ffmpeg rounds
// 16-bit samples to 8 bits as (v + 128) >> 8, libpng as v * 255 / 65535 rounded, which differ by one
// for some values; the 16-bit file holds the 8-bit test card's samples times 257, so it must
// decode exactly like the 8-bit file.
TEST_F(PicturePNGTest, FixturesMatchFfmpeg) {
  struct TCase {
    const char* name;
    int maxDiff;
  };
  const TCase cases[] = {{"png_rgba8.png", 0},     {"png_rgba16.png", 1}, {"png_rgba8_interlaced.png", 0},
                         {"png_pal8_trns.png", 0}, {"png_pal4_trns.png", 0}, {"png_ya8.png", 0},
                         {"png_gray.png", 0},      {"png_rgb24.png", 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> reference = ReferenceRgba(c.name);
    TPictureIO plain;
    ASSERT_TRUE(LoadPicture(plain, PictureFixture(c.name), 0));
    EXPECT_EQ(plain.GetWidth(), 29);
    EXPECT_EQ(plain.GetHeight(), 21);
    EXPECT_EQ(plain.GetBytesPerPixel(), 4);
    const TPixelDiff diff = CompareRgba(PictureRgba(plain), reference);
    EXPECT_LE(diff.maxDiff, c.maxDiff) << DescribeDiff(diff);
    TPictureIO alpha;
    ASSERT_TRUE(LoadPicture(alpha, PictureFixture(c.name)));
    EXPECT_EQ(alpha.GetTransparency(), 2);
    const TPixelDiff alphaDiff = CompareRgba(PictureRgba(alpha), ClearTransparent(reference));
    EXPECT_LE(alphaDiff.maxDiff, c.maxDiff) << DescribeDiff(alphaDiff);
  }
  TPictureIO wide, narrow;
  ASSERT_TRUE(LoadPicture(wide, PictureFixture("png_rgba16.png")));
  ASSERT_TRUE(LoadPicture(narrow, PictureFixture("png_rgba8.png")));
  EXPECT_EQ(HexOf(PictureRgba(wide)), HexOf(PictureRgba(narrow)));
}

TEST_F(PicturePNGTest, InterlacedDecodesLikePlain) {
  TPictureIO plain, interlaced;
  ASSERT_TRUE(LoadPicture(plain, PictureFixture("png_rgba8.png")));
  ASSERT_TRUE(LoadPicture(interlaced, PictureFixture("png_rgba8_interlaced.png")));
  EXPECT_EQ(HexOf(PictureRgba(interlaced)), HexOf(PictureRgba(plain)));
}

// The file reader makes the key colour transparent (ignoring the file's alpha); the memory
// reader keeps the file's alpha in colour-key mode.
TEST_F(PicturePNGTest, ColorKeyModeInTheFileReaderOnly) {
  const std::vector<uint8_t> reference = ReferenceRgba("png_rgb24.png");
  const uint32_t key = reference[0] | (reference[1] << 8) | (reference[2] << 16);
  TPictureIO keyed;
  ASSERT_TRUE(LoadPicture(keyed, PictureFixture("png_rgba8.png"), 1, key));
  const std::vector<uint8_t> got = PictureRgba(keyed);
  const std::vector<uint8_t> rgba = ReferenceRgba("png_rgba8.png");
  for (size_t i = 0; i < got.size(); i += 4) {
    const bool isKey = rgba[i] == reference[0] && rgba[i + 1] == reference[1] && rgba[i + 2] == reference[2];
    ASSERT_EQ(HexOf(&got[i], 4), HexOf(std::vector<uint8_t>{rgba[i], rgba[i + 1], rgba[i + 2], uint8_t(isKey ? 0 : 255)}));
  }

  const std::vector<uint8_t> file = ReadAllBytes(PictureFixture("png_rgba8.png"));
  TPicturePNG png;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(png.ReadHeader(file.data(), static_cast<uint32_t>(file.size()), w, h));
  TPictureMEM memory;
  memory.SetSize(w, h);
  memory.SetTransparency(1, key);
  ASSERT_TRUE(memory.InitMemory(true));
  ASSERT_TRUE(png.ReadImage(memory));
  EXPECT_EQ(HexOf(PictureRgba(memory)), HexOf(rgba));
}

// Width and height stored scrambled in a container entry are descrambled with the entry's name.
TEST_F(PicturePNGTest, ScrambledHeaderInContainer) {
  const std::string source = m_dir.File("Hero.png");
  WriteAllBytes(source, ReadAllBytes(PictureFixture("png_rgba8.png")));
  TComposedFile writer;
  writer.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entryName;
  ASSERT_TRUE(writer.AddFile(FromUtf8(source), entryName, names, kEntryPngHeaderScrambled));
  ASSERT_TRUE(writer.WriteToDisk(m_dir.File("game.kes"), L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(m_dir.File("game.kes"), L"pw"));

  TFile raw;
  ASSERT_TRUE(TComposedFileManager::OpenFile(raw, entryName));
  ASSERT_TRUE(raw.IsPngHeaderScrambled());
  std::vector<uint8_t> stored(24);
  ASSERT_EQ(raw.Read(stored.data(), 24), 24u);
  EXPECT_NE(HexOf(&stored[16], 8), "0000001d00000015");  // really stored scrambled

  TPictureIO picture;
  ASSERT_TRUE(LoadPicture(picture, ToUtf8(entryName), 0));
  EXPECT_EQ(picture.GetWidth(), 29);
  EXPECT_EQ(picture.GetHeight(), 21);
  EXPECT_EQ(HexOf(PictureRgba(picture)), HexOf(ReferenceRgba("png_rgba8.png")));
}

// Descrambling depends only on each byte's place in the stream, not on how reads are split.
TEST_F(PicturePNGTest, DescramblingByStreamOffset) {
  uint8_t key[16];
  ASSERT_TRUE(GetScrambleKey(L"Hero", key));
  std::vector<uint8_t> plain(40);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> scrambled = plain;
  int32_t position = 0;
  ScrambleWithKey(scrambled.data() + 16, 8, key, &position);
  for (size_t a = 0; a <= plain.size(); ++a) {
    for (size_t b = a; b <= plain.size(); ++b) {
      std::vector<uint8_t> data = scrambled;
      DescramblePngHeaderBytes(data.data(), a, 0, key);
      DescramblePngHeaderBytes(data.data() + a, b - a, static_cast<int64_t>(a), key);
      DescramblePngHeaderBytes(data.data() + b, data.size() - b, static_cast<int64_t>(b), key);
      ASSERT_EQ(HexOf(data), HexOf(plain)) << "reads split at " << a << " and " << b;
    }
  }
}

TEST_F(PicturePNGTest, DamagedFiles) {
  const std::vector<uint8_t> good = ReadAllBytes(PictureFixture("png_rgba8.png"));
  // Cut inside the image data: the header reads, the pixels do not.
  const std::string cut = m_dir.File("cut.png");
  WriteAllBytes(cut, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
  {
    TLogCapture cap;
    TPictureIO picture;
    EXPECT_FALSE(LoadPicture(picture, cut));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Error reading data from image cut.png")) << cap.Dump();
  }
  // A wrong signature fails at the header, which the log names.
  std::vector<uint8_t> bad = good;
  bad[2] = 'X';
  const std::string badName = m_dir.File("bad.png");
  WriteAllBytes(badName, bad);
  {
    TLogCapture cap;
    TPictureIO picture;
    EXPECT_FALSE(LoadPicture(picture, badName));
    EXPECT_EQ(cap.Count(kLogError), 0u) << cap.Dump();
    EXPECT_TRUE(cap.Contains(kLogWarning, "Error reading header from image bad.png")) << cap.Dump();
  }
  // A size whose pixel buffer would not fit 32 bits is refused before any allocation.
  std::vector<uint8_t> huge = good;
  huge[16] = 0, huge[17] = 0, huge[18] = 0xEA, huge[19] = 0x60;  // 60000
  huge[20] = 0, huge[21] = 0, huge[22] = 0xEA, huge[23] = 0x60;
  const uint32_t crc = 0;  // libpng checks the IHDR CRC: fix it
  (void)crc;
  {
    // Recompute the IHDR CRC over type and data.
    std::vector<uint8_t> ihdr(huge.begin() + 12, huge.begin() + 29);
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : ihdr) {
      c ^= byte;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    c ^= 0xFFFFFFFFu;
    huge[29] = static_cast<uint8_t>(c >> 24), huge[30] = static_cast<uint8_t>(c >> 16);
    huge[31] = static_cast<uint8_t>(c >> 8), huge[32] = static_cast<uint8_t>(c);
  }
  const std::string hugeName = m_dir.File("huge.png");
  WriteAllBytes(hugeName, huge);
  {
    TLogCapture cap;
    TPictureIO picture;
    EXPECT_FALSE(LoadPicture(picture, hugeName));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Image size of " + hugeName + " is invalid")) << cap.Dump();
  }
}

// Up to 255 colours without alpha make a palette file, 256 colours RGB, alpha RGBA; the pixels
// come back unchanged and the text chunks name the program.
TEST_F(PicturePNGTest, WriterChoosesPaletteOrTrueColor) {
  struct TCase {
    int colors;
    bool alpha;
    int colorType;
    size_t paletteEntries;
  };
  for (const TCase& c : {TCase{200, false, 3, 200}, TCase{255, false, 3, 255}, TCase{256, false, 2, 0},
                         TCase{300, false, 2, 0}, TCase{200, true, 6, 0}}) {
    SCOPED_TRACE(c.colors);
    const int32_t w = 40, h = 30;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) {
      const int k = i % c.colors;
      rgba.insert(rgba.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 3), static_cast<uint8_t>(255 - k),
                               static_cast<uint8_t>(c.alpha ? 100 + k % 100 : 255)});
    }
    TPictureIO picture;
    FillPicture(picture, w, h, rgba, c.alpha);
    picture.SetHasAlpha(c.alpha);
    const std::string out = m_dir.File("out.png");
    ASSERT_TRUE(picture.WriteFile(out, false));
    const std::vector<TChunk> chunks = PngChunks(ReadAllBytes(out));
    const TChunk* ihdr = FindChunk(chunks, "IHDR");
    ASSERT_NE(ihdr, nullptr);
    EXPECT_EQ(ihdr->data[8], 8);  // bit depth
    EXPECT_EQ(ihdr->data[9], c.colorType);
    const TChunk* plte = FindChunk(chunks, "PLTE");
    EXPECT_EQ(plte ? plte->data.size() / 3 : 0u, c.paletteEntries);
    std::string texts;
    for (const TChunk& t : chunks)
      if (t.type == "tEXt") texts += std::string(t.data.begin(), t.data.end()) + "|";
    using namespace std::string_literals;
    EXPECT_EQ(texts, "Title\0Picture|Author\0Kestrune Player|Description\0Picture written by Kestrune Player|"s);
    TPictureIO back;
    ASSERT_TRUE(LoadPicture(back, out, 0));
    EXPECT_EQ(HexOf(PictureRgba(back)), HexOf(rgba));
  }
}

// Pictures are written in their own row and byte order: a bottom-up picture in BGR order comes
// out upright with the right colours, as palette and as true colour.
TEST_F(PicturePNGTest, WriterFollowsRowAndByteOrder) {
  for (int colors : {3, 400}) {
    SCOPED_TRACE(colors);
    const int32_t w = 20, h = 20;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i)
      rgba.insert(rgba.end(), {static_cast<uint8_t>(i % colors), 10, static_cast<uint8_t>(200 + (i / 200)), 255});
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* c = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        uint8_t* d = &bgr[(static_cast<size_t>(h - 1 - y) * w + x) * 3];  // bottom-up rows
        d[0] = c[2], d[1] = c[1], d[2] = c[0];
      }
    TPictureIO picture;
    picture.SetPixels(new uint8_t[bgr.size()], w, h, false, 0, 1);
    std::memcpy(picture.GetPixels(), bgr.data(), bgr.size());
    const std::string out = m_dir.File("grab.png");
    ASSERT_TRUE(picture.WriteFile(out, false));
    EXPECT_EQ(HexOf(bgr), HexOf(picture.GetPixels(), bgr.size()));  // the picture is unchanged
    TPictureIO back;
    ASSERT_TRUE(LoadPicture(back, out, 0));
    EXPECT_EQ(HexOf(PictureRgba(back)), HexOf(rgba));
  }
}

TEST_F(PicturePNGTest, WriterFailures) {
  TPictureIO picture;
  FillPicture(picture, 2, 2, std::vector<uint8_t>(16, 9), true);
  {
    TLogCapture cap;
    const std::string out = m_dir.File("missing/dir/out.png");
    EXPECT_FALSE(picture.WriteFile(out, false));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Could not create png-file " + out));
  }
  {
    // A size the picture does not hold is refused instead of reading past its pixels.
    TLogCapture cap;
    TPicturePNG png;
    const std::string out = m_dir.File("out.png");
    EXPECT_FALSE(png.Write(out, picture, 3, 2, 4, true));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Error writing png-file " + out));
  }
}

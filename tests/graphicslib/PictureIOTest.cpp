#include "graphicslib/PictureIO.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/StringConv.h"
#include "graphicslib/MemoryBlock.h"
#include "tests/graphicslib/PictureTestUtil.h"
#include "tests/support/Fifo.h"

namespace {

TSprite SpriteOf(const std::string& path, int mode = -1, uint32_t key = 0) {
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  sprite.SetTransparency(mode, key);
  return sprite;
}

}  // namespace

// The first bytes decide for RIFF (WebP) and PNG; otherwise the first three characters of the
// extension, in any case. A file of 4 bytes or fewer is never looked into.
TEST(PictureIOTest, CodecChoice) {
  TTempDir dir;
  const std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  const std::vector<uint8_t> other = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
  const std::vector<uint8_t> riAndMore = {'R', 'I', 'X', 'X', 1, 2, 3, 4};
  struct TCase {
    const char* name;
    std::vector<uint8_t> data;
    int format;  // 0: none
  };
  const TCase cases[] = {
      {"frame.webp", riff, TPictureFormat::kFormatWebP},
      {"x.png", riff, TPictureFormat::kFormatWebP},
      {"pic.JPG", other, TPictureFormat::kFormatJPG},
      {"pic.jpeg", other, TPictureFormat::kFormatJPG},
      {"pic.jpe", other, 0},
      {"pic.gif", png, TPictureFormat::kFormatPNG},
      {"pic.Gif", other, TPictureFormat::kFormatGIF},
      {"pic.PCX", other, TPictureFormat::kFormatPCX},
      {"pic.WebP", other, TPictureFormat::kFormatWebP},
      {"pic.pn", other, 0},
      {"pic.bmp", other, 0},
      {"noextension", other, 0},
      {"four.gif", {'R', 'I', 'F', 'F'}, TPictureFormat::kFormatGIF},
      {"four.bmp", {'R', 'I', 'F', 'F'}, 0},
      {"ri.pcx", riAndMore, TPictureFormat::kFormatPCX},
      {"bg.png#k#-01#00042#", other, TPictureFormat::kFormatPNG},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteAllBytes(path, c.data);
    TFile file;
    ASSERT_TRUE(file.Open(path));
    std::unique_ptr<TPictureFormat> codec;
    const std::wstring name = FromUtf8(c.name);
    const size_t dot = name.find(L'.');
    const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot + 1);
    const bool found = TPictureIO::CreateFormat(file, codec, extension);
    // ".jpeg" has the three characters "JPE", like ".jpe": no codec.
    const int expected = std::string(c.name) == "pic.jpeg" ? 0 : c.format;
    EXPECT_EQ(found, expected != 0);
    EXPECT_EQ(codec ? codec->GetFormatId() : 0, expected);
  }
}

TEST(PictureIOTest, CacheKeys) {
  TPictureIO keyed(SpriteOf("a.png", 1, 0xFF00FF), false);
  EXPECT_EQ(ToUtf8(keyed.GetCacheKey()), "a.png_0_1_16711935_0");
  TPictureIO alpha(SpriteOf("a.png", 2, 0xFF00FF), false);
  EXPECT_EQ(ToUtf8(alpha.GetCacheKey()), "a.png_0_2_0_0");
  alpha.SetUntrimmed(true);
  EXPECT_EQ(ToUtf8(alpha.GetCacheKey()), "a.png_0_2_0_1");
  TPictureIO white(SpriteOf("D:/game/bg.png#k#-01#00042#", 1, 0xFFFFFFFF), false);
  EXPECT_EQ(ToUtf8(white.GetCacheKey()), "D:/game/bg.png#k#-01#00042#_0_1_-1_0");

  // With the file time: the modification time in seconds, or -1 when it cannot be read.
  TTempDir dir;
  const std::string path = dir.File("t.png");
  WriteAllBytes(path, {1, 2, 3});
  ASSERT_TRUE(SetFileModificationTime(path, 1234567890, 900000000));
  TPictureIO timed(SpriteOf(path, 0), false);
  TPictureIO missing(SpriteOf(dir.File("missing.png"), 0), false);
  TPictureIO::SetUseFileTimeInKey(true);
  const std::string key = ToUtf8(timed.GetCacheKey());
  const std::string missingKey = ToUtf8(missing.GetCacheKey());
  TPictureIO::SetUseFileTimeInKey(false);
  const std::string prefix = path + "_0_0_0_0_";
  ASSERT_EQ(key.substr(0, prefix.size()), prefix);
  EXPECT_EQ(key.substr(prefix.size()), "1234567890") << "whole seconds";
  EXPECT_EQ(missingKey, dir.File("missing.png") + "_0_0_0_0_-1");
  EXPECT_EQ(ToUtf8(timed.GetCacheKey()), path + "_0_0_0_0");
}

// Reading the header sets width, height and the alpha flag and turns an undefined mode into
// alpha; the pixels always come with 4 bytes.
TEST(PictureIOTest, ReadPictureFileAndSize) {
  TPictureIO picture(SpriteOf(PictureFixture("gif_256.gif")), false);
  ASSERT_TRUE(picture.ReadPictureFile());
  EXPECT_EQ(picture.GetWidth(), 29);
  EXPECT_EQ(picture.GetHeight(), 21);
  EXPECT_TRUE(picture.HasAlpha());
  EXPECT_EQ(picture.GetTransparency(), 2);
  EXPECT_EQ(picture.GetTransparencyColor(), 0u);
  EXPECT_EQ(picture.GetBytesPerPixel(), 4);
  EXPECT_EQ(HexOf(PictureRgba(picture)), HexOf(ReferenceRgba("gif_256.gif")));
  TPictureIO pcx(SpriteOf(PictureFixture("pcx_rgb24.pcx"), 0), false);
  ASSERT_TRUE(pcx.ReadPictureFile());
  EXPECT_EQ(pcx.GetTransparency(), 0);
  EXPECT_EQ(HexOf(PictureRgba(pcx)), HexOf(ReferenceRgba("pcx_rgb24.pcx")));

  TPictureIO sized(SpriteOf(PictureFixture("png_rgb24.png")), false);
  EXPECT_TRUE(sized.ReadSize());
  EXPECT_EQ(sized.GetWidth(), 29);
  EXPECT_EQ(sized.GetHeight(), 21);
  EXPECT_EQ(sized.GetPixels(), nullptr);
  TPictureIO absent(SpriteOf("/nonexistent/x.png"), false);
  EXPECT_TRUE(absent.ReadSize());
  EXPECT_EQ(absent.GetWidth(), 0);

  TSprite measured = SpriteOf(PictureFixture("jpeg_420.jpg"));
  TPictureIO measurer;
  ASSERT_TRUE(measurer.MeasureSprite(measured));
  EXPECT_EQ(measured.GetWidth(), 29);
  EXPECT_EQ(measured.GetHeight(), 21);
  EXPECT_EQ(measured.GetTransparency(), 2);
  TSprite keyedSprite = SpriteOf(PictureFixture("jpeg_420.jpg"), 1, 0x123456);
  ASSERT_TRUE(measurer.MeasureSprite(keyedSprite));
  EXPECT_EQ(keyedSprite.GetTransparency(), 1);
  EXPECT_EQ(keyedSprite.GetTransparencyColor(), 0x123456u);
}

// A file that cannot be opened or has no codec fails silently; a header that cannot be read and
// pixels that cannot be decoded are logged with the file's name; memory that cannot be had is
// logged by the picture memory.
TEST(PictureIOTest, FailuresAndMessages) {
  TTempDir dir;
  const std::string noCodec = dir.File("pic.jpeg");
  WriteAllBytes(noCodec, ReadAllBytes(PictureFixture("jpeg_420.jpg")));
  for (const std::string& path : {dir.File("missing.png"), noCodec}) {
    SCOPED_TRACE(path);
    TLogCapture cap;
    TPictureIO picture(SpriteOf(path), false);
    EXPECT_FALSE(picture.ReadPictureFile());
    EXPECT_EQ(cap.Count(kLogWarning) + cap.Count(kLogError), 0u) << cap.Dump();
  }
  struct THeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const THeaderCase badHeaders[] = {{"bad.gif", {'N', 'O', 'T', 'G', 'I', 'F', 0, 0}},
                                    {"Empty.png", {}},
                                    {"empty.webp", {}},
                                    {"cut.jpg", {0xFF, 0xD8, 0xFF}},
                                    {"short.pcx", {10, 5, 1, 8}}};
  for (const THeaderCase& c : badHeaders) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteAllBytes(path, c.bytes);
    TLogCapture cap;
    TPictureIO picture(SpriteOf(path), false);
    EXPECT_FALSE(picture.ReadPictureFile());
    EXPECT_TRUE(cap.Contains(kLogWarning, std::string("Error reading header from image ") + c.name)) << cap.Dump();
  }
  {
    // A PNG cut in its image data: the header reads, the pixels do not.
    const std::vector<uint8_t> png = ReadAllBytes(PictureFixture("png_rgb24.png"));
    const std::string cut = dir.File("Cut.png");
    WriteAllBytes(cut, std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));
    TLogCapture cap;
    TPictureIO picture(SpriteOf(cut), false);
    EXPECT_FALSE(picture.ReadPictureFile());
    EXPECT_TRUE(cap.Contains(kLogWarning, "Error reading data from image Cut.png")) << cap.Dump();
  }
  {
    // Pixels go to the memory block when it is large enough, and are refused when it is not.
    std::vector<uint8_t> bytes(29 * 21 * 4);
    TMemoryBlock block{bytes.data(), static_cast<int32_t>(bytes.size())};
    TPictureIO picture(SpriteOf(PictureFixture("png_rgb24.png")), false);
    picture.SetMemoryBlock(&block);
    ASSERT_TRUE(picture.ReadPictureFile());
    EXPECT_EQ(picture.GetPixels(), bytes.data());
    block.size = 1024;
    TLogCapture cap;
    TPictureIO small(SpriteOf(PictureFixture("png_rgb24.png")), false);
    small.SetMemoryBlock(&block);
    EXPECT_FALSE(small.ReadPictureFile());
    EXPECT_TRUE(cap.Contains(kLogError, "Could not reserve memory")) << cap.Dump();
  }
}

// A new sprite value resets the failed and untrimmed flags, the size and the pixels; an equal one
// changes nothing. Clear does the same without a new value.
TEST(PictureIOTest, AssignAndClear) {
  TPictureIO picture(SpriteOf(PictureFixture("png_rgb24.png")), true);
  EXPECT_TRUE(picture.GetBuildHitMask());
  ASSERT_TRUE(picture.ReadPictureFile());
  picture.SetFailed(true);
  picture.SetUntrimmed(true);
  TSprite same = picture;  // a copy of the sprite values
  picture = same;
  EXPECT_TRUE(picture.IsFailed());
  EXPECT_EQ(picture.GetWidth(), 29);
  EXPECT_NE(picture.GetPixels(), nullptr);

  picture = SpriteOf(PictureFixture("gif_256.gif"));
  EXPECT_FALSE(picture.IsFailed());
  EXPECT_FALSE(picture.IsUntrimmed());
  EXPECT_EQ(picture.GetWidth(), 0);
  EXPECT_EQ(picture.GetPixels(), nullptr);
  EXPECT_EQ(std::string(picture.GetPath().c_str()), PictureFixture("gif_256.gif"));

  ASSERT_TRUE(picture.ReadPictureFile());
  picture.SetFailed(true);
  picture.Clear();
  EXPECT_FALSE(picture.IsFailed());
  EXPECT_EQ(picture.GetWidth(), 0);
  EXPECT_EQ(picture.GetPixels(), nullptr);
  EXPECT_EQ(std::string(picture.GetPath().c_str()), PictureFixture("gif_256.gif"));
}

TEST(PictureIOTest, WriteFile) {
  TTempDir dir;
  TPictureIO picture(SpriteOf(PictureFixture("png_rgba8.png"), 0), false);
  ASSERT_TRUE(picture.ReadPictureFile());
  const std::string png = dir.File("out.png"), webp = dir.File("out.webp");
  ASSERT_TRUE(picture.WriteFile(png, false));
  ASSERT_TRUE(picture.WriteFile(webp, true));
  TPictureIO back(SpriteOf(png, 0), false);
  ASSERT_TRUE(back.ReadPictureFile());
  EXPECT_EQ(HexOf(PictureRgba(back)), HexOf(PictureRgba(picture)));
  TPictureIO backWebp(SpriteOf(webp, 0), false);
  ASSERT_TRUE(backWebp.ReadPictureFile());
  EXPECT_EQ(backWebp.GetWidth(), 29);
}

// An empty picture entry of the game container: the header cannot be read, and the log names the
// entry (it used to vanish without a word).
TEST(PictureIOTest, EmptyPictureEntryIsNamedInTheLog) {
  TTempDir dir;
  TComposedFile writer;
  writer.Reset(-1, kContainerMain, true);
  TMemoryBuffer empty, project;
  project.AppendString("<project/>");
  std::wstring entry, last;
  ASSERT_TRUE(writer.AddBuffer(empty, L"D:/game/pictures/bg.png", entry, 0));
  ASSERT_TRUE(writer.AddBuffer(project, L"game.ked", last, 0));
  const std::filesystem::path game = dir.Path() / "game.kes";
  ASSERT_TRUE(writer.WriteToDisk(game, L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(game, L"pw"));
  TLogCapture cap;
  TPictureIO picture(SpriteOf(ToUtf8(entry)), false);
  EXPECT_FALSE(picture.Load(PathFromWide(entry), 0));
  EXPECT_TRUE(picture.IsFailed());
  EXPECT_TRUE(cap.Contains(kLogWarning, "Error reading header from image bg.png#k#-01#00000#")) << cap.Dump();
  TComposedFileManager::Shutdown();
}

// A sprite whose file is there but is no regular file (a FIFO, also through a symbolic link, or a
// folder) fails without waiting for a writer and without a codec looking at it, and the log names
// it once, as it names a picture whose bytes cannot be read.
TEST(PictureIOTest, NonRegularPictureFileFailsWithAWarning) {
  TTempDir dir;
  TFifo fifo(dir.Path() / "sprite.png");
  ASSERT_TRUE(fifo.Made());
  std::filesystem::create_symlink(fifo.Path(), dir.Path() / "link.png");
  std::filesystem::create_directory(dir.Path() / "folder.png");
  struct TCase {
    std::string file;
    const char* logged;
  };
  const TCase cases[] = {{"sprite.png", "Error reading image sprite.png: it is not a regular file"},
                         {"link.png", "Error reading image link.png: it is not a regular file"},
                         {"folder.png", "Error reading image folder.png: it is not a regular file"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = dir.Path() / c.file;
    TLogCapture cap;
    TPictureIO picture(SpriteOf(path.string()), false);
    EXPECT_FALSE(fifo.WhileWriterWaits([&] { return picture.Load(path, 0); }));
    EXPECT_TRUE(picture.IsFailed());
    EXPECT_EQ(cap.Count(kLogWarning), 1u) << cap.Dump();
    EXPECT_TRUE(cap.Contains(kLogWarning, c.logged)) << cap.Dump();
    EXPECT_EQ(cap.Count(kLogError), 0u) << cap.Dump();
  }
}

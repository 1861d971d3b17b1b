#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Utilities.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const TMemoryBuffer& b) { return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize()); }

std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, const std::wstring& password) {
  ScrambleBytes(bytes.data(), bytes.size(), password, nullptr);
  return bytes;
}

// Writes a source file and stores it with AppendFile; returns what was written.
std::vector<uint8_t> Append(const TTempDir& dir, const std::vector<uint8_t>& source, int32_t flags,
                            const std::wstring& password, int32_t& stored, bool& ok) {
  const std::string src = dir.File("source.bin"), out = dir.File("out.bin");
  WriteAllBytes(src, source);
  TFile file;
  EXPECT_TRUE(file.Create(out));
  stored = -7;
  ok = file.AppendFile(src, password, flags, stored);
  EXPECT_TRUE(file.Close());
  return ReadAllBytes(out);
}

}  // namespace

TEST(File, WindowNeverReadsPastItsEnd) {
  TTempDir dir;
  const auto data = RandomBytes(5000, 1);
  WriteAllBytes(dir.File("f.bin"), data);
  TFile file;
  ASSERT_TRUE(file.OpenWindow(dir.File("f.bin"), L"pw", 1000, 100));
  EXPECT_EQ(file.GetLength(), 100);
  EXPECT_EQ(file.GetPassword(), L"pw");
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(file.Read(buf.data(), 4096), 100u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 100),
            std::vector<uint8_t>(data.begin() + 1000, data.begin() + 1100));
  EXPECT_EQ(file.Read(buf.data(), 4096), 0u);
  EXPECT_EQ(file.Tell(), 1100);
  EXPECT_TRUE(file.IsEof());

  // Seeking back from the end, and never before the window's start.
  file.Seek(0, 2);
  EXPECT_EQ(file.Tell(), 1100);
  file.Seek(10, 2);
  EXPECT_EQ(file.Tell(), 1090);
  EXPECT_FALSE(file.IsEof());
  file.Seek(-500, 1);
  EXPECT_EQ(file.GetPosition(), 0);
  uint8_t b = 0;
  ASSERT_TRUE(file.ReadByte(b));
  EXPECT_EQ(b, data[1000]);
  file.Seek(1000000, 0);
  EXPECT_EQ(file.GetPosition(), 100);
  EXPECT_EQ(file.Read(buf.data(), 1), 0u);
}

TEST(File, WindowsOutsideTheFileAreRefused) {
  TTempDir dir;
  WriteAllBytes(dir.File("f.bin"), RandomBytes(50, 2));
  TFile file;
  EXPECT_FALSE(file.OpenWindow(dir.File("f.bin"), L"", 40, 11));
  EXPECT_FALSE(file.IsOpened());
  EXPECT_FALSE(file.OpenWindow(dir.File("f.bin"), L"", -1, 5));
  EXPECT_FALSE(file.OpenWindow(dir.File("f.bin"), L"", 0, -1));
  EXPECT_TRUE(file.OpenWindow(dir.File("f.bin"), L"", 40, 10));
  EXPECT_TRUE(file.OpenWindow(dir.File("f.bin"), L"", 50, 0));
  EXPECT_FALSE(file.Open(dir.File("missing.bin")));
  EXPECT_FALSE(file.Open(dir.Path()));  // a folder is not a file
  EXPECT_EQ(file.Tell(), 0);
}

TEST(File, BigEndianReads) {
  TTempDir dir;
  WriteAllBytes(dir.File("f.bin"), BytesFromHex("00000102 ABCD FF 010203"));
  TFile file;
  ASSERT_TRUE(file.Open(dir.File("f.bin")));
  uint32_t u32 = 0;
  ASSERT_TRUE(file.ReadUInt32(u32));
  EXPECT_EQ(u32, 258u);
  int16_t s16 = 0;
  ASSERT_TRUE(file.ReadUInt16(s16));
  EXPECT_EQ(s16, static_cast<int16_t>(0xABCD));
  int8_t s8 = 0;
  ASSERT_TRUE(file.ReadByte(s8));
  EXPECT_EQ(s8, -1);
  EXPECT_FALSE(file.ReadUInt32(u32));  // only 3 bytes left
}

TEST(File, ReadIntoBufferHonoursLimitAndWindow) {
  TTempDir dir;
  const auto data = RandomBytes(1200000, 3);
  WriteAllBytes(dir.File("f.bin"), data);
  TFile file;
  TMemoryBuffer buffer;
  ASSERT_TRUE(file.OpenWindow(dir.File("f.bin"), L"", 7, 10));
  EXPECT_EQ(file.ReadIntoBuffer(buffer, 0), 10u);
  EXPECT_EQ(Bytes(buffer), std::vector<uint8_t>(data.begin() + 7, data.begin() + 17));
  file.Seek(0, 0);
  EXPECT_EQ(file.ReadIntoBuffer(buffer, 4), 4u);
  EXPECT_EQ(file.GetPosition(), 4);
  // Several 512 KiB steps, and a limit that is not a multiple of the step.
  ASSERT_TRUE(file.Open(dir.File("f.bin")));
  EXPECT_EQ(file.ReadIntoBuffer(buffer, 1100000), 1100000u);
  EXPECT_EQ(Bytes(buffer), std::vector<uint8_t>(data.begin(), data.begin() + 1100000));
  EXPECT_EQ(file.ReadIntoBuffer(buffer, 0), 100000u);
  EXPECT_TRUE(file.IsEof());
}

TEST(File, CaseInsensitiveFallbackPerComponent) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "Game" / "Pictures");
  WriteAllBytes((dir.Path() / "Game" / "Pictures" / "BG.png").string(), {1, 2, 3});
  const struct {
    std::string name;
    bool found;
  } cases[] = {
      {"Game/Pictures/BG.png", true},
      {"game/pictures/bg.PNG", true},
      {"GAME\\pictures\\Bg.png", true},
      {"game/pictures/missing.png", false},
      {"game/other/bg.png", false},
  };
  for (const auto& c : cases) {
    TFile file;
    EXPECT_EQ(file.Open(dir.Path() / c.name), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(file.GetLength(), 3);
      EXPECT_EQ(file.GetFileName(), dir.Path() / "Game" / "Pictures" / "BG.png");
    }
  }
}

// A name below the process's private temporary folder is never looked up by letter case, whether
// the folder stands where it was made, was moved away or was removed: a folder that another user
// puts beside it under the name in other letters is never read, rewritten or asked for its time.
// A folder that the process did not make keeps the lookup of game data written on Windows.
TEST(File, NamesBelowThePrivateTempFolderAreNeverLookedUpByLetterCase) {
  TTempDir base;
  const TScopedEnvironment tmpdir("TMPDIR", base.Path().string());
  // The process's folder is made anew below base.
  fs::remove_all(PlatformPrivateTempFolder());
  const fs::path held = PlatformPrivateTempFolder();
  ASSERT_EQ(held.parent_path(), base.Path());
  std::string upper = held.filename().native();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const fs::path other = base.Path() / upper;
  const std::vector<uint8_t> others = {'o', 't', 'h', 'e', 'r'};
  const auto expectNotFound = [&](const fs::path& name, const fs::path& lookalike) {
    SCOPED_TRACE(name.string());
    EXPECT_EQ(ResolveExistingPath(name), name);
    TFile file;
    EXPECT_FALSE(file.Open(name));
    EXPECT_FALSE(GetFileModificationTime(name).has_value());
    EXPECT_FALSE(ScrambleFileHeader(name, L"key"));
    EXPECT_EQ(ReadAllBytes(lookalike.string()), others);
  };

  // Held where it was made: a file of the folder's own in other letters.
  WriteAllBytes((held / "Snap.webp").string(), others);
  expectNotFound(held / "snap.webp", held / "Snap.webp");
  fs::remove(held / "Snap.webp");
  // Moved away, and another folder under the name in other letters.
  fs::rename(held, base.Path() / "moved");
  ASSERT_EQ(PlatformPrivateTempFolder(), held);
  fs::create_directory(other);
  WriteAllBytes((other / "snap.webp").string(), others);
  expectNotFound(held / "snap.webp", other / "snap.webp");
  expectNotFound(held / "SNAP.WEBP", other / "snap.webp");
  // Removed, before and after the process made its next folder.
  fs::remove_all(base.Path() / "moved");
  expectNotFound(held / "snap.webp", other / "snap.webp");
  const fs::path next = PlatformPrivateTempFolder();
  ASSERT_NE(next, held);
  expectNotFound(held / "snap.webp", other / "snap.webp");
  expectNotFound(held.string() + "\\snap.webp", other / "snap.webp");

  // A folder named like a player's that the process did not make: game data's lookup.
  const fs::path foreign = base.Path() / "kestrune-abcdef";
  fs::create_directory(foreign);
  WriteAllBytes((foreign / "Snap.webp").string(), others);
  EXPECT_EQ(ResolveExistingPath(base.Path() / "KESTRUNE-ABCDEF" / "snap.webp"), foreign / "Snap.webp");
  TFile file;
  EXPECT_TRUE(file.Open(base.Path() / "KESTRUNE-ABCDEF" / "snap.webp"));
  fs::remove_all(next);
}

TEST(File, NamesFlagsAndBinaryMagic) {
  TTempDir dir;
  WriteAllBytes(dir.File("p.kbin"), {'K', 'B', 'I', 'N', 9});
  TKedFile file;
  file.SetName(L"D:\\game\\scene.ked");
  EXPECT_EQ(file.GetName(), L"D:/game/scene.ked");
  file.SetFlags(0x1B);
  EXPECT_TRUE(file.IsCompressed());
  EXPECT_TRUE(file.IsScrambled());
  EXPECT_TRUE(file.IsPngHeaderScrambled());
  EXPECT_TRUE(file.IsChunkCompressed());
  ASSERT_TRUE(file.Open(dir.File("p.kbin")));
  EXPECT_EQ(file.GetFlags(), 0);  // a disk file carries no entry flags
  EXPECT_FALSE(file.IsBinary());
  file.CheckBinaryMagic();
  EXPECT_TRUE(file.IsBinary());
  uint8_t b = 0;
  ASSERT_TRUE(file.ReadByte(b));
  EXPECT_EQ(b, 'K');
}

TEST(File, VersionWindows) {
  struct Case {
    int32_t from, to, version;
    bool inside;
  } cases[] = {{100, -1, 178, true}, {100, -1, 99, false}, {1, 100, 100, false}, {1, 100, 99, true}, {1, 100, 1, true}};
  for (const auto& c : cases) {
    TKedFile file;
    file.SetVersions(c.version, -1);
    EXPECT_EQ(file.IsVersionInRange(c.from, c.to), c.inside) << c.from << " " << c.to << " " << c.version;
  }
  // While writing, the write version counts.
  TTempDir dir;
  TKedFile file;
  file.SetVersions(50, 178);
  ASSERT_TRUE(file.Create(dir.File("w.ked")));
  EXPECT_TRUE(file.IsVersionInRange(100, -1));
  file.Close();
  EXPECT_FALSE(file.IsVersionInRange(100, -1));
}

TEST(File, ChunkedEncoding) {
  TTempDir dir;
  int32_t stored = 0;
  bool ok = false;
  auto out = Append(dir, {}, kEntryChunkCompressed, L"", stored, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(HexOf(out), "ffeeffee00000000");
  EXPECT_EQ(stored, 8);

  const auto five = RandomBytes(5 * 1024 * 1024, 4);
  out = Append(dir, five, kEntryChunkCompressed | kEntryScrambled, L"secret", stored, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(stored, static_cast<int32_t>(out.size()));
  // Walk the chunks: raw sizes 2 MiB, 2 MiB, 1 MiB, each inflating back to its source bytes.
  std::vector<uint32_t> raws;
  std::vector<uint8_t> restored;
  size_t at = 0;
  for (;;) {
    ASSERT_LE(at + 8, out.size());
    const uint32_t raw = ReadUInt32BE(out.data() + at), packed = ReadUInt32BE(out.data() + at + 4);
    at += 8;
    if (raw == kChunkEndMarker) {
      EXPECT_EQ(packed, 0u);
      break;
    }
    raws.push_back(raw);
    TMemoryBuffer chunk;
    chunk.Append(out.data() + at, packed);
    chunk.Scramble(L"secret", nullptr, 0);
    ASSERT_TRUE(chunk.Uncompress(raw));
    restored.insert(restored.end(), chunk.GetData(), chunk.GetData() + chunk.GetSize());
    at += packed;
  }
  EXPECT_EQ(at, out.size());
  EXPECT_EQ(raws, (std::vector<uint32_t>{2097152, 2097152, 1048576}));
  EXPECT_EQ(restored, five);
}

TEST(File, PlainAndWholeEncodings) {
  TTempDir dir;
  int32_t stored = 0;
  bool ok = false;
  const auto small = RandomBytes(100, 5), big = RandomBytes(1 << 20, 6);

  // Flag 4: the first 300 bytes (all of a shorter file); flags 2 and 4: everything.
  EXPECT_EQ(Append(dir, small, kEntryHeaderScrambled, L"pw", stored, ok), Scrambled(small, L"pw"));
  EXPECT_TRUE(ok);
  auto expected = big;
  ScrambleBytes(expected.data(), 300, L"pw", nullptr);
  EXPECT_EQ(Append(dir, big, kEntryHeaderScrambled, L"pw", stored, ok), expected);
  EXPECT_EQ(stored, 1 << 20);
  EXPECT_EQ(Append(dir, big, kEntryHeaderScrambled | kEntryScrambled, L"pw", stored, ok), Scrambled(big, L"pw"));
  EXPECT_EQ(Append(dir, big, 0, L"pw", stored, ok), big);

  // Flag 1: one zlib stream, scrambled as a whole when flag 2 is set too.
  for (int32_t flags : {kEntryCompressed, kEntryCompressed | kEntryScrambled}) {
    auto out = Append(dir, big, flags, L"pw", stored, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(stored, static_cast<int32_t>(out.size()));
    if (flags & kEntryScrambled) out = Scrambled(out, L"pw");
    TMemoryBuffer b;
    b.Append(out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_TRUE(b.Uncompress(1 << 20));
    EXPECT_EQ(Bytes(b), big);
  }
}

TEST(File, AppendBufferEncodesInPlace) {
  TTempDir dir;
  const auto data = RandomBytes(1000, 7);
  TFile file;
  ASSERT_TRUE(file.Create(dir.File("out.bin")));
  TMemoryBuffer buffer;
  buffer.Append(data.data(), 1000);
  int32_t stored = 0;
  ASSERT_TRUE(file.AppendBuffer(buffer, L"pw", kEntryCompressed | kEntryScrambled, stored));
  EXPECT_EQ(stored, static_cast<int32_t>(buffer.GetSize()));
  EXPECT_EQ(file.Tell(), stored);
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadAllBytes(dir.File("out.bin")), Bytes(buffer));
  buffer.Scramble(L"pw", nullptr, 0);
  ASSERT_TRUE(buffer.Uncompress(1000));
  EXPECT_EQ(Bytes(buffer), data);
}

TEST(File, FailedWritesAreReported) {
  TFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  TMemoryBuffer big;
  const auto data = RandomBytes(1 << 20, 8);
  big.Append(data.data(), static_cast<uint32_t>(data.size()));
  int32_t stored = 0;
  EXPECT_FALSE(file.AppendBuffer(big, L"", 0, stored));
  EXPECT_FALSE(file.Close(true));

  TTempDir dir;
  WriteAllBytes(dir.File("src.bin"), data);
  for (int32_t flags : {0, kEntryCompressed, kEntryChunkCompressed}) {
    ASSERT_TRUE(file.Create("/dev/full"));
    EXPECT_FALSE(file.AppendFile(dir.File("src.bin"), L"", flags, stored)) << flags;
    file.Close();
  }
  // A source that does not exist writes nothing.
  ASSERT_TRUE(file.Create(dir.File("out.bin")));
  EXPECT_FALSE(file.AppendFile(dir.File("missing.bin"), L"", 0, stored));
  EXPECT_EQ(file.Tell(), 0);
}

TEST(File, CopyToFileCopiesTheWholeWindow) {
  TTempDir dir;
  const auto data = RandomBytes(700000, 9);
  WriteAllBytes(dir.File("f.bin"), data);
  TFile file;
  ASSERT_TRUE(file.OpenWindow(dir.File("f.bin"), L"", 3, 600000));
  file.Seek(1234, 0);
  ASSERT_TRUE(file.CopyToFile(dir.File("copy.bin")));
  EXPECT_EQ(ReadAllBytes(dir.File("copy.bin")), std::vector<uint8_t>(data.begin() + 3, data.begin() + 600003));
  EXPECT_FALSE(file.CopyToFile(dir.File("no/such/folder/copy.bin")));
}

// The files beside a target that a replacement may leave (it must leave none).
std::vector<std::string> NewFilesIn(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(e.path().filename().string());
  return left;
}

// A replacement takes the target's place only when ReplaceTarget puts it there; whatever else ends
// it leaves the target as it was and no new file. With a backup name, what stood under the target
// stays under that name too (a backup that stood there is replaced).
TEST(File, AReplacementTakesTheTargetsPlaceOnlyWhenPutThere) {
  TTempDir dir;
  const fs::path target = dir.Path() / "game.ked";
  WriteAllBytes(target.string(), {'o', 'l', 'd'});
  WriteAllBytes(dir.File("game.ked.bak"), {'b', 'a', 'k'});
  {
    TFile file;
    ASSERT_TRUE(file.CreateReplacement(target));
    EXPECT_EQ(file.GetFileName().parent_path(), dir.Path());
    EXPECT_EQ(file.WriteBytes("new", 3, false), 3u);
    EXPECT_EQ(ReadAllBytes(target.string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  EXPECT_EQ(ReadAllBytes(target.string()), (std::vector<uint8_t>{'o', 'l', 'd'})) << "ended without being put there";
  EXPECT_EQ(NewFilesIn(dir.Path()), std::vector<std::string>());
  {
    TFile file;
    ASSERT_TRUE(file.CreateReplacement(target));
    EXPECT_EQ(file.WriteBytes("new", 3, false), 3u);
    EXPECT_TRUE(file.Close());  // closed first, as a writer that finishes its text does
    std::string why;
    ASSERT_TRUE(file.ReplaceTarget(why, "game.ked.bak")) << why;
  }
  EXPECT_EQ(ReadAllBytes(target.string()), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(ReadAllBytes(dir.File("game.ked.bak")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(NewFilesIn(dir.Path()), std::vector<std::string>());
  // A target that is not there yet is made; no backup of nothing.
  TFile fresh;
  ASSERT_TRUE(fresh.CreateReplacement(dir.Path() / "fresh.ked"));
  EXPECT_EQ(fresh.WriteBytes("x", 1, false), 1u);
  std::string why;
  ASSERT_TRUE(fresh.ReplaceTarget(why, "fresh.ked.bak")) << why;
  EXPECT_EQ(ReadAllBytes(dir.File("fresh.ked")), (std::vector<uint8_t>{'x'}));
  EXPECT_FALSE(fs::exists(dir.File("fresh.ked.bak")));
  // No folder under the name: nothing is made, and the system's reason is kept. A folder, also at
  // the end of a link, is no file to replace: the link stays.
  TFile none;
  EXPECT_FALSE(none.CreateReplacement(dir.Path() / "no/such/folder/x.ked"));
  EXPECT_EQ(none.GetWriteErrorText(), "No such file or directory");
  fs::create_directory(dir.Path() / "folder");
  fs::create_directory_symlink("folder", dir.Path() / "folderlink");
  EXPECT_FALSE(none.CreateReplacement(dir.Path() / "folderlink"));
  EXPECT_EQ(none.GetWriteErrorText(), "Is a directory");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "folderlink"));
  EXPECT_EQ(NewFilesIn(dir.Path()), std::vector<std::string>());
}

// Writes past a file-size limit of 4096 bytes (in a child process of its own) fail as on a full
// disk: a replacement is not put in the target's place and says why, and a copy over a file keeps
// that file whole. Exit 0 when all held, else the number of the check that failed.
int WritesOverTheLimitFail(const fs::path& folder) {
  if (!PlatformLetOversizedWritesFail()) return 10;
  const rlimit limit{4096, 4096};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
  const std::vector<uint8_t> big(8192, 'k');
  TFile file;
  if (!file.CreateReplacement(folder / "game.ked")) return 1;
  file.WriteBytes(big.data(), 8192, false);
  std::string why;
  if (file.ReplaceTarget(why)) return 2;
  if (why != "File too large") return 3;
  if (ReadAllBytes((folder / "game.ked").string()) != std::vector<uint8_t>{'o', 'l', 'd'}) return 4;
  TFile source;
  if (!source.Open(folder / "big.bin")) return 5;
  if (source.CopyToFile(folder / "copy.bin")) return 6;
  if (ReadAllBytes((folder / "copy.bin").string()) != std::vector<uint8_t>{'o', 'l', 'd'}) return 7;
  return NewFilesIn(folder).empty() ? 0 : 8;
}

// Runs check on folder in a death test's child and ends the child with its result, having removed
// the folder (the child's own: it ends without its destructors).
void ExitWithCheck(int (*check)(const fs::path&), const fs::path& folder) {
  const int result = check(folder);
  std::error_code ec;
  fs::remove_all(folder, ec);
  _exit(result);
}

TEST(File, AWriteThatFailsLeavesTheTargetWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTempDir dir;
  WriteAllBytes(dir.File("game.ked"), {'o', 'l', 'd'});
  WriteAllBytes(dir.File("copy.bin"), {'o', 'l', 'd'});
  WriteAllBytes(dir.File("big.bin"), std::vector<uint8_t>(8192, 'b'));
  EXPECT_EXIT(ExitWithCheck(WritesOverTheLimitFail, dir.Path()), ::testing::ExitedWithCode(0), "");
}

// A target its user makes read-only while its replacement is written: the replacement is refused
// when it would get the target's owner and mode, with the system's reason, the new file gone and
// the target as it was. Run as an ordinary user (nobody, when the test runs as the superuser, who
// may write any file); exit 0 when all held, else the number of the check that failed.
int ARefusalAtTheEnd(const fs::path& folder) {
  const fs::path target = folder / "game.ked";
  if (geteuid() == 0 &&
      (chown(folder.c_str(), 65534, 65534) != 0 || chown(target.c_str(), 65534, 65534) != 0 ||
       setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
    return 10;
  TFile file;
  if (!file.CreateReplacement(target)) return 1;
  if (file.WriteBytes("new", 3, false) != 3) return 2;
  if (chmod(target.c_str(), 0444) != 0) return 3;
  std::string why;
  if (file.ReplaceTarget(why)) return 4;
  if (why != "Permission denied") return 5;
  if (ReadAllBytes(target.string()) != std::vector<uint8_t>{'o', 'l', 'd'}) return 6;
  return NewFilesIn(folder).empty() ? 0 : 7;
}

TEST(File, AReplacementOfAFileMadeReadOnlyMeanwhileIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTempDir dir;
  WriteAllBytes(dir.File("game.ked"), {'o', 'l', 'd'});
  EXPECT_EXIT(ExitWithCheck(ARefusalAtTheEnd, dir.Path()), ::testing::ExitedWithCode(0), "");
}

// A FIFO (as a device or a socket) under the target's name holds no file to cut short: it is
// written as it is, and nothing is put in its place.
TEST(File, AReplacementOfAFifoWritesIntoIt) {
  TTempDir dir;
  const fs::path fifo = dir.Path() / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  std::thread reader([&] { got = ReadAllBytes(fifo.string()); });
  {
    TFile file;
    const bool opened = file.CreateReplacement(fifo);
    EXPECT_TRUE(opened) << file.GetWriteErrorText();
    if (!opened) close(open(fifo.c_str(), O_WRONLY | O_CLOEXEC));  // lets the reader end
    EXPECT_EQ(file.WriteBytes("png", 3, false), opened ? 3u : 0u);
    std::string why;
    EXPECT_EQ(file.ReplaceTarget(why), opened) << why;
  }
  reader.join();
  EXPECT_EQ(got, (std::vector<uint8_t>{'p', 'n', 'g'}));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(NewFilesIn(dir.Path()), std::vector<std::string>());
}

// A name is taken as the system takes it: a ".." after a link counts from where the link leads,
// and a "~" that no shell expanded is a folder of that name. The file written is the file that
// every other call given the same name finds.
TEST(File, CreateNamesTheFileAsTheSystemDoes) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "top/~");
  fs::create_directories(dir.Path() / "other/sub");
  fs::create_directories(dir.Path() / "home");
  fs::create_directory_symlink("../other/sub", dir.Path() / "top/dirlink");
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path() / "top");
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", (dir.Path() / "home").c_str(), 1);
  struct Case {
    const char* name;
    const char* lands;  // below dir
    const char* notThere;
  } cases[] = {
      {"dirlink/../x.bin", "other/x.bin", "top/x.bin"},
      {"~/t.bin", "top/~/t.bin", "home/t.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFile file;
    ASSERT_TRUE(file.Create(c.name));
    EXPECT_EQ(file.GetFileName(), dir.Path() / "top" / c.name);
    EXPECT_EQ(file.WriteBytes("abc", 3, false), 3u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadAllBytes((dir.Path() / c.lands).string()), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_FALSE(fs::exists(dir.Path() / c.notThere));
  }
  fs::current_path(before);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

// A file made through a descriptor keeps the name it was made under, rewritten in no way; without
// a descriptor nothing is opened by that name.
TEST(File, CreateThroughADescriptorKeepsTheName) {
  TTempDir dir;
  const int fd = open(dir.File("made.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  TFile made;
  ASSERT_TRUE(made.Create("~/link/../made.bin", fd));
  EXPECT_EQ(made.GetFileName(), fs::path("~/link/../made.bin"));
  EXPECT_EQ(made.WriteBytes("abc", 3, false), 3u);
  EXPECT_TRUE(made.Close());
  EXPECT_EQ(ReadAllBytes(dir.File("made.bin")), (std::vector<uint8_t>{'a', 'b', 'c'}));
  TFile none;
  EXPECT_FALSE(none.Create(dir.File("none.bin"), -1));
  EXPECT_FALSE(fs::exists(dir.File("none.bin")));
}

TEST(File, PlainHeaderIsDeliveredInPlaceOfTheStoredBytes) {
  TTempDir dir;
  const auto data = RandomBytes(1000, 10);
  WriteAllBytes(dir.File("m.bin"), data);
  TFile file;
  ASSERT_TRUE(file.Open(dir.File("m.bin")));
  const std::vector<uint8_t> plain(300, 0xAB);
  file.SetPlainHeader(plain.data(), 300);
  std::vector<uint8_t> got(1000);
  EXPECT_EQ(file.Read(got.data(), 250), 250u);
  EXPECT_EQ(file.Read(got.data() + 250, 750), 750u);
  std::vector<uint8_t> want = data;
  std::fill(want.begin(), want.begin() + 300, 0xAB);
  EXPECT_EQ(got, want);
  file.Seek(299, 0);
  uint16_t two = 0;
  ASSERT_TRUE(file.ReadUInt16(two));
  EXPECT_EQ(two, (0xAB << 8) | data[300]);
}

TEST(File, ScrambleFileHeaderTwiceRestores) {
  TTempDir dir;
  const auto data = RandomBytes(1000, 11);
  WriteAllBytes(dir.File("m.kv001"), data);
  ASSERT_TRUE(ScrambleFileHeader(fs::path(dir.File("m.kv001")), L"movie"));
  auto once = ReadAllBytes(dir.File("m.kv001"));
  auto want = data;
  ScrambleBytes(want.data(), 300, L"movie", nullptr);
  EXPECT_EQ(once, want);
  ASSERT_TRUE(ScrambleFileHeader(std::wstring(L"") + fs::path(dir.File("m.kv001")).wstring(), L"movie"));
  EXPECT_EQ(ReadAllBytes(dir.File("m.kv001")), data);
  WriteAllBytes(dir.File("empty"), {});
  EXPECT_FALSE(ScrambleFileHeader(fs::path(dir.File("empty")), L"movie"));
  EXPECT_FALSE(ScrambleFileHeader(fs::path(dir.File("missing")), L"movie"));
}

TEST(File, ModificationTime) {
  TTempDir dir;
  WriteAllBytes(dir.File("f"), {1});
  ASSERT_TRUE(SetFileModificationTime(dir.File("f"), 1000000000, 250000000));
  const auto t = GetFileModificationTime(dir.File("f"));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count(), 1000000000250LL)
      << "to the fraction of a second";
  EXPECT_FALSE(GetFileModificationTime(dir.File("missing")).has_value());
}

TEST(File, PositionsBeyondFourGigabytes) {
  TTempDir dir;
  const std::string path = dir.File("sparse.bin");
  WriteAllBytes(path, {});
  const int64_t far = 4500000000LL;  // past 2^32: only 64-bit positions reach it
  fs::resize_file(path, static_cast<uintmax_t>(far));
  {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("tail", f);
    std::fclose(f);
  }
  TFile file;
  ASSERT_TRUE(file.OpenWindow(path, L"", far, 4));
  char text[5] = {0};
  EXPECT_EQ(file.Read(text, 4), 4u);
  EXPECT_STREQ(text, "tail");
  EXPECT_EQ(file.Tell(), far + 4);
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.GetLength(), far + 4);
  file.Seek(4, 2);
  EXPECT_EQ(file.Read(text, 4), 4u);
  EXPECT_STREQ(text, "tail");
}

/*
 * Tests for writing TComposedFile containers: entries from files and memory buffers are added,
 * written with a password and then read back with Open, OpenEntry and ReadEntryContent to compare
 * bytes, flags, offsets and sizes. Expected file sizes follow the layout that ContainerBytes.h
 * builds by hand: an 8-byte header, a directory with 6 bytes of markers plus 16 bytes per record,
 * the entry data, and, with a prefix file, a 7-byte trailer. Other tests check that failures,
 * exceptions and unusual target names leave neither a changed target nor a ".tmp-" file behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/EntryContent.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "baselib/Utilities.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// Converts a narrow test path to the wide form that AddFile and the entry names use, so it can be
// compared with them.
std::wstring W(const std::string& s) { return WideFromPath(fs::path(s)); }

std::vector<uint8_t> Bytes(const TMemoryBuffer& b) {
  // An empty buffer gives an empty vector without reading GetData at all.
  return b.GetSize() ? std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize()) : std::vector<uint8_t>();
}

// A small PNG-like file: signature, IHDR length and type, width 640, height 480, the rest.
std::vector<uint8_t> PngLike() {
  // The fields after the signature begin at byte 16, which is where
  // PngHeaderFieldsKeyedByTheFileName compares scrambled bytes.
  auto bytes = BytesFromHex("89504e470d0a1a0a 0000000d 49484452 00000280 000001e0 0806000000");
  const auto tail = RandomBytes(200, 77);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Failures here are non-fatal EXPECTs, so the caller still gets a vector; it is empty on failure
// and the caller's comparison fails as well.
std::vector<uint8_t> EntryContent(const TComposedFile& c, int32_t index, const std::wstring& name) {
  TFile f;
  EXPECT_TRUE(c.OpenEntry(f, name, index));
  TMemoryBuffer out;
  EXPECT_TRUE(ReadEntryContent(f, out)) << index;
  return Bytes(out);
}

// The new files beside targets (".tmp-" in their names) that lie anywhere below root.
std::vector<std::string> TemporaryFilesBelow(const fs::path& root) {
  std::vector<std::string> found;
  // The default iterator does not descend into directory links, so a file reached through one is
  // found only by its real folder.
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

// A container of one buffer entry, written to target; the entry's name goes into entryName.
bool WriteOneEntry(const std::string& target, const std::vector<uint8_t>& data, std::wstring& entryName,
                   std::ostream* listing = nullptr) {
  TComposedFile c;
  // A savegame has an empty extension, so the target name is used exactly as given.
  c.Reset(-1, kContainerSavegame, true);
  TMemoryBuffer state;
  state.Append(data.data(), static_cast<uint32_t>(data.size()));
  // Adding the entry stops the chain on failure, so WriteToDisk runs only once the entry is in.
  return c.AddBuffer(state, L"state.xml", entryName, 0) && c.WriteToDisk(target, L"pw", listing);
}

// Puts the working folder and HOME back as they were.
class TKeepWorkingFolderAndHome {
 public:
  TKeepWorkingFolderAndHome() : m_folder(fs::current_path()) {
    // A missing HOME is remembered as an empty optional, so that the destructor can remove HOME
    // rather than set it to an empty string.
    if (const char* home = std::getenv("HOME")) m_home = home;
  }
  ~TKeepWorkingFolderAndHome() {
    fs::current_path(m_folder);
    if (m_home) setenv("HOME", m_home->c_str(), 1);
    else unsetenv("HOME");
  }

 private:
  fs::path m_folder;
  std::optional<std::string> m_home;
};

// A listing whose stream buffer throws std::bad_alloc, as a full memory would, when the text
// written to it holds trigger; its stream passes the exception on (badbit is among its exceptions).
class TThrowingListing : public std::streambuf {
 public:
  explicit TThrowingListing(std::string trigger) : m_trigger(std::move(trigger)) {}

 protected:
  // Output arrives in chunks, and a chunk that contains the trigger throws; any other chunk is
  // accepted whole and thrown away.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (std::string_view(text, static_cast<size_t>(count)).find(m_trigger) != std::string_view::npos)
      throw std::bad_alloc();
    return count;
  }
  // Single characters are accepted as well, so only xsputn can fail.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }

 private:
  std::string m_trigger;
};

}  // namespace

TEST(ComposedFileWriter, EmptyContainerWithPasswordAbc) {
  TTempDir dir;
  TComposedFile c;
  c.Reset(-1, kContainerSavegame, true);
  ASSERT_TRUE(c.WriteToDisk(dir.File("empty.dat"), L"abc"));
  // A container with no entries is 14 bytes, 28 hex digits: the 8-byte header and a directory that
  // holds only its two 3-byte markers.
  EXPECT_EQ(HexOf(ReadAllBytes(dir.File("empty.dat"))), "4b45533300000000717462747b74");
}

TEST(ComposedFileWriter, EntryNamesAndExtensions) {
  TComposedFile c;
  c.Reset(-1, kContainerMain, true);
  // The name is the extension followed by the kind letter, the group in three digits (-1 gives
  // "-01") and the index in five digits, each ended by '#'.
  EXPECT_EQ(L"D:/game/pictures/bg." + c.GetEntryName(L"png", 42), L"D:/game/pictures/bg.png#k#-01#00042#");
  c.Reset(3, kContainerScenes, true);
  EXPECT_EQ(c.GetEntryName(L"png", 7), L"png#s#003#00007#");
  c.Reset(12, kContainerInterfaces, true);
  EXPECT_EQ(c.GetEntryName(L"png", 3), L"png#i#012#00003#");

  struct Case {
    int32_t kind, group;
    std::wstring extension;
  } cases[] = {{kContainerMain, -1, L"kes"},       {kContainerMain, 4, L"kes"},       {kContainerScenes, -1, L"ks"},
               {kContainerScenes, 2, L"ks002"},    {kContainerCharacters, 11, L"kc011"}, {kContainerMovies, 3, L"kv003"},
               {kContainerSavegame, -1, L""},      {kContainerInterfaces, 0, L"ki000"},  {kContainerGameParts, 5, L"ko"},
               {9, -1, L""}};
  for (const auto& k : cases) {
    c.Reset(k.group, k.kind, true);
    EXPECT_EQ(c.GetExtension(), k.extension) << k.kind << " " << k.group;
  }
  std::vector<std::wstring> list;
  c.Reset(2, kContainerScenes, true);
  EXPECT_TRUE(c.AddComposedFile(L"out/game.kes", list));
  EXPECT_FALSE(c.AddComposedFile(L"out/", list));
  // The path's extension is replaced with the one for scenes group 2; "out/" has no file name and
  // adds nothing to the list.
  EXPECT_EQ(list, std::vector<std::wstring>{L"out/game.ks002"});
}

TEST(ComposedFileWriter, TargetExtensionFollowsTheKind) {
  TTempDir dir;
  TComposedFile c;
  c.Reset(-1, kContainerSavegame, true);
  ASSERT_TRUE(c.WriteToDisk(dir.File("savegame07.dat"), L"pw"));
  EXPECT_TRUE(fs::exists(dir.File("savegame07.dat")));
  c.Reset(2, kContainerScenes, true);
  // The savegame's empty extension left "savegame07.dat" as it was, while the scenes kind appends
  // ".ks002".
  ASSERT_TRUE(c.WriteToDisk(dir.File("parts/game"), L"pw"));  // the missing folder is made
  EXPECT_TRUE(fs::exists(dir.File("parts/game.ks002")));
}

TEST(ComposedFileWriter, FilesAndBuffersLieBackToBack) {
  TTempDir dir;
  const auto a = RandomBytes(1000, 1), b = RandomBytes(5000, 2);
  WriteAllBytes(dir.File("a.png"), a);
  WriteAllBytes(dir.File("b.ogg"), b);
  TComposedFile c;
  c.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring n1, n2, n3, n4;
  ASSERT_TRUE(c.AddFile(W(dir.File("a.png")), n1, names, 0));
  ASSERT_TRUE(c.AddFile(W(dir.File("b.ogg")), n2, names, kEntryCompressed | kEntryScrambled));
  // The same path with the same name map gives back the earlier entry, which is why the count
  // below is 3 rather than 4.
  ASSERT_TRUE(c.AddFile(W(dir.File("a.png")), n3, names, 0));  // already stored: the same entry
  TMemoryBuffer state;
  state.AppendString("<SaveGame/>");
  ASSERT_TRUE(c.AddBuffer(state, L"state.xml", n4, 0));
  EXPECT_EQ(n1, W(dir.File("a.png#k#-01#00000#")));
  EXPECT_EQ(n2, W(dir.File("b.ogg#k#-01#00001#")));
  EXPECT_EQ(n3, n1);
  EXPECT_EQ(n4, L"state.xml#k#-01#00002#");
  EXPECT_EQ(c.GetEntryCount(), 3);

  std::ostringstream listing;
  ASSERT_TRUE(c.WriteToDisk(dir.File("game.kes"), L"pw", &listing));
  // The listing opens with a "Container '<path>'" line followed by a rule of 80 dashes.
  EXPECT_NE(listing.str().find("Container '" + dir.File("game.kes") + "'\n" + std::string(80, '-')), std::string::npos);
  EXPECT_NE(listing.str().find(dir.File("b.ogg") + "\n"), std::string::npos);
  // Offsets: 0, then the previous offset plus the previous stored size.
  EXPECT_EQ(c.GetEntry(0)->offset, 0);
  // Entry 0 is stored as it is, so the second entry starts right after its 1000 bytes.
  EXPECT_EQ(c.GetEntry(1)->offset, 1000);
  EXPECT_EQ(c.GetEntry(2)->offset, 1000 + c.GetEntry(1)->storedSize);
  EXPECT_EQ(c.GetEntry(1)->rawSize, 5000);

  TComposedFile r;
  ASSERT_TRUE(r.Open(dir.File("game.kes"), L"pw", -1));
  ASSERT_EQ(r.GetEntryCount(), 3);
  EXPECT_EQ(r.GetEntry(1)->flags, kEntryCompressed | kEntryScrambled);
  EXPECT_EQ(EntryContent(r, 0, n1), a);
  EXPECT_EQ(EntryContent(r, 1, n2), b);
  const std::string xml = "<SaveGame/>";
  EXPECT_EQ(EntryContent(r, 2, n4), std::vector<uint8_t>(xml.begin(), xml.end()));
  // 14 bytes of header and markers, 16 bytes per directory record, the plain 1000-byte file, the
  // stored size of the compressed file, and the 11 characters of "<SaveGame/>".
  EXPECT_EQ(fs::file_size(dir.File("game.kes")), static_cast<uintmax_t>(14 + 3 * 16 + 1000 + r.GetEntry(1)->storedSize + 11));
  // No temporary file is left beside the target.
  int files = 0;
  // Only the test folder itself is searched, because the target lies directly in it.
  for (const auto& e : fs::directory_iterator(dir.Path())) files += e.path().filename().string().find(".tmp-") != std::string::npos;
  EXPECT_EQ(files, 0);
}

TEST(ComposedFileWriter, WithoutHeaderOnlyTheData) {
  TTempDir dir;
  const auto movie = RandomBytes(2000, 3);
  WriteAllBytes(dir.File("intro.ogv"), movie);
  TComposedFile c;
  c.Reset(3, kContainerMovies, false);
  TComposedNameMap names;
  std::wstring name;
  ASSERT_TRUE(c.AddFile(W(dir.File("intro.ogv")), name, names, kEntryHeaderScrambled));
  ASSERT_TRUE(c.WriteToDisk(dir.File("game"), L"movie"));
  auto want = movie;
  // Without a header the file holds only the entry data, so the expected bytes are the movie with
  // just its first 300 bytes scrambled with the password.
  ScrambleBytes(want.data(), 300, L"movie", nullptr);
  EXPECT_EQ(ReadAllBytes(dir.File("game.kv003")), want);
}

TEST(ComposedFileWriter, PrefixFileAndTrailer) {
  TTempDir dir;
  const auto prefix = RandomBytes(4321, 4), payload = RandomBytes(100, 5);
  WriteAllBytes(dir.File("player.exe"), prefix);
  WriteAllBytes(dir.File("data.bin"), payload);
  TComposedFile c;
  c.Reset(-1, kContainerSavegame, true);
  c.SetPrefixFile(dir.File("player.exe"));
  TComposedNameMap names;
  std::wstring name;
  ASSERT_TRUE(c.AddFile(W(dir.File("data.bin")), name, names, kEntryScrambled));
  ASSERT_TRUE(c.WriteToDisk(dir.File("game.exe"), L"pw"));
  const auto out = ReadAllBytes(dir.File("game.exe"));
  // 4321 prefix bytes, the 8-byte header, a 22-byte directory (6 bytes of markers plus one 16-byte
  // record), the 100 payload bytes and a 7-byte trailer.
  ASSERT_EQ(out.size(), 4321u + 8 + 22 + 100 + 7);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4321), prefix);
  EXPECT_EQ(std::string(out.begin() + 4321, out.begin() + 4325), "KES3");
  // The trailer holds the prefix length as a big-endian 32-bit value followed by "COM", so a
  // reader can find where the container starts.
  EXPECT_EQ(ReadUInt32BE(out.data() + out.size() - 7), 4321u);
  EXPECT_EQ(std::string(out.end() - 3, out.end()), "COM");
  TComposedFile r;
  ASSERT_TRUE(r.Open(dir.File("game.exe"), L"pw", -1));
  EXPECT_EQ(EntryContent(r, 0, name), payload);
}

TEST(ComposedFileWriter, PngHeaderFieldsKeyedByTheFileName) {
  TTempDir dir;
  const auto png = PngLike();
  WriteAllBytes(dir.File("Hero.png"), png);
  WriteAllBytes(dir.File("tiny.png"), {1, 2, 3});
  TComposedFile c;
  c.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring hero, tiny, zipped;
  ASSERT_TRUE(c.AddFile(W(dir.File("Hero.png")), hero, names, kEntryPngHeaderScrambled));
  ASSERT_TRUE(c.AddFile(W(dir.File("tiny.png")), tiny, names, kEntryPngHeaderScrambled));
  TComposedNameMap other;
  // A fresh name map makes the same file a new entry, this time compressed.
  ASSERT_TRUE(c.AddFile(W(dir.File("Hero.png")), zipped, other, kEntryPngHeaderScrambled | kEntryCompressed));
  TLogCapture cap;
  ASSERT_TRUE(c.WriteToDisk(dir.File("game.kes"), L"pw"));
  EXPECT_TRUE(cap.Contains(kLogError, "Failed to read png file '" + dir.File("tiny.png") +
                                          "'. Cannot encrypt header of png file in container."));
  EXPECT_TRUE(cap.Contains(kLogWarning, "is not scrambled in a compressed entry"));

  TComposedFile r;
  ASSERT_TRUE(r.Open(dir.File("game.kes"), L"pw", -1));
  EXPECT_EQ(r.GetEntry(0)->flags, kEntryPngHeaderScrambled);
  // The 3-byte file is too short to hold the header fields, so it is stored unchanged and the flag
  // is dropped, after the error logged above.
  EXPECT_EQ(r.GetEntry(1)->flags, 0);                 // too short: stored as it is
  // The PNG flag is dropped when the entry is compressed, which the warning above reports.
  EXPECT_EQ(r.GetEntry(2)->flags, kEntryCompressed);  // the compressed stream stays whole
  TMemoryFile stored;
  ASSERT_TRUE(r.GetMemoryFile(stored, hero, 0));
  auto fields = std::vector<uint8_t>(png.begin() + 16, png.begin() + 24);
  // Bytes 16 to 24 are the width and height fields, scrambled with the file name without its
  // extension as the key.
  ScrambleBytes(fields.data(), 8, L"Hero", nullptr);
  EXPECT_EQ(std::vector<uint8_t>(stored.GetBuffer() + 16, stored.GetBuffer() + 24), fields);
  EXPECT_EQ(EntryContent(r, 0, hero), png);
  EXPECT_EQ(EntryContent(r, 2, zipped), png);
}

TEST(ComposedFileWriter, BufferFlagsThatAreNotAppliedAreNotRecorded) {
  TTempDir dir;
  const auto data = RandomBytes(400, 6);
  TComposedFile c;
  c.Reset(-1, kContainerSavegame, true);
  TMemoryBuffer b1, b2;
  b1.Append(data.data(), 400);
  b2.Append(data.data(), 400);
  std::wstring n1, n2;
  ASSERT_TRUE(c.AddBuffer(b1, L"a.bin", n1, kEntryChunkCompressed | kEntryHeaderScrambled | kEntryScrambled));
  ASSERT_TRUE(c.AddBuffer(b2, L"b.bin", n2, kEntryCompressed | kEntryPngHeaderScrambled));
  ASSERT_TRUE(c.WriteToDisk(dir.File("s.dat"), L"pw"));
  TComposedFile r;
  ASSERT_TRUE(r.Open(dir.File("s.dat"), L"pw", -1));
  // ChunkCompressed and HeaderScrambled are dropped for buffers and only Scrambled remains,
  // matching the test's name.
  EXPECT_EQ(r.GetEntry(0)->flags, kEntryScrambled);
  // PngHeaderScrambled is dropped here as well and Compressed is kept.
  EXPECT_EQ(r.GetEntry(1)->flags, kEntryCompressed);
  EXPECT_EQ(EntryContent(r, 0, n1), data);
  EXPECT_EQ(EntryContent(r, 1, n2), data);
}

TEST(ComposedFileWriter, FailuresLeaveTheTargetAlone) {
  TTempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const std::string target = dir.File("savegame01.dat");
  auto freshContainer = [&](TComposedFile& c, const char* source, size_t size) {
    WriteAllBytes(dir.File(source), RandomBytes(size, 9));
    c.Reset(-1, kContainerSavegame, true);
    TComposedNameMap names;
    std::wstring name;
    EXPECT_TRUE(c.AddFile(W(dir.File(source)), name, names, 0));
  };
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string message;
  };
  // Each case changes the source after AddFile has recorded its 500 bytes, so the problem is found
  // only while WriteToDisk runs.
  const Case cases[] = {
      {"source removed", [&] { fs::remove(dir.File("src.bin")); }, "Failed to paste file"},
      {"source grew", [&] { WriteAllBytes(dir.File("src.bin"), RandomBytes(600, 1)); }, "has 600 bytes now and had 500"},
      {"source shrank", [&] { WriteAllBytes(dir.File("src.bin"), RandomBytes(10, 1)); }, "has 10 bytes now and had 500"},
  };
  for (const auto& k : cases) {
    WriteAllBytes(target, old);
    TComposedFile c;
    freshContainer(c, "src.bin", 500);
    k.spoil();
    TLogCapture cap;
    EXPECT_FALSE(c.WriteToDisk(target, L"pw")) << k.what;
    EXPECT_TRUE(cap.Contains(kLogError, k.message)) << k.what << "\n" << cap.Dump();
    EXPECT_EQ(ReadAllBytes(target), old) << k.what;
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.Path())) (void)e, ++entries;
    // The folder should hold only the target and src.bin, or just the target once the source is
    // removed; any extra file would be one left behind by the write.
    EXPECT_EQ(entries, k.what == std::string("source removed") ? 1u : 2u) << k.what;  // no temporary file left
  }

  // A target whose folder cannot be written (a file stands where the folder should be).
  WriteAllBytes(dir.File("blocker"), {1});
  TComposedFile c;
  freshContainer(c, "src.bin", 50);
  TLogCapture cap;
  // "blocker" is a file, so the folder for the target cannot be created.
  EXPECT_FALSE(c.WriteToDisk(dir.File("blocker/save.dat"), L"pw"));
  EXPECT_TRUE(cap.Contains(kLogError, "Failed to create composed file"));

  // Missing sources and names without a name part are not added.
  TComposedNameMap names;
  std::wstring name = L"unchanged";
  EXPECT_FALSE(c.AddFile(W(dir.File("missing.png")), name, names, 0));
  EXPECT_TRUE(cap.Contains(kLogWarning, "Failed to load file '" + dir.File("missing.png") + "'. File was not added."));
  // A path ending in '/' has no name part, so nothing is added and the output name keeps its old
  // value.
  EXPECT_FALSE(c.AddFile(W(dir.Path().string()) + L"/", name, names, 0));
  EXPECT_EQ(name, L"unchanged");
}

TEST(ComposedFileWriter, FilesLargerThanTheFormatAreNotAdded) {
  TTempDir dir;
  WriteAllBytes(dir.File("huge.bin"), {});
  // 3000000000 is above 2147483647, the largest entry size, so AddFile must refuse the file.
  fs::resize_file(dir.File("huge.bin"), 3000000000ULL);  // sparse: nothing is written
  TComposedFile c;
  c.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring name;
  TLogCapture cap;
  EXPECT_FALSE(c.AddFile(W(dir.File("huge.bin")), name, names, 0));
  EXPECT_TRUE(cap.Contains(kLogWarning, "A container entry holds at most 2147483647 bytes"));
  EXPECT_EQ(c.GetEntryCount(), 0);
}

// The container goes where its name leads as it was given, and the new file beside it is made,
// checked and renamed in that one folder: a link followed by ".." leads into the link target's
// parent (not where the name read without the link would), a "~" the shell left alone is a folder
// of that name (made as the target's missing folder is), and a folder's name in another letter
// case is another folder. Each write succeeds, the container holds the data, and no new file is
// left beside it.
TEST(ComposedFileWriter, WritesWhereTheNameLeadsAndLeavesNoNewFile) {
  TTempDir dir;
  const fs::path root = dir.Path();
  fs::create_directories(root / "a");
  fs::create_directories(root / "other/sub");
  // The link is relative to root/a, so "a/dirlink/.." resolves to root/other, while the name read
  // without the link would point to root/a.
  fs::create_directory_symlink("../other/sub", root / "a/dirlink");
  fs::create_directories(root / "home");
  fs::create_directories(root / "Saves");
  TKeepWorkingFolderAndHome keep;
  setenv("HOME", (root / "home").c_str(), 1);
  // Relative targets such as "dirlink/../relative.kes" and "~/tilde.kes" are resolved from root/a,
  // and HOME points elsewhere so that a "~" taken as the home folder would show up in root/home.
  fs::current_path(root / "a");
  const struct {
    const char* what;
    std::string target;
    fs::path written;  // where the container must be
    fs::path notThere;  // where a rewritten name would have put it
  } cases[] = {
      {"plain", (root / "plain.kes").string(), root / "plain.kes", {}},
      {"a link and '..'", (root / "a/dirlink/../linked.kes").string(), root / "other/linked.kes",
       root / "a/linked.kes"},
      {"a relative link and '..'", "dirlink/../relative.kes", root / "other/relative.kes", root / "a/relative.kes"},
      {"a literal '~'", "~/tilde.kes", root / "a/~/tilde.kes", root / "home/tilde.kes"},
      {"another letter case of a folder", (root / "saves/case.kes").string(), root / "saves/case.kes",
       root / "Saves/case.kes"},
  };
  // Each case gets its own seed, so one case's data cannot pass for another's.
  uint32_t seed = 20;
  for (const auto& k : cases) {
    const auto data = RandomBytes(3000, ++seed);
    TLogCapture cap;
    std::wstring entry;
    EXPECT_TRUE(WriteOneEntry(k.target, data, entry)) << k.what << "\n" << cap.Dump();
    TComposedFile r;
    EXPECT_TRUE(r.Open(k.written, L"pw", -1)) << k.what << ": nothing at " << k.written;
    // Reading the entry only when exactly one was found keeps a failed Open from indexing past the
    // directory.
    if (r.GetEntryCount() == 1) {
      EXPECT_EQ(EntryContent(r, 0, entry), data) << k.what;
    }
    if (!k.notThere.empty()) {
      EXPECT_FALSE(fs::exists(k.notThere)) << k.what;
    }
    EXPECT_EQ(TemporaryFilesBelow(root), std::vector<std::string>{}) << k.what;
  }
}

// An exception on the way (here from the caller's listing, as the first entry is listed) leaves
// neither the new file nor a changed target behind.
TEST(ComposedFileWriter, AnExceptionWhileWritingLeavesNoNewFile) {
  TTempDir dir;
  const std::string target = dir.File("savegame02.dat");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteAllBytes(target, old);
  TThrowingListing buffer("state.xml");
  std::ostream listing(&buffer);
  // Without badbit among the exceptions the stream would take the bad_alloc and only set its
  // state, so the write would not be interrupted.
  listing.exceptions(std::ios::badbit);
  std::wstring entry;
  // "state.xml" is in the name of the only entry, so the throw comes as that entry is listed,
  // partway through WriteToDisk.
  EXPECT_THROW(WriteOneEntry(target, RandomBytes(100, 3), entry, &listing), std::bad_alloc);
  EXPECT_EQ(ReadAllBytes(target), old);
  EXPECT_EQ(TemporaryFilesBelow(dir.Path()), std::vector<std::string>{});
}

/*
 * Tests drive the static TComposedFileManager through containers that TComposedFile writes into a
 * temporary folder. Each entry's bytes are its own tag text, so a lookup proves which container
 * answered it. The fixture shuts the manager down before and after each test, so no container
 * opened by one test is seen by the next. The tests cover how entry names of the form
 * "name#kind#group#index#" are parsed and resolved, how a plain game reads disk files, how movie
 * files are read, extraction, and lookups made from a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "platform/Folders.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// Converts a path to the wide-string form that the manager and TComposedFile take names in.
std::wstring W(const fs::path& p) { return WideFromPath(p); }

// A game on disk: game.kes, two scene parts, one character part, a game-parts container and a
// movie part file. Each container holds entries whose bytes say where they come from.
class ComposedFileManagerTest : public ::testing::Test {
 protected:
  // The manager's state is static and shared by every test. Shutting it down here clears anything
  // a failed assertion in an earlier test left open.
  void SetUp() override { TComposedFileManager::Shutdown(); }
  void TearDown() override { TComposedFileManager::Shutdown(); }

  // Writes a container of the kind and group with `count` entries "<tag><i>"; returns entry names.
  std::vector<std::wstring> Write(int32_t kind, int32_t group, const std::string& tag, int count,
                                  const std::string& target) {
    TComposedFile c;
    // The container starts empty and carries the kind and group that WriteToDisk later uses to
    // name its file.
    c.Reset(group, kind, true);
    TComposedNameMap names;
    std::vector<std::wstring> entryNames;
    for (int i = 0; i < count; ++i) {
      const std::string text = tag + std::to_string(i);
      // Each entry's source file is named after its text. For example, tag "main" with i = 2 gives
      // src/main2.txt, holding the five bytes "main2".
      const fs::path src = m_dir.Path() / "src" / (text + ".txt");
      fs::create_directories(src.parent_path());
      WriteAllBytes(src.string(), std::vector<uint8_t>(text.begin(), text.end()));
      std::wstring name;
      // AddFile returns the entry name that later lookups must use. All entries of one container
      // share the same name map.
      EXPECT_TRUE(c.AddFile(W(src), name, names, 0));
      entryNames.push_back(name);
    }
    // The target is a base name, so a part kind gets its extension (and a group suffix) added. The
    // movie test shows this: group 3 written to "movies" is read back as movies.kv003.
    EXPECT_TRUE(c.WriteToDisk(m_dir.File(target), L"pw"));
    return entryNames;
  }

  std::string Text(const std::wstring& fileName) {
    TMemoryFile m;
    if (!TComposedFileManager::GetMemoryFile(m, fileName)) return "<none>";
    return std::string(m.GetBuffer(), m.GetBuffer() + m.GetLength());
  }

  void OpenGame(int32_t sceneCount = 2) {
    // The main container must be open before OpenPartContainers, which does nothing for a game
    // that has none.
    m_main = Write(kContainerMain, -1, "main", 3, "game.kes");
    m_scenes0 = Write(kContainerScenes, 0, "sceneA", 2, "game");
    m_scenes1 = Write(kContainerScenes, 1, "sceneB", 2, "game");
    m_chars = Write(kContainerCharacters, -1, "char", 1, "game");
    m_parts = Write(kContainerGameParts, -1, "part", 1, "game");
    ASSERT_TRUE(TComposedFileManager::OpenGameContainer(m_dir.File("game.kes"), L"pw"));
    // Each count precedes its base name. With sceneCount 2, scene groups 0 and 1 are looked for
    // under game.ks.
    TComposedFileManager::OpenPartContainers(L"pw", 1, m_dir.File("game.ko"), sceneCount, m_dir.File("game.ks"), 1,
                                             m_dir.File("game.kc"), 0, m_dir.File("game.ki"), 1,
                                             m_dir.File("movies.kv"));
  }

  TTempDir m_dir;
  std::vector<std::wstring> m_main, m_scenes0, m_scenes1, m_chars, m_parts;
};

}  // namespace

// Example: "bg.png#s#003#00007#" yields kind 1 (letter s), group 3, index 7, and "-01" yields
// group -1. The part before the first field may be a path or empty. Refused names include an
// unknown letter, a missing final '#', a space or non-ASCII digits in place of digits, and a name
// lacking a field.
TEST_F(ComposedFileManagerTest, ParseEntryName) {
  struct Case {
    std::wstring name;
    bool ok;
    int32_t kind, group, index;
  } cases[] = {
      {L"D:/game/bg.png#k#-01#00042#", true, 0, -1, 42},
      {L"x#k#-01#00042#", true, 0, -1, 42},
      {L"#k#-01#00042#", true, 0, -1, 42},
      {L"bg.png#s#003#00007#", true, 1, 3, 7},
      {L"a#c#000#00000#", true, 2, 0, 0},
      {L"a#m#-01#00003#", true, 3, -1, 3},
      {L"a#g#-01#00001#", true, 4, -1, 1},
      {L"a#i#012#00003#", true, 5, 12, 3},
      {L"a#o#-01#99999#", true, 6, -1, 99999},
      {L"bg.png#x#-01#00042#", false, 0, 0, 0},
      {L"abc#", false, 0, 0, 0},
      {L"k#-01#00042#", false, 0, 0, 0},
      {L"bg.png#k#-01#0004x#", false, 0, 0, 0},
      {L"bg.png#k# 01#00042#", false, 0, 0, 0},
      {L"bg.png#k#-01#00042", false, 0, 0, 0},
      {L"bg.png#k#\u0661\u0662\u0663#00042#", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TParsedEntryName p;
    // The name is narrowed one character at a time so a failure message can print it.
    ASSERT_EQ(TComposedFileManager::ParseEntryName(c.name, p), c.ok) << std::string(c.name.begin(), c.name.end());
    if (!c.ok) continue;
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.group, c.group);
    EXPECT_EQ(p.index, c.index);
  }
}

TEST_F(ComposedFileManagerTest, EntriesResolveToTheirContainers) {
  OpenGame();
  EXPECT_TRUE(TComposedFileManager::IsContainerGame());
  // The game container holds only the three main entries. Part entries live in their own files.
  EXPECT_EQ(TComposedFileManager::GetGameContainer().GetEntryCount(), 3);
  EXPECT_EQ(Text(m_main[2]), "main2");
  EXPECT_EQ(Text(m_scenes0[1]), "sceneA1");
  EXPECT_EQ(Text(m_scenes1[0]), "sceneB0");
  EXPECT_EQ(Text(m_chars[0]), "char0");
  EXPECT_EQ(Text(m_parts[0]), "part0");

  // Group 3 of two scene parts, and group -1 with two parts: no container.
  TLogCapture cap;
  // There are only two scene parts (groups 0 and 1), so group 3 finds nothing. Group -1 with two
  // parts is ambiguous, and that case is logged.
  EXPECT_EQ(Text(L"bg.png#s#003#00007#"), "<none>");
  EXPECT_EQ(Text(L"bg.png#s#-01#00000#"), "<none>");
  EXPECT_TRUE(cap.Contains(kLogError, "Could not find container for file 'bg.png#s#-01#00000#'"));
  // The only character part answers group -1.
  TParsedEntryName p;
  ASSERT_TRUE(TComposedFileManager::ParseEntryName(L"x#c#-01#00000#", p));
  // With a count of one, group -1 maps to the only character part. The 'i' kind was opened with
  // count 0, so it has none.
  EXPECT_NE(TComposedFileManager::GetContainer(p), nullptr);
  ASSERT_TRUE(TComposedFileManager::ParseEntryName(L"x#i#-01#00000#", p));
  EXPECT_EQ(TComposedFileManager::GetContainer(p), nullptr);

  // Movies have no container: the manager gives the part file name instead.
  cap.Clear();
  EXPECT_EQ(Text(L"movie#m#-01#00003#"), "<none>");
  EXPECT_TRUE(cap.Contains(kLogError, "Could not find container for file 'movie#m#-01#00003#'"));
  fs::path movie;
  ASSERT_TRUE(TComposedFileManager::GetMovieFileName(L"movie#m#-01#00003#", movie));
  // The movie file name is the base name plus the entry index as three digits: index 3 gives
  // movies.kv003.
  EXPECT_EQ(movie, fs::path(m_dir.File("movies.kv003")));
  EXPECT_FALSE(TComposedFileManager::GetMovieFileName(m_main[0], movie));

  TFile f;
  ASSERT_TRUE(TComposedFileManager::OpenFile(f, m_scenes1[1]));
  EXPECT_EQ(f.GetName(), m_scenes1[1]);
  // Seven bytes, the length of "sceneB1".
  EXPECT_EQ(f.GetLength(), 7);
  EXPECT_FALSE(TComposedFileManager::OpenFile(f, L"x#s#005#00000#"));
  EXPECT_FALSE(TComposedFileManager::OpenFile(f, L""));

  // From a container, any name with "#" exists and plain names do not, even when on disk.
  WriteAllBytes(m_dir.File("file.ogg"), {1});
  // With a container game, existence is decided by the name's form alone, not by the disk.
  EXPECT_TRUE(TComposedFileManager::FileExists(L"anything#"));
  EXPECT_FALSE(TComposedFileManager::FileExists(W(m_dir.File("file.ogg"))));

  // Freed part containers find nothing; the main container stays.
  TComposedFileManager::FreePartContainers();
  EXPECT_EQ(Text(m_scenes0[0]), "<none>");
  EXPECT_EQ(Text(m_main[0]), "main0");
  EXPECT_EQ(Text(m_parts[0]), "part0");
}

TEST_F(ComposedFileManagerTest, PartFilesOpenByTheirNumberedNames) {
  Write(kContainerScenes, 2, "sceneC", 1, "game");
  // The extra scene part written first lets three scene groups open, the third as group 2.
  OpenGame(3);
  EXPECT_EQ(Text(L"x#s#002#00000#"), "sceneC0");
  // One scene part is opened under its own name.
  TComposedFileManager::Shutdown();
  Write(kContainerScenes, -1, "single", 1, "one");
  Write(kContainerMain, -1, "main", 1, "one.kes");
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(m_dir.File("one.kes"), L"pw"));
  // The game names its part file in other letters than the disk has it.
  TComposedFileManager::OpenPartContainers(L"pw", 0, "", 1, m_dir.File("ONE.KS"), 0, "", 0, "", 0, "");
  // A single scene part answers both group -1 and group 0.
  EXPECT_EQ(Text(L"x#s#-01#00000#"), "single0");
  EXPECT_EQ(Text(L"x#s#000#00000#"), "single0");
}

TEST_F(ComposedFileManagerTest, APlainGameReadsDiskFiles) {
  WriteAllBytes(m_dir.File("game.ked"), {'<', 'x', '/', '>'});
  TLogCapture cap;
  // A file that is not a container leaves the game plain, with an error logged.
  EXPECT_FALSE(TComposedFileManager::OpenGameContainer(m_dir.File("game.ked"), L"pw"));
  EXPECT_TRUE(cap.Contains(kLogError, "is not a composed file."));
  EXPECT_FALSE(TComposedFileManager::IsContainerGame());
  Write(kContainerScenes, -1, "s", 1, "game");
  TComposedFileManager::OpenPartContainers(L"pw", 0, "", 1, m_dir.File("game.ks"), 0, "", 0, "", 0, "");
  EXPECT_EQ(Text(L"x#s#-01#00000#"), "<none>");  // nothing is opened for a plain game

  // Disk files arrive with a terminating zero.
  WriteAllBytes(m_dir.File("ten.bin"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  WriteAllBytes(m_dir.File("empty.bin"), {});
  TMemoryFile m;
  ASSERT_TRUE(TComposedFileManager::GetMemoryFile(m, W(m_dir.File("ten.bin"))));
  ASSERT_EQ(m.GetLength(), 11);
  EXPECT_EQ(m.GetBuffer()[9], 10);
  EXPECT_EQ(m.GetBuffer()[10], 0);
  // Disk lookups ignore letter case: EMPTY.BIN finds empty.bin, and its memory copy is just the
  // terminating zero.
  ASSERT_TRUE(TComposedFileManager::GetMemoryFile(m, W(m_dir.File("EMPTY.BIN"))));
  EXPECT_EQ(m.GetLength(), 1);
  EXPECT_EQ(m.GetBuffer()[0], 0);
  cap.Clear();
  EXPECT_FALSE(TComposedFileManager::GetMemoryFile(m, W(m_dir.File("missing.bin"))));
  EXPECT_TRUE(cap.Contains(kLogError, "Could not open file '" + m_dir.File("missing.bin") + "'"));

  TFile f;
  ASSERT_TRUE(TComposedFileManager::OpenFile(f, W(m_dir.File("Ten.Bin"))));
  // OpenFile gives the file as it is on disk, 10 bytes with no added zero and no flags.
  EXPECT_EQ(f.GetLength(), 10);
  EXPECT_EQ(f.GetFlags(), 0);
  EXPECT_TRUE(TComposedFileManager::FileExists(W(m_dir.File("ten.bin"))));
  EXPECT_TRUE(TComposedFileManager::FileExists(W(m_dir.File("TEN.bin"))));
  // A folder counts as existing. A '#' name that is not on disk does not.
  EXPECT_TRUE(TComposedFileManager::FileExists(W(m_dir.Path())));
  EXPECT_FALSE(TComposedFileManager::FileExists(W(m_dir.File("x#"))));
  EXPECT_FALSE(TComposedFileManager::FileExists(L""));
}

TEST_F(ComposedFileManagerTest, MovieHeadersArePlainInMemoryOnly) {
  OpenGame();
  const auto movie = RandomBytes(5000, 12);
  WriteAllBytes(m_dir.File("src/intro.ogv"), movie);
  TComposedFile c;
  // Group 3 makes this container's file movies.kv003, the same name the movie entry at index 3
  // resolves to.
  c.Reset(3, kContainerMovies, false);
  TComposedNameMap names;
  std::wstring name;
  ASSERT_TRUE(c.AddFile(W(m_dir.File("src/intro.ogv")), name, names, kEntryHeaderScrambled));
  ASSERT_TRUE(c.WriteToDisk(m_dir.File("movies"), L"QRT7LAKZDN"));
  const auto onDisk = ReadAllBytes(m_dir.File("movies.kv003"));
  // The scrambled header makes the stored bytes differ from the source.
  ASSERT_NE(onDisk, movie);

  fs::path fileName;
  TMemoryBuffer header;
  // ReadMovieHeader returns the first 300 bytes unscrambled, together with the movie's file name.
  ASSERT_TRUE(TComposedFileManager::ReadMovieHeader(L"intro#m#-01#00003#", fileName, L"QRT7LAKZDN", header));
  EXPECT_EQ(fileName, fs::path(m_dir.File("movies.kv003")));
  EXPECT_EQ(std::vector<uint8_t>(header.GetData(), header.GetData() + header.GetSize()),
            std::vector<uint8_t>(movie.begin(), movie.begin() + 300));

  TFile f;
  ASSERT_TRUE(TComposedFileManager::OpenMovieFile(f, L"intro#m#-01#00003#", L"QRT7LAKZDN"));
  std::vector<uint8_t> all(5000);
  EXPECT_EQ(f.Read(all.data(), 5000), 5000u);
  EXPECT_EQ(all, movie);
  f.Close();
  // Unscrambling happens in memory only, which is also why a read-only file can still be opened.
  EXPECT_EQ(ReadAllBytes(m_dir.File("movies.kv003")), onDisk);  // never written

  // A read-only movie file plays the same.
  fs::permissions(m_dir.File("movies.kv003"), fs::perms::owner_read, fs::perm_options::replace);
  ASSERT_TRUE(TComposedFileManager::OpenMovieFile(f, L"intro#m#-01#00003#", L"QRT7LAKZDN"));
  // Index 4 names a movie file that does not exist. A main entry is not a movie.
  EXPECT_FALSE(TComposedFileManager::OpenMovieFile(f, L"intro#m#-01#00004#", L"QRT7LAKZDN"));
  EXPECT_FALSE(TComposedFileManager::OpenMovieFile(f, m_main[0], L"QRT7LAKZDN"));
}

TEST_F(ComposedFileManagerTest, ExtractToThePrivateTemporaryFolder) {
  OpenGame();
  fs::path out;
  // Only the last path component of the requested name is kept, so "../../cut/scene.ogv" lands in
  // the private temporary folder as scene.ogv.
  ASSERT_TRUE(TComposedFileManager::ExtractToFile(m_main[1], L"../../cut/scene.ogv", out));
  EXPECT_EQ(out, PlatformPrivateTempFolder() / "scene.ogv");
  EXPECT_EQ(ReadAllBytes(out.string()), (std::vector<uint8_t>{'m', 'a', 'i', 'n', '1'}));
  // A plain name or a movie entry has nothing to extract.
  EXPECT_FALSE(TComposedFileManager::ExtractToFile(L"plain.ogv", L"scene.ogv", out));
  EXPECT_FALSE(TComposedFileManager::ExtractToFile(L"x#m#-01#00001#", L"scene.ogv", out));
  // RemoveTempFiles deletes what extraction wrote.
  RemoveTempFiles();
  EXPECT_FALSE(fs::exists(PlatformPrivateTempFolder() / "scene.ogv"));
}

TEST_F(ComposedFileManagerTest, LookupsFromAnotherThreadWhileASavegameIsOpened) {
  OpenGame();
  const auto save = Write(kContainerSavegame, -1, "save", 2, "save.dat");
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  // The preloader reads a scene entry repeatedly and counts any miss or wrong bytes while the main
  // thread reopens the savegame.
  std::thread preloader([&] {
    while (!stop) {
      TMemoryFile m;
      if (!TComposedFileManager::GetMemoryFile(m, m_scenes1[1]) ||
          std::string(m.GetBuffer(), m.GetBuffer() + m.GetLength()) != "sceneB1")
        ++wrong;
      TMemoryFile s;
      // The result is ignored because the savegame may be between a close and an open.
      TComposedFileManager::GetMemoryFile(s, save[1]);  // may or may not be open at this moment
    }
  });
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(TComposedFileManager::OpenSavegameContainer(m_dir.File("save.dat"), L"pw"));
  stop = true;
  preloader.join();
  EXPECT_EQ(wrong.load(), 0);
  // After the thread has stopped, the last savegame opened answers lookups.
  EXPECT_EQ(Text(save[1]), "save1");
}

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "tests/support/TestUtil.h"

TEST(FileNames, PartsOfNamesThatEmbedWindowsPaths) {
  struct Case {
    std::wstring name, part, stem, ext;
  } cases[] = {
      {L"D:/game/pictures/bg.png#k#-01#00042#", L"bg.png#k#-01#00042#", L"bg", L"png#k#-01#00042#"},
      {L"D:\\game\\bg.png", L"bg.png", L"bg", L"png"},
      {L"game.ks", L"game.ks", L"game", L"ks"},
      {L"dir.d/readme", L"readme", L"readme", L""},
      {L"/x/.hidden", L".hidden", L".hidden", L""},
      {L"a.b.c", L"a.b.c", L"a.b", L"c"},
      {L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileNamePart(c.name), c.part);
    EXPECT_EQ(GetNameWithoutExtension(c.name), c.stem);
    EXPECT_EQ(GetFileExtension(c.name), c.ext);
  }
  EXPECT_EQ(ReplaceFileExtension(L"D:/game/bg.png", L"png#k#-01#00042#"), L"D:/game/bg.png#k#-01#00042#");
  EXPECT_EQ(ReplaceFileExtension(L"dir.d/readme", L"kes"), L"dir.d/readme.kes");
  EXPECT_EQ(ReplaceFileExtension(L"save.dat", L""), L"save");
}

TEST(FileNames, SafeBaseNamesStayInTheirFolder) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"movie", L"movie"},     {L"../../etc/passwd", L"passwd"}, {L"C:\\temp\\x", L"x"},
      {L"..", L"file"},         {L".", L"file"},                  {L"", L"file"},
      {L"dir/", L"file"},       {std::wstring(L"a\0b", 3), L"ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeBaseName(c.in), c.out);
}

TEST(FileNames, WidePathsRoundTripThroughUtf8) {
  const std::wstring name = L"/tmp/Sch\u00f6n/\u65e5\u672c.png";
  EXPECT_EQ(PathFromWide(name).string(), "/tmp/Sch\xc3\xb6n/\xe6\x97\xa5\xe6\x9c\xac.png");
  EXPECT_EQ(WideFromPath(PathFromWide(name)), name);
}

// A path is bytes: names in UTF-8 and names that are not (Latin-1) come through the wide text the
// program keeps them in unchanged, and the files they name open.
TEST(FileNames, EveryPathSurvivesTheWideText) {
  const std::string names[] = {"Spiele mit \xc3\x9cml\xc3\xa4uten", "\xe6\xb8\xb8\xe6\x88\x8f \xe4\xb8\x96\xe7\x95\x8c",
                               "Spiele \xc4", "w\xe4rld \xdf"};
  TTempDir dir;
  for (const std::string& name : names) {
    const std::filesystem::path folder = dir.Path() / name;
    const std::filesystem::path file = folder / (name + ".ked");
    EXPECT_EQ(PathFromWide(WideFromPath(file)), file) << name;
    EXPECT_EQ(PathBytesFromWide(WideFromPathBytes(file.native())), file.native()) << name;
    std::filesystem::create_directories(folder);
    std::ofstream(file) << "0123456789";
    TFile opened;
    ASSERT_TRUE(TComposedFileManager::OpenFile(opened, WideFromPath(file))) << name;
    EXPECT_EQ(opened.GetLength(), 10);
    EXPECT_TRUE(TComposedFileManager::FileExists(WideFromPath(file))) << name;
  }
  // A message shows a byte that is not UTF-8 as U+FFFD and the rest as it is.
  EXPECT_EQ(PathText("/tmp/w\xe4rld/\xc3\xbc.kes"), "/tmp/w\xef\xbf\xbdrld/\xc3\xbc.kes");
}

// The case-insensitive lookup finds each component of a path named in another letter case, and a
// folder on the way that the system will not search is no missing file: the lookup stops there
// with the components found so far, so that the path it gives meets the system's own error. A
// trailing "/" stays: a file named with one is no folder, and the system says so.
TEST(FileNames, TheCaseInsensitiveLookupKeepsTheSystemsError) {
  namespace fs = std::filesystem;
  TTempDir dir;
  fs::create_directories(dir.Path() / "game" / "locked");
  ASSERT_TRUE(WriteAllBytes((dir.Path() / "game" / "ok.ked").string(), {1}));
  ASSERT_TRUE(WriteAllBytes((dir.Path() / "game" / "locked" / "game.ked").string(), {1}));
  fs::create_symlink("loop", dir.Path() / "game" / "loop");
  const std::string tooLong(300, 'x');
  struct TCase {
    std::string given;
    std::string found;  // what the lookup gives, below the test's folder
    int error;          // what the system says of it: 0 when it is there, else errno
    bool needsUnprivileged;
  };
  const TCase cases[] = {
      {"GAME/OK.ked", "game/ok.ked", 0, false},
      {"game/ok.KED", "game/ok.ked", 0, false},
      {"Game/Loop/game.ked", "game/loop/game.ked", ELOOP, false},
      {"GAME/" + tooLong + "/game.ked", "game/" + tooLong + "/game.ked", ENAMETOOLONG, false},
      // (The superuser may enter any folder.)
      {"GAME/Locked/game.ked", "game/locked/game.ked", EACCES, true},
      {"GAME/missing.ked", "GAME/missing.ked", ENOENT, false},
      {"GAME/OK.ked/", "game/ok.ked/", ENOTDIR, false},
      {"GAME/ok.ked/game.ked", "game/ok.ked/game.ked", ENOTDIR, false},
      {"Game/Locked/", "game/locked/", 0, false},
  };
  const bool superuser = geteuid() == 0;
  fs::permissions(dir.Path() / "game" / "locked", fs::perms::none, fs::perm_options::replace);
  for (const TCase& c : cases) {
    if (c.needsUnprivileged && superuser) continue;
    SCOPED_TRACE(c.given.substr(0, 24));
    const fs::path found = ResolveExistingPath(dir.Path() / c.given);
    EXPECT_EQ(found, dir.Path() / c.found);
    std::error_code error;
    const fs::file_status status = fs::status(found, error);
    // (fs::status says "not found" for a name that is not there and for one below a file; the
    // error tells them apart.)
    const int said = status.type() == fs::file_type::not_found && error.value() != ENOTDIR ? ENOENT : error.value();
    EXPECT_EQ(said, c.error) << "expected '" << std::generic_category().message(c.error) << "', got '"
                             << std::generic_category().message(said) << "'";
  }
  fs::permissions(dir.Path() / "game" / "locked", fs::perms::owner_all, fs::perm_options::replace);
}

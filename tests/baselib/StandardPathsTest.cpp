/*
 * Tests how TStandardPaths builds the config, log, savegame, resource, temp and executable folders
 * from XDG_DATA_HOME and the names given to SetConfigDirNames. Before each test the fixture points
 * XDG_DATA_HOME at a temporary folder, so every expected path is m_base followed by the folder
 * names. The config names, the local app data switch, the local dir switch and the open container
 * are all process-wide. TearDown therefore restores the variable, resets each setting and shuts
 * down TComposedFileManager, so nothing carries into the next test. One TStandardPaths object
 * answers differently after each setter call, so the getters read the settings in force at the
 * time of the call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "platform/Folders.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// Points the XDG data folder at a private folder for the test and restores everything after.
class StandardPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // m_hadOld lets TearDown tell an unset variable, which it unsets again, from one that was set,
    // which it puts back.
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    // The overwrite flag 1 replaces any value already in the environment.
    setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
    m_base = WideFromPath(m_dir.Path());
  }
  void TearDown() override {
    if (m_hadOld) setenv("XDG_DATA_HOME", m_old.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    SetConfigDirNames(L"", L"", L"");
    SetUseLocalAppDataDir(true);
    SetUseLocalDir(false);
    TComposedFileManager::Shutdown();
  }

  TTempDir m_dir;
  std::wstring m_base;
  bool m_hadOld = false;
  std::string m_old;
};

}  // namespace

TEST_F(StandardPathsTest, FolderNamesBelowTheUserDataFolder) {
  struct Case {
    std::wstring company, game, fallback, config;
  } cases[] = {
      {L"Acme", L"Quest", L"", L"/Acme/Quest/"},
      {L"Acme", L"", L"demo", L"/Acme/"},
      {L"", L"Quest", L"demo", L"/Quest/"},
      {L"", L"", L"demo", L"/KestruneStudio/demo/"},
      {L"", L"", L"", L"/KestruneStudio//"},
      // Names come from game data: each stays one folder below the user data folder.
      {L"../..", L"a/b", L"", L"/.._../a_b/"},
      {L"..", L"Quest", L"", L"/_/Quest/"},
      {L"..\\evil", L".", L"", L"/.._evil/_/"},
  };
  TStandardPaths paths;
  // The same paths object serves every case, so each getter must follow the latest
  // SetConfigDirNames rather than a value fixed at construction.
  for (const auto& c : cases) {
    SetConfigDirNames(c.company, c.game, c.fallback);
    const std::wstring want = m_base + c.config;
    EXPECT_EQ(paths.GetConfigDir(), want);
    EXPECT_EQ(paths.GetLogFileDir(), want);
    EXPECT_EQ(paths.GetSavegameDir(), want + L"Savegames");
    // The getter makes the folder on disk as well as naming it.
    EXPECT_TRUE(fs::is_directory(PathFromWide(want)));
  }
  // Local and roaming application data are the same folder here.
  SetConfigDirNames(L"Acme", L"Quest", L"");
  SetUseLocalAppDataDir(false);
  EXPECT_EQ(paths.GetConfigDir(), m_base + L"/Acme/Quest/");
  EXPECT_EQ(paths.GetUserDataDir(), m_base);
  // With the local dir on, the company and game folders are dropped, and the config folder is the
  // user data folder with one separator.
  SetUseLocalDir(true);
  EXPECT_EQ(paths.GetConfigDir(), m_base + L"/");
}

TEST_F(StandardPathsTest, BaseThatEndsWithASeparatorGetsNoOther) {
  setenv("XDG_DATA_HOME", (m_dir.Path().string() + "/").c_str(), 1);
  SetConfigDirNames(L"Acme", L"Quest", L"");
  EXPECT_EQ(TStandardPaths().GetConfigDir(), m_base + L"/Acme/Quest/");
  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // Once the relative value is set aside, the folder falls back to $HOME/.local/share, so the test
  // first asserts that HOME is set.
  EXPECT_EQ(PlatformUserDataFolder(), fs::path(home) / ".local" / "share");
}

TEST_F(StandardPathsTest, FolderThatCannotBeMadeIsLoggedAndReturned) {
  WriteAllBytes((m_dir.Path() / "Acme").string(), {1});  // a file where the folder should be
  SetConfigDirNames(L"Acme", L"Quest", L"");
  TLogCapture cap;
  TStandardPaths paths;
  // Creation fails because a file blocks the path, yet the getter still returns the intended
  // folder and logs an error that names the folder and what it is for.
  EXPECT_EQ(paths.GetConfigDir(), m_base + L"/Acme/Quest/");
  EXPECT_TRUE(cap.Contains(kLogError, "cannot create directory (" + m_dir.Path().string() + "/Acme/Quest/) for config"));
  EXPECT_EQ(paths.GetLogFileDir(), m_base + L"/Acme/Quest/");
  // The log file getter logs its own error, which is told apart by "for logfile".
  EXPECT_TRUE(cap.Contains(kLogError, "for logfile"));
}

TEST_F(StandardPathsTest, ResourcesTempAndProgramFolders) {
  TStandardPaths paths;
  const std::wstring exeFolder = WideFromPath(PlatformExecutableFile().parent_path());
  EXPECT_EQ(paths.GetExecutablePath(), WideFromPath(fs::read_symlink("/proc/self/exe")));
  // With the local dir off, true selects the current working directory and false the executable's
  // folder.
  EXPECT_EQ(paths.GetResourcesDir(true), WideFromPath(fs::current_path()));
  EXPECT_EQ(paths.GetResourcesDir(false), exeFolder);
  SetUseLocalDir(true);
  // With the local dir on, true also gives the executable's folder.
  EXPECT_EQ(paths.GetResourcesDir(true), exeFolder);
  SetUseLocalDir(false);

  // A game opened from a container takes its resources from the program's folder.
  TTempDir game;
  WriteAllBytes(game.File("g.kes"), BytesFromHex("4b45533300000000717462747b74"));
  // TearDown closes this container again through TComposedFileManager::Shutdown.
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(game.File("g.kes"), L"abc"));
  EXPECT_EQ(paths.GetResourcesDir(true), exeFolder);

  const fs::path temp = PathFromWide(paths.GetTempDir());
  EXPECT_EQ(temp, PlatformPrivateTempFolder());
  EXPECT_TRUE(fs::is_directory(temp));
  // Only the owner bits may be set, which is 0700, and the folder name begins with a fixed prefix.
  EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(temp.filename().string().rfind("kestrune-", 0), 0u);
}

// Pre-loading a game: how the game file is resolved and completed, with a game-data stand-in
// that records what the game control asks of the container manager and the database.
#include "ruvarero/control/HGameControl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "ruvarero/control/BaseServicesSeam.h"
#include "ruvarero/control/GameDataSeam.h"
#include "tests/support/TestUtil.h"

namespace {

struct TRecord {
  std::vector<std::wstring> containers;
  std::vector<std::pair<std::wstring, int>> loads;
  std::wstring password;
};

class TFakeGameData : public TGameDataSeam {
 public:
  TFakeGameData(TRecord& r, int entries, bool loadOk) : m_r(r), m_entries(entries), m_loadOk(loadOk) {}
  bool OpenGameContainer(const std::wstring& path, const std::wstring& password) override {
    m_r.containers.push_back(path);
    m_r.password = password;
    return m_entries >= 0;
  }
  int GetGameContainerEntryCount() override { return m_entries; }
  void OpenPartContainers(const std::wstring&, const std::wstring&, const TPartContainerNames&) override {}
  void FreePartContainers() override {}
  bool LoadProject(const std::wstring& f, const std::wstring&, int mode, TSignalSlot*) override {
    m_r.loads.push_back({f, mode});
    return m_loadOk;
  }
  bool HasGameObject() override { return m_loadOk; }
  std::wstring GetGameString(const char*) override { return {}; }
  std::wstring GetGamePath(const char*) override { return {}; }
  int GetGameInt(const char* f) override { return std::string(f) == "GameScrollSpeed" ? 250 : 0; }
  bool GetGameBool(const char*) override { return false; }
  TPoint GetGamePoint(const char*) override { return {640, 480}; }

 private:
  TRecord& m_r;
  int m_entries;
  bool m_loadOk;
};

class GameControlTest : public ::testing::Test {
 protected:
  void SetUp() override { m_cwd = std::filesystem::current_path(); }
  void TearDown() override {
    SetGameData(nullptr);
    std::filesystem::current_path(m_cwd);
  }
  std::wstring MakeFile(const std::string& name) {
    WriteAllBytes(m_dir.File(name), {1, 2, 3});
    return FromUtf8(m_dir.File(name));
  }
  TTempDir m_dir;
  TRecord m_record;
  std::filesystem::path m_cwd;
};

}  // namespace

TEST_F(GameControlTest, ContainerGameNamesItsLastEntry) {
  struct Case {
    const char* name;
    int entries;
    const char* suffix;
  } cases[] = {{"game.kes", 13, "game.kes#k#-01#00012#"},
               {"game.KES", 0, "game.KES#k#-01#00000#"},
               {"setup.Exe", 1, "setup.Exe#k#-01#00000#"}};
  for (const auto& c : cases) {
    m_record = TRecord{};
    SetGameData(std::make_unique<TFakeGameData>(m_record, c.entries, true));
    THGameControl game;
    std::wstring file = MakeFile(c.name), password;
    const std::wstring full = file;
    ASSERT_TRUE(game.PreLoad(file, password, true)) << c.name;
    EXPECT_EQ(file, FromUtf8(m_dir.File(c.suffix))) << c.name;
    EXPECT_EQ(password, L"Tq8wPzLmRa3nHx") << c.name;
    ASSERT_EQ(m_record.containers.size(), 1u);
    EXPECT_EQ(m_record.containers[0], full);
    ASSERT_EQ(m_record.loads.size(), 1u);
    EXPECT_EQ(m_record.loads[0].second, 0);
    EXPECT_EQ(std::filesystem::current_path(), m_dir.Path());
  }
}

TEST_F(GameControlTest, PlainProjectFilesAndOtherNames) {
  for (const char* name : {"game.ked", "GAME.KEB", "game.xml"}) {
    m_record = TRecord{};
    SetGameData(std::make_unique<TFakeGameData>(m_record, 5, true));
    THGameControl game;
    std::wstring file = MakeFile(name), password = L"stale";
    ASSERT_TRUE(game.PreLoad(file, password, false)) << name;
    EXPECT_EQ(file, FromUtf8(m_dir.File(name)));
    EXPECT_EQ(password, L"");
    EXPECT_TRUE(m_record.containers.empty());
  }
}

TEST_F(GameControlTest, RelativeNamesAreTakenFromTheResourcesFolderAndLogged) {
  SetGameData(std::make_unique<TFakeGameData>(m_record, 5, true));
  THGameControl game;
  std::wstring file = L"no-such-game-anywhere.ked", password;
  TLogCapture cap;
  EXPECT_FALSE(game.PreLoad(file, password, true));
  const std::wstring expected = ShellGetResourcesDir(false) + L"/no-such-game-anywhere.ked";
  EXPECT_TRUE(cap.Contains(kLogMessage, "m_gamePath: " + ToUtf8(expected)));
  EXPECT_EQ(game.GetGamePath(), expected);

  std::wstring absolute = MakeFile("abs.ked");
  TLogCapture cap2;
  EXPECT_TRUE(game.PreLoad(absolute, password, true));
  EXPECT_FALSE(cap2.Contains("m_gamePath"));
}

TEST_F(GameControlTest, FailuresAreFalse) {
  {
    SetGameData(std::make_unique<TFakeGameData>(m_record, -1, true));  // container does not open
    THGameControl game;
    std::wstring file = MakeFile("bad.kes"), password;
    EXPECT_FALSE(game.PreLoad(file, password, true));
  }
  {
    SetGameData(std::make_unique<TFakeGameData>(m_record, 3, false));  // project does not load
    THGameControl game;
    std::wstring file = MakeFile("bad.ked"), password;
    EXPECT_FALSE(game.PreLoad(file, password, true));
  }
  {
    SetGameData(std::make_unique<TFakeGameData>(m_record, 3, true));
    THGameControl game;
    std::wstring empty, password;
    EXPECT_FALSE(game.PreLoad(empty, password, true));
    std::wstring missing = FromUtf8(m_dir.File("missing.ked"));
    EXPECT_FALSE(game.PreLoad(missing, password, true));
  }
}

TEST_F(GameControlTest, LoadAndInitGameReadsTheGameSettings) {
  SetGameData(std::make_unique<TFakeGameData>(m_record, 3, true));
  THGameControl game;
  std::wstring file = MakeFile("demo.ked"), password;
  ASSERT_TRUE(game.PreLoad(file, password, true));
  ASSERT_TRUE(game.LoadAndInitGame(file, password, L"", true));
  ASSERT_EQ(m_record.loads.size(), 2u);
  EXPECT_EQ(m_record.loads[1].second, 1);
  int w = 0, h = 0;
  game.GetScreenSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(game.GetScrollSpeed(), 0.25f);
  game.RegisterOnGame();
  EXPECT_TRUE(game.IsRegistered());
}

TEST_F(GameControlTest, FailedPlayLoadIsLogged) {
  SetGameData(std::make_unique<TFakeGameData>(m_record, 3, false));
  THGameControl game;
  std::wstring file = MakeFile("demo.ked");
  TLogCapture cap;
  EXPECT_FALSE(game.LoadAndInitGame(file, L"", L"", false));
  EXPECT_TRUE(cap.Contains(kLogError, "Error loading game data from file '"));
}

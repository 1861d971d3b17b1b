// The whole start-up, main loop and shutdown in this process, with a stand-in project reader:
// SDL_main with a real window under Xvfb, messages.log, the user's config.ini, the presented
// frame (read back through the renderer's frame dump) and the volumes written at the end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/main/MainSDL.h"
#include "ruvarero/world/Savegame.h"
#include "tests/support/TestUtil.h"

namespace {

bool DemoReader(TKestrune& db, const std::wstring&, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  TKesObjRef game = db.GetGameObject();
  if (mode == 0) {
    game.SetString(TGameXML::GameCompanyName, L"Kestrune", TWriteMode::kSilent);
    game.SetString(TGameXML::GameGameName, L"Kestrune Demo", TWriteMode::kSilent);
    game.SetPoint(TGameXML::GameWindowResolution, TPoint{1280, 720}, TWriteMode::kSilent);
    return true;
  }
  TKesObjRef hero = db.CreateObject(eCharacters, game, TGameXML::GameCharacterLinks);
  game.AddLink(TGameXML::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  return true;
}

// Asks the running player to end. With a file name, only once that file exists, so that a busy
// machine still presents the frames a test reads (the test's own time limit ends a wait for a file
// that never comes). The quit is pushed again until SDL's event queue takes it: a start-up slower
// than the delay has not opened the queue yet, and a quit pushed before would be lost.
Uint32 PushQuit(Uint32, void* waitForFile) {
  if (waitForFile && !std::filesystem::exists(static_cast<const char*>(waitForFile))) return 50;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  return SDL_PushEvent(&quit) == 1 ? 0 : 50;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", m_box.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (m_box.Path() / "data").c_str(), 1);
    setenv("KES_TEST_FRAME_DUMP", m_box.File("frame.ppm").c_str(), 1);
    WriteAllBytes(m_box.File("demo.ked"), {'x'});
    SetProjectLoader(&DemoReader);
    m_configDir = (m_box.Path() / "data" / "Kestrune" / "Kestrune Demo").string() + "/";
  }
  void TearDown() override {
    SetProjectLoader(nullptr);
    unsetenv("KES_TEST_FRAME_DUMP");
    LogToStderr();
    SetLogLevel(kLogWarning);
  }
  int Run(std::vector<std::string> words, int quitAfterMs, const std::string& waitForFile = {}) {
    words.insert(words.begin(), "kestrune-player");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    SDL_TimerID timer = 0;
    if (SDL_InitSubSystem(SDL_INIT_TIMER) == 0) timer = SDL_AddTimer(static_cast<Uint32>(quitAfterMs), &PushQuit,
                         waitForFile.empty() ? nullptr : const_cast<char*>(waitForFile.c_str()));
    int rc = SDL_main(static_cast<int>(words.size()), argv.data());
    if (timer) SDL_RemoveTimer(timer);
    return rc;
  }
  void WriteUserConfig(const std::string& text) {
    std::filesystem::create_directories(m_configDir);
    WriteAllBytes(m_configDir + "config.ini", std::vector<uint8_t>(text.begin(), text.end()));
  }
  TTempDir m_box;
  std::string m_configDir;
};

}  // namespace

TEST_F(StartupTest, StartsPresentsFramesAndShutsDownOnQuit) {
  WriteUserConfig("MusicVolume = 40\r\nLanguage = de\r\n");
  EXPECT_EQ(Run({"-w", m_box.File("demo.ked")}, 600, m_box.File("frame.ppm")), 0);
  EXPECT_EQ(GetShellState().windowTitle, L"Kestrune Demo");
  EXPECT_EQ(GetShellState().windowSize[0], 1280);
  EXPECT_EQ(GetShellState().windowSize[1], 720);

  const std::string log = ReadText(m_configDir + "messages.log");
  EXPECT_NE(log.find("Engine Version: 4.2.5 (Build 1185 from Build date: Dec  6 2015)"), std::string::npos) << log;
  EXPECT_LT(log.find("Engine Version"), log.find("Time needed for preloading game: "));
  EXPECT_NE(log.find("Time needed for loading game: "), std::string::npos);
  EXPECT_NE(log.find("red, green, blue, alpha, depth size: <8, 8, 8, 8,"), std::string::npos);

  EXPECT_EQ(ReadText(m_configDir + "config.ini"),
            "Language = de\r\nMusicVolume = 40\r\nSoundVolume = 100\r\nSpeechVolume = 100\r\nMovieVolume = 100\r\n"
            "GlobalVolume = 100\r\n");

  const std::string frame = ReadText(m_box.File("frame.ppm"));
  ASSERT_EQ(frame.substr(0, 15), "P6\n1280 720\n255");
  EXPECT_EQ(frame.size(), 16u + 1280u * 720u * 3u);
}

TEST_F(StartupTest, UserLogLevelActsAfterTheSecondRead) {
  WriteUserConfig("LogLevel = Error\n");
  EXPECT_EQ(Run({"-w", m_box.File("demo.ked")}, 300), 0);
  std::string log = ReadText(m_configDir + "messages.log");
  EXPECT_NE(log.find("Engine Version"), std::string::npos);  // before the second read
  EXPECT_EQ(log.find("red, green, blue"), std::string::npos) << log;

  EXPECT_EQ(Run({"-w", "-ll", "info", m_box.File("demo.ked")}, 300), 0);  // the command line wins
  log = ReadText(m_configDir + "messages.log");
  EXPECT_NE(log.find("red, green, blue"), std::string::npos) << log;
}

TEST_F(StartupTest, SavegameNumberNamesTheSlot) {
  EXPECT_EQ(Run({"-w", "-s", "2", m_box.File("demo.ked")}, 300), 0);
  const std::string log = ReadText(m_configDir + "messages.log");
  // There is no savegame 2: the error is logged and the game starts as without -s.
  EXPECT_NE(log.find("Savegames/savegame02.dat cannot be read; the game goes on"), std::string::npos) << log;
}

TEST_F(StartupTest, SavegameNumberLoadsThatSavegame) {
  // Bookmark 2 of this game, written as the game control writes it.
  {
    TKestruneGame saved;
    ASSERT_TRUE(DemoReader(saved, L"", L"", kLoadPreLoad, nullptr));
    ASSERT_TRUE(DemoReader(saved, L"", L"", kLoadCompletion, nullptr));
    saved.GetGameObject().SetString(TGameXML::GameSaveGameName, L"Harbour 1.3.2024, 9:05h", TWriteMode::kSilent);
    InitSavegameFolder(FromUtf8(m_configDir + "Savegames"));
    TXMLStringWriter writer;
    ASSERT_TRUE(saved.SaveXML(writer));
    TMSavegame bookmark(true, 2, 0, 0, &saved);
    ASSERT_TRUE(bookmark.SaveGame(TMSavegame::GetStateName(2), writer.GetBuffer()));
    TComposedFileManager::Shutdown();
  }
  EXPECT_EQ(Run({"-w", "-s", "2", m_box.File("demo.ked")}, 300), 0);
  const std::string log = ReadText(m_configDir + "messages.log");
  EXPECT_NE(log.find("Savegame loaded: Harbour 1.3.2024, 9:05h"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
}

TEST_F(StartupTest, ResolutionWithoutFullScreenWarnsAndUsesTheGameSize) {
  EXPECT_EQ(Run({"-w", "-r", "desktop", m_box.File("demo.ked")}, 300), 0);
  std::string log = ReadText(m_configDir + "messages.log");
  EXPECT_NE(log.find("The command line parameter 'resolution' can only be used in fullscreen mode. Parameter is "
                     "ignored."),
            std::string::npos);
  EXPECT_EQ(GetShellState().windowSize[0], 1280);
  EXPECT_EQ(Run({"-w", "-r", "800x600", m_box.File("demo.ked")}, 300), 0);
  log = ReadText(m_configDir + "messages.log");
  EXPECT_EQ(log.find("can only be used in fullscreen mode"), std::string::npos);
  EXPECT_EQ(GetShellState().windowSize[0], 800);
  EXPECT_EQ(GetShellState().windowSize[1], 600);
}

// The box of a start that fails once messages.log is open sends the player there while the log is
// in it; a messages.log that takes nothing (its disk is full: the log went to standard error) is
// not named.
TEST_F(StartupTest, TheFailureBoxNamesMessagesLogOnlyWhileTheLogIsThere) {
  const char* boxes = std::getenv("KES_MESSAGEBOX_TO_LOG");
  const bool hadBoxes = boxes != nullptr;
  const std::string boxesBefore = hadBoxes ? boxes : "";
  setenv("KES_MESSAGEBOX_TO_LOG", "1", 1);
  setenv("KES_TEST_FRAME_MS", "0", 1);  // a malformed test hook ends the start once the log is open
  const std::string more = "For more info view messages.log.";
  struct TCase {
    const char* what;
    bool fullDisk;
    bool named;
  } cases[] = {{"a file", false, true}, {"a full disk", true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(m_configDir);
    std::filesystem::remove(m_configDir + "messages.log");
    if (c.fullDisk) std::filesystem::create_symlink("/dev/full", m_configDir + "messages.log");
    TLogCapture cap;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"-w", m_box.File("demo.ked")}, 60000), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    const TLogRecord* box = cap.Find("Message box \"Init failed\"");
    ASSERT_NE(box, nullptr) << cap.Dump();
    EXPECT_EQ(box->message.find(more) != std::string::npos, c.named) << box->message;
    if (c.fullDisk) EXPECT_NE(err.find("' cannot be written: No space left on device."), std::string::npos) << err;
  }
  unsetenv("KES_TEST_FRAME_MS");
  if (hadBoxes) {
    setenv("KES_MESSAGEBOX_TO_LOG", boxesBefore.c_str(), 1);
  } else {
    unsetenv("KES_MESSAGEBOX_TO_LOG");
  }
}

#include "ruvarero/main/StartupSettings.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <memory>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "ruvarero/main/CommandLine.h"
#include "tests/support/TestUtil.h"

namespace {

class StartupSettingsTest : public ::testing::Test {
 protected:
  // Parses the words (after the program name) and applies them.
  bool Apply(std::vector<std::string> words, TStartupSettings& s) {
    words.insert(words.begin(), "kestrune-player");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    TCommandLine cl;
    if (!cl.Setup(static_cast<int>(words.size()), argv.data())) return false;
    ApplyCommandLine(cl, s);
    return true;
  }
  // wxWidgets deletes the active log target when it starts and stops, so the log's own target is
  // taken down around it (as SDL_main does).
  void SetUp() override {
    CloseLog();
    m_wx = std::make_unique<wxInitializer>();
  }
  void TearDown() override {
    CloseLog();
    m_wx.reset();
    LogToStderr();
  }
  std::unique_ptr<wxInitializer> m_wx;
};

}  // namespace

TEST_F(StartupSettingsTest, SwitchesAndParameter) {
  TStartupSettings s;
  ASSERT_TRUE(Apply({"-w", "-re", "-tc", "-ns", "-nv", "-l", "de", "-s", "3", "my game.kes"}, s));
  EXPECT_EQ(s.gameFile, L"my game.kes");
  EXPECT_TRUE(s.cmdGameFile);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_TRUE(s.resizable);
  EXPECT_TRUE(s.textureCompression);
  EXPECT_TRUE(s.soundsDisabled);
  EXPECT_TRUE(s.videosDisabled);
  EXPECT_EQ(s.language, L"de");
  EXPECT_EQ(s.savegame, 3);
}

TEST_F(StartupSettingsTest, ParseErrors) {
  for (auto words : std::vector<std::vector<std::string>>{
           {"-x"}, {"-r"}, {"-s", "two"}, {"one.kes", "two.kes"}}) {
    TStartupSettings s;
    EXPECT_FALSE(Apply(words, s)) << words[0];
  }
}

TEST_F(StartupSettingsTest, OptionValues) {
  struct Case {
    std::vector<std::string> words;
    int mode, width, height, logLevel;
    bool widescreen, localDir;
    const char* warning;
  } cases[] = {
      {{"-r", "Desktop"}, 2, 1280, 720, 10000, true, true, nullptr},
      {{"-r", "game"}, 0, 1280, 720, 10000, true, true, nullptr},
      {{"-r", "AUTO"}, 1, 1280, 720, 10000, true, true, nullptr},
      {{"-r", "800x600"}, 3, 800, 600, 10000, true, true, nullptr},
      {{"-r", "800X600"}, 1, 1280, 720, 10000, true, true, "Invalid value for command line parameter 'resolution'."},
      {{"-r", "800x"}, 1, 1280, 720, 10000, true, true, "Invalid value for command line parameter 'resolution'."},
      {{"-ll", "WARNING"}, 1, 1280, 720, 2, true, true, nullptr},
      {{"-ll", "error"}, 1, 1280, 720, 1, true, true, nullptr},
      {{"-ll", "debug"}, 1, 1280, 720, 10000, true, true, "Invalid value for command line parameter 'loglevel'."},
      {{"-utw", "FALSE"}, 1, 1280, 720, 10000, false, true, nullptr},
      {{"-utw", "maybe"}, 1, 1280, 720, 10000, true, true,
       "Invalid value for command line parameter 'usetexforwidescreen'."},
      {{"-uld", "false"}, 1, 1280, 720, 10000, true, false, nullptr},
      {{"-uld", "0"}, 1, 1280, 720, 10000, true, true, "Invalid value for command line parameter 'uselocaldir'."},
  };
  for (const auto& c : cases) {
    TStartupSettings s;
    TLogCapture cap;
    ASSERT_TRUE(Apply(c.words, s)) << c.words[0] << " " << c.words[1];
    const std::string label = c.words[0] + " " + c.words[1];
    EXPECT_EQ(s.resolutionMode, c.mode) << label;
    EXPECT_EQ(s.windowSize[0], c.width) << label;
    EXPECT_EQ(s.windowSize[1], c.height) << label;
    EXPECT_EQ(s.logLevel, c.logLevel) << label;
    EXPECT_EQ(s.textureForWidescreen, c.widescreen) << label;
    EXPECT_EQ(s.useLocalDir, c.localDir) << label;
    if (c.warning) EXPECT_TRUE(cap.Contains(kLogWarning, c.warning)) << label;
    else EXPECT_EQ(cap.Count(kLogWarning), 0u) << label;
  }
}

TEST_F(StartupSettingsTest, CommandLineWinsOverConfigExceptTextureCompression) {
  TTempDir dir;
  const std::string ini =
      "Fullscreen = Yes\nResolution = Desktop\nLogLevel = Error\nLanguage = fr\nFile = other.kes\n"
      "UseTextureCompression = Disabled\nMusicVolume = 20\nIntro = No\n";
  WriteAllBytes(dir.File("config.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
  TStartupSettings s;
  ASSERT_TRUE(Apply({"-w", "-r", "800x600", "-ll", "info", "-l", "de", "-tc", "game.kes"}, s));
  LoadConfigFile(FromUtf8(dir.File("config.ini")), ConfigPlacesFor(s, true));
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.resolutionMode, 3);
  EXPECT_EQ(s.windowSize[0], 800);
  EXPECT_EQ(s.logLevel, 5);
  EXPECT_EQ(s.language, L"de");
  EXPECT_EQ(s.gameFile, L"game.kes");
  EXPECT_FALSE(s.textureCompression);  // config.ini overrides the switch
  EXPECT_EQ(s.musicVolume, 20);
  EXPECT_FALSE(s.intro);
}

TEST_F(StartupSettingsTest, UserConfigNeverNamesTheGameFile) {
  TTempDir dir;
  const std::string ini = "File = other.kes\nLogLevel = Warning\n";
  WriteAllBytes(dir.File("config.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
  TStartupSettings s;
  LoadConfigFile(FromUtf8(dir.File("config.ini")), ConfigPlacesFor(s, false));
  EXPECT_EQ(s.gameFile, L"");
  EXPECT_EQ(s.logLevel, 2);
  LoadConfigFile(FromUtf8(dir.File("config.ini")), ConfigPlacesFor(s, true));
  EXPECT_EQ(s.gameFile, L"other.kes");
}

TEST(ChooseWindowSize, ResolutionModes) {
  struct Case {
    bool fullscreen, resizable;
    int mode, sizeW, sizeH, desktopW, desktopH;
    int expectW, expectH;
    unsigned flags;
  } cases[] = {
      {true, false, 1, 1280, 720, 1920, 1080, 1920, 1080, 0x2007},   // auto on a 1.78 desktop
      {true, false, 1, 1280, 720, 1600, 1200, 640, 480, 0x2007},     // auto on a 1.33 desktop: game size
      {true, false, 2, 1280, 720, 1600, 1200, 1600, 1200, 0x2007},   // desktop
      {true, false, 0, 1280, 720, 1920, 1080, 640, 480, 0x2007},     // game
      {false, false, 2, 1280, 720, 1920, 1080, 640, 480, 0x2006},    // window ignores desktop
      {false, true, 3, 800, 600, 1920, 1080, 800, 600, 0x2026},      // explicit size, resizable
      {true, false, 3, 800, 600, 1920, 1080, 800, 600, 0x2007},
  };
  for (const auto& c : cases) {
    TStartupSettings s;
    s.fullscreen = c.fullscreen;
    s.resizable = c.resizable;
    s.resolutionMode = c.mode;
    s.windowSize[0] = c.sizeW;
    s.windowSize[1] = c.sizeH;
    int w = 0, h = 0;
    unsigned flags = 0;
    ChooseWindowSize(s, 640, 480, c.desktopW, c.desktopH, w, h, flags);
    EXPECT_EQ(w, c.expectW) << c.mode << " " << c.desktopW;
    EXPECT_EQ(h, c.expectH) << c.mode << " " << c.desktopW;
    EXPECT_EQ(flags, c.flags) << c.mode << " " << c.desktopW;
  }
}

/*
 * Tests how command-line words and config.ini files fill a TStartupSettings, and how window and
 * game sizes are chosen or replaced when unusable. Command-line tests build an argv, parse it with
 * TCommandLine and apply it; config tests then layer LoadConfigFile on top, so the order of the
 * two steps matters. The sizing tests call ChooseWindowSize, FitWindowSize and
 * ChooseGameResolution directly and compare the results and any logged warnings. The fixture
 * brings wxWidgets up and down around each test, with the log target closed while it does.
 */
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
    // The words are taken by value, so inserting the program name as argv[0] leaves the caller's
    // list alone; argv points into these strings, which live until the function returns.
    words.insert(words.begin(), "kestrune-player");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // argv ends in a null pointer as main's does, but argc below counts only the words.
    argv.push_back(nullptr);
    TCommandLine cl;
    // A parse failure returns false before ApplyCommandLine runs, so ParseErrors sees untouched
    // settings.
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
    // The log is closed before wxWidgets shuts down, and stderr logging is restored afterwards so
    // later tests in the process still have a target.
    CloseLog();
    m_wx.reset();
    LogToStderr();
  }
  std::unique_ptr<wxInitializer> m_wx;
};

}  // namespace

TEST_F(StartupSettingsTest, SwitchesAndParameter) {
  TStartupSettings s;
  // The last bare word becomes the game file and also sets cmdGameFile.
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
  // An unknown switch, -r without a value, a non-numeric savegame and a second game file each make
  // parsing fail.
  for (auto words : std::vector<std::vector<std::string>>{
           {"-x"}, {"-r"}, {"-s", "two"}, {"one.kes", "two.kes"}}) {
    TStartupSettings s;
    EXPECT_FALSE(Apply(words, s)) << words[0];
  }
}

// A bad value for a known option is not a parse error: Apply succeeds, a warning is logged and the
// defaults stay (mode 1, 1280x720, log level 10000, both flags true). Keywords match in any case
// (Desktop, AUTO, WARNING, FALSE), but the size separator must be a lowercase x, so 800X600 is
// rejected. Mode numbers: game 0, auto 1, desktop 2, explicit size 3.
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
    // A fresh capture per case keeps one case's warnings from counting in the next.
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

// The command line is applied first and the config second. Values the line named survive (-ll info
// gives 5, not Error's 1), keys it did not name fill in (MusicVolume 20, Intro No), and only
// UseTextureCompression = Disabled clears the -tc switch.
TEST_F(StartupSettingsTest, CommandLineWinsOverConfigExceptTextureCompression) {
  TTempDir dir;
  const std::string ini =
      "Fullscreen = Yes\nResolution = Desktop\nLogLevel = Error\nLanguage = fr\nFile = other.kes\n"
      "UseTextureCompression = Disabled\nMusicVolume = 20\nIntro = No\n";
  WriteAllBytes(dir.File("config.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
  TStartupSettings s;
  ASSERT_TRUE(Apply({"-w", "-r", "800x600", "-ll", "info", "-l", "de", "-tc", "game.kes"}, s));
  // Passing true lets this config's File key set the game file, as the next test shows.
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

// With false, the File key is ignored while other keys such as LogLevel = Warning (2) still apply.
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

// The game size is 640x480 in every case. Fullscreen auto takes a 16:9 desktop's size but falls
// back to the game size on a 4:3 desktop. A window ignores the desktop mode yet honours an
// explicit size. The flags differ from the windowed 0x2006 by 0x1 in fullscreen and by 0x20 when
// resizable.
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

// Each side must be between 64 and kMaximumWindowSide pixels and within maxW x maxH. Otherwise the
// first of these that fits is used: the game's size, the desktop's size, the default 1280x720, and
// finally the largest size that fits. In the default case, for example, the 5000x3000 game and the
// 4000x3000 desktop both exceed 1280x1024, so 1280x720 is used.
TEST(FitWindowSize, ASizeNoWindowCanHaveGivesWayToTheGameOrTheDesktop) {
  const int kMax = kMaximumWindowSide;
  struct Case {
    const char* name;
    int w, h, gameW, gameH, desktopW, desktopH, maxW, maxH;
    int expectW, expectH;
    const char* warning;  // null: kept without a word
  } cases[] = {
      {"usable", 800, 600, 1280, 720, 1920, 1080, kMax, kMax, 800, 600, nullptr},
      {"smallest", 64, 64, 1280, 720, 1920, 1080, kMax, kMax, 64, 64, nullptr},
      {"largest", kMax, kMax, 1280, 720, 1920, 1080, kMax, kMax, kMax, kMax, nullptr},
      {"0x0", 0, 0, 1280, 720, 1920, 1080, kMax, kMax, 1280, 720, "The window size 0x0 cannot be used"},
      {"1x1", 1, 1, 1280, 720, 1920, 1080, kMax, kMax, 1280, 720, "the game's size, 1280x720, is used instead"},
      {"one side too small", 1024, 63, 1280, 720, 1920, 1080, kMax, kMax, 1280, 720, "1024x63"},
      {"negative", -800, 600, 1280, 720, 1920, 1080, kMax, kMax, 1280, 720, "-800x600"},
      {"65535x65535", 65535, 65535, 640, 480, 1920, 1080, kMax, kMax, 640, 480, "65535x65535 cannot be used"},
      {"one past the largest", kMax + 1, 600, 640, 480, 1920, 1080, kMax, kMax, 640, 480, "16385x600"},
      // What the GL context offers: the game's size beyond it too gives way to the desktop's.
      {"beyond the viewport", 5000, 3000, 1280, 720, 1920, 1080, 4096, 4096, 1280, 720, "to 4096x4096 pixels"},
      {"game beyond the viewport", 5000, 3000, 5000, 3000, 1920, 1080, 4096, 4096, 1920, 1080,
       "the desktop's size, 1920x1080"},
      {"default", 5000, 3000, 5000, 3000, 4000, 3000, 1280, 1024, 1280, 720, "the default size, 1280x720"},
      {"all beyond", 5000, 3000, 5000, 3000, 4000, 3000, 1024, 1024, 1024, 1024, "the largest size that fits"},
      {"nothing fits", 5000, 3000, 5000, 3000, 4000, 3000, 800, 600, 800, 600, "that fits, 800x600, is used"},
  };
  for (const auto& c : cases) {
    TLogCapture capture(kLogWarning);
    int w = c.w, h = c.h;
    const bool kept = FitWindowSize(w, h, c.gameW, c.gameH, c.desktopW, c.desktopH, c.maxW, c.maxH);
    EXPECT_EQ(w, c.expectW) << c.name;
    EXPECT_EQ(h, c.expectH) << c.name;
    // The return value is true exactly when the size was kept, that is, when no warning was
    // expected.
    EXPECT_EQ(kept, c.warning == nullptr) << c.name;
    if (c.warning) {
      EXPECT_TRUE(capture.Contains(kLogWarning, c.warning)) << c.name << "\n" << capture.Dump();
    } else {
      EXPECT_EQ(capture.Count(kLogWarning), 0u) << c.name << "\n" << capture.Dump();
    }
    // The configuration is never the game file's fault.
    EXPECT_FALSE(capture.Contains(kLogWarning, "corrupt")) << c.name;
  }
}

// Only the lower bound of 64 per side applies here, so 20000x20000 passes. A failing size takes
// the desktop's size, or 1280x720 when the desktop is reported as 0x0.
TEST(ChooseGameResolution, AResolutionWithoutAPictureGivesWayToTheDesktop) {
  struct Case {
    int w, h, desktopW, desktopH;
    int expectW, expectH;
    const char* warning;
  } cases[] = {
      {1280, 720, 1920, 1080, 1280, 720, nullptr},
      {64, 64, 1920, 1080, 64, 64, nullptr},
      {20000, 20000, 1920, 1080, 20000, 20000, nullptr},  // the renderer's to meet
      {0, 0, 1920, 1080, 1920, 1080, "The game's resolution 0x0 cannot be shown"},
      {1280, -720, 1920, 1080, 1920, 1080,
       "1280x-720 cannot be shown (each side must be at least 64 pixels); the desktop's size, 1920x1080, is used"},
      {1, 1, 1920, 1080, 1920, 1080, "1x1"},
      {0, 0, 0, 0, 1280, 720, "the default size, 1280x720"},  // no desktop known
  };
  for (const auto& c : cases) {
    TLogCapture capture(kLogWarning);
    int w = c.w, h = c.h;
    // The resolution is replaced in place, and its warning is the only sign that anything changed.
    ChooseGameResolution(w, h, c.desktopW, c.desktopH);
    EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    if (c.warning) {
      EXPECT_TRUE(capture.Contains(kLogWarning, c.warning)) << capture.Dump();
    } else {
      EXPECT_EQ(capture.Count(kLogWarning), 0u) << capture.Dump();
    }
  }
}


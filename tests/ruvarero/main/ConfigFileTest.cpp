#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "ruvarero/main/ConfigFile.h"
#include "tests/support/TestUtil.h"

namespace {

struct TAllSettings {
  std::wstring gameFile, language;
  bool fullscreen = true, resizable = false, intro = true, widescreen = true, compression = false;
  int mode = 1, size[2] = {1280, 720}, logLevel = 10000, music = 100, sound = 100, speech = 100, movie = 100,
      global = 100, brightness = 100;

  TConfigPlaces Places() {
    TConfigPlaces p;
    p.gameFile = &gameFile;
    p.fullscreen = &fullscreen;
    p.resizable = &resizable;
    p.intro = &intro;
    p.resolutionMode = &mode;
    p.textureForWidescreen = &widescreen;
    p.windowSize = size;
    p.logLevel = &logLevel;
    p.language = &language;
    p.musicVolume = &music;
    p.soundVolume = &sound;
    p.speechVolume = &speech;
    p.movieVolume = &movie;
    p.globalVolume = &global;
    p.brightness = &brightness;
    p.textureCompression = &compression;
    return p;
  }
};

void WriteText(const std::string& path, const std::string& text) {
  WriteAllBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
  auto b = ReadAllBytes(path);
  return std::string(b.begin(), b.end());
}

bool Load(TTempDir& dir, const std::string& text, TAllSettings& s) {
  WriteText(dir.File("config.ini"), text);
  return LoadConfigFile(FromUtf8(dir.File("config.ini")), s.Places());
}

}  // namespace

TEST(ConfigFile, ReadsEveryKeyCaseInsensitively) {
  TTempDir dir;
  TAllSettings s;
  EXPECT_FALSE(Load(dir,
                    "language=de\r\nMUSICVOLUME = 80\nSoundVolume=0\rSpeechVolume = 100\n"
                    "MovieVolume = 55\nGlobalVolume = 42\nFullscreen = no\nResizeable = YES\nIntro = No\n"
                    "Resolution = 1024x768\nUseTextureCompression = enabled\nUseTextureForWidescreen = No\n"
                    "Brightness = 50\nLogLevel = info\nFile = game.kes\n",
                    s));
  EXPECT_EQ(s.language, L"de");
  EXPECT_EQ(s.music, 80);
  EXPECT_EQ(s.sound, 0);
  EXPECT_EQ(s.speech, 100);
  EXPECT_EQ(s.movie, 55);
  EXPECT_EQ(s.global, 42);
  EXPECT_EQ(s.fullscreen, false);
  EXPECT_EQ(s.resizable, true);
  EXPECT_EQ(s.intro, false);
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(s.size[0], 1024);
  EXPECT_EQ(s.size[1], 768);
  EXPECT_EQ(s.compression, true);
  EXPECT_EQ(s.widescreen, false);
  EXPECT_EQ(s.brightness, 50);
  EXPECT_EQ(s.logLevel, 5);
  EXPECT_EQ(s.gameFile, L"game.kes");
}

TEST(ConfigFile, ValueAndKeyRules) {
  struct Case {
    const char* text;
    bool notUnderstood;
    int music;
    const char* warning;  // logged at warning level, or nullptr
  } cases[] = {
      {"MusicVolume=80", false, 80, nullptr},
      {"  MusicVolume=80", true, 100, nullptr},  // the leading blank ends an empty key
      {"MusicVolume = 101", false, 100, nullptr},
      {"MusicVolume = -5", false, 100, nullptr},
      {"MusicVolume = 8O", false, 100, nullptr},
      {"MusicVolume\t= 80", true, 100, nullptr},  // a tab is part of the key
      {"no equals sign here", true, 100, nullptr},
      {"Unknown = 1", true, 100, nullptr},
      {"#MusicVolume = 10", false, 100, nullptr},
      {"'MusicVolume = 10", false, 100, nullptr},
      {"MusicVolume = 10\nMusicVolume = 20", false, 20, nullptr},
      {"Brightness = 101", false, 100, "Invalid value for parameter Brightness in config file."},
      {"Resolution = 1024X768", false, 100, "Invalid value for parameter Resolution in config file."},
      {"LogLevel = debug", false, 100, "Invalid value for parameter LogLevel in config file."},
  };
  for (const auto& c : cases) {
    TTempDir dir;
    TAllSettings s;
    TLogCapture cap;
    EXPECT_EQ(Load(dir, c.text, s), c.notUnderstood) << c.text;
    EXPECT_EQ(s.music, c.music) << c.text;
    if (c.warning) EXPECT_TRUE(cap.Contains(kLogWarning, c.warning)) << c.text;
    else EXPECT_EQ(cap.Count(kLogWarning), 0u) << c.text << "\n" << cap.Dump();
  }
}

TEST(ConfigFile, QuotedFileKeepsBlanks) {
  TTempDir dir;
  TAllSettings s;
  Load(dir, "File = \"My Games/the game.kes\" trailing", s);
  EXPECT_EQ(s.gameFile, L"My Games/the game.kes");
  Load(dir, "File = My Games/the game.kes", s);
  EXPECT_EQ(s.gameFile, L"My");
  Load(dir, "File = \"unterminated name.kes", s);
  EXPECT_EQ(s.gameFile, L"unterminated name.kes");
}

TEST(ConfigFile, EmptyPlacesAreNeverWrittenNorWarned) {
  TTempDir dir;
  TAllSettings s;
  TConfigPlaces p = s.Places();
  p.resolutionMode = nullptr;
  p.windowSize = nullptr;
  p.logLevel = nullptr;
  p.gameFile = nullptr;
  WriteText(dir.File("config.ini"), "Resolution = Desktop\nLogLevel = bad\nFile = x.kes\nResolution = nonsense\n");
  TLogCapture cap;
  LoadConfigFile(FromUtf8(dir.File("config.ini")), p);
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.logLevel, 10000);
  EXPECT_EQ(s.gameFile, L"");
  EXPECT_EQ(cap.Count(kLogWarning), 0u);
}

TEST(ConfigFile, MissingFileIsReportedOnce) {
  TTempDir dir;
  TAllSettings s;
  TLogCapture cap;
  EXPECT_FALSE(LoadConfigFile(FromUtf8(dir.File("none.ini")), s.Places()));
  EXPECT_TRUE(cap.Contains(kLogMessage, "No config.ini in " + dir.File("none.ini")));
  EXPECT_EQ(s.music, 100);
}

TEST(ConfigFile, EncodingsAreDetected) {
  TTempDir dir;
  {
    TAllSettings s;  // UTF-16 little endian with a byte-order mark
    std::string text = "\xFF\xFE";
    for (char c : std::string("Language=fr\r\nMusicVolume=7\r\n")) text += std::string(1, c) + '\0';
    Load(dir, text, s);
    EXPECT_EQ(s.language, L"fr");
    EXPECT_EQ(s.music, 7);
  }
  {
    TAllSettings s;  // UTF-8 with a byte-order mark
    Load(dir, "\xEF\xBB\xBFLanguage=\xC3\xA9t\xC3\xA9", s);
    EXPECT_EQ(s.language, L"\u00e9t\u00e9");
  }
  {
    TAllSettings s;  // not UTF-8: ISO 8859-1
    Load(dir, "Language=\xE9t\xE9", s);
    EXPECT_EQ(s.language, L"\u00e9t\u00e9");
  }
}

TEST(ConfigFile, WriteBackKeepsOtherLinesAndAddsTheFiveVolumes) {
  TTempDir dir;
  WriteText(dir.File("config.ini"),
            "Language = de\n#MusicVolume = 10\nMusicVolumeOld = 10\nmusicvolume = 3\nGlobalVolume=9\nFullscreen = No");
  ASSERT_TRUE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 10, 20, 30, 40, 50));
  EXPECT_EQ(ReadText(dir.File("config.ini")),
            "Language = de\n#MusicVolume = 10\nFullscreen = No\nMusicVolume = 10\nSoundVolume = 20\n"
            "SpeechVolume = 30\nMovieVolume = 40\nGlobalVolume = 50\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("config.tmp")));
}

// Every kept line keeps its own line end; the volume lines (and a last line that had none) end as
// the file's first line does, with CR LF when the file has no line end.
TEST(ConfigFile, WriteBackKeepsEachLinesEnd) {
  struct TCase {
    const char* what;
    std::string before;
    std::string kept;  // the kept lines after the write-back
    std::string end;   // the line end of the volume lines
  };
  const TCase cases[] = {
      {"LF", "A = 1\nMusicVolume = 3\nB = 2\n", "A = 1\nB = 2\n", "\n"},
      {"CR LF", "A = 1\r\nB = 2\r\n", "A = 1\r\nB = 2\r\n", "\r\n"},
      {"CR", "A = 1\rB = 2\r", "A = 1\rB = 2\r", "\r"},
      {"mixed", "A = 1\nB = 2\r\nC = 3\r", "A = 1\nB = 2\r\nC = 3\r", "\n"},
      {"empty lines", "\n\nA = 1\n", "\n\nA = 1\n", "\n"},
      {"last line without its end", "A = 1\nB = 2", "A = 1\nB = 2\n", "\n"},
      {"no line end", "A = 1", "A = 1\r\n", "\r\n"},
      {"empty", "", "", "\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    WriteText(dir.File("config.ini"), c.before);
    ASSERT_TRUE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 2, 3, 4, 5));
    const std::string& e = c.end;
    EXPECT_EQ(ReadText(dir.File("config.ini")), c.kept + "MusicVolume = 1" + e + "SoundVolume = 2" + e +
                                                    "SpeechVolume = 3" + e + "MovieVolume = 4" + e +
                                                    "GlobalVolume = 5" + e);
  }
}

// A config.ini that the reader takes stays one it takes after the write-back: a file of exactly
// 1 MiB with LF lines and its volume lines is written back at its size; one that the volume
// lines, or its text in UTF-8, would take beyond 1 MiB is left as it is, with a warning.
TEST(ConfigFile, WriteBackKeepsAFileTheReaderTakesReadable) {
  constexpr size_t kMiB = size_t{1} << 20;
  const std::string volumes =
      "MusicVolume = 40\nSoundVolume = 41\nSpeechVolume = 42\nMovieVolume = 43\nGlobalVolume = 44\n";
  // Comment lines of 64 bytes (LF included), then `tail`, `size` bytes in all.
  auto fill = [](size_t size, const std::string& tail, char letter) {
    std::string text;
    const std::string line = "#" + std::string(62, letter) + "\n";
    while (text.size() + line.size() + tail.size() <= size) text += line;
    text += "#" + std::string(size - text.size() - tail.size() - 2, letter) + "\n";
    return text + tail;
  };
  struct TCase {
    const char* what;
    std::string text;
    bool written;
  };
  const TCase cases[] = {
      {"1 MiB with its volume lines", fill(kMiB, volumes, 'x'), true},
      {"60 bytes below 1 MiB without volume lines", fill(kMiB - 60, "Language = de\n", 'x'), false},
      {"ISO 8859-1 text that is longer in UTF-8", fill(kMiB * 3 / 4, volumes, '\xE9'), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    WriteText(dir.File("config.ini"), c.text);
    TAllSettings s;
    LoadConfigFile(FromUtf8(dir.File("config.ini")), s.Places());
    TLogCapture cap;
    // The music volume one lower: a line of the same length.
    EXPECT_EQ(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), s.music - 1, s.sound, s.speech, s.movie, s.global),
              c.written);
    const std::string after = ReadText(dir.File("config.ini"));
    EXPECT_LE(after.size(), kMiB);
    if (c.written) {
      std::string expected = c.text;
      expected.replace(expected.find("MusicVolume = 40"), 16, "MusicVolume = 39");
      EXPECT_TRUE(after == expected) << "the kept lines or their line ends changed";
    } else {
      EXPECT_TRUE(after == c.text) << "the file was changed";
      EXPECT_TRUE(
          cap.Contains(kLogWarning, "Volumes not written: " + dir.File("config.ini") + " would grow larger than 1 MiB"))
          << cap.Dump();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("config.tmp")));
    TAllSettings again;
    TLogCapture read;
    LoadConfigFile(FromUtf8(dir.File("config.ini")), again.Places());
    EXPECT_FALSE(read.Contains(kLogWarning, "is larger than 1 MiB")) << read.Dump();
  }
}

TEST(ConfigFile, WriteBackWithoutFileCreatesFolderAndFile) {
  TTempDir dir;
  const std::string folder = dir.Path().string() + "/a/b/";
  ASSERT_TRUE(WriteVolumeTo(FromUtf8(folder), 1, 2, 3, 4, 5));
  EXPECT_EQ(ReadText(folder + "config.ini"),
            "MusicVolume = 1\r\nSoundVolume = 2\r\nSpeechVolume = 3\r\nMovieVolume = 4\r\nGlobalVolume = 5\r\n");
}

TEST(ConfigFile, LeftoverTemporaryFileNoLongerBlocksTheWriteBack) {
  TTempDir dir;
  WriteText(dir.File("config.ini"), "Language = en\n");
  WriteText(dir.File("config.tmp"), "garbage from an interrupted write that is longer than the new text\n");
  ASSERT_TRUE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 70, 71, 72, 73, 74));
  TAllSettings s;
  LoadConfigFile(FromUtf8(dir.File("config.ini")), s.Places());
  EXPECT_EQ(s.language, L"en");
  EXPECT_EQ(s.music, 70);
  EXPECT_EQ(s.global, 74);
  EXPECT_FALSE(std::filesystem::exists(dir.File("config.tmp")));
}

TEST(ConfigFile, FailedWriteBackIsLoggedAndLeavesTheFileAlone) {
  TTempDir dir;
  WriteText(dir.File("config.ini"), "Language = en\n");
  std::filesystem::create_directory(dir.File("config.tmp"));  // cannot be opened as a file
  TLogCapture cap;
  EXPECT_FALSE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 1, 1, 1, 1));
  EXPECT_TRUE(cap.Contains(kLogError, "Volumes not written"));
  EXPECT_EQ(ReadText(dir.File("config.ini")), "Language = en\n");
}

// A config.ini beyond 1 MiB is not read: a warning names it and every setting keeps its value. One
// of exactly 1 MiB is still read.
TEST(ConfigFile, FileBeyondOneMebibyteIsNotRead) {
  constexpr size_t kMiB = size_t{1} << 20;
  struct TCase {
    size_t size;
    int music;
    bool warned;
  };
  const TCase cases[] = {{kMiB, 5, false}, {kMiB + 1, 100, true}, {16 * kMiB, 100, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    TTempDir dir;
    std::string text = "MusicVolume = 5\n";
    text.resize(c.size, '#');  // the rest is one long comment line
    TAllSettings s;
    TLogCapture cap;
    EXPECT_FALSE(Load(dir, text, s));
    EXPECT_EQ(s.music, c.music);
    const std::string warning =
        dir.File("config.ini") + " is larger than 1 MiB: it is not read, the settings keep their values";
    EXPECT_EQ(cap.Contains(kLogWarning, warning), c.warned) << cap.Dump();
  }
}

// The write-back leaves a config.ini beyond 1 MiB as it is and says so.
TEST(ConfigFile, WriteBackLeavesAFileBeyondOneMebibyteAlone) {
  TTempDir dir;
  const std::string text(size_t{1} << 21, '#');
  WriteText(dir.File("config.ini"), text);
  TLogCapture cap;
  EXPECT_FALSE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 2, 3, 4, 5));
  EXPECT_TRUE(cap.Contains(kLogError, "Volumes not written: " + dir.File("config.ini") + " is larger than 1 MiB"))
      << cap.Dump();
  EXPECT_EQ(ReadText(dir.File("config.ini")), text);
  EXPECT_FALSE(std::filesystem::exists(dir.File("config.tmp")));
}

// The written-back config.ini keeps the old file's mode (a file readable by its user alone stays
// so) and, where the process may give it (the superuser), its owner and group.
TEST(ConfigFile, WriteBackKeepsTheFilesModeAndOwner) {
  namespace fs = std::filesystem;
  const bool root = geteuid() == 0;
  for (const mode_t mode : {0600, 0640, 0644, 0664}) {
    SCOPED_TRACE(mode);
    TTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteText(path, "Language = de\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    // Another owner and group (nobody's), which only the superuser can give and keep.
    if (root) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 2, 3, 4, 5));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(ReadText(path).find("MusicVolume = 1\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.File("config.tmp")));
  }
}

// A user's own config.ini keeps its set-user-ID bit: the new file gets its mode after the last
// byte, which, written by anyone but the superuser, would take the bit away. Written in a child
// process as an ordinary user (nobody, when the test runs as the superuser).
TEST(ConfigFile, WriteBackKeepsAUsersOwnSetUserIdBit) {
  TTempDir dir;
  const std::string path = dir.File("config.ini");
  WriteText(path, "Language = de\n");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(path.c_str(), 04600), 0);  // after the change of owner, which takes the bit away
  const pid_t pid = fork();
  if (pid == 0) {
    if (root &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      _exit(2);
    _exit(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 2, 3, 4, 5) ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 04600u) << std::oct << (after.st_mode & 07777);
  EXPECT_NE(ReadText(path).find("MusicVolume = 1\n"), std::string::npos);
}

// A config.ini its user made read-only (no write bit for its owner) is not replaced, also not by
// the superuser, who could write it: the log says that the volumes were not written, and why.
TEST(ConfigFile, WriteBackLeavesAReadOnlyFileAlone) {
  for (const mode_t mode : {0444, 0400, 0555, 0464}) {
    SCOPED_TRACE(mode);
    TTempDir dir;
    const std::string path = dir.File("config.ini");
    WriteText(path, "Language = de\nMusicVolume = 9\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    TLogCapture cap;
    EXPECT_FALSE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 2, 3, 4, 5));
    EXPECT_TRUE(cap.Contains(kLogWarning, "Volumes not written: " + path + " is read-only")) << cap.Dump();
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadText(path), "Language = de\nMusicVolume = 9\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("config.tmp")));
  }
}

// A config.ini that is a symbolic link (relative, absolute, a link to a link, a link to a file not
// yet there) stays that link: the volumes go into the file it names in the end, and nothing is
// left beside either of them.
TEST(ConfigFile, WriteBackThroughASymbolicLinkKeepsTheLink) {
  namespace fs = std::filesystem;
  struct TCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link (in the folder) -> what it names
    std::string target;                                      // the file that gets the text
    bool targetExists;
  };
  const TCase cases[] = {
      {"relative", {{"user/config.ini", "../shared/settings.ini"}}, "shared/settings.ini", true},
      {"absolute", {{"user/config.ini", "@shared/settings.ini"}}, "shared/settings.ini", true},
      {"link to a link",
       {{"user/config.ini", "../shared/current.ini"}, {"shared/current.ini", "settings.ini"}},
       "shared/settings.ini",
       true},
      {"dangling", {{"user/config.ini", "../shared/new.ini"}}, "shared/new.ini", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    fs::create_directories(dir.Path() / "user");
    fs::create_directories(dir.Path() / "shared");
    if (c.targetExists) WriteText(dir.File(c.target), "Language = de\r\nMusicVolume = 9\r\n");
    for (const auto& [link, to] : c.links) {
      const fs::path named = to[0] == '@' ? dir.Path() / to.substr(1) : fs::path(to);
      fs::create_symlink(named, dir.Path() / link);
    }
    ASSERT_TRUE(WriteVolumeTo(FromUtf8(dir.File("user") + "/"), 10, 20, 30, 40, 50));
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
      const fs::path named = to[0] == '@' ? dir.Path() / to.substr(1) : fs::path(to);
      EXPECT_EQ(fs::read_symlink(dir.Path() / link), named) << link;
    }
    const std::string volumes =
        "MusicVolume = 10\r\nSoundVolume = 20\r\nSpeechVolume = 30\r\nMovieVolume = 40\r\nGlobalVolume = 50\r\n";
    EXPECT_EQ(ReadText(dir.File(c.target)), (c.targetExists ? "Language = de\r\n" : "") + volumes);
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) files += entry.is_directory() ? 0 : 1;
    EXPECT_EQ(files, c.links.size() + 1);  // the links and the file they name, nothing else
  }
}

// Links that never end in a file (a loop) write nothing and say so.
TEST(ConfigFile, WriteBackThroughALinkLoopWritesNothing) {
  TTempDir dir;
  std::filesystem::create_symlink("other.ini", dir.Path() / "config.ini");
  std::filesystem::create_symlink("config.ini", dir.Path() / "other.ini");
  TLogCapture cap;
  EXPECT_FALSE(WriteVolumeTo(FromUtf8(dir.Path().string() + "/"), 1, 2, 3, 4, 5));
  EXPECT_TRUE(cap.Contains(kLogError, "do not end in a file")) << cap.Dump();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "config.ini"));
  EXPECT_EQ(std::filesystem::read_symlink(dir.Path() / "config.ini"), "other.ini");
}

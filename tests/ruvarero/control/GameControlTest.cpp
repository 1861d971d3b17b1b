// Pre-loading and loading a game: how the game file is resolved and completed, the real game
// container, and what the game control takes from the project database. The project reader is
// a stand-in that records each read and fills the database like a small game would.
#include "ruvarero/control/HGameControl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/Passwords.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/CFont.h"
#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/ProjectReader.h"
#include "tests/support/TestUtil.h"

namespace {

struct TLoad {
  std::wstring file;
  int mode;
};

// What the stand-in reader does.
struct TReaderScript {
  std::vector<TLoad> loads;
  bool ok = true;
  bool withCharacters = true;
  bool firstCharacterSet = true;
  std::vector<int> actionCodes;
  TPoint completionResolution{640, 480};  // what the completing read finds in the game object
} g_reader;

TKesObjRef Create(TKestrune& db, TTableId table, const TKesObjRef& parent, TFieldId field) {
  return db.CreateObject(table, parent, field);
}

bool FakeReader(TKestrune& db, const std::wstring& file, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  g_reader.loads.push_back({file, mode});
  if (!g_reader.ok) return false;
  if (mode != 1) return true;
  TKesObjRef game = db.GetGameObject();
  game.SetString(TGameXML::GameGameName, L"Demo", TWriteMode::kSilent);
  game.SetPoint(TGameXML::GameWindowResolution, g_reader.completionResolution, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameScrollSpeed, 250, TWriteMode::kSilent);
  if (g_reader.withCharacters) {
    TKesObjRef hero = Create(db, eCharacters, game, TGameXML::GameCharacterLinks);
    Create(db, eCharacters, game, TGameXML::GameCharacterLinks);
    if (g_reader.firstCharacterSet) game.AddLink(TGameXML::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  }
  Create(db, eFonts, game, TGameXML::GameFontLinks).SetInt(TGameXML::FontSpaceWidth, 9, TWriteMode::kSilent);
  for (int code : g_reader.actionCodes) {
    TKesObjRef action = Create(db, eActions, game, TGameXML::GameActions);
    action.SetInt(TGameXML::ActionExecutionType, code, TWriteMode::kSilent);
    if (code == 32) {
      TKesObjRef part = Create(db, eActionParts, action, TGameXML::ActionActionParts);
      part.SetInt(TGameXML::ActionPartCommand, 107, TWriteMode::kSilent);
    }
  }
  return true;
}

class GameControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_cwd = std::filesystem::current_path();
    g_reader = TReaderScript{};
    SetProjectLoader(&FakeReader);
  }
  void TearDown() override {
    SetProjectLoader(nullptr);
    TComposedFileManager::Shutdown();
    std::filesystem::current_path(m_cwd);
  }
  std::wstring MakeFile(const std::string& name) {
    WriteAllBytes(m_dir.File(name), {1, 2, 3});
    return FromUtf8(m_dir.File(name));
  }
  // A real game data container of `entries` entries.
  std::wstring MakeContainer(const std::string& name, int entries) {
    TComposedFile container;
    container.Reset(-1, kContainerSavegame, true);
    for (int i = 0; i < entries; ++i) {
      const std::string part = m_dir.File("part" + std::to_string(i) + ".txt");
      WriteAllBytes(part, {static_cast<uint8_t>('a' + i)});
      TComposedNameMap names;
      std::wstring entryName;
      EXPECT_TRUE(container.AddFile(FromUtf8(part), entryName, names, 0));
    }
    EXPECT_TRUE(container.WriteToDisk(m_dir.File(name), GetGameDataPassword()));
    return FromUtf8(m_dir.File(name));
  }
  // A game control and, after it, its database (the shutdown's order).
  struct TGame {
    std::unique_ptr<THGameControl> owner = std::make_unique<THGameControl>();
    THGameControl& control = *owner;
    ~TGame() {
      TKestrune* database = owner->GetKestrune();
      owner.reset();
      delete database;
    }
  };
  TTempDir m_dir;
  std::filesystem::path m_cwd;
};

}  // namespace

TEST_F(GameControlTest, ContainerGameNamesItsLastEntry) {
  struct Case {
    const char* name;
    int entries;
    const char* suffix;
  } cases[] = {{"game.kes", 13, "game.kes#k#-01#00012#"}, {"game2.KES", 1, "game2.KES#k#-01#00000#"}};
  for (const auto& c : cases) {
    g_reader = TReaderScript{};
    TGame game;
    std::wstring file = MakeContainer(c.name, c.entries), password;
    ASSERT_TRUE(game.control.PreLoad(file, password, true)) << c.name;
    EXPECT_EQ(file, FromUtf8(m_dir.File(c.suffix))) << c.name;
    EXPECT_EQ(password, GetGameDataPassword());
    EXPECT_TRUE(TComposedFileManager::IsContainerGame());
    ASSERT_EQ(g_reader.loads.size(), 1u);
    EXPECT_EQ(g_reader.loads[0].mode, 0);
    EXPECT_EQ(std::filesystem::current_path(), m_dir.Path());
    TComposedFileManager::Shutdown();
  }
}

TEST_F(GameControlTest, NotAContainerFailsSilently) {
  TGame game;
  std::wstring file = MakeFile("fake.kes"), password;
  EXPECT_FALSE(game.control.PreLoad(file, password, true));
  EXPECT_TRUE(g_reader.loads.empty());
}

TEST_F(GameControlTest, PlainProjectFilesAndOtherNames) {
  for (const char* name : {"game.ked", "GAME.KEB", "game.xml"}) {
    g_reader = TReaderScript{};
    TGame game;
    std::wstring file = MakeFile(name), password = L"stale";
    ASSERT_TRUE(game.control.PreLoad(file, password, false)) << name;
    EXPECT_EQ(file, FromUtf8(m_dir.File(name)));
    EXPECT_EQ(password, L"");
  }
}

// A game path in another letter case than its file's (a game named on Windows: its name, its
// extension) is the file that the checks found, and the loading reads that file: the container
// is opened and its last entry named under the file's own name, a project file is read by it.
TEST_F(GameControlTest, AGamePathInAnotherLetterCaseLoadsTheFileFound) {
  MakeContainer("demo.kes", 2);
  MakeFile("ok.ked");
  struct TCase {
    const char* given;
    const char* file;   // the game file's own name
    const char* entry;  // what PreLoad leaves in the file name, and the project read
  } cases[] = {{"DEMO.KES", "demo.kes", "demo.kes#k#-01#00001#"},
               {"OK.ked", "ok.ked", "ok.ked"},
               {"ok.KED", "ok.ked", "ok.ked"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.given);
    g_reader = TReaderScript{};
    TGame game;
    std::wstring file = FromUtf8(m_dir.File(c.given)), password;
    ASSERT_TRUE(game.control.PreLoad(file, password, true)) << ToUtf8(game.control.GetPreLoadProblem());
    EXPECT_EQ(file, FromUtf8(m_dir.File(c.entry)));
    EXPECT_EQ(*game.control.GetGamePath(), m_dir.Path() / c.file);
    ASSERT_EQ(g_reader.loads.size(), 1u);
    EXPECT_EQ(g_reader.loads[0].file, FromUtf8(m_dir.File(c.entry)));
    TComposedFileManager::Shutdown();
  }
}

// A game path whose folder the system will not search is refused with the system's reason, also
// when the path names the folder in another letter case: no case-insensitive lookup calls it
// missing. So is one that goes on below a regular file, or names one with a trailing "/": the
// system's "Not a directory", neither a missing file nor the file itself.
TEST_F(GameControlTest, AFolderThatCannotBeSearchedIsSaidWithTheSystemsReason) {
  std::filesystem::create_directory(m_dir.Path() / "locked");
  MakeFile("locked/game.ked");
  MakeFile("ok.ked");
  MakeFile("plain.kes");
  std::filesystem::create_symlink("loop", m_dir.Path() / "loop");
  struct TCase {
    const char* given;
    const char* reason;
    bool needsUnprivileged;  // the superuser may enter any folder
  } cases[] = {{"Loop/game.ked", "Too many levels of symbolic links", false},
               {"Locked/game.ked", "Permission denied", true},
               {"locked/game.ked", "Permission denied", true},
               {"plain.kes/game.ked", "Not a directory", false},
               {"PLAIN.kes/game.ked", "Not a directory", false},
               {"ok.ked/", "Not a directory", false},
               {"OK.ked/", "Not a directory", false}};
  std::filesystem::permissions(m_dir.Path() / "locked", std::filesystem::perms::none,
                               std::filesystem::perm_options::replace);
  for (const TCase& c : cases) {
    if (c.needsUnprivileged && geteuid() == 0) continue;
    SCOPED_TRACE(c.given);
    TGame game;
    std::wstring file = FromUtf8(m_dir.File(c.given)), password;
    TLogCapture cap;
    EXPECT_FALSE(game.control.PreLoad(file, password, true));
    const std::string said = "The game file '" + m_dir.File(c.given) + "' cannot be read: " + c.reason + ".";
    EXPECT_EQ(ToUtf8(game.control.GetPreLoadProblem()), said);
    EXPECT_TRUE(cap.Contains(kLogError, said)) << cap.Dump();
    EXPECT_TRUE(g_reader.loads.empty());
  }
  std::filesystem::permissions(m_dir.Path() / "locked", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

// A game path that names a folder is said to be one, with or without a trailing "/", in another
// letter case too, and also when the folder is one this user may not enter (its own entry is
// still there to see); the refusal names the path as given.
TEST_F(GameControlTest, AFolderIsSaidToBeOneWithOrWithoutATrailingSlash) {
  for (const char* folder : {"sub", "folder.kes", "locked"}) std::filesystem::create_directory(m_dir.Path() / folder);
  MakeFile("locked/game.ked");
  std::filesystem::permissions(m_dir.Path() / "locked", std::filesystem::perms::none,
                               std::filesystem::perm_options::replace);
  for (const char* given : {"sub", "sub/", "Sub/", "folder.kes/", "FOLDER.KES/", "locked/", "Locked/"}) {
    SCOPED_TRACE(given);
    TGame game;
    std::wstring file = FromUtf8(m_dir.File(given)), password;
    TLogCapture cap;
    EXPECT_FALSE(game.control.PreLoad(file, password, true));
    const std::string said = "The game file '" + m_dir.File(given) + "' is a folder.";
    EXPECT_EQ(ToUtf8(game.control.GetPreLoadProblem()), said);
    EXPECT_TRUE(cap.Contains(kLogError, said)) << cap.Dump();
    EXPECT_TRUE(g_reader.loads.empty());
  }
  std::filesystem::permissions(m_dir.Path() / "locked", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

TEST_F(GameControlTest, RelativeNamesAreTakenFromTheResourcesFolderAndLogged) {
  TGame game;
  std::wstring file = L"no-such-game-anywhere.ked", password;
  TLogCapture cap;
  EXPECT_FALSE(game.control.PreLoad(file, password, true));
  const std::wstring expected = TStandardPaths().GetResourcesDir(false) + L"/no-such-game-anywhere.ked";
  EXPECT_TRUE(cap.Contains(kLogMessage, "m_gamePath: " + ToUtf8(expected)));
  EXPECT_EQ(FromUtf8(game.control.GetGamePath()->string()), expected);

  std::wstring absolute = MakeFile("abs.ked");
  TLogCapture cap2;
  EXPECT_TRUE(game.control.PreLoad(absolute, password, true));
  EXPECT_FALSE(cap2.Contains("m_gamePath"));
}

TEST_F(GameControlTest, FailuresAreFalse) {
  g_reader.ok = false;
  TGame game;
  std::wstring file = MakeFile("bad.ked"), password;
  EXPECT_FALSE(game.control.PreLoad(file, password, true));
  std::wstring empty;
  EXPECT_FALSE(game.control.PreLoad(empty, password, true));
  std::wstring missing = FromUtf8(m_dir.File("missing.ked"));
  EXPECT_FALSE(game.control.PreLoad(missing, password, true));
}

TEST_F(GameControlTest, LoadAndInitGameTakesTheGameSettingsAndTheFirstCharacter) {
  g_reader.actionCodes = {32, 10027, 1010003, 31, 1000004};
  TGame game;
  std::wstring file = MakeFile("demo.ked"), password;
  ASSERT_TRUE(game.control.PreLoad(file, password, true));
  ASSERT_TRUE(game.control.LoadAndInitGame(file, password, L"", true));
  ASSERT_EQ(g_reader.loads.size(), 2u);
  EXPECT_EQ(g_reader.loads[1].mode, 1);
  int w = 0, h = 0;
  game.control.GetScreenSize(w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(game.control.GetScrollSpeed(), 0.25f);
  TKesObjRef root = game.control.GetKestrune()->GetGameObject();
  EXPECT_FALSE(game.control.GetCurrentCharacterData().IsInvalid());
  EXPECT_TRUE(root.GetLink(TGameXML::GameCurrentCharacter) == game.control.GetCurrentCharacterData());
  EXPECT_TRUE(root.GetBool(TGameXML::GameScrollCenterCharacter));

  struct Expect {
    int code, kind;
    bool skips;
  } expected[] = {{32, 1, true}, {27, 2, false}, {1000003, 5, false}, {31, 1, false}, {1000004, 4, false}};
  const auto& keys = game.control.GetKeyActions();
  ASSERT_EQ(keys.size(), 5u);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].keyCode, expected[i].code) << i;
    EXPECT_EQ(keys[i].kind, expected[i].kind) << i;
    EXPECT_EQ(keys[i].skipsText, expected[i].skips) << i;
  }
  ASSERT_EQ(game.control.GetFontManager()->GetFontCount(), 1);  // the game's fonts are loaded
  int width = 0, height = 0;
  game.control.GetFontManager()->GetFont(0)->GetTextSize(L" ", width, height);
  EXPECT_EQ(width, 9);
  game.control.RegisterOnGame();
  EXPECT_TRUE(game.control.IsRegistered());
}

TEST_F(GameControlTest, AResolutionReplacedAtStartUpStaysReplacedWhenTheCompletionReadsItAgain) {
  // Start-up replaced the game's resolution in the pre-loaded game object; the completion of a
  // binary form reads the game object again. A size that cannot be shown stays replaced; one that
  // can is the game's own.
  struct Case {
    TPoint completion;
    TPoint expect;
  } cases[] = {{{0, 0}, {1920, 1080}}, {{1280, -720}, {1920, 1080}}, {{63, 480}, {1920, 1080}},
               {{1024, 768}, {1024, 768}}};
  for (const auto& c : cases) {
    g_reader = TReaderScript{};
    g_reader.completionResolution = c.completion;
    TGame game;
    std::wstring file = MakeFile("demo.keb"), password;
    ASSERT_TRUE(game.control.PreLoad(file, password, true));
    TKesObjRef root = game.control.GetKestrune()->GetGameObject();
    root.SetPoint(TGameXML::GameWindowResolution, TPoint{1920, 1080}, TWriteMode::kSilent);
    ASSERT_TRUE(game.control.LoadAndInitGame(file, password, L"", true));
    int w = 0, h = 0;
    game.control.GetScreenSize(w, h);
    EXPECT_EQ(w, 1920) << c.completion.x << "x" << c.completion.y;
    EXPECT_EQ(h, 1080) << c.completion.x << "x" << c.completion.y;
    EXPECT_EQ(root.GetPoint(TGameXML::GameWindowResolution), c.expect) << c.completion.x << "x" << c.completion.y;
  }
}

TEST_F(GameControlTest, CharacterRulesOfAValidGame) {
  struct Case {
    bool characters, first;
    const char* error;
  } cases[] = {{false, false, "There must be at least one character for a valid game."},
               {true, false, "An active character must be defined for a valid game."}};
  for (const auto& c : cases) {
    g_reader = TReaderScript{};
    g_reader.withCharacters = c.characters;
    g_reader.firstCharacterSet = c.first;
    TGame game;
    std::wstring file = MakeFile("demo.ked");
    TLogCapture cap;
    EXPECT_FALSE(game.control.LoadAndInitGame(file, L"", L"", false));
    EXPECT_TRUE(cap.Contains(kLogError, c.error)) << cap.Dump();
    EXPECT_TRUE(cap.Contains(kLogError, "Failed to initialize game."));
  }
}

TEST_F(GameControlTest, FailedPlayLoadIsLogged) {
  g_reader.ok = false;
  TGame game;
  std::wstring file = MakeFile("demo.ked");
  TLogCapture cap;
  EXPECT_FALSE(game.control.LoadAndInitGame(file, L"", L"", false));
  EXPECT_TRUE(cap.Contains(kLogError, "Error loading game data from file '"));
}

TEST_F(GameControlTest, ReplaceGameTakesOnlyFilesBelowTheGameFolder) {
  // A folder of its own in the resources folder, with a game two levels down, and symbolic links
  // that lead out of the resources folder to a game in a temporary folder.
  namespace fs = std::filesystem;
  const std::string own = "replace-paths-" + std::to_string(::getpid());
  const fs::path resources = ToUtf8(TStandardPaths().GetResourcesDir(false));
  const fs::path folder = resources / own;
  fs::remove_all(folder);
  fs::create_directories(folder / "sub" / "deeper");
  WriteAllBytes((folder / "sub" / "deeper" / "demo2.ked").string(), {1});
  WriteAllBytes((folder / "top.ked").string(), {1});
  WriteAllBytes(m_dir.File("outside.ked"), {1});
  fs::create_symlink(m_dir.File("outside.ked"), folder / "sub" / "out.ked");
  fs::create_directory_symlink(m_dir.Path(), folder / "away");
  fs::create_symlink(fs::path("deeper") / "demo2.ked", folder / "sub" / "in.ked");
  struct Case {
    std::string name;
    std::string error;        // the message logged when refused
    const char* loaded = "";  // the file read when taken, below the folder
  };
  const std::vector<Case> cases = {
      {own + "/sub/deeper/demo2.ked", "", "sub/deeper/demo2.ked"},
      {own + "\\sub\\deeper\\demo2.ked", "", "sub/deeper/demo2.ked"},
      {own + "/sub/../top.ked", "", "top.ked"},
      {"./" + own + "/sub//in.ked", "", "sub/deeper/demo2.ked"},  // a link that stays inside
      // An absolute name is taken below the folder too, and a ".." may leave the folder and come
      // back into it.
      {"/" + own + "/sub/deeper/demo2.ked", "", "sub/deeper/demo2.ked"},
      {"//" + own + "/top.ked", "", "top.ked"},
      {"\\" + own + "\\top.ked", "", "top.ked"},
      {"../" + resources.filename().string() + "/" + own + "/sub/deeper/demo2.ked", "", "sub/deeper/demo2.ked"},
      {own + "/sub/../../" + own + "/top.ked", "", "top.ked"},
      {"../elsewhere.kes", "game file is not a file name of the game folder: ../elsewhere.kes"},
      {own + "/../../x.ked", "game file is not a file name of the game folder: "},
      {"..\\x.kes", "game file is not a file name of the game folder: "},
      {"/tmp/x.kes", "game file does not exists " + (resources / "tmp" / "x.kes").lexically_normal().string()},
      {"/../x.kes", "game file is not a file name of the game folder: /../x.kes"},
      {"", "game file is not a file name of the game folder: "},
      {"..", "game file is not a file name of the game folder: .."},
      {own + "/..", "game file is not a file name of the game folder: "},
      {".", "game file is not a file name of the game folder: ."},
      {own + "/sub/out.ked", "game file is not a file name of the game folder: "},
      {own + "/away/outside.ked", "game file is not a file name of the game folder: "},
      {own + "/sub/missing.ked", "game file does not exists "},
      {own + "/away/missing.ked", "game file does not exists "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_reader = TReaderScript{};
    TGame game;
    TLogCapture cap;
    const bool replaced = game.control.ReplaceGame(FromUtf8(c.name), false);
    if (!c.error.empty()) {
      EXPECT_FALSE(replaced);
      EXPECT_TRUE(cap.Contains(kLogError, c.error)) << cap.Dump();
      EXPECT_TRUE(g_reader.loads.empty());
    } else {
      EXPECT_TRUE(replaced) << cap.Dump();
      ASSERT_FALSE(g_reader.loads.empty());
      EXPECT_EQ(g_reader.loads[0].file, FromUtf8((fs::canonical(folder) / c.loaded).string()));
    }
    std::filesystem::current_path(m_cwd);
  }
  fs::remove_all(folder);
}

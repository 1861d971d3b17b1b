// The developer console against a small loaded game: parsing, execution and reports, completion,
// keys, history, the log commands, the painting of pages and the popup, and the memory overlay.
// The renderer records what is drawn; the font is the installed DejaVu face.
#include "ruvarero/control/console/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/PaintControl.h"
#include "kscommon/FontManager.h"
#include "kscommon/FreetypeFont.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/MemoryOverlay.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/world/WorldServices.h"
#include "tests/support/GameControlFixture.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// Key codes as HandleKey receives them: Tab, Return, Escape, Backspace and Delete are plain ASCII
// control characters.
constexpr int kTab = 9, kReturn = 13, kEscape = 27, kBackspace = 8;
// The other keys have codes with bit 30 set; the console matches these values directly.
constexpr int kHome = 0x4000004A, kEnd = 0x4000004D, kPageDown = 0x4000004E;
constexpr int kDown = 0x40000051, kUp = 0x40000052, kPad8 = 0x40000060, kPad7 = 0x4000005F;
constexpr int kDelete = 127, kPageUp = 0x4000004B, kRight = 0x4000004F, kLeft = 0x40000050;
constexpr int kPad2 = 0x4000005A, kPad4 = 0x4000005C, kPad6 = 0x4000005E;
// Modifier bits passed as HandleKey's fourth argument: Alt with Up or Down walks the history, Ctrl
// with Home or End jumps between pages.
constexpr int kAlt = 0x100, kCtrl = 0x40;

// Read by ConsoleGameReader when the game loads; SetUp sets it back to 640x480, so a test that
// changes it before Load affects only itself.
TPoint g_resolution{640, 480};

// Creates an object under the parent's field, names it and returns the reference so that setters
// can be chained on it.
TKesObjRef Create(TKestrune& db, TTableId table, const TKesObjRef& parent, TFieldId field, const char* name) {
  TKesObjRef o = db.CreateObject(table, parent, field);
  o.SetName(TUtf8String(name));
  return o;
}

// A small harbour game: two characters, three scenes (one a menu), objects and items, a condition,
// a value, an outfit and the DejaVu font.
bool ConsoleGameReader(TKestrune& db, const std::wstring&, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  // Only mode 1 builds the game; any other mode succeeds without changes, and the file and
  // password are never read.
  if (mode != 1) return true;
  TKesObjRef game = db.GetGameObject();
  // The window resolution comes from g_resolution and decides how many rows the console's pages
  // and popup get.
  game.SetPoint(TGameXML::GameWindowResolution, g_resolution, TWriteMode::kSilent);
  TKesObjRef hero = Create(db, eCharacters, game, TGameXML::GameCharacterLinks, "Hero");
  TKesObjRef sailor = Create(db, eCharacters, game, TGameXML::GameCharacterLinks, "Old Sailor");
  game.AddLink(TGameXML::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  Create(db, eOutfits, hero, TGameXML::CharacterOutfits, "Coat");
  Create(db, eOutfits, sailor, TGameXML::CharacterOutfits, "Cap");
  TKesObjRef harbour = Create(db, eScenes, game, TGameXML::GameSceneLinks, "Harbour");
  TKesObjRef lighthouse = Create(db, eScenes, game, TGameXML::GameSceneLinks, "Light House");
  TKesObjRef menu = Create(db, eScenes, game, TGameXML::GameSceneLinks, "Main Menu");
  // A menu scene is not playable: SET CHARACTERTOSCENE on it answers "Scene Is Not A Playable
  // Scene".
  menu.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  Create(db, eObjects, menu, TGameXML::SceneObjects, "Button");
  TKesObjRef pier = Create(db, eObjects, harbour, TGameXML::SceneObjects, "Pier");
  pier.SetPoint(TGameXML::ObjectPosition, TPoint{100, 200}, TWriteMode::kSilent);
  Create(db, eObjects, harbour, TGameXML::SceneObjects, "Boat")
      .SetPoint(TGameXML::ObjectPosition, TPoint{0, 50}, TWriteMode::kSilent);
  Create(db, eObjects, lighthouse, TGameXML::SceneObjects, "Lamp")
      .SetPoint(TGameXML::ObjectPosition, TPoint{0, 0}, TWriteMode::kSilent);
  TKesObjRef rope = Create(db, eObjects, harbour, TGameXML::SceneObjects, "Rope");
  // Items are objects with ObjectIsItem set; only Rope and Old Key are offered after ADD ITEM.
  rope.SetBool(TGameXML::ObjectIsItem, true, TWriteMode::kSilent);
  rope.SetPoint(TGameXML::ObjectPosition, TPoint{5, 5}, TWriteMode::kSilent);
  Create(db, eObjects, harbour, TGameXML::SceneObjects, "Old Key")
      .SetBool(TGameXML::ObjectIsItem, true, TWriteMode::kSilent);
  TKesObjRef condition = Create(db, eConditions, harbour, TGameXML::SceneConditions, "DoorOpen");
  condition.SetBool(TGameXML::ConditionIsVariable, true, TWriteMode::kSilent);
  // Created with no parent and field -1, so Coins hangs under no object; SET VALUE still finds it
  // by name.
  Create(db, eValues, TKesObjRef(), -1, "Coins").SetInt(TGameXML::ValueInt, 3, TWriteMode::kSilent);
  game.AddLink(TGameXML::GameFirstScene, harbour, TLinkNotify::kQuiet);
  TKesObjRef font = Create(db, eFonts, game, TGameXML::GameFontLinks, "Console");
  font.SetBool(TGameXML::FontTrueTypeFont, true, TWriteMode::kSilent);
  // The console font needs a TrueType face at a real path, so these tests need DejaVu Sans to be
  // installed.
  font.SetPath(TGameXML::FontTrueTypeFontPath, TFreetypeFont::FindSystemFont("DejaVu Sans"), TWriteMode::kSilent);
  font.SetFloat(TGameXML::FontSize, 16.0f, TWriteMode::kSilent);
  font.SetInt(TGameXML::FontColor, 0xFFFFFF, TWriteMode::kSilent);
  return true;
}

// The recording renderer, with the colours of filled rectangles and the lines, and a surface size.
class TConsoleRenderer : public TRecordingRenderer {
 public:
  // One record per FillRect; the tests look rectangles up by colour and position.
  struct Fill {
    TRect rect;
    uint32_t colour;
    float alpha;
  };
  struct Line {
    TPoint a, b;
    uint32_t colour;
  };
  TConsoleRenderer(int width, int height) {
    // The surface size goes straight into the base class fields, which paging and painting read
    // when they work out rows.
    m_surfaceWidth = width;
    m_surfaceHeight = height;
  }
  void FillRect(const TRect& rect, uint32_t colour, float alpha) override { coloured.push_back({rect, colour, alpha}); }
  void DrawLine(const TPoint& a, const TPoint& b, uint32_t colour, float) override { lines.push_back({a, b, colour}); }
  // Texture pages get records (no GL), so that pictures can be placed and the viewer has pages.
  bool CreateTexture(int width, int height, int bytesPerTexel, TTextureRecord*& out) override {
    // Each page gets a heap record holding its size and bytes per texel; DeleteTexture frees it
    // and nulls the holder.
    out = new TTextureRecord{0, width, height, bytesPerTexel};
    return true;
  }
  void DeleteTexture(TTextureRecord*& holder) override {
    delete holder;
    holder = nullptr;
  }
  std::vector<Fill> coloured;
  std::vector<Line> lines;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory is saved because loading may change it; TearDown restores it.
    m_cwd = std::filesystem::current_path();
    g_resolution = {640, 480};
    SetProjectLoader(&ConsoleGameReader);
    // The trace flags are global, so clearing them at both ends keeps the SET TRACE checks from
    // carrying over to other tests.
    SetTraceFlags(0);
  }
  void TearDown() override {
    // The game goes first, so that it is destroyed while the loader and the composed-file manager
    // still exist.
    m_game.reset();
    SetProjectLoader(nullptr);
    TComposedFileManager::Shutdown();
    std::filesystem::current_path(m_cwd);
    SetTraceFlags(0);
  }
  // Loads the game from a plain project file (or a game container).
  TGameControl& Load(bool container = false) {
    // A fresh owned control per call; the assignment destroys any game loaded before.
    m_game = std::make_unique<TOwnedGameControl<>>();
    std::wstring file, password;
    if (container) {
      TComposedFile c;
      // The container is a composed file with one one-byte part, written with the game-data
      // password, so that IsContainerGame reports true once it is loaded.
      c.Reset(-1, kContainerSavegame, true);
      const std::string part = m_dir.File("part.txt");
      WriteAllBytes(part, {'a'});
      TComposedNameMap names;
      std::wstring entry;
      EXPECT_TRUE(c.AddFile(FromUtf8(part), entry, names, 0));
      EXPECT_TRUE(c.WriteToDisk(m_dir.File("game.kes"), GetGameDataPassword()));
      file = FromUtf8(m_dir.File("game.kes"));
    } else {
      // The content of the project file does not matter: ConsoleGameReader builds the game without
      // reading it.
      WriteAllBytes(m_dir.File("demo.ked"), {1});
      file = FromUtf8(m_dir.File("demo.ked"));
    }
    // PreLoad, then LoadAndInitGame; both must succeed for the console and the database to exist.
    EXPECT_TRUE(m_game->owner->PreLoad(file, password, false));
    EXPECT_TRUE(m_game->owner->LoadAndInitGame(file, password, L"", false));
    return *m_game->owner;
  }
  TConsole& Console() { return m_game->owner->GetConsole(); }
  TKestrune& Db() { return *m_game->owner->GetKestrune(); }
  TKesObjRef Find(const wchar_t* name, TTableId table) {
    TKesObjRef o;
    Db().FindObjectByName(name, table, o);
    return o;
  }

  // Key sends a key-down with no text; Text sends one text event, and Type one per character so
  // that completion updates after each.
  bool Key(int code, int modifiers = 0) { return Console().HandleKey(eEvtKeyDown, L"", code, modifiers); }
  bool Text(const std::wstring& text) { return Console().HandleKey(eEvtKeyTextInput, text, 0, 0); }
  void Type(const std::wstring& text) {
    for (wchar_t c : text) Text(std::wstring(1, c));
  }
  // Opens the console, types the line and executes it; the output.
  std::vector<std::wstring> Run(const std::wstring& line) {
    // Tab opens the console only when it is hidden, since a Tab on an open console with nothing to
    // accept hides it again.
    if (!Console().IsVisible()) Key(kTab);
    Console().SetLine(line);
    // Escape closes a popup, but with no popup it clears the line, so the line is set once more
    // before Return executes it; GetOutput then holds the lines the command produced.
    Key(kEscape);  // closes a popup the line may have
    Console().SetLine(line);
    Key(kReturn);
    return Console().GetOutput();
  }

  std::unique_ptr<TOwnedGameControl<>> m_game;
  TTempDir m_dir;
  std::filesystem::path m_cwd;
};

using Lines = std::vector<std::wstring>;

}  // namespace

TEST_F(ConsoleTest, ParsesLinesIntoItsSlots) {
  Load();
  // Verbs and objects match whatever their case; a quoted argument may hold blanks, and an
  // unclosed quote runs to the end of the line; EXEC keeps the rest of the line, inner blanks
  // included, in argument 3; words beyond what a verb takes set the surplus flag, and -1 marks an
  // unknown verb or object.
  struct Case {
    const wchar_t* line;
    int verb, object, switchCode, trace;
    const wchar_t* a0;
    const wchar_t* a1;
    const wchar_t* a3;
    bool surplus;
  } cases[] = {
      {L"set value \"Gold Coins\" 12", 2, 7, 0, 0, L"Gold Coins", L"", L"12", false},
      {L"SET VALUE \"Gold Coins\" 12", 2, 7, 0, 0, L"Gold Coins", L"", L"12", false},
      {L"CHANGE SCENE \"Light House", 1, 12, 0, 0, L"Light House", L"", L"", false},
      {L"CHANGE SCENE Harbour Pier", 1, 12, 0, 0, L"Harbour", L"Pier", L"", false},
      {L"  HELP me", 9, 0, 0, 0, L"", L"", L"", true},
      {L"EXEC print( 'a b' )", 8, 0, 0, 0, L"", L"", L"print( 'a b' )", false},
      {L"CLEAR TRACE", 5, 23, 0, -1, L"", L"", L"", false},
      {L"SET TRACE all on", 2, 23, 3, 1, L"", L"", L"", false},
      {L"SET CONDITION DoorOpen maybe", 2, 5, -1, 0, L"DoorOpen", L"", L"", false},
      {L"SET FOO", 2, -1, 0, 0, L"", L"", L"", false},
      {L"SET FOO BAR", 2, -1, 0, 0, L"", L"", L"", true},
      {L"JUMP", -1, 0, 0, 0, L"", L"", L"", false},
      {L"", -1, 0, 0, 0, L"", L"", L"", false},
  };
  for (const auto& c : cases) {
    Console().SetLine(c.line);
    Console().ParseVerb();
    EXPECT_EQ(Console().GetLine(), c.line) << "the parse leaves the line as it was";
    EXPECT_EQ(Console().GetVerbCode(), c.verb) << c.line;
    EXPECT_EQ(Console().GetObjectCode(), c.object) << c.line;
    EXPECT_EQ(Console().GetSwitchCode(), c.switchCode) << c.line;
    EXPECT_EQ(Console().GetTraceTarget(), c.trace) << c.line;
    EXPECT_EQ(Console().GetArgument(0), c.a0) << c.line;
    EXPECT_EQ(Console().GetArgument(1), c.a1) << c.line;
    EXPECT_EQ(Console().GetArgument(3), c.a3) << c.line;
    EXPECT_EQ(Console().HasSurplusWords(), c.surplus) << c.line;
  }
  // ParseColor takes names whatever their case and stores them with red in the lowest byte, so
  // darkRed is 0x000080.
  uint32_t colour = 0;
  EXPECT_TRUE(TConsole::ParseColor(L"darkRed", colour));
  EXPECT_EQ(colour, 0x000080u);
  EXPECT_FALSE(TConsole::ParseColor(L"pink", colour));
}

// HELP prints 41 command lines and 8 empty ones, 49 in all, from ADD ITEM down to an empty last
// line; the paging tests below count on the 49.
TEST_F(ConsoleTest, HelpAndInvalidLines) {
  Load();
  const Lines help = Run(L"HELP");
  int empty = 0, commands = 0;
  // Empty lines count as separators, all others as commands.
  for (const auto& l : help) (l.empty() ? empty : commands)++;
  EXPECT_EQ(commands, 41);
  EXPECT_EQ(empty, 8);
  EXPECT_EQ(help.front(), L"ADD ITEM item");
  EXPECT_EQ(help.back(), L"");
  // An empty line is an invalid command, and an object word the verb does not know gives "Invalid
  // Command Argument".
  EXPECT_EQ(Run(L""), Lines{L"Invalid Command"});
  EXPECT_EQ(Run(L"HELP x"), Lines{L"Too Many Arguments"});
  EXPECT_EQ(Run(L"PRINT NOTHING"), Lines{L"Invalid Command Argument"});
  // An ADD with an unknown object answers with no output at all, unlike PRINT with one.
  EXPECT_EQ(Run(L"ADD THING"), Lines{});
}

// Range and format checks for the display settings, then colour byte order, the trace flag bits
// and the display modes.
TEST_F(ConsoleTest, DisplaySettingsAndTraceFlags) {
  Load();
  TConsole& c = Console();
  struct Case {
    const wchar_t* line;
    Lines output;
  } cases[] = {
      {L"SET CONSOLEALPHA 5", {L"Invalid Command Value"}},
      {L"SET CONSOLEALPHA 100", {}},
      {L"SET CONSOLEBGALPHA 0", {}},
      {L"SET CONSOLEBGALPHA 101", {L"Invalid Command Value"}},
      {L"SET CONSOLEBGALPHA 5x", {L"Invalid Command Value"}},
      {L"SET CONSOLEBGCOLOR pink", {L"Invalid Command Value"}},
      {L"SET CONSOLEFONT 0", {L"Invalid Command Value"}},
      {L"SET CONSOLEFONT 2", {L"Invalid Command Value"}},
      {L"SET CONSOLEFONT 1", {}},
      {L"SET CONSOLETEXTWRAP maybe", {L"Invalid Command Argument"}},
      {L"SHOW TEXTURES maybe", {L"Invalid Command Value"}},
      {L"SET VALUE Nobody abc", {L"Invalid Command Value"}},
  };
  for (const auto& k : cases) EXPECT_EQ(Run(k.line), k.output) << k.line;
  // Only the accepted lines change anything: CONSOLEALPHA 100 leaves the text alpha at 1.0 and
  // CONSOLEBGALPHA 0 the background alpha at 0.0; the two settings differ in their lower bounds,
  // since 5 is refused for one while 0 is taken by the other.
  EXPECT_EQ(c.GetTextAlpha(), 1.0f);
  EXPECT_EQ(c.GetOutputBackgroundAlpha(), 0.0f);

  // A hex colour is given as RRGGBB and stored with its bytes swapped: FF0000 becomes 0x0000FF and
  // 0x123456 becomes 0x563412.
  Run(L"SET CONSOLEBGCOLOR FF0000");
  EXPECT_EQ(c.GetOutputBackgroundColour(), 0x0000FFu);
  // Named colours land in the same order: red after blue gives 0x0000FF again.
  Run(L"SET CONSOLEBGCOLOR blue");
  Run(L"SET CONSOLEBGCOLOR red");
  EXPECT_EQ(c.GetOutputBackgroundColour(), 0x0000FFu);
  Run(L"SET CONSOLECOMMANDBGCOLOR 0x123456");
  EXPECT_EQ(c.GetCommandBackgroundColour(), 0x563412u);

  // ALL sets three flag bits, giving 7; ACTION OFF clears the bit worth 2, leaving 5.
  EXPECT_EQ(Run(L"SET TRACE ALL ON"), Lines{L"Trace Added"});
  EXPECT_EQ(GetTraceFlags(), 7);
  EXPECT_EQ(Run(L"SET TRACE ACTION OFF"), Lines{L"Trace Cleared"});
  EXPECT_EQ(GetTraceFlags(), 5);
  EXPECT_EQ(Run(L"SET TRACE NOTHING ON"), Lines{L"Invalid Command Argument"});
  EXPECT_EQ(Run(L"CLEAR TRACE ALL"), Lines{L"Trace Cleared"});
  EXPECT_EQ(GetTraceFlags(), 0);
  // CLEAR TRACE needs a target and is refused without one.
  EXPECT_EQ(Run(L"CLEAR TRACE"), Lines{L"Invalid Command Argument"});

  // SHOW TEXTURES ON selects display mode 1 and ANIMATIONDETAILS mode 2; switching the details off
  // returns to mode 0, the output.
  EXPECT_EQ(Run(L"SHOW TEXTURES ON"), Lines{});
  EXPECT_EQ(c.GetDisplayMode(), 1);
  Run(L"SHOW ANIMATIONDETAILS ON");
  EXPECT_EQ(c.GetDisplayMode(), 2);
  Run(L"SHOW ANIMATIONDETAILS OFF");
  EXPECT_EQ(c.GetDisplayMode(), 0);
}

// The answers are checked in order and earlier lines set up later ones: the second ADD ITEM Rope
// finds the rope already added.
TEST_F(ConsoleTest, CommandsChangeTheGame) {
  TGameControl& game = Load();
  TKesObjRef root = Db().GetGameObject();
  struct Case {
    const wchar_t* line;
    Lines output;
  } cases[] = {
      {L"ADD ITEM Rope", {L"Item Added"}},
      {L"ADD ITEM Rope", {L"Item Already Exists"}},
      {L"ADD ITEM Pier", {L"Object Pier Not Found"}},  // not an item
      {L"REMOVE ITEM Rope", {L"Item Removed"}},
      {L"REMOVE ITEM \"Old Key\"", {L"Item Does Not Exist"}},
      {L"SET VALUE Coins 5", {L"Value Changed"}},
      {L"SET VALUE Coins 5", {L"Value Not Changed"}},
      {L"SET VALUE coins 5", {L"Object coins Not Found"}},  // names keep their case
      {L"SET CONDITION DoorOpen TRUE", {L"Condition Changed"}},
      {L"SET CONDITION DoorOpen TRUE", {L"Condition Not Changed"}},
      {L"SET CONDITION DoorOpen", {L"Invalid Command Argument"}},
      {L"CHANGE SCENE \"Light House\"", {L"The Scene Light House Has No Objects"}},
      {L"CHANGE SCENE Harbour Mast", {L"Object Mast Not Found"}},
      {L"CHANGE SCENE Nowhere", {L"Object Nowhere Not Found"}},
      {L"SET CHARACTERTOSCENE Hero \"Main Menu\"", {L"Scene Is Not A Playable Scene"}},
      {L"SET OUTFIT Hero Cap", {L"Outfit Does Not Belong To Character"}},
      {L"SET OUTFIT Hero Coat", {L"Outfit Changed"}},
      {L"REMOVE ACTION 12", {L"Object 12 Not Found"}},
      {L"REMOVE ANIMATION Waves", {L"Object Waves Not Found"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.output) << ToUtf8(c.line);
  // The value and the outfit must really have changed in the database, not only in the answers.
  EXPECT_EQ(Find(L"Coins", eValues).GetInt(TGameXML::ValueInt), 5);
  EXPECT_TRUE(Find(L"Hero", eCharacters).GetLink(TGameXML::CharacterCurrentOutfit) == Find(L"Coat", eOutfits));

  EXPECT_EQ(Run(L"CHANGE SCENE \"Main Menu\""), Lines{L"The Scene Main Menu Has No Objects"});
  // SHOW SCENE switches the current scene without output, even to a scene CHANGE SCENE reported as
  // having no objects.
  EXPECT_EQ(Run(L"SHOW SCENE \"Light House\""), Lines{});
  EXPECT_TRUE(root.GetLink(TGameXML::GameCurrentScene) == Find(L"Light House", eScenes));
  EXPECT_EQ(Run(L"CHANGE SCENE Harbour"), Lines{});  // to Pier, the first object inside the scene
  EXPECT_TRUE(root.GetLink(TGameXML::GameCurrentScene) == Find(L"Harbour", eScenes));
  EXPECT_EQ(Run(L"CHANGE CHARACTER \"Old Sailor\""), Lines{L"Current Character Changed"});
  EXPECT_TRUE(game.GetCurrentCharacterData() == Find(L"Old Sailor", eCharacters));
  // Putting a character at an object of another scene also makes that scene the current one.
  EXPECT_EQ(Run(L"SET CHARACTERTOSCENEOBJECT \"Old Sailor\" \"Light House\" Lamp"),
            Lines{L"Character Set To Object"});
  EXPECT_TRUE(root.GetLink(TGameXML::GameCurrentScene) == Find(L"Light House", eScenes));
  // With no scene named, the object's own scene is used, Harbour for Boat.
  EXPECT_EQ(Run(L"SET CHARACTERTOOBJECT Hero Boat"), Lines{L"Character Set To Object"});
  EXPECT_TRUE(Find(L"Hero", eCharacters).GetLink(TGameXML::CharacterScene) == Find(L"Harbour", eScenes));

  const Lines scenes = Run(L"PRINT SCENES");
  EXPECT_FALSE(scenes.empty());
  LuaClose();  // the game control started the scripting; without it EXEC fails
  EXPECT_EQ(Run(L"EXEC x = 1"), Lines{L"Script Execution Failed:no script engine is running"});
}

// EXEC runs in the Lua state that LuaInit starts on the database; a global set by one line is seen
// by the next.
TEST_F(ConsoleTest, ExecRunsLuaOnTheGameState) {
  Load();
  LuaInit(&Db(), L"", L"");
  EXPECT_EQ(Run(L"EXEC consoleValue = 6 * 7"), Lines{L"Success Executing Script"});
  // A syntax error gives the fixed prefix followed by the engine's message, so the answer is
  // longer than the prefix alone.
  const Lines failed = Run(L"EXEC this is not lua");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind(L"Script Execution Failed:", 0), 0u) << ToUtf8(failed[0]);
  EXPECT_GT(failed[0].size(), std::wstring(L"Script Execution Failed:").size());
  // A raised error's message appears in the answer too.
  const Lines raised = Run(L"EXEC error('boom')");
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_NE(raised[0].find(L"boom"), std::wstring::npos);
  EXPECT_EQ(Run(L"EXEC assert(consoleValue == 42)"), Lines{L"Success Executing Script"});
  LuaClose();
}

// PRINT LOG reads the open log file back as a heading, the records, an empty line and a footer;
// CLEAR LOG empties that file in place.
TEST_F(ConsoleTest, LogIsPrintedAndClearedThroughTheLogger) {
  Load();
  const std::string path = m_dir.File("messages.log");
  // The log goes to a file in the temporary directory; the log level is global, so it is saved
  // here and restored at the end.
  ASSERT_TRUE(OpenLogFile(path));
  const int level = GetLogLevel();
  SetLogLevel(kLogInfo);
  Run(L"SET CONSOLETEXTWRAP OFF");  // log records are wider than the game
  KES_LOG_ERROR("first line");
  KES_LOG_ERROR("second line");
  const Lines printed = Run(L"PRINT LOG");
  // Two records give five lines: the heading, the two records, the empty line and the footer.
  ASSERT_EQ(printed.size(), 5u);
  EXPECT_EQ(printed[0], L"Log Output:");
  EXPECT_NE(printed[1].find(L"first line"), std::wstring::npos);
  EXPECT_NE(printed[2].find(L"second line"), std::wstring::npos);
  EXPECT_EQ(printed[3], L"");
  EXPECT_EQ(printed[4], L"End Of Log");

  EXPECT_EQ(Run(L"CLEAR LOG"), Lines{L"Log Cleared"});
  // The emptied file has size 0 and mode 0644: read and write for the owner, read for group and
  // others.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  KES_LOG_ERROR("after clearing");
  FlushLog();
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_NE(first.find("after clearing"), std::string::npos) << "later records start the emptied file: " << first;
  // After clearing, the one new record gives four lines.
  EXPECT_EQ(Run(L"PRINT LOG").size(), 4u);

  CloseLog();
  // With the log closed, both commands report failure.
  EXPECT_EQ(Run(L"CLEAR LOG"), Lines{L"Failed To Clear Log"});
  EXPECT_EQ(Run(L"PRINT LOG"), Lines{L"Failed To Open Log"});
  SetLogLevel(level);
}

// Tab opens the console and offers the verbs; typed text narrows the list by prefix; a blank after
// a complete word offers that word's objects; Down and Tab take a candidate.
TEST_F(ConsoleTest, CompletionOffersNarrowsAndAccepts) {
  Load();
  TConsole& c = Console();
  const Lines verbs{L"ADD", L"CHANGE", L"CLEAR", L"EXEC", L"HELP", L"PRINT", L"REMOVE", L"SET", L"SHOW"};
  ASSERT_TRUE(Key(kTab));
  EXPECT_EQ(c.GetShownCandidates(), verbs);
  Text(L"C");
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"CHANGE", L"CLEAR"}));
  Text(L"L");
  EXPECT_EQ(c.GetShownCandidates(), Lines{L"CLEAR"});
  Type(L"EAR");
  // Once the word is complete nothing is shown until the blank.
  EXPECT_EQ(c.GetShownCandidates(), Lines{});
  Text(L" ");
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"LOG", L"TRACE"}));
  // Down moves the selection to the second candidate, TRACE, which the Tab then takes.
  Key(kDown);
  Key(kTab);  // takes TRACE
  EXPECT_EQ(c.GetLine(), L"CLEAR TRACE");
  EXPECT_TRUE(c.IsVisible());
  Text(L" ");
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"ACTION", L"ANIMATION"}));

  // The first Escape closes the popup, the second clears the line.
  Key(kEscape);
  Key(kEscape);
  EXPECT_EQ(c.GetLine(), L"");
  Type(L"SET CONSOLEBGCOLOR D");
  // Colour names are offered in upper case and narrowed by prefix.
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"DARKBLUE", L"DARKGREEN", L"DARKRED"}));
  Key(kEscape);
  Key(kEscape);
  Type(L"SET CONSOLEFONT ");
  // CONSOLEFONT takes a number, so nothing is offered.
  EXPECT_EQ(c.GetShownCandidates(), Lines{});

  // Scene names, sorted by their bytes; a name with a blank is put in quotes.
  Key(kEscape);
  // A lowercase verb still completes, and scene names are offered as they are stored.
  Type(L"change scene ");
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"Harbour", L"Light House", L"Main Menu"}));
  Type(L"li");
  // Return with a popup open takes the candidate instead of executing; a name with a blank is put
  // in quotes and the caret goes to the end of the line.
  Key(kReturn);
  EXPECT_EQ(c.GetLine(), L"change scene \"Light House\"");
  EXPECT_EQ(c.GetCursor(), static_cast<int>(c.GetLine().size()));
  Type(L" ");
  // After a scene come its objects: Lamp for Light House.
  EXPECT_EQ(c.GetShownCandidates(), Lines{L"Lamp"});
  Key(kEscape);
  Key(kEscape);
  Type(L"CHANGE SCENE Harbour ");
  // Every object of Harbour is offered, items included, in sorted order.
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"Boat", L"Old Key", L"Pier", L"Rope"}));
  Key(kEscape);
  Key(kEscape);
  // The object slot follows the named scene even when that scene is a menu.
  Type(L"SET CHARACTERTOSCENEOBJECT Hero \"Main Menu\" ");
  EXPECT_EQ(c.GetShownCandidates(), Lines{L"Button"});
  Key(kEscape);
  Key(kEscape);
  Type(L"ADD ITEM ");
  // ADD ITEM offers only the objects marked as items.
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"Old Key", L"Rope"}));

  // Escape keeps the last list (nothing starts with S there); Backspace that empties the line
  // offers the verbs again.
  Key(kEscape);
  Key(kEscape);
  Type(L"S");
  EXPECT_EQ(c.GetShownCandidates(), Lines{});
  // Backspace that empties the line brings the verbs back, and S then narrows them to SET and
  // SHOW.
  Key(kBackspace);
  EXPECT_EQ(c.GetShownCandidates(), verbs);
  Type(L"S");
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"SET", L"SHOW"}));

  // In the texture viewer only SHOW is offered, and SHOW offers its two viewer words.
  Run(L"SHOW TEXTURES ON");
  // Run leaves the console open with the texture viewer shown, and SHOW now offers only its two
  // viewer words.
  Type(L"SHOW ");
  EXPECT_EQ(c.GetShownCandidates(), (Lines{L"ANIMATIONDETAILS", L"TEXTURES"}));
  Key(kEscape);
  Key(kEscape);
  Type(L"S");
  Key(kBackspace);
  // In a viewer the verb list shrinks to SHOW alone.
  EXPECT_EQ(c.GetShownCandidates(), Lines{L"SHOW"});
}

TEST_F(ConsoleTest, DownStopsAtTheLastVisibleRow) {
  // A 120-pixel window gives the popup fewer rows than the nine verbs, so twelve Downs must stop
  // at the last visible row.
  g_resolution = {640, 120};  // few popup rows
  Load();
  TConsole& c = Console();
  Key(kTab);
  const int rows = c.GetMaximumRows();
  ASSERT_GE(rows, 1);
  ASSERT_LT(rows, 9);
  for (int i = 0; i < 12; ++i) Key(kDown);
  EXPECT_EQ(c.GetSelection(), rows - 1);
  Key(kUp);
  // Up moves back one row, or stays at 0 when only one row fits.
  EXPECT_EQ(c.GetSelection(), rows > 1 ? rows - 2 : 0);
}

TEST_F(ConsoleTest, ContainerGamesHaveNoConsole) {
  // A game loaded from a container has no console: every key is passed on unhandled, and neither
  // the console nor the memory overlay opens, not even with Home.
  Load(true);
  ASSERT_TRUE(TComposedFileManager::IsContainerGame());
  TConsole& c = Console();
  EXPECT_FALSE(c.HandleKey(eEvtKeyDown, L"", kTab, 0));
  EXPECT_FALSE(c.HandleKey(eEvtKeyDown, L"", kHome, 0));
  EXPECT_FALSE(c.HandleKey(eEvtKeyTextInput, L"a", 0, 0));
  EXPECT_FALSE(c.IsVisible());
  EXPECT_FALSE(c.IsMemoryOverlayOn());
}

TEST_F(ConsoleTest, KeysWhileHiddenAndVisible) {
  Load();
  TConsole& c = Console();
  // While hidden the console passes on key-up, text and Home, though Home still toggles the memory
  // overlay; controller keys are passed on whether it is shown or not.
  EXPECT_FALSE(c.HandleKey(eEvtKeyUp, L"", kTab, 0)) << "a hidden console passes key-up on";
  EXPECT_FALSE(Text(L"a"));
  EXPECT_FALSE(Key(kHome));
  EXPECT_TRUE(c.IsMemoryOverlayOn()) << "Home switches the overlay while hidden too";
  EXPECT_FALSE(c.HandleKey(eEvtControllerKeyDown, L"", 1000001, 0));
  ASSERT_TRUE(Key(kTab));
  EXPECT_TRUE(c.IsVisible());
  EXPECT_TRUE(c.HandleKey(eEvtKeyUp, L"", 'x', 0)) << "key-up is swallowed while visible";
  EXPECT_FALSE(c.HandleKey(eEvtControllerKeyDown, L"", 1000001, 0));
  // The whole word arrives as one text event, so the caret moves by one position, not five.
  Text(L"PRINT");
  EXPECT_EQ(c.GetLine(), L"PRINT");
  EXPECT_EQ(c.GetCursor(), 1) << "a text event moves the caret one position";
  Key(kEnd);
  EXPECT_EQ(c.GetCursor(), 5);
  Key(kHome);
  EXPECT_EQ(c.GetCursor(), 0);
  EXPECT_FALSE(c.IsMemoryOverlayOn()) << "Home toggles the overlay while it moves the caret";
  // Keypad 8 pans the viewer by 30 and types nothing; the text event "8" that follows is inserted
  // at the caret, which is at 0.
  Key(kPad8);
  EXPECT_EQ(c.GetPanY(), 30);
  Text(L"8");
  EXPECT_EQ(c.GetLine(), L"8PRINT");
  // Keypad 7 raises the zoom from 2.5 to 2.6 and rescales the pan by old zoom over new: 30 * 2.5 /
  // 2.6 = 28.8, truncated to 28.
  Key(kPad7);
  EXPECT_FLOAT_EQ(c.GetZoom(), 2.6f);
  EXPECT_EQ(c.GetPanY(), static_cast<int>(30.0f * 2.5f / 2.6f));
  Key(kEscape);  // the popup
  Key(kEscape);  // the line
  EXPECT_EQ(c.GetLine(), L"");
  // Tab with no popup hides the console.
  Key(kTab);
  EXPECT_FALSE(c.IsVisible());
}

// The caret keys and Delete, one key after the other from "ABC" typed: the caret stops at both
// ends, Backspace and Delete take the character before or under it, and a line emptied by them
// offers the verbs again. The keypad keys pan the viewers and type nothing without text.
TEST_F(ConsoleTest, CaretKeysBackspaceAndDelete) {
  Load();
  TConsole& c = Console();
  Key(kTab);
  Type(L"ABC");
  ASSERT_EQ(c.GetCursor(), 3);
  struct Step {
    int key;
    const wchar_t* line;
    int cursor;
  };
  // From "ABC" with the caret at 3: Left to 2; Delete takes C; a second Delete at the end does
  // nothing, nor does Right; Backspace at 0 does nothing; after Right to 1 Backspace takes A, and
  // Delete at 0 takes B.
  const Step steps[] = {
      {kLeft, L"ABC", 2},      {kDelete, L"AB", 2}, {kDelete, L"AB", 2},   {kRight, L"AB", 2},
      {kLeft, L"AB", 1},       {kLeft, L"AB", 0},   {kLeft, L"AB", 0},     {kBackspace, L"AB", 0},
      {kRight, L"AB", 1},      {kBackspace, L"B", 0}, {kDelete, L"", 0},
  };
  int at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(at++);
    Key(step.key);
    EXPECT_EQ(c.GetLine(), step.line);
    EXPECT_EQ(c.GetCursor(), step.cursor);
  }
  EXPECT_FALSE(c.GetShownCandidates().empty()) << "the emptied line offers the verbs";

  struct Pan {
    int key;
    int panX;
    int panY;
  };
  // Pad2 moves the pan by -30 in Y, Pad4 by +30 in X and Pad6 by -30 in X, each on top of the
  // last, starting from 0 and 0.
  const Pan pans[] = {{kPad2, 0, -30}, {kPad4, 30, -30}, {kPad6, 0, -30}, {kPad6, -30, -30}};
  for (const Pan& pan : pans) {
    Key(pan.key);
    EXPECT_EQ(c.GetPanX(), pan.panX);
    EXPECT_EQ(c.GetPanY(), pan.panY);
  }
  EXPECT_EQ(c.GetLine(), L"");
  // Panning leaves the zoom at its starting value of 2.5.
  EXPECT_FLOAT_EQ(c.GetZoom(), 2.5f);
}

// Page Up, Page Down and Ctrl+Home/End step through the output's pages, the texture pages or the
// running animations, whichever the display mode shows, and leave the caret where it is.
TEST_F(ConsoleTest, PagingKeysFollowTheDisplayMode) {
  Load();
  TConsoleRenderer renderer(1024, 768);
  std::vector<TTexturePart> parts;
  for (int i = 0; i < 3; ++i) {
    // Each sprite part lands on a page of its own, so the texture viewer has at least three pages
    // to step through.
    parts.push_back(renderer.FindSpritePart(8, 8, 4, true));  // a page of its own each
    ASSERT_GE(parts.back().pageIndex, 0);
  }
  const int pages = renderer.GetTexturePageCount();
  ASSERT_GE(pages, 3);
  TConsole& c = Console();
  Key(kTab);
  struct Step {
    int key;
    int modifiers;
    int expected;  // the page in the output, the viewer index in the viewers
  };
  // For each mode check runs the command and types two letters, keeps the page and viewer index,
  // then sends each key and checks the counter of that mode, the other counter unchanged and the
  // caret still at 2.
  auto check = [&](const wchar_t* mode, const std::vector<Step>& steps) {
    Run(mode);
    Type(L"AB");
    const int page = c.GetPage();
    const int index = c.GetViewerIndex();
    const bool output = c.GetDisplayMode() == 0;
    int at = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(testing::Message() << mode << " step " << at++);
      Key(step.key, step.modifiers);
      EXPECT_EQ(output ? c.GetPage() : c.GetViewerIndex(), step.expected);
      EXPECT_EQ(output ? c.GetViewerIndex() : c.GetPage(), output ? index : page) << "the other count stays";
      EXPECT_EQ(c.GetCursor(), 2);
    }
  };
  // In the output Page Up stops at 0 and Ctrl+End sets the page to 65535; the painter later brings
  // a page past the end back to the last one.
  check(L"HELP", {{kPageDown, 0, 1},
                  {kPageDown, 0, 2},
                  {kPageUp, 0, 1},
                  {kHome, kCtrl, 0},
                  {kPageUp, 0, 0},
                  {kEnd, kCtrl, 65535}});
  // In the texture viewer Ctrl+End goes to the last page and Page Down does not pass it.
  check(L"SHOW TEXTURES ON", {{kEnd, kCtrl, pages - 1},
                              {kPageDown, 0, pages - 1},
                              {kPageUp, 0, pages - 2},
                              {kHome, kCtrl, 0},
                              {kPageUp, 0, 0},
                              {kPageDown, 0, 1}});
  // No animation runs: Ctrl+End goes to -1 and Page Down does not pass the last.
  check(L"SHOW ANIMATIONDETAILS ON", {{kEnd, kCtrl, -1},
                                      {kPageDown, 0, -1},
                                      {kHome, kCtrl, 0},
                                      {kPageDown, 0, 0},
                                      {kPageUp, 0, 0}});
  EXPECT_EQ(c.GetDisplayMode(), 2);
  for (const TTexturePart& part : parts) renderer.FreeTexturePart(part);
}

TEST_F(ConsoleTest, HistoryKeepsTwentyFiveLines) {
  // Twenty-six lines leave 25 in the history, line1 having been dropped; Alt+Up recalls from the
  // newest.
  Load();
  TConsole& c = Console();
  for (int i = 1; i <= 26; ++i) Run(L"line" + std::to_wstring(i));
  ASSERT_EQ(c.GetHistory().size(), 25u);
  EXPECT_EQ(c.GetHistory().front(), L"line2");
  EXPECT_EQ(c.GetHistory().back(), L"line26");
  Key(kUp, kAlt);
  EXPECT_EQ(c.GetLine(), L"line26");
  Key(kEscape);
  Key(kEscape);
  // Recording the empty line drops line2 as well; with the history cursor on the oldest entry,
  // line3, Alt+Down steps to the next newer one.
  Run(L"");  // empty lines are recorded too; the cursor stands on the oldest
  Key(kDown, kAlt);
  EXPECT_EQ(c.GetLine(), L"line4");
  Key(kUp, kAlt);
  EXPECT_EQ(c.GetLine(), L"line3");
}

TEST_F(ConsoleTest, PaintsPagesBandsAndThePopup) {
  // At 1024x768 both margins are 30; the first fill is the command band at y 30 across the whole
  // width in 0xA00000, and the popup's selected row is filled with 0x0000D0.
  g_resolution = {1024, 768};
  Load();
  TConsoleRenderer renderer(1024, 768);
  TConsole& c = Console();
  EXPECT_EQ(c.GetMarginX(), 30);
  EXPECT_EQ(c.GetMarginY(), 30);
  Key(kTab);
  // A scrolled view painted last: the console still paints in screen coordinates.
  TPaintControl scrolled;
  scrolled.MakeCurrent();
  c.Paint();
  // After painting, the game control is the current paint control, not the scrolled view made
  // current before.
  EXPECT_EQ(TPaintControl::GetCurrent(), static_cast<TPaintControl*>(m_game->owner.get()));
  ASSERT_GE(renderer.coloured.size(), 1u);
  const auto& band = renderer.coloured.front();
  EXPECT_EQ(band.rect.y, 30);
  EXPECT_EQ(band.rect.width, 1024);
  EXPECT_EQ(band.colour, 0xA00000u);
  // The verb popup: the selected row in the selection colour.
  bool selection = false;
  for (const auto& f : renderer.coloured) selection |= f.colour == 0x0000D0u;
  EXPECT_TRUE(selection);

  Run(L"HELP");  // 49 lines: several pages
  // With line height H a page holds R rows: the height minus one line and the top margin, divided
  // by H; with H = 19 that is (768 - 19 - 30) / 19 = 37 rows, so the 49 lines fill pages 0 and 1
  // and the last page is (49 - 1) / 37 = 1.
  const int H = m_game->owner->GetFontManager()->GetLineHeight();
  ASSERT_GT(H, 0);
  const int R = (768 - H - 30) / H;
  Key(kEnd, kCtrl);
  renderer.coloured.clear();
  c.Paint();
  EXPECT_EQ(c.GetPage(), (49 - 1) / R) << "Ctrl+End shows the last page";
  Key(kPageDown);
  c.Paint();
  EXPECT_EQ(c.GetPage(), (49 - 1) / R) << "past the last page shows the last page";
  bool output = false;
  // The output background, in 0xFF0000 one line below the band, is as tall as the lines left on
  // the last page: with R = 37 on page 1, that is 49 - 37 = 12 lines.
  for (const auto& f : renderer.coloured)
    if (f.colour == 0xFF0000u && f.rect.y == 30 + H) {
      output = true;
      EXPECT_EQ(f.rect.height, H * (49 - c.GetPage() * R));
    }
  EXPECT_TRUE(output);

  // The viewers without pages or running animations: the index falls to -1, nothing breaks.
  Run(L"SHOW TEXTURES ON");
  // This renderer has no texture pages and no animation runs, so in both viewers the index falls
  // to -1.
  Key(kEnd, kCtrl);
  c.Paint();
  EXPECT_EQ(c.GetViewerIndex(), -1);
  Run(L"SHOW ANIMATIONDETAILS ON");
  Key(kPageDown);
  c.Paint();
  EXPECT_EQ(c.GetViewerIndex(), -1);
  EXPECT_EQ(c.GetDisplayMode(), 2);
}

// The texture viewer draws the page under its index line: a frame of the output background around
// the page scaled down by the zoom, then the page's fill line; a zoom brought to 0 draws unscaled.
TEST_F(ConsoleTest, TextureViewerDrawsThePageScaledByTheZoom) {
  Load();
  TConsoleRenderer renderer(1024, 768);
  // One 64x32 sprite of 4 bytes per texel gives the viewer a page; the page's width is read back,
  // not assumed.
  std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
  auto* sprite = new TTextureSprite;
  ASSERT_TRUE(renderer.FindSprite(64, 32, 4, *sprite, true, pixels.data()));
  ASSERT_GE(renderer.GetTexturePageCount(), 1);
  const int pageWidth = static_cast<int>(renderer.GetTexturePages()[0]->width);
  TConsole& c = Console();
  const int H = m_game->owner->GetFontManager()->GetLineHeight();
  Key(kTab);
  Run(L"SHOW TEXTURES ON");
  Key(kEnd, kCtrl);
  const int index = c.GetViewerIndex();
  ASSERT_GE(index, 0);
  ASSERT_EQ(renderer.GetTexturePages()[static_cast<size_t>(index)]->texture != nullptr, true);
  // The frame is the fill in the output colour one pixel left of the left margin and one pixel
  // above the page, which starts two lines below the top margin, under the band and the index
  // line.
  auto frame = [&]() -> const TConsoleRenderer::Fill* {
    for (const auto& f : renderer.coloured)
      if (f.colour == 0xFF0000u && f.rect.x == c.GetMarginX() - 1 && f.rect.y == c.GetMarginY() + 2 * H - 1) return &f;
    return nullptr;
  };
  renderer.coloured.clear();
  c.Paint();
  ASSERT_NE(frame(), nullptr) << "the page's frame under the index line";
  // The frame is the page width plus one pixel on each side, divided by the zoom and truncated: a
  // 1024-wide page at zoom 2.5 gives 1026 / 2.5 = 410.
  EXPECT_EQ(frame()->rect.width, static_cast<int>(static_cast<float>(pageWidth + 2) / c.GetZoom()));
  for (int i = 0; i < 30; ++i) Key(0x40000061);  // keypad 9: the zoom falls to 0 and below
  EXPECT_LE(c.GetZoom(), 0.0f);
  renderer.coloured.clear();
  c.Paint();
  bool unscaled = false;
  // With the zoom at 0 or below the page is drawn at its own size.
  for (const auto& f : renderer.coloured) unscaled |= f.colour == 0xFF0000u && f.rect.width == pageWidth + 2;
  EXPECT_TRUE(unscaled);
  renderer.ReleaseSprite(sprite);
}

TEST_F(ConsoleTest, ASurfaceShorterThanARowStillPages) {
  // A surface 5 pixels high holds no whole row; paging then counts one row per page, so the 49
  // HELP lines give pages 0 to 48 and two Page Downs reach page 2.
  Load();
  TConsoleRenderer renderer(640, 5);
  Key(kTab);
  Run(L"HELP");
  Key(kPageDown);
  Key(kPageDown);
  Console().Paint();  // rows per page would be 0 or less: one row per page
  EXPECT_EQ(Console().GetPage(), 2);
  Key(kEnd, kCtrl);
  Console().Paint();
  EXPECT_EQ(Console().GetPage(), 48);
}

TEST_F(ConsoleTest, AnimationMemoryLineUnits) {
  struct Case {
    int64_t bytes;
    const wchar_t* amount;
  } cases[] = {{0, L"0 Bytes"},        {9999, L"9999 Bytes"},    {10000, L"9 KB"},
               {9999999, L"9765 KB"}, {10000000, L"9 MB"},       {52428800, L"50 MB"}};
  // Below 10000 the amount stays in bytes; from 10000 it is whole KB (bytes / 1024, truncated) and
  // from 10000000 whole MB: 9999999 / 1024 = 9765 KB, 10000 gives 9 KB, 52428800 gives 50 MB.
  for (const auto& c : cases)
    EXPECT_EQ(TConsole::FormatAnimationMemory(c.bytes),
              std::wstring(L"Total size of all active animations in graphics memory: ") + c.amount);
  Load();
  const Lines animations = Run(L"PRINT ANIMATIONS");
  ASSERT_GE(animations.size(), 2u);
  // No animation runs, so the last line reports 0 bytes.
  EXPECT_EQ(animations.back(), TConsole::FormatAnimationMemory(0));
}

TEST_F(ConsoleTest, MemoryOverlayDrawsEntriesAndTheFrameGraph) {
  Load();
  TConsoleRenderer renderer(1024, 1024);
  // PrintMemoryStatistics draws through this renderer: a bar of the entries measured against the
  // private bytes, then a graph of timing probe 3.
  ClearMemoryStatistics();
  static int64_t s_bytes = 0;
  // The private bytes come from a function the test sets; s_bytes is static so that the
  // captureless lambda can read it.
  SetPrivateBytesSource([] { return s_bytes; });
  s_bytes = 100 << 20;
  AddMemoryStatistic(50 << 20, L"Struktur");
  AddMemoryStatistic(-5, L"GL Window");
  // Even samples are 500 and odd ones 10.
  for (int i = 0; i < 1200; ++i) SetTimingProbe(3, i % 2 ? 10 : 500);  // wraps to row 300
  ASSERT_EQ(GetTimingRow(), 300);
  PrintMemoryStatistics();
  SetPrivateBytesSource(nullptr);

  ASSERT_EQ(GetMemoryStatistics().size(), 2u) << "the Lua entry is taken out again";
  EXPECT_EQ(GetMemoryStatistics()[1].bytes, 1) << "a negative entry is shown and kept as 1 byte";
  // Bar segment of the first entry: half of the private bytes, half of the bar.
  bool half = false;
  // The first entry, 50 MB of 100 MB private bytes, gives a red segment 250 high at (10, 40).
  for (const auto& f : renderer.coloured)
    half |= f.rect.x == 10 && f.rect.y == 40 && f.rect.height == 250 && f.colour == 0xFF0000u;
  EXPECT_TRUE(half);
  // The graph draws rows 0..298: three lines per column.
  ASSERT_EQ(renderer.lines.size(), 299u * 3);
  // The graph starts at x 10 with one column per row, and y counts up from 960: the first sample,
  // 500, starts its line at 460.
  EXPECT_EQ(renderer.lines[0].a.x, 10);
  EXPECT_EQ(renderer.lines[0].a.y, 960 - 500);
  // The first line of the first column is drawn in 0x7F00FF, the first line of the second column
  // in 0x00FF00.
  EXPECT_EQ(renderer.lines[0].colour, 0x7F00FFu);
  EXPECT_EQ(renderer.lines[3].colour, 0x00FF00u);
  EXPECT_EQ(renderer.lines.back().a.x, 10 + 298);
  ClearMemoryStatistics();
}

TEST_F(ConsoleTest, RunningActionsAreListedOfferedAndRemovedByNameOrId) {
  // Two running actions: REMOVE ACTION offers their names sorted, and takes either a name or the
  // number GetActiveId returned; once removed, a name is no longer found.
  Load();
  TKesObjRef root = Db().GetGameObject();
  TKesObjRef wave = Create(Db(), eActions, root, TGameXML::GameActions, "Wave");
  TKesObjRef bell = Create(Db(), eActions, root, TGameXML::GameActions, "Ring Bell");
  ASSERT_NE(TGAction::AddRunningAction(wave), nullptr);
  THAction* ringing = TGAction::AddRunningAction(bell);
  ASSERT_NE(ringing, nullptr);
  const int bellId = ringing->GetActiveId();

  Key(kTab);
  Type(L"REMOVE ACTION ");
  EXPECT_EQ(Console().GetShownCandidates(), (Lines{L"Ring Bell", L"Wave"}));
  EXPECT_FALSE(Run(L"PRINT ACTIONS").empty());
  EXPECT_EQ(Run(L"REMOVE ACTION Wave"), Lines{L"Action Removed"});
  EXPECT_EQ(Run(L"REMOVE ACTION " + std::to_wstring(bellId)), Lines{L"Action Removed"});
  std::vector<TKesObjRef> running;
  TGAction::GetRunningActions(running);
  EXPECT_TRUE(running.empty());
  EXPECT_EQ(Run(L"REMOVE ACTION Wave"), Lines{L"Object Wave Not Found"});
  // The running actions are global, so they are cleared for the tests that follow.
  TGAction::ClearRunningActions();
}

// Savegame files: their names and listing (leftovers of interrupted saves removed), the name
// stored for display, writing a savegame or a bookmark container (entries, password, snapshot),
// failures that must leave an existing savegame alone, reading the saved information back, and
// the slot as the menu scene shows it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "datastruct/XMLWriter.h"
#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "platform/FileIo.h"
#include "ruvarero/world/Savegame.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace fs = std::filesystem;

namespace {

// A renderer whose last captured frame is a 64 x 48 picture (or nothing).
class TCapturingRenderer : public TRecordingRenderer {
 public:
  TPictureIO& GetScreenPicture() override { return screen; }
  void Capture(int width, int height) {
    auto* pixels = new uint8_t[width * height * 4];
    for (int i = 0; i < width * height; ++i) {
      pixels[4 * i] = static_cast<uint8_t>(i);
      pixels[4 * i + 1] = 0x80;
      pixels[4 * i + 2] = 0x20;
      pixels[4 * i + 3] = 0xFF;
    }
    screen.SetSize(width, height);
    screen.SetPixels(pixels, width, height, true, 1, 0);
  }
  TPictureIO screen;
};

// The fake game control, also recording the cloud copies it is asked to delete.
class TCloudGameControl : public TFakeGameControl {
 public:
  using TFakeGameControl::TFakeGameControl;
  void DeleteCloudSavegame(const std::wstring& fileName) override { cloudDeleted.push_back(fileName); }
  std::vector<std::wstring> cloudDeleted;
};

// The fake game control with a font manager.
class TFontControl : public TFakeGameControl {
 public:
  using TFakeGameControl::TFakeGameControl;
  TFontManager* GetFontManager() const override { return &fonts; }
  mutable TFontManager fonts;
};

class SavegameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.Path() / "config" / "Savegames";
    InitSavegameFolder(WideFromPath(folder));
    TKesObjRef game = world.Game();
    harbour = world.Scene("Harbour");
    game.SetString(TGameXML::GameSaveGameName, L"Harbour 1.3.2024, 9:05h", TWriteMode::kSilent);
    game.SetPath(TGameXML::GameComposedFile, fs::path("/games/islands/islands.kes"), TWriteMode::kSilent);
    game.AddLink(TGameXML::GameCurrentScene, harbour, TLinkNotify::kQuiet);
    renderer.Capture(64, 48);
  }
  void TearDown() override {
    TComposedFileManager::Shutdown();
    InitSavegameFolder(std::wstring());
  }

  // The game state as the game control hands it over.
  std::unique_ptr<TXMLStringWriter> WriteState() {
    auto writer = std::make_unique<TXMLStringWriter>();
    EXPECT_TRUE(world.database.SaveXML(*writer));
    return writer;
  }
  bool Save(TMSavegame& slot) {
    auto state = WriteState();
    return slot.SaveGame(TMSavegame::GetStateName(slot.GetNumber()), state->GetBuffer());
  }
  static std::vector<uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static int EntryCount(const std::wstring& entryName) {
    TParsedEntryName parsed;
    if (!TComposedFileManager::ParseEntryName(entryName, parsed)) return -1;
    TComposedFile* container = TComposedFileManager::GetContainer(parsed);
    return container ? container->GetEntryCount() : -1;
  }

  TTempDir dir;
  fs::path folder;
  TWorldHarness world;
  TCapturingRenderer renderer;
  TKesObjRef harbour;
};

TEST_F(SavegameTest, FileNamesHaveAtLeastTwoDigits) {
  const struct {
    bool bookmark;
    int number;
    const char* name;
  } cases[] = {{false, 0, "savegame00.dat"},  {false, 7, "savegame07.dat"}, {false, 12, "savegame12.dat"},
               {false, 123, "savegame123.dat"}, {true, 3, "bookmark03.dat"},  {true, 10, "bookmark10.dat"}};
  for (const auto& c : cases) {
    TMSavegame slot(c.bookmark, c.number, 64, 48, &world.database);
    EXPECT_EQ(slot.GetFileName(), folder / c.name) << c.name;
    EXPECT_EQ(slot.GetNumber(), c.number);
  }
  EXPECT_EQ(TMSavegame::GetStateName(5), L"ktp_savedata5.xml");
  TMSavegame five(false, 5, 64, 48, &world.database);
  EXPECT_EQ(five.GetStateEntryName(), L"ktp_savedata5.xml#g#-01#00000#");
  EXPECT_EQ(five.GetSnapshotEntryName(), L"ktp_savepic5.webp#g#-01#00001#");
}

TEST_F(SavegameTest, ListingTakesTheNumbersOfSavegameFilesOnly) {
  std::vector<int> numbers{99};
  EXPECT_FALSE(TMSavegame::ListSavegameNumbers(numbers));  // no folder yet
  EXPECT_TRUE(numbers.empty());
  EXPECT_FALSE(SavegamesExist());

  fs::create_directories(folder);
  EXPECT_FALSE(TMSavegame::ListSavegameNumbers(numbers));  // an empty folder
  for (const char* name : {"savegame10.dat", "savegame03.dat", "savegamex.dat", "bookmark01.dat", "savegame.dat",
                           "savegame4", "savegame5x.dat", "savegame-1.dat"})
    std::ofstream(folder / name) << "x";
  EXPECT_TRUE(SavegamesExist());
  ASSERT_TRUE(TMSavegame::ListSavegameNumbers(numbers));
  EXPECT_EQ(numbers, (std::vector<int>{3, 10}));
}

// A save that a crash or a kill interrupted leaves its temporary file ("savegame03.dat.tmp-" and
// twelve hexadecimal digits) beside the slots: it is no savegame, and listing the folder or
// writing a savegame removes it; a file that a save of this process is still writing stays.
TEST_F(SavegameTest, LeftoverTemporaryFilesAreNoSavegamesAndGo) {
  fs::create_directories(folder);
  const struct {
    const char* name;
    bool leftover;  // a temporary file of the player's writer beside a slot
  } entries[] = {
      {"savegame03.dat.tmp-0123456789ab", true},  {"bookmark07.dat.tmp-00000000ffff", true},
      {"savegame04.dat", false},                  {"savegame04.dat.tmp-aaaaaaaaaaaa", true},
      {"notes.txt.tmp-0123456789ab", false},      {"savegame05.dat.tmp-0123456789", false},
      {"savegame06.dat.tmp-0123456789AB", false}, {"savegame06.dat.bak", false},
  };
  for (const auto& e : entries) std::ofstream(folder / e.name) << "x";
  fs::create_directory(folder / "savegame09.dat.tmp-0123456789ab");  // not a file: not the writer's
  auto writer = std::make_unique<TSiblingFile>();
  ASSERT_TRUE(PlatformCreateSiblingFile(folder / "savegame08.dat", *writer));
  const fs::path writing = writer->GetPath();

  TLogCapture log;
  std::vector<int> numbers;
  ASSERT_TRUE(TMSavegame::ListSavegameNumbers(numbers));
  EXPECT_EQ(numbers, (std::vector<int>{4}));
  for (const auto& e : entries) EXPECT_EQ(fs::exists(folder / e.name), !e.leftover) << e.name;
  EXPECT_TRUE(fs::is_directory(folder / "savegame09.dat.tmp-0123456789ab"));
  EXPECT_TRUE(fs::exists(writing)) << "a save of this process is still writing it";
  EXPECT_TRUE(log.Contains(kLogMessage, "Removed the unfinished savegame file")) << log.Dump();

  // Once that writer is done, its file is gone with it; a file left under the same name later (by
  // a run that ended while writing) is no longer taken for its, and goes with the next listing.
  writer.reset();
  EXPECT_FALSE(fs::exists(writing));
  std::ofstream(writing) << "x";
  EXPECT_TRUE(SavegamesExist());
  EXPECT_FALSE(fs::exists(writing));

  // Leftovers alone are no savegame.
  fs::remove(folder / "savegame04.dat");
  std::ofstream(folder / "savegame04.dat.tmp-bbbbbbbbbbbb") << "x";
  EXPECT_FALSE(SavegamesExist());
  EXPECT_FALSE(TMSavegame::ListSavegameNumbers(numbers));
  EXPECT_FALSE(fs::exists(folder / "savegame04.dat.tmp-bbbbbbbbbbbb"));

  // Writing a savegame clears them too.
  std::ofstream(folder / "bookmark02.dat.tmp-cccccccccccc") << "x";
  TMSavegame bookmark(true, 1, 40, 30, &world.database);
  ASSERT_TRUE(Save(bookmark));
  EXPECT_FALSE(fs::exists(folder / "bookmark02.dat.tmp-cccccccccccc"));
  EXPECT_TRUE(fs::is_regular_file(folder / "bookmark01.dat"));
}

TEST_F(SavegameTest, NameIsTheSceneThenDateAndTime) {
  std::tm t{};
  t.tm_mday = 1;
  t.tm_mon = 2;
  t.tm_year = 124;
  t.tm_hour = 9;
  t.tm_min = 5;
  EXPECT_EQ(FormatSavegameName(L"Harbour", &t), L"Harbour 1.3.2024, 9:05h");
  t.tm_mday = 31;
  t.tm_mon = 11;
  t.tm_year = 99;
  t.tm_hour = 23;
  t.tm_min = 45;
  EXPECT_EQ(FormatSavegameName(L"Attic", &t), L"Attic 31.12.1999, 23:45h");
  t.tm_hour = 0;
  t.tm_min = 0;
  EXPECT_EQ(FormatSavegameName(L"Attic", &t), L"Attic 31.12.1999, 0:00h");
  EXPECT_EQ(FormatSavegameName(L"Attic", nullptr), L"Attic");
  // The scene without a name text still gets the time.
  const std::wstring built = BuildSavegameName(harbour);
  EXPECT_EQ(built.substr(0, 1), L" ");
  EXPECT_EQ(built.back(), L'h');
}

TEST_F(SavegameTest, SavegameHoldsStateAndSnapshotBehindThePassword) {
  TMSavegame slot(false, 5, 40, 30, &world.database);
  auto state = WriteState();
  const std::vector<uint8_t> stateBytes(state->GetBuffer().GetData(),
                                        state->GetBuffer().GetData() + state->GetBuffer().GetSize());
  ASSERT_TRUE(slot.SaveGame(TMSavegame::GetStateName(5), state->GetBuffer()));
  const fs::path file = folder / "savegame05.dat";
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(slot.Exists());

  // Written under another password it does not open, nor without one.
  EXPECT_FALSE(TComposedFileManager::OpenSavegameContainer(file, L"not the password"));
  EXPECT_FALSE(TComposedFileManager::OpenSavegameContainer(file, std::wstring()));

  ASSERT_TRUE(TComposedFileManager::OpenSavegameContainer(file, GetSavegamePassword()));
  EXPECT_EQ(EntryCount(L"ktp_savedata5.xml#g#-01#00000#"), 2);
  TMemoryFile stored;
  ASSERT_TRUE(TComposedFileManager::GetMemoryFile(stored, L"ktp_savedata5.xml#g#-01#00000#"));
  EXPECT_EQ(std::vector<uint8_t>(stored.GetBuffer(), stored.GetBuffer() + stored.GetLength()), stateBytes);

  // The snapshot is a WebP picture of the slot's size.
  TSprite sprite;
  sprite.SetPath(TUtf8String(slot.GetSnapshotEntryName()));
  TPictureIO snapshot(sprite, false);
  ASSERT_TRUE(snapshot.ReadPictureFile());
  EXPECT_EQ(snapshot.GetWidth(), 40);
  EXPECT_EQ(snapshot.GetHeight(), 30);

  // Nothing is left in the folder but the savegame.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST_F(SavegameTest, BookmarkHoldsOnlyTheStateAndNeedsNoPicture) {
  renderer.screen.Clear();
  renderer.screen.FreePixels();
  TMSavegame bookmark(true, 3, 40, 30, &world.database);
  ASSERT_TRUE(Save(bookmark));
  const fs::path file = folder / "bookmark03.dat";
  ASSERT_TRUE(TComposedFileManager::OpenSavegameContainer(file, GetSavegamePassword()));
  EXPECT_EQ(EntryCount(L"ktp_savedata3.xml#g#-01#00000#"), 1);
  // A bookmark never shows in a slot: activating it reads nothing.
  bookmark.SetActive(true);
  EXPECT_FALSE(bookmark.IsActive());
  EXPECT_TRUE(bookmark.GetSavedName().empty());
  std::vector<int> numbers;
  EXPECT_FALSE(TMSavegame::ListSavegameNumbers(numbers));
}

TEST_F(SavegameTest, NoScreenPictureWritesNothing) {
  renderer.screen.Clear();
  renderer.screen.FreePixels();
  TLogCapture log;
  TMSavegame slot(false, 2, 40, 30, &world.database);
  EXPECT_FALSE(Save(slot));
  EXPECT_TRUE(log.Contains(kLogError, "SaveGame: Saving snapshot failed"));
  EXPECT_FALSE(fs::exists(folder / "savegame02.dat"));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(SavegameTest, FolderIsCreatedForTheUserOnly) {
  TMSavegame slot(false, 1, 40, 30, &world.database);
  ASSERT_TRUE(Save(slot));
  for (const fs::path& f : {folder, folder.parent_path()}) {
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
}

// A save whose file cannot be written in full leaves the previous savegame as it was.
TEST_F(SavegameTest, FailedSaveKeepsThePreviousSavegame) {
  TMSavegame slot(false, 4, 40, 30, &world.database);
  ASSERT_TRUE(Save(slot));
  const fs::path file = folder / "savegame04.dat";
  const std::vector<uint8_t> before = ReadBytes(file);
  ASSERT_FALSE(before.empty());

  // A bigger state than the file system lets this process write.
  world.Game().SetString(TGameXML::GameSaveGameName, std::wstring(200000, L'n'), TWriteMode::kSilent);
  auto state = WriteState();
  TLogCapture log;
  bool saved = true;
  ASSERT_TRUE(RunUnderFileSizeLimit(
      4096, [&] { saved = slot.SaveGame(TMSavegame::GetStateName(4), state->GetBuffer()); }));

  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.Contains(kLogError, "SaveGame: Write to disk failed"));
  EXPECT_EQ(ReadBytes(file), before);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1) << "no half-written file is left beside it";
  TMSavegame again(false, 4, 40, 30, &world.database);
  ASSERT_TRUE(again.ReadInfo());
  EXPECT_EQ(again.GetSavedName(), L"Harbour 1.3.2024, 9:05h");
}

TEST_F(SavegameTest, ReadInfoGivesNameGameFileAndScene) {
  {
    TMSavegame slot(false, 8, 40, 30, &world.database);
    ASSERT_TRUE(Save(slot));
  }
  TMSavegame slot(false, 8, 40, 30, &world.database);
  ASSERT_TRUE(slot.ReadInfo());
  EXPECT_EQ(slot.GetSavedName(), L"Harbour 1.3.2024, 9:05h");
  EXPECT_EQ(slot.GetGameFileName(), L"islands.kes");
  EXPECT_EQ(slot.GetSavedScene(), harbour.GetId());

  // A missing file, a file that is no container and a container under another password give nothing.
  TMSavegame missing(false, 9, 40, 30, &world.database);
  EXPECT_FALSE(missing.ReadInfo());
  EXPECT_TRUE(missing.GetSavedName().empty());
  std::ofstream(folder / "savegame11.dat") << "not a savegame";
  TMSavegame foreign(false, 11, 40, 30, &world.database);
  EXPECT_FALSE(foreign.ReadInfo());
  TComposedFile other;
  other.Reset(-1, kContainerSavegame, true);
  auto state = WriteState();
  std::wstring entry;
  other.AddBuffer(state->GetBuffer(), L"ktp_savedata12.xml", entry, 0);
  ASSERT_TRUE(other.WriteToDisk(folder / "savegame12.dat", L"another game's password"));
  TMSavegame locked(false, 12, 40, 30, &world.database);
  EXPECT_FALSE(locked.ReadInfo());
  EXPECT_TRUE(locked.GetGameFileName().empty());
}

// Savegames written before the password became a setting carry the shipped password, which
// stays the default.
TEST_F(SavegameTest, SavegameUnderTheShippedPasswordStaysReadable) {
  ASSERT_EQ(std::getenv("KESTRUNE_SAVEGAME_PASSWORD"), nullptr) << "the test needs the default password";
  EXPECT_EQ(GetSavegamePassword(), L"LOADSTATEKEY7");
  fs::create_directories(folder);
  TComposedFile old;
  old.Reset(-1, kContainerSavegame, true);
  auto state = WriteState();
  std::wstring entry;
  ASSERT_TRUE(old.AddBuffer(state->GetBuffer(), L"ktp_savedata13.xml", entry, 0));
  ASSERT_TRUE(old.WriteToDisk(folder / "savegame13.dat", L"LOADSTATEKEY7"));
  TMSavegame slot(false, 13, 40, 30, &world.database);
  ASSERT_TRUE(slot.ReadInfo());
  EXPECT_EQ(slot.GetSavedName(), L"Harbour 1.3.2024, 9:05h");
}

TEST_F(SavegameTest, ShownSlotReadsItsNameAndDrawsItsSnapshot) {
  {
    TMSavegame slot(false, 6, 40, 30, &world.database);
    ASSERT_TRUE(Save(slot));
  }
  TKesObjRef menu = world.Scene("Load", true);
  TKesObjRef font = world.database.CreateObject(eFonts, world.Game(), TGameXML::GameFontLinks);
  menu.AddLink(TGameXML::SceneSavegameFont, font, TLinkNotify::kQuiet);
  world.control.currentScene = menu;

  TMSavegame slot(false, 6, 40, 30, &world.database);
  EXPECT_FALSE(slot.IsActive());
  slot.SetActive(true);
  EXPECT_TRUE(slot.IsActive());
  EXPECT_EQ(slot.GetSavedName(), L"Harbour 1.3.2024, 9:05h");
  EXPECT_EQ(slot.GetGameFileName(), L"islands.kes");
  EXPECT_NE(slot.GetSnapshot().GetTextureSprite(), nullptr);

  slot.SetArea(TRect{100, 50, 40, 30});
  EXPECT_EQ(slot.GetSnapshot().GetPosition(), (TPoint{100, 50}));
  world.drawing.calls.clear();
  slot.Update();
  ASSERT_EQ(world.drawing.calls.size(), 1u);
  EXPECT_EQ(world.drawing.calls[0].rfind("picture 1.00 ffffffff", 0), 0u) << world.drawing.calls[0];

  slot.SetActive(false);
  EXPECT_EQ(slot.GetSnapshot().GetTextureSprite(), nullptr);
}

// The name is centred in the slot with the menu scene's savegame font and written on the area's last row.
TEST_F(SavegameTest, NameIsCentredWithTheSavegameFont) {
  world.Game().SetString(TGameXML::GameSaveGameName, L"ABA", TWriteMode::kSilent);
  {
    TMSavegame slot(false, 3, 40, 30, &world.database);
    ASSERT_TRUE(Save(slot));
  }
  TKesObjRef font = world.database.CreateObject(eFonts, world.Game(), TGameXML::GameFontLinks);
  font.SetBool(TGameXML::FontTrueTypeFont, false, TWriteMode::kSilent);
  font.SetString(TGameXML::FontAlphabet, L"AB", TWriteMode::kSilent);
  font.SetRectList(TGameXML::FontLetters, TRectVector{TRect{0, 0, 10, 12}, TRect{10, 0, 10, 12}}, TWriteMode::kSilent);
  font.SetInt(TGameXML::FontLetterSpacing, 0, TWriteMode::kSilent);
  font.SetInt(TGameXML::FontSpaceWidth, 4, TWriteMode::kSilent);
  TFontControl control(world.database);
  control.fonts.LoadFonts(std::vector<TKesObjRef>{font});
  TKesObjRef menu = world.Scene("Load", true);
  menu.AddLink(TGameXML::SceneSavegameFont, font, TLinkNotify::kQuiet);
  control.currentScene = menu;
  TWorldServices services = GetWorldServices();
  services.gameControl = &control;
  SetWorldServices(services);

  TMSavegame slot(false, 3, 40, 30, &world.database);
  slot.SetActive(true);
  EXPECT_EQ(slot.GetSavedName(), L"ABA");
  slot.SetArea(TRect{100, 50, 40, 30});
  // 30 pixels of text in a 40 pixel slot: 20 - 15 = 5 from the left.
  EXPECT_EQ(slot.GetNamePosition(), (TPoint{105, 79}));
  slot.DrawName();

  // Without a savegame font in the scene the name is not read.
  menu.ClearLink(TGameXML::SceneSavegameFont, TLinkNotify::kQuiet);
  TMSavegame plain(false, 3, 40, 30, &world.database);
  plain.SetActive(true);
  EXPECT_TRUE(plain.GetSavedName().empty());
  EXPECT_NE(plain.GetSnapshot().GetTextureSprite(), nullptr);
  plain.DrawName();
  services.gameControl = &world.control;
  SetWorldServices(services);
}

// A menu scene lists the savegame files and shows the last page; its shown slots read their files.
TEST_F(SavegameTest, MenuSceneShowsTheSavegamesOfTheFolder) {
  for (int number : {1, 4, 9}) {
    world.Game().SetString(TGameXML::GameSaveGameName, L"save " + std::to_wstring(number), TWriteMode::kSilent);
    TMSavegame slot(false, number, 40, 30, &world.database);
    ASSERT_TRUE(Save(slot));
  }
  TKesObjRef menu = world.Scene("Load", true);
  menu.SetRectList(TGameXML::SceneSavegameAreas, {TRect{0, 0, 40, 30}, TRect{0, 40, 40, 30}}, TWriteMode::kSilent);
  menu.SetInt(TGameXML::SceneSavegameScrollStep, 2, TWriteMode::kSilent);
  menu.AddLink(TGameXML::SceneSavegameFont, world.database.CreateObject(eFonts, world.Game(), TGameXML::GameFontLinks),
               TLinkNotify::kQuiet);
  world.control.currentScene = menu;
  ASSERT_TRUE(TMSavegame::ListSavegameNumbers(world.control.savegameNumbers));
  world.control.createSlot = [&](int number, int width, int height) -> TSavegameSlot* {
    return new TMSavegame(false, number, width, height, &world.database);
  };
  THScene scene;
  scene.SetScene(menu);
  scene.Enter();
  ASSERT_EQ(scene.GetSavegames().size(), 3u);
  EXPECT_EQ(scene.GetFirstVisibleIndex(), 2);
  const auto* last = static_cast<const TMSavegame*>(scene.GetSavegames()[2].get());
  EXPECT_EQ(last->GetNumber(), 9);
  EXPECT_TRUE(last->IsActive());
  EXPECT_EQ(last->GetSavedName(), L"save 9");
  const auto* first = static_cast<const TMSavegame*>(scene.GetSavegames()[0].get());
  EXPECT_FALSE(first->IsActive());
  EXPECT_TRUE(first->GetSavedName().empty());

  scene.ScrollSavegames(true);
  EXPECT_TRUE(first->IsActive());
  EXPECT_EQ(first->GetSavedName(), L"save 1");
  EXPECT_EQ(static_cast<const TMSavegame*>(scene.GetSavegames()[1].get())->GetSavedName(), L"save 4");
  EXPECT_FALSE(last->IsActive());
  EXPECT_EQ(last->GetSnapshot().GetTextureSprite(), nullptr);
  scene.Leave();
}

TEST_F(SavegameTest, SlotOfAnUnreadableFileShowsNoName) {
  fs::create_directories(folder);
  std::ofstream(folder / "savegame02.dat") << "damaged";
  TKesObjRef menu = world.Scene("Load", true);
  menu.AddLink(TGameXML::SceneSavegameFont, world.database.CreateObject(eFonts, world.Game(), TGameXML::GameFontLinks),
               TLinkNotify::kQuiet);
  world.control.currentScene = menu;
  TLogCapture log(kLogWarning);
  TMSavegame slot(false, 2, 40, 30, &world.database);
  slot.SetActive(true);
  EXPECT_TRUE(slot.GetSavedName().empty());
  slot.Update();
  const size_t afterFirst = log.Records().size();
  slot.Update();
  EXPECT_EQ(log.Records().size(), afterFirst) << "a failed snapshot is not tried again";
  EXPECT_EQ(slot.GetSnapshot().GetTextureSprite(), nullptr);
}

TEST_F(SavegameTest, DeleteRemovesTheFileAndItsCloudCopy) {
  TCloudGameControl control(world.database);
  TWorldServices services = GetWorldServices();
  services.savegames = &control;
  SetWorldServices(services);
  TMSavegame slot(false, 7, 40, 30, &world.database);
  ASSERT_TRUE(Save(slot));
  EXPECT_TRUE(slot.Delete());
  EXPECT_FALSE(slot.Exists());
  EXPECT_FALSE(slot.Delete());  // nothing left to remove; the cloud is asked again
  ASSERT_EQ(control.cloudDeleted.size(), 2u);
  EXPECT_EQ(control.cloudDeleted[0], WideFromPath(folder / "savegame07.dat"));
  services.savegames = &world.control;
  SetWorldServices(services);
}

TEST(SavegameArea, ContainsPointsOfItsRectangleWhileActive) {
  TMSavegameArea area(TRect{10, 20, 30, 40});
  EXPECT_TRUE(area.ContainsPoint(TPoint{10, 20}));
  EXPECT_TRUE(area.ContainsPoint(TPoint{39, 59}));
  EXPECT_FALSE(area.ContainsPoint(TPoint{40, 20}));
  EXPECT_FALSE(area.ContainsPoint(TPoint{10, 60}));
  area.SetActive(false);
  EXPECT_FALSE(area.ContainsPoint(TPoint{15, 25}));
}

}  // namespace

// Loading a game (TKestruneGame::LoadGame) and savegames (TKestruneGame::LoadSavegame): progress,
// absolute paths and the working folder, container games, the savegame upgrade and its entry
// name, and saving a project whose old file cannot be kept as its backup.
#include <gtest/gtest.h>

#include <algorithm>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Passwords.h"
#include "datastruct/DataGroup.h"
#include "kstables/GameSchema.h"
#include "tests/projectio/ProjectTestHelpers.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"
#include "tests/upgrade/UpgradeTestSupport.h"

namespace {

// Restores the working folder when it goes.
class TWorkingFolder {
 public:
  // Captures the working folder at construction. Tests declare it after their TTempDir, so the
  // reverse order of destruction puts the folder back before the temporary folder is removed.
  TWorkingFolder() : m_saved(std::filesystem::current_path()) {}
  // Uses the error_code overload of current_path, so a folder that can no longer be entered does
  // not make the destructor throw. The test then simply stays where it is.
  ~TWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(m_saved, ec);
  }
  // Lets a test compare the working folder after a call with the one it started in, for example to
  // check that a failed load left it unchanged.
  const std::filesystem::path& Saved() const { return m_saved; }

 private:
  std::filesystem::path m_saved;
};

// Builds the XML of a project of the given old version. It holds the game, one character set as
// the game's first character, and one scene with one object. Later tests count on exactly one
// character, one scene and one object.
std::string MinimalOldProject(int version) {
  return MakeOldVersionXml(version, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef hero = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
    TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
    db.Create(eObjects, scene, G::SceneObjects);
  });
}

// Loads in two phases, as the player does: first a pre-load of the project, then LoadGame with
// kLoadCompletion. Only the second call gets the recorders.
TEST(KestruneGameLoad, ProgressEventsAndTheSchemaOf178Afterwards) {
  TTempDir dir;
  const std::string xml = MinimalOldProject(120);
  const std::filesystem::path file = dir.Path() / "game.ked";
  WriteAllBytes(file.string(), std::vector<uint8_t>(xml.begin(), xml.end()));

  TKestruneGame db;
  ASSERT_TRUE(db.Load(file, std::wstring(), kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr));
  TProgressRecorder progress;
  TSignalRecorder signals;
  ASSERT_TRUE(db.LoadGame(file, std::wstring(), kLoadCompletion, false, &signals, &progress));

  // At least four events are needed so that front, [1], size()-2 and back are four different
  // events. The upgrade's event then sits just before the finalizing one.
  ASSERT_GE(progress.events.size(), 4u);
  EXPECT_EQ(progress.events.front().first, L"ProgressLoad");
  EXPECT_EQ(progress.events[1].first, L"ProgressLoad%s");  // the reader's per-table events
  EXPECT_EQ(progress.events[progress.events.size() - 2].first, L"ProgressUpdateVersion");
  EXPECT_EQ(progress.events.back().first, L"ProgressLoadFinalizing");
  EXPECT_FALSE(signals.received.empty());

  // After the upgrade the registered type groups are those of the current data version. No
  // old-version blocks remain, neither in the type groups nor on the game object or any scene
  // object.
  EXPECT_EQ(GetGameTypeGroup().GetFileVersion(), kGameDataVersion);
  EXPECT_EQ(GetCharactersTypeGroup().GetOldBlockSize(), 0);
  EXPECT_FALSE(db.GetGameObject().GetObject()->GetDataGroup()->HasOldBlock());
  for (const TKesObjRef& object : Objects(db, eObjects))
    EXPECT_FALSE(object.GetObject()->GetDataGroup()->HasOldBlock());
  // An upgrade done while loading does not count as a change, so the loaded game starts
  // unmodified.
  EXPECT_FALSE(db.IsModified());
}

TEST(KestruneGameLoad, TheFileIsOpenedByItsAbsolutePath) {
  TTempDir dir;
  const std::string xml = MinimalOldProject(150);
  WriteAllBytes((dir.Path() / "game.ked").string(), std::vector<uint8_t>(xml.begin(), xml.end()));
  TWorkingFolder keep;
  std::filesystem::current_path(dir.Path());
  TKestruneGame db;
  // The working folder is the temporary folder and the name is relative. Unlike ChangeDirectory,
  // false is passed as the fourth argument.
  ASSERT_TRUE(db.LoadGame("game.ked", std::wstring(), kLoadFull, false, nullptr, nullptr));
  EXPECT_TRUE(db.GetProjectFileName().is_absolute());
  // The stored name is the relative one joined to the working folder at load time, e.g.
  // <temp>/game.ked.
  EXPECT_EQ(db.GetProjectFileName(), std::filesystem::current_path() / "game.ked");
  EXPECT_EQ(db.GetObjectCount(eCharacters), 1);
}

// The folder name holds a space, so the path must survive a folder change unsplit.
TEST(KestruneGameLoad, ChangeDirectory) {
  TTempDir dir;
  const std::filesystem::path folder = dir.Path() / "game folder";
  std::filesystem::create_directory(folder);
  const std::string xml = MinimalOldProject(160);
  WriteAllBytes((folder / "game.ked").string(), std::vector<uint8_t>(xml.begin(), xml.end()));
  TWorkingFolder keep;
  {
    // A missing file: false before anything is read, the working folder unchanged.
    TKestruneGame db;
    TLogCapture log;
    // With the folder change requested, a missing file returns false and logs an error naming the
    // file. The working folder stays where it was.
    EXPECT_FALSE(db.LoadGame(folder / "missing.ked", std::wstring(), kLoadFull, true, nullptr, nullptr));
    EXPECT_EQ(std::filesystem::current_path(), keep.Saved());
    EXPECT_TRUE(log.Contains(kLogError, "missing.ked does not exist"));
  }
  {
    // A relative name is made absolute before the folder changes.
    std::filesystem::current_path(dir.Path());
    TKestruneGame db;
    // "game folder/game.ked" is resolved against the temporary folder before the working folder
    // moves into "game folder".
    ASSERT_TRUE(db.LoadGame("game folder/game.ked", std::wstring(), kLoadFull, true, nullptr, nullptr));
    // Compared with canonical because the working folder comes back with symbolic links resolved,
    // while the temporary path may contain them.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
    // The stored project name is the absolute path built from the name as given, not a canonical
    // one.
    EXPECT_EQ(db.GetProjectFileName(), dir.Path() / "game folder" / "game.ked");
    EXPECT_EQ(db.GetObjectCount(eScenes), 1);
  }
}

// Only the first progress event arrives. The missing file stops LoadGame before the upgrade, which
// would report ProgressUpdateVersion.
TEST(KestruneGameLoad, AMissingFileFailsWithoutTheUpgrade) {
  TTempDir dir;
  TKestruneGame db;
  TProgressRecorder progress;
  EXPECT_FALSE(db.LoadGame(dir.Path() / "none.ked", std::wstring(), kLoadFull, false, nullptr, &progress));
  ASSERT_EQ(progress.events.size(), 1u);
  EXPECT_EQ(progress.events[0].first, L"ProgressLoad");
}

// Packs a text file and the project into a game container. It then loads the project through the
// container, under the name the player derives from the container file and the entry.
TEST(KestruneGameLoad, AContainerGameLoadsAsThePlayerLoadsIt) {
  TTempDir dir;
  const std::string xml = MinimalOldProject(140);
  const std::filesystem::path project = dir.Path() / "project.ked";
  WriteAllBytes(project.string(), std::vector<uint8_t>(xml.begin(), xml.end()));
  const std::filesystem::path other = dir.Path() / "readme.txt";
  WriteAllBytes(other.string(), std::vector<uint8_t>{'h', 'i'});
  {
    // The scope ends this container before the manager opens the file it wrote.
    TComposedFile container;
    container.Reset(-1, kContainerMain, true);
    TComposedNameMap names;
    std::wstring entry;
    ASSERT_TRUE(container.AddFile(other.wstring(), entry, names, 0));
    // The project is added last, so it is the last entry when the container is read back.
    ASSERT_TRUE(container.AddFile(project.wstring(), entry, names, 0x12));  // chunked and scrambled, last
    ASSERT_TRUE(container.WriteToDisk(dir.Path() / "game.kes", GetGameDataPassword()));
  }
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(dir.Path() / "game.kes", GetGameDataPassword()));
  TComposedFile& container = TComposedFileManager::GetGameContainer();
  // Takes the name of the last entry, that is the project, as GetEntryName reports it for the
  // "kes" argument.
  const std::wstring entry = container.GetEntryName(L"kes", container.GetEntryCount() - 1);
  // Replaces the extension of game.kes with the entry name. The resulting path is what Load and
  // LoadGame are given to reach the entry inside the container.
  const std::filesystem::path name = std::filesystem::path(dir.Path() / "game.kes").replace_extension(PathFromWide(entry));
  TKestruneGame db;
  ASSERT_TRUE(db.Load(name, GetGameDataPassword(), kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr));
  EXPECT_TRUE(db.LoadGame(name, GetGameDataPassword(), kLoadCompletion, false, nullptr, nullptr));
  EXPECT_EQ(db.GetObjectCount(eObjects), 1);
  EXPECT_EQ(db.GetObjectCount(eCharacters), 1);
  // The game container is held by the manager, not by this test, so it is shut down here to leave
  // no open container for later tests.
  TComposedFileManager::Shutdown();
}

TEST(KestruneGameLoad, SavegameStateEntryName) {
  // The state entry name is the state name with the number, followed by the fixed suffix, for 1 as
  // well as for a two-digit 12.
  EXPECT_EQ(TKestruneGame::GetSavegameStateEntryName(1), L"ktp_savedata1.xml#g#-01#00000#");
  EXPECT_EQ(TKestruneGame::GetSavegameStateEntryName(12), L"ktp_savedata12.xml#g#-01#00000#");
  // The container writer names the state entry the same way.
  TComposedFile container;
  container.Reset(-1, kContainerSavegame, true);
  TMemoryBuffer buffer;
  std::wstring entry;
  // Adding an empty buffer under L"ktp_savedata7.xml" with flags 0 returns the same entry name
  // that GetSavegameStateEntryName(7) builds.
  ASSERT_TRUE(container.AddBuffer(buffer, L"ktp_savedata7.xml", entry, 0));
  EXPECT_EQ(entry, TKestruneGame::GetSavegameStateEntryName(7));
}

TEST(KestruneGameLoad, TheStateEntryIsNamedAfterTheStateName) {
  EXPECT_EQ(TKestruneGame::GetSavegameStateName(7), L"ktp_savedata7.xml");
  // The name that the state is added under becomes the entry name that it is read back by.
  TComposedFile container;
  container.Reset(-1, kContainerSavegame, true);
  TMemoryBuffer buffer;
  std::wstring entry;
  // Adding under GetSavegameStateName(7) yields GetSavegameStateEntryName(7), so the two name
  // functions agree.
  ASSERT_TRUE(container.AddBuffer(buffer, TKestruneGame::GetSavegameStateName(7), entry, 0));
  EXPECT_EQ(entry, TKestruneGame::GetSavegameStateEntryName(7));
}

// A savegame container at folder/savegame01.dat whose state entry holds bytes.
std::wstring WriteSavegame(const std::filesystem::path& folder, const std::vector<uint8_t>& state) {
  // Builds a savegame container holding only the state bytes. It writes it to savegame01.dat and
  // opens it as the manager's savegame container. It returns the entry name, or an empty string
  // when writing or opening fails. Callers shut the manager down afterwards.
  TComposedFile container;
  container.Reset(-1, kContainerSavegame, true);
  TMemoryBuffer buffer;
  // The size is narrowed to uint32_t for Append. The states written here are small.
  buffer.Append(state.data(), static_cast<uint32_t>(state.size()));
  std::wstring entry;
  container.AddBuffer(buffer, L"ktp_savedata1.xml", entry, 0);
  const std::filesystem::path file = folder / "savegame01.dat";
  if (!container.WriteToDisk(file, GetSavegamePassword())) return std::wstring();
  if (!TComposedFileManager::OpenSavegameContainer(file, GetSavegamePassword())) return std::wstring();
  return entry;
}

// An old game and a savegame of it: a scene with an object and its animation, a character (the
// first one) with its name text, and in the savegame two running texts and two running
// animations. Both files come from the same filling, so the ids agree.
void FillOldGame(TOldVersionGame& db, bool running) {
  // The same calls in the same order run for the project and for the savegame, which is why ids in
  // the savegame match objects in the project. Only running adds the active objects.
  TKesObjRef game = db.GetGameObject();
  TKesObjRef hero = db.Create(eCharacters, game, G::GameCharacterLinks);
  game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  TKesObjRef text = db.Create(eTexts, hero, G::CharacterName);
  TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
  TKesObjRef object = db.Create(eObjects, scene, G::SceneObjects);
  TKesObjRef animation = db.Create(eAnimations, object, G::ObjectAnimation);
  if (!running) return;
  for (int i = 0; i < 2; ++i) {
    TKesObjRef runningText = db.CreateActiveObject(eActiveTexts, text);
    // The speaker is linked only where the old schema declares TextSpeaker as a link field.
    // Otherwise the running text is left without it.
    if (runningText.GetFieldType(G::TextSpeaker) == t_link)
      runningText.AddLink(G::TextSpeaker, hero, TLinkNotify::kQuiet);
    db.CreateActiveObject(eActiveAnimations, animation);
  }
}

// Loads the old game (at least version 99) as the player does and returns the savegame's entry.
std::wstring LoadOldGameAndSavegame(TKestruneGame& db, const std::filesystem::path& folder, int savegameVersion) {
  // The project is written at least at version 99, e.g. 99 for a savegame of version 41 and 130
  // for one of 130. The savegame keeps its own version.
  const std::string project =
      MakeOldVersionXml(std::max(savegameVersion, 99), [](TOldVersionGame& old) { FillOldGame(old, false); });
  const std::vector<uint8_t> state = MakeOldVersionFile(
      savegameVersion, [](TOldVersionGame& old) { FillOldGame(old, true); }, TOldForm::kSavegame);
  // Returns an empty entry on any failure, so callers can assert on the entry alone.
  if (project.empty() || state.empty() || !LoadAsPlayer(db, folder, project)) return std::wstring();
  return WriteSavegame(folder, state);
}

// For a version-130 savegame, each running animation ends as started by the user and linked to the
// one animation definition. Each running text ends with alignment 0 and linked to the one text.
TEST(KestruneGameLoad, SavegameOfVersion130) {
  TTempDir dir;
  TKestruneGame db;
  const std::wstring entry = LoadOldGameAndSavegame(db, dir.Path(), 130);
  ASSERT_EQ(entry, TKestruneGame::GetSavegameStateEntryName(1));
  ASSERT_TRUE(db.LoadSavegame(entry, GetSavegamePassword()));

  const auto texts = Objects(db, eActiveTexts);
  const auto animations = Objects(db, eActiveAnimations);
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_EQ(animations.size(), 2u);
  for (const TKesObjRef& a : animations) {
    EXPECT_TRUE(a.GetBool(G::AnimationStartedByUser));
    EXPECT_EQ(a.GetLink(G::AnimationSavedObject), Objects(db, eAnimations)[0]);
  }
  for (const TKesObjRef& t : texts) {
    EXPECT_EQ(t.GetInt(G::TextAlignment), 0);
    EXPECT_EQ(t.GetLink(G::TextSavedObject), Objects(db, eTexts)[0]);
    EXPECT_EQ(t.GetLink(G::TextOwner).GetObject(), nullptr);  // not below 125: no owner from a speaker
  }
  TComposedFileManager::Shutdown();
}

// Below version 125 each running text takes the character linked as its speaker, here the hero, as
// its owner.
TEST(KestruneGameLoad, SavegameBelow125TakesTheSpeakerAsOwner) {
  TTempDir dir;
  TKestruneGame db;
  const std::wstring entry = LoadOldGameAndSavegame(db, dir.Path(), 120);
  ASSERT_FALSE(entry.empty());
  ASSERT_TRUE(db.LoadSavegame(entry, GetSavegamePassword()));
  const TKesObjRef hero = Objects(db, eCharacters)[0];
  ASSERT_EQ(Objects(db, eActiveTexts).size(), 2u);
  for (const TKesObjRef& t : Objects(db, eActiveTexts)) EXPECT_EQ(t.GetLink(G::TextOwner), hero);
  TComposedFileManager::Shutdown();
}

// A version-41 savegame loads with a warning naming its version and both running lists intact.
TEST(KestruneGameLoad, SavegameBelow42IsNotedAndLoads) {
  TTempDir dir;
  TKestruneGame db;
  const std::wstring entry = LoadOldGameAndSavegame(db, dir.Path(), 41);
  ASSERT_FALSE(entry.empty());
  TLogCapture log;
  ASSERT_TRUE(db.LoadSavegame(entry, GetSavegamePassword()));
  EXPECT_TRUE(log.Contains(kLogWarning, "Savegame of data version 41 (older than 42)"));
  // Nothing is written to the animation definitions.
  EXPECT_FALSE(log.Contains("PlayOppositeDirection"));
  EXPECT_EQ(Objects(db, eActiveTexts).size(), 2u);
  EXPECT_EQ(Objects(db, eActiveAnimations).size(), 2u);
  TComposedFileManager::Shutdown();
}

// Builds a savegame in the current schema with values set away from those the old-version test
// expects: started by user false, alignment 2. Loading it must keep them, which shows that no
// upgrade step rewrote them.
TEST(KestruneGameLoad, SavegameOfTheCurrentVersionRunsNoStep) {
  TTempDir dir;
  TKestruneGame db;
  TKesObjRef hero = db.CreateObject(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
  db.CreateObject(eAnimations, db.CreateObject(eObjects, db.GetGameObject(), G::GameItems), G::ObjectAnimation);
  TKesObjRef running = db.CreateActiveObject(eActiveAnimations, Objects(db, eAnimations)[0]);
  running.SetBool(G::AnimationStartedByUser, false, TWriteMode::kSilent);
  TKesObjRef text = db.CreateActiveObject(eActiveTexts, Objects(db, eTexts)[0]);
  text.SetInt(G::TextAlignment, 2, TWriteMode::kSilent);
  // The state is the game's own binary bytes, with true passed as the second argument.
  const std::vector<uint8_t> state = ProjectBinaryBytes(db, true, dir.Path());
  ASSERT_FALSE(state.empty());
  const std::wstring entry = WriteSavegame(dir.Path(), state);
  ASSERT_TRUE(db.LoadSavegame(entry, GetSavegamePassword()));
  ASSERT_EQ(Objects(db, eActiveAnimations).size(), 1u);
  EXPECT_FALSE(Objects(db, eActiveAnimations)[0].GetBool(G::AnimationStartedByUser));
  EXPECT_EQ(Objects(db, eActiveTexts)[0].GetInt(G::TextAlignment), 2);
  // The current version is 178, and UpdateSavegameVersion reports success for it.
  EXPECT_TRUE(db.UpdateSavegameVersion(178));
  TComposedFileManager::Shutdown();
}

TEST(KestruneGameLoad, AMissingSavegameFails) {
  TKestruneGame db;
  // No savegame container is open, so the state entry cannot be found and the load fails.
  EXPECT_FALSE(db.LoadSavegame(TKestruneGame::GetSavegameStateEntryName(4), GetSavegamePassword()));
}

TEST(KestruneGameLoad, SavingReportsAFailedRename) {
  TTempDir dir;
  const std::filesystem::path file = dir.Path() / "game.ked";
  TWorkingFolder keep;
  TKestruneGame db;
  // The first save creates game.ked with no backup name in the way. Its bytes are kept to compare
  // after the failed save.
  ASSERT_TRUE(db.SaveDataGame(file, nullptr));
  const std::vector<uint8_t> before = ReadAllBytes(file.string());
  // The backup name is taken by a folder with something in it: the old file cannot be kept as the
  // backup, so the new file does not take its place, and goes.
  std::filesystem::create_directories(dir.Path() / "game.ked.bak" / "keep");
  // A change, so the second save has different bytes to write.
  db.CreateObject(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
  TLogCapture log;
  EXPECT_FALSE(db.SaveDataGame(file, nullptr));
  EXPECT_TRUE(log.Contains(kLogError, "Failed to write project file " + file.string() +
                                          ": the old file cannot be kept as game.ked.bak: Is a directory"))
      << log.Dump();
  // The file on disk still holds the first save's bytes.
  EXPECT_EQ(ReadAllBytes(file.string()), before);
  std::vector<std::string> names;
  // Lists the folder, sorted, to prove that the failed save left no temporary file beside the two
  // names.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"game.ked", "game.ked.bak"}));
}

// Loads a version-99 project, which runs every step, and saves it under a new name. It then loads
// the saved text again, which must not upgrade.
TEST(KestruneGameLoad, AnUpgradedProjectSavesAs178AndLoadsWithoutAnyStep) {
  TTempDir dir;
  const std::string xml = MinimalOldProject(99);
  TWorkingFolder keep;
  {
    TKestruneGame db;
    ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml, "old.ked"));
    ASSERT_TRUE(db.SaveDataGame(dir.Path() / "new.ked", nullptr));
  }
  const std::vector<uint8_t> bytes = ReadAllBytes((dir.Path() / "new.ked").string());
  const std::string text(bytes.begin(), bytes.end());
  // The saved XML carries the current version 178.
  EXPECT_NE(text.find("version=\"178\""), std::string::npos);
  TKestruneGame again;
  TLogCapture log;
  ASSERT_TRUE(LoadAsPlayer(again, dir.Path(), text, "again.ked"));
  EXPECT_FALSE(log.Contains(kLogInfo, "Upgrading the project"));
  // Step 114 makes the five interface classes. A second load that ran it again would leave more
  // than five.
  EXPECT_EQ(again.GetObjectCount(eInterfaceClasses), 5);  // made once by step 114, not again
  EXPECT_EQ(again.GetObjectCount(eObjects), 1);
}

}  // namespace

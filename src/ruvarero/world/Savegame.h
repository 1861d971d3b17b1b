// Savegames: one file per slot in the player's savegame folder ("savegame05.dat", a bookmark
// "bookmark05.dat"), a password-protected savegame container holding the game state (the
// database's savegame form) and, for savegames, a small WebP snapshot of the screen.
//
// TMSavegame is the slot object of one such file: its name and number, writing the file, reading
// the saved name and game file back, the snapshot and the name in a savegame area of a menu
// scene, and deleting the file. TMSavegameArea is one such area as a managed object.
//
// The game control saves and loads (see SaveGame and ReadInfo):
//   save: store BuildSavegameName(scene) as GameSaveGameName, SaveScriptTables, write the
//         database with TKestrune::SaveXML into a TXMLStringWriter, then
//         TMSavegame(false, slot, width, height, db).SaveGame(TMSavegame::GetStateName(slot),
//         writer.GetBuffer()), and empty table 34;
//   load: TMSavegame(...).ReadInfo() first (false: the file is missing or damaged); when
//         GetGameFileName() names another game's file, that game is loaded in place of the
//         running one; only then OpenContainer() and TKestruneGame::LoadSavegame(
//         GetStateEntryName(), GetSavegamePassword()).
// Main thread only.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "datastruct/ObjectId.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/world/Scene.h"

class TKestrune;
class TMemoryBuffer;

// The savegame folder, set once at start-up (InitSavegameFolder) from the standard paths.
void InitSavegameFolder(const std::wstring& folder);
const std::wstring& GetSavegameFolder();
// True when the savegame folder holds at least one savegame file ("savegame" with its number and
// ".dat"). Listing the folder (here and in ListSavegameNumbers) and writing a savegame remove the
// temporary files that an interrupted save left beside the slots.
bool SavegamesExist();

// The text stored as GameSaveGameName before saving: the scene's name in the current language,
// then, when the local time can be had, " day.month.year, hour:minutes" and "h"
// ("Harbour 1.3.2024, 9:05h").
std::wstring BuildSavegameName(const TKesObjRef& scene);
// The same from a scene name and a local time (null: no time known).
std::wstring FormatSavegameName(const std::wstring& sceneName, const std::tm* localTime);

class TMSavegame : public TSavegameSlot {
 public:
  TMSavegame(bool bookmark, int number, int slotWidth, int slotHeight, TKestrune* database);
  ~TMSavegame() override;

  // The folder followed by "/savegame" (or "/bookmark"), the number with at least two digits and ".dat".
  std::filesystem::path GetFileName() const;
  static std::filesystem::path GetFileName(bool bookmark, int number);
  int GetNumber() const override { return m_number; }
  bool IsBookmark() const { return m_bookmark; }
  const std::wstring& GetGameFileName() const { return m_gameFileName; }
  const std::wstring& GetSavedName() const { return m_name; }
  const TObjectId& GetSavedScene() const { return m_savedScene; }
  const TPictureIO& GetSnapshot() const { return m_snapshot; }
  // Where DrawName writes the name: the area's left edge plus the centring offset, its last row.
  const TPoint& GetNamePosition() const { return m_namePosition; }

  // The name under which the game control hands over the state ("ktp_savedata5.xml"), and the
  // entry names under which the container keeps the state and the snapshot.
  static std::wstring GetStateName(int number);
  std::wstring GetStateEntryName() const;
  std::wstring GetSnapshotEntryName() const;

  // Writes the file: the snapshot (not for bookmarks) scaled to the slot size from the renderer's
  // screen picture, the state as the first entry, the snapshot as the second, the container with
  // the savegame password into a new file beside the old one, which it replaces only once every
  // byte is written. False, with an error logged, when there is no screen picture (nothing is
  // written then) or the file cannot be written (an existing savegame stays as it was).
  bool SaveGame(const std::wstring& stateName, TMemoryBuffer& state);
  // Opens the file's container with the savegame password as the program's savegame container.
  bool OpenContainer() const;
  // Reads GameSaveGameName, the file name part of GameComposedFile and GameCurrentScene from the
  // file into a temporary database. False when the file cannot be opened or its state read.
  bool ReadInfo();
  // Deletes the file (its cloud copy first); true when the file was removed.
  bool Delete();
  bool Exists() const;

  // The numbers of the savegame files, ascending; false when there is none. Only files named as
  // the player names them count, not the temporary files of a save.
  static bool ListSavegameNumbers(std::vector<int>& numbers);

  // TSavegameSlot and TManagedObject.
  void SetArea(const TRect& area) override;
  void DrawName() override;
  void SetActive(bool active) override;
  void Update() override;
  void ExecuteCommand(const TInteractionEvent& event) override {}
  void GetActions(std::vector<TKesObjRef>& actions) override {}

 private:
  bool WriteSnapshot(const std::filesystem::path& path);
  // The state entry of the opened container into a temporary database; false when it cannot be read.
  bool ReadState(bool measureName);

  TPictureIO m_snapshot;
  std::wstring m_name;
  std::wstring m_gameFileName;
  TPoint m_namePosition;
  TObjectId m_savedScene;
  int m_nameOffsetX = 0;
  int m_number = 0;
  int m_slotWidth = 0;
  int m_slotHeight = 0;
  TKestrune* m_database = nullptr;
  bool m_bookmark = false;
  bool m_snapshotFailed = false;
  bool m_snapshotLoaded = false;
};

// A rectangle of a menu scene in which one savegame is shown.
class TMSavegameArea : public TManagedObject {
 public:
  explicit TMSavegameArea(const TRect& area);
  bool ContainsPoint(const TPoint& point) override;
  void ExecuteCommand(const TInteractionEvent& event) override {}
  void GetActions(std::vector<TKesObjRef>& actions) override {}
  const TRect& GetArea() const { return m_area; }

 private:
  TRect m_area;
};

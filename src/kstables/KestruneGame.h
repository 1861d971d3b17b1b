// TKestruneGame is the project database of a game: a TKestrune that knows the 36 tables of a
// game and the XML names of the game schema, registers the schema of every table once per
// process (and again whenever asked for another data version), and gives a new game object the
// defaults of a new game.
#pragma once

#include <filesystem>
#include <string>

#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"

class TKestruneGame : public TKestrune {
 public:
  TKestruneGame();
  ~TKestruneGame() override;

  // Fills all 38 type groups for a file of data version `version` and the program's version 178.
  void RegisterTables(int version) override;

  // Registers the XML names 100..794 after the base names; once per process.
  static void InitXMLNames();

  // Loading (KestruneGameLoad.cpp). LoadGame reads the project (a pre-load, its completion or a
  // full read), upgrades an older data version and registers the schema for 178
  // again; the file is always opened by its absolute path. LoadSavegame reads a savegame's game
  // state on top of the loaded project and upgrades it.
  bool LoadGame(const std::filesystem::path& fileName, const std::wstring& password, TLoadMode mode,
                bool changeDirectory, TSignalSlot* signalSlot, wxEvtHandler* progressReceiver);
  bool LoadSavegame(const std::filesystem::path& fileName, const std::wstring& password);
  // The name under which a slot's game state is added to its savegame container
  // ("ktp_savedata<slot>.xml"), and the name of that entry once there, the first of the container:
  // the same name with "#g#-01#00000#"; the one spelling for writing and for reading.
  static std::wstring GetSavegameStateName(int slot);
  static std::wstring GetSavegameStateEntryName(int slot);

  // The version upgrade (ProjectUpgrade*.cpp): rewrites a database read from data version
  // `version` so that it means the same in version 178. False for versions below 99 and when the
  // final check of the first character fails; skipChecks (a full read, kLoadFull) ends before the final passes.
  bool UpdateVersion(int version, bool skipChecks);
  // The upgrade of a savegame's state; always true.
  bool UpdateSavegameVersion(int version);
  // Sorts the outfits' animation lists by direction and names item animations after their items.
  bool AfterLoad() override;

  // The project clipboard (KestruneClipboard.cpp). Copies the objects, with everything they own,
  // to the system clipboard as project XML; true when the clipboard took the text.
  static bool CopyToClipboard(const TObjectVector& objects);
  // Pastes the system clipboard's objects under the owner's field of this database; the new top
  // objects go to pasted. False, with nothing changed, when there is nothing to paste there.
  bool PasteFromClipboard(const TKesObjRef& owner, TFieldId ownerField, TObjectVector& pasted);

  // The objects of a table like GetTableObjects; for the Texts table only the texts the game
  // uses, grouped by where they are used (TextsInUse.cpp).
  void GetTableObjectsInUse(TTableId tableId, TObjectVector& objects, bool sorted);
};

// A copy of text with every occurrence of search replaced; replacements are not searched again.
std::wstring ReplaceAllOccurrences(const std::wstring& text, const std::wstring& search,
                                   const std::wstring& replacement);

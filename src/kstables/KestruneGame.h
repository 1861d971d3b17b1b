// TKestruneGame is the project database of a game: a TKestrune that knows the 36 tables of a
// game and the XML names of the game schema, registers the schema of every table once per
// process (and again whenever asked for another data version), and gives a new game object the
// defaults of a new game.
#pragma once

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

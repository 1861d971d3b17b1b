// Test fixtures of older data versions, made by our own code: a game database laid out for data
// version V as a program of version V saw it (every field whose window holds V, retired fields
// included, lies in the main block and is written), filled by the caller and written as project
// XML, as the binary form or as a savegame's game state of version V.
//
// Making one registers the process-wide schema for (V, V); no TKestruneGame may be alive while
// it is made. Afterwards the schema of the program's version 178 is registered again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datastruct/Kestrune.h"

class TOldVersionGame : public TKestrune {
 public:
  explicit TOldVersionGame(int version);
  ~TOldVersionGame() override;

  void RegisterTables(int version) override;
  // A new object of the table owned by owner in field (the game object when owner is empty),
  // without the creation defaults of version 178.
  TKesObjRef Create(TTableId table, const TKesObjRef& owner, TFieldId field);
};

enum class TOldForm { kXml, kBinary, kSavegame };

// The bytes of a database of data version `version` filled by `fill`, in the given form. Empty
// when writing failed.
std::vector<uint8_t> MakeOldVersionFile(int version, const std::function<void(TOldVersionGame&)>& fill,
                                        TOldForm form = TOldForm::kXml);
std::string MakeOldVersionXml(int version, const std::function<void(TOldVersionGame&)>& fill);

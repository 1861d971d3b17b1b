// Helpers of the upgrade tests: loading project bytes the way the player does (a pre-load that
// reads the game object, then TKestruneGame::LoadGame completing the read with the upgrade),
// and short ways to build the objects of old projects.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/OldVersionProject.h"

using G = TGameXML;

// Writes the bytes to folder/name and loads them as the player does; the result of LoadGame.
inline bool LoadAsPlayer(TKestruneGame& database, const std::filesystem::path& folder, const std::string& bytes,
                         const std::string& name = "game.ked") {
  const std::filesystem::path file = folder / name;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (!database.Load(file, std::wstring(), kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr)) return false;
  return database.LoadGame(file, std::wstring(), kLoadCompletion, false, nullptr, nullptr);
}

inline bool LoadAsPlayer(TKestruneGame& database, const std::filesystem::path& folder,
                         const std::vector<uint8_t>& bytes, const std::string& name = "game.ked") {
  return LoadAsPlayer(database, folder, std::string(bytes.begin(), bytes.end()), name);
}

// An action owned by the game (GameActions) and a part of it with a command and three values.
inline TKesObjRef AddActionPart(TOldVersionGame& db, TKesObjRef& action, int command, int i = 0, int a = 0,
                                int b = 0) {
  if (!action.GetObject()) action = db.Create(eActions, db.GetGameObject(), G::GameActions);
  TKesObjRef part = db.Create(eActionParts, action, G::ActionActionParts);
  part.SetInt(G::ActionPartCommand, command, TWriteMode::kSilent);
  part.SetInt(G::ActionPartInt, i, TWriteMode::kSilent);
  part.SetInt(G::ActionPartAltInt, a, TWriteMode::kSilent);
  if (part.GetFieldType(G::ActionPartAltInt2) == t_int) part.SetInt(G::ActionPartAltInt2, b, TWriteMode::kSilent);
  return part;
}

// The objects of a table in index order (handles).
inline std::vector<TKesObjRef> Objects(const TKestrune& database, TTableId table) {
  TObjectVector list;
  database.GetTableObjects(table, list, false);
  std::vector<TKesObjRef> handles;
  for (TKestruneObject* object : list) handles.emplace_back(object);
  ReleaseObjectVector(list);
  return handles;
}

inline std::vector<TKesObjRef> Links(const TKesObjRef& holder, TFieldId field, bool sorted = true) {
  TObjectVector list;
  holder.GetLinks(field, sorted ? 1 : 0, list);
  std::vector<TKesObjRef> handles;
  for (TKestruneObject* object : list) handles.emplace_back(object);
  ReleaseObjectVector(list);
  return handles;
}

inline std::string Name(const TKesObjRef& object) { return std::string(object.GetName().View()); }

/*
 * Sends project loads through a replaceable function pointer. Its default turns the name into a
 * filesystem path and lets the database read it. A pre-load goes to Load without a progress
 * receiver. Any other mode goes to LoadGame when the database is a TKestruneGame, and otherwise to
 * Load with the progress receiver.
 */
#include "ruvarero/control/ProjectReader.h"

#include <filesystem>

#include "baselib/FileNames.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"

namespace {

bool ReadProject(TKestrune& database, const std::wstring& fileName, const std::wstring& password, TLoadMode mode,
                 TSignalSlot* progress) {
  const std::filesystem::path path = PathFromWide(fileName);
  // A pre-load never reports progress, even when a receiver is given.
  if (mode == kLoadPreLoad) return database.Load(path, password, kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr);
  // The play-time load of a game database upgrades the project from its data version.
  if (auto* game = dynamic_cast<TKestruneGame*>(&database))
    return game->LoadGame(path, password, mode, false, progress, nullptr);
  return database.Load(path, password, kLoadProject, mode, nullptr, progress, nullptr);
}

TProjectLoader g_loader = &ReadProject;

}  // namespace

bool LoadProjectFile(TKestrune& database, const std::wstring& fileName, const std::wstring& password, TLoadMode mode,
                     TSignalSlot* progress) {
  return g_loader(database, fileName, password, mode, progress);
}

// A null argument restores ReadProject, so the pointer is never null.
void SetProjectLoader(TProjectLoader loader) { g_loader = loader ? loader : &ReadProject; }

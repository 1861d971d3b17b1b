// How the game control reads a project description (XML or binary, from the game container or a
// plain file) into the project database: mode 0 pre-loads (the game object and the Loadings
// table), mode 1 completes the pre-load for play, with the version upgrade and the
// loading-progress signal. Tests put a reader of their own in its place.
#pragma once

#include <string>

class TKestrune;
class TSignalSlot;

using TProjectLoader = bool (*)(TKestrune& database, const std::wstring& fileName, const std::wstring& password,
                                int mode, TSignalSlot* progress);

bool LoadProjectFile(TKestrune& database, const std::wstring& fileName, const std::wstring& password, int mode,
                     TSignalSlot* progress);
// Installs another reader; null restores the project readers of the database.
void SetProjectLoader(TProjectLoader loader);

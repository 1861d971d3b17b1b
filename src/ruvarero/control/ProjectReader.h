// How the game control reads a project description (XML or binary, from the game container or a
// plain file) into the project database: a pre-load (the game object and the Loadings table),
// then its completion for play, with the version upgrade and the loading-progress signal. Tests
// put a reader of their own in its place.
#pragma once

#include <string>

class TKestrune;
class TSignalSlot;
enum TLoadMode : int;  // datastruct/Kestrune.h

using TProjectLoader = bool (*)(TKestrune& database, const std::wstring& fileName, const std::wstring& password,
                                TLoadMode mode, TSignalSlot* progress);

bool LoadProjectFile(TKestrune& database, const std::wstring& fileName, const std::wstring& password, TLoadMode mode,
                     TSignalSlot* progress);
// Installs another reader; null restores the project readers of the database.
void SetProjectLoader(TProjectLoader loader);

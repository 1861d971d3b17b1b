// How the game control reads a project description (XML or binary, from the game container or a
// plain file) into the project database: load mode 0 pre-loads, mode 1 loads for play with the
// version upgrade and the loading-progress signals. Until the project readers are part of the
// player this is a seam: the built-in reader refuses every file, and tests install their own.
#pragma once

#include <string>

class TKestrune;
class TSignalSlot;

using TProjectLoader = bool (*)(TKestrune& database, const std::wstring& fileName, const std::wstring& password,
                                int mode, TSignalSlot* progress);

bool LoadProjectFile(TKestrune& database, const std::wstring& fileName, const std::wstring& password, int mode,
                     TSignalSlot* progress);
// Installs another reader; null restores the built-in one.
void SetProjectLoader(TProjectLoader loader);

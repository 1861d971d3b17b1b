/*
 * Sends every project load through one replaceable function pointer. It starts as a reader that
 * logs an error and returns false.
 */
#include "ruvarero/control/ProjectLoadSeam.h"

#include "baselib/Log.h"

namespace {

bool NoProjectReader(TKestrune&, const std::wstring& fileName, const std::wstring&, int, TSignalSlot*) {
  KES_LOG_ERROR("Project files cannot be read by this build: %s", fileName);
  return false;
}

TProjectLoader g_loader = &NoProjectReader;

}  // namespace

bool LoadProjectFile(TKestrune& database, const std::wstring& fileName, const std::wstring& password, int mode,
                     TSignalSlot* progress) {
  return g_loader(database, fileName, password, mode, progress);
}

// A null argument puts the refusing reader back, so g_loader is never null and LoadProjectFile
// calls it without a check.
void SetProjectLoader(TProjectLoader loader) { g_loader = loader ? loader : &NoProjectReader; }

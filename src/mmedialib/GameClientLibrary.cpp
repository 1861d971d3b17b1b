#include "mmedialib/GameClientLibrary.h"

#include <filesystem>
#include <system_error>

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "platform/SharedLibrary.h"

std::wstring GameClientLibraryFile(const std::string& baseName) {
  return TStandardPaths().GetResourcesDir(false) + L"/" + WideFromPathBytes(PlatformSharedLibraryFileName(baseName));
}

void* OpenGameClientLibrary(const std::wstring& file, const char* clientName) {
  std::error_code ec;
  const std::string path = PathBytesFromWide(file);
  if (!std::filesystem::exists(std::filesystem::path(path), ec)) return nullptr;  // no client: silently inert
  std::string reason;
  void* library = PlatformOpenSharedLibrary(path, &reason);
  if (!library) {
    KES_LOG_ERROR("Unable to load dll: %s", file);
    // The error names only the file. Why the loader refused it (a library it depends on is
    // missing, it was built for another machine, the file is no library at all) is what whoever
    // ships the game needs in order to mend it, so the loader's own text follows on a line of its
    // own; the error itself stays the one line that every failed load gives.
    if (!reason.empty()) KES_LOG_INFO("%s", reason);
    return nullptr;
  }
  KES_LOG_INFO("Loaded %s library.", clientName);
  return library;
}

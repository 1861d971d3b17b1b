#include "platform/SharedLibrary.h"

#include <dlfcn.h>

std::string PlatformSharedLibraryFileName(const std::string& baseName) { return "lib" + baseName + ".so"; }

void* PlatformOpenSharedLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library && error) {
    const char* reason = dlerror();
    *error = reason ? reason : "";
  }
  return library;
}

void* PlatformFindSharedLibrarySymbol(void* library, const char* name) {
  if (!library) return nullptr;
  return dlsym(library, name);
}

void PlatformCloseSharedLibrary(void* library) {
  if (library) dlclose(library);
}

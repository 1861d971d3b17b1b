// Shared libraries loaded at run time by file name (the game-client libraries shipped beside a
// game): the platform's library file name, opening with every symbol resolved at load time,
// looking a symbol up and letting a library go.
#pragma once

#include <string>

// "lib" + base + ".so": the platform's file name of a shared library.
std::string PlatformSharedLibraryFileName(const std::string& baseName);

// Opens the library (all symbols resolved now); null on failure, with the reason in *error.
void* PlatformOpenSharedLibrary(const std::string& path, std::string* error);
// The address of an exported symbol, or null.
void* PlatformFindSharedLibrarySymbol(void* library, const char* name);
// Unloads the library (when nothing else holds it).
void PlatformCloseSharedLibrary(void* library);

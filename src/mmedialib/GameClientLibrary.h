// The game-client libraries (Steam, GOG Galaxy) shipped beside a game: where each is looked for
// and how it is opened. A missing library means the client is not there and is not reported.
#pragma once

#include <string>

// "<resources folder>/lib<baseName>.so": the file a client's library is loaded from.
std::wstring GameClientLibraryFile(const std::string& baseName);

// Opens the library: null, silently, when the file does not exist; null with "Unable to load
// dll: <file>" (and the loader's reason) when it cannot be opened; else the library, after
// "Loaded <clientName> library.".
void* OpenGameClientLibrary(const std::wstring& file, const char* clientName);

// TComposedFileManager: the containers of the running game (main, savegame, game parts, scene,
// character and interface parts) and the resolution of every file name a loader asks for: an
// entry name ("...#k#-01#00042#") leads to a container and an index, anything else is a disk
// file. Process-wide; opened on the main thread, then read from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class TComposedFile;
class TFile;
class TMemoryBuffer;
class TMemoryFile;

struct TParsedEntryName {
  int32_t index = -1;
  int32_t group = -1;
  int32_t kind = -1;
};

class TComposedFileManager {
 public:
  // Whether the name ends in "#" kind "#" group(3) "#" index(5) "#"; the name is taken as it
  // stands (it may embed a Windows path).
  static bool ParseEntryName(const std::wstring& fileName, TParsedEntryName& parsed);
  // The container of a parsed name, or null (movies have none).
  static TComposedFile* GetContainer(const TParsedEntryName& parsed);
  static TComposedFile& GetGameContainer();
  // Whether the file begins with "KES3".
  static bool IsContainerFile(const std::filesystem::path& fileName);
  static bool IsContainerGame();

  static bool OpenGameContainer(const std::filesystem::path& fileName, const std::wstring& password);
  static void OpenPartContainers(const std::wstring& password, int32_t gamePartCount,
                                 const std::filesystem::path& gamePartPath, int32_t sceneCount,
                                 const std::filesystem::path& scenePath, int32_t characterCount,
                                 const std::filesystem::path& characterPath, int32_t interfaceCount,
                                 const std::filesystem::path& interfacePath, int32_t movieCount,
                                 const std::filesystem::path& moviePath);
  static void FreePartContainers();
  static bool OpenSavegameContainer(const std::filesystem::path& fileName, const std::wstring& password);

  // An entry's stored bytes (length = stored size), or a disk file with a NUL byte added
  // (length = size + 1). False with a log line when it cannot be found or read in full.
  static bool GetMemoryFile(TMemoryFile& memoryFile, const std::wstring& fileName);
  // The TFile on an entry (a window) or on a disk file; logs nothing.
  static bool OpenFile(TFile& file, const std::wstring& fileName);
  // From a container: true for any name containing "#"; otherwise whether the file or folder
  // exists on disk (case-insensitively when the exact name is missing).
  static bool FileExists(const std::wstring& fileName);

  // Movie part files: the movie path with the extension "kv" + index (3 digits).
  static bool GetMovieFileName(const std::wstring& entryName, std::filesystem::path& fileName);
  // The first (up to) 300 bytes of a movie part file made plain in memory; the file on disk is
  // never written. False for other names or when nothing can be read.
  static bool ReadMovieHeader(const std::wstring& entryName, std::filesystem::path& fileName,
                              const std::wstring& password, TMemoryBuffer& header);
  // The movie part file opened for reading with its header delivered plain by TFile::Read.
  static bool OpenMovieFile(TFile& file, const std::wstring& entryName, const std::wstring& password);

  // Copies an entry into the private temporary folder as nameAndExtension's base name.
  static bool ExtractToFile(const std::wstring& entryName, const std::wstring& nameAndExtension,
                            std::filesystem::path& fileName);

  // Forgets every container and setting (the end of the program, and tests).
  static void Shutdown();
};

/*
 * Keeps the process-wide set of open containers and turns any file name a loader asks for into
 * bytes. A name whose tail parses as an entry name ("#kind#group#index#") is sent through
 * FindContainer to one container and entry index; any other name is read from disk. Opening,
 * freeing and Shutdown take the registry lock exclusively, while lookups take it shared.
 * OpenGameContainer must come first, because it sets containerGame, and OpenPartContainers does
 * nothing until that flag is true.
 */
#include "baselib/ComposedFileManager.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "baselib/StringConv.h"

namespace fs = std::filesystem;

namespace {

// Part numbers are written with three digits, so no game has more parts of one kind.
constexpr int32_t kMaxPartContainers = 1000;

struct TContainerRegistry {
  // Containers are opened and freed under the exclusive lock (main thread); lookups hold it shared,
  // so the picture preloader never reads a directory that is being replaced.
  std::shared_mutex lock;
  // These three pointers are never null: they start as empty containers, and Shutdown replaces
  // them with fresh empty ones rather than resetting them. So FindContainer and GetGameContainer
  // can dereference them without a check.
  std::unique_ptr<TComposedFile> game = std::make_unique<TComposedFile>();
  std::unique_ptr<TComposedFile> savegame = std::make_unique<TComposedFile>();
  std::unique_ptr<TComposedFile> gameParts = std::make_unique<TComposedFile>();
  // Each vector is indexed by group number and stays empty until OpenPartContainers fills it.
  std::vector<std::unique_ptr<TComposedFile>> scenes;
  std::vector<std::unique_ptr<TComposedFile>> characters;
  std::vector<std::unique_ptr<TComposedFile>> interfaces;
  // Set by OpenGameContainer from IsContainerFile, even when Open then fails. It gates
  // OpenPartContainers and makes FileExists answer from the name alone.
  bool containerGame = false;
  fs::path moviePath;
};

// A function-local static, so it is built on first use, and C++ makes that construction
// thread-safe.
TContainerRegistry& Registry() {
  static TContainerRegistry registry;
  return registry;
}

// With 3 scene parts, group 2 gives parts[2] and group 5 gives null. A lone part was opened with
// group -1, so group -1 reaches it only when count is 1.
TComposedFile* PartContainer(std::vector<std::unique_ptr<TComposedFile>>& parts, int32_t group) {
  const int32_t count = static_cast<int32_t>(parts.size());
  if (group >= 0 && group < count) return parts[static_cast<size_t>(group)].get();
  if (group == -1 && count == 1) return parts[0].get();
  return nullptr;
}

// Caller holds the registry lock.
TComposedFile* FindContainer(const TParsedEntryName& parsed) {
  // Movies (kind 3) and unknown kinds give null, because FindContainer has no container for them.
  TContainerRegistry& r = Registry();
  switch (parsed.kind) {
    case kContainerMain: return r.game.get();
    case kContainerScenes: return PartContainer(r.scenes, parsed.group);
    case kContainerCharacters: return PartContainer(r.characters, parsed.group);
    case kContainerSavegame: return r.savegame.get();
    case kContainerInterfaces: return PartContainer(r.interfaces, parsed.group);
    case kContainerGameParts: return r.gameParts.get();
    default: return nullptr;  // movies live in part files of their own
  }
}

// Rejects any character above 0x7F before narrowing, so no wide character is truncated into a
// different digit. The 64-bit result must also fit int32.
bool ParseWholeInt(std::wstring_view text, int32_t& value) {
  std::string narrow;
  for (wchar_t c : text) {
    if (c > 0x7F) return false;
    narrow += static_cast<char>(c);
  }
  const auto v = ParseInt64(narrow);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
  value = static_cast<int32_t>(*v);
  return true;
}

// Clearing first lets a second call replace the previous parts. Each part stays at its index even
// when its Open fails, so later groups keep their positions. A count of zero or less leaves the
// vector empty.
void OpenParts(std::vector<std::unique_ptr<TComposedFile>>& parts, int32_t count, const fs::path& path,
               const std::wstring& password, const char* what) {
  parts.clear();
  if (count > kMaxPartContainers) {
    KES_LOG_ERROR("The game names %d %s part files; only the first %d are opened.", count, what, kMaxPartContainers);
    count = kMaxPartContainers;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto part = std::make_unique<TComposedFile>();
    // A single part uses no three-digit suffix (group -1); otherwise part i opens the file with
    // suffix i.
    part->Open(path, password, count == 1 ? -1 : i);
    parts.push_back(std::move(part));
  }
}

}  // namespace

// For "bg.png#k#-01#00042#" (length 19), the code checks '#' at 18 and 6, reads the kind letter at
// 7, the group from 9 to 11 and the index from 13 to 17. The characters at 8 and 12 are not
// checked. parsed is written only on success.
bool TComposedFileManager::ParseEntryName(const std::wstring& fileName, TParsedEntryName& parsed) {
  const size_t len = fileName.size();
  if (len < 13) return false;
  if (fileName[len - 1] != L'#' || fileName[len - 13] != L'#') return false;
  int32_t index = 0, group = 0;
  if (!ParseWholeInt(std::wstring_view(fileName).substr(len - 6, 5), index) ||
      !ParseWholeInt(std::wstring_view(fileName).substr(len - 10, 3), group))
    return false;
  int32_t kind = -1;
  switch (fileName[len - 12]) {
    case L'k': kind = kContainerMain; break;
    case L's': kind = kContainerScenes; break;
    case L'c': kind = kContainerCharacters; break;
    case L'm': kind = kContainerMovies; break;
    case L'g': kind = kContainerSavegame; break;
    case L'i': kind = kContainerInterfaces; break;
    case L'o': kind = kContainerGameParts; break;
    default: return false;
  }
  parsed.index = index;
  parsed.group = group;
  parsed.kind = kind;
  return true;
}

TComposedFile* TComposedFileManager::GetContainer(const TParsedEntryName& parsed) {
  std::shared_lock lock(Registry().lock);
  return FindContainer(parsed);
}

TComposedFile& TComposedFileManager::GetGameContainer() {
  std::shared_lock lock(Registry().lock);
  return *Registry().game;
}

// LocateContainer also finds a container placed behind a prefix file, not only "KES3" at offset 0.
bool TComposedFileManager::IsContainerFile(const fs::path& fileName) {
  TFile file;
  if (!file.Open(fileName)) return false;
  int64_t start = 0, end = 0;
  return LocateContainer(file, start, end);
}

bool TComposedFileManager::IsContainerGame() {
  std::shared_lock lock(Registry().lock);
  return Registry().containerGame;
}

bool TComposedFileManager::OpenGameContainer(const fs::path& fileName, const std::wstring& password) {
  // The file probe runs before the exclusive lock is taken, so readers are not held up by disk
  // access.
  const bool isContainer = IsContainerFile(fileName);
  std::unique_lock lock(Registry().lock);
  Registry().containerGame = isContainer;
  return Registry().game->Open(fileName, password, -1);
}

void TComposedFileManager::OpenPartContainers(const std::wstring& password, int32_t gamePartCount,
                                              const fs::path& gamePartPath, int32_t sceneCount,
                                              const fs::path& scenePath, int32_t characterCount,
                                              const fs::path& characterPath, int32_t interfaceCount,
                                              const fs::path& interfacePath, int32_t movieCount,
                                              const fs::path& moviePath) {
  TContainerRegistry& r = Registry();
  std::unique_lock lock(r.lock);
  if (!r.containerGame) return;
  // Game parts form one container opened without a group suffix. Movies only get their path
  // stored; GetMovieFileName opens them one by one.
  if (gamePartCount > 0) r.gameParts->Open(gamePartPath, password, -1);
  OpenParts(r.scenes, sceneCount, scenePath, password, "scene");
  OpenParts(r.characters, characterCount, characterPath, password, "character");
  OpenParts(r.interfaces, interfaceCount, interfacePath, password, "interface");
  if (movieCount > 0) r.moviePath = moviePath;
}

// The game, savegame and game-parts containers and the movie path stay as they are.
void TComposedFileManager::FreePartContainers() {
  TContainerRegistry& r = Registry();
  std::unique_lock lock(r.lock);
  r.scenes.clear();
  r.characters.clear();
  r.interfaces.clear();
}

bool TComposedFileManager::OpenSavegameContainer(const fs::path& fileName, const std::wstring& password) {
  std::unique_lock lock(Registry().lock);
  return Registry().savegame->Open(fileName, password, -1);
}

bool TComposedFileManager::GetMemoryFile(TMemoryFile& memoryFile, const std::wstring& fileName) {
  TParsedEntryName parsed;
  if (ParseEntryName(fileName, parsed)) {
    std::shared_lock lock(Registry().lock);
    const TComposedFile* container = FindContainer(parsed);
    if (!container) {
      KES_LOG_ERROR("Could not find container for file '%s'", fileName);
      return false;
    }
    return container->GetMemoryFile(memoryFile, fileName, parsed.index);
  }

  TFile file;
  if (fileName.empty() || !file.Open(PathFromWide(fileName))) {
    KES_LOG_ERROR("Could not open file '%s'", fileName);
    return false;
  }
  const int64_t size = file.GetLength();
  // Rejecting sizes of INT32_MAX and above keeps size + 1 inside int32. A 10-byte file gets 11
  // bytes, and data[10] becomes the added NUL.
  if (size >= INT32_MAX || !memoryFile.Allocate(static_cast<int32_t>(size + 1))) {
    KES_LOG_ERROR("Memory for memory file '%s' with length %d could not be reserved", fileName, size + 1);
    return false;
  }
  uint8_t* data = memoryFile.GetBuffer();
  int64_t total = 0;
  // Read may return fewer bytes than asked, so the loop repeats until all are read. A result of 0
  // ends it early, and the check at 330 catches that.
  while (total < size) {
    const uint32_t n = file.Read(data + total, static_cast<uint32_t>(size - total));
    if (n == 0) break;
    total += n;
  }
  data[size] = 0;
  file.Close();
  if (total < size) {
    KES_LOG_ERROR("Could not read file '%s' (%d of %d bytes)", fileName, total, size);
    memoryFile.Free();
    return false;
  }
  return true;
}

bool TComposedFileManager::OpenFile(TFile& file, const std::wstring& fileName) {
  TParsedEntryName parsed;
  if (ParseEntryName(fileName, parsed)) {
    std::shared_lock lock(Registry().lock);
    const TComposedFile* container = FindContainer(parsed);
    // A name that parses but has no container (a movie, or a group out of range) fails here and
    // never falls back to disk.
    return container && container->OpenEntry(file, fileName, parsed.index);
  }
  if (fileName.empty()) return false;
  file.SetName(fileName);
  return file.Open(PathFromWide(fileName));
}

bool TComposedFileManager::FileExists(const std::wstring& fileName) {
  // In a container game, no lookup is made; any name holding '#' counts as present.
  if (IsContainerGame()) return fileName.find(L'#') != std::wstring::npos;
  if (fileName.empty()) return false;
  std::error_code ec;
  return fs::exists(ResolveExistingPath(PathFromWide(fileName)), ec);
}

bool TComposedFileManager::GetMovieFileName(const std::wstring& entryName, fs::path& fileName) {
  TParsedEntryName parsed;
  // The group is ignored; only the index picks the file. Index 42 gives ".kv042", and 1234 gives
  // ".kv1234" because %03d sets only a minimum width.
  if (!ParseEntryName(entryName, parsed) || parsed.kind != kContainerMovies || parsed.index < 0) return false;
  char extension[24];
  std::snprintf(extension, sizeof extension, ".kv%03d", parsed.index);
  std::shared_lock lock(Registry().lock);
  fileName = Registry().moviePath;
  fileName.replace_extension(extension);
  return true;
}

bool TComposedFileManager::ReadMovieHeader(const std::wstring& entryName, fs::path& fileName,
                                           const std::wstring& password, TMemoryBuffer& header) {
  fs::path name;
  if (!GetMovieFileName(entryName, name)) return false;
  // fileName is filled in before opening, so the caller has it even when reading fails.
  fileName = name;
  TFile file;
  if (!file.Open(name) || file.ReadIntoBuffer(header, kScrambledHeaderSize) == 0) return false;
  // The header is descrambled only in memory; the file itself is opened read-only here.
  header.Scramble(password, nullptr, 0);
  return true;
}

bool TComposedFileManager::OpenMovieFile(TFile& file, const std::wstring& entryName, const std::wstring& password) {
  fs::path name;
  TMemoryBuffer header;
  if (!ReadMovieHeader(entryName, name, password, header)) return false;
  // A separate TFile is opened, and the plain header is handed to it so its reads return plain
  // bytes for that range.
  if (!file.Open(name)) return false;
  file.SetPlainHeader(header.GetData(), header.GetSize());
  file.SetName(entryName);
  return true;
}

bool TComposedFileManager::ExtractToFile(const std::wstring& entryName, const std::wstring& nameAndExtension,
                                         fs::path& fileName) {
  TParsedEntryName parsed;
  if (!ParseEntryName(entryName, parsed)) return false;
  std::shared_lock lock(Registry().lock);
  const TComposedFile* container = FindContainer(parsed);
  if (!container) return false;
  // The extension is split off because ExtractEntry adds its own "." between the name and the
  // extension.
  return container->ExtractEntry(parsed.index, fileName, GetNameWithoutExtension(nameAndExtension),
                                 GetFileExtension(nameAndExtension));
}

void TComposedFileManager::Shutdown() {
  TContainerRegistry& r = Registry();
  std::unique_lock lock(r.lock);
  r.game = std::make_unique<TComposedFile>();
  r.savegame = std::make_unique<TComposedFile>();
  r.gameParts = std::make_unique<TComposedFile>();
  r.scenes.clear();
  r.characters.clear();
  r.interfaces.clear();
  r.containerGame = false;
  r.moviePath.clear();
}

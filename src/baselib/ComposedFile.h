// TComposedFile: one game data container ("KES3", a big-endian entry count, a scrambled
// directory and the entries' data). Reading: opens a container, validates its directory and
// hands out entries (stored bytes) as memory files, file windows or temporary files. Writing:
// collects files and buffers as entries and writes a container, replacing the target only when
// every byte was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

class TFile;
class TMemoryBuffer;
class TMemoryFile;

// Container kinds; the letter names the kind in entry names.
inline constexpr int32_t kContainerMain = 0;
inline constexpr int32_t kContainerScenes = 1;
inline constexpr int32_t kContainerCharacters = 2;
inline constexpr int32_t kContainerMovies = 3;
inline constexpr int32_t kContainerSavegame = 4;
inline constexpr int32_t kContainerInterfaces = 5;
inline constexpr int32_t kContainerGameParts = 6;

inline constexpr uint32_t kMaxContainerEntries = 99999;
inline constexpr int64_t kContainerHeaderSize = 8;  // "KES3" and the count

struct TComposedFileEntry {
  std::filesystem::path sourceFile;        // writing: the disk file to store
  TMemoryBuffer* sourceBuffer = nullptr;   // writing: the data to store (not owned)
  std::wstring sourceName;                 // writing: the name the entry was added under
  int64_t offset = 0;      // reading: absolute file offset; after writing: relative, as in the directory
  int32_t storedSize = 0;  // bytes in the file
  int32_t rawSize = 0;     // size of the file as it was added
  int32_t flags = 0;
};

// Full path of a source file -> the entry name it was stored under.
using TComposedNameMap = std::unordered_map<std::wstring, std::wstring>;

class TComposedFile {
 public:
  TComposedFile();
  ~TComposedFile();
  TComposedFile(const TComposedFile&) = delete;
  TComposedFile& operator=(const TComposedFile&) = delete;

  // Reading. Open remembers the name and password; a group >= 0 appends it to the extension in
  // three digits (game.ks with group 5 opens game.ks005). Then InitEntries.
  bool Open(const std::filesystem::path& fileName, const std::wstring& password, int32_t group);
  // Reads and validates the header and the directory. On failure the entry list is empty.
  bool InitEntries();
  int32_t GetEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
  const TComposedFileEntry* GetEntry(int32_t index) const;
  const std::filesystem::path& GetFileName() const { return m_fileName; }

  // The stored bytes of entry index (nothing is uncompressed or descrambled); name is used in
  // messages only. False when the index is out of range or the bytes cannot all be read.
  bool GetMemoryFile(TMemoryFile& memoryFile, const std::wstring& name, int32_t index) const;
  // The TFile as a window onto the entry, with its flags, raw size, password and logical name.
  bool OpenEntry(TFile& file, const std::wstring& name, int32_t index) const;
  // Copies the stored bytes into a file of the private temporary folder named by
  // MakeTempFileName(name, extension); fileName receives its path.
  bool ExtractEntry(int32_t index, std::filesystem::path& fileName, const std::wstring& name,
                    const std::wstring& extension) const;

  // Writing.
  void Reset(int32_t group, int32_t kind, bool withHeader);
  void SetPrefixFile(const std::filesystem::path& fileName) { m_prefixFileName = fileName; }
  std::wstring GetExtension() const;
  // MakeEntryName(extension, the container's kind and group, index).
  std::wstring GetEntryName(const std::wstring& extension, int32_t index) const;
  bool AddFile(const std::wstring& fileName, std::wstring& entryFileName, TComposedNameMap& nameMap, int32_t flags);
  bool AddBuffer(TMemoryBuffer& buffer, const std::wstring& fileName, std::wstring& entryFileName, int32_t flags);
  bool AddComposedFile(const std::wstring& fileName, std::vector<std::wstring>& list) const;
  // Writes the container to a new file beside the target and renames it over the target when
  // every entry and every byte was written; false (target untouched) otherwise.
  bool WriteToDisk(const std::filesystem::path& targetFileName, const std::wstring& password,
                   std::ostream* listing = nullptr);

  int32_t GetGroup() const { return m_group; }
  int32_t GetKind() const { return m_kind; }

 private:
  std::vector<TComposedFileEntry> m_entries;
  std::filesystem::path m_fileName;
  std::filesystem::path m_prefixFileName;
  int32_t m_group = -1;
  int32_t m_kind = kContainerMain;
  bool m_withHeader = true;
  std::wstring m_password;
};

// The kind letter of entry names ("k" main, "s" scenes, "c" characters, "m" movies, "g" savegame,
// "i" interfaces, "o" game parts; "k" for any other kind).
wchar_t GetContainerKindLetter(int32_t kind);
// The name by which a game names entry index of a container of the kind and the group (-1: the
// container is no part file): name + "#" + kind letter + "#" + group (%03d) + "#" + index (%05d)
// + "#", as in "bg.png#k#-01#00042#". The writer gives the entries it adds these names.
std::wstring MakeEntryName(const std::wstring& name, int32_t kind, int32_t group, int32_t index);

// Temporary files: a base name of name (never a folder part) + "." + extension inside the
// process's private temporary folder; the path is remembered for RemoveTempFiles. False when the
// private folder cannot be had. Such a path is acted on through the folder the process made and
// holds, wherever that stands now (platform/Folders.h): opened for reading (TFile::Open), written
// as a replacement (TFile::CreateReplacement, TFile::CopyToFile, the picture writers) and removed
// (RemoveTempFile), never through a link under its name.
bool MakeTempFileName(std::filesystem::path& fileName, const std::wstring& name, const std::wstring& extension);
// Finds the container in an open file: "KES3" at offset 0, or behind a prefix file as the
// writer's trailer {prefix length, "COM"} says. start is the offset of "KES3", end the end of the
// container's data. The file's position is left anywhere.
bool LocateContainer(TFile& file, int64_t& start, int64_t& end);

// Deletes the remembered temporary files (only inside the private folder) and forgets them.
void RemoveTempFiles();
// Deletes one temporary file that MakeTempFileName named (only inside the private folder, only a
// regular file) and forgets it.
void RemoveTempFile(const std::filesystem::path& fileName);

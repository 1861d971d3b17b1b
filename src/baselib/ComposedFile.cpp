// The reading side of TComposedFile and the temporary files of extracted entries.
#include "baselib/ComposedFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>

#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "baselib/StandardPaths.h"
#include "baselib/Utilities.h"
#include "platform/FileIo.h"

namespace fs = std::filesystem;

TComposedFile::TComposedFile() = default;

TComposedFile::~TComposedFile() = default;  // the source buffers belong to the caller

wchar_t GetContainerKindLetter(int32_t kind) {
  switch (kind) {
    case kContainerScenes: return L's';
    case kContainerCharacters: return L'c';
    case kContainerMovies: return L'm';
    case kContainerSavegame: return L'g';
    case kContainerInterfaces: return L'i';
    case kContainerGameParts: return L'o';
    default: return L'k';
  }
}

bool TComposedFile::Open(const fs::path& fileName, const std::wstring& password, int32_t group) {
  m_fileName = fileName;
  m_password = password;
  if (group >= 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", group);
    m_fileName.replace_extension(fileName.extension().string() + digits);
  }
  return InitEntries();
}

const TComposedFileEntry* TComposedFile::GetEntry(int32_t index) const {
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  return &m_entries[static_cast<size_t>(index)];
}

// Where the container lies in its file: at offset 0, or behind a prefix file (an executable),
// found through the 7-byte trailer {prefix length, "COM"} at the end of the file.
bool LocateContainer(TFile& file, int64_t& start, int64_t& end) {
  const int64_t length = file.GetLength();
  char magic[4];
  start = 0;
  end = length;
  if (file.Read(magic, 4) == 4 && std::memcmp(magic, "KES3", 4) == 0) return true;
  if (length < 7 + kContainerHeaderSize) return false;
  uint8_t trailer[7];
  if (!file.Seek(7, 2) || file.Read(trailer, 7) != 7 || std::memcmp(trailer + 4, "COM", 3) != 0) return false;
  const int64_t prefix = ReadUInt32BE(trailer);
  if (prefix == 0 || prefix > length - 7 - kContainerHeaderSize) return false;
  if (!file.Seek(prefix, 0) || file.Read(magic, 4) != 4 || std::memcmp(magic, "KES3", 4) != 0) return false;
  start = prefix;
  end = length - 7;
  return true;
}

bool TComposedFile::InitEntries() {
  const std::string name = m_fileName.string();
  // A failed open leaves no entries: none of them could be read from this file.
  m_entries.clear();
  TFile file;
  if (!file.Open(m_fileName)) {
    KES_LOG_ERROR("Failed to initialize the composed file '%s'.", name);
    return false;
  }
  int64_t start = 0, end = 0;
  TMemoryBuffer header;
  if (!LocateContainer(file, start, end) || !file.Seek(start, 0) ||
      file.ReadIntoBuffer(header, kContainerHeaderSize) != kContainerHeaderSize) {
    // Named by its full path: a name given relative to the working folder says little once the
    // player or a tool has been started from somewhere else.
    std::error_code ec;
    const fs::path full = fs::absolute(m_fileName, ec);
    KES_LOG_ERROR("The file %s is not a composed file.", (ec ? m_fileName : full).string());
    return false;
  }
  const uint32_t count = ReadUInt32BE(header.GetData() + 4);
  if (count > kMaxContainerEntries) {
    KES_LOG_ERROR("Failed to initialize the composed file '%s'.", name);
    // The line above is the one every unreadable container gives; this one tells the game's
    // maker that the file was read and its entry count alone refused it, and what the limit is.
    KES_LOG_ERROR("The composed file '%s' has %u entries; at most %u are allowed.", name, count, kMaxContainerEntries);
    return false;
  }
  m_entries.reserve(count);

  const uint32_t directorySize = 16 * count + 6;
  TMemoryBuffer directory;
  if (file.ReadIntoBuffer(directory, directorySize) != directorySize) {
    KES_LOG_ERROR("Failed to initialize the composed file '%s'. Invalid header.", name);
    return false;
  }
  directory.Scramble(m_password, nullptr, 0);
  const uint8_t* d = directory.GetData();
  if (std::memcmp(d, "HDR", 3) != 0) {
    KES_LOG_ERROR("Failed to initialize the composed file '%s'. Invalid header.", name);
    return false;
  }

  // Every record must describe bytes that lie inside the file.
  const int64_t dataStart = file.Tell();
  const int64_t fileLength = end;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = d + 3 + 16 * static_cast<size_t>(i);
    TComposedFileEntry entry;
    entry.offset = static_cast<int32_t>(ReadUInt32BE(r));
    entry.storedSize = static_cast<int32_t>(ReadUInt32BE(r + 4));
    entry.rawSize = static_cast<int32_t>(ReadUInt32BE(r + 8));
    entry.flags = static_cast<int32_t>(ReadUInt32BE(r + 12));
    if (entry.offset < 0 || entry.storedSize < 0 || entry.rawSize < 0 ||
        dataStart + entry.offset + entry.storedSize > fileLength) {
      KES_LOG_ERROR("Failed to initialize the composed file '%s'. Invalid entry %d (offset %d, stored size %d, raw size %d, end of data %d).",
                    name, i, entry.offset, entry.storedSize, entry.rawSize, fileLength);
      m_entries.clear();
      return false;
    }
    entry.offset += dataStart;
    m_entries.push_back(std::move(entry));
  }
  if (std::memcmp(d + 3 + 16 * static_cast<size_t>(count), "END", 3) != 0) {
    KES_LOG_ERROR("Failed to initialize the composed file '%s'. Invalid header.", name);
    m_entries.clear();
    return false;
  }
  return true;
}

bool TComposedFile::GetMemoryFile(TMemoryFile& memoryFile, const std::wstring& name, int32_t index) const {
  const TComposedFileEntry* entry = GetEntry(index);
  if (!entry) return false;
  TFile file;
  if (!file.Open(m_fileName)) return false;
  if (!memoryFile.Allocate(entry->storedSize)) {
    KES_LOG_ERROR("Memory for memory file %s with length %d could not be reserved", name, entry->storedSize);
    return false;
  }
  int64_t total = 0;
  if (entry->storedSize > 0 && file.Seek(entry->offset, 0)) {
    uint8_t* data = memoryFile.GetBuffer();
    while (total < entry->storedSize) {
      const uint32_t n = file.Read(data + total, static_cast<uint32_t>(entry->storedSize - total));
      if (n == 0) break;
      total += n;
    }
  }
  file.Close();
  if (total < entry->storedSize) {
    KES_LOG_ERROR("Failed to read memory file %s: %d of %d bytes read from '%s'", name, total, entry->storedSize,
                  m_fileName.string());
    memoryFile.Free();
    return false;
  }
  return true;
}

bool TComposedFile::OpenEntry(TFile& file, const std::wstring& name, int32_t index) const {
  const TComposedFileEntry* entry = GetEntry(index);
  if (!entry) return false;
  const bool ok = file.OpenWindow(m_fileName, m_password, entry->offset, entry->storedSize);
  file.SetFlags(entry->flags);
  file.SetRawSize(entry->rawSize);
  file.SetName(name);
  return ok;
}

bool TComposedFile::ExtractEntry(int32_t index, fs::path& fileName, const std::wstring& name,
                                 const std::wstring& extension) const {
  if (!GetEntry(index)) return false;
  TFile file;
  if (!OpenEntry(file, name, index)) return false;
  if (!MakeTempFileName(fileName, name, extension)) return false;
  return file.CopyToFile(fileName);
}

namespace {

std::mutex g_tempFilesLock;
std::vector<fs::path> g_tempFiles;  // guarded by g_tempFilesLock

std::wstring SafeExtension(std::wstring_view extension) {
  std::wstring out(extension);
  for (wchar_t& c : out)
    if (c == L'/' || c == L'\\' || c == L'\0') c = L'_';
  return out;
}

}  // namespace

bool MakeTempFileName(fs::path& fileName, const std::wstring& name, const std::wstring& extension) {
  std::string whyNone;
  const fs::path folder = GetPrivateTempFolder(&whyNone);
  if (folder.empty()) {
    KES_LOG_ERROR("No private temporary folder for '%s': %s", name, whyNone);
    return false;
  }
  fileName = folder / PathFromWide(SafeBaseName(name) + L"." + SafeExtension(extension));
  std::lock_guard<std::mutex> lock(g_tempFilesLock);
  g_tempFiles.push_back(fileName);
  return true;
}

void RemoveTempFile(const fs::path& fileName) {
  // Only inside the private folder, through the folder the process holds (PlatformRemoveTempFile
  // takes nothing named anywhere else, nor anything there but a regular file).
  PlatformRemoveTempFile(fileName);
  std::lock_guard<std::mutex> lock(g_tempFilesLock);
  g_tempFiles.erase(std::remove(g_tempFiles.begin(), g_tempFiles.end(), fileName), g_tempFiles.end());
}

void RemoveTempFiles() {
  // Every save ends here: the process's private folder is made by then if nothing made it yet, so
  // that it exists (and its lock is held) from a process's first save on, whatever the save wrote.
  GetPrivateTempFolder();
  std::lock_guard<std::mutex> lock(g_tempFilesLock);
  for (const fs::path& p : g_tempFiles) PlatformRemoveTempFile(p);
  g_tempFiles.clear();
}

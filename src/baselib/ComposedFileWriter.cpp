// The writing side of TComposedFile: entries from files and buffers, entry names, and the
// container written to a sibling file that replaces the target only when everything succeeded.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/StringConv.h"

namespace fs = std::filesystem;

namespace {

std::wstring Digits(const char* format, int32_t value) {
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  return std::wstring(text, text + std::strlen(text));
}

constexpr int64_t kMaxEntryBytes = std::numeric_limits<int32_t>::max();

}  // namespace

void TComposedFile::Reset(int32_t group, int32_t kind, bool withHeader) {
  m_entries.clear();
  m_group = group;
  m_kind = kind;
  m_withHeader = withHeader;
}

std::wstring TComposedFile::GetExtension() const {
  const bool part = m_group >= 0;
  switch (m_kind) {
    case kContainerMain: return L"kes";
    case kContainerScenes: return part ? L"ks" + Digits("%03d", m_group) : L"ks";
    case kContainerCharacters: return part ? L"kc" + Digits("%03d", m_group) : L"kc";
    case kContainerMovies: return part ? L"kv" + Digits("%03d", m_group) : L"kv";
    case kContainerInterfaces: return part ? L"ki" + Digits("%03d", m_group) : L"ki";
    case kContainerGameParts: return L"ko";
    default: return std::wstring();  // savegames keep their own extension
  }
}

std::wstring MakeEntryName(const std::wstring& name, int32_t kind, int32_t group, int32_t index) {
  return name + L"#" + GetContainerKindLetter(kind) + L"#" + Digits("%03d", group) + L"#" + Digits("%05d", index) +
         L"#";
}

std::wstring TComposedFile::GetEntryName(const std::wstring& extension, int32_t index) const {
  return MakeEntryName(extension, m_kind, m_group, index);
}

bool TComposedFile::AddFile(const std::wstring& fileName, std::wstring& entryFileName, TComposedNameMap& nameMap,
                            int32_t flags) {
  const std::wstring& fullPath = fileName;
  auto known = nameMap.find(fullPath);
  if (known != nameMap.end()) {
    entryFileName = known->second;
    return true;
  }
  // The file is looked at through what opening it finds (a file of the process's temporary folder
  // in the folder the process holds; a name in another letter case as a file written on Windows
  // names it), so that its size is the size of the file that is written later.
  TFile probe;
  if (GetNameWithoutExtension(fileName).empty() || !probe.Open(PathFromWide(fileName))) {
    if (!fullPath.empty()) KES_LOG_WARNING("Failed to load file '%s'. File was not added.", fullPath);
    return false;
  }
  const fs::path source = probe.GetFileName();
  const int64_t size = probe.GetLength();
  probe.Close();
  if (size > kMaxEntryBytes) {
    KES_LOG_WARNING("Failed to load file '%s'. File was not added.", fullPath);
    KES_LOG_WARNING("A container entry holds at most %d bytes; '%s' has %d.", kMaxEntryBytes, fullPath, size);
    return false;
  }
  if (m_entries.size() >= kMaxContainerEntries) {
    KES_LOG_WARNING("Failed to load file '%s'. File was not added.", fullPath);
    KES_LOG_WARNING("A container holds at most %u entries.", kMaxContainerEntries);
    return false;
  }
  TComposedFileEntry entry;
  entry.sourceFile = source;
  entry.sourceName = fileName;
  entry.storedSize = static_cast<int32_t>(size);
  entry.flags = flags;
  const int32_t index = GetEntryCount();
  m_entries.push_back(std::move(entry));
  entryFileName = ReplaceFileExtension(fileName, GetEntryName(GetFileExtension(fileName), index));
  nameMap[fullPath] = entryFileName;
  return true;
}

bool TComposedFile::AddBuffer(TMemoryBuffer& buffer, const std::wstring& fileName, std::wstring& entryFileName,
                              int32_t flags) {
  if (m_entries.size() >= kMaxContainerEntries) {
    KES_LOG_WARNING("Failed to add data '%s': a container holds at most %u entries.", fileName, kMaxContainerEntries);
    return false;
  }
  TComposedFileEntry entry;
  entry.sourceBuffer = &buffer;
  entry.sourceName = fileName;
  entry.storedSize = static_cast<int32_t>(std::min<uint32_t>(buffer.GetSize(), kMaxEntryBytes));
  entry.flags = flags;
  const int32_t index = GetEntryCount();
  m_entries.push_back(std::move(entry));
  entryFileName = ReplaceFileExtension(fileName, GetEntryName(GetFileExtension(fileName), index));
  return true;
}

bool TComposedFile::AddComposedFile(const std::wstring& fileName, std::vector<std::wstring>& list) const {
  if (GetNameWithoutExtension(fileName).empty()) return false;
  list.push_back(ReplaceFileExtension(fileName, GetExtension()));
  return true;
}

bool TComposedFile::WriteToDisk(const fs::path& targetFileName, const std::wstring& password, std::ostream* listing) {
  fs::path target = targetFileName;
  std::error_code ec;
  const fs::path folder = target.parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) fs::create_directory(folder, ec);  // that one folder
  const std::wstring extension = GetExtension();
  if (!extension.empty()) target.replace_extension(PathFromWide(L"." + extension));
  const std::string targetName = target.string();

  if (m_entries.size() > kMaxContainerEntries) {
    KES_LOG_ERROR("Composed file '%s' not written: %d entries, at most %u are allowed.", targetName,
                  m_entries.size(), kMaxContainerEntries);
    return false;
  }
  if (listing) *listing << "Container '" << targetName << "'\n" << std::string(80, '-') << "\n";

  // Everything goes to a new file beside the target; the target is replaced only at the end. It is
  // written through the descriptor that made it, never through its name opened again (by then
  // another file, or a link to one, may stand under it), and it is checked and renamed in the
  // folder where it was made. Unless it replaced the target, it goes whichever way this ends (an
  // exception too), but only while its name still names the file made here: whatever was put
  // under it since stays where it is.
  TFile out;
  if (!out.CreateReplacement(target)) {
    KES_LOG_ERROR("Failed to create composed file '%s': %s", targetName, out.GetWriteErrorText());
    return false;
  }
  auto fail = [&]() {
    out.Close();
    return false;
  };
  auto writeFailed = [&]() {
    KES_LOG_ERROR("Failed to write composed file '%s': %s", targetName,
                  out.GetWriteError() ? out.GetWriteErrorText() : std::string("a step of the writing failed"));
    return fail();
  };

  // Prefix file (an executable, for example): copied plain in front of the container.
  int64_t prefixLength = 0;
  if (!m_prefixFileName.empty()) {
    TFile probe;
    if (probe.Open(m_prefixFileName)) {
      prefixLength = probe.GetLength();
      probe.Close();
      int32_t stored = 0;
      int64_t copied = 0;
      if (prefixLength > kMaxEntryBytes) {
        KES_LOG_ERROR("Prefix file '%s' of %d bytes is too large for composed file '%s'.", m_prefixFileName.string(),
                      prefixLength, targetName);
        return fail();
      }
      if (!out.AppendFile(m_prefixFileName, std::wstring(), 0, stored, &copied) || copied != prefixLength) {
        if (out.GetWriteError()) return writeFailed();
        KES_LOG_ERROR("Failed to paste file '%s' into composed file '%s'.", m_prefixFileName.string(), targetName);
        return fail();
      }
    }
  }

  const uint32_t count = static_cast<uint32_t>(m_entries.size());
  const uint32_t directorySize = 16 * count + 6;
  if (m_withHeader) {
    TMemoryBuffer head;
    head.Reset(8 + directorySize);
    head.Append("KES3", 4);
    head.AppendUInt32(count);
    // The directory's place; it is written once the sizes are known.
    std::vector<uint8_t> zeros(directorySize, 0);
    head.Append(zeros.data(), directorySize);
    if (out.Write(head, false) != head.GetSize()) return writeFailed();
  }

  int64_t relativeOffset = 0;
  for (TComposedFileEntry& entry : m_entries) {
    const std::wstring& entryName = entry.sourceName;
    if (listing) *listing << (entry.sourceBuffer ? ToUtf8(entryName) : entry.sourceFile.string()) << "\n";
    const int64_t start = out.Tell();
    int32_t flags = entry.flags;
    int32_t stored = 0;
    int32_t raw = entry.storedSize;
    if (entry.sourceBuffer) {
      // A buffer is stored whole or plain; only those encodings may appear in the directory.
      flags &= ~(kEntryHeaderScrambled | kEntryPngHeaderScrambled | kEntryChunkCompressed);
      raw = static_cast<int32_t>(std::min<uint32_t>(entry.sourceBuffer->GetSize(), kMaxEntryBytes));
      if (entry.sourceBuffer->GetSize() > static_cast<uint32_t>(kMaxEntryBytes) ||
          !out.AppendBuffer(*entry.sourceBuffer, password, flags, stored)) {
        if (out.GetWriteError()) return writeFailed();
        KES_LOG_ERROR("Failed to paste data for '%s' into composed file '%s'.", entryName, targetName);
        return fail();
      }
    } else {
      int64_t read = 0;
      if (!out.AppendFile(entry.sourceFile, password, flags, stored, &read) || read != raw) {
        // A write that failed stops the copy early: that is the container's failure, not a change
        // of the source.
        if (out.GetWriteError()) return writeFailed();
        KES_LOG_ERROR("Failed to paste file '%s' into composed file '%s'.", entry.sourceFile.string(), targetName);
        if (read != raw)
          KES_LOG_ERROR("File '%s' has %d bytes now and had %d when it was added.", entry.sourceFile.string(), read, raw);
        return fail();
      }
      if (flags & kEntryPngHeaderScrambled) {
        if (flags & (kEntryCompressed | kEntryChunkCompressed)) {
          // The header fields lie inside the compressed stream: scrambling them would destroy it.
          KES_LOG_WARNING("PNG header of '%s' is not scrambled in a compressed entry of composed file '%s'.",
                          entry.sourceFile.string(), targetName);
          flags &= ~kEntryPngHeaderScrambled;
        } else {
          TFile png;
          uint32_t width = 0, height = 0;
          if (!png.Open(entry.sourceFile) || !png.Seek(16, 0) || !png.ReadUInt32(width) || !png.ReadUInt32(height)) {
            KES_LOG_ERROR("Failed to read png file '%s'. Cannot encrypt header of png file in container.",
                          entry.sourceFile.string());
            flags &= ~kEntryPngHeaderScrambled;
          } else {
            png.Close();
            uint8_t fields[8];
            for (int k = 0; k < 4; ++k) {
              fields[k] = static_cast<uint8_t>(width >> (24 - 8 * k));
              fields[4 + k] = static_cast<uint8_t>(height >> (24 - 8 * k));
            }
            ScrambleBytes(fields, 8, GetNameWithoutExtension(entryName), nullptr);
            const int64_t end = out.GetPosition();
            if (!out.Seek(start + 16, 0) || out.WriteBytes(fields, 8, true) != 8 || !out.Seek(end, 0))
              return writeFailed();
          }
        }
      }
    }
    if (out.Tell() - start != stored) return writeFailed();
    entry.storedSize = stored;
    entry.rawSize = raw;
    entry.flags = flags;
    entry.offset = relativeOffset;
    relativeOffset += stored;
    if (relativeOffset > kMaxEntryBytes) {
      KES_LOG_ERROR("Composed file '%s' not written: its data passes the 2 GiB that the directory can address.",
                    targetName);
      return fail();
    }
  }

  if (m_withHeader) {
    TMemoryBuffer directory;
    directory.Reset(directorySize);
    directory.Append("HDR", 3);
    for (const TComposedFileEntry& entry : m_entries) {
      directory.AppendInt32(static_cast<int32_t>(entry.offset));
      directory.AppendInt32(entry.storedSize);
      directory.AppendInt32(entry.rawSize);
      directory.AppendInt32(entry.flags);
    }
    directory.Append("END", 3);
    directory.Scramble(password, nullptr, 0);
    const int64_t end = out.GetPosition();
    if (directory.GetSize() != directorySize || !out.Seek(prefixLength + 8, 0) ||
        out.Write(directory, true) != directorySize || !out.Seek(end, 0))
      return writeFailed();
  }

  if (prefixLength != 0) {
    TMemoryBuffer trailer;
    trailer.AppendUInt32(static_cast<uint32_t>(prefixLength));
    trailer.Append("COM", 3);
    if (out.Write(trailer, false) != trailer.GetSize()) return writeFailed();
  }

  std::string why;
  if (!out.ReplaceTarget(why)) {
    KES_LOG_ERROR("Failed to write composed file '%s': %s", targetName, why);
    return false;
  }
  if (listing) *listing << std::string(80, '-') << "\n\n";
  return true;
}

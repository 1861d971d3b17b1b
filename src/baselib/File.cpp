#include "baselib/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "baselib/FileNames.h"
#include "baselib/MemoryBuffer.h"
#include "platform/FileIo.h"

namespace fs = std::filesystem;

namespace {

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace

TFile::TFile() = default;

TFile::~TFile() { Close(); }

bool TFile::OpenStream(const fs::path& fileName, const char* mode) {
  m_fileName = fileName;
  m_stream = PlatformOpenFile(fileName, mode);
  if (!m_stream) {
    // Game data written on Windows names its files without regard to case.
    const fs::path resolved = ResolveExistingPath(fileName);
    if (resolved != fileName) {
      m_stream = PlatformOpenFile(resolved, mode);
      if (m_stream) m_fileName = resolved;
    }
  }
  return m_stream != nullptr;
}

bool TFile::Open(const fs::path& fileName) {
  Close();
  ResetEntryState();
  m_replacement.reset();
  if (!OpenStream(fileName, "rb")) return false;
  m_length = PlatformFileSize(m_stream);
  if (m_length < 0) {
    Close();
    return false;
  }
  m_state = 1;
  return true;
}

bool TFile::OpenWindow(const fs::path& fileName, const std::wstring& password, int64_t offset, int64_t length) {
  if (!Open(fileName)) return false;
  m_password = password;
  const int64_t fileLength = m_length;
  if (offset < 0 || length < 0 || offset > fileLength || length > fileLength - offset) {
    Close();
    return false;
  }
  m_baseOffset = offset;
  m_position = 0;
  m_length = length;
  if (!SyncStream()) {
    Close();
    return false;
  }
  return true;
}

bool TFile::Create(const fs::path& fileName) {
  Close();
  ResetEntryState();
  m_replacement.reset();
  // Absolute, but not rewritten: a "~" expanded or a ".." taken away lexically (after a link it
  // leads elsewhere) would name another file than the system's lookup of the name does.
  std::error_code ec;
  const fs::path full = fs::absolute(fileName, ec);
  m_fileName = ec ? fileName : full;
  m_stream = PlatformOpenFile(m_fileName, "wb");
  if (!m_stream) {
    NoteWriteError(errno);
    return false;
  }
  m_state = 2;
  return true;
}

bool TFile::Create(const fs::path& fileName, int descriptor) {
  Close();
  ResetEntryState();
  m_replacement.reset();
  // The name stays as it was given: the file was made under it, and rewriting it (a "~" expanded,
  // a ".." taken away lexically) could name another file.
  m_fileName = fileName;
  m_stream = descriptor >= 0 ? PlatformOpenDescriptor(descriptor, "wb") : nullptr;
  if (!m_stream) {
    NoteWriteError(descriptor >= 0 ? errno : EBADF);
    return false;
  }
  m_state = 2;
  return true;
}

bool TFile::CreateReplacement(const fs::path& target) {
  Close();
  ResetEntryState();
  m_replacement.reset();
  m_fileName = target;
  m_targetFileName = target;
  // A device, a FIFO or a socket under the name (also at the end of links) holds no file to cut
  // short, and putting a new file in its place would take it away: it is written as it is. A
  // folder there is no file to replace.
  m_stream = PlatformOpenSpecialFileForWriting(target);
  if (m_stream) {
    m_direct = true;
    m_state = 2;
    return true;
  }
  if (errno != 0) {
    NoteWriteError(errno);
    return false;
  }
  auto made = std::make_unique<TSiblingFile>();
  // Where a file stood, only this process can open the new file while it is written (ReplaceTarget
  // gives it the owner, ACL and mode of the file it replaces); a file this process may not write is
  // refused before the first byte, as writing it in place would be.
  if (!PlatformCreateSiblingFile(target, *made) || !made->MayWriteTarget()) {
    NoteWriteError(errno);
    return false;  // a file made goes with `made`
  }
  m_fileName = made->GetPath();
  const int descriptor = made->DuplicateDescriptor();
  m_stream = descriptor >= 0 ? PlatformOpenDescriptor(descriptor, "wb") : nullptr;
  if (!m_stream) {
    NoteWriteError(errno);
    return false;  // the new file goes with `made`
  }
  m_replacement = std::move(made);
  m_state = 2;
  return true;
}

bool TFile::ReplaceTarget(std::string& why, const std::string& backupName) {
  why.clear();
  if (m_direct) {
    m_direct = false;
    if ((m_stream && !Close(true)) || m_writeError) {
      why = GetWriteErrorText();
      return false;
    }
    return true;
  }
  if (!m_replacement) {
    why = m_writeError ? GetWriteErrorText() : std::string("no new file was made");
    return false;
  }
  // Whatever way this fails, the new file goes now and the target stays as it was.
  std::unique_ptr<TSiblingFile> made = std::move(m_replacement);
  const bool written = m_stream ? Close(true) : (m_writeError == 0 && made->Sync());
  if (!written) {
    if (!m_writeError) NoteWriteError(errno);
    why = GetWriteErrorText();
    return false;
  }
  // Every byte is on disk: the new file is as private (or as shared) as the one it replaces from
  // now on, its ACL too. Its mode comes after the last write, which would take a set-user-ID bit
  // away.
  if (!made->TakeTargetsOwnerAndMode()) {
    why = std::generic_category().message(errno);
    return false;
  }
  if (!made->IsStillNamed()) {
    why = "its new file " + made->GetPath().string() + " was replaced by another file while it was written";
    return false;
  }
  if (!backupName.empty() && !made->KeepTargetAs(backupName)) {
    const std::string kept = made->GetBackupName().empty() ? backupName : made->GetBackupName();
    why = "the old file cannot be kept as " + kept + ": " + std::generic_category().message(errno);
    return false;
  }
  if (!made->ReplaceTarget()) {
    why = std::generic_category().message(errno);
    return false;
  }
  return true;
}

void TFile::NoteWriteError(int error) {
  if (m_writeError == 0) m_writeError = error != 0 ? error : EIO;
}

std::string TFile::GetWriteErrorText() const {
  return m_writeError ? std::generic_category().message(m_writeError) : std::string();
}

void TFile::ResetEntryState() {
  m_writeError = 0;
  m_targetFileName.clear();
  m_direct = false;
  m_flags = 0;
  m_rawSize = 0;
  m_password.clear();
  m_baseOffset = 0;
  m_position = 0;
  m_length = -1;
}

bool TFile::Close(bool sync) {
  m_plainHeader.clear();
  if (!m_stream) {
    m_state = 0;
    return true;
  }
  bool ok = true;
  const bool writing = m_state == 2;
  auto failed = [&](int error) {
    ok = false;
    if (writing) NoteWriteError(error);
  };
  if (writing && sync && !PlatformSyncFile(m_stream)) failed(errno);
  if (writing && std::fflush(m_stream) != 0) failed(errno);
  if (writing && std::ferror(m_stream)) failed(EIO);  // an earlier write failed (its reason is noted)
  if (std::fclose(m_stream) != 0) failed(errno);
  m_stream = nullptr;
  m_state = 0;
  return ok;
}

bool TFile::SyncStream() { return PlatformSeek(m_stream, m_baseOffset + m_position, SEEK_SET); }

uint32_t TFile::Read(void* buffer, uint32_t count) {
  if (!m_stream || m_state != 1 || count == 0 || !buffer) return 0;
  if (m_length != -1 && m_position >= m_length) return 0;
  uint64_t want = count;
  if (m_length != -1) want = std::min<uint64_t>(want, static_cast<uint64_t>(m_length - m_position));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t got = 0;
  bool resync = false;
  if (m_position < static_cast<int64_t>(m_plainHeader.size())) {
    // The first bytes come from the plain header; the stream skips them.
    got = std::min<uint64_t>(want, m_plainHeader.size() - static_cast<size_t>(m_position));
    std::memcpy(out, m_plainHeader.data() + m_position, got);
    resync = true;
    if (got < want && !PlatformSeek(m_stream, m_baseOffset + m_position + static_cast<int64_t>(got), SEEK_SET))
      want = got;  // the stream cannot follow: deliver the header bytes alone
  }
  if (got < want) {
    const size_t r = std::fread(out + got, 1, static_cast<size_t>(want - got), m_stream);
    if (r < want - got) resync = true;  // end of file or an error: the stream's place is unsure
    got += r;
  }
  m_position += static_cast<int64_t>(got);
  if (resync) SyncStream();
  return static_cast<uint32_t>(got);
}

bool TFile::ReadByte(uint8_t& value) { return Read(&value, 1) == 1; }

bool TFile::ReadByte(int8_t& value) {
  uint8_t b = 0;
  if (!ReadByte(b)) return false;
  value = static_cast<int8_t>(b);
  return true;
}

bool TFile::ReadUInt16(uint16_t& value) {
  uint8_t b[2];
  if (Read(b, 2) != 2) return false;
  value = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

bool TFile::ReadUInt16(int16_t& value) {
  uint16_t v = 0;
  if (!ReadUInt16(v)) return false;
  value = static_cast<int16_t>(v);
  return true;
}

bool TFile::ReadUInt32(uint32_t& value) {
  uint8_t b[4];
  if (Read(b, 4) != 4) return false;
  value = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
          (static_cast<uint32_t>(b[2]) << 8) | b[3];
  return true;
}

bool TFile::ReadUInt32(int32_t& value) {
  uint32_t v = 0;
  if (!ReadUInt32(v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

uint32_t TFile::ReadIntoBuffer(TMemoryBuffer& buffer, uint32_t limit) {
  if (!m_stream || m_state != 1 || m_length < 0) {
    buffer.Clear();
    return 0;
  }
  uint64_t lim = limit;
  if (lim == 0 || lim > static_cast<uint64_t>(m_length)) lim = static_cast<uint64_t>(m_length);
  lim = std::min<uint64_t>(lim, std::numeric_limits<uint32_t>::max());
  buffer.Reset(static_cast<uint32_t>(lim));
  if (buffer.GetCapacity() >= lim) {
    // Read in place, step by step, up to the limit or the first short step.
    uint64_t total = 0;
    while (total < lim) {
      const uint32_t request = static_cast<uint32_t>(std::min<uint64_t>(kFileStepSize, lim - total));
      const uint32_t got = Read(buffer.GetData() + total, request);
      total += got;
      if (got < request) break;
    }
    buffer.SetSize(static_cast<uint32_t>(total));
    return static_cast<uint32_t>(total);
  }
  // Not enough memory for all of it: the buffer grows with what is read, as far as it can.
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[std::max<uint64_t>(1, std::min<uint64_t>(kFileStepSize, lim))]);
  uint64_t total = 0;
  bool fullStep = true;
  while (fullStep && m_position < m_length) {
    uint64_t request = kFileStepSize;
    request = std::min<uint64_t>(request, lim - total);
    request = std::min<uint64_t>(request, static_cast<uint64_t>(m_length - m_position));
    if (request == 0) break;
    fullStep = request == kFileStepSize;
    const uint32_t got = Read(scratch.get(), static_cast<uint32_t>(request));
    if (got == 0) break;
    if (buffer.Append(scratch.get(), got) != got) break;  // out of memory: the buffer has what fit
    total += got;
    if (got < request) break;
  }
  return static_cast<uint32_t>(total);
}

bool TFile::Seek(int64_t offset, int origin) {
  if (!m_stream) return false;
  int64_t target = m_position;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = SaturatingAdd(m_position, offset);
      break;
    case 2: {
      int64_t end = m_length;
      if (end == -1) {  // a file being written: its current end
        std::fflush(m_stream);
        end = PlatformFileSize(m_stream) - m_baseOffset;
      }
      target = SaturatingAdd(end, offset == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -offset);
      break;
    }
    default:
      break;
  }
  if (target < 0) target = 0;
  if (m_length != -1 && target > m_length) target = m_length;
  m_position = target;
  if (SyncStream()) return true;
  // A file being written that cannot go back (a FIFO) cannot be completed: the system says why.
  if (m_state == 2) NoteWriteError(errno);
  return false;
}

int64_t TFile::Tell() const { return m_stream ? m_baseOffset + m_position : 0; }

bool TFile::IsEof() const {
  if (m_length != -1 && m_position >= m_length) return true;
  return m_stream && std::feof(m_stream);
}

void TFile::SetName(const std::wstring& name) {
  m_name = name;
  std::replace(m_name.begin(), m_name.end(), L'\\', L'/');
}

void TFile::SetPlainHeader(const uint8_t* bytes, uint32_t count) {
  m_plainHeader.assign(bytes, bytes + count);
  if (m_length != -1 && static_cast<int64_t>(m_plainHeader.size()) > m_length) m_plainHeader.resize(static_cast<size_t>(m_length));
}

uint32_t TFile::WriteBytes(const void* bytes, uint32_t count, bool keepPosition) {
  if (!m_stream || m_state != 2) return 0;
  if (count == 0) return 0;
  errno = 0;
  const size_t n = std::fwrite(bytes, 1, count, m_stream);
  if (n < count) NoteWriteError(errno);
  if (!keepPosition) m_position += static_cast<int64_t>(n);
  return static_cast<uint32_t>(n);
}

uint32_t TFile::Write(const TMemoryBuffer& buffer, bool keepPosition) {
  return WriteBytes(buffer.GetData(), buffer.GetSize(), keepPosition);
}

bool TFile::AppendBuffer(TMemoryBuffer& buffer, const std::wstring& password, int32_t flags, int32_t& storedSize) {
  if (flags & kEntryCompressed) {
    if (!buffer.Compress()) return false;
  }
  if (buffer.GetSize() > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
  if (flags & kEntryScrambled) buffer.Scramble(password, nullptr, 0);
  const uint32_t written = Write(buffer, false);
  storedSize = static_cast<int32_t>(written);
  return written == buffer.GetSize();
}

bool TFile::AppendChunked(TFile& source, const std::wstring& password, bool scramble, int32_t& storedSize) {
  // Chunks of 2 MiB raw bytes, each {raw size, compressed size} and one zlib stream, then the
  // end marker; every write is counted into storedSize, also when a later step fails.
  int64_t stored = 0;
  bool ok = true;
  TMemoryBuffer chunk;
  while (source.m_position < source.m_length && !source.IsEof()) {
    const uint32_t raw = source.ReadIntoBuffer(chunk, kChunkRawSize);
    if (raw == 0) {
      ok = false;  // the source could not be read to its end
      break;
    }
    if (!chunk.Compress()) {
      ok = false;
      break;
    }
    if (scramble) chunk.Scramble(password, nullptr, 0);
    uint8_t header[8];
    const uint32_t packed = chunk.GetSize();
    for (int k = 0; k < 4; ++k) {
      header[k] = static_cast<uint8_t>(raw >> (24 - 8 * k));
      header[4 + k] = static_cast<uint8_t>(packed >> (24 - 8 * k));
    }
    const uint32_t h = WriteBytes(header, 8, false);
    const uint32_t d = h == 8 ? Write(chunk, false) : 0;
    stored += h + d;
    if (h != 8 || d != packed) {
      ok = false;
      break;
    }
  }
  static const uint8_t kEnd[8] = {0xFF, 0xEE, 0xFF, 0xEE, 0, 0, 0, 0};
  const uint32_t e = WriteBytes(kEnd, 8, false);
  stored += e;
  if (e != 8) ok = false;
  if (stored > std::numeric_limits<int32_t>::max()) {
    stored = std::numeric_limits<int32_t>::max();
    ok = false;
  }
  storedSize = static_cast<int32_t>(stored);
  return ok;
}

bool TFile::AppendFile(const fs::path& sourceFileName, const std::wstring& password, int32_t flags,
                       int32_t& storedSize, int64_t* sourceBytes) {
  if (sourceBytes) *sourceBytes = 0;
  if (!m_stream || m_state != 2) return false;
  TFile source;
  if (!source.Open(sourceFileName)) return false;
  const int64_t sourceLength = source.GetLength();
  // Sizes and offsets of the container format are 32-bit.
  if (sourceLength > std::numeric_limits<int32_t>::max()) return false;

  if (flags & kEntryChunkCompressed) {
    const bool ok = AppendChunked(source, password, (flags & kEntryScrambled) != 0, storedSize);
    if (sourceBytes) *sourceBytes = source.m_position;
    return ok && source.m_position == sourceLength;
  }

  if (flags & kEntryCompressed) {
    TMemoryBuffer buffer;
    const uint32_t n = source.ReadIntoBuffer(buffer, 0);
    source.Close();
    if (sourceBytes) *sourceBytes = n;
    if (n != sourceLength) return false;
    if (!buffer.Compress()) return false;
    if (flags & kEntryScrambled) buffer.Scramble(password, nullptr, 0);
    const uint32_t written = Write(buffer, false);
    storedSize = static_cast<int32_t>(written);
    return written == buffer.GetSize();
  }

  // Plain: steps of 524,288 bytes. The step is a multiple of the key's 16 characters, so
  // scrambling each step from key position 0 equals scrambling the whole file at once.
  TMemoryBuffer step;
  int64_t read = 0;
  int64_t written = 0;
  bool ok = true;
  for (;;) {
    const uint32_t n = source.ReadIntoBuffer(step, kFileStepSize);
    if (n == 0) break;
    if (flags & kEntryScrambled) {
      step.Scramble(password, nullptr, 0);
    } else if ((flags & kEntryHeaderScrambled) && read == 0) {
      ScrambleBytes(step.GetData(), std::min<uint32_t>(n, kScrambledHeaderSize), password, nullptr);
    }
    const uint32_t w = Write(step, false);
    written += w;
    read += n;
    if (w != n) {
      ok = false;
      break;
    }
  }
  source.Close();
  storedSize = static_cast<int32_t>(std::min<int64_t>(written, std::numeric_limits<int32_t>::max()));
  if (sourceBytes) *sourceBytes = read;
  return ok && read == sourceLength;
}

bool TFile::CopyToFile(const fs::path& targetFileName) {
  if (!m_stream || m_state != 1) return false;
  TFile target;
  if (!target.CreateReplacement(targetFileName)) return false;
  m_position = 0;
  if (!SyncStream()) return false;
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[kFileStepSize]);
  bool ok = true;
  int64_t copied = 0;
  for (;;) {
    const uint32_t n = Read(scratch.get(), kFileStepSize);
    if (n == 0) break;
    copied += n;
    if (target.WriteBytes(scratch.get(), n, false) != n) {
      ok = false;
      break;
    }
  }
  if (m_length != -1 && copied != m_length) ok = false;
  std::string why;
  return ok && target.ReplaceTarget(why);
}

void TKedFile::CheckBinaryMagic() {
  if (m_binary || !IsOpened()) return;
  const int64_t saved = GetPosition();
  char magic[4];
  if (Read(magic, 4) == 4 && std::memcmp(magic, "KBIN", 4) == 0) m_binary = true;
  Seek(saved, 0);
}

bool TKedFile::IsVersionInRange(int32_t from, int32_t to) const {
  const int32_t version = IsWriting() ? m_writeVersion : m_readVersion;
  return from <= version && (version < to || to == -1);
}

bool ScrambleFileHeader(const fs::path& fileName, const std::wstring& password) {
  fs::path name = fileName;
  std::FILE* file = PlatformOpenFile(name, "r+b");
  if (!file) {
    name = ResolveExistingPath(fileName);
    file = name != fileName ? PlatformOpenFile(name, "r+b") : nullptr;
  }
  if (!file) return false;
  uint8_t header[kScrambledHeaderSize];
  const size_t n = std::fread(header, 1, sizeof header, file);
  if (n == 0) {
    std::fclose(file);
    return false;
  }
  ScrambleBytes(header, n, password, nullptr);
  bool ok = PlatformSeek(file, 0, SEEK_SET) && std::fwrite(header, 1, n, file) == n;
  if (std::fflush(file) != 0) ok = false;
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

bool ScrambleFileHeader(const std::wstring& fileName, const std::wstring& password) {
  return ScrambleFileHeader(PathFromWide(fileName), password);
}

std::optional<std::chrono::system_clock::time_point> GetFileModificationTime(const fs::path& fileName) {
  int64_t ns = 0;
  if (!PlatformFileModificationTime(fileName, ns) &&
      !PlatformFileModificationTime(ResolveExistingPath(fileName), ns))
    return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns)));
}

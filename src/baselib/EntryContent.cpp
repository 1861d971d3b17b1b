/*
 * Turns a stored container entry back into the bytes it was added with. ReadEntryContent picks the
 * path from the entry flags: chunked entries go through ReadChunkedData, whole-zlib entries are
 * read and inflated in one piece, and plain entries are read and then descrambled. Every size from
 * the directory or a chunk header is bounded before any buffer grows for it. Each failure clears
 * nothing further and returns false with a log line, so the caller sees a partial buffer only
 * alongside a false result.
 */
#include "baselib/EntryContent.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Utilities.h"

namespace {

// zlib inflates at most about 1,032 bytes from one compressed byte; a raw size beyond that bound
// cannot be right and is refused before anything is allocated for it.
uint64_t MaxInflatedSize(uint64_t compressed) { return compressed * 1032 + 64; }

}  // namespace

uint32_t MaxCompressedChunkSize() { return static_cast<uint32_t>(compressBound(kChunkRawSize)); }

bool ReadChunkedData(TFile& file, TMemoryBuffer& out, uint32_t maxTotal) {
  return ReadChunkedData(file, out, maxTotal, file.GetPassword());
}

bool ReadChunkedData(TFile& file, TMemoryBuffer& out, uint32_t maxTotal, const std::wstring& password) {
  const std::wstring& name = file.GetName();
  const uint32_t maxCompressed = MaxCompressedChunkSize();
  TMemoryBuffer chunk;
  uint64_t total = 0;
  for (;;) {
    uint8_t header[8];
    const uint32_t n = file.Read(header, 8);
    // A clean end of data counts as the end; ReadEntryContent still compares the total to the raw
    // size afterwards.
    if (n == 0) break;  // the data may end without the marker
    if (n < 8) {
      KES_LOG_ERROR("Invalid chunk, file is corrupt. (%s)", name);
      return false;
    }
    const uint32_t raw = ReadUInt32BE(header);
    const uint32_t packed = ReadUInt32BE(header + 4);
    if (raw == kChunkEndMarker) break;
    if (packed > maxCompressed) {
      KES_LOG_ERROR("Invalid chunk size, compressed chunk size is %d, maximum chunk size is %d. File is corrupt. (%s)",
                    packed, maxCompressed, name);
      return false;
    }
    if (raw > kChunkRawSize) {
      KES_LOG_ERROR("Invalid chunk size, raw chunk size is %d, maximum raw chunk size is %d. File is corrupt. (%s)",
                    raw, kChunkRawSize, name);
      return false;
    }
    // total is 64-bit, so the sum cannot wrap; with maxTotal 5,000,000 and 4,194,304 bytes already
    // read, a full 2,097,152-byte chunk is refused.
    if (total + raw > maxTotal) {
      KES_LOG_ERROR("Chunks of '%s' hold more than the %d bytes expected. File is corrupt.", name, maxTotal);
      return false;
    }
    const uint32_t got = file.ReadIntoBuffer(chunk, packed);
    if (got != packed) {
      KES_LOG_ERROR("Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt. (%s)",
                    packed, got, name);
      return false;
    }
    if (file.IsScrambled()) chunk.Scramble(password, nullptr, 0);
    // The size is checked as well, so a stream that inflates to fewer bytes than its header claims
    // fails here.
    if (!chunk.Uncompress(raw) || chunk.GetSize() != raw) {
      KES_LOG_ERROR("Failed to uncompress chunk of '%s'. File is corrupt.", name);
      return false;
    }
    if (out.Append(chunk.GetData(), raw) != raw) {
      KES_LOG_ERROR("Out of memory reading '%s'", name);
      return false;
    }
    total += raw;
  }
  return true;
}

bool ReadEntryContent(TFile& file, TMemoryBuffer& out) { return ReadEntryContent(file, out, file.GetPassword()); }

bool ReadEntryContent(TFile& file, TMemoryBuffer& out, const std::wstring& password) {
  out.Clear();
  // Position 0 is the start of the file's window, so the read begins at the entry's first byte.
  if (!file.IsOpened() || !file.Seek(0, 0)) return false;
  const std::wstring& name = file.GetName();
  const int64_t stored = file.GetLength();
  const int32_t raw = file.GetRawSize();
  const int32_t flags = file.GetFlags();
  // These checks come before the casts to uint32_t and the uint64_t bound below.
  if (raw < 0 || stored < 0 || stored > INT32_MAX) {
    KES_LOG_ERROR("Entry '%s' has invalid sizes (stored %d, raw %d).", name, stored, raw);
    return false;
  }

  if (flags & (kEntryChunkCompressed | kEntryCompressed)) {
    // The smallest chunk (an 8-byte header and an empty-ish stream) still inflates at the zlib
    // ratio, so the same bound holds for both compressed forms.
    if (static_cast<uint64_t>(raw) > MaxInflatedSize(static_cast<uint64_t>(stored))) {
      KES_LOG_ERROR("Entry '%s' cannot inflate %d stored bytes to %d. File is corrupt.", name, stored, raw);
      return false;
    }
    if (flags & kEntryChunkCompressed) {
      // Reserves the whole raw size up front, so each chunk's Append only fills space that is
      // already there.
      out.Reset(static_cast<uint32_t>(raw));
      if (!ReadChunkedData(file, out, static_cast<uint32_t>(raw), password)) return false;
    } else {
      // A limit of 0 reads the whole window, which must be exactly the stored size.
      if (file.ReadIntoBuffer(out, 0) != stored) {
        KES_LOG_ERROR("Failed to read entry '%s' (%d bytes).", name, stored);
        return false;
      }
      if (file.IsScrambled()) out.Scramble(password, nullptr, 0);
      if (!out.Uncompress(static_cast<uint32_t>(raw))) {
        KES_LOG_ERROR("Failed to uncompress entry '%s'. File is corrupt.", name);
        return false;
      }
    }
    if (out.GetSize() != static_cast<uint32_t>(raw)) {
      KES_LOG_ERROR("Entry '%s' holds %d bytes, the directory says %d. File is corrupt.", name, out.GetSize(), raw);
      return false;
    }
    return true;
  }

  if (file.ReadIntoBuffer(out, 0) != stored) {
    KES_LOG_ERROR("Failed to read entry '%s' (%d bytes).", name, stored);
    return false;
  }
  uint8_t* data = out.GetData();
  const uint32_t size = out.GetSize();
  uint8_t pngFields[8];
  // Bytes 16 to 23 are copied before any password descrambling, so that pass never touches this
  // copy and only the name key applies to it.
  const bool pngHeader = (flags & kEntryPngHeaderScrambled) && size >= 24;
  if (pngHeader) std::memcpy(pngFields, data + 16, 8);
  if (flags & kEntryScrambled) {
    out.Scramble(password, nullptr, 0);
  } else if ((flags & kEntryHeaderScrambled) && size > 0) {
    ScrambleBytes(data, std::min<uint32_t>(size, kScrambledHeaderSize), password, nullptr);
  }
  if (pngHeader) {
    // Width and height were scrambled last, over whatever the container password had done.
    ScrambleBytes(pngFields, 8, GetNameWithoutExtension(name), nullptr);
    // The name-descrambled fields overwrite whatever the password pass left at bytes 16 to 23.
    std::memcpy(data + 16, pngFields, 8);
  }
  return true;
}

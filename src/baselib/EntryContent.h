// The content of a container entry as it was added. Entries are stored plain, compressed,
// chunked or scrambled (the entry flags on the TFile); these functions undo that. Every size
// read from the data is checked before it is used: a chunk holds at most 2 MiB of raw bytes and
// at most zlib's bound for 2 MiB of compressed bytes.
#pragma once

#include <cstdint>
#include <string>

class TFile;
class TMemoryBuffer;

// zlib's bound for compressing one full chunk (2,097,152 raw bytes) in one call.
uint32_t MaxCompressedChunkSize();

// Reads zlib chunks from the file's position until the end marker or the end of the data and
// appends their raw bytes to out; each chunk's bytes are descrambled first when the file is
// scrambled. False (with a log line) for a cut or oversized chunk, a chunk that does not inflate
// to its raw size, or when the raw bytes would pass maxTotal.
bool ReadChunkedData(TFile& file, TMemoryBuffer& out, uint32_t maxTotal);
// As above, descrambling with the given password in place of the container's.
bool ReadChunkedData(TFile& file, TMemoryBuffer& out, uint32_t maxTotal, const std::wstring& password);

// The whole entry, from the window's start: chunked (0x10), whole zlib (1) or plain; scrambled
// (2), header-scrambled (4, plain only), and the PNG header fields (8), keyed by the name part
// without extension of the file's logical name. The result has the entry's raw size.
bool ReadEntryContent(TFile& file, TMemoryBuffer& out);
// As above, descrambling (flags 2 and 4) with the given password in place of the container's.
bool ReadEntryContent(TFile& file, TMemoryBuffer& out, const std::wstring& password);

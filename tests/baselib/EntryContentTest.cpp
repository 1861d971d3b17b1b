/*
 * Tests ReadEntryContent, which decodes one stored entry of a container back into its raw bytes,
 * by building containers and reading each entry back. One test writes entries with many flag sets
 * and sizes through TComposedFile and compares every decoded entry with its source. One inspects
 * the chunk layout the writer makes for incompressible data. One feeds hand-made chunk streams
 * through Decode and expects each broken one to fail with a given logged error.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/EntryContent.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "tests/baselib/ContainerBytes.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const TMemoryBuffer& b) {
  // An empty buffer gives an empty vector without ever building a range from its data pointer.
  return b.GetSize() ? std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize()) : std::vector<uint8_t>();
}

// Chunked entry data from hand-made chunks {raw size, compressed size, bytes}.
void PutChunk(std::vector<uint8_t>& out, uint32_t raw, const std::vector<uint8_t>& packed) {
  // A chunk header is 8 bytes, raw size then compressed size, both big-endian, followed by the
  // compressed bytes.
  PutBE(out, raw);
  PutBE(out, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  TMemoryBuffer b;
  b.Append(raw.data(), static_cast<uint32_t>(raw.size()));
  // Compress replaces the buffer's contents with one zlib stream, which the chunks below use as
  // their packed bytes.
  EXPECT_TRUE(b.Compress());
  return Bytes(b);
}

// Opens a one-entry container holding data with the given record and decodes it.
bool Decode(const TTempDir& dir, const std::vector<uint8_t>& data, uint32_t raw, uint32_t flags,
            std::vector<uint8_t>& content) {
  // The container file is rewritten on every call, so one folder serves every case; its single
  // directory record covers all of data and carries the given raw size and flags.
  WriteAllBytes(dir.File("c.kes"), ContainerBytes({{0, static_cast<uint32_t>(data.size()), raw, flags}}, data, L"pw"));
  TComposedFile c;
  EXPECT_TRUE(c.Open(dir.File("c.kes"), L"pw", -1));
  TFile f;
  EXPECT_TRUE(c.OpenEntry(f, L"x.bin#k#-01#00000#", 0));
  TMemoryBuffer out;
  // content is filled even when decoding fails, so callers must check the result before trusting
  // it.
  const bool ok = ReadEntryContent(f, out);
  content = Bytes(out);
  return ok;
}

}  // namespace

TEST(EntryContent, EveryFlagCombinationRoundTrips) {
  TTempDir dir;
  // 17 flag sets times 9 sizes gives 153 entries in one container.
  const int32_t flagSets[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x6, 0x5, 0x8, 0xA, 0xC, 0x10, 0x12, 0x11, 0x13, 0x14, 0x18, 0x1F};
  // 299, 300 and 301 straddle the 300 bytes that header scrambling covers; 2 MiB + 17 needs a
  // second chunk, since a chunk holds at most 2097152 raw bytes.
  const size_t sizes[] = {0, 1, 23, 24, 299, 300, 301, 70000, 2 * 1024 * 1024 + 17};
  TComposedFile c;
  c.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::vector<std::wstring> entryNames;
  std::vector<std::vector<uint8_t>> sources;
  int n = 0;
  for (int32_t flags : flagSets) {
    for (size_t size : sizes) {
      // Half the sources compress well, half are random.
      auto data = RandomBytes(size, static_cast<uint32_t>(n));
      // Odd n gets runs of 1000 equal bytes; the byte value wraps after 256000 bytes, but the data
      // stays compressible.
      if (n % 2) for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 1000);
      const std::string path = dir.File("src" + std::to_string(n) + ".png");
      WriteAllBytes(path, data);
      std::wstring name;
      // One name map is shared by every AddFile call, and the entry name it returns is what
      // OpenEntry is later given.
      ASSERT_TRUE(c.AddFile(WideFromPath(path), name, names, flags));
      entryNames.push_back(name);
      sources.push_back(std::move(data));
      ++n;
    }
  }
  ASSERT_TRUE(c.WriteToDisk(dir.File("all.kes"), L"Tq8wPzLmRa3nHx"));
  TComposedFile r;
  ASSERT_TRUE(r.Open(dir.File("all.kes"), L"Tq8wPzLmRa3nHx", -1));
  ASSERT_EQ(r.GetEntryCount(), n);
  for (int i = 0; i < n; ++i) {
    TFile f;
    ASSERT_TRUE(r.OpenEntry(f, entryNames[static_cast<size_t>(i)], i));
    TMemoryBuffer out;
    ASSERT_TRUE(ReadEntryContent(f, out)) << "entry " << i << " flags " << r.GetEntry(i)->flags;
    EXPECT_EQ(Bytes(out), sources[static_cast<size_t>(i)]) << "entry " << i << " flags " << r.GetEntry(i)->flags;
    EXPECT_EQ(r.GetEntry(i)->rawSize, static_cast<int32_t>(sources[static_cast<size_t>(i)].size()));
  }
}

// Seeds and sizes are fixed, so the compressed size checked below is the same on every run.
TEST(EntryContent, IncompressibleChunksReadBack) {
  // 2 MiB of random bytes compress to more than 2 MiB; the reader takes what the writer made.
  TTempDir dir;
  const auto data = RandomBytes(2 * 1024 * 1024, 42);
  WriteAllBytes(dir.File("noise.bin"), data);
  TComposedFile c;
  c.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring name;
  ASSERT_TRUE(c.AddFile(WideFromPath(dir.File("noise.bin")), name, names, kEntryChunkCompressed | kEntryScrambled));
  ASSERT_TRUE(c.WriteToDisk(dir.File("n.kes"), L"pw"));
  TComposedFile r;
  ASSERT_TRUE(r.Open(dir.File("n.kes"), L"pw", -1));
  TFile f;
  ASSERT_TRUE(r.OpenEntry(f, name, 0));
  uint32_t raw = 0, packed = 0;
  ASSERT_TRUE(f.ReadUInt32(raw));
  ASSERT_TRUE(f.ReadUInt32(packed));
  EXPECT_EQ(raw, 2097152u);
  // Random data grows under zlib, so the stored chunk is larger than its raw size yet within
  // compressBound.
  EXPECT_GT(packed, 2097152u);
  EXPECT_LE(packed, MaxCompressedChunkSize());
  // Seeking 8 back from the end lands on the trailing end marker and its zero size.
  f.Seek(8, 2);
  uint32_t marker = 0;
  ASSERT_TRUE(f.ReadUInt32(marker));
  EXPECT_EQ(marker, kChunkEndMarker);
  TMemoryBuffer out;
  // The position is left 4 bytes before the end here, yet the whole entry must decode, so reading
  // starts from the entry's start.
  ASSERT_TRUE(ReadEntryContent(f, out));
  EXPECT_EQ(Bytes(out), data);
  EXPECT_EQ(MaxCompressedChunkSize(), compressBound(2097152));
}

TEST(EntryContent, BrokenChunksAreRefused) {
  TTempDir dir;
  const std::vector<uint8_t> raw(1000, 'a');
  const auto packed = Deflate(raw);
  std::vector<uint8_t> good;
  PutChunk(good, 1000, packed);
  PutBE(good, kChunkEndMarker);
  PutBE(good, 0);
  std::vector<uint8_t> content;
  // Flags 0x10 make the data be read as chunks; good is one 1000-byte chunk, the end marker and a
  // zero size.
  ASSERT_TRUE(Decode(dir, good, 1000, 0x10, content));
  EXPECT_EQ(content, raw);

  // Data that ends without the marker is complete too.
  std::vector<uint8_t> noMarker;
  PutChunk(noMarker, 1000, packed);
  EXPECT_TRUE(Decode(dir, noMarker, 1000, 0x10, content));

  std::vector<uint8_t> tooBigPacked;
  PutBE(tooBigPacked, 1000);
  // Only a header is stored, so this case must be refused on the size alone, before any data is
  // read.
  PutBE(tooBigPacked, MaxCompressedChunkSize() + 1);
  std::vector<uint8_t> tooBigRaw;
  PutChunk(tooBigRaw, 2097153, packed);
  // The 2097153 raw chunk is one byte over 2 MiB; the padding lets the directory's raw size of
  // 3000000 pass the earlier plausibility check.
  tooBigRaw.resize(4000, 0);  // enough stored bytes for the directory's raw size to be plausible
  // 5 bytes end inside the 8-byte header.
  std::vector<uint8_t> cutHeader(good.begin(), good.begin() + 5);
  // 20 bytes are the 8-byte header and only 12 of the packed bytes.
  std::vector<uint8_t> cutData(good.begin(), good.begin() + 20);
  std::vector<uint8_t> wrongRaw;
  PutChunk(wrongRaw, 999, packed);
  std::vector<uint8_t> overTotal;
  PutChunk(overTotal, 1000, packed);
  PutChunk(overTotal, 1000, packed);
  std::vector<uint8_t> garbage;
  PutChunk(garbage, 1000, RandomBytes(50, 1));
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t raw;
    std::string message;
  } cases[] = {
      {"compressed size over the bound", tooBigPacked, 1000, "maximum chunk size is"},
      {"raw size over 2 MiB", tooBigRaw, 3000000, "maximum raw chunk size is 2097152"},
      {"cut chunk header", cutHeader, 1000, "Invalid chunk, file is corrupt."},
      {"cut chunk data", cutData, 1000, "read chunk size is 12"},
      {"chunk inflates to more than it says", wrongRaw, 999, "Failed to uncompress chunk"},
      {"more than the raw size", overTotal, 1000, "hold more than the 1000 bytes expected"},
      {"not zlib", garbage, 1000, "Failed to uncompress chunk"},
      {"raw size beyond any inflation", good, 0x7FFFFFFF, "cannot inflate"},
  };
  // Each case gets its own log capture, so a message can only match the case that logged it.
  for (const auto& k : cases) {
    TLogCapture cap;
    EXPECT_FALSE(Decode(dir, k.data, k.raw, 0x10, content)) << k.what;
    EXPECT_TRUE(cap.Contains(kLogError, k.message)) << k.what << "\n" << cap.Dump();
  }
  TLogCapture cap;
  // Flags 0x1 treat the data as one zlib stream; 999 is one byte short of what packed inflates to.
  EXPECT_FALSE(Decode(dir, packed, 999, 0x1, content));
  EXPECT_FALSE(Decode(dir, RandomBytes(30, 2), 100, 0x1, content));
  EXPECT_TRUE(cap.Contains(kLogError, "Failed to uncompress entry"));
}

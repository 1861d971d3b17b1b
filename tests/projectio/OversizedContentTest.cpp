// Projects and savegames that would inflate far beyond their size: a container entry whose raw
// size is larger than a project can be, one whose chunks inflate beyond the raw size the directory
// gives or fall short of it, and a savegame whose binary form claims a body of a gigabyte. Each is
// refused with the reader's error, and the readers' own accounting shows what it cost: nothing is
// inflated for a size that is too large, and never more than the raw size for the others.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/ReadLimits.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/ProjectXmlReader.h"
#include "kstables/KestruneGame.h"
#include "tests/baselib/ContainerBytes.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr uint32_t kMiB = 1u << 20;
constexpr uint32_t kGiB = 1u << 30;
constexpr uint32_t kChunk = 2 * kMiB;
// What a refused read may cost at most: far below what the file claims.
constexpr uint64_t kCostBound = 100ull * kMiB;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION), Z_OK);
  out.resize(size);
  return out;
}

// One zlib stream of `size` zero bytes, made in steps (about a thousandth of the size).
std::vector<uint8_t> ZeroStream(uint64_t size) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  const std::vector<uint8_t> zeros(kChunk, 0);
  std::vector<uint8_t> out;
  std::vector<uint8_t> step(64 * 1024);
  uint64_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(left, kChunk));
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = take;
    do {
      stream.next_out = step.data();
      stream.avail_out = static_cast<uInt>(step.size());
      deflate(&stream, flush);
      out.insert(out.end(), step.data(), step.data() + (step.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// `count` chunks of 2 MiB zeros each, then the end marker.
std::vector<uint8_t> ZeroChunks(uint32_t count) {
  const std::vector<uint8_t> packed = Compress(std::vector<uint8_t>(kChunk, 0));
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < count; ++i) {
    PutBE(data, kChunk);
    PutBE(data, static_cast<uint32_t>(packed.size()));
    data.insert(data.end(), packed.begin(), packed.end());
  }
  PutBE(data, 0xFFEEFFEE);
  PutBE(data, 0);
  return data;
}

void PutLE(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// The binary form: "KBIN", the object count, the body size and the stored bytes.
std::vector<uint8_t> BinaryForm(uint32_t bodySize, const std::vector<uint8_t>& stored) {
  std::vector<uint8_t> form = {'K', 'B', 'I', 'N'};
  PutLE(form, 1);
  PutLE(form, bodySize);
  PutLE(form, static_cast<uint32_t>(stored.size()));
  form.insert(form.end(), stored.begin(), stored.end());
  return form;
}

class OversizedContentTest : public ::testing::Test {
 protected:
  void SetUp() override { FillSmallProject(m_game); }
  void TearDown() override { TComposedFileManager::Shutdown(); }

  // A game container whose one entry (the project) has these directory sizes and flags.
  std::filesystem::path WriteGame(const std::vector<uint8_t>& data, uint32_t raw, uint32_t flags) {
    const std::filesystem::path path = m_dir.Path() / "game.kes";
    EXPECT_TRUE(WriteAllBytes(path.string(), ContainerBytes({{0, static_cast<uint32_t>(data.size()), raw, flags}},
                                                            data, L"")));
    return path;
  }

  // Loads the game's project as the player's pre-load does; the accounting of the load.
  bool LoadProject(const std::filesystem::path& game, TReadAccounting& cost) {
    TComposedFileManager::Shutdown();
    EXPECT_TRUE(TComposedFileManager::OpenGameContainer(game, L""));
    const std::wstring entry = TComposedFileManager::GetGameContainer().GetEntryName(L"ked", 0);
    TKestruneGame db;
    ResetReadAccounting();
    const bool ok = db.Load(PathFromWide(entry), L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr);
    cost = GetReadAccounting();
    return ok;
  }

  // A savegame container holding the state as a plain entry, as the player writes it; loads it
  // into the game and returns the accounting of the load.
  bool LoadSavegame(const std::vector<uint8_t>& state, TReadAccounting& cost) {
    TComposedFile container;
    container.Reset(-1, kContainerSavegame, true);
    TMemoryBuffer buffer;
    buffer.Append(state.data(), static_cast<uint32_t>(state.size()));
    std::wstring entry;
    container.AddBuffer(buffer, TKestruneGame::GetSavegameStateEntryName(1), entry, 0);
    const std::filesystem::path file = m_dir.Path() / "savegame01.dat";
    EXPECT_TRUE(container.WriteToDisk(file, L"save"));
    EXPECT_TRUE(TComposedFileManager::OpenSavegameContainer(file, L"save"));
    ResetReadAccounting();
    const bool ok = m_game.LoadSavegame(PathFromWide(entry), L"save");
    cost = GetReadAccounting();
    return ok;
  }

  TTempDir m_dir;
  TKestruneGame m_game;
};

}  // namespace

TEST_F(OversizedContentTest, ProjectEntryLargerThanAProjectIsRefusedUninflated) {
  // A gigabyte of zeros in 2 MiB chunks (about 1 MB stored), scrambled or not, and the same as one
  // whole zlib stream: the raw size alone refuses them.
  const std::vector<uint8_t> chunks = ZeroChunks(kGiB / kChunk);
  const std::vector<uint8_t> whole = ZeroStream(kGiB);
  ASSERT_LT(chunks.size(), 2u * kMiB);
  ASSERT_LT(whole.size(), 2u * kMiB);
  struct TCase {
    const char* name;
    const std::vector<uint8_t>& data;
    uint32_t flags;
  };
  const TCase cases[] = {{"chunked", chunks, 0x10}, {"chunked and scrambled", chunks, 0x12}, {"whole", whole, 0x1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    TReadAccounting cost;
    EXPECT_FALSE(LoadProject(WriteGame(c.data, kGiB, c.flags), cost));
    EXPECT_TRUE(log.Contains(kLogError, "Invalid size of project file, size is 1073741824, maximum size is 268435456"))
        << log.Dump();
    EXPECT_TRUE(log.Contains(kLogError, "Failed to load ked file")) << log.Dump();
    EXPECT_EQ(cost.inflated, 0u);
    EXPECT_LT(cost.allocated, kCostBound);
  }
}

TEST_F(OversizedContentTest, ChunksThatDisagreeWithTheRawSizeAreRefusedWithinIt) {
  struct TCase {
    const char* name;
    uint32_t chunks;   // of 2 MiB zeros each
    uint32_t raw;      // what the directory says
    const char* error;
  };
  const TCase cases[] = {
      // A gigabyte behind a directory that says 3 MiB: no more than those 3 MiB are inflated.
      {"more than the raw size", kGiB / kChunk, 3 * kMiB, "the chunks hold more than the 3145728 bytes of the entry"},
      {"one byte more", 2, 4 * kMiB - 1, "the chunks hold more than the 4194303 bytes of the entry"},
      {"fewer than the raw size", 2, 5 * kMiB, "the chunks hold 4194304 bytes, the entry 5242880"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    TReadAccounting cost;
    EXPECT_FALSE(LoadProject(WriteGame(ZeroChunks(c.chunks), c.raw, 0x10), cost));
    EXPECT_TRUE(log.Contains(kLogError, c.error)) << log.Dump();
    EXPECT_LE(cost.inflated, c.raw);
    EXPECT_LT(cost.allocated, kCostBound);
  }
}

TEST_F(OversizedContentTest, SavegameStateClaimingAGigabyteIsRefusedUninflated) {
  TLogCapture log;
  TReadAccounting cost;
  // A real bomb: a gigabyte of zeros deflated to about a megabyte.
  EXPECT_FALSE(LoadSavegame(BinaryForm(kGiB, ZeroStream(kGiB)), cost));
  EXPECT_TRUE(log.Contains(kLogError, "is too large: body 1073741824 bytes")) << log.Dump();
  EXPECT_EQ(cost.inflated, 0u);
  EXPECT_LT(cost.allocated, kCostBound);
}

TEST_F(OversizedContentTest, BinaryBodyBoundsDependOnTheKind) {
  // A body of 200 MiB may be a project's but no savegame's. The stored bytes are no zlib stream,
  // so a form that passes the size check fails at inflating (quickly: nothing comes out).
  const std::vector<uint8_t> form = BinaryForm(200 * kMiB, std::vector<uint8_t>(64, 0xA5));
  struct TCase {
    bool savegame;
    bool refusedBySize;
  };
  for (const TCase c : {TCase{false, false}, TCase{true, true}}) {
    SCOPED_TRACE(c.savegame ? "savegame" : "project");
    TLogCapture log;
    TKestruneGame db;
    ResetReadAccounting();
    EXPECT_FALSE(PrepareBinaryContent(db, form.data(), form.size(), "form", c.savegame, kLoadFull, nullptr));
    EXPECT_EQ(log.Contains(kLogError, "is too large: body 209715200 bytes"), c.refusedBySize) << log.Dump();
    EXPECT_EQ(log.Contains(kLogError, "Failed to inflate the binary project data"), !c.refusedBySize) << log.Dump();
    EXPECT_LT(GetReadAccounting().allocated, kCostBound);
    ReleaseBinaryData();
  }
}

TEST_F(OversizedContentTest, PlainProjectFileLargerThanAProjectIsRefusedUnread) {
  // A sparse file: its length is all there is to it.
  const std::filesystem::path file = m_dir.Path() / "huge.ked";
  ASSERT_TRUE(WriteAllBytes(file.string(), {'<'}));
  std::filesystem::resize_file(file, kMaxProjectBytes + 1ull);
  TLogCapture log;
  TKestruneGame db;
  ResetReadAccounting();
  EXPECT_FALSE(db.Load(file, L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  EXPECT_TRUE(log.Contains(kLogError, "Invalid size of project file, size is 268435457")) << log.Dump();
  EXPECT_LT(GetReadAccounting().allocated, kCostBound);
}

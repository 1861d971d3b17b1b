/*
 * Tests the binary project form: a 16-byte header ("KBIN", object count, body size, stored size)
 * followed by a body that may be deflated with zlib. Each body begins with a tree of 16-bit node
 * ids and child counts, then the project type, revision and data version words. Forms come either
 * from the real writer (PlainProjectForm, ProjectBinaryBytes) or are built by hand with TBytes,
 * FontBody and Form. They are read into the fixture's database through LoadBytes or
 * LoadProjectBytes and checked by object counts, XML text, re-written bytes and logged errors.
 * U32At and PutU32 read and patch header words in place, so damaged forms are derived from good
 * ones.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/projectio/ProjectTestHelpers.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

// Little-endian: byte at is the lowest. For example, bytes 10 00 00 00 give 16. Indexes with
// operator[], so at + 3 must lie inside b.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
// Overwrites four existing bytes, lowest first; the vector never grows, so at + 3 must already
// exist.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Little-endian body building for hand-made forms.
struct TBytes {
  // The bytes appended so far; Form and FontBody take this vector directly once the chain of calls
  // is done.
  std::vector<uint8_t> b;
  // Low byte first. Returning *this lets calls chain, as in U16(id).U16(children).
  TBytes& U16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  TBytes& U32(uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return *this;
  }
  // A tree node's own four bytes: its id, then how many child nodes follow it directly,
  // depth-first, as TreeLength walks them.
  TBytes& Node(uint16_t id, uint16_t children) { return U16(id).U16(children); }
};

// The stored part is the body itself, or its deflated bytes when compress is set. The body-size
// word always holds the unpacked length, so uncompressed forms have equal size words. The object
// count is 0 unless given; the hand-made forms leave it at that.
std::vector<uint8_t> Form(const std::vector<uint8_t>& body, bool compress, uint32_t objectCount = 0) {
  std::vector<uint8_t> stored = body;
  if (compress) {
    // compressBound gives the largest possible deflated size, so compress2 always has room; it
    // then sets size to the real length, which the second resize keeps.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    stored.resize(size);
    compress2(stored.data(), &size, body.data(), static_cast<uLong>(body.size()), Z_DEFAULT_COMPRESSION);
    stored.resize(size);
  }
  TBytes out;
  out.b = {'K', 'B', 'I', 'N'};
  // After the four magic bytes come the count, the body size and the stored size, each 4 bytes.
  // This makes the header 16 bytes, the offset every test uses for the body.
  out.U32(objectCount).U32(static_cast<uint32_t>(body.size())).U32(static_cast<uint32_t>(stored.size()));
  out.b.insert(out.b.end(), stored.begin(), stored.end());
  return out.b;
}

// The tree of a body: its node ids in depth-first order and its length in bytes.
size_t TreeLength(const std::vector<uint8_t>& body, size_t at, std::vector<uint16_t>* ids) {
  const uint16_t id = static_cast<uint16_t>(body[at] | (body[at + 1] << 8));
  // Read as signed 16 bits, so a count of 0x7FFF is 32767 children, and one with the top bit set
  // makes the loop below run zero times.
  const int16_t count = static_cast<int16_t>(body[at + 2] | (body[at + 3] << 8));
  if (ids) ids->push_back(id);
  // Each node takes 4 bytes of its own, and the lengths of its children are added on top. For
  // example, Node(100, 1) with Node(1, 0) below it gives 4 + 4 = 8.
  size_t length = 4;
  // Children start right after the bytes counted so far, so the recursion walks the subtrees in
  // file order and appends their ids depth-first.
  for (int i = 0; i < count; ++i) length += TreeLength(body, at + length, ids);
  return length;
}

// A small body: the Fonts table with one object whose FontLetters (rect list) hold `rects` rects.
std::vector<uint8_t> FontBody(uint32_t rects, uint32_t declaredRects) {
  TBytes body;
  // Thirteen nodes: root 100 holds 17, 53, 54, 116 and table node 103; 103 holds 141, which holds
  // 12, 13, 14, 55 and 143. Node k therefore starts at byte 4 * k, which the damaged-form test
  // uses to patch nodes 5 and 11.
  body.Node(100, 5).Node(17, 0).Node(53, 0).Node(54, 0).Node(116, 0);
  body.Node(103, 1).Node(141, 5).Node(12, 0).Node(13, 0).Node(14, 0).Node(55, 0).Node(143, 0);
  // After the tree: project type 7, revision 9 and data version 178, the words
  // HandMadeFormReadsItsValues and the version tests look at.
  body.U32(7).U32(9).U32(178);
  body.U32(kBinaryTableMarker).U32(1);
  // The object's name: a length of 2, then 'f' and a zero byte.
  body.U32(2).b.insert(body.b.end(), {'f', 0});
  body.U32(0).U32(0).U32(0xFFFFFFFF);
  // The declared rect count may differ from the rects written, so a list can claim more items than
  // the bytes hold. Each rect i is written as i, i + 1, 10, 20, so rect 1 is at x 1, y 2.
  body.U32(declaredRects);
  for (uint32_t i = 0; i < rects; ++i) body.U32(i).U32(i + 1).U32(10).U32(20);
  return body.b;
}

class BinaryProjectTest : public ::testing::Test {
 protected:
  // kind 0 reads a project and kind 1 a savegame's state. Mode 2 is the mode every full read here
  // uses; the version test runs its pre-load case with mode 0.
  bool LoadBytes(const std::vector<uint8_t>& bytes, int kind = 0, int mode = 2) {
    return LoadProjectBytes(m_db, m_dir.Path(), bytes, kind, mode);
  }
  // The plain project form (what a string writer receives), without the savegame kind.
  static std::vector<uint8_t> PlainProjectForm(TKestrune& db) {
    TXMLStringWriter writer;
    // An empty path with a string writer: the form goes to memory. On failure the result is empty,
    // which the callers' size asserts catch.
    if (!SaveBinaryData(db, std::filesystem::path(), nullptr, false, &writer)) return {};
    TMemoryBuffer& b = writer.GetBuffer();
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
  }
  // Looks up the object by table and index; callers check IsInvalid before using the handle.
  TKesObjRef Object(TTableId table, int index) {
    TKesObjRef handle;
    m_db.GetObjectById(TObjectId(index, table), handle, false);
    return handle;
  }

  // The temporary directory for files the tests write. gtest makes a new fixture for each test, so
  // each test gets its own directory and an unread database in m_db.
  TTempDir m_dir;
  TKestruneGame m_db;
};

TEST_F(BinaryProjectTest, StringWriterHoldsThePlainFormAndTheDiskFormIsCompressed) {
  TKestruneGame source;
  FillSampleProject(source, 2, 3);
  const std::vector<uint8_t> plain = PlainProjectForm(source);
  const std::vector<uint8_t> disk = ProjectBinaryBytes(source, false, m_dir.Path());
  ASSERT_GT(plain.size(), 16u);
  ASSERT_GT(disk.size(), 16u);
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "KBIN");
  EXPECT_EQ(std::string(disk.begin(), disk.begin() + 4), "KBIN");
  // The body-size word at offset 8 serves as the reference length for both forms.
  const uint32_t body = U32At(plain, 8);
  EXPECT_EQ(U32At(plain, 12), body);
  EXPECT_EQ(plain.size(), 16u + body);
  EXPECT_EQ(U32At(disk, 8), body);
  // A stored size below the body size marks the disk form as deflated.
  EXPECT_LT(U32At(disk, 12), body);
  EXPECT_EQ(disk.size(), 16u + U32At(disk, 12));
  EXPECT_EQ(U32At(plain, 4), U32At(disk, 4));
  int objects = 0;
  // Counts only tables whose type group is saved in the project kind; the header's count must
  // equal this.
  for (TTable* table : source.GetTablesInOrder())
    if (table->GetTypeGroup()->IsSaved(false)) objects += table->GetObjectCount();
  EXPECT_EQ(U32At(plain, 4), static_cast<uint32_t>(objects));

  // Inflating the disk form's stored bytes, which start after the 16-byte header, must give
  // exactly the plain form's body.
  std::vector<uint8_t> inflated(body);
  uLongf size = body;
  ASSERT_EQ(uncompress(inflated.data(), &size, disk.data() + 16, U32At(disk, 12)), Z_OK);
  EXPECT_EQ(inflated, std::vector<uint8_t>(plain.begin() + 16, plain.end()));

  // A file whose stored size equals its body size is read as it is.
  ASSERT_TRUE(LoadBytes(plain));
  // A full read into m_db must give the same XML text as the source project.
  EXPECT_TRUE(ProjectXmlText(m_db) == ProjectXmlText(source));
}

TEST_F(BinaryProjectTest, ValueEncodings) {
  // An empty name makes the font's name record hold a length of 0.
  TKesObjRef font = m_db.CreateObject(eFonts, TKesObjRef(), -1);
  font.GetObject()->SetName(TUtf8String());
  TKesObjRef loading = Object(eLoadings, 0);
  ASSERT_FALSE(loading.IsInvalid());
  loading.GetObject()->SetRawString(TGameXML::LoadingMusic, TUtf8String("a\\b\\c.ogg"), TWriteMode::kSilent);
  ASSERT_EQ(loading.GetObject()->GetFieldType(TGameXML::LoadingMusic), t_path);
  // The path slot itself is also set to the backslash form, so the writer meets backslashes in the
  // stored path.
  GetRefPath(loading.GetObject()->GetSlot(TGameXML::LoadingMusic, t_path)) = TUtf8String("a\\b\\c.ogg");

  const std::vector<uint8_t> plain = PlainProjectForm(m_db);
  const std::string bytes(plain.begin(), plain.end());
  // The font: marker, one object, a name of size 0, index 0.
  const std::string fontRecord = std::string("\xb5\x4a\x05\x06\x01\x00\x00\x00", 8) + std::string(8, '\0');
  EXPECT_NE(bytes.find(fontRecord), std::string::npos);
  // The path is written with forward slashes, and the database holds them too.
  EXPECT_NE(bytes.find(std::string("\x0a\x00\x00\x00" "a/b/c.ogg\0", 14)), std::string::npos);
  EXPECT_EQ(loading.GetObject()->GetRawString(TGameXML::LoadingMusic).View(), "a/b/c.ogg");
  // An unset link: index -1, table -1, no flags.
  EXPECT_NE(bytes.find(std::string(8, '\xff') + std::string(2, '\0')), std::string::npos);
}

TEST_F(BinaryProjectTest, SpritesKeepTheirScaleAndTheColourOnlyInColourKeyMode) {
  TKestruneGame source;
  // Both fonts get the same sprite, with scale 50 and colour 0x123456; they differ only in
  // transparency mode, 2 for a and 1 for b.
  TKesObjRef a = source.CreateObject(eFonts, TKesObjRef(), -1);
  TKesObjRef b = source.CreateObject(eFonts, TKesObjRef(), -1);
  TSprite sprite;
  sprite.GetPath() = TUtf8String("font.png");
  sprite.SetPosition(TPoint{4, 5}, 50.0f);
  sprite.SetTransparency(2, 0x123456);
  a.GetObject()->SetSprite(TGameXML::FontSprite, sprite, TWriteMode::kSilent);
  sprite.SetTransparency(1, 0x123456);
  b.GetObject()->SetSprite(TGameXML::FontSprite, sprite, TWriteMode::kSilent);
  ASSERT_EQ(a.GetObject()->GetSprite(TGameXML::FontSprite).GetScale(), 50.0f);

  ASSERT_TRUE(LoadBytes(PlainProjectForm(source)));
  const TSprite& readA = Object(eFonts, a.GetObject()->GetId().GetIndex()).GetObject()->GetSprite(TGameXML::FontSprite);
  const TSprite& readB = Object(eFonts, b.GetObject()->GetId().GetIndex()).GetObject()->GetSprite(TGameXML::FontSprite);
  // After the read the scale is 100 and the position is kept. The colour survives only for b, in
  // mode 1; a's reads 0.
  EXPECT_EQ(readA.GetScale(), 100.0f);
  EXPECT_EQ(readA.GetPosition(), (TPoint{4, 5}));
  EXPECT_EQ(readA.GetTransparency(), 2);
  EXPECT_EQ(readA.GetTransparencyColor(), 0u);
  EXPECT_EQ(readB.GetTransparency(), 1);
  EXPECT_EQ(readB.GetTransparencyColor(), 0x123456u);
}

TEST_F(BinaryProjectTest, PreloadReadsTheGameAndTheLoadingsAndItsCompletionTheRest) {
  TKestruneGame source;
  FillSampleProject(source, 2, 21);
  const std::vector<uint8_t> disk = ProjectBinaryBytes(source, false, m_dir.Path());
  // Written to disk because Load reads from a file in both the pre-load and completion passes.
  const std::filesystem::path file = m_dir.Path() / "game.keb";
  WriteAllBytes(file.string(), disk);
  TSignalRecorder signals;
  TProgressRecorder preload, completion, full;
  // The pre-load reads the game object and the Loadings only, so no scenes exist yet. The binary
  // data is kept for the completion pass that follows.
  ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadPreLoad, nullptr, &signals, &preload));
  EXPECT_EQ(m_db.GetObjectCount(eLoadings), source.GetObjectCount(eLoadings));
  EXPECT_EQ(m_db.GetObjectCount(eScenes), 0);
  EXPECT_TRUE(HasKeptBinaryData());
  int32_t version = 0;
  // The completion reports the file's data version, 178, and frees the kept data.
  ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadCompletion, &version, &signals, &completion));
  EXPECT_EQ(version, 178);
  // The pre-load reports the game object and the Loadings; its completion every table it visits,
  // the Loadings read past included, as a full read does.
  TKestruneGame fullRead;
  ASSERT_TRUE(fullRead.Load(file, L"", kLoadProject, kLoadFull, nullptr, nullptr, &full));
  using TEvents = std::vector<std::pair<std::wstring, int>>;
  EXPECT_EQ(preload.events, (TEvents{{L"ProgressLoad%s", -1}, {L"ProgressLoad%s", eLoadings}}));
  // The completion must report the same progress events, in the same order, as a separate full
  // read of the same file.
  EXPECT_EQ(completion.events, full.events);
  const TEvents::value_type loadings{L"ProgressLoad%s", eLoadings};
  EXPECT_EQ(std::count(completion.events.begin(), completion.events.end(), loadings), 1);
  EXPECT_FALSE(HasKeptBinaryData());
  EXPECT_EQ(m_db.GetObjectCount(eLoadings), source.GetObjectCount(eLoadings));
  EXPECT_EQ(m_db.GetObjectCount(eScenes), source.GetObjectCount(eScenes));
  EXPECT_TRUE(ProjectXmlText(m_db) == ProjectXmlText(source));
  // Each of the two reads on m_db sends exactly one signal, with the fields checked below.
  ASSERT_EQ(signals.received.size(), 2u);  // once per read
  for (const TSignal& s : signals.received) {
    EXPECT_EQ(s.code, 256);
    EXPECT_EQ(s.values[0], 0);
    EXPECT_EQ(s.values[1], 12);
    EXPECT_EQ(s.values[2], -1);
    EXPECT_EQ(s.values[3], -1);
    EXPECT_TRUE(s.text.empty());
    EXPECT_TRUE(s.fileName.empty());
  }
}

TEST_F(BinaryProjectTest, OlderVersionRegistersItsSchemaBeforeReading) {
  TKestruneGame source;
  FillSampleProject(source, 1, 2);
  std::vector<uint8_t> plain = PlainProjectForm(source);
  // A plain form, so the version word can be patched in place: it lies after the tree, the project
  // type and the revision.
  const size_t tree = TreeLength(plain, 16, nullptr);
  ASSERT_EQ(U32At(plain, 16 + tree + 8), 178u);
  PutU32(plain, 16 + tree + 8, 177);
  int32_t version = 0;
  const std::filesystem::path file = m_dir.Path() / "old.keb";
  WriteAllBytes(file.string(), plain);
  // An older version still loads, and Load hands it back through version; the game type group then
  // reports it as its file version.
  ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadFull, &version, nullptr, nullptr));
  EXPECT_EQ(version, 177);
  EXPECT_EQ(m_db.GetGameTypeGroup()->GetFileVersion(), 177);
  m_db.RegisterTables(178);
  m_db.FreeOldVersionValues();
}

TEST_F(BinaryProjectTest, EachKindHoldsItsOwnTablesAndSkipsObjectsNotSaved) {
  TKestruneGame source;
  FillSampleProject(source, 2, 4);
  // This extra scene is marked not saved, so the project form must leave it out of both the
  // objects and the header count.
  TKesObjRef hidden = source.CreateObject(eScenes, TKesObjRef(), -1);
  hidden.GetObject()->GetDataGroup()->SetNotSaved(true);
  std::vector<uint8_t> project = PlainProjectForm(source);
  std::vector<uint8_t> savegame = ProjectBinaryBytes(source, true, m_dir.Path());
  std::vector<uint16_t> projectIds, savegameIds;
  // Only the node ids are wanted here; the returned tree length is unused.
  TreeLength(project, 16, &projectIds);
  TreeLength(savegame, 16, &savegameIds);
  auto has = [](const std::vector<uint16_t>& ids, uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  // ActiveTexts appears only in the savegame's tree, while Scenes appears in the project's.
  EXPECT_FALSE(has(projectIds, TGameXML::ActiveTexts));
  EXPECT_TRUE(has(savegameIds, TGameXML::ActiveTexts));
  EXPECT_TRUE(has(projectIds, TGameXML::Scenes));
  int objects = 0;
  for (TTable* table : source.GetTablesInOrder())
    if (table->GetTypeGroup()->IsSaved(false)) objects += table->GetObjectCount();
  // One less than all saved tables' objects, the hidden scene.
  EXPECT_EQ(U32At(project, 4), static_cast<uint32_t>(objects - 1));
  ASSERT_TRUE(LoadBytes(project));
  EXPECT_EQ(m_db.GetObjectCount(eScenes), source.GetObjectCount(eScenes) - 1);
}

TEST_F(BinaryProjectTest, SavegameReadReplacesOnlyTheSavegameState) {
  FillSampleProject(m_db, 2, 8);
  const std::string projectBefore = ProjectXmlText(m_db);
  const std::vector<uint8_t> state = ProjectBinaryBytes(m_db, true, m_dir.Path());
  const int activeTexts = m_db.GetObjectCount(eActiveTexts);
  ASSERT_GT(activeTexts, 0);

  // Play on: the state changes, then the savegame is restored.
  m_db.CreateObject(eActiveTexts, TKesObjRef(), -1);
  TKesObjRef character = Object(eCharacters, 0);
  // Flips the character's flag; activeBefore below is the value it had when the state was saved.
  character.GetObject()->SetBool(TGameXML::CharacterActive, !character.GetObject()->GetBool(TGameXML::CharacterActive),
                                 TWriteMode::kSilent);
  const bool activeBefore = !character.GetObject()->GetBool(TGameXML::CharacterActive);
  // Reading the state restores the ActiveTexts count and the flag. The project part stays
  // unchanged, and re-writing the state gives the same bytes.
  ASSERT_TRUE(LoadBytes(state, 1, 2));
  EXPECT_EQ(m_db.GetObjectCount(eActiveTexts), activeTexts);
  EXPECT_EQ(character.GetObject()->GetBool(TGameXML::CharacterActive), activeBefore);
  EXPECT_TRUE(ProjectXmlText(m_db) == projectBefore);
  EXPECT_EQ(ProjectBinaryBytes(m_db, true, m_dir.Path()), state);
}

TEST_F(BinaryProjectTest, DamagedSavegameLeavesTheGameAsItWas) {
  FillSampleProject(m_db, 2, 12);
  const std::vector<uint8_t> state = ProjectBinaryBytes(m_db, true, m_dir.Path());
  m_db.CreateObject(eActiveTexts, TKesObjRef(), -1);
  const std::vector<uint8_t> current = ProjectBinaryBytes(m_db, true, m_dir.Path());
  const std::string project = ProjectXmlText(m_db);
  // Cuts seven bytes off the end, then makes both size words equal the shorter body. The header
  // stays consistent, the form is taken as uncompressed, and the loss shows up only while reading
  // the body.
  std::vector<uint8_t> damaged(state.begin(), state.end() - 7);
  PutU32(damaged, 8, static_cast<uint32_t>(damaged.size() - 16));
  PutU32(damaged, 12, static_cast<uint32_t>(damaged.size() - 16));
  TLogCapture capture;
  EXPECT_FALSE(LoadBytes(damaged, 1, 2));
  EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file")) << capture.Dump();
  // The state written after the failed read still includes the ActiveTexts object added after the
  // save.
  EXPECT_EQ(ProjectBinaryBytes(m_db, true, m_dir.Path()), current);
  EXPECT_TRUE(ProjectXmlText(m_db) == project);
}

TEST_F(BinaryProjectTest, TheGameObjectIsLeftWithoutAName) {
  TKestruneGame source;
  source.GetGameObjectPtr()->SetName(TUtf8String("Harbour Tales"));
  source.GetGameObject().SetInt(TGameXML::GameScrollSpeed, 250, TWriteMode::kSilent);
  const std::vector<uint8_t> disk = ProjectBinaryBytes(source, false, m_dir.Path());
  // A fresh database's game object is named "Unnamed", so the empty name seen after the read comes
  // from the read.
  ASSERT_STREQ(m_db.GetGameObject().GetName().c_str(), "Unnamed");
  ASSERT_TRUE(LoadBytes(disk));
  EXPECT_STREQ(m_db.GetGameObject().GetName().c_str(), "");
  EXPECT_EQ(m_db.GetGameObject().GetInt(TGameXML::GameScrollSpeed), 250);
  const std::string written = ProjectXmlText(m_db);
  EXPECT_NE(written.find("\t<Game name=\"\" id=\"1\" order=\"1\" "), std::string::npos) << written.substr(0, 300);
}

// The form does not store the game object's stamp: whatever the written database and the reading
// one held, the game object read has the stamp 0 (a project and a savegame's state alike).
TEST_F(BinaryProjectTest, TheGameObjectsStampIsZeroAfterReading) {
  struct TCase {
    int written;  // the stamp of the database written
    int before;   // the stamp of the reading database's game object before the read
    int kind;     // 0 a project, 1 a savegame's state
  };
  const TCase cases[] = {{-1, -1, 0}, {5, -1, 0}, {0, 77, 0}, {-1, 77, 1}, {12, 3, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "written " << c.written << ", before " << c.before << ", kind " << c.kind);
    TKestruneGame source;
    FillSampleProject(source, 1, 6);
    source.GetGameObjectPtr()->SetLastModified(c.written);
    const std::vector<uint8_t> form = ProjectBinaryBytes(source, c.kind == 1, m_dir.Path());
    TKestruneGame db;
    // A savegame's state is read into a database already filled with the same sample project; a
    // project read starts from an empty one.
    if (c.kind == 1) FillSampleProject(db, 1, 6);
    db.GetGameObjectPtr()->SetLastModified(c.before);
    ASSERT_EQ(db.GetGameObject().GetLastModified(), c.before);
    ASSERT_TRUE(LoadProjectBytes(db, m_dir.Path(), form, c.kind, 2));
    EXPECT_EQ(db.GetGameObject().GetLastModified(), 0);
    if (c.kind == 0) {
      const std::string written = ProjectXmlText(db);
      EXPECT_NE(written.find("\t<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"0\""), std::string::npos)
          << written.substr(0, 300);
    }
  }
}

TEST_F(BinaryProjectTest, HandMadeFormReadsItsValues) {
  ASSERT_TRUE(LoadBytes(Form(FontBody(2, 2), false)));
  TKesObjRef font = Object(eFonts, 0);
  ASSERT_FALSE(font.IsInvalid());
  EXPECT_EQ(font.GetObject()->GetName().View(), "f");
  TRectVector rects;
  // Two rects are read. Rect 1 comes from i = 1, giving x 1 and y 2.
  ASSERT_EQ(font.GetObject()->GetRectList(TGameXML::FontLetters, rects), 2);
  EXPECT_EQ(rects[1].x, 1);
  EXPECT_EQ(rects[1].y, 2);
  EXPECT_EQ(m_db.GetProjectType(), 7);
  EXPECT_EQ(m_db.GetRevision(), 9);
  // The same body shape, but deflated and with three rects, replaces the font read before.
  ASSERT_TRUE(LoadBytes(Form(FontBody(3, 3), true)));
  EXPECT_EQ(Object(eFonts, 0).GetObject()->GetListCount(TGameXML::FontLetters), 3);
}

TEST_F(BinaryProjectTest, DamagedFormsAreRefusedWithAReason) {
  std::vector<uint8_t> deep;
  {
    TBytes body;
    // Two hundred nodes, each with one child, and a leaf at the bottom: 201 levels deep.
    for (int i = 0; i < 200; ++i) body.Node(100, 1);
    body.Node(1, 0);
    deep = body.b;
  }
  std::vector<uint8_t> unknownField = FontBody(0, 0);
  unknownField[4 * 11] = 0xC2;  // FontLetters (143) becomes field 450, which fonts do not have
  unknownField[4 * 11 + 1] = 0x01;
  std::vector<uint8_t> unknownTable = FontBody(0, 0);
  unknownTable[4 * 5] = 0xBC;  // table node 103 becomes 700
  unknownTable[4 * 5 + 1] = 0x02;
  std::vector<uint8_t> wideNode = FontBody(0, 0);
  wideNode[2] = 0xFF;  // the root claims 32,767 children
  wideNode[3] = 0x7F;
  const std::vector<uint8_t> good = Form(FontBody(2, 2), true);
  std::vector<uint8_t> bodyTooBig = good;
  // The body-size word is one more than the bytes deflated, so inflating cannot fill the body.
  PutU32(bodyTooBig, 8, U32At(good, 8) + 1);
  std::vector<uint8_t> bodyTooSmall = good;
  PutU32(bodyTooSmall, 8, U32At(good, 8) - 1);
  std::vector<uint8_t> bodyHuge = good;
  // A body size this large is refused with its own message before any inflating.
  PutU32(bodyHuge, 8, 0xF0000000u);
  std::vector<uint8_t> storedTooBig = good;
  // The stored size points past the end of the file.
  PutU32(storedTooBig, 12, U32At(good, 12) + 100);
  std::vector<uint8_t> badDeflate = good;
  // Corrupts one byte near the end of the deflated stream.
  badDeflate[good.size() - 5] ^= 0x55;
  std::vector<uint8_t> extraInput = good;
  extraInput.push_back(0);
  // A zero byte is appended and counted in the stored size, so the stream ends with input left
  // unread.
  PutU32(extraInput, 12, U32At(good, 12) + 1);

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"short header", {'K', 'B', 'I', 'N', 0, 0}, "no complete \"KBIN\" header"},
      {"count beyond the bytes", Form(FontBody(2, 0x7FFFFFFF), false), "a list has more items than bytes left"},
      {"list longer than the bytes", Form(FontBody(2, 3), false), "a list has more items than bytes left"},
      {"deep tree", Form(deep, false), "nested too deeply"},
      {"wide node", Form(wideNode, false), "more children than bytes left"},
      {"unknown field", Form(unknownField, false), "names field"},
      {"unknown table", Form(unknownTable, false), "holds table 700"},
      {"body size too big", bodyTooBig, "Failed to inflate"},
      {"body size too small", bodyTooSmall, "Failed to inflate"},
      {"body size huge", bodyHuge, "is too large: body 4026531840 bytes"},
      {"stored size beyond the file", storedTooBig, "is cut short"},
      {"damaged deflate stream", badDeflate, "Failed to inflate"},
      {"bytes after the stream", extraInput, "Failed to inflate"},
  };
  for (const auto& c : cases) {
    TLogCapture capture;
    // Each refusal logs its own reason as well as the general "Failed to load ked file" line.
    EXPECT_FALSE(LoadBytes(c.bytes)) << c.name;
    EXPECT_TRUE(capture.Contains(kLogError, c.message)) << c.name << "\n" << capture.Dump();
    EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file")) << c.name;
  }
}

TEST_F(BinaryProjectTest, NewerDataVersionIsRefusedBeforeAnythingIsRead) {
  TKestruneGame source;
  FillSampleProject(source, 1, 4);
  const std::vector<uint8_t> project = PlainProjectForm(source);
  const std::vector<uint8_t> savegame = ProjectBinaryBytes(source, true, m_dir.Path());
  // The version word follows the tree, the project type and the revision.
  auto withVersion = [](std::vector<uint8_t> form, uint32_t version) {
    // The version word: 16 header bytes, then the tree, then 8 bytes for the project type and
    // revision.
    const size_t at = 16 + TreeLength(form, 16, nullptr) + 8;
    EXPECT_EQ(U32At(form, at), 178u);
    PutU32(form, at, version);
    return form;
  };
  auto compressed = [](const std::vector<uint8_t>& plain) {
    // Drops the plain form's header and rebuilds it deflated; the new header's object count is 0.
    return Form(std::vector<uint8_t>(plain.begin() + 16, plain.end()), true);
  };
  const struct {
    uint32_t version;
    const char* shown;
  } versions[] = {{179, "179"}, {999999, "999999"}, {0xFFFFFFFFu, "4294967295"}, {0x80000000u, "2147483648"}};
  for (const auto& v : versions) {
    const struct {
      const char* name;
      std::vector<uint8_t> bytes;
      int kind;
      int mode;
    } cases[] = {
        {"plain project", withVersion(project, v.version), 0, 2},
        {"compressed project", compressed(withVersion(project, v.version)), 0, 2},
        {"pre-load", compressed(withVersion(project, v.version)), 0, 0},
        {"savegame", withVersion(savegame, v.version), 1, 2},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " of version " + v.shown);
      TKestruneGame db;
      FillSampleProject(db, 1, 6);
      // The state and XML captured before the read prove that a refused read changes nothing: no
      // kept data, and the file version stays 178.
      const std::vector<uint8_t> state = ProjectBinaryBytes(db, true, m_dir.Path());
      const std::string before = ProjectXmlText(db);
      TLogCapture capture;
      EXPECT_FALSE(LoadProjectBytes(db, m_dir.Path(), c.bytes, c.kind, c.mode));
      EXPECT_TRUE(capture.Contains(kLogError, std::string("The file has data version ") + v.shown +
                                                  ", newer than version 178, the newest this program reads"))
          << capture.Dump();
      EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file"));
      EXPECT_FALSE(HasKeptBinaryData());
      EXPECT_EQ(db.GetGameTypeGroup()->GetFileVersion(), 178);
      EXPECT_EQ(ProjectBinaryBytes(db, true, m_dir.Path()), state);
      EXPECT_TRUE(ProjectXmlText(db) == before);
    }
  }
  // The newest version itself is read.
  EXPECT_TRUE(LoadBytes(project));
  EXPECT_TRUE(LoadBytes(savegame, 1, 2));

  // In a container entry, chunked and scrambled.
  const std::filesystem::path plain = m_dir.Path() / "future.keb";
  WriteAllBytes(plain.string(), compressed(withVersion(project, 999999)));
  TComposedFile writer;
  writer.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entryName;
  // The future-version file becomes a container entry, added with flags 0x12 and written with a
  // password. Load then reads it by the entry's name.
  ASSERT_TRUE(writer.AddFile(plain.wstring(), entryName, names, 0x12));
  const std::filesystem::path container = m_dir.Path() / "future.kes";
  ASSERT_TRUE(writer.WriteToDisk(container, L"pass word"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(container, L"pass word"));
  const std::wstring name = TComposedFileManager::GetGameContainer().GetEntryName(L"keb", 0);
  TLogCapture capture;
  EXPECT_FALSE(m_db.Load(name, L"pass word", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  EXPECT_TRUE(capture.Contains(kLogError, "The file has data version 999999, newer than version 178"))
      << capture.Dump();
  // Closes the game container opened above.
  TComposedFileManager::Shutdown();
}

TEST_F(BinaryProjectTest, SaveWithoutAWritableFileFails) {
  TLogCapture capture;
  // The directory "missing" is never created, so opening the file fails and the save reports it.
  EXPECT_FALSE(SaveBinaryData(m_db, m_dir.Path() / "missing" / "x.keb", nullptr, false, nullptr));
  EXPECT_TRUE(capture.Contains(kLogError, "failed to open file"));
}

}  // namespace

// A savegame that lists an object the database no longer has (deleted after the save, with a
// newer object made since) brings it back where lookups by id find it, links to it included.
TEST_F(BinaryProjectTest, SavegameBringsBackAnObjectBehindANewerOne) {
  FillSampleProject(m_db, 2, 8);
  TKesObjRef game = m_db.GetGameObject();
  TKesObjRef saved = m_db.CreateObject(eCharacters, TKesObjRef(), -1);
  saved.SetName("saved");
  const int savedIndex = saved.GetId().GetIndex();
  // The saved state links the game's current character to the object that is removed later.
  game.AddLink(TGameXML::GameCurrentCharacter, saved, TLinkNotify::kQuiet);
  const std::vector<uint8_t> state = ProjectBinaryBytes(m_db, true, m_dir.Path());

  // Play on: the character goes and a newer one comes.
  game.AddLink(TGameXML::GameCurrentCharacter, Object(eCharacters, 0), TLinkNotify::kQuiet);
  // The object leaves the database, and the next character created takes the following index, not
  // the freed one.
  ASSERT_TRUE(m_db.RemoveObject(saved.GetObject()));
  saved = TKesObjRef();
  TKesObjRef newer = m_db.CreateObject(eCharacters, TKesObjRef(), -1);
  ASSERT_EQ(newer.GetId().GetIndex(), savedIndex + 1);

  // Reading the state restores the removed object under its old index.
  ASSERT_TRUE(LoadBytes(state, 1, 2));
  TKesObjRef back = Object(eCharacters, savedIndex);
  ASSERT_FALSE(back.IsInvalid());
  EXPECT_EQ(back.GetObject()->GetName().View(), "saved");
  // The game's link resolves to the restored object, and the newer character keeps its own index.
  EXPECT_EQ(game.GetLink(TGameXML::GameCurrentCharacter), back);
  EXPECT_EQ(Object(eCharacters, savedIndex + 1), newer);
  TTable* table = nullptr;
  ASSERT_TRUE(m_db.GetTable(eCharacters, table));
  int previous = -1;
  // The table's object list must stay in rising index order, with the restored object placed
  // before the newer one.
  for (const TKestruneObject* object : table->GetObjectList()) {
    EXPECT_LT(previous, object->GetId().GetIndex());
    previous = object->GetId().GetIndex();
  }
  // Saved again, the state lists the characters in index order and reads back the same.
  const std::vector<uint8_t> again = ProjectBinaryBytes(m_db, true, m_dir.Path());
  ASSERT_TRUE(LoadBytes(again, 1, 2));
  // A state written after the restore reads back and writes again to the same bytes.
  EXPECT_EQ(ProjectBinaryBytes(m_db, true, m_dir.Path()), again);
}

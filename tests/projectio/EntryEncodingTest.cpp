// Projects and savegames stored in container entries of every encoding: the reader is chosen by
// the entry's decoded content, and the database read equals the one read from the plain file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/StringConv.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/Kestrune.h"
#include "datastruct/ProjectXmlReader.h"
#include "datastruct/Table.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "kstables/ProjectUpgrade.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

const wchar_t kPassword[] = L"not the default 7";

enum class TForm { kXml, kBinary };

const char* FormName(TForm form) { return form == TForm::kXml ? "XML" : "binary"; }

// Per table: the object count and the name of the last object (a field every object has).
std::map<int, std::pair<int, std::wstring>> TableSummary(TKestrune& db) {
  std::map<int, std::pair<int, std::wstring>> summary;
  for (TTable* table : db.GetTablesInOrder()) {
    std::wstring last;
    TObjectRefList objects;
    objects.FromTable(db, table->GetTableId());
    for (TKestruneObject* object : objects) last = TKesObjRef(object).GetName().GetString();
    summary[table->GetTableId()] = {static_cast<int>(table->GetObjectCount()), last};
  }
  return summary;
}

class EntryEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillSampleProject(m_source, 2, 11);
    const std::string xml = ProjectXmlText(m_source);
    m_plain[TForm::kXml] = m_dir.Path() / "project.ked";
    WriteAllBytes(m_plain[TForm::kXml].string(), std::vector<uint8_t>(xml.begin(), xml.end()));
    m_plain[TForm::kBinary] = m_dir.Path() / "project.keb";
    WriteAllBytes(m_plain[TForm::kBinary].string(), ProjectBinaryBytes(m_source, false, m_dir.Path()));
  }
  void TearDown() override { TComposedFileManager::Shutdown(); }

  // Packs the plain file of form as the last entry (after a picture) of a game container with
  // the given flags, opens the container and returns the project's entry name.
  std::wstring PackGame(TForm form, int32_t flags, const std::string& name = "game.kes") {
    TComposedFile writer;
    writer.Reset(-1, kContainerMain, true);
    TComposedNameMap names;
    std::wstring entry;
    const std::filesystem::path picture = m_dir.Path() / "picture.bin";
    WriteAllBytes(picture.string(), std::vector<uint8_t>(100, 7));
    EXPECT_TRUE(writer.AddFile(picture.wstring(), entry, names, 0));
    EXPECT_TRUE(writer.AddFile(m_plain[form].wstring(), entry, names, flags));
    m_container = m_dir.Path() / name;
    EXPECT_TRUE(writer.WriteToDisk(m_container, kPassword));
    EXPECT_TRUE(TComposedFileManager::OpenGameContainer(m_container, kPassword));
    // The entry is asked for by the name the player gives it, whatever the form inside.
    return TComposedFileManager::GetGameContainer().GetEntryName(L"ked", 1);
  }

  // The player's way: pre-load (mode 0), then the completing load with the upgrade (mode 1).
  static bool LoadAsPlayer(TKestruneGame& db, const std::wstring& name, const std::wstring& password) {
    return db.Load(PathFromWide(name), password, kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr) &&
           db.LoadGame(PathFromWide(name), password, kLoadCompletion, false, nullptr, nullptr);
  }

  TTempDir m_dir;
  TKestruneGame m_source;
  std::map<TForm, std::filesystem::path> m_plain;
  std::filesystem::path m_container;
};

TEST_F(EntryEncodingTest, EveryEncodingLoadsTheSameDatabaseAsThePlainFile) {
  // Flag 8 (the PNG size fields, keyed by the picture's own name) does not apply: a project entry
  // is asked for by its entry name.
  const int32_t flagSets[] = {0, 0x1, 0x2, 0x4, 0x10, 0x12, 0x11, 0x3};
  for (TForm form : {TForm::kXml, TForm::kBinary}) {
    TKestruneGame reference;
    ASSERT_TRUE(LoadAsPlayer(reference, m_plain[form].wstring(), L"")) << FormName(form);
    const std::string referenceText = ProjectXmlText(reference);
    const auto referenceSummary = TableSummary(reference);
    ASSERT_GT(referenceSummary.at(eScenes).first, 0);

    for (int32_t flags : flagSets) {
      SCOPED_TRACE(std::string(FormName(form)) + " entry stored with flags " + std::to_string(flags));
      const std::wstring entry = PackGame(form, flags);
      TKestruneGame preloaded;
      ASSERT_TRUE(LoadAsPlayer(preloaded, entry, kPassword));
      EXPECT_EQ(TableSummary(preloaded), referenceSummary);
      EXPECT_TRUE(ProjectXmlText(preloaded) == referenceText);

      // A full read (kestool's) of the same entry, with the container's password taken over.
      TKestruneGame full;
      ASSERT_TRUE(full.Load(PathFromWide(entry), L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
      EXPECT_EQ(TableSummary(full), referenceSummary);
      EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
      EXPECT_FALSE(HasKeptBinaryData());
      TComposedFileManager::Shutdown();
    }
  }
}

TEST_F(EntryEncodingTest, BinaryFormLargerThanAChunkLoadsChunked) {
  // The binary form is compressed already: a full chunk of it grows a little when the container
  // compresses it again, beyond the chunk's raw size.
  std::wstring noise(3 * 1024 * 1024, L'a');
  uint32_t state = 99;
  for (wchar_t& c : noise) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<wchar_t>(L'!' + (state >> 24) % 90);
  }
  m_source.GetGameObject().SetString(TGameXML::GameGameName, noise, TWriteMode::kSilent);
  WriteAllBytes(m_plain[TForm::kBinary].string(), ProjectBinaryBytes(m_source, false, m_dir.Path()));
  ASSERT_GT(std::filesystem::file_size(m_plain[TForm::kBinary]), 2u * 1024 * 1024);
  for (int32_t flags : {0x10, 0x12}) {
    SCOPED_TRACE("flags " + std::to_string(flags));
    const std::wstring entry = PackGame(TForm::kBinary, flags);
    TKestruneGame db;
    ASSERT_TRUE(LoadAsPlayer(db, entry, kPassword));
    EXPECT_TRUE(db.GetGameObject().GetString(TGameXML::GameGameName) == noise);
    TComposedFileManager::Shutdown();
  }
}

TEST_F(EntryEncodingTest, TheCompletingLoadDoesNotReadTheEntryAgain) {
  for (TForm form : {TForm::kXml, TForm::kBinary}) {
    SCOPED_TRACE(FormName(form));
    TKestruneGame reference;
    ASSERT_TRUE(LoadAsPlayer(reference, m_plain[form].wstring(), L""));
    const std::wstring entry = PackGame(form, 0x12);
    TKestruneGame db;
    ASSERT_TRUE(db.Load(PathFromWide(entry), kPassword, kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr));
    // The pre-load keeps only its own form.
    EXPECT_EQ(HasKeptBinaryData(), form == TForm::kBinary);
    EXPECT_EQ(TXMLProjectReader::HasKeptDocument(), form == TForm::kXml);
    // Overwrite the stored entry (the container's end) with zeros: a second decode would fail.
    const uintmax_t size = std::filesystem::file_size(m_container);
    std::vector<uint8_t> bytes = ReadAllBytes(m_container.string());
    for (size_t i = bytes.size() - 200; i < bytes.size(); ++i) bytes[i] = 0;
    ASSERT_EQ(bytes.size(), size);
    WriteAllBytes(m_container.string(), bytes);
    ASSERT_TRUE(db.LoadGame(PathFromWide(entry), kPassword, kLoadCompletion, false, nullptr, nullptr));
    EXPECT_EQ(TableSummary(db), TableSummary(reference));
    TComposedFileManager::Shutdown();
  }
}

TEST_F(EntryEncodingTest, DamagedEntriesGiveTheReadersErrorAndLeaveTheDatabase) {
  struct TCase {
    TForm form;
    int32_t flags;
  };
  const TCase cases[] = {{TForm::kXml, 0x1},    {TForm::kXml, 0x10},    {TForm::kXml, 0x12},
                         {TForm::kBinary, 0x1}, {TForm::kBinary, 0x10}, {TForm::kBinary, 0x12},
                         {TForm::kBinary, 0x11}, {TForm::kBinary, 0x0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(FormName(c.form)) + " flags " + std::to_string(c.flags));
    for (int damage = 0; damage < 2; ++damage) {
      const std::wstring entry = PackGame(c.form, c.flags);
      std::vector<uint8_t> bytes = ReadAllBytes(m_container.string());
      if (damage == 0) {
        // A changed byte inside the compressed data (before a chunked entry's end marker).
        bytes[bytes.size() - 20] ^= 0x5A;
        bytes[bytes.size() - 300] ^= 0xA5;
      } else {
        // The data cut short: the directory still promises the whole entry.
        bytes.resize(bytes.size() - 40);
      }
      WriteAllBytes(m_container.string(), bytes);
      TComposedFileManager::Shutdown();
      TKestruneGame db;
      FillSampleProject(db, 1, 5);
      const auto before = TableSummary(db);
      TLogCapture capture;
      const bool opened = TComposedFileManager::OpenGameContainer(m_container, kPassword);
      if (opened) {
        EXPECT_FALSE(LoadAsPlayer(db, entry, kPassword));
        EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file")) << "damage " << damage;
        EXPECT_EQ(TableSummary(db), before);
      }
      EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
      EXPECT_FALSE(HasKeptBinaryData());
      TComposedFileManager::Shutdown();
    }
  }
}

TEST_F(EntryEncodingTest, SavegameStateLoadsFromEveryBufferEncoding) {
  TKestruneGame game;
  ASSERT_TRUE(game.Load(m_plain[TForm::kXml], L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  const std::vector<uint8_t> state = ProjectBinaryBytes(m_source, true, m_dir.Path());
  ASSERT_GE(state.size(), 4u);
  ASSERT_EQ(std::string(state.begin(), state.begin() + 4), "KBIN");
  std::map<int, std::pair<int, std::wstring>> reference;
  for (int32_t flags : {0x0, 0x1, 0x2, 0x3}) {
    SCOPED_TRACE("savegame entry flags " + std::to_string(flags));
    TComposedFile container;
    container.Reset(-1, kContainerSavegame, true);
    TMemoryBuffer buffer;
    buffer.Append(state.data(), static_cast<uint32_t>(state.size()));
    std::wstring entry;
    container.AddBuffer(buffer, L"ktp_savedata1.xml", entry, flags);
    const std::filesystem::path file = m_dir.Path() / "savegame01.dat";
    ASSERT_TRUE(container.WriteToDisk(file, kPassword));
    ASSERT_TRUE(TComposedFileManager::OpenSavegameContainer(file, kPassword));
    TKestruneGame db;
    ASSERT_TRUE(db.Load(m_plain[TForm::kXml], L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
    ASSERT_TRUE(db.LoadSavegame(PathFromWide(entry), kPassword));
    const auto summary = TableSummary(db);
    EXPECT_GT(summary.at(eActiveTexts).first, 0);
    if (reference.empty()) reference = summary;
    EXPECT_EQ(summary, reference);
    TComposedFileManager::Shutdown();
  }
}

}  // namespace

/*
 * Tests of whole-project input and output through TKestruneGame: the XML text a fresh database
 * writes, failed loads that leave the database as it was, the signal, log lines and owner thread
 * of a successful load, progress events while writing, SaveDataGame's backup and its choice of
 * form by extension, SaveXML's binary output, and what a savegame read replaces. Most tests fill a
 * database with FillSampleProject and compare ProjectXmlText or object counts before and after a
 * call. Tests that change process-wide state (locale, log level, working directory) restore it
 * themselves.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/projectio/ProjectTestHelpers.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

// Bytes are taken as they are, with no line-end or encoding conversion, so comparisons see the CR
// LF the writer produced.
std::string ReadText(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = ReadAllBytes(file.string());
  return std::string(bytes.begin(), bytes.end());
}

// The working directory, restored when the test ends (SaveDataGame changes it).
class TKeepWorkingDirectory {
 public:
  // The path is captured at construction and restored in the destructor, so the object must exist
  // before the first call that changes the directory.
  TKeepWorkingDirectory() : m_path(std::filesystem::current_path()) {}
  ~TKeepWorkingDirectory() { std::filesystem::current_path(m_path); }

 private:
  std::filesystem::path m_path;
};

TEST(KestruneFile, FreshDatabaseWritesTheDocumentSkeleton) {
  // setlocale returns a static string that the next call may overwrite, so it is copied before the
  // switch.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  TKestruneGame db;
  const std::string empty = ProjectXmlText(db);
  TKesObjRef particle = db.CreateObject(eParticles, TKesObjRef(), -1);
  particle.GetObject()->SetFloat(TGameXML::ParticlePerTime, 1234.5f, TWriteMode::kSilent);
  particle.GetObject()->SetFloat(TGameXML::ParticleMinSize, -0.25f, TWriteMode::kSilent);
  const std::string particles = ProjectXmlText(db);
  // Restored right after the two writes, so the checks and later tests run in the previous locale.
  std::setlocale(LC_ALL, previous.c_str());
  // Floats come out with six decimals: 1234.5 is written as 1234.500000.
  EXPECT_NE(particles.find(" ParticlePerTime=\"1234.500000\" "), std::string::npos);
  EXPECT_NE(particles.find(" ParticleMinSize=\"-0.250000\" "), std::string::npos);
  const std::string& text = empty;

  // rfind with start 0 can only match at position 0, so the result is 0 exactly when the text
  // begins with this prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<KestruneAdventure projectType=\"-1\" revision=\"-1\" version=\"178\">\r\n"
                       "\t<Game name=\"Unnamed\" id=\"1\" order=\"1\" lastModified=\"-1\" ",
                       0),
            0u)
      << text.substr(0, 300);
  // The closing tag and its CR LF are 22 characters, so a difference of 22 means it is the very
  // end of the text.
  EXPECT_EQ(text.size() - text.rfind("</KestruneAdventure>\r\n"), 22u);
  EXPECT_NE(text.find(" GameFullScreenIntro=\"F\""), std::string::npos);
  EXPECT_NE(text.find(" GameAutoHideInterfacesInMenu=\"T\""), std::string::npos);
  EXPECT_EQ(particles.find(','), std::string::npos);  // no decimal commas anywhere
  // One element per project table, empty ones with only their three attributes.
  // (saved in project files and present in version 178).
  TXMLStringWriter version178;
  // A table is expected in the text exactly when its type group agrees to be written for version
  // 178; the "\n\t<" prefix matches only elements one level deep.
  version178.SetVersions(178, 178);
  int tables = 0;
  for (TTable* table : db.GetTablesInOrder()) {
    const std::string name = TXMLNames::GetXMLNameUtf8(table->GetDescriptionId());
    const bool written = table->GetTypeGroup()->PrepareWrite(version178);
    EXPECT_EQ(text.find("\n\t<" + name + " ") != std::string::npos, written) << name;
    if (written) ++tables;
  }
  EXPECT_EQ(tables, 30);
  EXPECT_NE(text.find("\r\n\t<Scenes newId=\"0\" versionedId=\"-1\" tableId=\"4\">\r\n\t</Scenes>\r\n"), std::string::npos);
  // A fresh database writes no ActiveTexts element at all.
  EXPECT_EQ(text.find("ActiveTexts"), std::string::npos);
  // Every line ends with CR LF and is indented with TABs only.
  EXPECT_FALSE(std::regex_search(text, std::regex("[^\r]\n")));
  EXPECT_FALSE(std::regex_search(text, std::regex("\n +<")));
}

TEST(KestruneFile, MissingFileLeavesTheDatabaseAsItWas) {
  TTempDir dir;
  TKestruneGame db;
  FillSampleProject(db, 1, 3);
  const std::string before = ProjectXmlText(db);
  EXPECT_FALSE(db.Load(dir.Path() / "nothing.ked", L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  EXPECT_FALSE(db.Load(dir.Path() / "nothing.dat", L"", kLoadSavegame, kLoadFull, nullptr, nullptr, nullptr));
  EXPECT_TRUE(ProjectXmlText(db) == before);
}

TEST(KestruneFile, UnreadableProjectLeavesTheDatabaseAsItWas) {
  TTempDir dir;
  TKestruneGame db;
  FillSampleProject(db, 1, 4);
  const std::string before = ProjectXmlText(db);
  TLogCapture capture;
  // Half of the XML text is no complete document, so the read must fail and keep the old contents.
  EXPECT_FALSE(LoadProjectBytes(db, dir.Path(), before.substr(0, before.size() / 2), 0, 2));
  EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file"));
  EXPECT_TRUE(ProjectXmlText(db) == before);
}

TEST(KestruneFile, LoadSignalsOnceAndLogsItsTimes) {
  TTempDir dir;
  TKestruneGame source;
  FillSampleProject(source, 1, 5);
  const std::string text = ProjectXmlText(source);
  const std::filesystem::path file = dir.Path() / "game.ked";
  WriteAllBytes(file.string(), std::vector<uint8_t>(text.begin(), text.end()));
  TKestruneGame db;
  TSignalRecorder signals;
  const int level = GetLogLevel();
  // Info lines are only captured at this level; the old level is restored before the ASSERT so a
  // failure cannot leave it raised.
  SetLogLevel(kLogInfo);
  TLogCapture capture(kLogInfo);
  int32_t version = 0;
  const bool ok = db.Load(file, L"", kLoadProject, kLoadFull, &version, &signals, nullptr);
  SetLogLevel(level);
  ASSERT_TRUE(ok);
  EXPECT_EQ(version, 178);
  // A load sends exactly one signal.
  ASSERT_EQ(signals.received.size(), 1u);
  EXPECT_EQ(signals.received[0].code, 256);
  EXPECT_EQ(signals.received[0].values[0], 0);
  EXPECT_EQ(signals.received[0].values[1], 12);
  EXPECT_EQ(signals.received[0].values[2], -1);
  EXPECT_TRUE(capture.Contains(kLogInfo, "Serialization finished. Needed time: "));
  EXPECT_TRUE(capture.Contains(kLogInfo, "SetupParents finished. Needed time: "));
  EXPECT_TRUE(capture.Contains(kLogInfo, "SortLinks finished. Needed time: "));
  EXPECT_EQ(db.GetProjectFileName(), file);
  EXPECT_EQ(db.GetLastLoadedFileName(), file);
  // The loading thread is recorded as the database's owner.
  EXPECT_TRUE(IsOwnerThread());
  bool elsewhere = true;
  // The lambda writes through a reference, and join completes before the check reads it.
  std::thread([&elsewhere] { elsewhere = IsOwnerThread(); }).join();
  EXPECT_FALSE(elsewhere);
}

TEST(KestruneFile, ProgressEventsOnWritingNameEveryTable) {
  TKestruneGame db;
  TProgressRecorder progress;
  TXMLStringWriter writer;
  ASSERT_TRUE(db.WriteXml(writer, &progress));
  // An empty database still yields 37 events; after the first, which carries the text key and -1,
  // the events name tables, beginning with eLoadings.
  ASSERT_EQ(progress.events.size(), 37u);
  EXPECT_EQ(progress.events[0].first, L"ProgressSave%s");
  EXPECT_EQ(progress.events[0].second, -1);
  EXPECT_EQ(progress.events[1].second, eLoadings);
}

TEST(KestruneFile, SaveDataGameKeepsABackupAndLeavesNoWorkFile) {
  // Declared first, so it is destroyed last, after the temporary directory.
  TKeepWorkingDirectory keep;
  TTempDir dir;
  const std::filesystem::path file = dir.Path() / "game.ked";
  // After the save, the backup holds the previous file "old", replacing the older backup.
  WriteAllBytes(file.string(), {'o', 'l', 'd'});
  WriteAllBytes((dir.Path() / "game.ked.bak").string(), {'o', 'l', 'd', 'e', 'r'});
  TKestruneGame db;
  FillSampleProject(db, 1, 6);
  db.SetModified(true);
  ASSERT_TRUE(db.SaveDataGame(file, nullptr));
  EXPECT_TRUE(ReadText(file) == ProjectXmlText(db));
  EXPECT_EQ(ReadText(dir.Path() / "game.ked.bak"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game.ked.tmp"));
  EXPECT_FALSE(db.IsModified());
  // canonical resolves links in the temporary path, which current_path already returns resolved.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path()));

  // Only the lower-case extension selects the binary form.
  ASSERT_TRUE(db.SaveDataGame(dir.Path() / "game.KEB", nullptr));
  EXPECT_EQ(ReadText(dir.Path() / "game.KEB").substr(0, 5), "<?xml");
  ASSERT_TRUE(db.SaveDataGame(dir.Path() / "game.keb", nullptr));
  ASSERT_TRUE(db.SaveDataGame(dir.Path() / "game.keb", nullptr));
  EXPECT_EQ(ReadText(dir.Path() / "game.keb").substr(0, 4), "KBIN");
  EXPECT_EQ(ReadText(dir.Path() / "game.keb.bak").substr(0, 4), "KBIN");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game.keb.tmp"));

  TLogCapture capture;
  // The directory does not exist, so opening the file fails and is logged.
  EXPECT_FALSE(db.SaveDataGame(dir.Path() / "no" / "such.ked", nullptr));
  EXPECT_TRUE(capture.Contains(kLogError, "failed to open file '"));
}

TEST(KestruneFile, SaveXmlLeavesTheBinaryFormAndSaveToStringTheText) {
  TKestruneGame db;
  FillSampleProject(db, 1, 7);
  TXMLStringWriter writer;
  // SaveXML writes the binary savegame form, not XML text.
  ASSERT_TRUE(db.SaveXML(writer));
  EXPECT_TRUE(writer.IsSavegame());
  TMemoryBuffer& buffer = writer.GetBuffer();
  // Sixteen bytes is the binary form's header: "KBIN" followed by the object count, the body size
  // and the stored size.
  ASSERT_GE(buffer.GetSize(), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), 4), "KBIN");

  const std::wstring text = db.SaveToString();
  EXPECT_TRUE(ToUtf8(text) == ProjectXmlText(db));
}

TEST(KestruneFile, SavegameReadEmptiesOnlyTheSavegameOnlyTables) {
  TTempDir dir;
  TKestruneGame db;
  FillSampleProject(db, 2, 13);
  const std::vector<uint8_t> state = ProjectBinaryBytes(db, true, dir.Path());
  TKestruneGame other;
  FillSampleProject(other, 2, 13);
  // The extra active animation should vanish with the savegame read, while the extra scene stays,
  // since that table is not savegame-only.
  other.CreateObject(eActiveAnimations, TKesObjRef(), -1);
  other.CreateObject(eScenes, TKesObjRef(), -1);
  const int scenes = other.GetObjectCount(eScenes);
  ASSERT_TRUE(LoadProjectBytes(other, dir.Path(), state, 1, 2));
  EXPECT_EQ(other.GetObjectCount(eActiveAnimations), db.GetObjectCount(eActiveAnimations));
  EXPECT_EQ(other.GetObjectCount(eScenes), scenes);
}

}  // namespace

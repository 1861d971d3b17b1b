// Every truncation and every single-byte change of a small project, in each form, must give
// false or a complete database: never a crash (the test runs under ASan and UBSan).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

// A private folder in memory when the system has one (thousands of files are written), else the
// test's temporary folder.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::filesystem::path& fallback) : m_path(fallback) {
    std::error_code ec;
    if (!std::filesystem::is_directory("/dev/shm", ec)) return;
    char pattern[] = "/dev/shm/kestest-XXXXXX";
    if (mkdtemp(pattern)) {
      m_path = pattern;
      m_owned = true;
    }
  }
  ~TScratchFolder() {
    std::error_code ec;
    if (m_owned) std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  bool m_owned = false;
};

class ProjectCorruptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_level = GetLogLevel();
    SetLogLevel(kLogFatal);  // thousands of refusals: keep the output short
    FillSmallProject(m_source);
    // The corpus: the small project read back from a text whose game element carries only a
    // few of its attributes, so that the corpus stays small.
    const std::string full = ProjectXmlText(m_source);
    const std::string text = std::regex_replace(
        full, std::regex("<Game [^>]*>[^]*</Game>"),
        "<Game name=\"Unnamed\" id=\"1\" order=\"1\" lastModified=\"-1\" GameFadeDelay=\"600\" GameQuake=\"F\">"
        "<GameActionTextRect top=\"1\" left=\"2\" bottom=\"3\" right=\"4\"/></Game>");
    ASSERT_LT(text.size(), 8000u);
    ASSERT_TRUE(LoadProjectBytes(m_source, m_dir.Path(), text, 0, 2));
    m_xml = ProjectXmlText(m_source);
  }
  void TearDown() override { SetLogLevel(m_level); }

  // Loads every truncation and every single-byte change of bytes; counts the loads that passed.
  void Torture(const std::vector<uint8_t>& bytes, int kind) {
    TKestruneGame db;
    FillSmallProject(db);
    TScratchFolder scratch(m_dir.Path());
    int accepted = 0;
    auto check = [&](const std::vector<uint8_t>& input) {
      if (LoadProjectBytes(db, scratch.Path(), input, kind, 2)) {
        ++accepted;
        ASSERT_GT(TouchEverything(db), 0);
      }
    };
    for (size_t n = 0; n < bytes.size(); ++n) check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    for (size_t at = 0; at < bytes.size(); ++at) {
      std::vector<uint8_t> changed = bytes;
      changed[at] = static_cast<uint8_t>(changed[at] ^ (at % 3 == 0 ? 0xFF : (at % 3 == 1 ? 0x01 : 0x80)));
      check(changed);
    }
    ASSERT_TRUE(LoadProjectBytes(db, m_dir.Path(), bytes, kind, 2));  // the original still reads
    // The last accepted database can be written again as a whole.
    EXPECT_FALSE(ProjectXmlText(db).empty());
    RecordProperty("accepted", accepted);
  }

  TTempDir m_dir;
  TKestruneGame m_source;
  std::string m_xml;
  int m_level = kLogWarning;
};

TEST_F(ProjectCorruptionTest, ProjectXml) {
  Torture(std::vector<uint8_t>(m_xml.begin(), m_xml.end()), 0);
}

TEST_F(ProjectCorruptionTest, ProjectBinaryCompressed) { Torture(ProjectBinaryBytes(m_source, false, m_dir.Path()), 0); }

TEST_F(ProjectCorruptionTest, SavegameBinary) { Torture(ProjectBinaryBytes(m_source, true, m_dir.Path()), 1); }

TEST_F(ProjectCorruptionTest, ProjectBinaryPlain) {
  TXMLStringWriter writer;
  ASSERT_TRUE(SaveBinaryData(m_source, std::filesystem::path(), nullptr, false, &writer));
  TMemoryBuffer& b = writer.GetBuffer();
  Torture(std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize()), 0);
}

}  // namespace

// Game, picture, sound and savegame files are read only when they are regular files: a FIFO (or a
// folder) where a file is expected is refused at once with the reader's usual error, whichever
// way it is reached (its own name, the case-insensitive match, a symbolic link), while regular
// files keep opening by all those ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryFile.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

class NonRegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir.Path() / "Data");
    m_fifo = std::make_unique<TFifo>(m_dir.Path() / "Data" / "Sound.OGG");
    ASSERT_TRUE(m_fifo->Made());
    fs::create_symlink(m_fifo->Path(), m_dir.Path() / "link.ogg");
    ASSERT_TRUE(WriteAllBytes((m_dir.Path() / "Data" / "Pic.PNG").string(), {1, 2, 3, 4, 5}));
    fs::create_symlink(m_dir.Path() / "Data" / "Pic.PNG", m_dir.Path() / "pic-link.png");
  }
  // Shutting down TComposedFileManager keeps its state from passing into the next test.
  void TearDown() override { TComposedFileManager::Shutdown(); }

  TTempDir m_dir;
  std::unique_ptr<TFifo> m_fifo;
};

}  // namespace

TEST_F(NonRegularFileTest, ReadersRefuseAFifoWithTheirError) {
  struct TCase {
    const char* what;
    fs::path name;
  };
  const TCase names[] = {
      {"its own name", m_fifo->Path()},
      {"the case-insensitive match", m_dir.Path() / "data" / "sound.ogg"},
      {"a symbolic link", m_dir.Path() / "link.ogg"},
  };
  for (const TCase& c : names) {
    SCOPED_TRACE(c.what);
    struct TReader {
      const char* what;
      std::function<bool(TLogCapture&)> refused;
    };
    // Wide form of the path for the manager calls that take a std::wstring.
    const std::wstring wide = WideFromPath(c.name);
    // Each reader returns true only when the FIFO is refused; for the memory file and the
    // container, the usual error must also have been logged.
    const TReader readers[] = {
        {"TFile::Open",
         [&](TLogCapture&) {
           TFile file;
           return !file.Open(c.name) && !file.IsOpened();
         }},
        {"TFile::OpenWindow",
         [&](TLogCapture&) {
           TFile file;
           return !file.OpenWindow(c.name, L"pw", 0, 0);
         }},
        {"a sound or font as a memory file",
         [&](TLogCapture& log) {
           TMemoryFile memory;
           return !TComposedFileManager::GetMemoryFile(memory, wide) && log.Contains(kLogError, "Could not open file");
         }},
        {"a savegame or game container",
         [&](TLogCapture& log) {
           TComposedFile container;
           return !container.Open(c.name, L"pw", -1) &&
                  log.Contains(kLogError, "Failed to initialize the composed file");
         }},
        {"the container test", [&](TLogCapture&) { return !TComposedFileManager::IsContainerFile(c.name); }},
        {"the container manager's file",
         [&](TLogCapture&) {
           TFile file;
           return !TComposedFileManager::OpenFile(file, wide);
         }},
    };
    for (const TReader& reader : readers) {
      SCOPED_TRACE(reader.what);
      // A fresh capture for each reader keeps one reader's error from satisfying another reader's
      // Contains check.
      TLogCapture log;
      // The check runs inside WhileWriterWaits, whose result the expectation takes; the captured
      // log is printed on failure.
      EXPECT_TRUE(m_fifo->WhileWriterWaits([&] { return reader.refused(log); })) << log.Dump();
    }
  }
}

TEST_F(NonRegularFileTest, RegularFilesStillOpenByEveryWay) {
  const fs::path names[] = {m_dir.Path() / "Data" / "Pic.PNG", m_dir.Path() / "data" / "pic.png",
                            m_dir.Path() / "pic-link.png"};
  for (const fs::path& name : names) {
    SCOPED_TRACE(name.string());
    TFile file;
    // Every way of naming the file must reach the same five bytes.
    ASSERT_TRUE(file.Open(name));
    EXPECT_EQ(file.GetLength(), 5);
    uint8_t bytes[5] = {};
    EXPECT_EQ(file.Read(bytes, 5), 5u);
    EXPECT_EQ(bytes[4], 5);
    TMemoryFile memory;
    // The memory file reports a length of 6 for the five-byte file, one more than TFile's
    // GetLength.
    EXPECT_TRUE(TComposedFileManager::GetMemoryFile(memory, WideFromPath(name)));
    EXPECT_EQ(memory.GetLength(), 6);
  }
  // A folder is no file either.
  TFile folder;
  EXPECT_FALSE(folder.Open(m_dir.Path() / "Data"));
}

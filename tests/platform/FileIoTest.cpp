// Disk files at the operating system: a write past the process's file-size limit fails like one on
// a full disk once the program has asked for it, instead of ending the process (each case runs in
// a child process of its own, which sets the limit). The new file beside a target stays in the
// folder where it was made, and goes unless it replaced the target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

constexpr rlim_t kLimit = 4096;

// Sets a file-size limit of 4096 bytes and writes 8192 bytes to a new file, with write(2) or
// through a stream; ends with 0 when the write stopped at the limit and the next one failed with
// EFBIG, with 1 when it did not, 2 when the case could not be set up.
void WritePastTheLimit(bool ignoreSignal, bool stream) {
  if (ignoreSignal && !PlatformLetOversizedWritesFail()) _exit(2);
  char name[] = "/tmp/kes-fileio-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) _exit(2);
  unlink(name);
  const rlimit limit{kLimit, kLimit};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
  const std::vector<char> bytes(2 * kLimit, 'k');
  if (stream) {
    std::FILE* file = fdopen(fd, "wb");
    if (!file) _exit(2);
    errno = 0;
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (written == bytes.size() && std::fflush(file) != 0) written = 0;  // the rest was buffered
    _exit(written < bytes.size() && std::ferror(file) && errno == EFBIG ? 0 : 1);
  }
  const ssize_t first = write(fd, bytes.data(), bytes.size());
  const ssize_t second = write(fd, bytes.data(), bytes.size());
  _exit(first == static_cast<ssize_t>(kLimit) && second == -1 && errno == EFBIG ? 0 : 1);
}

class FileIoDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FileIoDeathTest, AWritePastTheFileSizeLimitFailsWithEFBIG) {
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "stream" : "write");
    EXPECT_EXIT(WritePastTheLimit(true, stream), ::testing::ExitedWithCode(0), "");
  }
}

// What the program is spared: without it, the system ends the process with SIGXFSZ.
TEST_F(FileIoDeathTest, WithoutItTheSystemEndsTheProcess) {
  EXPECT_EXIT(WritePastTheLimit(false, false), ::testing::KilledBySignal(SIGXFSZ), "");
}

}  // namespace

// The target's folder is named through a link, which is turned to another folder after the new
// file was made: it is still checked and renamed in the folder where it was made.
TEST(SiblingFile, StaysInTheFolderWhereItWasMade) {
  TTempDir dir;
  fs::create_directories(dir.Path() / "first");
  fs::create_directories(dir.Path() / "second");
  fs::create_directory_symlink("first", dir.Path() / "link");
  TSiblingFile sibling;
  ASSERT_TRUE(PlatformCreateSiblingFile(dir.Path() / "link/out.bin", sibling));
  EXPECT_EQ(sibling.GetPath().parent_path(), dir.Path() / "link");
  const int fd = sibling.DuplicateDescriptor();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "new", 3), 3);
  close(fd);
  fs::remove(dir.Path() / "link");
  fs::create_directory_symlink("second", dir.Path() / "link");
  EXPECT_TRUE(sibling.IsStillNamed());
  ASSERT_TRUE(sibling.ReplaceTarget());
  EXPECT_EQ(ReadAllBytes((dir.Path() / "first/out.bin").string()), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_FALSE(fs::exists(dir.Path() / "second/out.bin"));
}

// Unless it replaced its target, the new file goes with its object; a file put in its place
// meanwhile is not the object's and stays.
TEST(SiblingFile, GoesUnlessItReplacedTheTarget) {
  TTempDir dir;
  const fs::path target = dir.Path() / "save.dat";
  fs::path made;
  {
    TSiblingFile sibling;
    ASSERT_TRUE(PlatformCreateSiblingFile(target, sibling));
    made = sibling.GetPath();
    EXPECT_TRUE(fs::is_regular_file(made));
  }
  EXPECT_FALSE(fs::exists(made));
  {
    TSiblingFile sibling;
    ASSERT_TRUE(PlatformCreateSiblingFile(target, sibling));
    made = sibling.GetPath();
    fs::remove(made);
    std::ofstream(made) << "another's";
    EXPECT_FALSE(sibling.IsStillNamed());
  }
  EXPECT_TRUE(fs::exists(made)) << "the file put in its place was taken away";
  EXPECT_FALSE(fs::exists(target));
  TSiblingFile none;
  EXPECT_FALSE(PlatformCreateSiblingFile(dir.Path() / "missing/save.dat", none));
  EXPECT_FALSE(none.IsMade());
}

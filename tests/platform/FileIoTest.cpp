// Disk files at the operating system: a write past the process's file-size limit fails like one on
// a full disk once the program has asked for it, instead of ending the process (each case runs in
// a child process of its own, which sets the limit). The new file beside a target stays in the
// folder where it was made, only its writer can open it until it takes the target's owner and
// mode, it keeps the target as its backup, and goes unless it replaced the target, also when a
// signal ends the process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// What stands under the target's name is kept under the backup's name too, in one step that
// replaces an older backup; the target keeps its name. A link is kept as the link.
TEST(SiblingFile, KeepsTheTargetAsItsBackup) {
  TTempDir dir;
  std::ofstream(dir.Path() / "game.ked") << "old";
  std::ofstream(dir.Path() / "game.ked.bak") << "older";
  std::ofstream(dir.Path() / "real.ked") << "real";
  fs::create_symlink("real.ked", dir.Path() / "linked.ked");
  // A backup that already is a second name of the target (a user's, or a save cut short left it).
  std::ofstream(dir.Path() / "twice.ked") << "old";
  fs::create_hard_link(dir.Path() / "twice.ked", dir.Path() / "twice.ked.bak");
  for (const char* name : {"game.ked", "linked.ked", "twice.ked"}) {
    SCOPED_TRACE(name);
    TSiblingFile sibling;
    ASSERT_TRUE(PlatformCreateSiblingFile(dir.Path() / name, sibling));
    ASSERT_TRUE(sibling.KeepTargetAs(std::string(name) + ".bak")) << std::strerror(errno);
    const fs::path backup = dir.Path() / (std::string(name) + ".bak");
    EXPECT_EQ(fs::symlink_status(backup).type(), fs::symlink_status(dir.Path() / name).type());
    EXPECT_TRUE(fs::equivalent(backup, dir.Path() / name));
    ASSERT_TRUE(sibling.ReplaceTarget());
  }
  EXPECT_EQ(ReadAllBytes((dir.Path() / "game.ked.bak").string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(ReadAllBytes((dir.Path() / "twice.ked.bak").string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(fs::read_symlink(dir.Path() / "linked.ked.bak"), fs::path("real.ked"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path() / "linked.ked"))) << "the link itself is replaced";
  // Nothing under the target's name: nothing to keep, and no backup is made.
  TSiblingFile fresh;
  ASSERT_TRUE(PlatformCreateSiblingFile(dir.Path() / "fresh.ked", fresh));
  EXPECT_TRUE(fresh.KeepTargetAs("fresh.ked.bak"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "fresh.ked.bak")));
  for (const auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".bak.tmp-"), std::string::npos) << e.path();
}

namespace {

// In a child process: the handlers installed, a new file made beside dir/out.kes and written,
// another one whose name was taken by another file, then the signal. Ends by the signal when the
// handler passed it on; 1 when the case could not be set up.
pid_t MakeNewFilesAndSignal(const fs::path& dir, int sig) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!PlatformRemoveNewFilesOnSignals()) _exit(1);
  auto written = std::make_unique<TSiblingFile>();
  auto taken = std::make_unique<TSiblingFile>();
  if (!PlatformCreateSiblingFile(dir / "out.kes", *written) || !PlatformCreateSiblingFile(dir / "out.kes", *taken))
    _exit(1);
  const int fd = written->DuplicateDescriptor();
  if (fd < 0 || write(fd, "new", 3) != 3) _exit(1);
  const fs::path other = taken->GetPath();
  if (unlink(other.c_str()) != 0) _exit(1);
  std::ofstream(other) << "another's";
  raise(sig);
  _exit(1);  // not reached: the signal ends the process
}

}  // namespace

// A signal that ends the process takes its new files away first (only while their names name
// them), and still ends it as the signal does.
TEST(SiblingFile, ASignalTakesTheNewFilesAway) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TTempDir dir;
    std::ofstream(dir.Path() / "out.kes") << "old";
    const pid_t pid = MakeNewFilesAndSignal(dir.Path(), sig);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], "out.kes");
    EXPECT_EQ(left[1].rfind("out.kes.tmp-", 0), 0u) << "another's file under a new file's name stays";
    EXPECT_EQ(ReadAllBytes((dir.Path() / left[1]).string()),
              (std::vector<uint8_t>{'a', 'n', 'o', 't', 'h', 'e', 'r', '\'', 's'}));
    EXPECT_EQ(ReadAllBytes((dir.Path() / "out.kes").string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

// The new file takes what its user set on the file under the target's name: the permission bits
// of a file there (its set-ID bits too); through a link, those of the file it leads to, none that a
// new file lacks; where nothing stands there, a new file's (0666 less the umask, under two
// umasks). What this process may not write is not replaced.
TEST(SiblingFile, TakesWhatItsUserSetOnTheTarget) {
  struct Case {
    const char* name;
    const char* linkTo;  // the target is a link to this file (of mode `mode`), or a file itself
    mode_t mode;         // 0: nothing under the target's name
    mode_t want;         // 0: the mode a new file gets
  } cases[] = {
      {"private.png", nullptr, 0600, 0600}, {"shared.png", nullptr, 0664, 0664},
      {"script.sh", nullptr, 0750, 0750},   {"setid.sh", nullptr, 06755, 06755},
      {"new.png", nullptr, 0, 0},           {"tolinked.png", "linked-a", 0600, 0600},
      {"toopen.png", "linked-b", 0666, 0},  {"dangling.png", "missing", 0, 0},
  };
  for (const mode_t mask : {022, 027}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    TTempDir dir;
    const mode_t before = umask(mask);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path target = dir.Path() / c.name;
      const fs::path file = c.linkTo ? dir.Path() / c.linkTo : target;
      if (c.mode) {
        std::ofstream(file) << "old";
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
      }
      if (c.linkTo) fs::create_symlink(c.linkTo, target);
      TSiblingFile sibling;
      ASSERT_TRUE(PlatformCreateSiblingFile(target, sibling));
      ASSERT_TRUE(sibling.MayWriteTarget()) << std::strerror(errno);
      ASSERT_TRUE(sibling.TakeTargetsOwnerAndMode()) << std::strerror(errno);
      struct stat made {};
      ASSERT_EQ(stat(sibling.GetPath().c_str(), &made), 0);
      EXPECT_EQ(made.st_mode & 07777, c.want ? c.want : 0666 & ~mask);
    }
    umask(before);
  }
  // A file its user made read-only: writing it in place is refused, and so is its replacement,
  // before any byte is written (the superuser may write it, and replaces it keeping the mode).
  TTempDir dir;
  const fs::path readOnly = dir.Path() / "readonly.png";
  std::ofstream(readOnly) << "old";
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  TSiblingFile sibling;
  ASSERT_TRUE(PlatformCreateSiblingFile(readOnly, sibling));
  const bool root = geteuid() == 0;
  EXPECT_EQ(sibling.MayWriteTarget(), root);
  if (!root) EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(sibling.TakeTargetsOwnerAndMode(), root);
  if (!root) EXPECT_EQ(errno, EACCES);
}

namespace {

// What another user (nobody's: 65534, of group 65534) may open of path, tried in a child process
// that takes that user's ids: "read" and "write" as each open succeeds, "" when neither does, "?"
// when the child could not take the ids.
std::string OtherUserOpens(const fs::path& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(4);
    const int reading = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int writing = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    _exit((reading >= 0 ? 1 : 0) | (writing >= 0 ? 2 : 0));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 3) return "?";
  const int opened = WEXITSTATUS(status);
  return std::string(opened & 1 ? "read" : "") + (opened == 3 ? " " : "") + (opened & 2 ? "write" : "");
}

}  // namespace

// Only its writer can open the new file until it takes the target's owner and mode, whatever the
// umask: not another user, nor the target's group (the superuser rewriting its file of group
// 65534), also under a umask that leaves the group's write bit. Under a umask that takes the
// owner's write bit, the writer still writes it, through the descriptor that made it.
TEST(SiblingFile, OnlyItsWriterOpensItUntilItTakesTheTargetsOwnerAndMode) {
  const bool root = geteuid() == 0;
  for (const mode_t mask : {002, 0277}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    TTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const fs::path target = dir.Path() / "secret.png";
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    if (root) ASSERT_EQ(chown(target.c_str(), 0, 65534), 0);
    struct stat old {};
    ASSERT_EQ(stat(target.c_str(), &old), 0);
    const mode_t before = umask(mask);
    TSiblingFile sibling;
    ASSERT_TRUE(PlatformCreateSiblingFile(target, sibling));
    umask(before);
    const auto onlyItsWriter = [&](const char* when) {
      SCOPED_TRACE(when);
      struct stat made {};
      ASSERT_EQ(stat(sibling.GetPath().c_str(), &made), 0);
      EXPECT_EQ(made.st_mode & 077, 0u) << std::oct << (made.st_mode & 07777);
      if (root) EXPECT_EQ(OtherUserOpens(sibling.GetPath()), "");
    };
    onlyItsWriter("made");
    ASSERT_TRUE(sibling.MayWriteTarget()) << std::strerror(errno);
    const int fd = sibling.DuplicateDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "new", 3), 3);
    close(fd);
    onlyItsWriter("written");
    ASSERT_TRUE(sibling.TakeTargetsOwnerAndMode()) << std::strerror(errno);
    onlyItsWriter("given the target's owner and mode");
    struct stat made {};
    ASSERT_EQ(stat(sibling.GetPath().c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    EXPECT_EQ(made.st_uid, old.st_uid);
    EXPECT_EQ(made.st_gid, old.st_gid);
    ASSERT_TRUE(sibling.IsStillNamed());
    ASSERT_TRUE(sibling.ReplaceTarget());
    EXPECT_EQ(ReadAllBytes(target.string()), (std::vector<uint8_t>{'n', 'e', 'w'}));
  }
}

// Any name the file system takes gets a new file and a backup beside it: a target's name too long
// for the 17 bytes of the new file's ending is cut for it (never inside a letter), and a backup's
// name that cannot take ".bak" whole is cut to fit too.
TEST(SiblingFile, AnyNameTheFileSystemTakesIsWritten) {
  TTempDir dir;
  const std::string ascii = std::string(251, 'a') + ".png";  // 255 bytes
  std::string letters = "x";
  for (int i = 0; i < 125; ++i) letters += "\xc3\xa9";  // "é"
  letters += ".png";                                    // 255 bytes, a cut at 238 falls inside a letter
  for (const std::string& name : {ascii, letters}) {
    SCOPED_TRACE(name.size());
    const fs::path target = dir.Path() / name;
    std::ofstream(target) << "old";
    TSiblingFile sibling;
    ASSERT_TRUE(PlatformCreateSiblingFile(target, sibling)) << std::strerror(errno);
    const std::string made = sibling.GetPath().filename().string();
    EXPECT_LE(made.size(), 255u);
    std::string cut;
    ASSERT_TRUE(PlatformSiblingFileTarget(made, cut));
    EXPECT_EQ(name.compare(0, cut.size(), cut), 0) << "the new file's name begins with the target's, cut";
    EXPECT_NE(static_cast<unsigned char>(name[cut.size()]) & 0xC0, 0x80) << "cut inside a letter at " << cut.size();
    ASSERT_TRUE(sibling.KeepTargetAs(name + ".bak")) << std::strerror(errno);
    const std::string backup = sibling.GetBackupName();
    EXPECT_LE(backup.size(), 255u);
    EXPECT_EQ(backup.substr(backup.size() - 4), ".bak");
    EXPECT_EQ(ReadAllBytes((dir.Path() / backup).string()), (std::vector<uint8_t>{'o', 'l', 'd'}));
    ASSERT_TRUE(sibling.ReplaceTarget());
  }
  for (const auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// A backup's name that cannot take ".bak" whole is still its target's own: the target's name cut,
// "~" and the eight hexadecimal digits of a hash of the whole name, then the target's extension
// and ".bak". Each target's old file is kept under a name of its own, never under the target's.
TEST(SiblingFile, ACutBackupNameIsItsTargetsOwn) {
  TTempDir dir;
  const std::string cut(238, 'p');  // what a 255-byte backup name leaves of a name with a 4-byte extension
  std::string letters = "x";
  for (int i = 0; i < 125; ++i) letters += "\xc3\xa9";  // "é"
  struct Case {
    std::string target;
    std::string backup;
  } cases[] = {
      // Where NAME.bak fits, it is the backup.
      {std::string(247, 'p') + ".ked", std::string(247, 'p') + ".ked.bak"},
      {std::string(247, 'p') + ".keb", std::string(247, 'p') + ".keb.bak"},
      // One byte more: the name is cut, and N.ked and N.keb keep their extensions.
      {std::string(248, 'p') + ".ked", cut + "~912c3fcf.ked.bak"},
      {std::string(248, 'p') + ".keb", cut + "~8f2c3ca9.keb.bak"},
      {std::string(250, 'p') + ".ked", cut + "~08611e17.ked.bak"},
      {std::string(250, 'p') + ".keb", cut + "~06611af1.keb.bak"},
      {std::string(251, 'p') + ".ked", cut + "~82f5d681.ked.bak"},
      {std::string(251, 'p') + ".keb", cut + "~84f5d9a7.keb.bak"},
      // A 255-byte name ending in ".bak" is not its own backup.
      {std::string(251, 'p') + ".bak", cut + "~4f64a38f.bak.bak"},
      // Two names that differ only in what is cut.
      {std::string(240, 'p') + "A" + std::string(10, 'p') + ".ked", cut + "~004799d6.ked.bak"},
      {std::string(240, 'p') + "B" + std::string(10, 'p') + ".ked", cut + "~c022d857.ked.bak"},
      // A name that holds its own hash where its backup's has it: the digits are complemented.
      {std::string(238, 'q') + "~f0d3a924.bak.bak", std::string(238, 'q') + "~0f2c56db.bak.bak"},
      // Cut at a letter's boundary; a name without an extension.
      {letters + ".ked", letters.substr(0, 237) + "~7e1d3439.ked.bak"},
      {std::string(255, 'r'), std::string(242, 'r') + "~e7b32a35.bak"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) std::ofstream(dir.Path() / cases[i].target) << "old " << i;
  std::vector<std::string> kept;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const Case& c = cases[i];
    TSiblingFile sibling;
    ASSERT_TRUE(PlatformCreateSiblingFile(dir.Path() / c.target, sibling)) << std::strerror(errno);
    ASSERT_TRUE(sibling.KeepTargetAs(c.target + ".bak")) << std::strerror(errno);
    EXPECT_EQ(sibling.GetBackupName(), c.backup);
    kept.push_back(sibling.GetBackupName());
    ASSERT_TRUE(sibling.ReplaceTarget()) << std::strerror(errno);
  }
  // Every old file is kept where its backup's name said, none replaced by another's or the new file.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const std::string old = "old " + std::to_string(i);
    EXPECT_EQ(ReadAllBytes((dir.Path() / kept[i]).string()), std::vector<uint8_t>(old.begin(), old.end()));
    EXPECT_EQ(fs::file_size(dir.Path() / cases[i].target), 0u) << "the target is not the new file";
  }
}

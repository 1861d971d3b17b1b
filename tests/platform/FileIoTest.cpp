// Disk files at the operating system: a write past the process's file-size limit fails like one on
// a full disk once the program has asked for it, instead of ending the process (each case runs in
// a child process of its own, which sets the limit). The new file beside a target stays in the
// folder where it was made, only its writer can open it until it takes the target's owner, ACL and
// mode (where nothing stood, it is made as any new file is made there), it keeps the target as its
// backup, and goes unless it replaced the target, also when a signal ends the process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

namespace {

// An ACL in getfacl's short text ("u::rw-,u:1234:r--,g::---,m::r--,o::---", entries in the order
// the system keeps them) as the system keeps it in a file's attribute: version 2, then for each
// entry its tag and rights (16 bits each) and its id (32 bits), little-endian; and back.
std::vector<uint8_t> AclBytes(const std::string& text) {
  std::vector<uint8_t> bytes{2, 0, 0, 0};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(at, end - at);
    at = end + 1;
    const size_t colon = entry.find(':', 2);
    const std::string id = entry.substr(2, colon - 2);
    const std::string rights = entry.substr(colon + 1);
    const uint16_t named = id.empty() ? 0 : 1;
    uint16_t tag = 0;
    switch (entry[0]) {
      case 'u': tag = named ? 0x02 : 0x01; break;
      case 'g': tag = named ? 0x08 : 0x04; break;
      case 'm': tag = 0x10; break;
      default: tag = 0x20; break;
    }
    const uint16_t perm = (rights[0] == 'r' ? 4 : 0) | (rights[1] == 'w' ? 2 : 0) | (rights[2] == 'x' ? 1 : 0);
    const uint32_t number = named ? static_cast<uint32_t>(std::stoul(id)) : 0xFFFFFFFFu;
    for (const uint8_t b :
         {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(perm),
          static_cast<uint8_t>(perm >> 8), static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
          static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)})
      bytes.push_back(b);
  }
  return bytes;
}

std::string AclText(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t at = 4; at + 8 <= bytes.size(); at += 8) {
    const unsigned tag = bytes[at] | bytes[at + 1] << 8;
    const unsigned perm = bytes[at + 2] | bytes[at + 3] << 8;
    const uint32_t id =
        bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | static_cast<uint32_t>(bytes[at + 7]) << 24;
    if (!text.empty()) text += ',';
    text += tag <= 0x02 ? "u:" : tag <= 0x08 ? "g:" : tag == 0x10 ? "m:" : "o:";
    if (tag == 0x02 || tag == 0x08) text += std::to_string(id);
    text += std::string(":") + (perm & 4 ? 'r' : '-') + (perm & 2 ? 'w' : '-') + (perm & 1 ? 'x' : '-');
  }
  return text;
}

// Sets the access (or, for a folder, default) ACL of path from its text; false when it cannot.
bool SetAcl(const fs::path& path, const std::string& text, bool folderDefault = false) {
  const std::vector<uint8_t> bytes = AclBytes(text);
  return setxattr(path.c_str(), folderDefault ? "system.posix_acl_default" : "system.posix_acl_access", bytes.data(),
                  bytes.size(), 0) == 0;
}

// The access ACL of path as text, "" when it has none, "?" when it cannot be read.
std::string AclOf(const fs::path& path) {
  std::vector<uint8_t> bytes(4096);
  const ssize_t n = lgetxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
  if (n < 0) return errno == ENODATA ? "" : "?";
  bytes.resize(static_cast<size_t>(n));
  return AclText(bytes);
}

// What is said of a file: its owner and group, its mode and its ACL ("0:65534 0640 u::rw-,…").
std::string Described(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode + " " + AclOf(path);
}

// Where the file stands that the new file takes its place from.
enum class TTargetTime {
  kNever,    // nothing stands under the target's name
  kStands,   // a file stands there from the making of the new file to its taking of the target's
  kAppears,  // nothing stands there when the new file is made; a file is put there before it takes
  kGoes,     // a file stands there when the new file is made and is gone before it takes
};

// Writes "new" over target as the program's writers do, in a child process under the umask 022,
// as nobody (65534, of group 65534 alone) where asNobody is set: the new file made beside it, the
// target's owner, group, ACL and mode given, then renamed over it. Between the making and the
// giving, change() runs. The child's exit status: 0 when all went, else the number of the step
// that failed (its reason on stderr).
int RewriteInChild(const fs::path& target, bool asNobody, const std::function<void()>& change) {
  const pid_t pid = fork();
  if (pid == 0) {
    umask(022);
    if (asNobody &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      _exit(10);
    TSiblingFile sibling;
    int step = 0;
    if (!PlatformCreateSiblingFile(target, sibling)) step = 1;
    const int fd = step ? -1 : sibling.DuplicateDescriptor();
    if (!step && (fd < 0 || write(fd, "new", 3) != 3)) step = 2;
    if (fd >= 0) close(fd);
    if (!step) change();
    if (!step && !sibling.TakeTargetsOwnerAndMode()) step = 3;
    if (!step && !sibling.ReplaceTarget()) step = 4;
    if (step) std::fprintf(stderr, "step %d: %s\n", step, std::strerror(errno));
    _exit(step);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// Who may do what with a rewritten file is what its user set on the old one, its ACL too: the same
// owner, group, ACL and mode where the writer may give them. Where its group cannot be given, the
// new group gets no right that others lack and no set-group-ID bit. Where nothing stood, the file
// is what any new file made there is (the folder's default ACL decides, not the umask). Through a
// link, it gets neither the ACL nor a right that the file the link leads to or a new file lacks;
// and a file made private for a target that goes meanwhile gets what a new file gets.
TEST(SiblingFile, KeepsWhoMayDoWhatWithTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "gives files to other users and acts as one: the superuser's test";
  const char* const kShared = "u::rwx,u:65534:rw-,g::r-x,m::rwx,o::r-x";  // setfacl -d -m u:65534:rw-
  const char* const kReaders = "u::rw-,u:1234:r--,g::---,m::r--,o::---";  // ls shows 0640
  struct Case {
    const char* name;
    const char* folderAcl;  // the folder's default ACL, "" when none
    TTargetTime when;
    bool linked;        // the target's name is a link to the file
    const char* owner;  // the file's "uid:gid" and mode and ACL ("" none)
    mode_t mode;
    const char* acl;
    bool asNobody;      // written by nobody (65534, of group 65534 alone), else by the superuser
    const char* want;   // the rewritten file as Described says it
    const char* opens;  // what nobody may open of it (as OtherUserOpens)
  } cases[] = {
      // Its ACL, owner and group pass: user 1234 may read it, its group may not.
      {"acl.kes", "", TTargetTime::kStands, false, "0:65534", 0640, kReaders, false,
       "0:65534 0640 u::rw-,u:1234:r--,g::---,m::r--,o::---", ""},
      // None where it had none, also where its folder gives new files one.
      {"plain.kes", kShared, TTargetTime::kStands, false, "0:65534", 0640, "", false, "0:65534 0640 ", "read"},
      // Its user's own file that it may write but not read: its ACL is read all the same.
      {"writeonly.ked", "", TTargetTime::kStands, false, "65534:65534", 0240, "u::-w-,u:1234:r--,g::---,m::r--,o::---",
       true, "65534:65534 0240 u::-w-,u:1234:r--,g::---,m::r--,o::---", "write"},
      // A group its user may not give: no more than others, no set-group-ID bit; its ACL's owning
      // group's entry alike, the mask as it was.
      {"mine.ked", "", TTargetTime::kStands, false, "65534:0", 0640, "", true, "65534:65534 0600 ", "read write"},
      {"setgid.ked", "", TTargetTime::kStands, false, "65534:0", 02664, "", true, "65534:65534 0644 ", "read write"},
      {"mineacl.ked", "", TTargetTime::kStands, false, "65534:0", 0664, "u::rw-,u:1234:r--,g::rw-,m::rw-,o::r--", true,
       "65534:65534 0664 u::rw-,u:1234:r--,g::r--,m::rw-,o::r--", "read write"},
      // Its own group passes, and with it the group's rights.
      {"ours.ked", "", TTargetTime::kStands, false, "65534:65534", 02660, "", true, "65534:65534 2660 ", "read write"},
      // Where nothing stood: what touch makes there.
      {"new.png", kShared, TTargetTime::kNever, false, "", 0, "", false,
       "0:0 0664 u::rw-,u:65534:rw-,g::r-x,m::rw-,o::r--", "read write"},
      {"new.kes", "", TTargetTime::kNever, false, "", 0, "", false, "0:0 0644 ", "read"},
      // A target put there meanwhile gives what it has; one gone meanwhile, what a new file gets.
      {"appears.kes", kShared, TTargetTime::kAppears, false, "0:65534", 0640, kReaders, false,
       "0:65534 0640 u::rw-,u:1234:r--,g::---,m::r--,o::---", ""},
      {"goes.png", kShared, TTargetTime::kGoes, false, "0:65534", 0600, "", false,
       "0:0 0664 u::rw-,u:65534:rw-,g::r-x,m::rw-,o::r--", "read write"},
      {"goes.kes", "", TTargetTime::kGoes, false, "0:65534", 0600, "", false, "0:0 0644 ", "read"},
      // Through a link: the rights its owning group has (not the mask), none a new file lacks.
      {"linked.kes", "", TTargetTime::kStands, true, "0:65534", 0640, kReaders, false, "0:0 0600 ", ""},
      {"linkedshared.kes", kShared, TTargetTime::kStands, true, "0:0", 0644, "", false, "0:0 0644 ", "read"},
      {"linkedprivate.kes", "u::rwx,u:65534:rw-,g::r-x,m::rwx,o::---", TTargetTime::kStands, true, "0:0", 0644, "",
       false, "0:0 0640 ", ""},
  };
  TTempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.Path() / (std::string(c.name) + ".d");
    ASSERT_TRUE(fs::create_directory(folder));
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    if (*c.folderAcl) {
      ASSERT_TRUE(SetAcl(folder, c.folderAcl, true)) << std::strerror(errno);
    }
    const fs::path target = folder / c.name;
    const fs::path file = c.linked ? folder / "linked-to" : target;
    const auto makeFile = [&] {
      std::ofstream(file) << "old";
      unsigned uid = 0, gid = 0;
      std::sscanf(c.owner, "%u:%u", &uid, &gid);
      // Its own ACL, or none (not the one its folder gave it); the mode after the change of owner,
      // which takes set-ID bits away, and after the ACL, whose mask its group bits are.
      if (chown(file.c_str(), uid, gid) != 0 || (*c.acl && !SetAcl(file, c.acl)) ||
          (!*c.acl && removexattr(file.c_str(), "system.posix_acl_access") != 0 && errno != ENODATA) ||
          chmod(file.c_str(), c.mode) != 0)
        std::fprintf(stderr, "%s: cannot be set up: %s\n", file.c_str(), std::strerror(errno));
      if (c.linked) fs::create_symlink(file.filename(), target);
    };
    if (c.when == TTargetTime::kStands || c.when == TTargetTime::kGoes) makeFile();
    const std::string was = c.linked ? Described(file) : "";
    const int step = RewriteInChild(target, c.asNobody, [&] {
      if (c.when == TTargetTime::kAppears) makeFile();
      if (c.when == TTargetTime::kGoes) fs::remove(target);
    });
    ASSERT_EQ(step, 0);
    EXPECT_EQ(ReadAllBytes(target.string()), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(Described(target), c.want);
    EXPECT_EQ(OtherUserOpens(target), c.opens);
    if (c.linked) {
      EXPECT_EQ(Described(file), was) << "the file the link led to is left as it was";
    }
  }
}

namespace {

// In a child process with a mount namespace of its own: a file of folder with the ACL kReaders'
// (user 1234 may read it, its group may not) is mounted over a name in a file system that keeps no
// ACL (ramfs), and rewritten there. Exit 0 when the new file was refused its target's ACL with
// EOPNOTSUPP, 1 when it was given what it takes, 2 when it was refused another way, 3 when the
// case could not be set up.
void RewriteOnAFileSystemWithoutAcls(const fs::path& folder) {
  const fs::path bare = folder / "bare";
  const fs::path file = folder / "readers.kes";
  std::ofstream(file) << "old";
  if (!SetAcl(file, "u::rw-,u:1234:r--,g::---,m::r--,o::---") || unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("kes-bare", bare.c_str(), "ramfs", 0, nullptr) != 0)
    _exit(3);
  const fs::path target = bare / "readers.kes";
  std::ofstream(target) << "";
  if (mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(3);
  TSiblingFile sibling;
  if (!PlatformCreateSiblingFile(target, sibling)) _exit(3);
  if (sibling.TakeTargetsOwnerAndMode()) _exit(1);
  _exit(errno == EOPNOTSUPP ? 0 : 2);
}

}  // namespace

// A target's ACL that cannot be given refuses its rewrite with the system's reason, as a mode that
// cannot be given does: here a file system that keeps no ACL (the target, another's file mounted
// over the name, has one).
TEST(SiblingFile, AnAclThatCannotBeGivenRefusesTheRewrite) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts a file system: the superuser's test";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTempDir dir;
  fs::create_directory(dir.Path() / "bare");
  EXPECT_EXIT(RewriteOnAFileSystemWithoutAcls(dir.Path()), ::testing::ExitedWithCode(0), "");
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
// (where it leaves a byte of the name before the "~") and ".bak". Each target's old file is kept
// under a name of its own, never under the target's.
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
      // An extension kept where it leaves a byte of the name before the "~" (241 bytes with its
      // dot); a longer one is cut away with the rest of the name.
      {std::string(14, 'p') + "." + std::string(240, 'e'), "p~9c1f0e99." + std::string(240, 'e') + ".bak"},
      {std::string(13, 'p') + "." + std::string(241, 'e'),
       std::string(13, 'p') + "." + std::string(228, 'e') + "~7163bf02.bak"},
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

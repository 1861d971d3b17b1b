#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/MemoryFile.h"
#include "platform/Folders.h"
#include "tests/baselib/ContainerBytes.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

// Opens bytes written to a file; returns the result.
bool OpenBytes(const TTempDir& dir, const std::vector<uint8_t>& bytes, TComposedFile& container,
               const std::wstring& password = L"pw", const char* name = "c.kes") {
  WriteAllBytes(dir.File(name), bytes);
  return container.Open(dir.File(name), password, -1);
}

}  // namespace

TEST(ComposedFile, EmptyContainerIsFourteenBytes) {
  TTempDir dir;
  const auto bytes = ContainerBytes({}, {}, L"abc");
  EXPECT_EQ(HexOf(bytes), "4b45533300000000717462747b74");
  TComposedFile c;
  EXPECT_TRUE(OpenBytes(dir, bytes, c, L"abc"));
  EXPECT_EQ(c.GetEntryCount(), 0);
}

TEST(ComposedFile, EntriesAreAbsoluteAfterTheDirectory) {
  TTempDir dir;
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
  const auto bytes = ContainerBytes({{0, 3, 3, 0}, {3, 4, 9, 0x11}}, data, L"pw");
  TComposedFile c;
  ASSERT_TRUE(OpenBytes(dir, bytes, c));
  ASSERT_EQ(c.GetEntryCount(), 2);
  EXPECT_EQ(c.GetEntry(0)->offset, 46);  // 16n + 14 with n = 2
  EXPECT_EQ(c.GetEntry(1)->offset, 49);
  EXPECT_EQ(c.GetEntry(1)->rawSize, 9);
  EXPECT_EQ(c.GetEntry(1)->flags, 0x11);
  EXPECT_EQ(c.GetEntry(2), nullptr);

  TMemoryFile m;
  ASSERT_TRUE(c.GetMemoryFile(m, L"x", 1));
  ASSERT_EQ(m.GetLength(), 4);
  EXPECT_EQ(std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + 4), (std::vector<uint8_t>{4, 5, 6, 7}));

  TFile f;
  ASSERT_TRUE(c.OpenEntry(f, L"D:\\game\\a.png#k#-01#00001#", 1));
  EXPECT_EQ(f.GetLength(), 4);
  EXPECT_EQ(f.GetFlags(), 0x11);
  EXPECT_EQ(f.GetRawSize(), 9);
  EXPECT_EQ(f.GetPassword(), L"pw");
  EXPECT_EQ(f.GetName(), L"D:/game/a.png#k#-01#00001#");
  EXPECT_EQ(f.Tell(), 49);

  // Out-of-range indices: false, nothing logged, the file untouched.
  TLogCapture cap;
  TFile untouched;
  untouched.SetFlags(5);
  for (int32_t index : {-1, 2}) {
    EXPECT_FALSE(c.GetMemoryFile(m, L"x", index));
    EXPECT_FALSE(c.OpenEntry(untouched, L"x", index));
  }
  EXPECT_EQ(untouched.GetFlags(), 5);
  EXPECT_EQ(cap.Count(kLogError), 0u);
}

TEST(ComposedFile, BrokenContainersAreRefusedWithTheirMessage) {
  TTempDir dir;
  const std::vector<uint8_t> data(10, 0x55);
  const auto good = ContainerBytes({{0, 10, 10, 0}}, data, L"pw");
  auto wrongMagic = good;
  wrongMagic[3] = '4';
  auto countTooBig = good;
  countTooBig[4] = 0x00, countTooBig[5] = 0x01, countTooBig[6] = 0x86, countTooBig[7] = 0xA0;  // 100,000
  auto hugeCount = good;
  hugeCount[4] = 0xFF;
  const auto truncatedDir = std::vector<uint8_t>(good.begin(), good.begin() + 20);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::wstring password;
    std::string message;
  } cases[] = {
      {"wrong magic", wrongMagic, L"pw", "is not a composed file."},
      {"short file", {'K', 'E', 'S', '3', 0}, L"pw", "is not a composed file."},
      {"empty file", {}, L"pw", "is not a composed file."},
      {"count 100000", countTooBig, L"pw", "Failed to initialize the composed file"},
      {"count 0xFF000001", hugeCount, L"pw", "Failed to initialize the composed file"},
      {"wrong password", good, L"other", "Invalid header."},
      {"truncated directory", truncatedDir, L"pw", "Invalid header."},
      {"no END", ContainerBytes({{0, 10, 10, 0}}, data, L"pw", "EMD"), L"pw", "Invalid header."},
      {"past the end", ContainerBytes({{0, 11, 11, 0}}, data, L"pw"), L"pw", "Invalid entry 0"},
      {"offset past the end", ContainerBytes({{0, 10, 10, 0}, {11, 0, 0, 0}}, data, L"pw"), L"pw", "Invalid entry 1"},
      {"negative stored size", ContainerBytes({{0, 0xFFFFFFF6u, 10, 0}}, data, L"pw"), L"pw", "Invalid entry 0"},
      {"negative raw size", ContainerBytes({{0, 10, 0x80000000u, 0}}, data, L"pw"), L"pw", "Invalid entry 0"},
      {"negative offset", ContainerBytes({{0xFFFFFFFFu, 1, 1, 0}}, data, L"pw"), L"pw", "Invalid entry 0"},
      {"offset + size overflow", ContainerBytes({{0x7FFFFFFFu, 0x7FFFFFFFu, 1, 0}}, data, L"pw"), L"pw", "Invalid entry 0"},
  };
  for (const auto& c : cases) {
    TLogCapture cap;
    TComposedFile container;
    // A container that opened before keeps no stale entries after a failed open.
    ASSERT_TRUE(OpenBytes(dir, good, container, L"pw", "good.kes"));
    EXPECT_FALSE(OpenBytes(dir, c.bytes, container, c.password)) << c.what;
    EXPECT_TRUE(cap.Contains(kLogError, c.message)) << c.what << "\n" << cap.Dump();
    EXPECT_EQ(container.GetEntryCount(), 0) << c.what;
  }
  TLogCapture cap;
  TComposedFile container;
  EXPECT_FALSE(container.Open(dir.File("missing.kes"), L"pw", -1));
  EXPECT_TRUE(cap.Contains(kLogError, "Failed to initialize the composed file '" + dir.File("missing.kes") + "'."));
  OpenBytes(dir, wrongMagic, container);
  EXPECT_TRUE(cap.Contains(kLogError, "The file " + dir.File("c.kes") + " is not a composed file."));
}

// The message names the file by its full path, also when it was opened by a relative name.
TEST(ComposedFile, NotAComposedFileNamesTheFullPath) {
  TTempDir dir;
  WriteAllBytes(dir.File("bad.kes"), {'K', 'E', 'S', '4', 0, 0, 0, 0});
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  const std::string full = (fs::current_path() / "bad.kes").string();
  TLogCapture cap;
  TComposedFile container;
  const bool opened = container.Open("bad.kes", L"pw", -1);
  fs::current_path(before);
  EXPECT_FALSE(opened);
  std::vector<std::string> errors;
  for (const TLogRecord& r : cap.Records())
    if (r.level == kLogError) errors.push_back(r.message);
  EXPECT_EQ(errors, std::vector<std::string>{"The file " + full + " is not a composed file."});
}

TEST(ComposedFile, TheLargestDirectoryOpens) {
  TTempDir dir;
  std::vector<TRawRecord> records(99999);
  records.back() = {0, 3, 3, 0};
  TComposedFile c;
  ASSERT_TRUE(OpenBytes(dir, ContainerBytes(records, {7, 8, 9}, L"pw"), c));
  EXPECT_EQ(c.GetEntryCount(), 99999);
  EXPECT_EQ(c.GetEntry(99998)->offset, 16 * 99999 + 14);
}

TEST(ComposedFile, AShortReadIsAFailure) {
  TTempDir dir;
  const auto bytes = ContainerBytes({{0, 100, 100, 0}}, RandomBytes(100, 1), L"pw");
  TComposedFile c;
  ASSERT_TRUE(OpenBytes(dir, bytes, c));
  fs::resize_file(dir.File("c.kes"), bytes.size() - 1);  // the file shrank after it was opened
  TLogCapture cap;
  TMemoryFile m;
  EXPECT_FALSE(c.GetMemoryFile(m, L"entry", 0));
  EXPECT_EQ(m.GetLength(), 0);
  EXPECT_TRUE(cap.Contains(kLogError, "Failed to read memory file entry"));
  TFile f;
  EXPECT_FALSE(c.OpenEntry(f, L"entry", 0));  // the window no longer fits
}

TEST(ComposedFile, PartFileNamesByGroup) {
  TTempDir dir;
  const auto bytes = ContainerBytes({}, {}, L"pw");
  for (const char* n : {"game.ks", "game.ks000", "game.ks005"}) WriteAllBytes(dir.File(n), bytes);
  struct Case {
    int32_t group;
    const char* opened;
  } cases[] = {{0, "game.ks000"}, {5, "game.ks005"}, {-1, "game.ks"}, {-2, "game.ks"}};
  for (const auto& c : cases) {
    TComposedFile container;
    EXPECT_TRUE(container.Open(dir.File("game.ks"), L"pw", c.group)) << c.group;
    EXPECT_EQ(container.GetFileName(), fs::path(dir.File(c.opened)));
  }
}

TEST(ComposedFile, ContainerBehindAPrefixOpens) {
  TTempDir dir;
  auto bytes = RandomBytes(1000, 2);  // the "executable"
  const auto container = ContainerBytes({{0, 5, 5, 0}}, {1, 2, 3, 4, 5}, L"pw");
  bytes.insert(bytes.end(), container.begin(), container.end());
  PutBE(bytes, 1000);
  bytes.insert(bytes.end(), {'C', 'O', 'M'});
  TComposedFile c;
  ASSERT_TRUE(OpenBytes(dir, bytes, c, L"pw", "game.exe"));
  ASSERT_EQ(c.GetEntryCount(), 1);
  EXPECT_EQ(c.GetEntry(0)->offset, 1000 + 8 + 22);
  TMemoryFile m;
  ASSERT_TRUE(c.GetMemoryFile(m, L"e", 0));
  EXPECT_EQ(std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  // A trailer that points anywhere but at a container is refused.
  auto bad = bytes;
  bad[bad.size() - 7 + 3] = 0x10;
  TLogCapture cap;
  EXPECT_FALSE(OpenBytes(dir, bad, c, L"pw", "bad.exe"));
  EXPECT_TRUE(cap.Contains(kLogError, "is not a composed file."));
  // An entry may not reach into the trailer.
  bytes = RandomBytes(10, 3);
  const auto over = ContainerBytes({{0, 8, 8, 0}}, {1, 2, 3, 4, 5}, L"pw");
  bytes.insert(bytes.end(), over.begin(), over.end());
  PutBE(bytes, 10);
  bytes.insert(bytes.end(), {'C', 'O', 'M'});
  EXPECT_FALSE(OpenBytes(dir, bytes, c, L"pw", "over.exe"));
}

TEST(ComposedFile, ExtractedEntriesStayInThePrivateFolder) {
  TTempDir dir;
  const auto payload = RandomBytes(3000, 4);
  TComposedFile c;
  ASSERT_TRUE(OpenBytes(dir, ContainerBytes({{0, 3000, 3000, 4}}, payload, L"pw"), c));
  const fs::path outside = dir.Path() / "evil.ogv";
  WriteAllBytes(outside.string(), {1});
  fs::path extracted;
  ASSERT_TRUE(c.ExtractEntry(0, extracted, L"../" + dir.Path().wstring() + L"/evil", L"ogv"));
  EXPECT_EQ(extracted.parent_path(), PlatformPrivateTempFolder());
  EXPECT_EQ(extracted.filename(), "evil.ogv");
  EXPECT_EQ(ReadAllBytes(extracted.string()), payload);  // the stored bytes, as they are
  EXPECT_FALSE(c.ExtractEntry(1, extracted, L"x", L"ogv"));

  RemoveTempFiles();
  EXPECT_FALSE(fs::exists(PlatformPrivateTempFolder() / "evil.ogv"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::is_directory(PlatformPrivateTempFolder()));
  EXPECT_EQ(fs::status(PlatformPrivateTempFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The process's temporary files are made, read and removed in the folder it made and holds: once
// that folder is moved away and another folder, with a link under a temporary file's name, stands
// under its name, an extraction writes into the held folder, a read and an entry added from there
// read it there, and the removal takes it there. The other folder, its link and the file the link
// names stay as they were.
TEST(ComposedFile, TemporaryFilesStayInTheFolderTheProcessHolds) {
  TTempDir dir;
  const auto payload = RandomBytes(3000, 5);
  TComposedFile c;
  ASSERT_TRUE(OpenBytes(dir, ContainerBytes({{0, 3000, 3000, 0}}, payload, L"pw"), c));
  const fs::path folder = PlatformPrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  const fs::path moved = folder.parent_path() / (folder.filename().string() + "-moved");
  fs::rename(folder, moved);
  fs::create_directory(folder);
  const std::string victim = dir.File("victim.txt");
  WriteAllBytes(victim, {'v'});
  fs::create_symlink(victim, folder / "clip.ogv");

  fs::path extracted;
  EXPECT_TRUE(c.ExtractEntry(0, extracted, L"clip", L"ogv"));
  EXPECT_EQ(extracted, folder / "clip.ogv");
  EXPECT_EQ(ReadAllBytes(victim), std::vector<uint8_t>{'v'}) << "written through the link";
  EXPECT_EQ(ReadAllBytes((moved / "clip.ogv").string()), payload);
  TFile read;
  ASSERT_TRUE(read.Open(extracted));
  EXPECT_EQ(read.GetLength(), 3000);
  read.Close();
  TComposedFile out;
  out.Reset(-1, kContainerSavegame, true);
  std::wstring entry;
  TComposedNameMap names;
  EXPECT_TRUE(out.AddFile(extracted.wstring(), entry, names, 0));
  ASSERT_TRUE(out.WriteToDisk(dir.Path() / "out.dat", L"pw"));
  TComposedFile back;
  ASSERT_TRUE(back.Open(dir.Path() / "out.dat", L"pw", -1));
  ASSERT_EQ(back.GetEntryCount(), 1);
  EXPECT_EQ(back.GetEntry(0)->rawSize, 3000);

  RemoveTempFiles();
  EXPECT_FALSE(fs::exists(moved / "clip.ogv"));
  EXPECT_TRUE(fs::is_symlink(folder / "clip.ogv")) << "the other folder's link was taken";
  EXPECT_EQ(ReadAllBytes(victim), std::vector<uint8_t>{'v'});
  fs::remove_all(folder);
  fs::rename(moved, folder);
}

// Once the folder that TMPDIR names is gone with the process's temporary folder in it, the next
// temporary file's folder is made in the system's default temporary folder, and a warning says so
// once, naming both folders and why the named one cannot be used.
TEST(ComposedFile, ATemporaryFolderMadeOutsideTheNamedOneIsSaidOnce) {
  TTempDir dir;
  const fs::path named = dir.Path() / "tmp";
  fs::create_directory(named);
  const TScopedEnvironment tmpdir("TMPDIR", named.string());
  fs::remove_all(PlatformPrivateTempFolder());
  TLogCapture cap;
  fs::path file;
  ASSERT_TRUE(MakeTempFileName(file, L"snap", L"webp"));
  EXPECT_EQ(file.parent_path().parent_path(), named);
  EXPECT_EQ(cap.Count(kLogWarning), 0u) << cap.Dump();

  fs::remove_all(named);
  ASSERT_TRUE(MakeTempFileName(file, L"snap", L"webp"));
  const fs::path made = file.parent_path();
  EXPECT_EQ(made.parent_path(), "/tmp");
  RemoveTempFiles();
  EXPECT_EQ(PlatformPrivateTempFolder(), made);
  ASSERT_EQ(cap.Count(kLogWarning), 1u) << cap.Dump();
  const TLogRecord* said = cap.Find("'" + named.string() + "'");
  ASSERT_NE(said, nullptr) << cap.Dump();
  EXPECT_EQ(said->level, kLogWarning);
  EXPECT_NE(said->message.find("TMPDIR"), std::string::npos) << said->message;
  EXPECT_NE(said->message.find("No such file or directory"), std::string::npos) << said->message;
  EXPECT_NE(said->message.find("'" + made.string() + "'"), std::string::npos) << said->message;
  fs::remove_all(made);
}

namespace {

// In a child process: a mount namespace of its own whose mounts reach no other (the superuser's).
// Empty when it is had, else the failed step and the system's reason.
std::string OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) return "unshare: " + std::generic_category().message(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "private mounts: " + std::generic_category().message(errno);
  return std::string();
}

// In such a namespace: folder becomes read-only (a read-only bind mount of itself), or writable
// again below a read-only one (a bind mount takes its source's flags; the remount sets them).
std::string BindMount(const fs::path& folder, bool readOnly) {
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return "bind " + folder.string() + ": " + std::generic_category().message(errno);
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0), nullptr) != 0)
    return "remount " + folder.string() + ": " + std::generic_category().message(errno);
  return std::string();
}

// In such a namespace: a small file system on folder, filled until no byte more fits.
std::string FullFileSystem(const fs::path& folder) {
  if (mount("kestest-full", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    return "tmpfs " + folder.string() + ": " + std::generic_category().message(errno);
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "filler: " + std::generic_category().message(errno);
  const std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  const int error = errno;
  ::close(fd);
  return error == ENOSPC ? std::string() : "filler: " + std::generic_category().message(error);
}

// What a child found making two temporary file names, "snap" and "snap2", and removing the
// temporary files: each name's folder (empty where none was had), then the warnings and errors
// said meanwhile, one a line after the counts.
struct TTempNamesFound {
  fs::path first;
  fs::path second;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::string setup;  // why the child could not set up its case; empty when it did
};

std::string TempNamesText(const std::string& setup) {
  if (!setup.empty()) return "setup\n" + setup + "\n";
  TLogCapture cap;
  fs::path first;
  fs::path second;
  if (!MakeTempFileName(first, L"snap", L"webp")) first.clear();
  if (!MakeTempFileName(second, L"snap2", L"webp")) second.clear();
  RemoveTempFiles();
  std::string text = "names\n" + first.parent_path().string() + "\n" + second.parent_path().string() + "\n";
  for (const int level : {kLogWarning, kLogError}) {
    text += std::to_string(cap.Count(level)) + "\n";
    for (const TLogRecord& r : cap.Records())
      if (r.level == level) text += r.message + "\n";
  }
  return text;
}

TTempNamesFound TempNamesFrom(const std::string& text) {
  TTempNamesFound found;
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  size_t next = 1;
  const auto line = [&]() { return next < lines.size() ? lines[next++] : std::string(); };
  if (lines.empty() || lines[0] != "names") {
    found.setup = lines.size() > 1 ? lines[1] : text;
    return found;
  }
  found.first = line();
  found.second = line();
  for (std::vector<std::string>* said : {&found.warnings, &found.errors}) {
    const int count = std::atoi(line().c_str());
    for (int i = 0; i < count; ++i) said->push_back(line());
  }
  return found;
}

// The child's first steps: the private folder this process may hold goes (the child makes its
// own), and TMPDIR names named (nothing when named is empty).
void ForgetHeldTempFolder(const fs::path& named) {
  fs::remove_all(PlatformPrivateTempFolder());
  if (named.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", named.c_str(), 1);
}

}  // namespace

// A folder that TMPDIR names but in which no folder can be made: the private temporary folder is
// made in the system's default one, /tmp, and a warning says so once, naming both folders and the
// system's reason; the second name is made in the same folder, unsaid. The player's user may not
// write it (root's folder of mode 0755, the user nobody; another user's run: its own folder of mode
// 0555), its file system is read-only or full (in a mount namespace of the child's own, where the
// superuser runs the test).
TEST(ComposedFile, ATemporaryFolderMadeInTmpWhereNoneCanBeMadeInTheNamedOneIsSaidOnce) {
  enum class TWhy { kNoRight, kReadOnly, kFull };
  const struct {
    TWhy why;
    const char* reason;
  } cases[] = {
      {TWhy::kNoRight, "Permission denied"},
      {TWhy::kReadOnly, "Read-only file system"},
      {TWhy::kFull, "No space left on device"},
  };
  const bool root = geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // A mount needs the superuser.
    if (c.why != TWhy::kNoRight && !root) continue;
    TTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const fs::path named = dir.Path() / "tmp";
    ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
    if (c.why == TWhy::kNoRight && !root) ASSERT_EQ(chmod(named.c_str(), 0555), 0);
    const TTempNamesFound found = TempNamesFrom(TextFromChild([&]() {
      ForgetHeldTempFolder(named);
      std::string setup;
      if (c.why == TWhy::kReadOnly) {
        setup = OwnMountNamespace();
        if (setup.empty()) setup = BindMount(named, true);
      } else if (c.why == TWhy::kFull) {
        setup = OwnMountNamespace();
        if (setup.empty()) setup = FullFileSystem(named);
      } else if (!BecomeAnotherUser()) {
        setup = "another user's ids: " + std::generic_category().message(errno);
      }
      return TempNamesText(setup);
    }));
    ASSERT_EQ(found.setup, "");
    const fs::path made = found.first;
    EXPECT_EQ(made.parent_path(), fs::path("/tmp"));
    EXPECT_EQ(found.second, made);
    EXPECT_EQ(found.errors, std::vector<std::string>{});
    EXPECT_EQ(found.warnings, std::vector<std::string>{"The temporary folder '" + named.string() +
                                                       "' that TMPDIR names cannot be used (" + c.reason +
                                                       "): the private temporary folder is made in '/tmp' "
                                                       "instead, as '" +
                                                       made.string() + "'"});
    // The child ended without its exit's clean-up.
    if (made.parent_path() == "/tmp") fs::remove_all(made);
  }
}

// Where no folder can be made below the folder TMPDIR names nor below /tmp (read-only, in a mount
// namespace of the child's own; the test needs the superuser), each temporary file name that
// cannot be had says so in one error, naming each folder tried and the system's reason; the
// removal of the temporary files says nothing more. Without TMPDIR, and with TMPDIR naming /tmp
// itself, /tmp is the one folder tried.
TEST(ComposedFile, NoTemporaryFolderAnywhereIsSaidWithEachFolderTried) {
  if (geteuid() != 0) GTEST_SKIP() << "making /tmp read-only needs the superuser";
  TTempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const fs::path rootsFolder = dir.Path() / "tmp";
  ASSERT_EQ(mkdir(rootsFolder.c_str(), 0755), 0);
  const fs::path missing = dir.Path() / "missing";
  const std::string tmpReadOnly = "'/tmp' (Read-only file system)";
  const struct {
    fs::path named;  // what TMPDIR names; empty: unset
    std::string why;
  } cases[] = {
      {rootsFolder, "none can be made in '" + rootsFolder.string() +
                        "' that TMPDIR names (Permission denied), nor in " + tmpReadOnly},
      {missing, "none can be made in '" + missing.string() +
                    "' that TMPDIR names (No such file or directory), nor in " + tmpReadOnly},
      {fs::path(), "none can be made in " + tmpReadOnly},
      {"/tmp", "none can be made in '/tmp' that TMPDIR names (Read-only file system)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named.string());
    const TTempNamesFound found = TempNamesFrom(TextFromChild([&]() {
      ForgetHeldTempFolder(c.named);
      std::string setup = OwnMountNamespace();
      if (setup.empty()) setup = BindMount("/tmp", true);
      // The test's own folder, which may lie below /tmp, is written as before.
      if (setup.empty()) setup = BindMount(dir.Path(), false);
      if (setup.empty() && !BecomeAnotherUser())
        setup = "another user's ids: " + std::generic_category().message(errno);
      return TempNamesText(setup);
    }));
    ASSERT_EQ(found.setup, "");
    EXPECT_EQ(found.first, fs::path());
    EXPECT_EQ(found.second, fs::path());
    EXPECT_EQ(found.warnings, std::vector<std::string>{});
    EXPECT_EQ(found.errors, (std::vector<std::string>{"No private temporary folder for 'snap': " + c.why,
                                                      "No private temporary folder for 'snap2': " + c.why}));
  }
}

// Why no file can be made in a folder, in the system's words: the single-instance lock reports it.
// The private temporary folder's lock, and the removal of the folders that ended processes left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Folders.h"

namespace fs = std::filesystem;

TEST(FolderWriteProblem, NamesTheSystemsReason) {
  const fs::path base = fs::temp_directory_path() / ("kes-folders-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "open");
  std::ofstream(base / "file") << "x";
  fs::create_directories(base / "closed");
  fs::permissions(base / "closed", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  struct TCase {
    fs::path folder;
    std::string reason;
  };
  std::vector<TCase> cases = {
      {base / "open", ""},
      {base / "missing", "No such file or directory"},
      {base / "missing" / "deeper", "No such file or directory"},
      {base / "file", "Not a directory"},
      {base / "file" / "below", "Not a directory"},
  };
  // The superuser may write into any folder.
  if (::geteuid() != 0) cases.push_back({base / "closed", "Permission denied"});
  for (const TCase& c : cases) EXPECT_EQ(PlatformFolderWriteProblem(c.folder), c.reason) << c.folder;
  fs::permissions(base / "closed", fs::perms::owner_all, fs::perm_options::replace);
  fs::remove_all(base);
}

// While the process runs, its private temporary folder's lock is held: another open description
// of the folder (what another process's clean-up opens) cannot take it.
TEST(PrivateTempFolder, HoldsItsLock) {
  const fs::path folder = PlatformPrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.filename().native().rfind("kestrune-", 0), 0u) << folder;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(fd);
}

// Of the folders below a temporary folder, only the private temporary folders of ended processes
// go, with what is in them (a link in them is removed, not followed). A folder whose lock is held
// (here through another open description, as a running process holds it), a link named like one,
// a plain file, other names and another user's folder stay.
TEST(PrivateTempFolder, StaleFoldersOfEndedProcessesGo) {
  const fs::path base = fs::temp_directory_path() / ("kes-stale-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "target");
  std::ofstream(base / "target" / "keep.txt") << "kept";
  fs::create_directory(base / "kestrune-Ab12Cd");
  fs::create_directories(base / "kestrune-full01" / "sub" / "deeper");
  std::ofstream(base / "kestrune-full01" / "movie.ogv") << "x";
  std::ofstream(base / "kestrune-full01" / "sub" / "deeper" / "file") << "x";
  fs::create_directory_symlink(base / "target", base / "kestrune-full01" / "link");
  fs::create_directory(base / "kestrune-live01");
  fs::create_directory_symlink(base / "target", base / "kestrune-link01");
  std::ofstream(base / "kestrune-file01") << "x";
  for (const char* other : {"kestrune-toolong", "kestrune-ab.cde", "kestrune-", "other-Ab12Cd"})
    fs::create_directory(base / other);
  // The superuser can give a folder to another user.
  const bool foreign = ::geteuid() == 0;
  if (foreign) {
    fs::create_directory(base / "kestrune-theirs");
    ASSERT_EQ(::chown((base / "kestrune-theirs").c_str(), 65534, 65534), 0);
  }
  const int holder = ::open((base / "kestrune-live01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  std::vector<fs::path> removed = PlatformRemoveStaleTempFolders(base);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<fs::path>{base / "kestrune-Ab12Cd", base / "kestrune-full01"}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / "kestrune-Ab12Cd")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(base / "kestrune-full01")));
  EXPECT_TRUE(fs::is_regular_file(base / "target" / "keep.txt"));  // the links' target is left alone
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(base / "kestrune-live01")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(base / "kestrune-link01")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(base / "kestrune-file01")));
  for (const char* other : {"kestrune-toolong", "kestrune-ab.cde", "kestrune-", "other-Ab12Cd"})
    EXPECT_TRUE(fs::is_directory(base / other)) << other;
  if (foreign) EXPECT_TRUE(fs::is_directory(base / "kestrune-theirs"));

  // Once its holder has ended, that folder goes as well.
  ::close(holder);
  EXPECT_EQ(PlatformRemoveStaleTempFolders(base), (std::vector<fs::path>{base / "kestrune-live01"}));
  fs::remove_all(base);
}

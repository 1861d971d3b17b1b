// Why no file can be made in a folder, in the system's words: the single-instance lock reports it.
// The private temporary folder's lock, and the removal of the folders that ended processes left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "tests/support/TestUtil.h"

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

// The process's own folder, moved while it runs, is used on where it stands: no new one is made.
// Once it is removed, the next call makes a new one the same way (locked, marked, mode 0700, beside
// where the first was made), and the removed one's name leads nowhere: a file named below it is
// neither found, made nor removed in a folder that someone put under that name meanwhile. Both
// names count as the process's temporary folder's, the removed one too.
TEST(PrivateTempFolder, IsMadeAnewOnceRemovedAndUsedOnWhereMoved) {
  const fs::path first = PlatformPrivateTempFolder();
  ASSERT_FALSE(first.empty());
  const fs::path moved = first.parent_path() / (first.filename().native() + "-moved");
  fs::rename(first, moved);
  EXPECT_EQ(PlatformPrivateTempFolder(), first);
  EXPECT_TRUE(fs::is_regular_file(moved / kTempFolderMarkerName));
  fs::remove_all(moved);

  const fs::path second = PlatformPrivateTempFolder();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_EQ(second.parent_path(), first.parent_path());
  struct stat st {};
  ASSERT_EQ(::lstat(second.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(second / kTempFolderMarkerName)));
  const int other = ::open(second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(other);
  const int held = PlatformDuplicateTempFolder(second);
  ASSERT_GE(held, 0);
  struct stat heldSt {};
  ASSERT_EQ(::fstat(held, &heldSt), 0);
  ::close(held);
  EXPECT_EQ(heldSt.st_ino, st.st_ino);
  EXPECT_EQ(PlatformPrivateTempFolder(), second);

  // A user's folder under the removed folder's name.
  ASSERT_EQ(::mkdir(first.c_str(), 0700), 0);
  std::ofstream(first / "snapshot.webp") << "mine";
  EXPECT_EQ(PlatformOpenFile(first / "snapshot.webp", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(PlatformOpenFile(first / "new.webp", "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(PlatformRemoveTempFile(first / "snapshot.webp"));
  std::string mine;
  std::ifstream(first / "snapshot.webp") >> mine;
  EXPECT_EQ(mine, "mine");
  EXPECT_FALSE(fs::exists(first / "new.webp"));
  fs::remove_all(first);

  // The names the process gave, held or removed, and what lies below them; nothing else.
  const fs::path base = first.parent_path();
  const struct {
    fs::path path;
    bool given;
  } names[] = {
      {first, true},
      {first / "snapshot.webp", true},
      {first / "sub" / ".." / "snapshot.webp", true},
      {base / "other" / ".." / first.filename() / "snapshot.webp", true},
      {second / "snapshot.webp", true},
      {second / "", true},
      {moved / "snapshot.webp", false},
      {fs::path(first.native() + "x") / "snapshot.webp", false},
      {first / ".." / "snapshot.webp", false},
      {base, false},
      {first.filename() / "snapshot.webp", false},
  };
  for (const auto& n : names) EXPECT_EQ(PlatformIsTempFolderName(n.path), n.given) << n.path;
}

// A folder made as a player makes its own, whose process has ended (its lock let go of).
fs::path EndedPlayersFolder(const fs::path& base) {
  int lock = -1;
  const fs::path folder = PlatformMakeTempFolder(base, lock);
  EXPECT_FALSE(folder.empty());
  EXPECT_GE(lock, 0);
  if (lock >= 0) ::close(lock);
  return folder;
}

TEST(PrivateTempFolder, IsMadeLockedAndMarked) {
  const fs::path base = fs::temp_directory_path() / ("kes-made-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  int lock = -1;
  const fs::path folder = PlatformMakeTempFolder(base, lock);
  ASSERT_FALSE(folder.empty());
  ASSERT_GE(lock, 0);
  EXPECT_EQ(folder.parent_path(), base);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / kTempFolderMarkerName)));
  // Held while the lock is: a clean-up leaves it.
  const TStaleTempFolders whileHeld = PlatformRemoveStaleTempFolders(base);
  EXPECT_TRUE(whileHeld.removed.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  ::close(lock);
  EXPECT_EQ(PlatformRemoveStaleTempFolders(base).removed, std::vector<fs::path>{folder});
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  fs::remove_all(base);
}

// Of the folders below a temporary folder, only those that players made, whose processes have
// ended, go, with what is in them (a link in them is removed, not followed). Whatever a user may
// have named like one stays: a folder without the marker, a copy of a player's folder (its marker
// names another folder), a folder whose marker is a link or whose mode is not the one mkdtemp
// gives, a link, a plain file, other names and another user's folder. A folder whose lock is held
// (here through another open description, as a running process holds it) stays until it is let go.
TEST(PrivateTempFolder, OnlyTheFoldersOfEndedPlayersGo) {
  const fs::path base = fs::temp_directory_path() / ("kes-stale-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "target");
  std::ofstream(base / "target" / "keep.txt") << "kept";

  const fs::path empty = EndedPlayersFolder(base);
  const fs::path full = EndedPlayersFolder(base);
  fs::create_directories(full / "sub" / "deeper");
  std::ofstream(full / "movie.ogv") << "x";
  std::ofstream(full / "sub" / "deeper" / "file") << "x";
  fs::create_directory_symlink(base / "target", full / "link");

  // Folders a user made with fitting names, with their files.
  for (const char* mine : {"kestrune-backup", "kestrune-player", "kestrune-Ab12Cd"}) {
    fs::create_directory(base / mine);
    fs::permissions(base / mine, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(base / mine / "notes.txt") << "notes";
  }
  // A copy of a player's folder, marker and all.
  const fs::path original = EndedPlayersFolder(base);
  fs::create_directory(base / "kestrune-copy01");
  fs::permissions(base / "kestrune-copy01", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(original / kTempFolderMarkerName, base / "kestrune-copy01" / kTempFolderMarkerName);
  fs::remove_all(original);
  // A player's folder whose marker became a link, and one whose mode was opened up.
  const fs::path linkedMarker = EndedPlayersFolder(base);
  fs::rename(linkedMarker / kTempFolderMarkerName, base / "target" / "marker");
  fs::create_symlink(base / "target" / "marker", linkedMarker / kTempFolderMarkerName);
  const fs::path opened = EndedPlayersFolder(base);
  fs::permissions(opened, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);

  int liveLock = -1;
  const fs::path live = PlatformMakeTempFolder(base, liveLock);
  ASSERT_GE(liveLock, 0);
  fs::create_directory_symlink(base / "target", base / "kestrune-link01");
  std::ofstream(base / "kestrune-file01") << "x";
  for (const char* other : {"kestrune-toolong", "kestrune-ab.cde", "kestrune-", "other-Ab12Cd"})
    fs::create_directory(base / other);
  // The superuser can give a player's folder to another user.
  const bool foreign = ::geteuid() == 0;
  const fs::path theirs = foreign ? EndedPlayersFolder(base) : fs::path();
  if (foreign) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }

  TStaleTempFolders found = PlatformRemoveStaleTempFolders(base);
  std::sort(found.removed.begin(), found.removed.end());
  std::vector<fs::path> expected{empty, full};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found.removed, expected);
  EXPECT_TRUE(found.partly.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(empty)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(full)));
  EXPECT_TRUE(fs::is_regular_file(base / "target" / "keep.txt"));  // the links' target is left alone
  for (const char* mine : {"kestrune-backup", "kestrune-player", "kestrune-Ab12Cd"})
    EXPECT_TRUE(fs::is_regular_file(base / mine / "notes.txt")) << mine;
  EXPECT_TRUE(fs::is_regular_file(base / "kestrune-copy01" / kTempFolderMarkerName));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkedMarker / kTempFolderMarkerName)));
  EXPECT_TRUE(fs::is_regular_file(base / "target" / "marker"));
  EXPECT_TRUE(fs::is_directory(opened));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(live)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(base / "kestrune-link01")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(base / "kestrune-file01")));
  for (const char* other : {"kestrune-toolong", "kestrune-ab.cde", "kestrune-", "other-Ab12Cd"})
    EXPECT_TRUE(fs::is_directory(base / other)) << other;
  if (foreign) {
    EXPECT_TRUE(fs::is_directory(theirs));
  }

  // Once its holder has ended, that folder goes as well.
  ::close(liveLock);
  EXPECT_EQ(PlatformRemoveStaleTempFolders(base).removed, std::vector<fs::path>{live});
  fs::remove_all(base);
}

// A player's folder that cannot be emptied (a folder in it that belongs to another user, which
// only the superuser can make, or one its user may not change) is reported as removed in part,
// keeps its marker, and goes at a later start once nothing keeps it.
TEST(PrivateTempFolder, AFolderThatCannotBeEmptiedIsReportedAndTriedAgain) {
  const fs::path base = fs::temp_directory_path() / ("kes-partly-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const fs::path folder = EndedPlayersFolder(base);
  fs::create_directory(folder / "kept");
  std::ofstream(folder / "kept" / "file") << "x";
  std::ofstream(folder / "mine") << "x";
  const bool superuser = ::geteuid() == 0;
  if (superuser) {
    ASSERT_EQ(::chown((folder / "kept").c_str(), 65534, 65534), 0);
  } else {
    fs::permissions(folder / "kept", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  }

  const TStaleTempFolders first = PlatformRemoveStaleTempFolders(base);
  EXPECT_TRUE(first.removed.empty());
  EXPECT_EQ(first.partly, std::vector<fs::path>{folder});
  EXPECT_TRUE(fs::is_regular_file(folder / "kept" / "file"));
  EXPECT_FALSE(fs::exists(folder / "mine"));
  EXPECT_TRUE(fs::is_regular_file(folder / kTempFolderMarkerName));

  if (superuser) {
    ASSERT_EQ(::chown((folder / "kept").c_str(), ::geteuid(), ::getegid()), 0);
  } else {
    fs::permissions(folder / "kept", fs::perms::owner_all, fs::perm_options::replace);
  }
  const TStaleTempFolders second = PlatformRemoveStaleTempFolders(base);
  EXPECT_EQ(second.removed, std::vector<fs::path>{folder});
  EXPECT_TRUE(second.partly.empty());
  fs::remove_all(base);
}

// A temporary folder with the set-group-ID bit passes it on to the folders made in it: a player's
// folder there has mode 02700, and goes once its process has ended; one whose mode was opened up
// stays.
TEST(PrivateTempFolder, AFolderMadeBelowASetGroupIdFolderGoes) {
  const fs::path base = fs::temp_directory_path() / ("kes-setgid-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  ASSERT_EQ(::chmod(base.c_str(), 02777), 0);
  const fs::path ended = EndedPlayersFolder(base);
  const fs::path opened = EndedPlayersFolder(base);
  struct stat st {};
  ASSERT_EQ(::stat(ended.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02700u);
  ASSERT_EQ(::chmod(opened.c_str(), 02750), 0);

  const TStaleTempFolders found = PlatformRemoveStaleTempFolders(base);
  EXPECT_EQ(found.removed, std::vector<fs::path>{ended});
  EXPECT_TRUE(found.partly.empty());
  EXPECT_TRUE(fs::is_directory(opened));
  fs::remove_all(base);
}

// A marker copied out of a player's folder fits no folder made later on the inode that folder had
// (file systems that hand an inode out again do so at once): a user's folder made there, with
// the copied marker and a file of theirs, stays.
TEST(PrivateTempFolder, AMarkerCopiedIntoAFolderMadeLaterOnTheSameInodeFitsNot) {
  const fs::path base = fs::temp_directory_path() / ("kes-reused-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  const fs::path ended = EndedPlayersFolder(base);
  struct stat st {};
  ASSERT_EQ(::stat(ended.c_str(), &st), 0);
  const ino_t freed = st.st_ino;
  std::string copied;
  {
    std::ifstream in(ended / kTempFolderMarkerName);
    copied.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(copied.empty());
  fs::remove_all(ended);
  // Folders made by hand until one is given that inode; the others go again.
  fs::path mine;
  std::vector<fs::path> others;
  for (int attempt = 0; attempt < 900 && mine.empty(); ++attempt) {
    const fs::path folder = base / ("kestrune-M" + std::to_string(10000 + attempt));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    (st.st_ino == freed ? mine : others.emplace_back()) = folder;
  }
  for (const fs::path& other : others) fs::remove(other);
  if (mine.empty()) {
    fs::remove_all(base);
    GTEST_SKIP() << "this file system gave the freed inode to no new folder";
  }
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  std::ofstream(mine / kTempFolderMarkerName) << copied;
  std::ofstream(mine / "notes.txt") << "notes";

  const TStaleTempFolders found = PlatformRemoveStaleTempFolders(base);
  EXPECT_EQ(found.removed, std::vector<fs::path>{});
  EXPECT_TRUE(fs::is_regular_file(mine / "notes.txt"));
  fs::remove_all(base);
}

// The birth second of the folder at path, as the system keeps it.
int64_t BirthSecond(const fs::path& path) {
  struct statx stx {};
  EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx), 0);
  EXPECT_NE(stx.stx_mask & STATX_BTIME, 0u) << "the file system keeps no birth times";
  return stx.stx_btime.tv_sec;
}

// A player's folder killed while it was made, or while it was removed, has a transient name: the
// second of its birth between "kestrune-" and its letters. Such a folder goes when it holds
// nothing but a marker-named file, or the marker made for it (then with all it holds); one whose
// name's second is not its birth, one holding a user's file or one with an opened mode stays.
TEST(PrivateTempFolder, AFolderWithATransientNameGoesWhenItCanOnlyBeAPlayers) {
  const fs::path base = fs::temp_directory_path() / ("kes-transient-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base);
  struct TCase {
    const char* what;
    const char* letters;
    int64_t secondsOff;  // of the name's second from the folder's birth
    const char* marker;  // the marker-named file's text; nullptr for none
    const char* userFile;
    fs::perms mode;
    bool goes;
  };
  const fs::perms owner = fs::perms::owner_all;
  const fs::perms opened = owner | fs::perms::group_read | fs::perms::group_exec;
  const std::vector<TCase> cases = {
      {"empty", "Empty1", 0, nullptr, nullptr, owner, true},
      {"an empty marker", "Zero01", 0, "", nullptr, owner, true},
      {"half a marker", "Half01", 0, "kestrune-player private", nullptr, owner, true},
      {"born an hour after its name's second", "Later1", -3600, nullptr, nullptr, owner, false},
      {"born an hour before its name's second", "Early1", 3600, nullptr, nullptr, owner, false},
      {"a user's file", "Notes1", 0, nullptr, "notes", owner, false},
      {"a marker and a user's file", "Notes2", 0, "", "notes", owner, false},
      {"an opened mode", "Open01", 0, nullptr, nullptr, opened, false},
  };
  std::vector<fs::path> expected;
  std::vector<std::pair<const TCase*, fs::path>> made;
  for (const TCase& c : cases) {
    const fs::path folder = base / (std::string("making-") + c.letters);
    fs::create_directory(folder);
    if (c.marker) std::ofstream(folder / kTempFolderMarkerName) << c.marker;
    if (c.userFile) std::ofstream(folder / "notes.txt") << c.userFile;
    fs::permissions(folder, c.mode, fs::perm_options::replace);
    const fs::path named = base / ("kestrune-" + std::to_string(BirthSecond(folder) + c.secondsOff) + "-" + c.letters);
    fs::rename(folder, named);
    made.emplace_back(&c, named);
    if (c.goes) expected.push_back(named);
  }
  // A player's folder that has its transient name and its marker, with a file in it.
  const fs::path ended = EndedPlayersFolder(base);
  std::ofstream(ended / "movie.ogv") << "x";
  const fs::path marked = base / ("kestrune-" + std::to_string(BirthSecond(ended)) + "-Mark01");
  fs::rename(ended, marked);
  expected.push_back(marked);

  TStaleTempFolders found = PlatformRemoveStaleTempFolders(base);
  std::sort(found.removed.begin(), found.removed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found.removed, expected);
  EXPECT_TRUE(found.partly.empty());
  for (const auto& [c, folder] : made) EXPECT_EQ(fs::exists(fs::symlink_status(folder)), !c->goes) << c->what;
  EXPECT_FALSE(fs::exists(fs::symlink_status(marked)));
  fs::remove_all(base);
}

// What stands below folder, each entry's path relative to it, sorted.
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    found.push_back(entry.path().lexically_relative(folder).native());
  std::sort(found.begin(), found.end());
  return found;
}

// At its exit a player takes the folder it made and nothing else, wherever that folder stands
// then: moved beside its name or into another folder, it is emptied and removed there. What stands
// under its name once it was moved away or removed (a user's folder with files, a link to the
// moved folder) stays as it is, under that name.
TEST(PrivateTempFolder, TheExitTakesTheFolderItMadeAndNothingElse) {
  const fs::path base = fs::temp_directory_path() / ("kes-exit-" + std::to_string(::getpid()));
  fs::remove_all(base);
  enum class TThen { kNothing, kUsersFolder, kLink };
  struct TCase {
    const char* what;
    const char* movedTo;  // below the case's temporary folder; "" where it stays, nullptr where it is removed
    TThen underItsName;
  };
  const std::vector<TCase> cases = {
      {"left where it was made", "", TThen::kNothing},
      {"moved beside its name, a user's folder made under it", "moved", TThen::kUsersFolder},
      {"moved into another folder, a user's folder made under its name", "elsewhere/moved", TThen::kUsersFolder},
      {"removed with all it held, a user's folder made under its name", nullptr, TThen::kUsersFolder},
      {"moved into another folder", "elsewhere/moved", TThen::kNothing},
      {"moved beside its name, a link to it under its name", "moved", TThen::kLink},
  };
  int number = 0;
  for (const TCase& c : cases) {
    const fs::path temp = base / std::to_string(++number);
    fs::create_directories(temp);
    int lock = -1;
    const fs::path folder = PlatformMakeTempFolder(temp, lock);
    ASSERT_FALSE(folder.empty()) << c.what;
    ASSERT_GE(lock, 0) << c.what;
    fs::create_directory(folder / "own");
    std::ofstream(folder / "movie.ogv") << "x";
    std::ofstream(folder / "own" / "file") << "x";
    const std::string name = folder.filename().native();
    std::vector<std::string> expected;
    if (!c.movedTo) {
      fs::remove_all(folder);
    } else if (*c.movedTo) {
      const fs::path moved = temp / c.movedTo;
      fs::create_directories(moved.parent_path());
      fs::rename(folder, moved);
      if (moved.parent_path() != temp) expected.push_back(moved.parent_path().lexically_relative(temp).native());
    }
    if (c.underItsName == TThen::kUsersFolder) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << c.what;
      fs::create_directory(folder / "sub");
      std::ofstream(folder / "mine.txt") << "mine";
      std::ofstream(folder / "sub" / "deep.txt") << "deep";
      expected.insert(expected.end(), {name, name + "/mine.txt", name + "/sub", name + "/sub/deep.txt"});
    } else if (c.underItsName == TThen::kLink) {
      fs::create_directory_symlink(temp / c.movedTo, folder);
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());

    PlatformRemoveTempFolder(folder, lock);
    EXPECT_EQ(Contents(temp), expected) << c.what;
    if (c.underItsName == TThen::kUsersFolder) {
      std::string mine, deep;
      std::ifstream(folder / "mine.txt") >> mine;
      std::ifstream(folder / "sub" / "deep.txt") >> deep;
      EXPECT_EQ(mine + " " + deep, "mine deep") << c.what;
    }
  }
  fs::remove_all(base);
}

// A folder that TMPDIR names in which the user may not make one (root's folder of mode 0755, the
// user nobody; another user's run: its own folder of mode 0555): the private temporary folder is
// made below /tmp instead, locked and marked as ever, and the call tells why (the folder named,
// its variable and the system's reason). A player that ends without taking it away (killed) leaves
// it there, and a later start whose TMPDIR names that folder still takes it, as it takes what
// ended players left below the folder it makes its own in; one whose TMPDIR names a folder it may
// write leaves it, for it looks below that folder alone.
TEST(PrivateTempFolder, OneMadeInTmpWhereTheNamedFolderCannotBeWrittenGoesAtALaterStart) {
  const bool root = ::geteuid() == 0;
  const fs::path dir = fs::temp_directory_path() / ("kes-fallback-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const fs::path closed = dir / "closed";
  ASSERT_EQ(::mkdir(closed.c_str(), root ? 0755 : 0555), 0);
  const fs::path open = dir / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  if (root) ASSERT_EQ(::chown(open.c_str(), 65534, 65534), 0);
  // In a child of the user's: TMPDIR names folder; body's text, or why the child could not run it.
  const auto asUser = [](const fs::path& folder, const std::function<std::string()>& body) {
    return TextFromChild([&]() {
      // A folder this process may hold goes: the child makes its own.
      fs::remove_all(PlatformPrivateTempFolder());
      if (!BecomeAnotherUser()) return std::string("another user's ids: ") + std::strerror(errno);
      ::setenv("TMPDIR", folder.c_str(), 1);
      return body();
    });
  };

  // The player: makes its folder, and ends without its exit's clean-up (the child's _exit).
  const std::string made = asUser(closed, []() {
    TTempFolderReport report;
    const fs::path folder = PlatformPrivateTempFolder(&report);
    std::string text = folder.string() + "\n" + report.made.string() + "\n";
    for (const TTempFolderReport::TFailed& f : report.failed)
      text += f.base.string() + " | " + f.variable + " | " + f.why + "\n";
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) text += std::to_string(st.st_mode & 07777) + "\n";
    const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK) text += "locked\n";
    if (fs::is_regular_file(fs::symlink_status(folder / kTempFolderMarkerName))) text += "marked\n";
    return text;
  });
  const fs::path folder = made.substr(0, made.find('\n'));
  EXPECT_EQ(folder.parent_path(), fs::path("/tmp")) << made;
  EXPECT_EQ(made, folder.string() + "\n" + folder.string() + "\n" + closed.string() +
                      " | TMPDIR | Permission denied\n" + std::to_string(0700) + "\nlocked\nmarked\n");
  ASSERT_EQ(folder.parent_path(), fs::path("/tmp"));
  ASSERT_TRUE(fs::is_directory(folder));

  const auto cleanUp = [&folder]() {
    const TStaleTempFolders found = PlatformRemoveStaleTempFolders();
    const bool removed = std::find(found.removed.begin(), found.removed.end(), folder) != found.removed.end();
    return std::string(removed ? "removed" : "not removed") +
           (fs::exists(fs::symlink_status(folder)) ? ", there" : ", gone");
  };
  EXPECT_EQ(asUser(open, cleanUp), "not removed, there");
  EXPECT_EQ(asUser(closed, cleanUp), "removed, gone");
  fs::remove_all(folder);
  fs::remove_all(dir);
}

// Why no file can be made in a folder, in the system's words: the single-instance lock reports it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

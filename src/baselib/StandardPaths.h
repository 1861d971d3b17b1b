// TStandardPaths: where the player keeps its files on the user's machine: the configuration
// and log folder (user data folder + company + game folder names), the savegame folder, the
// resources folder and the temporary folder. Three process-wide settings steer it; the shell sets
// them at start-up, before the first folder is asked for.
#pragma once

#include <filesystem>
#include <string>

class TStandardPaths {
 public:
  TStandardPaths() = default;
  virtual ~TStandardPaths() = default;

  // Both end with "/" and are created when missing (an error is logged when that fails; the
  // folder is returned all the same).
  std::wstring GetConfigDir() const;
  std::wstring GetLogFileDir() const;
  // GetConfigDir() + "Savegames" (no separator added).
  std::wstring GetSavegameDir() const;
  // The working directory when allowed, the game is not in a container and the local-folder
  // setting is off; else the folder of the executable.
  std::wstring GetResourcesDir(bool allowWorkingDir) const;
  // The process's private temporary folder.
  std::wstring GetTempDir() const;
  std::wstring GetExecutablePath() const;
  std::wstring GetUserDataDir() const;
};

// The folder names below the user data folder. They come from game data, so each is used as
// one folder name: separators become "_", and "." or ".." become "_".
void SetConfigDirNames(const std::wstring& companyFolder, const std::wstring& gameFolder,
                       const std::wstring& fallbackName);
void SetUseLocalAppDataDir(bool useLocal);
void SetUseLocalDir(bool useLocal);

// The process's private temporary folder (platform/Folders.h), made on first use and anew once it
// was removed; empty when none can be made, and then whyNone, when given, receives each folder
// below which it was tried and the system's reason, for the caller's message ("none can be made
// in '/run/tmp' that TMPDIR names (Permission denied), nor in '/tmp' (Read-only file system)"). A
// folder made in the system's default temporary folder because none can be made in the one the
// environment names (TMPDIR removed while the program runs, or one the user may not write, say) is
// said in the log once, as a warning with both folders and the reason.
std::filesystem::path GetPrivateTempFolder(std::string* whyNone = nullptr);

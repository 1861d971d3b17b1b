// Where the operating system keeps the user's data, the running program and temporary files.
// Linux stand-ins for the Windows folders: the XDG data folder for the local and roaming
// application data, the folder of /proc/self/exe, and one private temporary folder per process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the home folder from the
// password database when HOME is unset). Both application-data folders of Windows map to it.
std::filesystem::path PlatformUserDataFolder();

// The user's home folder: $HOME, else the password database's entry; "/" when neither is known.
std::filesystem::path PlatformHomeFolder();

// The running program's file (/proc/self/exe) and its folder; empty when it cannot be read.
std::filesystem::path PlatformExecutableFile();
std::filesystem::path PlatformExecutableFolder();

// The current working directory; empty when it cannot be read.
std::filesystem::path PlatformWorkingFolder();

// A folder only this process uses for temporary files: made with mkdtemp (mode 0700, named
// "kestrune-" and six letters or digits) below the system's temporary folder on first use, and
// removed with its content when the process exits. While the process runs it holds a lock on the
// folder (flock), which the system lets go of when the process ends in any way. Empty when it
// cannot be made.
std::filesystem::path PlatformPrivateTempFolder();

// Removes the private temporary folders that processes which no longer run left below the
// system's temporary folder (or below base): a folder is taken only when it is named as
// PlatformPrivateTempFolder names them, is a folder of this user's (never a symbolic link, whose
// target stays as it is) and nobody holds its lock. Its content goes with it; a symbolic link in
// it is removed, never followed. Returns the folders removed.
std::vector<std::filesystem::path> PlatformRemoveStaleTempFolders();
std::vector<std::filesystem::path> PlatformRemoveStaleTempFolders(const std::filesystem::path& base);

// Creates the folder and every missing parent, each new one with mode 0700 (only the user may
// enter it); folders that already exist keep their modes. True when the folder exists afterwards.
bool PlatformCreatePrivateFolders(const std::filesystem::path& folder);

// Why this process cannot make a file in the folder, in the system's words ("No such file or
// directory", "Not a directory", "Permission denied"); empty when it can.
std::string PlatformFolderWriteProblem(const std::filesystem::path& folder);

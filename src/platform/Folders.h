// Where the operating system keeps the user's data, the running program and temporary files.
// Linux stand-ins for the Windows folders: the XDG data folder for the local and roaming
// application data, the folder of /proc/self/exe, and one private temporary folder per process.
#pragma once

#include <filesystem>
#include <string>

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

// A folder only this process uses for temporary files: made with mkdtemp (mode 0700) below the
// system's temporary folder on first use, and removed with its content when the process exits.
// Empty when it cannot be made.
std::filesystem::path PlatformPrivateTempFolder();

// Creates the folder and every missing parent, each new one with mode 0700 (only the user may
// enter it); folders that already exist keep their modes. True when the folder exists afterwards.
bool PlatformCreatePrivateFolders(const std::filesystem::path& folder);

// Why this process cannot make a file in the folder, in the system's words ("No such file or
// directory", "Not a directory", "Permission denied"); empty when it can.
std::string PlatformFolderWriteProblem(const std::filesystem::path& folder);

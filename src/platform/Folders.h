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

// A folder only this process uses for temporary files: made on first use below the system's
// temporary folder with mkdtemp (mode 0700, with the set-group-ID bit where the temporary folder
// passes it on; named "kestrune-" and six letters or digits), and removed with its content when
// the process exits. While the process runs it holds the folder's descriptor and, through it and
// where the file system takes one, a lock on the folder (flock), which the system lets go of when
// the process ends in any way. Where the file system keeps birth times and the process holds the
// lock, it writes a marker file into the folder that names the folder's device, inode and birth
// time (and the inode's generation where the file system tells it): the proof, for a later start's
// clean-up, that a player made this very folder; a folder it could not lock holds no marker.
// Where the file system keeps birth times, the folder is made under a transient name ("kestrune-",
// the second of its birth, "-" and six letters or digits), marked there where the process holds
// its lock (a file system without locks leaves it unmarked), and then given its usual name, marked
// or not; where the file system cannot rename without replacing, it keeps its transient name. A
// marked folder has a transient name again (the one it kept, or a new one) before its marker goes
// at the exit, which takes the marker last. A file system without birth times gets neither: the
// folder is made under its usual name and holds no marker, so that no start's clean-up takes it.
// The exit takes that folder alone, through its descriptor, wherever it was moved (emptied, and
// removed under the name it has then), and leaves whatever stands under its name otherwise. A
// marker that cannot be written whole (on a full file system) leaves no folder. A folder that was
// moved while the process runs is used on wherever it stands; once the folder the process holds
// was removed (a clean-up of old temporary files, a user), the next call makes a new one the same
// way (held, locked, marked) and gives its name. Empty when it cannot be made (then a later call
// tries again).
// The folder is made below the folder the environment names for temporary files (TMPDIR, as the
// standard library reads it); where none can be made there (that folder is missing or no folder,
// the process may not write it, its file system is read-only or full, or any other reason the
// system gives), below the system's default one, /tmp. Where none can be made below either, the
// call gives an empty path. The call that makes a folder, or tries to, fills report, when given,
// for the caller to tell: each folder below which none could be made, in the order tried, with
// the system's reason, and the folder made; a call that gives the folder the process holds leaves
// report empty.
struct TTempFolderReport {
  struct TFailed {
    std::filesystem::path base;  // the folder below which none could be made
    std::string variable;        // the variable that names it ("TMPDIR"); empty for the default one
    std::string why;             // why, in the system's words
  };
  std::vector<TFailed> failed;
  std::filesystem::path made;  // the private folder made; empty when none was
};
std::filesystem::path PlatformPrivateTempFolder(TTempFolderReport* report = nullptr);
// The marker's file name; whatever else the folder holds is the process's temporary files.
inline constexpr const char* kTempFolderMarkerName = ".kestrune-temp";

// A new descriptor (close-on-exec; the caller closes it) of the private temporary folder that the
// process made and holds, when folder is the name PlatformPrivateTempFolder gave it: that very
// folder wherever it stands now, also when it was moved away and another folder or a link was put
// under its name. For the name of a folder the process made before and that was removed while it
// ran, a descriptor of a removed folder, in which nothing can be made or found (ENOENT). -1 for
// any other folder, and before the process has made its folder. The process's temporary files are
// made, read and removed relative to it (platform/FileIo.h), never through the folder's name.
int PlatformDuplicateTempFolder(const std::filesystem::path& folder);

// Whether path is, or lies below, a name that PlatformPrivateTempFolder gave for the process's
// folder: the one it holds now (also once that was moved away) or one it held before that was
// removed while it ran. The names are compared component by component, with "." and ".." steps
// taken away as text; nothing on disk is looked at. Such a name is never looked up by letter case
// (what stands under it in other letters may be anyone's).
bool PlatformIsTempFolderName(const std::filesystem::path& path);

// For tests: makes a folder below base as PlatformPrivateTempFolder makes the process's own:
// named, locked and marked the same way. lockFd receives the descriptor that holds the lock (-1 on a file system
// without locks, where no marker is written either); closing it lets go of the lock as the end of
// the process does. Empty when no folder can be made.
std::filesystem::path PlatformMakeTempFolder(const std::filesystem::path& base, int& lockFd);
// For tests: removes a folder that PlatformMakeTempFolder made as the process's own folder goes at
// its exit, through lockFd, the descriptor it gave (nothing without one), and closes lockFd.
void PlatformRemoveTempFolder(const std::filesystem::path& folder, int lockFd);

// What a start's clean-up did: the folders it removed, and those it could only empty in part
// (something in them could not be removed, or lies on another mount and was not entered).
struct TStaleTempFolders {
  std::vector<std::filesystem::path> removed;
  std::vector<std::filesystem::path> partly;
};

// Removes the private temporary folders that processes which no longer run left where
// PlatformPrivateTempFolder makes them: below the folder the environment names for temporary
// files and, where no folder can be made there now (as far as can be told without making one: it
// is missing or no folder, the process may not write it, or its file system is read-only or has
// no room left), below /tmp as well; or below base. Only what a player can prove it made is
// taken: a folder named as PlatformPrivateTempFolder names them, of this user's, with the mode mkdtemp
// gives (0700, with the set-group-ID bit where the temporary folder passes it on), on the base's
// own file system and mount (never a symbolic link, whose target stays as it is), whose lock
// nobody holds and which holds the marker made for that very folder; or a folder with a transient
// name whose second is the folder's birth and which holds nothing but a marker. A folder a user
// made, a copy of a player's folder, a folder made later with a copied marker and a mount point
// named like one stay. Its content goes with it, the marker last; a symbolic link in it is
// removed, never followed, and nothing of another file system or mount inside it is entered. A
// folder that cannot be removed whole keeps its marker, and each later start tries again.
TStaleTempFolders PlatformRemoveStaleTempFolders();
// The same below base (tests).
TStaleTempFolders PlatformRemoveStaleTempFolders(const std::filesystem::path& base);

// Creates the folder and every missing parent, each new one with mode 0700 (only the user may
// enter it); folders that already exist keep their modes. True when the folder exists afterwards.
bool PlatformCreatePrivateFolders(const std::filesystem::path& folder);

// Why this process cannot make a file in the folder, in the system's words ("No such file or
// directory", "Not a directory", "Permission denied"); empty when it can.
std::string PlatformFolderWriteProblem(const std::filesystem::path& folder);

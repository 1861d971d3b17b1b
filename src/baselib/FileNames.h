// File names of the program: wide text <-> disk paths (UTF-8 bytes on disk), the name and
// extension parts of names that may embed Windows paths, the case-insensitive lookup of files
// written on Windows, and base names that cannot leave the folder they are put in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Disk path from wide text, and back. A path is bytes: UTF-8 where it is valid, and any other byte
// kept through the wide text (DecodeBytes/EncodeBytes), so that every path comes back unchanged,
// a Latin-1 name too. Names are taken as they stand: nothing is normalised or made absolute. The
// narrow forms are the path's bytes, for the calls that take a path as a C string.
std::filesystem::path PathFromWide(std::wstring_view name);
std::wstring WideFromPath(const std::filesystem::path& path);
std::string PathBytesFromWide(std::wstring_view name);
std::wstring WideFromPathBytes(std::string_view bytes);
// The path for a message: UTF-8, a byte that is not UTF-8 shown as U+FFFD.
std::string PathText(const std::filesystem::path& path);

// The name parts of a file name given as text. Both '/' and '\' end a folder part (game data
// comes from Windows); the extension is what follows the last '.' of the last part, unless that
// dot starts the part. "D:/game/bg.png#k#-01#00042#" has the name "bg" and the extension
// "png#k#-01#00042#".
std::wstring GetFileNamePart(std::wstring_view fileName);         // "bg.png"
std::wstring GetNameWithoutExtension(std::wstring_view fileName);  // "bg"
std::wstring GetFileExtension(std::wstring_view fileName);         // "png"
// Replaces the extension (or adds one); an empty extension removes it together with its dot.
std::wstring ReplaceFileExtension(std::wstring_view fileName, std::wstring_view extension);

// An existing file or folder for path: path itself when it exists, else the one entry per
// component whose name matches case-insensitively (backslashes count as separators then); the
// path unchanged when nothing matches. Only folders are listed when the exact name is missing.
// A trailing separator stays at the end of what is found (a file named so is no folder).
// A folder on the way that cannot be searched or listed (no right to, a loop of symbolic links)
// ends the lookup: the components found up to it, then the rest as given, so that using the
// result meets the system's own error ("Permission denied"), not a missing file.
// A name below the process's private temporary folder (platform/Folders.h: the folder it holds,
// moved or not, or one it held that was removed) comes back unchanged: the lookup is for game data
// written on Windows, and what stands there in other letters is not the process's own.
std::filesystem::path ResolveExistingPath(const std::filesystem::path& path);

// True when path (found as ResolveExistingPath finds it, symbolic links followed) is there but is
// no regular file: a folder, a FIFO, a device or a socket, which the file readers refuse.
bool IsNonRegularFile(const std::filesystem::path& path);

// A name that is safe to put into a folder: the last part of name (after any '/' or '\'),
// with NUL characters removed; "", "." and ".." become "file".
std::wstring SafeBaseName(std::wstring_view name);

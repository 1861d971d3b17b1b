// The operating-system side of disk files: 64-bit positions on standard I/O streams, opening
// with close-on-exec, durable flushing, and exclusive creation of a sibling file for safe
// replacement of a target (write the sibling, then rename it over the target).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// A standard I/O stream over a descriptor open for writing (one that PlatformCreateSiblingFile
// handed over), which the stream owns from now on; null (the descriptor closed) when none can be
// made.
std::FILE* PlatformOpenDescriptor(int fd, const char* mode);
// True while path itself (a link there not followed) names the file open as fd: the file made
// through a descriptor is still the one under the name it was made with.
bool PlatformNamesDescriptor(const std::filesystem::path& path, int fd);
// The same for the file open as stream.
bool PlatformNamesOpenFile(const std::filesystem::path& path, std::FILE* stream);

// fopen with close-on-exec; mode as for fopen ("rb", "wb", "r+b"). A folder is never opened. A
// file opened for reading ("r" modes) must be a regular file: a FIFO, device or socket is refused
// (errno EINVAL) without waiting for a writer, as the check is made on the descriptor opened
// non-blocking, which then blocks again like any file.
std::FILE* PlatformOpenFile(const std::filesystem::path& path, const char* mode);

// From now on a write past the process's file-size limit fails with EFBIG, as one on a full disk
// does, instead of ending the process (SIGXFSZ is ignored). False when that cannot be set up.
bool PlatformLetOversizedWritesFail();

// 64-bit seek (SEEK_SET/SEEK_CUR/SEEK_END) and tell; false / -1 on failure.
bool PlatformSeek(std::FILE* file, int64_t offset, int origin);
int64_t PlatformTell(std::FILE* file);

// Size of the open file in bytes, -1 when it cannot be read.
int64_t PlatformFileSize(std::FILE* file);

// Flushes the stream and asks the system to put the data on disk; false when either fails.
bool PlatformSyncFile(std::FILE* file);

// Creates a new, empty file beside target (same folder, target's name followed by ".tmp-" and 12
// lower-case hexadecimal digits) that did not exist before; returns its path, empty when none
// could be made. The file counts as in use by this process until PlatformReleaseSiblingFile.
std::filesystem::path PlatformCreateSiblingFile(const std::filesystem::path& target);
// The same, handing over the descriptor (open for writing) through which the file was made, so
// that what is written goes into that very file whatever comes to stand under its name; fd is -1
// when no file could be made. The caller closes it.
std::filesystem::path PlatformCreateSiblingFile(const std::filesystem::path& target, int& fd);
// The writer is done with the sibling file (it replaced its target or was removed).
void PlatformReleaseSiblingFile(const std::filesystem::path& sibling);
// The target's file name when fileName is one that PlatformCreateSiblingFile makes; else false.
bool PlatformSiblingFileTarget(const std::string& fileName, std::string& targetName);
// Removes a sibling file that no writer of this process is using (one left by a run that ended
// while writing); false when it is in use or cannot be removed.
bool PlatformRemoveUnusedSiblingFile(const std::filesystem::path& sibling);

// Last modification time in nanoseconds since the Unix epoch; false when it cannot be read.
bool PlatformFileModificationTime(const std::filesystem::path& path, int64_t& nanoseconds);

// Renames from over to, replacing to atomically; false when it fails.
bool PlatformReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

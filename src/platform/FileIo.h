// The operating-system side of disk files: 64-bit positions on standard I/O streams, opening
// with close-on-exec, durable flushing, the new file made beside a target for its safe
// replacement (write the new file, then rename it over the target) and its removal when a signal
// ends the process, and the process's temporary files acted on through the folder it holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

struct stat;

// A standard I/O stream over a descriptor open for writing (one of a TSiblingFile), which the
// stream owns from now on; null (the descriptor closed) when none can be made.
std::FILE* PlatformOpenDescriptor(int fd, const char* mode);

// fopen with close-on-exec; mode as for fopen ("rb", "wb", "r+b"). A folder is never opened. A
// file opened for reading ("r" modes) must be a regular file: a FIFO, device or socket is refused
// (errno EINVAL) without waiting for a writer, as the check is made on the descriptor opened
// non-blocking, which then blocks again like any file. A file of the process's private temporary
// folder is opened relative to the folder the process holds (platform/Folders.h), wherever that
// stands now, and never through a link that stands under its name there (ELOOP).
std::FILE* PlatformOpenFile(const std::filesystem::path& path, const char* mode);

// For a writer that puts a new file in a target's place: opens what stands under path (also at the
// end of links) for writing when it is a device, a FIFO or a socket, which holds no file to cut
// short and must not be taken away, without truncating it; what it is, is told by the descriptor
// opened, so that a file put under the name meanwhile is never truncated. Null with errno 0 when a
// regular file or nothing stands there (the new file then takes its place); null with errno set
// when it is none of these and cannot be opened (EISDIR for a folder).
std::FILE* PlatformOpenSpecialFileForWriting(const std::filesystem::path& path);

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

// A new file beside a target, for the target's safe replacement: how the program's writers put a
// file in another's place (savegames, containers, projects, pictures: screenshots, kestool's and
// fontbake's, extracted entries, config.ini, the process's temporary files); messages.log, the
// crash report and the particle file export are opened by name and written in place instead.
// PlatformCreateSiblingFile opens the target's folder once, where its name leads now (the process's
// private temporary folder: through the descriptor the process holds, platform/Folders.h), and
// makes the file in it exclusively, never through a link: where anything stands under the target's
// name, so that only its writer can open it until TakeTargetsOwnerAndMode (mode 0600, less what the
// umask takes: the writer writes through the descriptor that made it, whatever bits are left);
// where nothing stands there, as any new file is made there (mode 0666, less what the folder's
// default ACL or else the umask takes), and it keeps what it was made with. Unless a name is given,
// the file is named after the target followed by ".tmp-" and 12 lower-case hexadecimal digits,
// drawn anew while a file of that name stands there (at most 100 draws). Every later step (the
// check that its name still names it, the backup of the target, the rename over the target, its
// removal) acts relative to that folder's descriptor, so the folder's name is looked up once: a
// link on the way may be changed meanwhile, and a ".." after a link counts from where the link
// leads, as the system counts it. The file counts as in use by this process while the object lives
// (PlatformRemoveUnusedSiblingFile leaves it alone).
// Unless it replaced its target, it is removed when the object ends, whichever way that is (an
// exception too), and by PlatformRemoveNewFilesOnSignals's handler when a signal ends the process,
// provided its name still names the file made here.
class TSiblingFile {
 public:
  TSiblingFile() = default;
  ~TSiblingFile();
  TSiblingFile(const TSiblingFile&) = delete;
  TSiblingFile& operator=(const TSiblingFile&) = delete;

  bool IsMade() const { return m_file >= 0; }
  // The target's folder as it was given, followed by the new file's name.
  const std::filesystem::path& GetPath() const { return m_path; }
  // A new descriptor, open for writing, of the file made here (the caller owns it), so that what
  // is written goes into that very file whatever comes to stand under its name; -1 when none.
  int DuplicateDescriptor() const;
  // Puts what was written to the file made here on disk; false (errno set) when that fails.
  bool Sync() const;
  // True while its name in its folder (a link there not followed) names the file made here.
  bool IsStillNamed() const;
  // False (errno EACCES) when this process may not write the regular file that the target's name
  // leads to (writing it in place would be refused: the superuser may write any file), so that a
  // writer stops before its first byte; true when it may, and when nothing or no regular file
  // stands there.
  bool MayWriteTarget() const;
  // Once every byte is written and on disk, before the check that its name still names it, the
  // backup and the rename: gives the file made here what its user set on the file that stands under
  // the target's name now, so that a rewritten file stays as private (or as shared) as it was. A
  // regular file there passes on, where this process may give them, its owner and group (only the
  // superuser gives a file to another user; a user may keep a group of its own), then its access
  // ACL (or none: one that the folder's default ACL gave the file made here goes) and its
  // permission bits, so that the same users and groups may do the same with it; the set-user-ID and
  // set-group-ID bits only where the owner passed, and given last, so that no write or change of
  // owner takes them away. Where its group does not pass, the file's group (the one it was made
  // with) gets no right that others lack, and no set-group-ID bit: the mode's group bits no more
  // than its others' bits, or, with an ACL, its owning group's entry no more than others' (its
  // mask, the mode's group bits, stays, as it bounds the named users and groups). Through a link,
  // the file stays this process's and gets no ACL: its owner, owning group and others get only the
  // rights that both the file the link leads to (its owning group: within its ACL's mask) and a new
  // file made here give them (the file in the link's place is never handed to that file's owner,
  // nor made more open than either). Where nothing or no regular file stands there, a file made
  // where nothing stood keeps what it was made with; one made private for a target that went
  // meanwhile gets what a file made there with mode 0666 gets: the folder's default ACL, less what
  // 0666 lacks, else 0666 less the process's umask. A target put there after the file was made
  // passes on what it has as one that stood there (the file was open as any new file there is until
  // then). False (errno set) when this process may not write the file the name leads to (EACCES, as
  // MayWriteTarget), or the target's or the folder's ACL cannot be read, or the ACL or the mode
  // cannot be given: a file system that keeps no ACL refuses a target's ACL (EOPNOTSUPP: another
  // file system's file mounted over the name), as the system refuses one that names a user or group
  // who has no id where this process runs (a user namespace: EINVAL). A rewrite never lets more
  // users read the file.
  bool TakeTargetsOwnerAndMode();
  // Keeps what stands under the target's name now (a link there is kept as the link) under
  // backupName in the same folder too, replacing what stood there: a second name of the very file
  // where the file system has them, else a copy of a regular file (which only this process can
  // open while it is written, and which then gets the file's owner, group, access ACL and mode as
  // TakeTargetsOwnerAndMode gives them). The target stays under its own name. A backupName that
  // begins with the target's name and is too long for the folder's file system is cut to a name of
  // the target's own: the target's name cut to fit, "~", eight lower-case hexadecimal digits of a
  // hash of its whole name, its extension (from its last dot, unless that is its first byte) where
  // it leaves room for a byte of the name before the "~" (else the extension is cut away with the
  // rest of the name, as in a name without one) and what backupName adds
  // ("NNN…NNN~89abcdef.ked.bak"), so that two targets that differ only in what is cut share a
  // backup only where their hashes clash, and none is kept under its own name (the digits' bits
  // are flipped where they would make it so); GetBackupName tells the name used. True when it is
  // kept (also when backupName already was a second name of the target), or when nothing stands
  // under the target's name; false (errno set) otherwise, and then nothing stands under a new name.
  bool KeepTargetAs(const std::string& backupName);
  const std::string& GetBackupName() const { return m_backupName; }
  // Renames it over the target, in its folder; false (errno set) when that fails. The caller
  // checks IsStillNamed first.
  bool ReplaceTarget();

 private:
  // What stands under the target's name, also at the end of links: 1 with target set for a regular
  // file (and, with held, a descriptor that names that very file, which the caller closes), 0 for
  // nothing or no regular file, -1 (errno set) when that cannot be told or no file is made here
  // (any more).
  int FindTarget(struct stat& target, bool& linked, int* held = nullptr) const;

  friend bool PlatformCreateSiblingFile(const std::filesystem::path& target, TSiblingFile& sibling,
                                        const std::string& name);

  int m_folder = -1;  // the folder where the file was made
  int m_file = -1;    // held open, so that no other file can take the made file's identity meanwhile
  int m_slot = -1;    // its place among the files the signal handler removes, -1 when none
  std::string m_name;
  std::string m_targetName;
  std::string m_backupName;
  size_t m_nameMax = 255;  // the longest file name the folder's file system takes
  std::filesystem::path m_path;
  bool m_replaced = false;
  bool m_fresh = false;  // made as any new file is: nothing stood under the target's name
};

// Makes the new file beside target into sibling, which holds none yet; false (errno set) when no
// file could be made. A target's name too long to take the 17 bytes that the new file's name adds
// is cut first (at a letter's boundary), so that any name the file system takes can be written.
// With a name, the file is made under that one instead, in the same folder: whatever file or link
// stood under it (a leftover of an interrupted write, anything planted) is unlinked first, never
// followed; a folder there stays, and no file is made.
bool PlatformCreateSiblingFile(const std::filesystem::path& target, TSiblingFile& sibling,
                               const std::string& name = std::string());
// The target's file name when fileName is one that PlatformCreateSiblingFile makes (a long one
// as it was cut for it); else false.
bool PlatformSiblingFileTarget(const std::string& fileName, std::string& targetName);
// Removes a sibling file that no writer of this process is using (one left by a run that ended
// while writing); false when it is in use or cannot be removed.
bool PlatformRemoveUnusedSiblingFile(const std::filesystem::path& sibling);

// From now on SIGINT, SIGTERM and SIGHUP (each one the process does not ignore) first remove the
// new files that the process's TSiblingFile objects hold and have not put in place, each only
// while its name still names the file made there, and then end the process as the signal does by
// default. For programs that have no handler of their own for these signals (kestool, fontbake);
// false when the handlers cannot be installed.
bool PlatformRemoveNewFilesOnSignals();

// Removes a file of the process's private temporary folder (one named below the name
// PlatformPrivateTempFolder gave) through the descriptor of the folder the process holds: only a
// regular file goes, a link or anything else that stands there stays. False (errno set) when
// nothing was removed, and for a file named anywhere else.
bool PlatformRemoveTempFile(const std::filesystem::path& file);

// Last modification time in nanoseconds since the Unix epoch; false when it cannot be read.
bool PlatformFileModificationTime(const std::filesystem::path& path, int64_t& nanoseconds);

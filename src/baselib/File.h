// TFile: the program's file object. It reads a whole disk file, reads a window onto a byte
// range of a disk file (a container entry), or writes a file: a file it opens by name, or the new
// file that takes a target's place once every byte is written (CreateReplacement, ReplaceTarget:
// the way savegames, containers, projects and pictures are written). It owns its stream and,
// while it writes a replacement, the new file made for it. It never delivers a byte past the end
// of its window and reports positions relative to it; it carries what a reader of an entry needs
// to decode it (flags, raw size, password, requested name) but decodes nothing. TKedFile adds the
// binary-form test, the project versions and the savegame flag.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMemoryBuffer;
class TSiblingFile;

// Entry flags of a container entry.
inline constexpr int32_t kEntryCompressed = 0x01;          // one zlib stream of the whole file
inline constexpr int32_t kEntryScrambled = 0x02;           // all stored bytes scrambled with the password
inline constexpr int32_t kEntryHeaderScrambled = 0x04;     // the first 300 bytes scrambled (plain only)
inline constexpr int32_t kEntryPngHeaderScrambled = 0x08;  // PNG width and height keyed by the file's name
inline constexpr int32_t kEntryChunkCompressed = 0x10;     // a sequence of zlib chunks

inline constexpr int32_t kScrambledHeaderSize = 300;
inline constexpr uint32_t kFileStepSize = 0x80000;   // 524,288: the read and copy step
inline constexpr uint32_t kChunkRawSize = 0x200000;  // 2,097,152: raw bytes of a full chunk
inline constexpr uint32_t kChunkEndMarker = 0xFFEEFFEE;

class TFile {
 public:
  TFile();
  virtual ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opening and closing. Each opening first closes an open file. A missing file is looked up
  // case-insensitively, one path component at a time.
  bool Open(const std::filesystem::path& fileName);
  // A window of length bytes at offset; false when it does not lie inside the file.
  bool OpenWindow(const std::filesystem::path& fileName, const std::wstring& password, int64_t offset,
                  int64_t length);
  // Opens the file for writing by its name, truncating it (see CreateReplacement for a file that
  // must not be cut short): where the system's lookup of the name leads, a link under the name
  // followed; a file of the process's private temporary folder relative to the folder the process
  // holds, wherever that stands now, and never through a link under its name (PlatformOpenFile).
  // The name is kept as it is given, made absolute: neither a "~" nor a ".." in it is rewritten,
  // so that it names the file that every other call given the same name finds.
  bool Create(const std::filesystem::path& fileName);
  // Writes the new file made under fileName through descriptor, never through the name opened
  // again. The descriptor is this object's from now on: it is closed with the file, and at once
  // when this fails. The name is kept as it is given. False for a descriptor below 0.
  bool Create(const std::filesystem::path& fileName, int descriptor);
  // Writes a new file beside target that takes the target's place only through ReplaceTarget: made
  // exclusively in the folder where target's name leads now (the process's private temporary
  // folder: the one it holds; TSiblingFile, platform/FileIo.h), so that only this process can open
  // it while it is written where a file stood (where none stood, it is made as any new file is made
  // there), written through the descriptor that made it, and checked, kept and renamed in that
  // folder; a file this process may not write is refused at once (EACCES). Until it replaced the
  // target, it goes when this object writes or reads another file or ends, or SIGINT, SIGTERM or
  // SIGHUP ends kestool or fontbake (a SIGKILL leaves it); the target stays as it was. GetFileName
  // names the new file. A device, FIFO or socket under the target's name (also at the end of links)
  // is written as it is instead, as Create writes it: nothing is put in its place; a folder there
  // is refused (EISDIR). False (GetWriteError set) when no file can be made.
  bool CreateReplacement(const std::filesystem::path& target);
  // Puts the replacement in the target's place once every byte is written: closes it with its data
  // on disk, gives it the target's owner and group where this process may give them (a group it may
  // not give gets no right that others lack), and then its access ACL and permission bits (last, so
  // that a set-user-ID bit stays; TSiblingFile::TakeTargetsOwnerAndMode; an ACL that cannot be
  // given refuses the write), checks that its name still names the file made (whatever was put
  // there stays), keeps what stood under the target's name under backupName in the same folder too
  // when one is given, and renames the new file over the target in one step, so that the target's
  // name names the old or the new file at every moment. False with why (a clause with the system's
  // reason, "No space left on device") when any step fails; the new file is gone then and the
  // target as it was.
  bool ReplaceTarget(std::string& why, const std::string& backupName = std::string());
  // Flushes and closes; false when any write to the file failed or data could not be written
  // out. With sync the data is also put on disk before closing. A replacement not yet put in place
  // stays made (ReplaceTarget may follow).
  bool Close(bool sync = false);
  // The system's reason for the first write, flush or close of the file being written that failed
  // (errno; 0 when none failed), and its text ("No space left on device"; empty when none).
  int GetWriteError() const { return m_writeError; }
  std::string GetWriteErrorText() const;
  bool IsOpened() const { return m_stream != nullptr; }
  bool IsWriting() const { return m_state == 2; }

  // Reading (open for reading).
  uint32_t Read(void* buffer, uint32_t count);
  bool ReadByte(int8_t& value);
  bool ReadByte(uint8_t& value);
  bool ReadUInt16(uint16_t& value);  // big-endian
  bool ReadUInt16(int16_t& value);
  bool ReadUInt32(uint32_t& value);  // big-endian
  bool ReadUInt32(int32_t& value);
  // Replaces the buffer's content with the next bytes of the window, at most limit of them
  // (0: up to the end of the window); returns the number read.
  uint32_t ReadIntoBuffer(TMemoryBuffer& buffer, uint32_t limit);

  // Origin 0 from the window's start, 1 from the position, 2 back from the window's end. The
  // position stays inside the window (0 .. length). False when the stream cannot follow.
  bool Seek(int64_t offset, int origin);
  int64_t Tell() const;  // absolute offset in the disk file; 0 while closed
  int64_t GetPosition() const { return m_position; }  // relative to the window
  bool IsEof() const;
  int64_t GetLength() const { return m_length; }
  // The standard I/O stream for decoding libraries; position it with Seek first. It delivers the
  // stored bytes (a plain header set with SetPlainHeader is not seen through it).
  std::FILE* GetHandle() const { return m_stream; }

  // Names and entry data.
  void SetName(const std::wstring& name);  // backslashes become forward slashes
  const std::wstring& GetName() const { return m_name; }
  const std::filesystem::path& GetFileName() const { return m_fileName; }
  // The file a user asked for: the target of a replacement (whose new file GetFileName names),
  // else the file opened or created.
  const std::filesystem::path& GetTargetFileName() const {
    return m_targetFileName.empty() ? m_fileName : m_targetFileName;
  }
  void SetFlags(int32_t flags) { m_flags = flags; }
  int32_t GetFlags() const { return m_flags; }
  bool IsCompressed() const { return (m_flags & kEntryCompressed) != 0; }
  bool IsScrambled() const { return (m_flags & kEntryScrambled) != 0; }
  bool IsPngHeaderScrambled() const { return (m_flags & kEntryPngHeaderScrambled) != 0; }
  bool IsChunkCompressed() const { return (m_flags & kEntryChunkCompressed) != 0; }
  void SetRawSize(int32_t rawSize) { m_rawSize = rawSize; }
  int32_t GetRawSize() const { return m_rawSize; }
  const std::wstring& GetPassword() const { return m_password; }

  // Bytes that Read delivers in place of the first bytes of the window (a movie file whose
  // scrambled header was made plain in memory); the file on disk is never changed.
  void SetPlainHeader(const uint8_t* bytes, uint32_t count);

  // Writing (open for writing). Every write is checked: a result below the bytes asked for, or
  // false, means the output is incomplete.
  uint32_t Write(const TMemoryBuffer& buffer, bool keepPosition);
  uint32_t WriteBytes(const void* bytes, uint32_t count, bool keepPosition);
  // One container entry's data, encoded as the flags say. storedSize receives the bytes written.
  // The buffer is compressed and scrambled in place.
  bool AppendBuffer(TMemoryBuffer& buffer, const std::wstring& password, int32_t flags, int32_t& storedSize);
  // sourceBytes, when given, receives the number of bytes read from the source.
  bool AppendFile(const std::filesystem::path& sourceFileName, const std::wstring& password, int32_t flags,
                  int32_t& storedSize, int64_t* sourceBytes = nullptr);
  // Copies the whole window into a disk file, written as a replacement of targetFileName: a copy
  // that fails leaves what stood under that name as it was.
  bool CopyToFile(const std::filesystem::path& targetFileName);

 private:
  bool OpenStream(const std::filesystem::path& fileName, const char* mode);
  void ResetEntryState();  // no entry data, no window, no write error: a whole file about to be opened or written
  bool SyncStream();  // moves the stream to base offset + position
  bool AppendChunked(TFile& source, const std::wstring& password, bool scramble, int32_t& storedSize);
  void NoteWriteError(int error);  // keeps the first one

  std::FILE* m_stream = nullptr;
  std::filesystem::path m_fileName;
  std::filesystem::path m_targetFileName;  // the target of CreateReplacement
  std::wstring m_name;
  int32_t m_state = 0;  // 0 closed, 1 reading, 2 writing
  int32_t m_flags = 0;
  int64_t m_baseOffset = 0;
  int64_t m_position = 0;
  int64_t m_length = -1;
  int32_t m_rawSize = 0;
  std::wstring m_password;
  std::vector<uint8_t> m_plainHeader;
  std::unique_ptr<TSiblingFile> m_replacement;  // the new file made for CreateReplacement
  bool m_direct = false;  // CreateReplacement writes a device, FIFO or socket as it is
  int m_writeError = 0;
};

class TKedFile : public TFile {
 public:
  TKedFile() = default;
  ~TKedFile() override = default;

  // Peeks at the next four bytes: sets the binary flag when they are "KBIN"; the position is
  // left where it was.
  void CheckBinaryMagic();
  bool IsBinary() const { return m_binary; }
  void SetSavegame(bool savegame) { m_savegame = savegame; }
  bool IsSavegame() const { return m_savegame; }
  void SetVersions(int32_t readVersion, int32_t writeVersion) {
    m_readVersion = readVersion;
    m_writeVersion = writeVersion;
  }
  int32_t GetReadVersion() const { return m_readVersion; }
  int32_t GetWriteVersion() const { return m_writeVersion; }
  // from <= version and (version < to or to == -1); the write version while writing, else the
  // read version.
  bool IsVersionInRange(int32_t from, int32_t to) const;

 private:
  bool m_binary = false;
  int32_t m_readVersion = -1;
  int32_t m_writeVersion = -1;
  bool m_savegame = false;
};

// Scrambles the first (up to) 300 bytes of a disk file in place; a second call with the same
// password restores them. False when the file cannot be opened, is empty, or cannot be written.
bool ScrambleFileHeader(const std::filesystem::path& fileName, const std::wstring& password);
bool ScrambleFileHeader(const std::wstring& fileName, const std::wstring& password);

// The file's last modification time; empty when it cannot be read.
std::optional<std::chrono::system_clock::time_point> GetFileModificationTime(const std::filesystem::path& fileName);

#include "ruvarero/main/ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "baselib/Utilities.h"
#include "platform/FileIo.h"

namespace {

// A config.ini holds a few short lines. A file beyond this size is no settings file anybody wrote:
// reading it would hold up the start (and the write-back at the exit) for nothing.
constexpr size_t kMaxConfigFileBytes = size_t{1} << 20;

enum class TConfigRead { kRead, kUnreadable, kTooLarge };

// The whole file, when it is a regular file of at most kMaxConfigFileBytes; no more than one byte
// beyond that is ever read.
TConfigRead ReadConfigBytes(const std::string& path, std::string& out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return TConfigRead::kUnreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return TConfigRead::kUnreadable;
  std::string bytes(kMaxConfigFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return TConfigRead::kUnreadable;
  const auto count = static_cast<size_t>(in.gcount());
  if (count > kMaxConfigFileBytes) return TConfigRead::kTooLarge;
  bytes.resize(count);
  out = std::move(bytes);
  return TConfigRead::kRead;
}

// Where the write-back puts the new text: config.ini itself, or, when it is a symbolic link, the
// file the link names in the end (a relative link is taken from the link's folder), so that the
// link stays and the file it names gets the volumes. Empty when the links do not end (a loop).
std::filesystem::path FollowConfigLinks(const std::filesystem::path& path, bool& linked) {
  namespace fs = std::filesystem;
  linked = false;
  fs::path current = path;
  for (int hops = 0; hops <= 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return fs::path();
    current = next.is_absolute() ? next : current.parent_path() / next;
    linked = true;
  }
  return fs::path();
}

// A file its user made read-only (no write bit for its owner), or one this process may not write:
// the write-back would replace it by a writable file of its own (a rename needs only the folder's
// permission), so it is left alone. The mode bits decide, since the superuser may write any file.
bool IsReadOnlyFile(const std::filesystem::path& path, const struct stat& status) {
  if ((status.st_mode & S_IWUSR) == 0) return true;
  return ::geteuid() != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

std::wstring DecodeUtf16(const std::string& b, size_t start, bool bigEndian) {
  std::u16string units;
  for (size_t i = start; i + 1 < b.size(); i += 2) {
    auto lo = static_cast<uint8_t>(b[i]), hi = static_cast<uint8_t>(b[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (lo << 8) | hi : (hi << 8) | lo));
  }
  return FromUtf16(units);
}

std::wstring DecodeUtf32(const std::string& b, size_t start, bool bigEndian) {
  std::wstring text;
  for (size_t i = start; i + 3 < b.size(); i += 4) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t byte = static_cast<uint8_t>(b[i + (bigEndian ? k : 3 - k)]);
      v = (v << 8) | byte;
    }
    text.push_back(v <= 0x10FFFF ? static_cast<wchar_t>(v) : L'\xFFFD');
  }
  return text;
}

std::wstring DecodeText(const std::string& b) {
  auto starts = [&](const char* bom, size_t n) { return b.size() >= n && std::memcmp(b.data(), bom, n) == 0; };
  if (starts("\x00\x00\xFE\xFF", 4)) return DecodeUtf32(b, 4, true);
  if (starts("\xFF\xFE\x00\x00", 4)) return DecodeUtf32(b, 4, false);
  if (starts("\xEF\xBB\xBF", 3)) return FromUtf8(std::string_view(b).substr(3));
  if (starts("\xFE\xFF", 2)) return DecodeUtf16(b, 2, true);
  if (starts("\xFF\xFE", 2)) return DecodeUtf16(b, 2, false);
  if (auto utf8 = FromUtf8Strict(b)) return *utf8;
  std::wstring latin1;
  latin1.reserve(b.size());
  for (char c : b) latin1.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
  return latin1;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) { return ToLower(a) == ToLower(b); }

// The whole text must be a decimal integer.
bool ParseNumber(const std::wstring& text, int& value) {
  if (text.empty()) return false;
  auto v = ParseInt64(ToUtf8(text));
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
  value = static_cast<int>(*v);
  return true;
}

void StoreVolume(const std::wstring& value, int* place) {
  int v = 0;
  if (place && ParseNumber(value, v) && v >= 0 && v <= 100) *place = v;
}

void StoreYesNo(const std::wstring& value, bool* place) {
  if (!place) return;
  if (EqualsNoCase(value, L"Yes")) *place = true;
  else if (EqualsNoCase(value, L"No")) *place = false;
}

}  // namespace

std::vector<TTextLine> DecodeTextLinesWithEnds(const std::string& bytes) {
  std::wstring text = DecodeText(bytes);
  std::vector<TTextLine> lines;
  TTextLine line;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      line.end = c == L'\n' ? "\n" : "\r";
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
        line.end = "\r\n";
        ++i;
      }
      lines.push_back(std::move(line));
      line = TTextLine();
    } else {
      line.text.push_back(c);
    }
  }
  if (!line.text.empty()) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::wstring> DecodeTextLines(const std::string& bytes) {
  std::vector<std::wstring> lines;
  for (TTextLine& line : DecodeTextLinesWithEnds(bytes)) lines.push_back(std::move(line.text));
  return lines;
}

bool LoadConfigFile(const std::wstring& path, const TConfigPlaces& p) {
  std::string bytes;
  switch (ReadConfigBytes(PathBytesFromWide(path), bytes)) {
    case TConfigRead::kRead: break;
    case TConfigRead::kUnreadable: KES_LOG_MESSAGE("No config.ini in %s", path); return false;
    case TConfigRead::kTooLarge:
      KES_LOG_WARNING("%s is larger than 1 MiB: it is not read, the settings keep their values", path);
      return false;
  }
  bool notUnderstood = false;
  for (const std::wstring& line : DecodeTextLines(bytes)) {
    if (line.empty() || line[0] == L'\'' || line[0] == L'#') continue;
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) {
      notUnderstood = true;
      continue;
    }
    size_t keyEnd = line.find_first_of(L" =");
    // Keys are compared in lower case, the line's key lowered once.
    const std::wstring key = ToLower(std::wstring_view(line).substr(0, keyEnd));
    size_t vs = line.find_first_not_of(L' ', eq + 1);
    std::wstring value;
    if (vs != std::wstring::npos) {
      size_t ve = line.find(L' ', vs);
      value = line.substr(vs, ve == std::wstring::npos ? std::wstring::npos : ve - vs);
    }

    if (key == L"language") {
      if (p.language) *p.language = value;
    } else if (key == L"file") {
      if (!p.gameFile) continue;
      size_t q = line.find(L'"');
      if (q != std::wstring::npos) {
        size_t q2 = line.find(L'"', q + 1);
        *p.gameFile = line.substr(q + 1, q2 == std::wstring::npos ? std::wstring::npos : q2 - q - 1);
      } else {
        *p.gameFile = value;
      }
    } else if (key == L"musicvolume") {
      StoreVolume(value, p.musicVolume);
    } else if (key == L"soundvolume") {
      StoreVolume(value, p.soundVolume);
    } else if (key == L"speechvolume") {
      StoreVolume(value, p.speechVolume);
    } else if (key == L"movievolume") {
      StoreVolume(value, p.movieVolume);
    } else if (key == L"globalvolume") {
      StoreVolume(value, p.globalVolume);
    } else if (key == L"fullscreen") {
      StoreYesNo(value, p.fullscreen);
    } else if (key == L"resizeable") {
      StoreYesNo(value, p.resizable);
    } else if (key == L"intro") {
      StoreYesNo(value, p.intro);
    } else if (key == L"resolution") {
      if (!p.resolutionMode || !p.windowSize) continue;
      if (EqualsNoCase(value, L"Desktop")) *p.resolutionMode = 2;
      else if (EqualsNoCase(value, L"Game")) *p.resolutionMode = 0;
      else if (EqualsNoCase(value, L"Auto")) *p.resolutionMode = 1;
      else if (ParseSizeString(value, p.windowSize[0], p.windowSize[1])) *p.resolutionMode = 3;
      else KES_LOG_WARNING("Invalid value for parameter Resolution in config file.");
    } else if (key == L"usetexturecompression") {
      if (!p.textureCompression) continue;
      if (EqualsNoCase(value, L"Enabled")) *p.textureCompression = true;
      else if (EqualsNoCase(value, L"Disabled")) *p.textureCompression = false;
    } else if (key == L"usetextureforwidescreen") {
      StoreYesNo(value, p.textureForWidescreen);
    } else if (key == L"brightness") {
      if (!p.brightness) continue;
      int v = 0;
      if (ParseNumber(value, v) && v >= 0 && v <= 100) *p.brightness = v;
      else KES_LOG_WARNING("Invalid value for parameter Brightness in config file.");
    } else if (key == L"loglevel") {
      if (!p.logLevel) continue;
      if (EqualsNoCase(value, L"Error")) *p.logLevel = kLogError;
      else if (EqualsNoCase(value, L"Warning")) *p.logLevel = kLogWarning;
      else if (EqualsNoCase(value, L"Info")) *p.logLevel = kLogInfo;
      else KES_LOG_WARNING("Invalid value for parameter LogLevel in config file.");
    } else {
      notUnderstood = true;
    }
  }
  return notUnderstood;
}

void WriteVolume(int music, int sound, int speech, int movie, int global) {
  WriteVolumeTo(TStandardPaths().GetConfigDir(), music, sound, speech, movie, global);
}

bool WriteVolumeTo(const std::wstring& folder, int music, int sound, int speech, int movie, int global) {
  namespace fs = std::filesystem;
  const std::string dir = PathBytesFromWide(folder);
  bool linked = false;
  const fs::path iniPath = FollowConfigLinks(dir + "config.ini", linked);
  if (iniPath.empty()) {
    KES_LOG_ERROR("Volumes not written: the symbolic links of %sconfig.ini do not end in a file", dir);
    return false;
  }
  std::error_code ec;

  std::string bytes;
  struct stat old {};
  const bool hadFile = ::stat(iniPath.c_str(), &old) == 0;
  if (!fs::exists(iniPath, ec)) {
    if (!fs::is_directory(dir, ec)) {
      fs::create_directories(dir, ec);
      if (!fs::is_directory(dir, ec)) KES_LOG_ERROR("cannot create directory (%s) for logfile", folder);
    }
  } else {
    switch (ReadConfigBytes(iniPath.string(), bytes)) {
      case TConfigRead::kRead: break;
      case TConfigRead::kUnreadable:
        KES_LOG_ERROR("Volumes not written: cannot read %s", iniPath.string());
        return false;
      case TConfigRead::kTooLarge:
        KES_LOG_ERROR("Volumes not written: %s is larger than 1 MiB", iniPath.string());
        return false;
    }
    if (hadFile && IsReadOnlyFile(iniPath, old)) {
      KES_LOG_WARNING("Volumes not written: %s is read-only", iniPath.string());
      return false;
    }
  }

  static const char* const kVolumeKeys[] = {"musicvolume", "soundvolume", "speechvolume", "movievolume",
                                            "globalvolume"};
  // Every kept line keeps its own line end, so that a file the reader takes stays one it takes
  // (LF lines turned into CR LF would grow it); the volume lines, and a last line that had none,
  // end as the file's first line does, with CR LF in a file that has no line end.
  const std::vector<TTextLine> lines = DecodeTextLinesWithEnds(bytes);
  std::string lineEnd = "\r\n";
  for (const TTextLine& line : lines) {
    if (!line.end.empty()) {
      lineEnd = line.end;
      break;
    }
  }
  std::string out;
  for (const TTextLine& line : lines) {
    std::string text = ToUtf8(line.text);
    std::string lower = AsciiLower(text);
    bool isVolume = false;
    for (const char* k : kVolumeKeys) isVolume = isVolume || lower.rfind(k, 0) == 0;
    if (isVolume) continue;
    out += text + (line.end.empty() ? lineEnd : line.end);
  }
  out += KesFormat("MusicVolume = %d", music) + lineEnd;
  out += KesFormat("SoundVolume = %d", sound) + lineEnd;
  out += KesFormat("SpeechVolume = %d", speech) + lineEnd;
  out += KesFormat("MovieVolume = %d", movie) + lineEnd;
  out += KesFormat("GlobalVolume = %d", global) + lineEnd;
  // A file the reader takes must stay one it takes: one that would grow beyond its limit (longer
  // volume lines, or text that takes more bytes in UTF-8 than in its own encoding) is left alone.
  if (out.size() > kMaxConfigFileBytes) {
    KES_LOG_WARNING("Volumes not written: %s would grow larger than 1 MiB", iniPath.string());
    return false;
  }

  // The new text goes to a new file beside the one it replaces, made exclusively, so that nothing
  // that stood under its name is written through (a link to another file, a second name of one).
  // In the player's own folder that is config.tmp: whatever stands there (a leftover one from an
  // interrupted write, or anything planted) is unlinked first, never followed; beside a linked
  // file elsewhere it is a new file of a name nothing else uses. The text is written through a
  // descriptor of the file made here, never through a name opened again (by then another file may
  // stand under it); the file is checked and renamed in the folder where it was made, and goes,
  // unless it replaced the file, whichever way this ends.
  TSiblingFile sibling;
  if (!PlatformCreateSiblingFile(iniPath, sibling, linked ? std::string() : std::string("config.tmp"))) {
    if (linked)
      KES_LOG_ERROR("Volumes not written: cannot create a file beside %s (%s)", iniPath.string(), std::strerror(errno));
    else
      KES_LOG_ERROR("Volumes not written: cannot create %sconfig.tmp (%s)", dir, std::strerror(errno));
    return false;
  }
  const std::string tmpPath = sibling.GetPath().string();
  const int fd = sibling.DuplicateDescriptor();
  if (fd < 0) {
    KES_LOG_ERROR("Volumes not written: cannot create %s (%s)", tmpPath, std::strerror(errno));
    return false;
  }
  // Its name is put in config.ini's place only while it still names the file made here (as the
  // file is closed): whatever was put under it since stays where it is.
  bool stillNamed = false;
  auto closeMade = [&] {
    const int error = errno;  // the failed write's, for its message
    stillNamed = sibling.IsStillNamed();
    errno = error;
    return ::close(fd) == 0;
  };
  // Where a config.ini stood, only the player can open the new file while it is written; a
  // config.ini it may not write is left alone before the first byte.
  if (!sibling.MayWriteTarget()) {
    KES_LOG_ERROR("Volumes not written: cannot write %s (%s)", iniPath.string(), std::strerror(errno));
    closeMade();
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (!ok) {
    KES_LOG_ERROR("Volumes not written: cannot write %s (%s)", tmpPath, std::strerror(errno));
    closeMade();
    return false;
  }
  // Every byte is on disk: a file readable by its user alone stays so, as the new one is given the
  // old one's owner, group and then ACL and mode (a new config.ini keeps what it was made with, as
  // any new file made there).
  if (!sibling.TakeTargetsOwnerAndMode()) {
    KES_LOG_ERROR("Volumes not written: cannot give %s the owner, ACL and mode of %s (%s)", tmpPath, iniPath.string(),
                  std::strerror(errno));
    closeMade();
    return false;
  }
  if (!closeMade()) {
    KES_LOG_ERROR("Volumes not written: cannot write %s (%s)", tmpPath, std::strerror(errno));
    return false;
  }
  if (!stillNamed) {
    KES_LOG_ERROR("Volumes not written: %s was replaced by another file while it was written", tmpPath);
    return false;
  }
  if (!sibling.ReplaceTarget()) {
    KES_LOG_ERROR("Volumes not written: cannot replace %s (%s)", iniPath.string(), std::strerror(errno));
    return false;
  }
  return true;
}

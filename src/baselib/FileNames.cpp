#include "baselib/FileNames.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "baselib/StringConv.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

fs::path PathFromWide(std::wstring_view name) { return fs::path(EncodeBytes(name)); }

std::wstring WideFromPath(const fs::path& path) { return DecodeBytes(path.native()); }

std::string PathBytesFromWide(std::wstring_view name) { return EncodeBytes(name); }

std::wstring WideFromPathBytes(std::string_view bytes) { return DecodeBytes(bytes); }

std::string PathText(const fs::path& path) { return ToUtf8(FromUtf8(path.native())); }

namespace {

size_t NamePartStart(std::wstring_view fileName) {
  const size_t sep = fileName.find_last_of(L"/\\");
  return sep == std::wstring_view::npos ? 0 : sep + 1;
}

// Position of the extension's dot, npos when there is none.
size_t ExtensionDot(std::wstring_view fileName) {
  const size_t start = NamePartStart(fileName);
  const size_t dot = fileName.rfind(L'.');
  if (dot == std::wstring_view::npos || dot <= start) return std::wstring_view::npos;
  return dot;
}

}  // namespace

std::wstring GetFileNamePart(std::wstring_view fileName) {
  return std::wstring(fileName.substr(NamePartStart(fileName)));
}

std::wstring GetNameWithoutExtension(std::wstring_view fileName) {
  const size_t start = NamePartStart(fileName);
  const size_t dot = ExtensionDot(fileName);
  return std::wstring(fileName.substr(start, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - start));
}

std::wstring GetFileExtension(std::wstring_view fileName) {
  const size_t dot = ExtensionDot(fileName);
  return dot == std::wstring_view::npos ? std::wstring() : std::wstring(fileName.substr(dot + 1));
}

std::wstring ReplaceFileExtension(std::wstring_view fileName, std::wstring_view extension) {
  const size_t dot = ExtensionDot(fileName);
  std::wstring out(fileName.substr(0, dot));
  if (!extension.empty()) {
    out += L'.';
    out += extension;
  }
  return out;
}

fs::path ResolveExistingPath(const fs::path& path) {
  std::error_code ec;
  if (path.empty() || fs::exists(fs::symlink_status(path, ec))) return path;

  // Walk the components, keeping each one that exists and otherwise looking for a folder entry
  // whose name matches without regard to case.
  std::string text = path.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path split(text);
  // The process's temporary files are its own, named exactly: under the name of its temporary
  // folder in other letters stands whatever someone else put there.
  if (PlatformIsTempFolderName(split)) return path;
  fs::path current;
  // A folder on the way that the system will not search (no right to enter or list it, a loop of
  // symbolic links, a name longer than it allows): the components found so far and the rest as
  // given, so that whoever uses the path meets the system's own error there, not a missing file.
  const auto unsearchable = [&](fs::path::const_iterator from) {
    fs::path out = current;
    for (; from != split.end(); ++from) out /= *from;
    return out;
  };
  bool first = true;
  for (auto at = split.begin(); at != split.end(); ++at) {
    const fs::path& part = *at;
    if (first && split.has_root_directory() && part == split.root_directory()) {
      current = part;
      first = false;
      continue;
    }
    first = false;
    if (part.empty()) continue;
    const fs::path exact = current / part;
    const fs::file_status status = fs::symlink_status(exact, ec);
    if (part == "." || part == ".." || fs::exists(status)) {
      current = exact;
      continue;
    }
    // A name that is not there (also under a file) is looked up below; any other failure is the
    // system's refusal to search the folder.
    if (status.type() != fs::file_type::not_found) return unsearchable(at);
    const std::wstring wanted = ToLower(WideFromPath(part));
    std::vector<fs::path> matches;
    const fs::path folder = current.empty() ? fs::path(".") : current;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path name = it->path().filename();
      if (ToLower(WideFromPath(name)) == wanted) matches.push_back(name);
    }
    if (ec) return unsearchable(at);
    if (matches.empty()) return path;
    std::sort(matches.begin(), matches.end());  // the same answer on every run
    current = current / matches.front();
  }
  // A trailing "/" asks for a folder: it stays, so that a file named with one is not taken for it.
  if (!split.has_filename() && current.has_filename()) current /= "";
  return current;
}

bool IsNonRegularFile(const fs::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(ResolveExistingPath(path), ec);
  return !ec && fs::exists(status) && !fs::is_regular_file(status);
}

std::wstring SafeBaseName(std::wstring_view name) {
  std::wstring base = GetFileNamePart(name);
  base.erase(std::remove(base.begin(), base.end(), L'\0'), base.end());
  if (base.empty() || base == L"." || base == L"..") return L"file";
  return base;
}

// kestool container list, container extract, container pack: inspect and make game data
// containers. Without --password the game-data password setting is used.
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/EntryContent.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "tools/kestool/Tool.h"

namespace {

// Removes --password and its value from args, so a command must call this before counting its
// positional words. Without the option, the game-data password setting is returned.
std::wstring TakePassword(TToolArgs& args) {
  std::string password;
  if (TakeOption(args, "--password", password)) return FromUtf8(password);
  return GetGameDataPassword();
}

bool OpenContainer(const std::string& fileName, const std::wstring& password, TComposedFile& container) {
  return container.Open(std::filesystem::path(fileName), password, -1);
}

// Every flag bit that container pack accepts; a FLAGS value with any other bit set is refused
// there.
constexpr int32_t kKnownFlags = kEntryCompressed | kEntryScrambled | kEntryHeaderScrambled |
                                kEntryPngHeaderScrambled | kEntryChunkCompressed;

}  // namespace

KESTOOL_COMMAND(CmdContainerList, "container list", "FILE [--password P]",
                "'entries N', then INDEX OFFSET STORED RAW FLAGS per entry (OFFSET: file offset)") {
  // A copy, because TakeOption erases the option words it finds.
  TToolArgs rest = args;
  const std::wstring password = TakePassword(rest);
  if (rest.size() != 1) return ToolFail("usage: kestool container list FILE [--password P]");
  TComposedFile container;
  if (!OpenContainer(rest[0], password, container)) return ToolFail("cannot read container " + rest[0]);
  std::printf("entries %d\n", container.GetEntryCount());
  for (int32_t i = 0; i < container.GetEntryCount(); ++i) {
    const TComposedFileEntry* e = container.GetEntry(i);
    // FLAGS is printed in hex with at least two digits, e.g. 0x05.
    std::printf("%d %lld %d %d 0x%02x\n", i, static_cast<long long>(e->offset), e->storedSize, e->rawSize,
                static_cast<unsigned>(e->flags));
  }
  // The exit status reports whether buffered output reached standard output, so a write error
  // while flushing gives 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

KESTOOL_COMMAND(CmdContainerExtract, "container extract", "FILE INDEX [--password P] [--name NAME]",
                "entry INDEX as it was added, to standard output (NAME keys a scrambled PNG header)") {
  TToolArgs rest = args;
  const std::wstring password = TakePassword(rest);
  std::string name;
  const bool named = TakeOption(rest, "--name", name);
  long long index = 0;
  if (rest.size() != 2) return ToolFail("usage: kestool container extract FILE INDEX [--password P] [--name NAME]");
  // The check against INT32_MAX keeps the int32_t casts below exact. The upper bound against the
  // entry count follows once the container is open.
  if (!ParseToolInt(rest[1], index) || index < 0 || index > INT32_MAX) return ToolFail("INDEX must be a whole number");
  TComposedFile container;
  if (!OpenContainer(rest[0], password, container)) return ToolFail("cannot read container " + rest[0]);
  // index is at least 0 here, so this one comparison rules out every missing entry.
  if (index >= container.GetEntryCount())
    return ToolFail("no entry " + rest[1] + " (the container has " + std::to_string(container.GetEntryCount()) + ")");
  const TComposedFileEntry* entry = container.GetEntry(static_cast<int32_t>(index));
  // Only an entry stored without either compression flag needs --name for its scrambled picture
  // header; a compressed entry is opened without one.
  const bool plain = (entry->flags & (kEntryCompressed | kEntryChunkCompressed)) == 0;
  if (plain && (entry->flags & kEntryPngHeaderScrambled) && !named)
    return ToolFail("entry " + rest[1] + " has a picture header keyed by its file name: give --name NAME");
  TFile file;
  if (!container.OpenEntry(file, FromUtf8(name), static_cast<int32_t>(index)))
    return ToolFail("cannot read entry " + rest[1]);
  TMemoryBuffer content;
  if (!ReadEntryContent(file, content)) return ToolFail("cannot decode entry " + rest[1]);
  // An empty entry skips fwrite and writes nothing.
  if (content.GetSize() && std::fwrite(content.GetData(), 1, content.GetSize(), stdout) != content.GetSize())
    return ToolFail("cannot write to standard output");
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write to standard output");
}

KESTOOL_COMMAND(CmdContainerPack, "container pack", "OUT [--password P] [--prefix FILE] FLAGS:PATH ...",
                "write a container with one entry per PATH, in order, stored with FLAGS (hex or decimal)") {
  TToolArgs rest = args;
  const std::wstring password = TakePassword(rest);
  std::string prefix;
  const bool hasPrefix = TakeOption(rest, "--prefix", prefix);
  // rest[0] is OUT, so at least one FLAGS:PATH must follow it.
  if (rest.size() < 2) return ToolFail("usage: kestool container pack OUT [--password P] [--prefix FILE] FLAGS:PATH ...");
  TComposedFile container;
  // A container that keeps the name it is given (no extension is forced on it).
  container.Reset(-1, kContainerSavegame, true);
  if (hasPrefix) container.SetPrefixFile(std::filesystem::path(prefix));
  for (size_t i = 1; i < rest.size(); ++i) {
    const std::string& item = rest[i];
    const size_t colon = item.find(':');
    long long flags = 0;
    // The split is at the first colon, so PATH may itself contain colons. FLAGS goes through
    // ParseToolInt, so '0x5:a.png' and '5:a.png' give the same flags.
    if (colon == std::string::npos || !ParseToolInt(item.substr(0, colon), flags) || flags < 0 ||
        (flags & ~static_cast<long long>(kKnownFlags)) != 0)
      return ToolFail("'" + item + "' is not FLAGS:PATH with FLAGS made of 0x1, 0x2, 0x4, 0x8 and 0x10");
    TComposedNameMap names;  // one entry per PATH, also when a path repeats
    std::wstring entryName;
    if (!container.AddFile(WideFromPathBytes(item.substr(colon + 1)), entryName, names, static_cast<int32_t>(flags)))
      return ToolFail("cannot add " + item.substr(colon + 1));
  }
  // OUT is written only after every entry has been added, so a bad item ends the command before
  // anything is written to OUT.
  if (!container.WriteToDisk(std::filesystem::path(rest[0]), password)) return ToolFail("cannot write " + rest[0]);
  return 0;
}

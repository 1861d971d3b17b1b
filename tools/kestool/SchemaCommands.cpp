// kestool schema: the tables of the game schema with the number of field descriptors that the
// registration for a file of data version V keeps, out of all the descriptors of each group.
#include <cstdio>
#include <string>

#include "baselib/StringConv.h"
#include "kstables/GameSchema.h"
#include "tools/kestool/Tool.h"

namespace {

struct TGroupCount {
  size_t accepted = 0;
  size_t total = 0;
};

TGroupCount CountGroup(const TSchemaGroupInfo& info) {
  return TGroupCount{info.typeGroup().GetFields().size(), info.fields().size()};
}

}  // namespace

KESTOOL_COMMAND(CmdSchema, "schema", "[--version V]",
                "tables of the game schema: id, name, descriptors registered for a file of version V (default 178)/all") {
  TToolArgs rest = args;
  std::string versionText;
  long long version = kGameDataVersion;
  if (TakeOption(rest, "--version", versionText)) {
    if (!ParseToolInt(versionText, version) || version < 1 || version > kGameDataVersion)
      return ToolFail("--version must be a data version from 1 to " + std::to_string(kGameDataVersion));
  }
  if (!rest.empty()) return ToolFail("usage: kestool schema [--version V]");

  // The same pass that a reader runs before reading a file of that version.
  RegisterGameSchema(static_cast<int>(version));
  TGroupCount sum;
  auto print = [&](const char* id, const TSchemaGroupInfo& info) {
    const TGroupCount count = CountGroup(info);
    std::printf("%s %s %zu/%zu\n", id, ToUtf8(info.name).c_str(), count.accepted, count.total);
    sum.accepted += count.accepted;
    sum.total += count.total;
  };
  // The game object first, then the tables by id, then the clipboard database's root.
  const TSchemaGroupInfo* clipboard = nullptr;
  for (TTableId id = eGame; id < kGameTableCount; ++id) {
    for (const TSchemaGroupInfo& info : GetSchemaGroups()) {
      if (info.tableId != id) continue;
      if (&info.typeGroup() == &GetClipboardTypeGroup()) {
        clipboard = &info;
        continue;
      }
      print(std::to_string(id).c_str(), info);
    }
  }
  if (clipboard) print("-", *clipboard);
  std::printf("total %zu/%zu\n", sum.accepted, sum.total);
  return 0;
}

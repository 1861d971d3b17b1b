// kestool project new, convert and stats: write a fresh game project, convert between project XML
// (".ked") and the binary form (".keb"), and count the objects of a project. Input may be a
// project file or a game data container, whose last entry is the project.
#include <cstdio>
#include <filesystem>
#include <string>

#include "baselib/Log.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"
#include "tools/kestool/ProjectInput.h"
#include "tools/kestool/Tool.h"

namespace {

// Writes the database in the form OUT's extension names.
int WriteProject(TKestruneGame& database, const std::string& output) {
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(output));
  const std::filesystem::path cwd = std::filesystem::current_path();
  const bool ok = database.SaveDataGame(path, nullptr);
  std::error_code ec;
  std::filesystem::current_path(cwd, ec);  // the save makes the project's folder current
  if (!ok) return ToolFail("cannot write " + output);
  return 0;
}

}  // namespace

KESTOOL_COMMAND(CmdProjectNew, "project new", "OUT",
                "write a fresh game project (data version 178); OUT.keb binary, otherwise XML") {
  if (args.size() != 1) return ToolFail("usage: kestool project new OUT");
  TKestruneGame database;
  return WriteProject(database, args[0]);
}

KESTOOL_COMMAND(CmdProjectConvert, "project convert", "IN OUT [--password P]",
                "read a project (.ked, .keb or a container's last entry; P defaults to the game data password) and write it as OUT's extension names") {
  TToolArgs rest = args;
  std::string password;
  TakeOption(rest, "--password", password);
  if (rest.size() != 2) return ToolFail("usage: kestool project convert IN OUT [--password P]");
  TKestruneGame database;
  std::string error;
  if (!LoadProjectInput(database, rest[0], FromUtf8(password), error)) return ToolFail(error);
  return WriteProject(database, rest[1]);
}

KESTOOL_COMMAND(CmdProjectStats, "project stats", "IN [--password P]",
                "one line per non-empty table (NAME COUNT), then the number of objects") {
  TToolArgs rest = args;
  std::string password;
  TakeOption(rest, "--password", password);
  if (rest.size() != 1) return ToolFail("usage: kestool project stats IN [--password P]");
  TKestruneGame database;
  std::string error;
  if (!LoadProjectInput(database, rest[0], FromUtf8(password), error)) return ToolFail(error);
  long long total = 0;
  for (TTable* table : database.GetTablesInOrder()) {
    const int count = table->GetObjectCount();
    if (count == 0) continue;
    std::printf("%s %d\n", ToUtf8(database.GetTableNamePlural(table->GetTableId())).c_str(), count);
    total += count;
  }
  std::printf("objects %lld\n", total);
  return 0;
}

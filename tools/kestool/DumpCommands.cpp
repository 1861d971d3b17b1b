// kestool dump scenes, characters, conditions and values: load a game (a project file or a game
// data container, whose last entry is the project) and print the developer console's listing of
// the table, one line each.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "kstables/KestruneGame.h"
#include "kstables/TableDumps.h"
#include "tools/kestool/ProjectInput.h"
#include "tools/kestool/Tool.h"

namespace {

using TDumpFunction = void (*)(std::vector<std::wstring>&, const TKestrune&);

int RunDump(const TToolArgs& args, const char* table, TDumpFunction dump) {
  TToolArgs rest = args;
  std::string password;
  TakeOption(rest, "--password", password);
  if (rest.size() != 1) return ToolFail(std::string("usage: kestool dump ") + table + " IN [--password P]");
  TKestruneGame database;
  std::string error;
  if (!LoadProjectInput(database, rest[0], FromUtf8(password), error)) return ToolFail(error);
  std::vector<std::wstring> lines;
  dump(lines, database);
  for (const std::wstring& line : lines) std::printf("%s\n", ToUtf8(line).c_str());
  return 0;
}

}  // namespace

KESTOOL_COMMAND(CmdDumpScenes, "dump scenes", "IN [--password P]", "the console's listing of the game's scenes") {
  return RunDump(args, "scenes", DumpScenes);
}

KESTOOL_COMMAND(CmdDumpCharacters, "dump characters", "IN [--password P]",
                "the console's listing of the game's characters") {
  return RunDump(args, "characters", DumpCharacters);
}

KESTOOL_COMMAND(CmdDumpConditions, "dump conditions", "IN [--password P]",
                "the console's listing of the game's conditions") {
  return RunDump(args, "conditions", DumpConditions);
}

KESTOOL_COMMAND(CmdDumpValues, "dump values", "IN [--password P]", "the console's listing of the game's values") {
  return RunDump(args, "values", DumpValues);
}

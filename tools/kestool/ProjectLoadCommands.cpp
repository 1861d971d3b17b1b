// kestool project load: reads a game the way the player does (the pre-load of the project data,
// then the completing read with the version upgrade and the repairs) and reports the data
// version it came from and the number of objects; optionally writes the upgraded project.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"
#include "tools/kestool/ProjectInput.h"
#include "tools/kestool/Tool.h"

KESTOOL_COMMAND(CmdProjectLoad, "project load", "IN [--write OUT] [--password P]",
                "load IN as the player does (upgrade and repairs included); print its version and objects") {
  TToolArgs rest = args;
  std::string output;
  const bool write = TakeOption(rest, "--write", output);
  std::string passwordText;
  TakeOption(rest, "--password", passwordText);
  if (rest.size() != 1 || (write && output.empty()))
    return ToolFail("usage: kestool project load IN [--write OUT] [--password P]");

  std::filesystem::path name;
  std::wstring password;
  std::string error;
  if (!ResolveProjectInput(rest[0], FromUtf8(passwordText), name, password, error))
    return ToolFail(error);

  TKestruneGame database;
  int32_t version = -1;
  if (!database.Load(name, password, kLoadProject, kLoadPreLoad, &version, nullptr, nullptr))
    return ToolFail("cannot read the project data of " + rest[0]);
  if (!database.LoadGame(name, password, kLoadCompletion, false, nullptr, nullptr))
    return ToolFail("cannot load the game in " + rest[0] + " (see the messages above)");

  long long objects = 0;
  for (const TTable* table : database.GetTablesInOrder()) objects += table->GetObjectCount();
  std::printf("version %d -> %d\n", version, kGameDataVersion);
  std::printf("objects %lld\n", objects);
  std::fflush(stdout);

  if (write) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::absolute(std::filesystem::path(output), ec);
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    const bool saved = database.SaveDataGame(target, nullptr);
    std::filesystem::current_path(cwd, ec);  // the save makes the project's folder current
    if (!saved) return ToolFail("cannot write " + output);
  }
  return 0;
}

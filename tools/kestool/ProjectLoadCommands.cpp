// kestool project load: reads a game the way the player does (the pre-load of the project data,
// then the completing read with the version upgrade and the repairs) and reports the data
// version it came from and the number of objects; optionally writes the upgraded project.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"
#include "tools/kestool/Tool.h"

namespace {

// The name under which the player reads the project data of IN: a container's last entry (the
// container's full path followed by "#k#-01#NNNNN#"), or the project file's full path.
bool ProjectDataName(const std::filesystem::path& path, const std::wstring& password, std::filesystem::path& name,
                     std::string& error) {
  if (!TComposedFileManager::IsContainerFile(path)) {
    name = path;
    return true;
  }
  if (!TComposedFileManager::OpenGameContainer(path, password)) {
    error = "is not a readable game data container";
    return false;
  }
  const int32_t count = TComposedFileManager::GetGameContainer().GetEntryCount();
  const int32_t last = count > 0 ? count - 1 : 0;
  name = path;
  name += PathFromWide(FromUtf8(KesFormat("#k#-01#%05d#", last)));
  return true;
}

}  // namespace

KESTOOL_COMMAND(CmdProjectLoad, "project load", "IN [--write OUT] [--password P]",
                "load IN as the player does (upgrade and repairs included); print its version and objects") {
  TToolArgs rest = args;
  std::string output;
  const bool write = TakeOption(rest, "--write", output);
  std::string passwordText;
  const bool hasPassword = TakeOption(rest, "--password", passwordText);
  if (rest.size() != 1 || (write && output.empty()))
    return ToolFail("usage: kestool project load IN [--write OUT] [--password P]");

  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(rest[0]), ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) return ToolFail("cannot open " + rest[0]);
  const bool container = TComposedFileManager::IsContainerFile(path);
  // Container games are read with the game data password; plain project files need none.
  const std::wstring password = hasPassword ? FromUtf8(passwordText) : (container ? GetGameDataPassword() : L"");
  std::filesystem::path name;
  std::string error;
  if (!ProjectDataName(path, password, name, error)) return ToolFail(rest[0] + " " + error);

  TKestruneGame database;
  int32_t version = -1;
  if (!database.Load(name, password, 0, 0, &version, nullptr, nullptr))
    return ToolFail("cannot read the project data of " + rest[0]);
  if (!database.LoadGame(name, password, 1, false, nullptr, nullptr))
    return ToolFail("cannot load the game in " + rest[0] + " (see the messages above)");

  long long objects = 0;
  for (const TTable* table : database.GetTablesInOrder()) objects += table->GetObjectCount();
  std::printf("version %d -> %d\n", version, kGameDataVersion);
  std::printf("objects %lld\n", objects);
  std::fflush(stdout);

  if (write) {
    const std::filesystem::path target = std::filesystem::absolute(std::filesystem::path(output), ec);
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    const bool saved = database.SaveDataGame(target, nullptr);
    std::filesystem::current_path(cwd, ec);  // the save makes the project's folder current
    if (!saved) return ToolFail("cannot write " + output);
  }
  return 0;
}

/*
 * Turns kestool's IN argument into the name the project reader takes, and then loads it.
 * ResolveProjectInput makes IN absolute and keeps it when it is a plain file. For a container, it
 * opens the container with the given password, or the game data password when none is given, and
 * names the container's last entry. LoadProjectInput calls it before a full read, so the name it
 * loads under a container is an entry of the container opened just before.
 */
#include "tools/kestool/ProjectInput.h"

#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Passwords.h"
#include "kstables/KestruneGame.h"

bool ResolveProjectInput(const std::string& input, const std::wstring& givenPassword, std::filesystem::path& name,
                         std::wstring& password, std::string& error) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(input), ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    error = "cannot open " + input;
    return false;
  }
  password = givenPassword;
  name = path;
  if (!TComposedFileManager::IsContainerFile(path)) return true;
  if (password.empty()) password = GetGameDataPassword();
  if (!TComposedFileManager::OpenGameContainer(path, password)) {
    error = input + " is not a readable game data container";
    return false;
  }
  TComposedFile& container = TComposedFileManager::GetGameContainer();
  if (container.GetEntryCount() < 1) {
    error = input + " holds no entries";
    return false;
  }
  // With N entries the project is entry N-1. For example, a container of three entries gives entry
  // 2, named with the "ked" extension.
  name = PathFromWide(container.GetEntryName(L"ked", container.GetEntryCount() - 1));
  return true;
}

bool LoadProjectInput(TKestruneGame& database, const std::string& input, const std::wstring& givenPassword,
                      std::string& error) {
  std::filesystem::path name;
  std::wstring password;
  if (!ResolveProjectInput(input, givenPassword, name, password, error)) return false;
  if (!database.Load(name, password, kLoadProject, kLoadFull, nullptr, nullptr, nullptr)) {
    error = "cannot read the project in " + input;
    return false;
  }
  return true;
}

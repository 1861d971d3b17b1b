#include "tools/kestool/ProjectInput.h"

#include <filesystem>
#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "kstables/KestruneGame.h"

bool LoadProjectInput(TKestruneGame& database, const std::string& input, const std::wstring& givenPassword,
                      std::string& error) {
  std::wstring password = givenPassword;
  std::error_code ec;
  const std::filesystem::path path(input);
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "cannot open " + input;
    return false;
  }
  std::wstring name = FromUtf8(input);
  if (TComposedFileManager::IsContainerFile(path)) {
    // Without --password a container is read with the game data password setting.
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
    name = container.GetEntryName(L"ked", container.GetEntryCount() - 1);
  }
  if (!database.Load(std::filesystem::path(name), password, 0, 2, nullptr, nullptr, nullptr)) {
    error = "cannot read the project in " + input;
    return false;
  }
  return true;
}

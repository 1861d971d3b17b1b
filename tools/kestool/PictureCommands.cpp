// kestool picture convert: decode a picture file or a container entry as the player does (its
// codec choice, its readers, an undefined transparency mode becoming alpha) and write the result
// with the player's PNG writer.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "graphicslib/PictureIO.h"
#include "tools/kestool/Tool.h"

namespace {

// "CONTAINER:INDEX" when IN is no file of its own but names one before its last colon.
bool SplitEntry(const std::string& in, std::string& container, long long& index) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(in), ec)) return false;
  const size_t colon = in.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  container = in.substr(0, colon);
  return ParseToolInt(in.substr(colon + 1), index);
}

}  // namespace

KESTOOL_COMMAND(CmdPictureConvert, "picture convert", "IN OUT.png [--password P] [--name NAME]",
                "decode IN (a file, or CONTAINER:INDEX with NAME the entry's file name) as the player does and "
                "write OUT with its PNG writer") {
  TToolArgs rest = args;
  std::string password8, name8;
  const bool hasPassword = TakeOption(rest, "--password", password8);
  const bool named = TakeOption(rest, "--name", name8);
  if (rest.size() != 2) return ToolFail("usage: kestool picture convert IN OUT.png [--password P] [--name NAME]");
  const std::string& in = rest[0];
  const std::string& out = rest[1];

  std::wstring pictureName = WideFromPathBytes(in);
  std::string container;
  long long index = -1;
  if (SplitEntry(in, container, index)) {
    const std::wstring password = hasPassword ? FromUtf8(password8) : GetGameDataPassword();
    if (!TComposedFileManager::OpenGameContainer(std::filesystem::path(container), password) ||
        !TComposedFileManager::IsContainerGame())
      return ToolFail("cannot read container " + container);
    const int32_t count = TComposedFileManager::GetGameContainer().GetEntryCount();
    if (index < 0 || index >= count)
      return ToolFail("no entry " + std::to_string(index) + " (the container has " + std::to_string(count) + ")");
    // The entry's name as a game names it: the file name (its extension chooses the codec, its
    // name part keys a scrambled header) followed by the container's entry suffix.
    pictureName =
        MakeEntryName(FromUtf8(named ? name8 : std::string("entry")), kContainerMain, -1, static_cast<int32_t>(index));
  } else if (named) {
    return ToolFail("--name belongs to CONTAINER:INDEX");
  }

  TFile file;
  if (!TComposedFileManager::OpenFile(file, pictureName)) return ToolFail("cannot open " + in);
  std::unique_ptr<TPictureFormat> codec;
  const bool known = TPictureIO::CreateFormat(file, codec, GetFileExtension(pictureName));
  file.Close();
  if (!known)
    return ToolFail("no picture codec for " + in +
                    " (PNG and WebP are known by their first bytes, JPEG (.jpg), GIF and PCX by the extension" +
                    std::string(named || container.empty() ? "" : ": give --name NAME") + ")");

  TSprite sprite;
  sprite.SetPath(TUtf8String(pictureName));
  TPictureIO picture(sprite, false);
  if (!picture.ReadPictureFile()) return ToolFail("cannot decode " + in + ": the picture is damaged or not supported");
  if (!picture.WriteFile(std::filesystem::path(out), false)) return ToolFail("cannot write " + out);
  TComposedFileManager::Shutdown();
  return 0;
}

#include "graphicslib/PictureIO.h"

#include <atomic>
#include <chrono>
#include <limits>

#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/PictureGIF.h"
#include "graphicslib/PictureJPG.h"
#include "graphicslib/PicturePCX.h"
#include "graphicslib/PicturePNG.h"
#include "graphicslib/PictureWebP.h"

namespace {

std::atomic<bool> g_useFileTimeInKey{false};

// The first three characters of an extension, upper-cased (ASCII only, no locale).
std::wstring ExtensionKey(const std::wstring& extension) {
  std::wstring key = extension.substr(0, 3);
  for (wchar_t& c : key)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return key;
}

}  // namespace

TPictureIO::TPictureIO() = default;

TPictureIO::TPictureIO(const TSprite& sprite, bool buildHitMask) : m_buildHitMask(buildHitMask ? 1 : 0) {
  TPictureIO::Assign(sprite);
}

TPictureIO::~TPictureIO() = default;

void TPictureIO::Assign(const TSprite& other) {
  if (IsEqual(other)) return;
  m_failed = 0;
  m_untrimmed = 0;
  SetSize(0, 0);
  FreePixels();
  TSprite::Assign(other);
}

void TPictureIO::Clear() {
  m_failed = 0;
  m_untrimmed = 0;
  SetSize(0, 0);
  FreePixels();
}

void TPictureIO::SetHasAlpha(bool hasAlpha) {
  if (hasAlpha)
    m_flags = static_cast<uint8_t>(m_flags | kFlagAlpha);
  else
    m_flags = static_cast<uint8_t>(m_flags & ~kFlagAlpha);
}

void TPictureIO::SetUseFileTimeInKey(bool use) { g_useFileTimeInKey.store(use); }

bool TPictureIO::CreateFormat(TFile& file, std::unique_ptr<TPictureFormat>& codec, const std::wstring& extension) {
  codec.reset();
  file.Seek(0, 0);
  uint8_t magic[4] = {};
  if (file.GetLength() > 4 && file.Read(magic, 4) == 4) {
    if (magic[0] == 'R' && magic[1] == 'I' && magic[2] == 'F' && magic[3] == 'F') {
      codec = std::make_unique<TPictureWebP>();
    } else if (magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') {
      codec = std::make_unique<TPicturePNG>();
    }
  }
  file.Seek(0, 0);
  if (codec) return true;
  const std::wstring key = ExtensionKey(extension);
  if (key == L"PNG")
    codec = std::make_unique<TPicturePNG>();
  else if (key == L"WEB")
    codec = std::make_unique<TPictureWebP>();
  else if (key == L"JPG")
    codec = std::make_unique<TPictureJPG>();
  else if (key == L"GIF")
    codec = std::make_unique<TPictureGIF>();
  else if (key == L"PCX")
    codec = std::make_unique<TPicturePCX>();
  return codec != nullptr;
}

bool TPictureIO::OpenAndReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& codec) {
  const std::wstring name = GetPath().GetString();
  if (!TComposedFileManager::OpenFile(file, name)) return false;
  if (!CreateFormat(file, codec, GetFileExtension(name))) return false;
  int32_t width = 0, height = 0;
  if (!codec->ReadHeader(file, width, height)) return false;
  SetHasAlpha(true);
  if (GetTransparency() == eTransparencyUndefined) {
    SetTransparency(eTransparencyAlpha, 0);
    m_keyColor = 0;
  }
  SetSize(width, height);
  return true;
}

bool TPictureIO::ReadPictureFile() {
  TFile file;
  std::unique_ptr<TPictureFormat> codec;
  bool ok = OpenAndReadHeader(file, codec) && InitMemory(true);
  if (ok && !codec->ReadImage(file, *this)) {
    codec->Close();
    KES_LOG_WARNING("Error reading data from image %s", GetFileNamePart(GetPath().GetString()));
    ok = false;
  }
  if (codec) codec->Close();
  return ok;
}

bool TPictureIO::ReadSize() {
  if (GetBufferHeight() == 0) {
    TFile file;
    std::unique_ptr<TPictureFormat> codec;
    OpenAndReadHeader(file, codec);
    if (codec) codec->Close();
  }
  return true;
}

bool TPictureIO::MeasureSprite(TSprite& sprite) {
  Assign(sprite);
  TFile file;
  std::unique_ptr<TPictureFormat> codec;
  const bool ok = OpenAndReadHeader(file, codec);
  if (codec) codec->Close();
  if (!ok) return false;
  sprite.SetSize(GetWidth(), GetHeight());
  if (sprite.GetTransparency() == eTransparencyUndefined) sprite.SetTransparency(GetTransparency(), 0);
  return true;
}

std::wstring TPictureIO::GetCacheKey() const {
  const int mode = GetTransparency();
  const int32_t key = mode == eTransparencyColorKey ? static_cast<int32_t>(GetTransparencyColor()) : 0;
  const char* path = GetPath().c_str();
  if (!g_useFileTimeInKey.load()) return FromUtf8(KesFormat("%s_%d_%d_%d_%d", path, 0, mode, key, int{m_untrimmed}));
  int64_t seconds = -1;
  if (const auto time = GetFileModificationTime(GetPath().GetFileName())) {
    seconds = std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count();
    if (seconds <= 0 || seconds > std::numeric_limits<int32_t>::max()) seconds = -1;
  }
  return FromUtf8(KesFormat("%s_%d_%d_%d_%d_%d", path, 0, mode, key, int{m_untrimmed}, seconds));
}

bool TPictureIO::WriteFile(const std::filesystem::path& fileName, bool asWebP) {
  std::unique_ptr<TPictureFormat> codec;
  if (asWebP)
    codec = std::make_unique<TPictureWebP>();
  else
    codec = std::make_unique<TPicturePNG>();
  return WriteWithFormat(*codec, fileName);
}

bool TPictureIO::WriteWithFormat(TPictureFormat& codec, const std::filesystem::path& fileName) {
  const bool ok = codec.Write(fileName, *this, GetBufferWidth(), GetBufferHeight(), GetBytesPerPixel(), HasAlpha());
  codec.Close();
  return ok;
}

/*
 * Decides whether a picture size may be decoded, logging refused sizes, and supplies the base
 * codec defaults. Reading from memory, decoding that data and writing all report failure unless a
 * codec overrides them.
 */
#include "graphicslib/PictureFormat.h"

#include "baselib/Log.h"
#include "baselib/ReadLimits.h"
#include "graphicslib/PictureMEM.h"

bool IsPictureSizeAllowed(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > TPictureMEM::kMaxSide || height > TPictureMEM::kMaxSide) return false;
  // Both sides are bounded before the multiplication, so the 64-bit product cannot overflow. For
  // example, 1000 x 500 pixels at four bytes each needs 2,000,000 bytes.
  return width * height * 4 <= static_cast<int64_t>(kMaxPictureBytes);
}

bool CheckPictureSize(int64_t width, int64_t height, const std::wstring& name) {
  if (IsPictureSizeAllowed(width, height)) return true;
  KES_LOG_WARNING("Image size of %s is invalid: %d x %d pixels (at most %d on a side and %d MB of pixels)",
                  name.empty() ? std::wstring(L"memory") : name, width, height,
                  static_cast<int>(TPictureMEM::kMaxSide), static_cast<int>(kMaxPictureBytes >> 20));
  return false;
}

bool TPictureFormat::ReadHeader(const uint8_t*, uint32_t, int32_t&, int32_t&) { return false; }

bool TPictureFormat::ReadImage(TPictureMEM&) { return false; }

bool TPictureFormat::Write(const std::filesystem::path&, TPictureMEM&, int32_t, int32_t, int, bool) { return false; }

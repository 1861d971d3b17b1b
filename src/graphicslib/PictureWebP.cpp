#include "graphicslib/PictureWebP.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/ReadLimits.h"
#include "graphicslib/PictureMEM.h"
#include "graphicslib/PicturePNG.h"
#include "graphicslib/PixelTarget.h"

namespace {

// Every byte goes through the file object, which keeps the system's reason of a failed write.
int WriteToFile(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* file = static_cast<TFile*>(picture->custom_ptr);
  return size == 0 || (size <= UINT32_MAX && file->WriteBytes(data, static_cast<uint32_t>(size), false) == size);
}

}  // namespace

bool TPictureWebP::Close() {
  m_owned.clear();
  m_owned.shrink_to_fit();
  m_data = nullptr;
  m_dataSize = 0;
  return true;
}

bool TPictureWebP::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  Close();
  if (!file.Seek(0, 0) || !file.GetHandle()) return false;
  const int64_t length = file.GetLength();
  if (length <= 0) return false;
  // The whole file is read for the header: one larger than a picture may be is refused unread.
  if (length > kMaxPictureBytes) {
    KES_LOG_WARNING("Image size of %s is invalid: the file has %d bytes (at most %d MB)", file.GetName(),
                    length, static_cast<int>(kMaxPictureBytes >> 20));
    return false;
  }
  m_owned.resize(static_cast<size_t>(length));
  CountAllocatedBytes(static_cast<uint64_t>(length));
  m_dataSize = static_cast<int32_t>(file.Read(m_owned.data(), static_cast<uint32_t>(length)));
  m_data = m_owned.data();
  const std::wstring keyText = GetNameWithoutExtension(file.GetName());
  uint8_t key[16];
  if (file.IsPngHeaderScrambled() && !keyText.empty() && GetScrambleKey(keyText, key))
    DescramblePngHeaderBytes(m_owned.data(), static_cast<size_t>(m_dataSize), 0, key);
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(m_data, static_cast<size_t>(m_dataSize), &features);
  if (status != VP8_STATUS_OK) {
    KES_LOG_ERROR("File %s %s has wrong format, error %d", GetFileNamePart(file.GetName()), keyText, static_cast<int>(status));
    Close();
    return false;
  }
  if (!CheckPictureSize(features.width, features.height, file.GetName())) {
    Close();
    return false;
  }
  m_width = width = features.width;
  m_height = height = features.height;
  return true;
}

bool TPictureWebP::ReadHeader(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) {
  Close();
  if (size > INT32_MAX) size = INT32_MAX;
  m_data = data;
  m_dataSize = static_cast<int32_t>(size);
  WebPBitstreamFeatures features;
  const VP8StatusCode status = data ? WebPGetFeatures(data, size, &features) : VP8_STATUS_INVALID_PARAM;
  if (status != VP8_STATUS_OK) {
    KES_LOG_ERROR("Load from memory failed, error %d", static_cast<int>(status));
    m_data = nullptr;
    m_dataSize = 0;
    return false;
  }
  if (!CheckPictureSize(features.width, features.height, std::wstring())) {
    m_data = nullptr;
    m_dataSize = 0;
    return false;
  }
  m_width = width = features.width;
  m_height = height = features.height;
  return true;
}

bool TPictureWebP::ReadImage(TPictureMEM& picture) { return ReadPixels(PixelTargetOf(picture)); }

bool TPictureWebP::ReadImage(TFile&, TPictureMEM& picture) {
  const bool ok = ReadPixels(PixelTargetOf(picture));
  Close();
  return ok;
}

bool TPictureWebP::ReadPixels(const TPixelTarget& target) {
  if (!m_data || m_dataSize <= 0 || !target.pixels || m_width <= 0 || m_height <= 0) return false;
  const size_t data = static_cast<size_t>(m_dataSize);
  // The decoder writes RGBA top row first; a picture laid out exactly so takes the pixels
  // directly, any other layout (or a smaller buffer) through a copy.
  if (target.bytesPerPixel == 4 && target.rgbOrder && !target.bottomUp && target.width == m_width &&
      target.height == m_height && target.pitch == m_width * 4) {
    const size_t size = static_cast<size_t>(m_width) * 4 * static_cast<size_t>(m_height);
    return WebPDecodeRGBAInto(m_data, data, target.pixels, size, m_width * 4) != nullptr;
  }
  int w = 0, h = 0;
  uint8_t* rgba = WebPDecodeRGBA(m_data, data, &w, &h);
  if (!rgba) return false;
  const int32_t rows = std::min<int32_t>(h, target.height), cols = std::min<int32_t>(w, target.width);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = rgba + static_cast<size_t>(y) * w * 4;
    uint8_t* dest = target.Row(y);
    for (int32_t x = 0; x < cols; ++x, src += 4) dest = target.Write(dest, src[0], src[1], src[2], src[3]);
  }
  WebPFree(rgba);
  return true;
}

bool TPictureWebP::Write(const std::filesystem::path& fileName, TPictureMEM& picture, int32_t width, int32_t height,
                         int bytesPerPixel, bool hasAlpha) {
  (void)hasAlpha;  // the alpha bytes of a 4-byte picture are written as they are
  const std::string name = fileName.string();
  // A new file beside the target takes its place only once the whole picture is written: a failed
  // write leaves no partial file behind and the file that stood there as it was.
  TFile file;
  if (!file.CreateReplacement(fileName)) {
    KES_LOG_WARNING("Could not create png-file %s: %s", name, file.GetWriteErrorText());
    return false;
  }
  auto fail = [&](const std::string& what, int code) {
    file.Close();
    KES_LOG_WARNING("Error writing webp-file %s: %s (%d)", name, what, code);
    return false;
  };
  if (width <= 0 || height <= 0 || width > picture.GetBufferWidth() || height > picture.GetBufferHeight() ||
      bytesPerPixel != picture.GetBytesPerPixel() || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      !picture.GetPixels())
    return fail("the picture holds no pixels of that size", 0);
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) return fail("wider or taller than WebP allows", 0);

  WebPPicture pic;
  WebPConfig config;
  if (!WebPPictureInit(&pic) || !WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f)) return fail("no encoder", 0);
  config.quality = 85.0f;

  // ARGB values (bytes blue, green, red, alpha in memory), upright, read in the picture's byte
  // order; the picture's own pixels are left as they are.
  pic.use_argb = 1;
  pic.width = width;
  pic.height = height;
  if (!WebPPictureAlloc(&pic)) return fail("no memory for the picture", 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = picture.GetRow(y);
    uint32_t* dest = pic.argb + static_cast<size_t>(y) * pic.argb_stride;
    for (int32_t x = 0; x < width; ++x, src += bytesPerPixel) {
      uint8_t r, g, b, a = 255;  // a 3-byte picture is opaque
      picture.ReadPixel(src, r, g, b, a);
      dest[x] = (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
  }
  pic.writer = WriteToFile;
  pic.custom_ptr = &file;
  const int encoded = WebPEncode(&config, &pic);
  const int errorCode = pic.error_code;
  WebPPictureFree(&pic);
  if (!encoded) return fail(file.GetWriteError() ? file.GetWriteErrorText() : "the encoder failed", errorCode);
  std::string why;
  if (!file.ReplaceTarget(why)) return fail(why, 0);
  return true;
}

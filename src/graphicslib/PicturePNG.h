// TPicturePNG: PNG pictures through libpng: reading from a file or from memory, converted to 8-bit
// RGB(A) rows and written into a picture with its transparency mode, and writing pictures as
// palette or true-colour files. Width and height of container entries may be stored scrambled:
// they are descrambled by their absolute stream offset however libpng splits its reads.
#pragma once

#include <cstdint>
#include <string>

#include "graphicslib/PictureFormat.h"

struct png_struct_def;
struct png_info_def;
struct TPixelTarget;

// Descrambles whatever part of stream bytes 16 to 23 (the IHDR width and height) lies in data,
// which holds the stream bytes from streamOffset on. key: the container scrambler's key bytes.
void DescramblePngHeaderBytes(uint8_t* data, size_t size, int64_t streamOffset, const uint8_t key[16]);

class TPicturePNG : public TPictureFormat {
 public:
  TPicturePNG() : TPictureFormat(kFormatPNG) {}
  ~TPicturePNG() override;

  bool ReadHeader(TFile& file, int32_t& width, int32_t& height) override;
  bool ReadHeader(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) override;
  bool ReadImage(TPictureMEM& picture) override;
  bool ReadImage(TFile& file, TPictureMEM& picture) override;
  bool Close() override;
  bool Write(const std::filesystem::path& fileName, TPictureMEM& picture, int32_t width, int32_t height,
             int bytesPerPixel, bool hasAlpha) override;

  // The header of the file's bytes as read with the given scrambling key text (empty: plain), and
  // the pixels into any pixel memory (the file reader's rules; fromFile false: the memory reader's).
  bool ReadHeader(TFile& file, bool headerScrambled, const std::wstring& keyText, int32_t& width, int32_t& height);
  bool ReadPixels(const TPixelTarget& target, bool fromFile);

  int GetColorType() const { return m_colorType; }
  int GetBitDepth() const { return m_bitDepth; }
  bool IsInterlaced() const { return m_passes > 1; }

  // The state the library's read callbacks work on.
  struct TReadState {
    TFile* file = nullptr;
    bool headerScrambled = false;
    int64_t bytesRead = 0;
    std::wstring keyText;
    uint8_t key[16] = {};
    bool haveKey = false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
  };

 private:
  bool StartReading(int32_t& width, int32_t& height);

  TReadState m_read;
  int m_signatureBytes = 0;
  png_struct_def* m_png = nullptr;
  png_info_def* m_info = nullptr;
  int m_bitDepth = 0;
  int m_colorType = 0;
  int m_interlaceType = 0;
  int m_rowBits = 0;  // bits per pixel of the transformed rows (24 or 32)
  int32_t m_width = 0;
  int32_t m_height = 0;
  int m_passes = 0;
};

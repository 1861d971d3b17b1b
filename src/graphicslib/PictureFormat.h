// TPictureFormat: the codec interface through which pictures are read and written. A codec reads
// the header of an open file (width, height), then decodes the pixels into a picture whose memory
// the caller has prepared from that header, applying the picture's transparency mode; some codecs
// also read from memory and write files. Codecs never crash on damaged data: they return false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class TFile;
class TPictureMEM;

// Whether a picture of width x height pixels may be decoded: no side negative or above 100,000
// pixels, and its pixels, at the 4 bytes each that pictures are decoded to, within
// kMaxPictureBytes. Every codec checks the size its header gives before it decodes anything.
bool IsPictureSizeAllowed(int64_t width, int64_t height);
// The same; a refused size is logged as the warning "Image size of %s is invalid" with the file's
// name ("memory" for a picture given in memory) and the size.
bool CheckPictureSize(int64_t width, int64_t height, const std::wstring& name);

class TPictureFormat {
 public:
  enum : int32_t { kFormatJPG = 1, kFormatPCX = 2, kFormatPNG = 3, kFormatGIF = 4, kFormatWebP = 5 };

  explicit TPictureFormat(int32_t formatId) : m_formatId(formatId) {}
  virtual ~TPictureFormat() = default;
  TPictureFormat(const TPictureFormat&) = delete;
  TPictureFormat& operator=(const TPictureFormat&) = delete;

  int32_t GetFormatId() const { return m_formatId; }

  // The header of an open file, read from its start.
  virtual bool ReadHeader(TFile& file, int32_t& width, int32_t& height) = 0;
  // The header of a picture in memory; the data stays the caller's and must outlive the codec's
  // use of it (ReadImage(picture) decodes it).
  virtual bool ReadHeader(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height);
  // Decodes the data given to the memory header reader into the prepared picture.
  virtual bool ReadImage(TPictureMEM& picture);
  // Decodes the file into the picture, whose size and memory were prepared from the header.
  virtual bool ReadImage(TFile& file, TPictureMEM& picture) = 0;
  // Releases the decoder state.
  virtual bool Close() = 0;
  // Writes the picture's pixels as a new file.
  virtual bool Write(const std::filesystem::path& fileName, TPictureMEM& picture, int32_t width, int32_t height,
                     int bytesPerPixel, bool hasAlpha);

 private:
  int32_t m_formatId;
};

// TPictureIO: the picture that the engine holds and draws, on its CPU side: choosing a codec for
// a file (by its first bytes, else by its extension), reading the header and the pixels into
// picture memory, the key under which uploaded pictures are shared, and writing pictures as PNG
// or WebP. A picture whose file failed is not read again until it is cleared or reassigned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureMEM.h"

class TFile;

class TPictureIO : public TPictureMEM {
 public:
  TPictureIO();
  TPictureIO(const TSprite& sprite, bool buildHitMask);
  ~TPictureIO() override;
  TPictureIO(const TPictureIO&) = delete;
  TPictureIO& operator=(const TPictureIO&) = delete;
  TPictureIO& operator=(const TSprite& sprite) {
    Assign(sprite);
    return *this;
  }

  // Nothing happens for an equal sprite; otherwise the failed and untrimmed flags are cleared,
  // width and height become 0, the pixels are freed, and the sprite values are copied.
  void Assign(const TSprite& other) override;
  // Clears the failed and untrimmed flags, sets width and height to 0 and frees the pixels.
  void Clear();

  // Reads the header and the pixels of the picture's file (always 4 bytes per pixel).
  bool ReadPictureFile();
  // Opens the picture's file through the container file manager, chooses the codec and reads
  // the header: sets width, height and the alpha flag, and mode 2 for an undefined mode. The codec
  // stays open for the caller, who closes it.
  bool OpenAndReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& codec);
  // The codec for an open file: "RIFF" at the start is WebP, "PNG" at bytes 1 to 3 is PNG (files
  // longer than 4 bytes only); else the first three characters of the extension, ignoring case:
  // PNG, WEB(P), JPG, GIF, PCX. False (no codec) for anything else, ".jpeg" included.
  static bool CreateFormat(TFile& file, std::unique_ptr<TPictureFormat>& codec, const std::wstring& extension);
  // Reads the header for width and height when the picture never had pixels; always true.
  bool ReadSize();
  // Reads the header of the sprite's file; on success the sprite gets width and height, and for an
  // undefined mode the resolved one (key colour 0).
  bool MeasureSprite(TSprite& sprite);

  // "path_0_mode_keycolour_untrimmed" (key colour only in colour-key mode, else 0), with
  // "_filetime" added when the class-wide switch is on.
  std::wstring GetCacheKey() const;
  static void SetUseFileTimeInKey(bool use);

  // Writes the picture's pixels (buffer size, bytes per pixel, alpha flag) as WebP or PNG.
  bool WriteFile(const std::filesystem::path& fileName, bool asWebP);
  bool WriteWithFormat(TPictureFormat& codec, const std::filesystem::path& fileName);

  bool HasAlpha() const { return (GetFlags() & kFlagAlpha) != 0; }
  void SetHasAlpha(bool hasAlpha);
  bool IsFailed() const { return m_failed != 0; }
  void SetFailed(bool failed) { m_failed = failed ? 1 : 0; }
  bool IsUntrimmed() const { return m_untrimmed != 0; }
  void SetUntrimmed(bool untrimmed) { m_untrimmed = untrimmed ? 1 : 0; }
  bool GetBuildHitMask() const { return m_buildHitMask != 0; }

 private:
  uint8_t m_failed = 0;
  uint8_t m_buildHitMask = 0;
  uint8_t m_untrimmed = 0;
};

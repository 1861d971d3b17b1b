// The picture value: which file, where, how it is made transparent, mirrored, scaled, and how
// long it stays as an animation frame. It holds no pixels and touches no file; the database keeps
// it in sprite fields, and the decoded pictures of the graphics library derive from it. Width and
// height describe a measured picture and are never part of the value: not copied, compared or reset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "baselib/Geometry.h"
#include "baselib/Utf8String.h"

enum TTransparency : int {
  eTransparencyUndefined = -1,
  eTransparencyNone = 0,
  eTransparencyColorKey = 1,
  eTransparencyAlpha = 2,
};

class TSprite {
 public:
  enum : uint8_t { kFlagAlpha = 1, kFlagMirrored = 2 };

  TSprite() = default;
  // The defaults with the path set to the file name's full path.
  explicit TSprite(const std::filesystem::path& fileName);
  // The defaults, then the members that Assign copies (width and height stay 0).
  TSprite(const TSprite& other) { TSprite::Assign(other); }
  virtual ~TSprite() = default;

  // Copies position, scale, path, key colour, transparency mode, all flags, pause and name;
  // width and height keep their values.
  virtual void Assign(const TSprite& other);
  TSprite& operator=(const TSprite& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  const TUtf8String& GetName() const { return m_name; }
  TUtf8String& GetName() { return m_name; }
  std::wstring GetNameString() const { return m_name.GetString(); }
  const TUtf8String& GetPath() const { return m_path; }
  TUtf8String& GetPath() { return m_path; }
  std::filesystem::path GetFileName() const { return m_path.GetFileName(); }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  float GetScaledWidth() const { return static_cast<float>(m_width) * m_scale / 100.0f; }
  float GetScaledHeight() const { return static_cast<float>(m_height) * m_scale / 100.0f; }
  TPoint GetPosition() const { return TPoint{m_x, m_y}; }
  float GetScale() const { return m_scale; }
  int GetPause() const { return m_pause; }
  int GetTransparency() const { return m_transparency; }
  uint32_t GetTransparencyColor() const { return m_keyColor; }
  uint8_t GetFlags() const { return m_flags; }
  bool IsEmpty() const { return !m_path.HasText(); }
  bool IsMirrored() const { return (m_flags & kFlagMirrored) != 0; }

  void SetSize(int width, int height) {
    m_width = width;
    m_height = height;
  }
  void SetName(const TUtf8String& name) { m_name = name; }
  void SetPath(const TUtf8String& path) { m_path = path; }
  void SetPause(int16_t pause) { m_pause = pause; }
  // Sets x and y; the scale only when the given scale is greater than 0.
  void SetPosition(const TPoint& position, float scale);
  // Sets the mode; the colour is stored only for mode 1 (colour key).
  void SetTransparency(int mode, uint32_t color);
  void SetColorKey(uint32_t color) {
    m_transparency = eTransparencyColorKey;
    m_keyColor = color;
  }
  // Sets or clears the mirror flag.
  void SetMirrored(bool mirrored = true);
  // Every member back to its default except width and height.
  void Reset();

  // Modes (and in mode 1 the key colours), pauses, paths, positions, mirror bits and names equal.
  bool IsEqual(const TSprite& other) const;
  // Paths differ, or modes differ, or both in mode 1 with different key colours.
  bool PictureDiffers(const TSprite& other) const;
  // The other's mode is -1; or it is 1 and the key colours match; or the modes are equal.
  bool MatchesTransparency(const TSprite& other) const;

  // "{path='%s',position={x=%d,y=%d},transparency=%s,transpcolor=%d,pause=%d}"
  std::wstring ToLuaText() const;
  // Reads a text of that form back (without running any engine code); false, with the sprite
  // unchanged, when it is not one. Defined by the scripting library (kscommon/scripting).
  bool FromLuaText(const std::wstring& text);

 protected:
  TUtf8String m_name;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  uint32_t m_keyColor = 0;
  TUtf8String m_path;
  uint8_t m_flags = 0;
  int32_t m_transparency = eTransparencyUndefined;
  float m_scale = 100.0f;
  int16_t m_pause = -1;
};

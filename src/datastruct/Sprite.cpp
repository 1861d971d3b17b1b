/*
 * Implements copying, resetting, three comparisons of different strictness and a Lua-table text
 * form for the sprite value. IsEqual compares everything except scale and the alpha flag.
 * PictureDiffers looks only at what changes the loaded picture. MatchesTransparency treats the
 * other sprite's undefined mode as matching anything.
 */
#include "datastruct/Sprite.h"

#include "baselib/Format.h"
#include "baselib/StringConv.h"

TSprite::TSprite(const std::filesystem::path& fileName) { m_path.Assign(fileName); }

void TSprite::Assign(const TSprite& other) {
  if (this == &other) return;
  m_x = other.m_x;
  m_y = other.m_y;
  m_scale = other.m_scale;
  m_path = other.m_path;
  m_keyColor = other.m_keyColor;
  m_transparency = other.m_transparency;
  m_flags = other.m_flags;
  m_pause = other.m_pause;
  m_name = other.m_name;
}

void TSprite::SetPosition(const TPoint& position, float scale) {
  m_x = position.x;
  m_y = position.y;
  if (scale > 0.0f) m_scale = scale;
}

// Modes other than colour key leave the old key colour in place. IsEqual and PictureDiffers ignore
// that colour unless the mode is colour key.
void TSprite::SetTransparency(int mode, uint32_t color) {
  m_transparency = mode;
  if (mode == eTransparencyColorKey) m_keyColor = color;
}

void TSprite::SetMirrored(bool mirrored) {
  m_flags = static_cast<uint8_t>(mirrored ? (m_flags | kFlagMirrored) : (m_flags & ~kFlagMirrored));
}

void TSprite::Reset() {
  m_name.Clear();
  m_x = 0;
  m_y = 0;
  m_keyColor = 0;
  m_path.Clear();
  m_flags = 0;
  m_transparency = eTransparencyUndefined;
  m_scale = 100.0f;
  m_pause = -1;
}

bool TSprite::IsEqual(const TSprite& other) const {
  if (m_transparency != other.m_transparency) return false;
  if (m_transparency == eTransparencyColorKey && m_keyColor != other.m_keyColor) return false;
  if (m_pause != other.m_pause) return false;
  if (!m_path.IsEqual(other.m_path)) return false;
  if (m_x != other.m_x || m_y != other.m_y) return false;
  if (IsMirrored() != other.IsMirrored()) return false;
  return m_name.IsEqual(other.m_name);
}

// Position, pause, scale, flags and name do not count here. Two sprites that differ only in those
// show the same picture.
bool TSprite::PictureDiffers(const TSprite& other) const {
  if (GetFileName().native() != other.GetFileName().native()) return true;
  if (m_transparency != other.m_transparency) return true;
  return m_transparency == eTransparencyColorKey && m_keyColor != other.m_keyColor;
}

// The comparison is one-sided. An undefined mode on the other sprite accepts any mode on this one,
// and a colour-key mode on the other sprite compares only the key colours, not this sprite's mode.
bool TSprite::MatchesTransparency(const TSprite& other) const {
  if (other.m_transparency == eTransparencyUndefined) return true;
  if (other.m_transparency == eTransparencyColorKey) return m_keyColor == other.m_keyColor;
  return m_transparency == other.m_transparency;
}

std::wstring TSprite::ToLuaText() const {
  std::wstring path = m_path.GetPathString(1);
  const char* mode = "eTransparencyUndefined";
  switch (m_transparency) {
    case eTransparencyNone: mode = "eTransparencyNone"; break;
    case eTransparencyColorKey: mode = "eTransparencyColorKey"; break;
    case eTransparencyAlpha: mode = "eTransparencyAlpha"; break;
    default: break;
  }
  // The key colour is printed as a signed 32-bit number and the pause as unsigned 16-bit. So
  // 0xFFFFFFFF prints as -1, and the default pause -1 prints as 65535.
  return FromUtf8(KesFormat("{path='%s',position={x=%d,y=%d},transparency=%s,transpcolor=%d,pause=%d}", path, m_x,
                            m_y, mode, static_cast<int32_t>(m_keyColor), static_cast<uint16_t>(m_pause)));
}

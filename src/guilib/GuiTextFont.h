// GuiTextFont: what the toolkit's widgets need of a font: its line height, the width of a text
// and drawing a text with an optional TextBufferCache. The TrueType font class implements it;
// the toolkit never reaches into a font any other way.
#pragma once

#include <string_view>

struct TextBufferCache;

class GuiTextFont {
 public:
  virtual ~GuiTextFont() = default;
  // Pixels between two lines of text.
  virtual int GetLineHeight() const = 0;
  // The width in whole pixels of the text's glyph advances (UTF-8); 0 while no face is loaded.
  virtual int GetTextWidth(std::string_view text) = 0;
  // Draws the UTF-8 text with its top-left corner at (x, y), scaled by scale / 100. With a cache
  // whose vertexCount is not 0 the stored geometry is drawn and the text is not looked at;
  // otherwise the geometry is built, and kept in the cache when one is given.
  virtual void DrawString(float x, float y, std::string_view text, int scale, TextBufferCache* cache) = 0;
};

// GuiTextFont: what the toolkit's widgets need of a font: its line height, the width of a text,
// drawing a text with an optional TextBufferCache, its text colour, the LCD background colour and
// the loading that a skin's text style asks for. GuiFreetypeFont (GuiFont.h) adapts the TrueType
// font; the toolkit never reaches into a font any other way.
#pragma once

#include <string>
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

  // The colour (0xBBGGRR) in which text is drawn.
  virtual int GetTextColour() const { return 0xFFFFFF; }
  virtual void SetTextColour(int colour) {}
  // Subpixel (LCD) text and the colour it is blended against; -1 leaves the colour as it is.
  virtual void SetLcdMode(bool on) {}
  virtual void SetLcdBackground(int colour) {}
  // Opens the font file at the size in the text colour; false when the face cannot be opened
  // (then the font writes nothing and measures every text as 0 wide).
  virtual bool Load(const std::string& path, float size, int colour) { return false; }
};

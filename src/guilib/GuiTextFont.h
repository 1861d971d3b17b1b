// GuiTextFont: what the toolkit's widgets need of a font: its line height, the width of a text,
// drawing a text with an optional TextBufferCache, its text colour, the LCD background colour and
// the loading that a skin's text style asks for, and for editing the width of part of a line, the
// byte under an x position and drawing with colour ranges. GuiFreetypeFont (GuiFont.h) adapts the
// TrueType font; the toolkit never reaches into a font any other way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TextBufferCache;

// A run of text drawn in another colour: the bytes start..end (end exclusive) of the whole text, in
// the colour 0xBBGGRR. The text box's marks and the script editor's highlighting use it.
struct ColourRange {
  uint32_t start = 0;
  uint32_t end = 0;
  int32_t colour = 0;

  ColourRange() = default;
  ColourRange(uint32_t start_, uint32_t end_, int32_t colour_) : start(start_), end(end_), colour(colour_) {}
  bool operator==(const ColourRange& o) const { return start == o.start && end == o.end && colour == o.colour; }
};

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
  // Whether a face is loaded (a font that is never loaded from a file counts as loaded).
  virtual bool IsLoaded() const { return true; }

  // The width of the characters of text[start, start + length) walked until `limit` bytes are
  // consumed (the character that reaches the limit still counts); 0 when limit <= 0. The default
  // adds up GetTextWidth of each character.
  virtual int GetSubstringWidth(std::string_view text, int start, int length, int limit);
  // The byte offset of the first character of text[start, start + length) whose right edge lies
  // beyond x (pixels from the part's left edge); start when x <= 0, start + length when the whole
  // part fits. The default measures each character with GetTextWidth.
  virtual int GetIndexAtX(std::string_view text, int start, int length, int x);
  // Draws the bytes like DrawString; the bytes of `text` lie at rangeOffset.. of the whole text the
  // ranges refer to, and a character whose first byte falls in a range takes the range's colour
  // (the first range that holds it). The default ignores the ranges.
  virtual void DrawText(float x, float y, std::string_view text, int scale, const std::vector<ColourRange>* ranges,
                        uint32_t rangeOffset, TextBufferCache* cache) {
    DrawString(x, y, text, scale, cache);
  }
};

// GuiFont: the toolkit's one shared text font. By default it is the TrueType toolkit font of the
// font module (GetToolkitFont(0)), adapted to GuiTextFont by GuiFreetypeFont; a host or a test may
// install another font.
#pragma once

#include <vector>

#include "guilib/GuiTextFont.h"
#include "kscommon/FreetypeFont.h"

class GuiFreetypeFont : public GuiTextFont {
 public:
  explicit GuiFreetypeFont(TFreetypeFont& font) : m_font(font) {}

  int GetLineHeight() const override;
  int GetTextWidth(std::string_view text) override;
  void DrawString(float x, float y, std::string_view text, int scale, TextBufferCache* cache) override;
  int GetTextColour() const override;
  void SetTextColour(int colour) override;
  // The font's subpixel (LCD) mode and the colour its LCD glyphs are blended against.
  void SetLcdMode(bool on) override { m_font.SetLcdMode(on); }
  void SetLcdBackground(int colour) override { m_font.SetLcdBackground(colour); }
  bool Load(const std::string& path, float size, int colour) override;
  bool IsLoaded() const override;
  int GetSubstringWidth(std::string_view text, int start, int length, int limit) override;
  int GetIndexAtX(std::string_view text, int start, int length, int x) override;
  void DrawText(float x, float y, std::string_view text, int scale, const std::vector<ColourRange>* ranges,
                uint32_t rangeOffset, TextBufferCache* cache) override;

  bool IsLcdMode() const { return m_font.IsLcdMode(); }
  int GetLcdBackground() const { return m_font.GetLcdBackground(); }

 private:
  TFreetypeFont& m_font;
  std::vector<TFreetypeColourRange> m_ranges;  // the ranges of one draw, reused
};

// The font the widgets write with: the installed one, else the TrueType toolkit font.
GuiTextFont* GetGuiFont();
// Installs a font (not owned); null goes back to the TrueType toolkit font.
void SetGuiFont(GuiTextFont* font);

// The font every script editor writes with (one for the whole program, so zooming one editor
// changes the text of all): the installed one, else the second TrueType toolkit font.
GuiTextFont* GetScriptEditorFont();
// Installs a script editor font (not owned); null goes back to the TrueType toolkit font.
void SetScriptEditorFont(GuiTextFont* font);

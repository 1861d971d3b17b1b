// TFontManager: the fonts of the game (one TCFont per object of the Fonts table, in load order)
// with one current font, through which the rest of the player measures, wraps and draws text. It
// also answers the signals kSignalDrawText (one text at a point: centred on it in a bitmap font,
// starting at it in a TrueType font, which draws every text from its anchor) and
// kSignalDrawTextLines (a text of several lines centred and kept on the screen: the subtitles of
// cut-scenes). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "datastruct/KesObjRef.h"

class TCFont;

class TFontManager : public TSignalSlot {
 public:
  TFontManager() = default;
  ~TFontManager() override;
  TFontManager(const TFontManager&) = delete;
  TFontManager& operator=(const TFontManager&) = delete;

  // Appends a font for each Fonts object, in order.
  void LoadFonts(const std::vector<TKesObjRef>& fontObjects);
  void LoadFonts(const TObjectVector& fontObjects);
  // Deletes every font (with its TrueType face and glyph texture); none is current afterwards.
  // The game control does so before another game is loaded in place of the running one.
  void ClearFonts();
  int GetFontCount() const { return static_cast<int>(m_fonts.size()); }
  TCFont* GetFont(int index) const;
  // The first font of that data object, or null.
  TCFont* FindFont(const TKesObjRef& object) const;
  bool SelectFont(const TKesObjRef& object);
  // A negative index selects the last font, an index past the end wraps around; the index is
  // changed to the one selected. Without fonts none is current.
  void SelectFontByIndex(int& index);
  TCFont* GetCurrentFont() const { return m_current < m_fonts.size() ? m_fonts[m_current] : nullptr; }

  int GetLineHeight();
  void GetTextSize(const std::wstring& text, int& width, int& height);
  void GetTextLinesSize(const std::vector<std::wstring>& lines, int& width, int& height);
  void WrapText(const std::wstring& text, std::vector<std::wstring>& lines);
  void WrapLines(std::vector<std::wstring>& lines, int widthLimit);
  void DrawText(const std::wstring& text, int alignment, int x, int y, float opacity);
  void DrawTextLines(const std::vector<std::wstring>& lines, const std::vector<int>& widths, int alignment, int x,
                     int y, float opacity, bool keepOnScreen);

  void OnSignal(const TSignal& request, TSignal& reply) override;

 private:
  std::vector<TCFont*> m_fonts;
  size_t m_current = 0;  // == size: none
};

/*
 * Keeps the game's fonts as an owned, ordered list of TCFont objects with one current font.
 * Current is an index into that list, and an index equal to the list's size means no font is
 * current. Every measuring, wrapping and drawing call goes through GetCurrentFont and does
 * nothing, or reports zero, when no font is current. LoadFonts and ClearFonts change the list.
 * SelectFont and SelectFontByIndex change which font is current. OnSignal turns draw requests into
 * calls on the current font.
 */
#include "kscommon/FontManager.h"

#include <algorithm>

#include "kscommon/CFont.h"
#include "kstables/GameIds.h"

// The manager owns every font it created in LoadFonts, so it deletes them here.
TFontManager::~TFontManager() {
  for (TCFont* font : m_fonts) delete font;
}

void TFontManager::LoadFonts(const std::vector<TKesObjRef>& fontObjects) {
  // This is worked out before the list grows. Otherwise an index that meant "none" could come to
  // point at one of the fonts just appended.
  const bool none = m_current >= m_fonts.size();
  for (const TKesObjRef& object : fontObjects) m_fonts.push_back(new TCFont(object, this));
  if (none) m_current = m_fonts.size();  // still none; a current font stays current
}

void TFontManager::ClearFonts() {
  std::vector<TCFont*> fonts;
  // The list is emptied and the current index reset before any font is deleted. While the fonts
  // are destroyed, the manager already holds none of them and reports no current font.
  fonts.swap(m_fonts);
  m_current = 0;  // == size: none
  for (TCFont* font : fonts) delete font;
}

void TFontManager::LoadFonts(const TObjectVector& fontObjects) {
  std::vector<TKesObjRef> objects(fontObjects.begin(), fontObjects.end());
  LoadFonts(objects);
}

TCFont* TFontManager::GetFont(int index) const {
  // Any index outside 0 to count-1, negative ones included, gives null rather than reading past
  // the list.
  return index >= 0 && index < GetFontCount() ? m_fonts[static_cast<size_t>(index)] : nullptr;
}

TCFont* TFontManager::FindFont(const TKesObjRef& object) const {
  // A null object gives null at once. Without this check it would match the first font whose own
  // object is also null.
  if (!object.GetObject()) return nullptr;
  for (TCFont* font : m_fonts)
    if (font->GetObject() == object.GetObject()) return font;
  return nullptr;
}

bool TFontManager::SelectFont(const TKesObjRef& object) {
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    if (object.GetObject() && m_fonts[i]->GetObject() == object.GetObject()) {
      m_current = i;
      return true;
    }
  }
  // When nothing matches, or the object is null, no font is current afterwards, even if one was
  // before.
  m_current = m_fonts.size();
  return false;
}

void TFontManager::SelectFontByIndex(int& index) {
  const int count = GetFontCount();
  if (count == 0) {
    m_current = 0;
    return;
  }
  // The index wraps by remainder. With 3 fonts, an index of 7 becomes 1 and an index of -5 becomes
  // 2 (the last).
  if (index < 0)
    index = count - 1;
  else if (index >= count)
    index %= count;
  m_current = static_cast<size_t>(index);
}

int TFontManager::GetLineHeight() {
  TCFont* font = GetCurrentFont();
  return font ? font->GetLineHeight() : 0;
}

void TFontManager::GetTextSize(const std::wstring& text, int& width, int& height) {
  width = 0;
  height = 0;
  if (TCFont* font = GetCurrentFont()) font->GetTextSize(text, width, height);
}

void TFontManager::GetTextLinesSize(const std::vector<std::wstring>& lines, int& width, int& height) {
  width = 0;
  height = 0;
  TCFont* font = GetCurrentFont();
  if (!font) return;
  const int vertical = font->GetInt(TGameXML::VerticalLetterSpacing);
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = 0, h = 0;
    font->GetTextSize(lines[i], w, h);
    width = std::max(width, w);
    height += h;
    if (i > 0) height += vertical;
  }
}

void TFontManager::WrapText(const std::wstring& text, std::vector<std::wstring>& lines) {
  TCFont* font = GetCurrentFont();
  if (!font) return;
  // A limit of -1 is passed when the font does not break lines automatically. The font's own
  // configured line width applies only when it does.
  const int limit = font->GetBool(TGameXML::FontAutoLineBreak) ? font->GetInt(TGameXML::FontLineWidth) : -1;
  font->SplitText(text, lines, limit);
}

void TFontManager::WrapLines(std::vector<std::wstring>& lines, int widthLimit) {
  TCFont* font = GetCurrentFont();
  if (!font) return;
  std::vector<std::wstring> result;
  result.reserve(lines.size());
  for (const std::wstring& line : lines) {
    std::vector<std::wstring> segments;
    font->SplitText(line, segments, widthLimit);
    // A line is replaced only when it actually splits into two or more segments. Otherwise it is
    // kept unchanged, even if SplitText returned no segment for it, such as for an empty line.
    if (segments.size() >= 2)
      result.insert(result.end(), segments.begin(), segments.end());
    else
      result.push_back(line);
  }
  lines.swap(result);
}

void TFontManager::DrawText(const std::wstring& text, int alignment, int x, int y, float opacity) {
  TCFont* font = GetCurrentFont();
  if (!font || text.empty()) return;
  font->DrawText(text, alignment, x, y, opacity, -1);
}

void TFontManager::DrawTextLines(const std::vector<std::wstring>& lines, const std::vector<int>& widths,
                                 int alignment, int x, int y, float opacity, bool keepOnScreen) {
  if (TCFont* font = GetCurrentFont()) font->DrawTextLines(lines, widths, alignment, x, y, opacity, -1, keepOnScreen);
}

void TFontManager::OnSignal(const TSignal& request, TSignal& reply) {
  // Any other signal code is answered with code 0.
  reply.code = 0;
  if (request.code == kSignalDrawText) {
    reply.code = kSignalDrawText;
    TCFont* font = GetCurrentFont();
    if (font && !request.text.empty())
      font->DrawText(request.text, eAlignCentre, request.values[0], request.values[1], 1.0f, -1);
  } else if (request.code == kSignalDrawTextLines) {
    reply.code = kSignalDrawTextLines;
    TCFont* font = GetCurrentFont();
    std::vector<std::wstring> lines;
    std::vector<int> widths;
    size_t start = 0;
    const std::wstring& text = request.text;
    // The text is cut at each newline and empty pieces are dropped, so consecutive newlines make
    // no blank line. For "a\n\nb" the lines are "a" and "b". Each width is measured with the
    // current font, or is 0 without one.
    while (start <= text.size()) {
      size_t end = text.find(L'\n', start);
      if (end == std::wstring::npos) end = text.size();
      if (end > start) {
        lines.push_back(text.substr(start, end - start));
        int w = 0, h = 0;
        if (font) font->GetTextSize(lines.back(), w, h);
        widths.push_back(w);
      }
      start = end + 1;
    }
    if (font)
      font->DrawTextLines(lines, widths, eAlignCentre, request.values[0], request.values[1], 1.0f, -1, true);
  }
}

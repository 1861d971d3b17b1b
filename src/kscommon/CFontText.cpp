// Text layout of TCFont: drawing a text with line breaks, drawing measured lines, and splitting a
// text into lines at line breaks and (with a width limit) at spaces.
#include <algorithm>

#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/VectorMatrix.h"
#include "kscommon/CFont.h"
#include "kscommon/FreetypeFont.h"
#include "kstables/GameIds.h"

namespace {

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

TPoint ScrollPosition() {
  const TPaintControl* c = TPaintControl::GetCurrent();
  return c ? c->GetScrollPosition() : TPoint{};
}

// The lines of a text at its line breaks (CR LF and LF CR count as one break).
std::vector<std::wstring> BreakLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLineBreak(text[i])) continue;
    lines.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && IsLineBreak(text[i + 1]) && text[i + 1] != text[i]) ++i;
    start = i + 1;
  }
  // The piece after the last break is always added: an empty text gives one empty line, "a\r\nb\n"
  // gives "a", "b" and "", and "\n\n" gives three empty lines.
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

bool TCFont::TransformAnchor(int& x, int& y) const {
  const std::vector<float>& matrix = GetTextMatrix();
  const TGraphicsInterface* g = GetGraphicsInterface();
  // Without a graphics interface, with the scene matrix off, or unless the text matrix holds
  // exactly nine values, the anchor stays as it is.
  if (!g || !g->IsSceneMatrixOn() || matrix.size() != 9) return false;
  const TPoint scroll = ScrollPosition();
  TMatrix3 m;
  std::copy(matrix.begin(), matrix.end(), m.m);
  // The anchor is taken relative to the scroll position as the point (x, y, 1), multiplied by the
  // matrix, truncated toward zero and shifted back by the scroll.
  const TVector3 p{static_cast<float>(x - scroll.x), static_cast<float>(y - scroll.y), 1.0f};
  TVector3 q;
  TMatrix3::MultiplyVector(m, p, q);
  x = scroll.x + static_cast<int>(q.x);
  y = scroll.y + static_cast<int>(q.y);
  return true;
}

void TCFont::DrawBitmapRun(const std::wstring& text, size_t from, size_t to, float penX, float penY, float opacity,
                           int colourOverride) {
  // -1 draws in white; any other value is used as the colour unchanged.
  const uint32_t colour = colourOverride == -1 ? 0xFFFFFFu : static_cast<uint32_t>(colourOverride);
  int x = static_cast<int>(penX);
  const int y = static_cast<int>(penY);
  bool hasPrevious = false;
  uint32_t previous = 0;
  for (size_t i = from; i < to; ++i) {
    const auto code = static_cast<uint32_t>(text[i]);
    const TBitmapGlyph* glyph = FindGlyph(code);
    // A missing glyph happens only in a font with an empty glyph map.
    if (!glyph) continue;
    // Kerning moves the pen before this glyph is drawn, so the spacing sits between it and the
    // previous one.
    if (hasPrevious) x += GetKerning(code, previous);
    // Spaces and glyphs without a packed place advance the pen but draw nothing.
    if (glyph->code != 32 && glyph->rect.width > 0 && glyph->rect.height > 0) {
      m_picture.SetPosition(TPoint{x + glyph->leftTrim, y + glyph->topTrim}, 0.0f);
      m_picture.DrawPart(glyph->rect, opacity, colour);
    }
    x += glyph->advance;
    previous = code;
    hasPrevious = true;
  }
}

void TCFont::DrawText(const std::wstring& text, int alignment, int x, int y, float opacity, int colourOverride) {
  if (IsLinked()) {
    TCFont* target = FindLinkedFont();
    if (!target) return;
    m_forwarding = true;
    // The target draws with this font's own FontColor, replacing whatever override the caller
    // passed.
    target->DrawText(text, alignment, x, y, opacity, GetInt(TGameXML::FontColor));
    m_forwarding = false;
    return;
  }
  // The anchor is transformed before either path, so both draw at the transformed point.
  TransformAnchor(x, y);
  if (m_trueType) {
    if (colourOverride != -1) m_trueType->SetColour(colourOverride);
    m_trueType->SetOpacity(opacity);
    // The rasteriser starts each line (at every CR and every LF) at the same x: a TrueType text is
    // drawn from its anchor whatever the alignment code says. Aligned lines go through
    // DrawTextLines, whose lines carry their widths.
    const TPoint scroll = ScrollPosition();
    m_trueType->DrawString(static_cast<float>(x - scroll.x), static_cast<float>(y - scroll.y), ToUtf8(text), 100,
                           nullptr);
    // The colour goes back to the font's own, so an override lasts for one call.
    m_trueType->SetColour(GetInt(TGameXML::FontColor));
    return;
  }

  // The glyph texture is packed at the first bitmap draw; glyph rectangles point into it only
  // after that.
  BuildGlyphTexture();
  m_letterSpacing = GetInt(TGameXML::FontLetterSpacing);
  const std::vector<std::wstring> lines = BreakLines(text);
  std::vector<int> widths(lines.size(), 0);
  int block = 0;
  // Left alignment needs no widths, so the measuring is skipped and all widths stay 0.
  if (alignment != eAlignLeft) {
    int h = 0;
    // The whole text's width is that of its widest line, used as the block width.
    GetTextSize(text, block, h);
    for (size_t i = 0; i < lines.size(); ++i) GetTextSize(lines[i], widths[i], h);
  }
  const int step = GetInt(TGameXML::VerticalLetterSpacing) + m_lineHeight;
  int penY = y;
  size_t start = 0;
  for (size_t line = 0; line < lines.size(); ++line) {
    const size_t end = start + lines[line].size();
    const int penX = GetAlignedLineStart(alignment, x, widths[line], block);
    DrawBitmapRun(text, start, end, static_cast<float>(penX), static_cast<float>(penY), opacity, colourOverride);
    // Past the break (and its partner character).
    start = end;
    if (start < text.size()) {
      // The pairing rule matches BreakLines, so start lands on the next line's first character:
      // for "ab\r\ncd" the first line ends at 2 and start becomes 4.
      if (start + 1 < text.size() && IsLineBreak(text[start + 1]) && text[start + 1] != text[start]) ++start;
      ++start;
    }
    penY += step;
  }
}

void TCFont::DrawTextLines(const std::vector<std::wstring>& lines, const std::vector<int>& widths, int alignment,
                           int x, int y, float opacity, int colourOverride, bool keepOnScreen) {
  if (IsLinked()) {
    TCFont* target = FindLinkedFont();
    if (!target) return;
    m_forwarding = true;
    target->DrawTextLines(lines, widths, alignment, x, y, opacity, GetInt(TGameXML::FontColor), keepOnScreen);
    m_forwarding = false;
    return;
  }
  const bool transformed = TransformAnchor(x, y);
  const TPoint scroll = ScrollPosition();
  // Keeping the text on screen applies only to an anchor the text matrix moved.
  if (transformed && keepOnScreen) {
    const TGraphicsInterface* g = GetGraphicsInterface();
    const int sx = scroll.x, sy = scroll.y;
    const int viewW = g ? g->GetRenderWidth() : 0, viewH = g ? g->GetRenderHeight() : 0;
    for (int w : widths) {
      if (alignment == eAlignCentre) {
        if (x + w / 2 > sx + viewW) x = sx + viewW - w / 2;
        if (x - w / 2 < sx) x = sx + w / 2;
      } else if (alignment == eAlignLeft) {
        if (x + w > sx + viewW) x = sx + viewW - w;
        if (x < sx) x = sx;
      } else if (alignment == eAlignRight) {
        if (x > sx + viewW) x = sx + viewW;
        if (x - w < sx) x = sx + w;
      }
    }
    if (y < sy) y = sy;
    // An anchor below the view is pulled up to one line height above its bottom edge.
    if (y > sy + viewH) y = sy + viewH - GetLineHeight();
  }
  // The widest line serves as the block width.
  const int block = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
  const int vertical = GetInt(TGameXML::VerticalLetterSpacing);
  if (m_trueType) {
    if (colourOverride != -1) m_trueType->SetColour(colourOverride);
    m_trueType->SetOpacity(opacity);
    int lineY = y - scroll.y;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string line = ToUtf8(lines[i]);
      // A line with no width given is measured here.
      const int w = i < widths.size() ? widths[i] : m_trueType->GetTextWidth(line);
      const int start = GetAlignedLineStart(alignment, x, w, block);
      // TrueType lines are drawn relative to the scroll position, each one line height plus the
      // vertical spacing below the one before.
      m_trueType->DrawString(static_cast<float>(start - scroll.x), static_cast<float>(lineY), line, 100, nullptr);
      lineY += m_trueType->GetLineHeight() + vertical;
    }
    m_trueType->SetColour(GetInt(TGameXML::FontColor));
    return;
  }
  BuildGlyphTexture();
  m_letterSpacing = GetInt(TGameXML::FontLetterSpacing);
  int lineY = y;
  // The bitmap path draws only as many lines as both vectors hold.
  for (size_t i = 0; i < widths.size() && i < lines.size(); ++i) {
    const int start = GetAlignedLineStart(alignment, x, widths[i], block);
    DrawBitmapRun(lines[i], 0, lines[i].size(), static_cast<float>(start), static_cast<float>(lineY), opacity,
                  colourOverride);
    lineY += vertical + m_lineHeight;
  }
}

void TCFont::SplitText(const std::wstring& text, std::vector<std::wstring>& lines, int widthLimit) {
  if (IsLinked()) {
    TCFont* target = FindLinkedFont();
    if (!target) return;
    m_forwarding = true;
    target->SplitText(text, lines, widthLimit);
    m_forwarding = false;
    return;
  }
  if (m_trueType) {
    SplitTrueType(text, lines, widthLimit);
    return;
  }
  m_letterSpacing = GetInt(TGameXML::FontLetterSpacing);
  // The bitmap split measures like GetTextSize, character by character, remembering the last space
  // of the current line.
  size_t lineStart = 0, i = 0;
  size_t lastSpace = std::wstring::npos;
  int width = 0;
  bool hasPrevious = false;
  uint32_t previous = 0;
  auto reset = [&](size_t at) {
    lineStart = at;
    i = at;
    lastSpace = std::wstring::npos;
    width = 0;
    hasPrevious = false;
  };
  while (i < text.size()) {
    const wchar_t c = text[i];
    const auto code = static_cast<uint32_t>(c);
    if (hasPrevious) width += GetKerning(code, previous);
    width += GetAdvance(code);
    // The limit is checked after adding this character's advance; with no limit (-1) or no space
    // yet on the line, the line keeps growing, so a long word is never cut.
    if (width < widthLimit || widthLimit == -1 || lastSpace == std::wstring::npos) {
      if (IsLineBreak(c)) {
        lines.push_back(text.substr(lineStart, i - lineStart));
        size_t next = i + 1;
        // Here "a\n\nb" splits into "a" and "b", while BreakLines makes three lines of it.
        if (next < text.size() && IsLineBreak(text[next])) ++next;  // whatever the second one is
        reset(next);
        continue;
      }
      if (c == L' ') lastSpace = i;
      previous = code;
      hasPrevious = true;
      ++i;
    } else {
      // The line ends before its last space, the space is dropped, and measuring restarts after
      // it. With advances of 10, no spacing and limit 50, "ab cd" reaches 50 at 'd', giving "ab"
      // and then "cd".
      lines.push_back(text.substr(lineStart, lastSpace - lineStart));
      reset(lastSpace + 1);
    }
  }
  // The rest is always appended, so an empty text gives one empty line.
  lines.push_back(text.substr(lineStart));
}

void TCFont::SplitTrueType(const std::wstring& text, std::vector<std::wstring>& lines, int widthLimit) {
  const std::string utf8 = ToUtf8(text);
  // Offsets here are UTF-8 byte positions; each piece is turned back into a wide string.
  const int spacing = m_trueType->GetLetterSpacing();
  size_t lineStart = 0;
  size_t lastSpace = std::string::npos;
  int width = 0;
  auto piece = [&](size_t from, size_t to) { lines.push_back(FromUtf8(utf8.substr(from, to - from))); };
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t at = pos;
    const uint32_t cp = DecodeUtf8(utf8, pos);
    // Each code point adds the letter spacing and its advance, the first one of a line too.
    width += spacing + m_trueType->GetGlyph(cp).advance;
    if (width < widthLimit || widthLimit == -1 || lastSpace == std::string::npos) {
      if (cp == '\r' || cp == '\n') {
        piece(lineStart, at);
        // One more CR or LF byte after the break joins it, whatever its kind.
        if (pos < utf8.size() && (utf8[pos] == '\r' || utf8[pos] == '\n')) ++pos;
        lineStart = pos;
        lastSpace = std::string::npos;
        width = 0;
      } else if (cp == ' ') {
        lastSpace = at;
      }
    } else {
      // Wrapped at the last space; the width starts again from this code point, without measuring
      // the characters between the space and this one again.
      piece(lineStart, lastSpace);
      lineStart = lastSpace + 1;
      lastSpace = std::string::npos;
      width = 0;
      pos = at;
    }
  }
  // The rest after the last break or wrap ends the list, even when empty.
  lines.push_back(FromUtf8(utf8.substr(lineStart)));
}

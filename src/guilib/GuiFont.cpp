#include "guilib/GuiFont.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "baselib/FileNames.h"
#include "guilib/Rect.h"
#include "kscommon/FreetypeFont.h"

namespace {

GuiTextFont* g_installedFont = nullptr;
GuiTextFont* g_installedEditorFont = nullptr;

// Never destroyed: widgets of the global root may still measure text during exit.
GuiTextFont* ToolkitFont() {
  static GuiTextFont* font = new GuiFreetypeFont(GetToolkitFont(0));
  return font;
}

GuiTextFont* ToolkitEditorFont() {
  static GuiTextFont* font = new GuiFreetypeFont(GetToolkitFont(1));
  return font;
}

// Runs the font's drawing with the cache's buffer and vertex count and hands them back.
template <typename Draw>
void WithCache(TextBufferCache* cache, Draw draw) {
  if (!cache) {
    draw(nullptr);
    return;
  }
  // The font keeps its geometry in its own record; the cache keeps owning the buffer.
  TFreetypeTextBuffer buffer;
  buffer.buffer = cache->buffer;
  buffer.vertexCount = cache->vertexCount;
  draw(&buffer);
  cache->buffer = buffer.buffer;
  cache->vertexCount = buffer.vertexCount;
}

}  // namespace

int GuiFreetypeFont::GetLineHeight() const { return m_font.GetLineHeight(); }

int GuiFreetypeFont::GetTextWidth(std::string_view text) { return m_font.GetTextWidth(text); }

void GuiFreetypeFont::DrawString(float x, float y, std::string_view text, int scale, TextBufferCache* cache) {
  if (!m_font.IsLoaded()) return;
  WithCache(cache, [&](TFreetypeTextBuffer* buffer) { m_font.DrawString(x, y, text, scale, buffer); });
}

void GuiFreetypeFont::DrawText(float x, float y, std::string_view text, int scale,
                               const std::vector<ColourRange>* ranges, uint32_t rangeOffset, TextBufferCache* cache) {
  if (!m_font.IsLoaded()) return;
  // Only the ranges that reach the drawn bytes are handed on, in their order.
  m_ranges.clear();
  if (ranges) {
    const uint64_t first = rangeOffset, last = static_cast<uint64_t>(rangeOffset) + text.size();
    for (const ColourRange& r : *ranges) {
      if (r.start >= r.end || r.end <= first || r.start >= last) continue;
      // Clipped to the drawn bytes, the positions fit the font's int.
      const uint64_t start = std::max<uint64_t>(r.start, first), end = std::min<uint64_t>(r.end, last);
      m_ranges.push_back({static_cast<int>(start - first), static_cast<int>(end - first), r.colour});
    }
  }
  WithCache(cache, [&](TFreetypeTextBuffer* buffer) {
    m_font.DrawText(x, y, text, scale, m_ranges.empty() ? nullptr : &m_ranges, 0, buffer);
  });
}

bool GuiFreetypeFont::IsLoaded() const { return m_font.IsLoaded(); }

int GuiFreetypeFont::GetSubstringWidth(std::string_view text, int start, int length, int limit) {
  if (limit <= 0) return 0;
  return m_font.GetSubstringWidth(text, start, length, limit);
}

int GuiFreetypeFont::GetIndexAtX(std::string_view text, int start, int length, int x) {
  if (x <= 0 || !m_font.IsLoaded()) return start;
  return m_font.FitText(text, start, length, x);
}

int GuiFreetypeFont::GetTextColour() const { return m_font.GetColour(); }

void GuiFreetypeFont::SetTextColour(int colour) { m_font.SetColour(colour); }

bool GuiFreetypeFont::Load(const std::string& path, float size, int colour) {
  std::wstring file = WideFromPathBytes(path);
  return m_font.Load(file, size, colour, false, 10.0f, 0xFF0000, false, 1, 1);
}

GuiTextFont* GetGuiFont() { return g_installedFont ? g_installedFont : ToolkitFont(); }

void SetGuiFont(GuiTextFont* font) { g_installedFont = font; }

GuiTextFont* GetScriptEditorFont() { return g_installedEditorFont ? g_installedEditorFont : ToolkitEditorFont(); }

void SetScriptEditorFont(GuiTextFont* font) { g_installedEditorFont = font; }

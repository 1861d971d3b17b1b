#include "guilib/GuiFont.h"

#include <filesystem>
#include <string>

#include "guilib/Rect.h"
#include "kscommon/FreetypeFont.h"

namespace {

GuiTextFont* g_installedFont = nullptr;

// Never destroyed: widgets of the global root may still measure text during exit.
GuiTextFont* ToolkitFont() {
  static GuiTextFont* font = new GuiFreetypeFont(GetToolkitFont(0));
  return font;
}

}  // namespace

int GuiFreetypeFont::GetLineHeight() const { return m_font.GetLineHeight(); }

int GuiFreetypeFont::GetTextWidth(std::string_view text) { return m_font.GetTextWidth(text); }

void GuiFreetypeFont::DrawString(float x, float y, std::string_view text, int scale, TextBufferCache* cache) {
  if (!m_font.IsLoaded()) return;
  if (!cache) {
    m_font.DrawString(x, y, text, scale, nullptr);
    return;
  }
  // The font keeps its geometry in its own record; the cache keeps owning the buffer.
  TFreetypeTextBuffer buffer;
  buffer.buffer = cache->buffer;
  buffer.vertexCount = cache->vertexCount;
  m_font.DrawString(x, y, text, scale, &buffer);
  cache->buffer = buffer.buffer;
  cache->vertexCount = buffer.vertexCount;
}

int GuiFreetypeFont::GetTextColour() const { return m_font.GetColour(); }

void GuiFreetypeFont::SetTextColour(int colour) { m_font.SetColour(colour); }

bool GuiFreetypeFont::Load(const std::string& path, float size, int colour) {
  std::wstring file = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  return m_font.Load(file, size, colour, false, 10.0f, 0xFF0000, false, 1, 1);
}

GuiTextFont* GetGuiFont() { return g_installedFont ? g_installedFont : ToolkitFont(); }

void SetGuiFont(GuiTextFont* font) { g_installedFont = font; }

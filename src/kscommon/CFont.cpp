/*
 * Builds a font's run-time form from the fields of its object and measures text with it. The
 * constructor settles the kind once. A FontFont link makes every measuring call forward to the
 * linked font. The TrueType flag loads a TFreetypeFont and subscribes to field changes. Otherwise
 * the alphabet's characters are paired with the picture's cells into a glyph map, a space glyph is
 * added, the below-256 lookup is rebuilt and the kerning text is parsed. BuildGlyphTexture later
 * moves each glyph's rectangle from its picture cell to its packed place, so it needs the glyph
 * map and cells that the constructor filled.
 */
#include "kscommon/CFont.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/Texture.h"
#include "kscommon/FontManager.h"
#include "kscommon/FreetypeFont.h"
#include "kstables/GameIds.h"

namespace {

// The glyph texture is always 512 pixels wide; the packer may use up to 4096 rows, and only the
// rows reached by placed glyphs are created.
constexpr int kGlyphTextureWidth = 512;
constexpr int kGlyphTextureMaxHeight = 4096;

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

// Every piece is kept, empty ones too: "a||b" gives "a", "", "b", a trailing separator gives an
// empty last piece, and an empty text gives one empty piece.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) break;
    start = at + 1;
  }
  return parts;
}

// A decimal integer filling the whole text (an optional minus sign, then digits).
bool ParseDecimal(const std::wstring& text, int& value) {
  if (text.empty()) return false;
  std::string narrow;
  for (wchar_t c : text) {
    // Only ASCII code units go through, so narrowing each to a char keeps its value;
    // std::from_chars then accepts no leading plus sign or spaces.
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // The whole text must be consumed and the value must fit an int: "12x" or a value beyond int
  // fails.
  return result.ec == std::errc() && result.ptr == narrow.data() + narrow.size();
}

}  // namespace

int GetAlignedLineStart(int alignment, int x, int lineWidth, int blockWidth) {
  switch (alignment) {
    case eAlignLeft: return x;
    case eAlignRight: return x - lineWidth;
    case eAlignCentre: return x - (lineWidth >> 1);
    case eAlignBlockLeft: return x - (blockWidth >> 1);
    case eAlignBlockRight: return x + (blockWidth >> 1) - lineWidth;
    case eAlignCentreInBlock: return x + ((blockWidth - lineWidth) >> 1);
    default: return 0;
  }
}

// One matrix shared by all fonts, created empty on the first call.
std::vector<float>& GetTextMatrix() {
  static std::vector<float> matrix;
  return matrix;
}

TCFont::TCFont(const TKesObjRef& fontObject, TFontManager* manager)
    : TKesObjRef(fontObject), m_data(fontObject), m_manager(manager) {
  m_letterSpacing = GetInt(TGameXML::FontLetterSpacing);
  // A linked font stops here: it reads no glyphs, cells or kerning, and its own line height stays
  // 0, since every measuring and drawing call goes to the target.
  TKesObjRef link = GetLink(TGameXML::FontFont);
  if (link.GetObject()) {
    m_linked = link;
    return;
  }
  if (GetBool(TGameXML::FontTrueTypeFont)) {
    // Only a TrueType font subscribes to field changes; m_registered tells the destructor whether
    // to unsubscribe.
    RegisterEventHandler(this, kEventFieldChanged);
    m_registered = true;
    LoadTrueType();
    return;
  }
  TRectVector cells;
  GetRectList(TGameXML::FontLetters, cells);
  m_cells.assign(cells.begin(), cells.end());
  const std::wstring alphabet = GetString(TGameXML::FontAlphabet);
  m_picture = GetSprite(TGameXML::FontSprite);
  // Characters and cells pair by index; the surplus of the longer list is dropped, and a character
  // that appears twice keeps its last cell.
  for (size_t i = 0; i < alphabet.size() && i < m_cells.size(); ++i) {
    TBitmapGlyph glyph;
    glyph.code = static_cast<uint32_t>(alphabet[i]);
    glyph.rect = m_cells[i];
    glyph.advance = m_cells[i].width;  // a whole int: cells of 128 pixels and more keep their width
    m_glyphs[glyph.code] = glyph;
  }
  if (alphabet.size() != m_cells.size())
    KES_LOG_MESSAGE(
        "Font \"%s\" (Id: %d): Number of font characters does not match with alphabet. Alphabet has %d characters, "
        "but there are %d characters in the font picture.",
        DisplayName(), DisplayId(), static_cast<int>(alphabet.size()), static_cast<int>(m_cells.size()));
  if (m_cells.empty()) {
    KES_LOG_MESSAGE("Font '%s' (id: %d) does not have a single character.", DisplayName(), DisplayId());
    m_lineHeight = 0;
  } else {
    // The first cell's height serves as the line height of the whole font.
    m_lineHeight = m_cells.front().height;
  }
  // The space always gets its own glyph with FontSpaceWidth as advance and no cell, replacing any
  // glyph the alphabet gave it.
  TBitmapGlyph space;
  space.code = 32;
  space.advance = GetInt(TGameXML::FontSpaceWidth);
  m_glyphs[32] = space;
  // The lookup holds pointers into the map, so it is rebuilt after the last insertion; map nodes
  // keep their addresses while other entries are inserted.
  RebuildLookup();
  ReadKerning();
}

TCFont::~TCFont() {
  if (m_registered) UnregisterEventHandler(this);
}

std::string TCFont::DisplayName() const { return ToUtf8(GetName().GetString()); }

int TCFont::DisplayId() const { return GetId().GetIndex(); }

bool TCFont::LoadTrueType() {
  // m_trueType is set before Load, so it stays set when loading fails and the font still takes the
  // TrueType paths.
  m_trueType = std::make_unique<TFreetypeFont>();
  const std::wstring file = WideFromPath(GetPath(TGameXML::FontTrueTypeFontPath));
  const TPoint shadowOffset = GetPoint(TGameXML::FontShadowOffset);
  const bool ok = m_trueType->Load(file, GetFloat(TGameXML::FontSize), GetInt(TGameXML::FontColor),
                                   GetBool(TGameXML::FontBorder), GetFloat(TGameXML::FontBorderSize),
                                   GetInt(TGameXML::FontBorderColor), GetBool(TGameXML::FontShadow), shadowOffset.x,
                                   shadowOffset.y);
  if (ok) {
    m_trueType->SetLetterSpacing(GetInt(TGameXML::FontLetterSpacing));
    return true;
  }
  KES_LOG_ERROR("Failed to create Freetype font '%s' (id: %d) with font file '%s'", DisplayName(), DisplayId(), file);
  return false;
}

void TCFont::OnEvent(int, TFieldId, TKestruneObject*) {
  // Whichever field changed, the TrueType font is rebuilt from all fields; a font whose object now
  // links to another skips the rebuild.
  if (m_data.GetLink(TGameXML::FontFont).GetObject()) return;
  m_trueType.reset();
  LoadTrueType();
}

void TCFont::ReadKerning() {
  m_kerning.clear();
  const std::wstring text = GetString(TGameXML::FontKerning);
  if (text.empty()) return;
  // The text is entries separated by '|', each being one or two characters, '=', then a decimal
  // value, e.g. "AV=2|T=1".
  for (const std::wstring& entry : SplitAt(text, L'|')) {
    if (entry.empty()) continue;  // a separator at the end (or two in a row) names no entry
    const std::vector<std::wstring> parts = SplitAt(entry, L'=');
    // An entry without exactly one '=' discards all kerning, including entries read before it; an
    // entry with a bad left side or value is only skipped.
    if (parts.size() != 2) {
      KES_LOG_WARNING("Invalid kerning for font '%s' (id: %d). Kerning is ignored.", DisplayName(), DisplayId());
      m_kerning.clear();
      return;
    }
    int value = 0;
    const std::wstring& left = parts[0];
    if (left.empty() || left.size() > 2 || !ParseDecimal(parts[1], value)) {
      KES_LOG_WARNING("Invalid kerning value in font '%s' (id: %d) for '%s'.", DisplayName(), DisplayId(), entry);
      continue;
    }
    // One character keys by its code; two key as second << 16 plus first, so "AV" is ('V' << 16) +
    // 'A', which GetKerning finds when 'V' follows 'A'.
    uint32_t key = static_cast<uint32_t>(left[0]) & 0xFFFF;
    if (left.size() == 2) key = ((static_cast<uint32_t>(left[1]) & 0xFFFF) << 16) + key;
    m_kerning[key] = value;
  }
}

void TCFont::RebuildLookup() {
  std::fill(std::begin(m_lowGlyphs), std::end(m_lowGlyphs), nullptr);
  for (const auto& [code, glyph] : m_glyphs)
    if (code < 256) m_lowGlyphs[code] = &glyph;
  // The map is ordered, so begin() is the glyph of the lowest code, the fallback for every unknown
  // code.
  m_lowestGlyph = m_glyphs.empty() ? nullptr : &m_glyphs.begin()->second;
}

// Null only while the map is empty, as in linked and TrueType fonts; a bitmap font always has at
// least the space.
const TBitmapGlyph* TCFont::FindGlyph(uint32_t code) const {
  if (code < 256) {
    if (const TBitmapGlyph* g = m_lowGlyphs[code]) return g;
    return m_lowestGlyph;
  }
  auto it = m_glyphs.find(code);
  return it != m_glyphs.end() ? &it->second : m_lowestGlyph;
}

TBitmapGlyph TCFont::GetGlyph(uint32_t code) const {
  const TBitmapGlyph* g = FindGlyph(code);
  return g ? *g : TBitmapGlyph{};
}

int TCFont::GetAdvance(uint32_t code) const {
  const TBitmapGlyph* g = FindGlyph(code);
  return g ? g->advance : 0;
}

int TCFont::GetKerning(uint32_t code, uint32_t previous) const {
  if (m_kerning.empty()) return m_letterSpacing;
  // The pair entry is tried first, then the entry of the previous character alone. With "AV=2|A=1"
  // and letter spacing 1, 'V' after 'A' gets -2, 'B' after 'A' gets -1, and 'B' after 'C' gets 1.
  auto it = m_kerning.find(((code & 0xFFFF) << 16) + (previous & 0xFFFF));
  if (it != m_kerning.end()) return -it->second;
  it = m_kerning.find(previous & 0xFFFF);
  if (it != m_kerning.end()) return -it->second;
  return m_letterSpacing;
}

TCFont* TCFont::FindLinkedFont() const {
  // m_forwarding is set on a font while it forwards, so a chain that returns to a font already
  // forwarding ends here with null, and the caller gets 0 or does nothing.
  if (m_forwarding || !m_manager) return nullptr;
  return m_manager->FindFont(m_linked);
}

int TCFont::GetLineHeight() {
  if (IsLinked()) {
    TCFont* target = FindLinkedFont();
    if (!target) return 0;
    m_forwarding = true;
    const int h = target->GetLineHeight();
    m_forwarding = false;
    return h;
  }
  const int vertical = GetInt(TGameXML::VerticalLetterSpacing);
  // A TrueType font reports its rasteriser's line height; a bitmap font uses the first cell's
  // height; both add the vertical letter spacing.
  if (m_trueType) return m_trueType->GetLineHeight() + vertical;
  return vertical + m_lineHeight;
}

int TCFont::GetTextSize(const std::wstring& text, int& width, int& height) {
  if (IsLinked()) {
    TCFont* target = FindLinkedFont();
    if (!target) return 0;
    m_forwarding = true;
    const int w = target->GetTextSize(text, width, height);
    m_forwarding = false;
    return w;
  }
  const int vertical = GetInt(TGameXML::VerticalLetterSpacing);
  if (m_trueType) {
    // The TrueType path measures the whole text as one string and reports a single line's height,
    // whatever breaks the text holds.
    width = m_trueType->GetTextWidth(ToUtf8(text));
    height = m_trueType->GetLineHeight() + vertical;
    return width;
  }
  // GetKerning reads m_letterSpacing, so it is refreshed from the object before measuring.
  m_letterSpacing = GetInt(TGameXML::FontLetterSpacing);
  height = m_lineHeight;
  int w = 0, widest = 0;
  bool hasPrevious = false;
  uint32_t previous = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (IsLineBreak(c)) {
      // CR LF and LF CR count as one break, CR CR or LF LF as two.
      if (i + 1 < text.size() && IsLineBreak(text[i + 1]) && text[i + 1] != c) ++i;
      widest = std::max(widest, w);
      w = 0;
      height += vertical + m_lineHeight;
      // Kerning does not reach across a break: the next line's first character gets no spacing
      // before it.
      hasPrevious = false;
      continue;
    }
    const auto code = static_cast<uint32_t>(c);
    if (hasPrevious) w += GetKerning(code, previous);
    w += GetAdvance(code);
    previous = code;
    hasPrevious = true;
  }
  width = std::max(widest, w);
  return width;
}

void TCFont::BuildGlyphTexture() {
  // Linked and TrueType fonts have no glyph texture.
  if (m_glyphTextureBuilt || IsLinked() || m_trueType) return;
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;  // nothing to upload to yet
  // The flag is set only once a graphics interface exists, so an earlier call is tried again
  // later, but a failed read below is not.
  m_glyphTextureBuilt = true;
  if (m_picture.GetTextureSprite() || m_picture.IsFailed()) return;
  m_picture.SetMemoryBlock(nullptr);
  if (!m_picture.ReadPictureFile()) {
    m_picture.FreePixels();
    m_picture.SetFailed(true);
    KES_LOG_WARNING("Font '%s' (id: %d): its font picture '%s' could not be read", DisplayName(), DisplayId(),
                    m_picture.GetPath().GetString());
    return;
  }
  const int pw = m_picture.GetBufferWidth(), ph = m_picture.GetBufferHeight();
  // The picture's pixels as top-down rows of 4 bytes, which the trim and the copies read.
  std::vector<uint8_t> source(static_cast<size_t>(pw) * ph * 4);
  // A row the picture does not return stays zero.
  for (int row = 0; row < ph; ++row)
    if (const uint8_t* r = m_picture.GetRow(row))
      std::memcpy(&source[static_cast<size_t>(row) * pw * 4], r, static_cast<size_t>(pw) * 4);
  // The picture's own pixels are freed once copied; the packed texture replaces them below.
  m_picture.FreePixels();

  const std::wstring alphabet = GetString(TGameXML::FontAlphabet);
  TRectPacker packer;
  packer.Init(kGlyphTextureWidth, kGlyphTextureMaxHeight, false);
  m_textureHeight = 0;
  m_packedCells.assign(m_cells.size(), TRect{});
  std::vector<TRect> sources(m_cells.size(), TRect{});
  for (size_t i = 0; i < m_cells.size() && i < alphabet.size(); ++i) {
    // The cell, kept inside the picture.
    const TRect& cell = m_cells[i];
    // The cell is clipped to the picture; a cell entirely outside gets zero width or height, stays
    // unpacked and is not drawn.
    const int x0 = std::clamp(cell.x, 0, pw), y0 = std::clamp(cell.y, 0, ph);
    const int x1 = std::clamp(cell.x + std::max(cell.width, 0), 0, pw);
    const int y1 = std::clamp(cell.y + std::max(cell.height, 0), 0, ph);
    int32_t left = 0, top = 0, w = x1 - x0, h = y1 - y0;
    // As the copy below uses them, left and top come back as the kept area's offset inside the
    // cell, and w and h as its size.
    if (w > 0 && h > 0) TrimTransparentBorderInArea(left, top, w, h, pw, y0, x0, source.data());
    TRect place;
    if (w > 0 && h > 0) {
      int32_t bestY = 0, bestX = 0;
      place = packer.FindBottomLeft(w, h, bestY, bestX);
      // A zero height means the packer found no room; the glyph then keeps an empty rectangle and
      // no source.
      if (place.height == 0) {
        KES_LOG_WARNING("Font '%s' (id: %d): no place found in the glyph texture for character '%s'; it is skipped",
                        DisplayName(), DisplayId(), std::wstring(1, alphabet[i]));
        place = TRect{};
      } else {
        packer.PlaceRect(place);
        // The texture is only as tall as the lowest placed glyph reaches.
        m_textureHeight = std::max(m_textureHeight, place.y + place.height);
        sources[i] = TRect{x0 + left, y0 + top, w, h};
      }
    }
    m_packedCells[i] = place;
    auto it = m_glyphs.find(static_cast<uint32_t>(alphabet[i]));
    if (it != m_glyphs.end()) {
      // From here the glyph's rectangle lies in the packed texture, and the trims shift its draw
      // position so the kept pixels land where they sat in the full cell.
      it->second.rect = place;
      it->second.leftTrim = place.height ? left : 0;
      it->second.topTrim = place.height ? top : 0;
    }
  }
  // With no glyph placed, no texture is made and the picture stays without pixels.
  if (m_textureHeight <= 0) return;
  // Starts zeroed, so the space between glyphs stays zero bytes.
  std::vector<uint8_t> packed(static_cast<size_t>(kGlyphTextureWidth) * m_textureHeight * 4, 0);
  for (size_t i = 0; i < sources.size(); ++i) {
    const TRect& from = sources[i];
    const TRect& to = m_packedCells[i];
    if (from.width <= 0 || from.height <= 0) continue;
    // Both rectangles lie inside their buffers; the copy is kept to the smaller of each side anyway.
    const int w = std::min({from.width, to.width, kGlyphTextureWidth - to.x, pw - from.x});
    const int h = std::min({from.height, to.height, m_textureHeight - to.y, ph - from.y});
    for (int r = 0; r < h; ++r)
      std::memcpy(&packed[(static_cast<size_t>(to.y + r) * kGlyphTextureWidth + to.x) * 4],
                  &source[(static_cast<size_t>(from.y + r) * pw + from.x) * 4], static_cast<size_t>(w) * 4);
  }
  m_picture.CreateFromPixels(packed.data(), kGlyphTextureWidth, m_textureHeight, 4);
  // The packed texture belongs to this font alone: the picture cache must not hand it out for the
  // font picture's file.
  const std::wstring key = m_picture.GetCacheKey();
  // The cache entry is removed only when it is this very texture.
  if (m_picture.GetTextureSprite() && g->FindCachedSprite(key) == m_picture.GetTextureSprite())
    g->RemoveCachedSprite(key);
}

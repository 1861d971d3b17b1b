/*
 * Places pictures in GL textures and tracks the process-wide texture pages and live sprites; each
 * sprite enters the sprite list in its constructor and leaves it in its destructor. FindSprite
 * trims a picture and cuts the rest into parts through a local packer. PlacePart then puts each
 * part into an exact-size texture or, through PlaceShared, into a shared page. FindSpritePart
 * places one uncut rectangle. FreeTexturePart returns a part's area to its page's packer and
 * deletes the texture once the page is empty, which frees the slot for TakeFreePageSlot.
 */
#include "graphicslib/Texture.h"

#include <algorithm>
#include <cstring>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"

namespace {

// Pages are only ever appended here; a page whose texture is null is a free slot for reuse.
std::vector<TTexturePage*> g_pages;
std::vector<TTextureSprite*> g_sprites;

bool Transparent(const uint8_t* pixels, int32_t rowLength, int32_t x, int32_t y) {
  return pixels[(static_cast<size_t>(y) * rowLength + x) * 4 + 3] == 0;
}

// Example: v 300 with cap 2048 gives 512, v 3000 gives 2048, and any v of 1 or less gives 1.
int SmallestPowerOfTwo(int v, int cap) {
  int p = 1;
  while (p < v && p < cap) p <<= 1;
  return std::min(p, cap);
}

}  // namespace

std::vector<TTexturePage*>& GetTexturePageList() { return g_pages; }
const std::vector<TTextureSprite*>& GetTextureSpriteList() { return g_sprites; }

TTexturePage::TTexturePage(int32_t w, int32_t h) : usedTexels(w * h) {
  const int size = GetTexturePageSize();
  packer.Init(size, size, false);
}

TTextureSprite::TTextureSprite() { g_sprites.push_back(this); }

TTextureSprite::~TTextureSprite() {
  auto it = std::find(g_sprites.begin(), g_sprites.end(), this);
  if (it != g_sprites.end()) g_sprites.erase(it);
  delete[] m_hitMask;
}

// Takes ownership of the new mask and frees the previous one, so the mask already held must not be
// passed again.
void TTextureSprite::SetHitMask(uint8_t* mask, int32_t rowBytes) {
  delete[] m_hitMask;
  m_hitMask = mask;
  m_hitMaskRowBytes = rowBytes;
}

void TrimTransparentBorderInArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height, int32_t rowLength,
                                 int32_t areaTop, int32_t areaLeft, const uint8_t* pixels) {
  // Offsets start at 0, so an early return for null pixels or an empty area means nothing was cut.
  left = 0;
  top = 0;
  if (!pixels || width <= 0 || height <= 0) return;
  auto clear = [&](int32_t x, int32_t y) { return Transparent(pixels, rowLength, areaLeft + x, areaTop + y); };
  // Top rows and left columns are trimmed only when the top-left pixel is transparent.
  if (clear(0, 0)) {
    while (top < height) {
      bool all = true;
      for (int32_t x = 0; x < width && all; ++x) all = clear(x, top);
      if (!all) break;
      ++top;
    }
    height -= top;
    // All rows are transparent: height ends at 0 and top at the old height, so the caller sees an
    // empty picture.
    if (height <= 0) return;
    while (left < width) {
      bool all = true;
      for (int32_t y = top; y < top + height && all; ++y) all = clear(left, y);
      if (!all) break;
      ++left;
    }
    width -= left;
  }
  if (height <= 0 || width <= 0) return;
  int32_t count = 0;
  // Bottom and right are trimmed whatever the top-left pixel, and these loops stop above row 0 and
  // column 0. Example: a 10 x 10 area whose last two rows and last three columns are transparent
  // ends 7 wide and 8 high.
  for (int32_t y = top + height - 1; y > 0; --y) {
    bool all = true;
    for (int32_t x = left; x < left + width && all; ++x) all = clear(x, y);
    if (!all) break;
    ++count;
  }
  height -= count;
  count = 0;
  for (int32_t x = left + width - 1; x > 0; --x) {
    bool all = true;
    for (int32_t y = top; y < top + height && all; ++y) all = clear(x, y);
    if (!all) break;
    ++count;
  }
  width -= count;
}

void TrimTransparentBorder(int32_t& left, int32_t& top, int32_t& width, int32_t& height, const uint8_t* pixels) {
  TrimTransparentBorderInArea(left, top, width, height, width, 0, 0, pixels);
}

void TGraphicsInterface::ReleaseSprite(TTextureSprite* sprite) { ReleaseTextureSprite(sprite); }

bool TGraphicsInterface::DeleteSprite(TTextureSprite*& holder) {
  delete holder;
  holder = nullptr;
  return true;
}

void TGraphicsInterface::ResetTexturePages() {
  for (TTexturePage* page : g_pages) page->packer.Clear();
}

// Reuses the first page without a texture; otherwise appends a fresh page with a page-size packer.
// Either way, the caller creates the texture.
int TGraphicsInterface::TakeFreePageSlot() {
  for (size_t i = 0; i < g_pages.size(); ++i)
    if (!g_pages[i]->texture) return static_cast<int>(i);
  const int size = GetTexturePageSize();
  g_pages.push_back(new TTexturePage(0, 0));
  g_pages.back()->packer.Init(size, size, false);
  return static_cast<int>(g_pages.size()) - 1;
}

bool TGraphicsInterface::PlaceShared(int& tw, int& th, int bpp, bool untrimmed, bool& rightEdge, bool& bottomEdge,
                                     int& px, int& py, int& rw, int& rh, int& pageIndex, const char* function) {
  // A page qualifies only if it has a texture, the same bytes per texel and a fill ratio under
  // 0.99.
  for (size_t i = 0; i < g_pages.size(); ++i) {
    TTexturePage* page = g_pages[i];
    if (!page->texture || page->bytesPerTexel != bpp) continue;
    const float fill = page->FillRatio();
    if (fill >= 0.99f) continue;
    int32_t s1 = 0, s2 = 0;
    const TRect found = page->packer.FindBestLongSideFit(tw, th, s1, s2);
    if (found.height != 0) {
      page->packer.PlaceRect(TRect{found.x, found.y, tw, th});
      page->usedTexels += tw * th;
      px = found.x;
      py = found.y;
      rw = tw;
      rh = th;
      pageIndex = static_cast<int>(i);
      return true;
    }
    // Otherwise, unless the part is untrimmed or the page is 98 % full, the largest free rectangle
    // takes a cut-down part. Its area must exceed 30 % of the request and 10000 texels, and both
    // its sides must exceed 100. Example: a 1000 x 800 request and a 600 x 900 free rectangle give
    // a 600 x 800 part, and rightEdge turns false.
    if (untrimmed || fill >= 0.98f) continue;
    const TRect g = page->packer.LargestFreeRect();
    const double area = static_cast<double>(g.width) * g.height;
    if (area > 0.3 * static_cast<double>(tw) * th && area > 10000 && g.width > 100 && g.height > 100) {
      if (g.width < tw) rightEdge = false;
      if (g.height < th) bottomEdge = false;
      tw = std::min(tw, g.width);
      th = std::min(th, g.height);
      page->packer.PlaceRect(TRect{g.x, g.y, tw, th});
      page->usedTexels += tw * th;
      px = g.x;
      py = g.y;
      rw = tw;
      rh = th;
      pageIndex = static_cast<int>(i);
      return true;
    }
  }
  if (m_preallocated)
    LogWrite(kLogWarning, __FILE__, __LINE__, function,
             "Preallocated textures are used but no free texture was found. You should increase the preallocated "
             "textures.");
  // No shared page fitted, so a new page of full page size starts with this part at its origin.
  const int slot = TakeFreePageSlot();
  TTexturePage* page = g_pages[static_cast<size_t>(slot)];
  const int size = GetTexturePageSize();
  page->usedTexels = tw * th;
  if (!CreateTexture(size, size, bpp, page->texture)) return false;
  page->packer.PlaceRect(TRect{0, 0, tw, th});
  page->width = static_cast<float>(size);
  page->height = static_cast<float>(size);
  page->bytesPerTexel = bpp;
  px = 0;
  py = 0;
  rw = tw;
  rh = th;
  pageIndex = slot;
  return true;
}

bool TGraphicsInterface::PlacePart(int& tw, int& th, int bpp, bool untrimmed, bool& rightEdge, bool& bottomEdge,
                                   int& px, int& py, int& rw, int& rh, int& pageIndex) {
  // Exact-size mode gives the part a texture of exactly tw x th but reserves one more column and
  // row in the packer, matching the +1 with which FreeTexturePart gives an area back; if creation
  // fails, shared placement is tried.
  if (m_exactSize) {
    const int slot = TakeFreePageSlot();
    TTexturePage* page = g_pages[static_cast<size_t>(slot)];
    page->usedTexels = tw * th;
    if (CreateTexture(tw, th, bpp, page->texture)) {
      page->packer.PlaceRect(TRect{0, 0, tw + 1, th + 1});
      page->width = static_cast<float>(tw);
      page->height = static_cast<float>(th);
      page->bytesPerTexel = bpp;
      px = 0;
      py = 0;
      rw = tw + 1;
      rh = th + 1;
      pageIndex = slot;
      return true;
    }
  }
  return PlaceShared(tw, th, bpp, untrimmed, rightEdge, bottomEdge, px, py, rw, rh, pageIndex,
                     "TGraphicsInterface::FindSprite");
}

bool TGraphicsInterface::FindSprite(int width, int height, int bpp, TTextureSprite& sprite, bool untrimmed,
                                    const uint8_t* pixels) {
  // W and H become the trimmed size, and trimLeft and trimTop shift every part's source rectangle
  // back into the full picture.
  int32_t W = width, H = height, trimLeft = 0, trimTop = 0;
  if (!untrimmed && W > 0 && H > 0 && pixels) {
    bool trimmed = false;
    // The transparent trim applies only to 4-byte pixels and counts only when it cut something;
    // otherwise the uniform-corner trim runs, cutting only at the top and left.
    if (bpp == 4) {
      int32_t l = 0, t = 0, w = W, h = H;
      TrimTransparentBorder(l, t, w, h, pixels);
      if (w != W || h != H) {
        W = std::max(w, 0);
        H = std::max(h, 0);
        trimLeft = l;
        trimTop = t;
        trimmed = true;
      }
    }
    if (!trimmed) {
      // The uniform-corner trim: rows, then columns, equal to the first pixel in every byte.
      const size_t pitch = static_cast<size_t>(width) * bpp;
      auto same = [&](int32_t x, int32_t y) {
        return std::memcmp(pixels + y * pitch + static_cast<size_t>(x) * bpp, pixels, static_cast<size_t>(bpp)) == 0;
      };
      int32_t top = 0;
      while (top < H) {
        bool all = true;
        for (int32_t x = 0; x < W && all; ++x) all = same(x, top);
        if (!all) break;
        ++top;
      }
      int32_t left = 0;
      while (left < W) {
        bool all = true;
        for (int32_t y = top; y < H && all; ++y) all = same(left, y);
        if (!all) break;
        ++left;
      }
      uint32_t corner = 0;
      std::memcpy(&corner, pixels, static_cast<size_t>(std::min(bpp, 4)));
      if (bpp == 3) corner |= 0xFF000000u;
      sprite.SetTrim(left, top, corner);
      trimLeft = left;
      trimTop = top;
      W -= left;
      H -= top;
    }
  }
  // A picture trimmed away entirely ends with no parts and size 0, and still counts as success.
  sprite.SetSize(0);
  if (W <= 0 || H <= 0) return true;

  const int pageSize = GetTexturePageSize();
  // The local packer marks which area of the trimmed picture is already covered; each pass places
  // its first free rectangle until none remains.
  TRectPacker local(W, H, false);
  while (!local.GetFreeRects().empty()) {
    const TRect f = local.GetFreeRects().front();
    // The request adds room for one reserved column and a shared seam column on each side, then
    // takes one back at each picture edge. Example: on a shared page of 2048, a picture 3000 wide
    // first gets a part with rw 2047 and cw 2045, covering source columns 0 to 2045. A part from x
    // 2045 then gets rw 957 and cw 955, covering source columns 2044 to 2999, so the two parts
    // overlap by two columns.
    int tw = std::min(f.width + 3, pageSize), th = std::min(f.height + 3, pageSize);
    bool right = false, bottom = false;
    const bool leftEdge = f.x == 0, topEdge = f.y == 0;
    if (f.x + tw >= W) {
      tw -= 1;
      right = true;
    }
    if (f.y + th >= H) {
      th -= 1;
      bottom = true;
    }
    if (leftEdge) tw -= 1;
    if (topEdge) th -= 1;
    int px = 0, py = 0, rw = 0, rh = 0, pageIndex = -1;
    // On failure, every part placed so far is freed, leaving the sprite empty.
    if (!PlacePart(tw, th, bpp, untrimmed, right, bottom, px, py, rw, rh, pageIndex)) {
      for (const TTexturePart& p : sprite.GetParts()) FreeTexturePart(p);
      sprite.GetParts().clear();
      sprite.SetSize(0);
      return false;
    }
    // Covered width: the placed width minus the reserved column, minus one seam column for each
    // side that is not a picture edge.
    const int cw = rw - 1 - (right ? 0 : 1) - (leftEdge ? 0 : 1);
    const int ch = rh - 1 - (bottom ? 0 : 1) - (topEdge ? 0 : 1);
    local.PlaceRect(TRect{f.x, f.y, cw, ch});
    TTexturePart part;
    part.srcX0 = f.x - (leftEdge ? 0 : 1) + trimLeft;
    part.srcY0 = f.y - (topEdge ? 0 : 1) + trimTop;
    part.srcX1 = f.x + cw + (right ? 0 : 1) + trimLeft;
    part.srcY1 = f.y + ch + (bottom ? 0 : 1) + trimTop;
    part.pageX0 = px;
    part.pageY0 = py;
    // pageX1 and pageY1 include the reserved column and row, so FreeTexturePart's +1 frees exactly
    // the placed rw x rh.
    part.pageX1 = px + rw - 1;
    part.pageY1 = py + rh - 1;
    part.pageX = static_cast<float>(px);
    part.pageY = static_cast<float>(py);
    part.seams = static_cast<uint8_t>((leftEdge ? 0 : kSeamLeft) | (right ? 0 : kSeamRight) |
                                      (topEdge ? 0 : kSeamTop) | (bottom ? 0 : kSeamBottom));
    part.pageIndex = pageIndex;
    sprite.AddPart(part);
  }
  int64_t size = 0;
  // Size counts the part areas without the reserved column and row, times bytes per texel; a 300 x
  // 200 picture on a shared page gives 300 x 200 x 4 = 240000.
  for (const TTexturePart& p : sprite.GetParts())
    size += static_cast<int64_t>(p.pageX1 - p.pageX0) * (p.pageY1 - p.pageY0) * bpp;
  sprite.SetSize(static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)));
  return true;
}

// The result lives in m_foundPart and is overwritten by the next call; if texture creation fails,
// it comes back with pageIndex -1.
const TTexturePart& TGraphicsInterface::FindSpritePart(int w, int h, int bpp, bool ownPage) {
  m_foundPart = TTexturePart{};
  TTexturePart& r = m_foundPart;
  auto result = [&](int x, int y, int index) {
    r.srcX0 = 0;
    r.srcY0 = 0;
    r.srcX1 = w;
    r.srcY1 = h;
    r.pageX0 = x;
    r.pageY0 = y;
    r.pageX1 = x + w;
    r.pageY1 = y + h;
    r.pageX = static_cast<float>(x);
    r.pageY = static_cast<float>(y);
    r.seams = 0;
    r.pageIndex = index;
  };
  // Shared pages are searched only outside exact-size mode and only for parts that do not ask for
  // a page of their own.
  if (!m_exactSize && !ownPage) {
    for (size_t i = 0; i < g_pages.size(); ++i) {
      TTexturePage* page = g_pages[i];
      if (!page->texture || page->bytesPerTexel != bpp || page->FillRatio() == 1.0f) continue;
      // The placement must stay inside the page's texture, which may be smaller than its packer.
      int32_t s1 = 0, s2 = 0;
      const TRect g = page->packer.FindBestLongSideFit(w, h, s1, s2);
      if (g.height == 0 || g.x + w > static_cast<int>(page->width) || g.y + h > static_cast<int>(page->height))
        continue;
      // The part's release gives back one more column and row: reserve them too.
      page->packer.PlaceRect(TRect{g.x, g.y, w + 1, h + 1});
      page->usedTexels += w * h;
      result(g.x, g.y, static_cast<int>(i));
      return r;
    }
    if (m_preallocated)
      LogWrite(kLogWarning, __FILE__, __LINE__, "TGraphicsInterface::FindSpritePart",
               "Preallocated textures are used but no free texture was found. You should increase the preallocated "
               "textures.");
  }
  const int slot = TakeFreePageSlot();
  TTexturePage* page = g_pages[static_cast<size_t>(slot)];
  int pw = w, ph = h;
  if (!m_exactSize && !ownPage) {
    // A new shared page is sized to the next power of two, capped at the page size: a 300 x 100
    // part gets a 512 x 128 texture.
    pw = SmallestPowerOfTwo(w, GetTexturePageSize());
    ph = SmallestPowerOfTwo(h, GetTexturePageSize());
  }
  page->usedTexels = w * h;
  if (!CreateTexture(pw, ph, bpp, page->texture)) return r;
  page->packer.PlaceRect(TRect{0, 0, w + 1, h + 1});
  page->width = static_cast<float>(pw);
  page->height = static_cast<float>(ph);
  page->bytesPerTexel = bpp;
  result(0, 0, slot);
  return r;
}

void TGraphicsInterface::FreeTexturePart(const TTexturePart& part) {
  // Indexes out of range, such as the -1 of an unplaced part, are ignored.
  if (part.pageIndex < 0 || part.pageIndex >= static_cast<int>(g_pages.size())) return;
  TTexturePage* page = g_pages[static_cast<size_t>(part.pageIndex)];
  const int w = part.pageX1 - part.pageX0 + 1, h = part.pageY1 - part.pageY0 + 1;
  page->packer.FreeRect(TRect{part.pageX0, part.pageY0, w, h});
  page->usedTexels -= w * h;
  // Once the page is empty, or has no area, its texture is deleted and the slot is free for
  // TakeFreePageSlot.
  if (page->texture && (page->width * page->height <= 0 || page->FillRatio() <= 0.0f)) {
    DeleteTexture(page->texture);
    page->texture = nullptr;
  }
}

void TGraphicsInterface::ReleaseTextureSprite(TTextureSprite* sprite) {
  if (!sprite) return;
  for (const TTexturePart& p : sprite->GetParts()) FreeTexturePart(p);
  delete sprite;
}

void TGraphicsInterface::PreallocateTextures(int count) {
  // Sets the preallocated state that makes placement warn when it must start a new page, then
  // appends count full-size 4-byte pages and asks for a texture for each.
  if (count < 1) return;
  m_preallocated = true;
  const int size = GetTexturePageSize();
  for (int i = 0; i < count; ++i) {
    auto* page = new TTexturePage(0, 0);
    page->width = static_cast<float>(size);
    page->height = static_cast<float>(size);
    page->bytesPerTexel = 4;
    g_pages.push_back(page);
    CreateTexture(size, size, 4, page->texture);
  }
}

void TGraphicsInterface::GetTextureInfo(std::vector<std::wstring>& lines) const {
  int used = 0, unused = 0;
  int64_t needed = 0, usedBytes = 0;
  for (const TTexturePage* page : g_pages) {
    if (!page->texture) {
      ++unused;
      continue;
    }
    ++used;
    const int64_t size = static_cast<int64_t>(page->width) * static_cast<int64_t>(page->height) * page->bytesPerTexel;
    needed += size;
    // Used bytes are the page's bytes scaled by its fill fraction: a 2048 x 2048 page of 4 bytes
    // holds 16384 KB, so half its texels in use count as 8192 KB.
    usedBytes += static_cast<int64_t>(static_cast<double>(page->usedTexels) / (page->width * page->height) * size);
  }
  const double ratio = needed > 0 ? static_cast<double>(usedBytes) / static_cast<double>(needed) * 100.0 : 0.0;
  lines.push_back(FromUtf8(KesFormat("Total Number Of Used Textures: %d (Unused: %d)", used, unused)));
  lines.push_back(FromUtf8(KesFormat("Total Needed Texture Size: %d KB", static_cast<int>(needed >> 10))));
  lines.push_back(FromUtf8(KesFormat("Total Used Texture Size: %d KB", static_cast<int>(usedBytes >> 10))));
  lines.push_back(FromUtf8(KesFormat("Average Fill Ratio: %d %%", static_cast<int>(ratio))));
  lines.emplace_back();
}

bool TGraphicsInterface::DrawTexturePage(int index, TPoint& textPosition, uint32_t background, float backgroundAlpha,
                                         std::wstring& text, float zoomDivisor, int mouseX, int mouseY) {
  if (index < 0 || index >= static_cast<int>(g_pages.size())) return false;
  TTexturePage* page = g_pages[static_cast<size_t>(index)];
  if (!page->texture) return false;
  // The console's zoom can be brought to 0 or below: such a divisor draws the page unscaled.
  const float z = zoomDivisor > 0.0f ? zoomDivisor : 1.0f;
  auto scaled = [z](int v) { return static_cast<int>(static_cast<float>(v) / z); };
  const int x = textPosition.x, y = textPosition.y;
  const int w = static_cast<int>(page->width), h = static_cast<int>(page->height);
  FillRect(TRect{x - 1, y - 1, scaled(w + 2), scaled(h + 2)}, background, backgroundAlpha);
  {
    TTextureSprite whole;
    TTexturePart part;
    part.srcX0 = 0;
    part.srcY0 = 0;
    part.srcX1 = w;
    part.srcY1 = h;
    part.pageX0 = 0;
    part.pageY0 = 0;
    part.pageX1 = w;
    part.pageY1 = h;
    part.pageIndex = index;
    whole.AddPart(part);
    const uint32_t white = 0xFFFFFF;
    DrawSprite(&whole, TRect{0, 0, w, h},
               TRectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w) / z,
                      static_cast<float>(h) / z},
               1.0f, false, &white, -1, 0.0f, nullptr, 1.0f, false);
    // Every registered sprite's parts on this page are overlaid: grey for use count 1, blue with a
    // magenta outline for higher counts.
    for (const TTextureSprite* sprite : g_sprites) {
      if (sprite == &whole) continue;
      for (const TTexturePart& p : sprite->GetParts()) {
        if (p.pageIndex != index) continue;
        const TRect r{x + scaled(p.pageX0), y + scaled(p.pageY0), scaled(p.pageX1 - p.pageX0),
                      scaled(p.pageY1 - p.pageY0)};
        if (sprite->GetUseCount() == 1) {
          FillRect(r, 0xCCCCCC, 0.5f);
        } else {
          FillRect(r, 0x0000FF, 0.2f);
          DrawRect(r, 0xFF00FF, 1.0f);
        }
      }
    }
  }
  // The packer's free rectangles are outlined, and the one under the mouse is filled instead.
  for (const TRect& f : page->packer.GetFreeRects()) {
    const TRect r{x + scaled(f.x), y + scaled(f.y), scaled(f.width), scaled(f.height)};
    if (mouseX >= r.x && mouseX < r.x + r.width && mouseY >= r.y && mouseY < r.y + r.height)
      FillRect(r, 0xFF00FFFF, 0.4f);
    else
      DrawRect(r, 0xFFFF, 0.6f);
  }
  // The text position moves down by the unscaled page height and 300 to the right, whatever the
  // zoom.
  textPosition.y += h;
  textPosition.x += 300;
  const int64_t pageKB = (static_cast<int64_t>(w) * h * page->bytesPerTexel) >> 10;
  const double fill = static_cast<double>(page->usedTexels) / (page->width * page->height);
  text = FromUtf8(KesFormat("Ratio: %d%%, Memory Size: %d/%d KB, Byte/Texel: %d", static_cast<int>(fill * 100),
                            static_cast<int>(fill * static_cast<double>(pageKB)), static_cast<int>(pageKB),
                            page->bytesPerTexel));
  return true;
}

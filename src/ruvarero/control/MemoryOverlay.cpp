/*
 * Draws the developer memory overlay straight onto the window in three parts. A left column splits
 * the process's private bytes among the recorded memory statistics plus a Lua entry that exists
 * only for this call. A right column sizes the texture pages against the sprite cache. A bar graph
 * of the timing probes runs along the bottom. Everything is read fresh on each call from the
 * renderer, the game control's fonts, the statistics list and the timing table. The only changes
 * it makes are adding and removing that Lua entry and raising any negative entry to 1.
 */
#include "ruvarero/control/MemoryOverlay.h"

extern "C" {
#include <lua.h>
}

#include <cstdint>

#include "baselib/Format.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/SpriteCache.h"
#include "graphicslib/Texture.h"
#include "kscommon/FontManager.h"
#include "kscommon/scripting/kesLua.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/control/GameControl.h"

namespace {

// Colours of the entries by index; later entries repeat the table.
const uint32_t kEntryColours[] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFFFF00};

// Appends the count as " <n>MB" to the label. Callers pass a value already in megabytes (divided
// by 1048576 or shifted by 20), so 3145728 bytes show as "3MB".
std::wstring Megabytes(const std::wstring& label, int64_t megabytes) {
  return label + FromUtf8(KesFormat(" %dMB", megabytes));
}

}  // namespace

// Returns at once without a renderer or a game control. Otherwise it draws with the first font;
// when no font is loaded the bars are still drawn but every text is skipped.
void PrintMemoryStatistics() {
  TGraphicsInterface* g = GetGraphicsInterface();
  TGameControl* game = GetGameControl();
  if (!g || !game) return;
  TFontManager* fonts = game->GetFontManager();
  // The overlay draws in screen coordinates, whatever view painted last.
  game->MakeCurrent();
  int fontIndex = 0;
  fonts->SelectFontByIndex(fontIndex);
  // The line height also spaces the labels. With no fonts it is 0, so text is off and each label
  // sits at its own segment's offset.
  const int h = fonts->GetFontCount() > 0 ? fonts->GetLineHeight() : 0;
  auto text = [&](const std::wstring& s, int x, int y) {
    if (h > 0) fonts->DrawText(s, 0, x, y, 1.0f);
  };

  // The grey track of the private-bytes column: 500 pixels tall, matching the 500-pixel scale of
  // the segments drawn over it.
  g->FillRect(TRect{10, 40, 30, 500}, 0xCCCCCC, 0.5f);
  const int64_t P = GetPrivateBytes();
  int64_t luaBytes = 0;
  // lua_gc with LUA_GCCOUNT reports kilobytes in use, so the value is scaled to bytes. Without a
  // Lua state the entry is 0.
  if (lua_State* L = LuaGetState()) luaBytes = static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024;
  // The Lua usage is appended as an ordinary entry, so it gets a slice and a label in the loop
  // below.
  AddMemoryStatistic(luaBytes, L"LUA");
  std::vector<TMemoryStatistic>& entries = GetMemoryStatisticsForUpdate();
  // Starts at the private bytes and loses each entry's bytes. What remains is the memory no entry
  // accounts for ("Unknown Space"), and it can go negative.
  int64_t R = P;
  int o = 0, labelLine = 0;
  const float p = static_cast<float>(static_cast<uint64_t>(P));
  for (size_t i = 0; i < entries.size(); ++i) {
    TMemoryStatistic& e = entries[i];
    // A negative count is stored back as 1, so it subtracts one byte and draws no visible segment.
    if (e.bytes < 0) e.bytes = 1;
    R -= e.bytes;
    int y = o + 40;
    // Keeps labels at least one line apart. With h = 16, a previous label at 40 and a segment
    // starting at y = 45, the label moves to 56.
    if (y - labelLine < h) y = labelLine + h;
    // Six colours in turn; the seventh entry uses red again.
    const uint32_t colour = kEntryColours[i % 6];
    g->FillRect(TRect{45, y + 15, 15, 20}, colour, 1.0f);
    text(Megabytes(e.label, e.bytes / 1048576), 60, y);
    labelLine = y;
    // The entry's part of the private bytes. 200 MB of 800 MB gives 0.25, a segment 125 pixels
    // tall.
    const float share = p > 0.0f ? static_cast<float>(e.bytes) / p : 0.0f;
    g->FillRect(TRect{10, o + 40, 30, static_cast<int>(share * 500.0f)}, colour, 0.8f);
    // The next segment starts share * 490 pixels lower, truncated to whole pixels. A share of 0.25
    // moves it 122 pixels.
    o = static_cast<int>(share * 490.0f + static_cast<float>(o));
  }
  entries.pop_back();  // the temporary "LUA" entry

  // Three footer lines stacked upward from y = 540, one line height apart.
  text(Megabytes(L"Private Bytes ", P >> 20), 40, 540 - 2 * h);
  text(Megabytes(L"Unknown Space ", R >> 20), 40, 540 - h);
  text(FromUtf8(KesFormat("%d Actions", static_cast<int>(TGAction::GetRunningActionList().size()))), 40, 540);

  // T sums the bytes of every counted page, and U sums those bytes weighted by the page's fill
  // ratio. A 1024x1024 page at 4 bytes per texel and half full adds 4 MiB to T and 2 MiB to U.
  // Null pages, pages of zero area and empty pages count in neither.
  int64_t T = 0;
  float U = 0.0f;
  for (const TTexturePage* page : g->GetTexturePages()) {
    if (!page || page->width * page->height <= 0.0f) continue;
    const float fill = page->FillRatio();
    if (fill == 0.0f) continue;
    const int64_t bytes = static_cast<int64_t>(static_cast<float>(page->bytesPerTexel) * page->width * page->height);
    T += bytes;
    U += static_cast<float>(bytes) * fill;
  }
  const int64_t used = static_cast<int64_t>(U);
  const int64_t N = g->GetSpriteCache().GetUnusedSize();
  const int64_t S = g->GetSpriteCache().GetUsedSize();
  // Without counted texture pages the bars stay empty.
  const double k = T > 0 ? 500.0 / static_cast<double>(T) : 0.0;
  // The right column on the same 500-pixel scale: red for the filled texel bytes, blue for the
  // cached sprite bytes from the top, cyan for the used sprite bytes stacked under the cached
  // part.
  g->FillRect(TRect{460, 40, 30, 500}, 0xCCCCCC, 0.5f);
  g->FillRect(TRect{460, 40, 30, static_cast<int>(used * k)}, 0xFF0000, 0.5f);
  g->FillRect(TRect{460, 40, 30, static_cast<int>(N * k)}, 0x0000FF, 0.5f);
  g->FillRect(TRect{460, static_cast<int>(N * k + 40), 30, static_cast<int>(S * k)}, 0x00FFFF, 0.5f);
  text(Megabytes(L"VRAM Bytes ", T >> 20), 490, 40);
  // The part of the counted pages that their fill ratios leave unfilled.
  text(Megabytes(L"Wasted Space ", (T - used) >> 20), 490, 40 + h);
  // A colour swatch beside each of the two cache lines.
  g->FillRect(TRect{495, 2 * h + 55, 10, 20}, 0x662DB0, 0.8f);
  text(Megabytes(L"Cached ", N / 1048576), 510, 2 * h + 40);
  g->FillRect(TRect{495, 3 * h + 55, 10, 20}, 0x65ACB1, 0.8f);
  text(Megabytes(L"Used ", S / 1048576), 510, 3 * h + 40);

  // One pixel column per timing row from x = 10. The rows 0 to rows - 2 are drawn, so with fewer
  // than two rows nothing is drawn.
  const int rows = GetTimingRow();
  for (int r = 0; r <= rows - 2; ++r) {
    const int x = 10 + r;
    const uint32_t t = static_cast<uint32_t>(GetTimingProbe(r, 3));
    // Probe 3 rises from the baseline at 960, coloured by its size: up to 20 green, up to 50 cyan,
    // up to 400 blue, above that purple with its number printed at y = 560.
    const uint32_t colour = t <= 20 ? 0x00FF00 : t <= 50 ? 0x00FFFF : t <= 400 ? 0x0000FF : 0x7F00FF;
    g->DrawLine(TPoint{x, 960 - static_cast<int>(t)}, TPoint{x, 960}, colour, 1.0f);
    if (t > 400) text(FromUtf8(KesFormat("%d", static_cast<int>(t))), x, 560);
    // Probe 2 is drawn upward in red over it. Probe 0 hangs downward from the baseline and is
    // labelled at y = 980 when above 30.
    const int probe2 = GetTimingProbe(r, 2);
    g->DrawLine(TPoint{x, 960 - probe2}, TPoint{x, 960}, 0xFF0000, 1.0f);
    const int probe0 = GetTimingProbe(r, 0);
    g->DrawLine(TPoint{x, 960 + probe0}, TPoint{x, 960}, 0xFF0000, 1.0f);
    if (probe0 > 30) text(FromUtf8(KesFormat("%d", probe0)), x, 980);
  }
}

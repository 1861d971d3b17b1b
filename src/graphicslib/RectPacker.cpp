#include "graphicslib/RectPacker.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "baselib/Log.h"

namespace {

constexpr int32_t kMaxScore = std::numeric_limits<int32_t>::max();

// Edges as this module uses them: right and bottom are exclusive.
inline int32_t RightOf(const TRect& r) { return r.x + r.width; }
inline int32_t BottomOf(const TRect& r) { return r.y + r.height; }

inline bool SameRect(const TRect& a, const TRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Common length of [a1, a2] and [b1, b2].
inline int32_t CommonIntervalLength(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
  if (a2 < b1 || b2 < a1) return 0;
  return std::min(a2, b2) - std::max(a1, b1);
}

// Free rectangles f and r touch or overlap (a shared corner counts).
inline bool Touches(const TRect& f, const TRect& r) {
  return f.x <= RightOf(r) && r.x <= RightOf(f) && f.y <= BottomOf(r) && r.y <= BottomOf(f);
}

// Extends a over b where they meet along a whole side of a; true when a changed.
bool ExtendOver(TRect& a, const TRect& b) {
  TRect grown = a;
  if (a.x >= b.x && RightOf(a) <= RightOf(b)) {
    if (BottomOf(b) == a.y)
      grown = TRect{a.x, b.y, a.width, BottomOf(a) - b.y};
    else if (BottomOf(a) == b.y)
      grown = TRect{a.x, a.y, a.width, BottomOf(b) - a.y};
  } else if (a.y >= b.y && BottomOf(a) <= BottomOf(b)) {
    if (RightOf(b) == a.x)
      grown = TRect{b.x, a.y, RightOf(a) - b.x, a.height};
    else if (RightOf(a) == b.x)
      grown = TRect{a.x, a.y, RightOf(b) - a.x, a.height};
  }
  if (SameRect(grown, a)) return false;  // an empty neighbour adds nothing
  a = grown;
  return true;
}

}  // namespace

bool RectContains(const TRect& outer, const TRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && RightOf(inner) <= RightOf(outer) &&
         BottomOf(inner) <= BottomOf(outer);
}

bool RectsWithinDistance(const TRect& a, const TRect& b, int32_t distance) {
  // The gap between the two on each axis (negative when they overlap there).
  const int64_t gapX = std::max<int64_t>(int64_t{a.x} - RightOf(b), int64_t{b.x} - RightOf(a));
  const int64_t gapY = std::max<int64_t>(int64_t{a.y} - BottomOf(b), int64_t{b.y} - BottomOf(a));
  return gapX <= distance && gapY <= distance;
}

bool RectCanExtend(const TRect& a, const TRect& b) {
  if (a.x >= b.x && RightOf(a) <= RightOf(b)) return BottomOf(b) == a.y || BottomOf(a) == b.y;
  if (a.y >= b.y && BottomOf(a) <= BottomOf(b)) return RightOf(b) == a.x || RightOf(a) == b.x;
  return false;
}

uint32_t NextPowerOfTwo(uint32_t value) {
  if (value > 0x80000000u) return 0;  // no such power in 32 bits
  uint32_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

bool CombineRectsStrict(const TRect& a, const TRect& b, int32_t distance, bool strict, TRect& out) {
  if (!RectsWithinDistance(a, b, distance)) {
    KES_LOG_ERROR("combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)");
    return false;
  }
  const int32_t left = std::max(a.x, b.x);
  const int32_t top = std::max(a.y, b.y);
  const int32_t right = std::min(RightOf(a), RightOf(b));
  const int32_t bottom = std::min(BottomOf(a), BottomOf(b));
  const TRect combined{left, top, right - left, bottom - top};
  if (strict && ((combined.width > a.width && combined.width > b.width) ||
                 (combined.height > a.height && combined.height > b.height))) {
    KES_LOG_ERROR("combined(a,b): strict combination not available");
    return false;
  }
  out = combined;
  return true;
}

void TRectPacker::Init(int32_t width, int32_t height, bool rotationAllowed) {
  m_binWidth = width;
  m_binHeight = height;
  m_rotationAllowed = rotationAllowed;
  m_usedRects.clear();
  m_freeRects.clear();
  m_freeRects.push_back(TRect{0, 0, width, height});
  m_freeUnsettled.assign(1, 0);
}

void TRectPacker::Clear() {
  m_usedRects.clear();
  m_freeRects.clear();
  m_freeUnsettled.clear();
}

// Every rule walks the free list in order, trying each free rectangle upright and then (when allowed)
// turned; a candidate replaces the best only when strictly better.
template <typename ScoreFn>
static TRect FindBest(const std::vector<TRect>& freeRects, bool rotationAllowed, int32_t width, int32_t height,
                      ScoreFn&& tryCandidate) {
  TRect best{};
  for (const TRect& f : freeRects) {
    if (f.width >= width && f.height >= height) tryCandidate(f, width, height, best);
    if (rotationAllowed && f.width >= height && f.height >= width) tryCandidate(f, height, width, best);
  }
  return best;
}

TRect TRectPacker::FindBestShortSideFit(int32_t width, int32_t height, int32_t& bestShortSide,
                                        int32_t& bestLongSide) const {
  bestShortSide = kMaxScore;
  bestLongSide = kMaxScore;
  return FindBest(m_freeRects, m_rotationAllowed, width, height,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t lh = std::abs(f.width - w), lv = std::abs(f.height - h);
                    const int32_t shortSide = std::min(lh, lv), longSide = std::max(lh, lv);
                    if (shortSide < bestShortSide || (shortSide == bestShortSide && longSide < bestLongSide)) {
                      best = TRect{f.x, f.y, w, h};
                      bestShortSide = shortSide;
                      bestLongSide = longSide;
                    }
                  });
}

TRect TRectPacker::FindBestLongSideFit(int32_t width, int32_t height, int32_t& bestShortSide,
                                       int32_t& bestLongSide) const {
  bestShortSide = kMaxScore;
  bestLongSide = kMaxScore;
  return FindBest(m_freeRects, m_rotationAllowed, width, height,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t lh = std::abs(f.width - w), lv = std::abs(f.height - h);
                    const int32_t shortSide = std::min(lh, lv), longSide = std::max(lh, lv);
                    if (longSide < bestLongSide || (longSide == bestLongSide && shortSide < bestShortSide)) {
                      best = TRect{f.x, f.y, w, h};
                      bestShortSide = shortSide;
                      bestLongSide = longSide;
                    }
                  });
}

TRect TRectPacker::FindBestAreaFit(int32_t width, int32_t height, int32_t& bestArea, int32_t& bestShortSide) const {
  int64_t bestArea64 = std::numeric_limits<int64_t>::max();
  bestShortSide = kMaxScore;
  TRect best = FindBest(m_freeRects, m_rotationAllowed, width, height,
                        [&](const TRect& f, int32_t w, int32_t h, TRect& bestSoFar) {
                          const int64_t area = int64_t{f.width} * f.height - int64_t{w} * h;
                          const int32_t shortSide = std::min(std::abs(f.width - w), std::abs(f.height - h));
                          if (area < bestArea64 || (area == bestArea64 && shortSide < bestShortSide)) {
                            bestSoFar = TRect{f.x, f.y, w, h};
                            bestArea64 = area;
                            bestShortSide = shortSide;
                          }
                        });
  bestArea = static_cast<int32_t>(std::min<int64_t>(bestArea64, kMaxScore));
  return best;
}

TRect TRectPacker::FindBottomLeft(int32_t width, int32_t height, int32_t& bestY, int32_t& bestX) const {
  bestY = kMaxScore;
  bestX = kMaxScore;
  return FindBest(m_freeRects, m_rotationAllowed, width, height,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t topSideY = f.y + h;
                    if (topSideY < bestY || (topSideY == bestY && f.x < bestX)) {
                      best = TRect{f.x, f.y, w, h};
                      bestY = topSideY;
                      bestX = f.x;
                    }
                  });
}

int32_t TRectPacker::ContactPointScore(int32_t x, int32_t y, int32_t width, int32_t height) const {
  int32_t score = 0;
  if (x == 0 || x + width == m_binWidth) score += height;
  if (y == 0 || y + height == m_binHeight) score += width;
  for (const TRect& u : m_usedRects) {
    if (x + width == u.x || x == RightOf(u)) score += CommonIntervalLength(u.y, BottomOf(u), y, y + height);
    if (y + height == u.y || y == BottomOf(u)) score += CommonIntervalLength(u.x, RightOf(u), x, x + width);
  }
  return score;
}

TRect TRectPacker::FindContactPoint(int32_t width, int32_t height, int32_t& bestContactScore) const {
  bestContactScore = -1;
  return FindBest(m_freeRects, m_rotationAllowed, width, height,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t score = ContactPointScore(f.x, f.y, w, h);
                    if (score > bestContactScore) {
                      best = TRect{f.x, f.y, w, h};
                      bestContactScore = score;
                    }
                  });
}

TRect TRectPacker::ScoreRect(int32_t width, int32_t height, int rule, int32_t& score1, int32_t& score2) const {
  TRect found{};
  score1 = kMaxScore;
  score2 = kMaxScore;
  switch (rule) {
    case eBestShortSideFit:
      found = FindBestShortSideFit(width, height, score1, score2);
      break;
    case eBestLongSideFit:
      found = FindBestLongSideFit(width, height, score2, score1);
      break;
    case eBestAreaFit:
      found = FindBestAreaFit(width, height, score1, score2);
      break;
    case eBottomLeft:
      found = FindBottomLeft(width, height, score1, score2);
      break;
    case eContactPoint:
      found = FindContactPoint(width, height, score1);
      score1 = -score1;
      break;
    default:
      KES_LOG_ERROR("Unknown placement rule %d", rule);
      break;
  }
  if (found.height == 0) {
    score1 = kMaxScore;
    score2 = kMaxScore;
  }
  return found;
}

// Pruning after a placement: the rectangles that were not split never lie inside one another (the
// free list never holds such a pair) nor inside a piece (each piece lies inside the rectangle it was
// cut from), so only the pieces can go. A piece goes when it lies inside another rectangle, or
// equals a later piece: the outcome of pruning the whole list pair by pair.
void TRectPacker::PlaceRect(const TRect& rect) {
  const TRect& p = rect;
  m_nextFree.clear();
  m_nextUnsettled.clear();
  m_pieces.clear();
  for (size_t i = 0; i < m_freeRects.size(); ++i) {
    const TRect& f = m_freeRects[i];
    if (p.x >= RightOf(f) || RightOf(p) <= f.x || p.y >= BottomOf(f) || BottomOf(p) <= f.y) {
      m_nextFree.push_back(f);
      m_nextUnsettled.push_back(m_freeUnsettled[i]);
      continue;
    }
    // Above, below, left of and right of the placed rectangle.
    if (p.y > f.y) m_pieces.push_back(TRect{f.x, f.y, f.width, p.y - f.y});
    if (BottomOf(p) < BottomOf(f)) m_pieces.push_back(TRect{f.x, BottomOf(p), f.width, BottomOf(f) - BottomOf(p)});
    if (p.x > f.x) m_pieces.push_back(TRect{f.x, f.y, p.x - f.x, f.height});
    if (RightOf(p) < RightOf(f)) m_pieces.push_back(TRect{RightOf(p), f.y, RightOf(f) - RightOf(p), f.height});
  }
  const size_t kept = m_nextFree.size();
  for (size_t j = 0; j < m_pieces.size(); ++j) {
    const TRect& piece = m_pieces[j];
    bool inside = false;
    for (size_t i = 0; i < kept && !inside; ++i) inside = RectContains(m_nextFree[i], piece);
    for (size_t k = 0; k < m_pieces.size() && !inside; ++k)
      inside = k != j && RectContains(m_pieces[k], piece) && (k > j || !SameRect(m_pieces[k], piece));
    if (!inside) {
      m_nextFree.push_back(piece);
      m_nextUnsettled.push_back(1);
    }
  }
  m_freeRects.swap(m_nextFree);
  m_freeUnsettled.swap(m_nextUnsettled);
  m_usedRects.push_back(rect);
}

TRect TRectPacker::Insert(int32_t width, int32_t height, int rule) {
  int32_t score1 = 0, score2 = 0;
  const TRect found = ScoreRect(width, height, rule, score1, score2);
  if (found.height == 0) return TRect{};
  PlaceRect(found);
  return found;
}

void TRectPacker::InsertBatch(std::vector<TRect>& sizes, std::vector<TRect>& placed, int rule) {
  placed.clear();
  while (!sizes.empty()) {
    int32_t bestScore1 = kMaxScore, bestScore2 = kMaxScore;
    size_t bestIndex = sizes.size();
    TRect bestRect{};
    for (size_t i = 0; i < sizes.size(); ++i) {
      int32_t score1 = 0, score2 = 0;
      const TRect r = ScoreRect(sizes[i].width, sizes[i].height, rule, score1, score2);
      if (r.height == 0) continue;
      if (bestIndex == sizes.size() || score1 < bestScore1 || (score1 == bestScore1 && score2 < bestScore2)) {
        bestScore1 = score1;
        bestScore2 = score2;
        bestRect = r;
        bestIndex = i;
      }
    }
    if (bestIndex == sizes.size()) return;  // nothing left fits
    PlaceRect(bestRect);
    placed.push_back(bestRect);
    sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(bestIndex));
  }
}

void TRectPacker::FreeRect(const TRect& rect) {
  if (m_usedRects.empty()) return;

  // 1. Forget the placement.
  for (auto it = m_usedRects.begin(); it != m_usedRects.end(); ++it) {
    if (SameRect(*it, rect)) {
      m_usedRects.erase(it);
      break;
    }
  }
  // An empty or inverted rectangle frees no area; merging it could only shrink its neighbours.
  if (rect.width <= 0 || rect.height <= 0) return;

  // 2-3. Gather the free rectangles connected to the released one.
  GatherConnected(rect);

  // 4-6. Add the released rectangle, extend rectangles over their neighbours until nothing changes,
  // and prune.
  m_work.push_back(rect);
  m_workUnsettled.push_back(1);
  MergeWorkList();
  PruneWorkList();

  // 7. The free rectangles not gathered keep their order; the merged ones follow, settled.
  m_nextFree.clear();
  m_nextUnsettled.clear();
  for (size_t i = 0; i < m_freeRects.size(); ++i) {
    if (m_moved[i]) continue;
    m_nextFree.push_back(m_freeRects[i]);
    m_nextUnsettled.push_back(m_freeUnsettled[i]);
  }
  for (size_t w = 0; w < m_work.size(); ++w) {
    if (m_workRemoved[w]) continue;
    m_nextFree.push_back(m_work[w]);
    m_nextUnsettled.push_back(0);
  }
  m_freeRects.swap(m_nextFree);
  m_freeUnsettled.swap(m_nextUnsettled);
}

// The gathering visits the free rectangles breadth first: first those touching the released
// rectangle, then for every gathered one in turn those touching it, each group in free-list order.
// To keep each search to the neighbourhood of the rectangle at hand, the free rectangles are entered
// in coarse grids (in every cell their closed area meets): the small ones in a 32 x 32 grid over the
// bin, the few large ones in an 8 x 8 grid. Entries of gathered rectangles are dropped as searches
// meet them.
namespace {

constexpr int32_t kFineCells = 32;       // per axis
constexpr int32_t kCoarseCells = 8;      // per axis
constexpr int32_t kLargeCellCount = 16;  // rectangles meeting more fine cells go to the coarse grid
constexpr size_t kGridMinimum = 256;     // free lists up to this length are searched without grids

inline int32_t CellOf(int64_t v, int32_t shift, int32_t cells) {
  const int64_t c = v < 0 ? 0 : v >> shift;
  return static_cast<int32_t>(std::min<int64_t>(c, cells - 1));
}

}  // namespace

void TRectPacker::TCellGrid::Range(const TRect& r, int32_t& cx0, int32_t& cx1, int32_t& cy0, int32_t& cy1) const {
  cx0 = CellOf(r.x, shiftX, cells);
  cx1 = CellOf(int64_t{r.x} + r.width, shiftX, cells);
  cy0 = CellOf(r.y, shiftY, cells);
  cy1 = CellOf(int64_t{r.y} + r.height, shiftY, cells);
}

// Cells of the smallest power-of-two size with which `cells` of them cover the bin.
void TRectPacker::SetUpGrid(TCellGrid& grid, int32_t cells) {
  grid.cells = cells;
  grid.shiftX = 0;
  while (grid.shiftX < 30 && (int64_t{cells} << grid.shiftX) <= m_binWidth) ++grid.shiftX;
  grid.shiftY = 0;
  while (grid.shiftY < 30 && (int64_t{cells} << grid.shiftY) <= m_binHeight) ++grid.shiftY;
}

void TRectPacker::BuildGrid(TCellGrid& grid, bool large) {
  const size_t cellCount = static_cast<size_t>(grid.cells * grid.cells);
  grid.start.assign(cellCount + 1, 0);
  const uint32_t n = static_cast<uint32_t>(m_freeRects.size());
  for (uint32_t i = 0; i < n; ++i) {
    if ((m_isLarge[i] != 0) != large) continue;
    int32_t cx0, cx1, cy0, cy1;
    grid.Range(m_freeRects[i], cx0, cx1, cy0, cy1);
    for (int32_t cy = cy0; cy <= cy1; ++cy)
      for (int32_t cx = cx0; cx <= cx1; ++cx) ++grid.start[static_cast<size_t>(cy * grid.cells + cx) + 1];
  }
  for (size_t c = 1; c <= cellCount; ++c) grid.start[c] += grid.start[c - 1];
  grid.entries.resize(grid.start.back());
  grid.end.assign(grid.start.begin(), grid.start.end() - 1);
  for (uint32_t i = 0; i < n; ++i) {
    if ((m_isLarge[i] != 0) != large) continue;
    int32_t cx0, cx1, cy0, cy1;
    grid.Range(m_freeRects[i], cx0, cx1, cy0, cy1);
    for (int32_t cy = cy0; cy <= cy1; ++cy)
      for (int32_t cx = cx0; cx <= cx1; ++cx) grid.entries[grid.end[static_cast<size_t>(cy * grid.cells + cx)]++] = i;
  }
  grid.rowMasks.assign(static_cast<size_t>(grid.cells), 0);
  for (size_t c = 0; c < cellCount; ++c)
    if (grid.end[c] > grid.start[c]) grid.rowMasks[c / static_cast<size_t>(grid.cells)] |= 1u << (c % grid.cells);
}

void TRectPacker::GatherConnected(const TRect& released) {
  const size_t n = m_freeRects.size();
  m_work.clear();
  m_workUnsettled.clear();
  m_moved.assign(n, 0);
  if (m_seenStamp.size() < n) m_seenStamp.resize(n, 0);

  SetUpGrid(m_smallGrid, kFineCells);
  SetUpGrid(m_largeGrid, kCoarseCells);
  m_useGrids = n > kGridMinimum;
  if (!m_useGrids) {  // a short list is cheaper to walk than to index
    m_unmoved.resize(n);
    for (uint32_t i = 0; i < n; ++i) m_unmoved[i] = i;
  }
  m_isLarge.assign(n, 0);
  for (size_t i = 0; i < n && m_useGrids; ++i) {
    int32_t cx0, cx1, cy0, cy1;
    m_smallGrid.Range(m_freeRects[i], cx0, cx1, cy0, cy1);
    m_isLarge[i] = (cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kLargeCellCount;
  }
  if (m_useGrids) {
    BuildGrid(m_smallGrid, false);
    BuildGrid(m_largeGrid, true);
  }

  QueryTouching(released);
  for (size_t w = 0; w < m_work.size(); ++w) {
    const TRect anchor = m_work[w];
    QueryTouching(anchor);
  }
}

void TRectPacker::SearchGrid(TCellGrid& grid, const TRect& query) {
  int32_t cx0, cx1, cy0, cy1;
  grid.Range(query, cx0, cx1, cy0, cy1);
  const int32_t width = cx1 - cx0 + 1;
  const uint32_t span = (width >= 32 ? ~0u : ((1u << width) - 1u)) << cx0;
  for (int32_t cy = cy0; cy <= cy1; ++cy) {
    uint32_t& rowMask = grid.rowMasks[static_cast<size_t>(cy)];
    for (uint32_t cells = rowMask & span; cells != 0; cells &= cells - 1) {
      const int32_t cx = std::countr_zero(cells);
      const size_t c = static_cast<size_t>(cy * grid.cells + cx);
      uint32_t e = grid.start[c];
      while (e < grid.end[c]) {
        const uint32_t i = grid.entries[e];
        if (m_moved[i]) {  // gathered earlier: drop the entry
          grid.entries[e] = grid.entries[--grid.end[c]];
          continue;
        }
        ++e;
        if (m_seenStamp[i] == m_stamp) continue;
        m_seenStamp[i] = m_stamp;
        if (Touches(m_freeRects[i], query)) m_found.push_back(i);
      }
      if (grid.end[c] == grid.start[c]) rowMask &= ~(1u << cx);
    }
  }
}

void TRectPacker::QueryTouching(const TRect& query) {
  if (++m_stamp == 0) {  // the stamp wrapped: forget every old mark
    std::fill(m_seenStamp.begin(), m_seenStamp.end(), 0);
    m_stamp = 1;
  }
  m_found.clear();
  if (m_useGrids) {
    SearchGrid(m_largeGrid, query);
    SearchGrid(m_smallGrid, query);
    std::sort(m_found.begin(), m_found.end());
  } else {
    // The rectangles not gathered yet, in free-list order.
    size_t keep = 0;
    for (uint32_t i : m_unmoved) {
      if (Touches(m_freeRects[i], query))
        m_found.push_back(i);
      else
        m_unmoved[keep++] = i;
    }
    m_unmoved.resize(keep);
  }
  for (uint32_t i : m_found) {
    m_moved[i] = 1;
    m_work.push_back(m_freeRects[i]);
    m_workUnsettled.push_back(m_freeUnsettled[i]);
  }
}

// Passes over the work list, for every rectangle A and every other B in list order, until a pass
// changes nothing. Two settled rectangles never extend over each other, so a settled A is tried only
// against the unsettled ones, until it changes itself (then it is tried against all that follow).
void TRectPacker::MergeWorkList() {
  const size_t m = m_work.size();
  m_workChanged.assign(m, 0);
  m_unsettledIndices.clear();
  for (uint32_t i = 0; i < m; ++i)
    if (m_workUnsettled[i]) m_unsettledIndices.push_back(i);

  // B can only extend A when one of its edges lies on the line of the opposite edge of A.
  auto meets = [](const TRect& a, const TRect& b) {
    return BottomOf(b) == a.y || BottomOf(a) == b.y || RightOf(b) == a.x || RightOf(a) == b.x;
  };
  auto extendOverRest = [&](size_t a, size_t from, bool& changed) {
    for (size_t b = from; b < m; ++b) {
      if (b != a && meets(m_work[a], m_work[b]) && ExtendOver(m_work[a], m_work[b])) {
        changed = true;
        m_workChanged[a] = 1;
      }
    }
  };

  for (bool changed = true; changed;) {
    changed = false;
    for (size_t a = 0; a < m; ++a) {
      if (m_workUnsettled[a]) {
        extendOverRest(a, 0, changed);
        continue;
      }
      for (size_t k = 0; k < m_unsettledIndices.size(); ++k) {
        const size_t b = m_unsettledIndices[k];
        if (b == a || !ExtendOver(m_work[a], m_work[b])) continue;
        changed = true;
        m_workChanged[a] = 1;
        m_workUnsettled[a] = 1;
        m_unsettledIndices.insert(
            std::lower_bound(m_unsettledIndices.begin(), m_unsettledIndices.end(), static_cast<uint32_t>(a)),
            static_cast<uint32_t>(a));
        extendOverRest(a, b + 1, changed);
        break;
      }
    }
  }
}

// Pruning the work list pair by pair leaves exactly the rectangles that lie inside no other one and
// equal no later one. The gathered rectangles that did not change never lie inside one another, so
// only pairs with a changed rectangle or the released one (the last) need a look.
void TRectPacker::PruneWorkList() {
  const size_t m = m_work.size();
  m_workChanged[m - 1] = 1;
  m_unsettledIndices.clear();  // reused: the changed ones
  for (uint32_t i = 0; i < m; ++i)
    if (m_workChanged[i]) m_unsettledIndices.push_back(i);
  auto lost = [&](size_t x, size_t y) {  // x goes because of y
    return RectContains(m_work[y], m_work[x]) && (y > x || !SameRect(m_work[x], m_work[y]));
  };
  m_workRemoved.assign(m, 0);
  for (size_t x = 0; x < m; ++x) {
    if (m_workChanged[x]) {
      for (size_t y = 0; y < m && !m_workRemoved[x]; ++y)
        if (y != x && lost(x, y)) m_workRemoved[x] = 1;
    } else {
      for (uint32_t y : m_unsettledIndices)
        if (lost(x, y)) {
          m_workRemoved[x] = 1;
          break;
        }
    }
  }
}

TRect TRectPacker::LargestFreeRect() const {
  TRect best{};
  int64_t bestArea = -1;
  for (const TRect& f : m_freeRects) {
    const int64_t area = int64_t{f.width} * f.height;
    if (area > bestArea) {
      bestArea = area;
      best = f;
    }
  }
  return best;
}

float TRectPacker::Occupancy() const {
  int64_t used = 0;
  for (const TRect& u : m_usedRects) used += int64_t{u.width} * u.height;
  return static_cast<float>(static_cast<double>(used) / (static_cast<double>(m_binWidth) * m_binHeight));
}

#include "graphicslib/RectPacker.h"

#include <algorithm>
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

void PruneRectList(std::vector<TRect>& rects) {
  for (size_t i = 0; i < rects.size(); ++i) {
    for (size_t j = i + 1; j < rects.size();) {
      if (RectContains(rects[j], rects[i])) {
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
        j = i + 1;  // go on with the rectangle that moved into position i
        if (i >= rects.size()) break;
        continue;
      }
      if (RectContains(rects[i], rects[j])) {
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        continue;  // position j now holds the next one
      }
      ++j;
    }
  }
}

void TRectPacker::Init(int32_t width, int32_t height, bool rotationAllowed) {
  m_binWidth = width;
  m_binHeight = height;
  m_rotationAllowed = rotationAllowed;
  m_usedRects.clear();
  m_freeRects.clear();
  m_freeRects.push_back(TRect{0, 0, width, height});
}

void TRectPacker::Clear() {
  m_usedRects.clear();
  m_freeRects.clear();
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

bool TRectPacker::SplitFreeRect(const TRect& f, const TRect& p) {
  if (p.x >= RightOf(f) || RightOf(p) <= f.x || p.y >= BottomOf(f) || BottomOf(p) <= f.y) return false;
  if (p.y > f.y) m_freeRects.push_back(TRect{f.x, f.y, f.width, p.y - f.y});
  if (BottomOf(p) < BottomOf(f)) m_freeRects.push_back(TRect{f.x, BottomOf(p), f.width, BottomOf(f) - BottomOf(p)});
  if (p.x > f.x) m_freeRects.push_back(TRect{f.x, f.y, p.x - f.x, f.height});
  if (RightOf(p) < RightOf(f)) m_freeRects.push_back(TRect{RightOf(p), f.y, RightOf(f) - RightOf(p), f.height});
  return true;
}

void TRectPacker::PlaceRect(const TRect& rect) {
  size_t count = m_freeRects.size();  // pieces appended by this call are not visited
  for (size_t i = 0; i < count;) {
    const TRect f = m_freeRects[i];  // a copy: appending may move the list
    if (SplitFreeRect(f, rect)) {
      m_freeRects.erase(m_freeRects.begin() + static_cast<std::ptrdiff_t>(i));
      --count;
    } else {
      ++i;
    }
  }
  PruneRectList(m_freeRects);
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

  // 2-3. Gather the free rectangles connected to the released one, in free-list order.
  std::vector<TRect> work;
  std::vector<TRect> remaining;
  remaining.reserve(m_freeRects.size());
  for (const TRect& f : m_freeRects) (Touches(f, rect) ? work : remaining).push_back(f);
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t w = 0; w < work.size(); ++w) {
      const TRect anchor = work[w];
      size_t keep = 0;
      for (size_t i = 0; i < remaining.size(); ++i) {
        if (Touches(remaining[i], anchor)) {
          work.push_back(remaining[i]);
          moved = true;
        } else {
          remaining[keep++] = remaining[i];
        }
      }
      remaining.resize(keep);
    }
  }

  // 4-5. Add the released rectangle and extend rectangles over their neighbours until nothing changes.
  work.push_back(rect);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t a = 0; a < work.size(); ++a)
      for (size_t b = 0; b < work.size(); ++b)
        if (a != b && ExtendOver(work[a], work[b])) changed = true;
  }

  // 6-7. Prune and hand back.
  PruneRectList(work);
  m_freeRects = std::move(remaining);
  m_freeRects.insert(m_freeRects.end(), work.begin(), work.end());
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

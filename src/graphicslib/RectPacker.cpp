#include "graphicslib/RectPacker.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "baselib/Log.h"

namespace {

constexpr int32_t kMaxScore = std::numeric_limits<int32_t>::max();
constexpr size_t kRankSortLimit = 12;  // groups of a release's search up to this size are sorted by rank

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

// The closed areas of a and b meet. Sides are taken in either direction, so that this holds
// whenever one rectangle touches, lies inside or can be extended over the other, whatever the signs
// of the sizes; for sizes of zero or more it is the same as touching.
inline bool AreasMeet(const TRect& a, const TRect& b) {
  auto low = [](int32_t start, int32_t size) { return std::min<int64_t>(start, int64_t{start} + size); };
  auto high = [](int32_t start, int32_t size) { return std::max<int64_t>(start, int64_t{start} + size); };
  const int64_t ax0 = low(a.x, a.width), ax1 = high(a.x, a.width), ay0 = low(a.y, a.height), ay1 = high(a.y, a.height);
  const int64_t bx0 = low(b.x, b.width), bx1 = high(b.x, b.width), by0 = low(b.y, b.height), by1 = high(b.y, b.height);
  return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

// ExtendOver would change a. That needs an edge of b on the line of the opposite edge of a, which
// most pairs of neighbours lack.
inline bool CanExtend(const TRect& a, const TRect& b) {
  if (BottomOf(b) != a.y && BottomOf(a) != b.y && RightOf(b) != a.x && RightOf(a) != b.x) return false;
  TRect grown = a;
  return ExtendOver(grown, b);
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
  m_signedBin = width < 0 || height < 0;
  Clear();
  const uint32_t node = NewNode(TRect{0, 0, width, height});
  m_nodeUnsettled[node] = m_signedBin ? 1 : 0;
  m_scratch.assign(1, node);
  AppendFreeRects(m_scratch);
}

void TRectPacker::Clear() {
  m_usedRects.clear();
  m_freeRects.clear();
  m_freeNodes.clear();
  m_nodeRect.clear();
  m_nodeLinks.clear();
  m_nodePos.clear();
  m_nodeUnsettled.clear();
  m_nodeLive.clear();
  m_spareNodes.clear();
  m_visit.clear();
  m_visitStamp = 0;
  m_mark.clear();
  m_markStamp = 0;
  m_rows.clear();
  m_rows.shrink_to_fit();
  m_rowWords = 0;
  m_rowsOff = false;
  m_liveRow.clear();
}

// Every rule walks the free list in order, trying each free rectangle upright and then (when allowed)
// turned; a candidate replaces the best only when strictly better (tryCandidate returns true then).
// `foundAt` receives the position of the free rectangle that holds the best place.
template <typename ScoreFn>
static TRect FindBest(const std::vector<TRect>& freeRects, bool rotationAllowed, int32_t width, int32_t height,
                      size_t& foundAt, ScoreFn&& tryCandidate) {
  TRect best{};
  foundAt = freeRects.size();
  for (size_t i = 0; i < freeRects.size(); ++i) {
    const TRect& f = freeRects[i];
    if (f.width >= width && f.height >= height && tryCandidate(f, width, height, best)) foundAt = i;
    if (rotationAllowed && f.width >= height && f.height >= width && tryCandidate(f, height, width, best)) foundAt = i;
  }
  return best;
}

TRect TRectPacker::FindBestShortSideFit(int32_t width, int32_t height, int32_t& bestShortSide,
                                        int32_t& bestLongSide) const {
  bestShortSide = kMaxScore;
  bestLongSide = kMaxScore;
  return FindBest(m_freeRects, m_rotationAllowed, width, height, m_foundAt,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t lh = std::abs(f.width - w), lv = std::abs(f.height - h);
                    const int32_t shortSide = std::min(lh, lv), longSide = std::max(lh, lv);
                    if (shortSide < bestShortSide || (shortSide == bestShortSide && longSide < bestLongSide)) {
                      best = TRect{f.x, f.y, w, h};
                      bestShortSide = shortSide;
                      bestLongSide = longSide;
                      return true;
                    }
                    return false;
                  });
}

TRect TRectPacker::FindBestLongSideFit(int32_t width, int32_t height, int32_t& bestShortSide,
                                       int32_t& bestLongSide) const {
  bestShortSide = kMaxScore;
  bestLongSide = kMaxScore;
  return FindBest(m_freeRects, m_rotationAllowed, width, height, m_foundAt,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t lh = std::abs(f.width - w), lv = std::abs(f.height - h);
                    const int32_t shortSide = std::min(lh, lv), longSide = std::max(lh, lv);
                    if (longSide < bestLongSide || (longSide == bestLongSide && shortSide < bestShortSide)) {
                      best = TRect{f.x, f.y, w, h};
                      bestShortSide = shortSide;
                      bestLongSide = longSide;
                      return true;
                    }
                    return false;
                  });
}

TRect TRectPacker::FindBestAreaFit(int32_t width, int32_t height, int32_t& bestArea, int32_t& bestShortSide) const {
  int64_t bestArea64 = std::numeric_limits<int64_t>::max();
  bestShortSide = kMaxScore;
  TRect best = FindBest(m_freeRects, m_rotationAllowed, width, height, m_foundAt,
                        [&](const TRect& f, int32_t w, int32_t h, TRect& bestSoFar) {
                          const int64_t area = int64_t{f.width} * f.height - int64_t{w} * h;
                          const int32_t shortSide = std::min(std::abs(f.width - w), std::abs(f.height - h));
                          if (area < bestArea64 || (area == bestArea64 && shortSide < bestShortSide)) {
                            bestSoFar = TRect{f.x, f.y, w, h};
                            bestArea64 = area;
                            bestShortSide = shortSide;
                            return true;
                          }
                          return false;
                        });
  bestArea = static_cast<int32_t>(std::min<int64_t>(bestArea64, kMaxScore));
  return best;
}

TRect TRectPacker::FindBottomLeft(int32_t width, int32_t height, int32_t& bestY, int32_t& bestX) const {
  bestY = kMaxScore;
  bestX = kMaxScore;
  return FindBest(m_freeRects, m_rotationAllowed, width, height, m_foundAt,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t topSideY = f.y + h;
                    if (topSideY < bestY || (topSideY == bestY && f.x < bestX)) {
                      best = TRect{f.x, f.y, w, h};
                      bestY = topSideY;
                      bestX = f.x;
                      return true;
                    }
                    return false;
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
  return FindBest(m_freeRects, m_rotationAllowed, width, height, m_foundAt,
                  [&](const TRect& f, int32_t w, int32_t h, TRect& best) {
                    const int32_t score = ContactPointScore(f.x, f.y, w, h);
                    if (score > bestContactScore) {
                      best = TRect{f.x, f.y, w, h};
                      bestContactScore = score;
                      return true;
                    }
                    return false;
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
// equals a later piece: the outcome of pruning the whole list pair by pair. A rectangle that holds a
// piece touches the piece's parent, so the parent's neighbours are the only ones to look at; the
// same goes for the neighbours of a piece.
void TRectPacker::PlaceRect(const TRect& rect) {
  const TRect& p = rect;
  const uint32_t splitStamp = NextStamp(m_visit, m_visitStamp);
  // The free rectangles it overlaps, in list order.
  auto overlaps = [&](const TRect& f) {
    return (p.x < RightOf(f)) & (RightOf(p) > f.x) & (p.y < BottomOf(f)) & (BottomOf(p) > f.y);
  };
  const size_t n = m_freeRects.size();
  if (!m_signedBin && m_foundAt < n && p.width > 0 && p.height > 0 && RectContains(m_freeRects[m_foundAt], p)) {
    // The place lies inside the free rectangle a search found it in (the usual case): every free
    // rectangle it overlaps touches that one, so they are that one and its neighbours.
    const uint32_t holder = m_freeNodes[m_foundAt];
    m_split.assign(1, holder);
    for (const TLink& link : m_nodeLinks[holder])
      if (overlaps(m_nodeRect[link.node])) m_split.push_back(link.node);
    std::sort(m_split.begin(), m_split.end(), [&](uint32_t a, uint32_t b) { return m_nodePos[a] < m_nodePos[b]; });
  } else {  // every free rectangle is tried (without branches: few of them are hit)
    m_split.resize(n + 1);
    size_t splitCount = 0;
    for (size_t i = 0; i < n; ++i) {
      m_split[splitCount] = m_freeNodes[i];
      splitCount += overlaps(m_freeRects[i]);
    }
    m_split.resize(splitCount);
  }
  for (uint32_t node : m_split) m_visit[node] = splitStamp;
  m_usedRects.push_back(rect);
  if (m_split.empty() && !m_signedBin) return;  // nothing to split, nothing to prune

  // Above, below, left of and right of the placed rectangle.
  m_pieces.clear();
  m_pieceParents.clear();
  auto addPiece = [&](const TRect& piece, uint32_t parent) {
    m_pieces.push_back(piece);
    m_pieceParents.push_back(parent);
  };
  for (uint32_t node : m_split) {
    const TRect f = m_nodeRect[node];
    if (p.y > f.y) addPiece(TRect{f.x, f.y, f.width, p.y - f.y}, node);
    if (BottomOf(p) < BottomOf(f)) addPiece(TRect{f.x, BottomOf(p), f.width, BottomOf(f) - BottomOf(p)}, node);
    if (p.x > f.x) addPiece(TRect{f.x, f.y, p.x - f.x, f.height}, node);
    if (RightOf(p) < RightOf(f)) addPiece(TRect{RightOf(p), f.y, RightOf(f) - RightOf(p), f.height}, node);
  }

  // The pieces that stay (as indices into m_pieces, for now).
  m_scratch.clear();
  for (size_t j = 0; j < m_pieces.size(); ++j) {
    const TRect& piece = m_pieces[j];
    bool inside = false;
    if (m_signedBin) {  // the whole list is pruned below
      m_scratch.push_back(static_cast<uint32_t>(j));
      continue;
    }
    for (const TLink& link : m_nodeLinks[m_pieceParents[j]])
      if (m_visit[link.node] != splitStamp && RectContains(m_nodeRect[link.node], piece)) {
        inside = true;
        break;
      }
    for (size_t k = 0; k < m_pieces.size() && !inside; ++k)
      inside = k != j && RectContains(m_pieces[k], piece) && (k > j || !SameRect(m_pieces[k], piece));
    if (!inside) m_scratch.push_back(static_cast<uint32_t>(j));
  }

  // The new nodes and their neighbours: the parent's unsplit neighbours and the other pieces.
  m_pieceNodes.clear();
  for (uint32_t j : m_scratch) m_pieceNodes.push_back(NewNode(m_pieces[j]));
  for (size_t k = 0; k < m_pieceNodes.size(); ++k) {
    const uint32_t node = m_pieceNodes[k];
    const TRect piece = m_nodeRect[node];
    if (m_signedBin) {
      for (uint32_t v : m_freeNodes)
        if (m_visit[v] != splitStamp && AreasMeet(piece, m_nodeRect[v])) Link(node, v);
    } else {
      const std::vector<TLink>& parentLinks = m_nodeLinks[m_pieceParents[m_scratch[k]]];
      for (size_t i = 0; i < parentLinks.size(); ++i) {
        const uint32_t v = parentLinks[i].node;
        if (m_visit[v] != splitStamp && AreasMeet(piece, m_nodeRect[v])) Link(node, v);
      }
    }
    for (size_t l = k + 1; l < m_pieceNodes.size(); ++l)
      if (AreasMeet(piece, m_nodeRect[m_pieceNodes[l]])) Link(node, m_pieceNodes[l]);
  }

  // The unsplit rectangles keep their order; the pieces follow.
  CompactFreeList();
  AppendFreeRects(m_pieceNodes);
  DropNodes(m_split);
  if (m_signedBin) PruneFreeListFully();
}

// With negative sizes a release may leave a free rectangle inside another that it does not touch,
// so a placement prunes the whole list pair by pair (its outcome: the rectangles that lie inside no
// other one and equal no later one). Only bins with a negative side come here.
void TRectPacker::PruneFreeListFully() {
  const size_t n = m_freeRects.size();
  const uint32_t goneStamp = NextStamp(m_visit, m_visitStamp);
  m_scratch.clear();
  for (size_t x = 0; x < n; ++x) {
    const TRect& rx = m_freeRects[x];
    for (size_t y = 0; y < n; ++y) {
      const TRect& ry = m_freeRects[y];
      if (y != x && RectContains(ry, rx) && (y > x || !SameRect(rx, ry))) {
        m_visit[m_freeNodes[x]] = goneStamp;
        m_scratch.push_back(m_freeNodes[x]);
        break;
      }
    }
  }
  if (m_scratch.empty()) return;
  CompactFreeList();
  DropNodes(m_scratch);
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

  // 2-4. Gather the free rectangles connected to the released one; the released one follows them.
  GatherConnected(rect);

  // 5-6. Extend rectangles over their neighbours until nothing changes, and prune.
  MergeWorkList();
  PruneWorkList();

  // 7. The free rectangles not gathered keep their order; the merged ones follow, settled (written
  // without branches; pruned ones are overwritten by the next).
  CompactFreeList();
  const size_t start = m_freeRects.size();
  const size_t m = m_work.size();
  m_freeRects.resize(start + m);
  m_freeNodes.resize(start + m);
  TRect* rects = m_freeRects.data();
  uint32_t* order = m_freeNodes.data();
  uint32_t* pos = m_nodePos.data();
  uint8_t* unsettled = m_nodeUnsettled.data();
  const TRect* nodeRects = m_nodeRect.data();
  const uint8_t settledValue = m_signedBin ? 1 : 0;
  size_t end = start;
  for (size_t a = 0; a < m; ++a) {
    const uint32_t node = m_work[a];
    rects[end] = nodeRects[node];
    order[end] = node;
    pos[node] = static_cast<uint32_t>(end);
    unsettled[node] = settledValue;
    end += m_workRemoved[a] ^ 1;
  }
  m_freeRects.resize(end);
  m_freeNodes.resize(end);
  m_scratch.clear();
  for (uint32_t a : m_removedWork) m_scratch.push_back(m_work[a]);
  DropNodes(m_scratch);
}

uint32_t TRectPacker::NextStamp(std::vector<uint32_t>& marks, uint32_t& stamp) {
  if (stamp >= 0xFFFFFF00u) {  // far from wrapping, so that callers may take the next value too
    std::fill(marks.begin(), marks.end(), 0);
    stamp = 0;
  }
  return ++stamp;
}

uint32_t TRectPacker::NewNode(const TRect& rect) {
  uint32_t node;
  if (!m_spareNodes.empty()) {
    node = m_spareNodes.back();
    m_spareNodes.pop_back();
  } else {
    node = static_cast<uint32_t>(m_nodeRect.size());
    m_nodeRect.emplace_back();
    m_nodeLinks.emplace_back();
    m_nodePos.push_back(0);
    m_nodeUnsettled.push_back(1);
    m_nodeLive.push_back(0);
    m_visit.push_back(0);
    m_mark.push_back(0);
  }
  if (!m_signedBin && !m_rowsOff && node >= m_rowWords * 64) GrowRows(size_t{node} + 1);
  if (m_rowWords != 0) m_liveRow[node >> 6] |= uint64_t{1} << (node & 63);
  m_nodeRect[node] = rect;
  m_nodeLinks[node].clear();
  m_nodeUnsettled[node] = 1;
  m_nodeLive[node] = 1;
  m_visit[node] = 0;
  m_mark[node] = 0;
  return node;
}

void TRectPacker::Link(uint32_t a, uint32_t b) {
  std::vector<TLink>& linksA = m_nodeLinks[a];
  std::vector<TLink>& linksB = m_nodeLinks[b];
  linksA.push_back(TLink{b, static_cast<uint32_t>(linksB.size())});
  linksB.push_back(TLink{a, static_cast<uint32_t>(linksA.size() - 1)});
  if (m_rowWords != 0) {
    RowOf(a)[b >> 6] |= uint64_t{1} << (b & 63);
    RowOf(b)[a >> 6] |= uint64_t{1} << (a & 63);
  }
}

// Rows for at least `slots` nodes (doubling), filled from the lists; or none when that would pass
// m_maxRowNodes.
void TRectPacker::GrowRows(size_t slots) {
  size_t words = std::max<size_t>(4, m_rowWords * 2);
  while (words * 64 < slots) words *= 2;
  if (words * 64 > m_maxRowNodes) {
    m_rowsOff = true;
    m_rowWords = 0;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_liveRow.clear();
    return;
  }
  m_rowWords = words;
  m_rows.assign(words * 64 * words, 0);
  m_liveRow.assign(words, 0);
  for (uint32_t node = 0; node < m_nodeRect.size(); ++node) {
    if (!m_nodeLive[node]) continue;
    m_liveRow[node >> 6] |= uint64_t{1} << (node & 63);
    uint64_t* row = RowOf(node);
    for (const TLink& link : m_nodeLinks[node]) row[link.node >> 6] |= uint64_t{1} << (link.node & 63);
  }
}

// Removes entry `i` of the node's list (the last entry takes its place; its partner entry learns the
// new index).
void TRectPacker::RemoveLinkEntry(uint32_t node, uint32_t i) {
  std::vector<TLink>& links = m_nodeLinks[node];
  const TLink last = links.back();
  links.pop_back();
  if (i == links.size()) return;
  links[i] = last;
  m_nodeLinks[last.node][last.back].back = i;
}

// Each link is taken out of the neighbour's list through its stored index.
void TRectPacker::DropNodes(const std::vector<uint32_t>& nodes) {
  for (uint32_t node : nodes) {
    std::vector<TLink>& links = m_nodeLinks[node];
    if (m_rowWords != 0) {
      const uint64_t bit = uint64_t{1} << (node & 63);
      for (const TLink& link : links) RowOf(link.node)[node >> 6] &= ~bit;
      std::fill_n(RowOf(node), m_rowWords, uint64_t{0});
      m_liveRow[node >> 6] &= ~bit;
    }
    while (!links.empty()) {
      const TLink link = links.back();
      links.pop_back();
      RemoveLinkEntry(link.node, link.back);
    }
    m_nodeLive[node] = 0;
    m_spareNodes.push_back(node);
  }
}

void TRectPacker::LinkAmong(uint32_t node, const std::vector<uint32_t>& candidates) {
  const uint32_t stamp = NextStamp(m_mark, m_markStamp);
  m_mark[node] = stamp;
  for (const TLink& link : m_nodeLinks[node]) m_mark[link.node] = stamp;
  const TRect r = m_nodeRect[node];
  auto consider = [&](uint32_t u) {
    if (m_mark[u] == stamp || !AreasMeet(r, m_nodeRect[u])) return;
    m_mark[u] = stamp;
    Link(node, u);
  };
  if (m_signedBin) {
    for (uint32_t u = 0; u < m_nodeRect.size(); ++u)
      if (m_nodeLive[u]) consider(u);
  } else {
    for (uint32_t u : candidates) consider(u);
  }
}

// Drops from the free list the rectangles whose nodes carry the current visit mark; the others keep
// their order.
void TRectPacker::CompactFreeList() {
  const size_t n = m_freeRects.size();
  TRect* rects = m_freeRects.data();
  uint32_t* nodes = m_freeNodes.data();
  uint32_t* pos = m_nodePos.data();
  const uint32_t* visit = m_visit.data();
  const uint32_t gone = m_visitStamp;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t node = nodes[i];
    if (visit[node] == gone) continue;
    rects[kept] = rects[i];
    nodes[kept] = node;
    pos[node] = static_cast<uint32_t>(kept);
    ++kept;
  }
  m_freeRects.resize(kept);
  m_freeNodes.resize(kept);
}

void TRectPacker::AppendFreeRects(const std::vector<uint32_t>& nodes) {
  const size_t start = m_freeRects.size();
  m_freeRects.resize(start + nodes.size());
  m_freeNodes.resize(start + nodes.size());
  TRect* rects = m_freeRects.data() + start;
  uint32_t* order = m_freeNodes.data() + start;
  uint32_t* pos = m_nodePos.data();
  const TRect* nodeRects = m_nodeRect.data();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uint32_t node = nodes[i];
    rects[i] = nodeRects[node];
    order[i] = node;
    pos[node] = static_cast<uint32_t>(start + i);
  }
}

// The gathering visits the free rectangles breadth first: first those touching the released
// rectangle, then for every gathered one in turn those touching it, each group in free-list order.
// The neighbours of a gathered rectangle are its links in the touch graph.
void TRectPacker::GatherConnected(const TRect& released) {
  const uint32_t stamp = NextStamp(m_visit, m_visitStamp);
  // Every node is gathered once, so the work list ends up no longer than the free list; it is sized
  // up front (with room for one write past the last) so that the search can write without checks.
  const size_t n = m_freeRects.size();
  m_work.resize(n + 1);
  uint32_t* work = m_work.data();
  uint32_t* visit = m_visit.data();
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const TRect& f = m_freeRects[i];
    work[count] = m_freeNodes[i];
    count += (f.x <= RightOf(released)) & (released.x <= RightOf(f)) & (f.y <= BottomOf(released)) &
             (released.y <= BottomOf(f));
  }
  const size_t firstGroup = count;
  // Gathered nodes take their work-list positions as soon as their group is in order (a group's
  // order needs the free-list positions of its own members only); the unsettled ones are noted for
  // the merge.
  uint32_t* pos = m_nodePos.data();
  const uint8_t* unsettled = m_nodeUnsettled.data();
  m_unsettledWork.clear();
  for (size_t i = 0; i < firstGroup; ++i) {
    visit[work[i]] = stamp;
    pos[work[i]] = static_cast<uint32_t>(i);
    if (unsettled[work[i]]) m_unsettledWork.push_back(static_cast<uint32_t>(i));
  }
  const size_t words = (m_nodeRect.size() + 63) / 64;
  if (m_rowWords != 0) {  // the nodes not gathered yet, as bits
    m_unvisited.assign(m_liveRow.begin(), m_liveRow.begin() + static_cast<std::ptrdiff_t>(words));
    for (size_t i = 0; i < count; ++i) m_unvisited[work[i] >> 6] &= ~(uint64_t{1} << (work[i] & 63));
  }
  for (size_t w = 0; w < count; ++w) {
    const uint32_t anchor = work[w];
    const size_t groupStart = count;
    const std::vector<TLink>& links = m_nodeLinks[anchor];
    if (m_rowWords != 0) {  // links are exactly the touching rectangles
      if (w + 2 < count) {  // rows come from a table larger than the first-level cache
        const char* ahead = reinterpret_cast<const char*>(RowOf(work[w + 2]));
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 128);
      }
      const uint64_t* row = RowOf(anchor);
      uint64_t* unvisited = m_unvisited.data();
      for (size_t k = 0; k < words; ++k) {
        uint64_t fresh = row[k] & unvisited[k];
        if (fresh == 0) continue;
        unvisited[k] &= ~fresh;
        do {
          const uint32_t v = static_cast<uint32_t>(k * 64 + static_cast<size_t>(std::countr_zero(fresh)));
          visit[v] = stamp;
          work[count++] = v;
          fresh &= fresh - 1;
        } while (fresh != 0);
      }
    } else if (m_signedBin) {  // links are a wider relation than touching here
      const TRect a = m_nodeRect[anchor];
      for (const TLink& link : links) {
        const uint32_t v = link.node;
        if (visit[v] == stamp || !Touches(m_nodeRect[v], a)) continue;
        visit[v] = stamp;
        work[count++] = v;
      }
    } else {
      // Links are exactly the touching rectangles; most are gathered already, so the new ones are
      // taken without a branch.
      for (const TLink& link : links) {
        const uint32_t v = link.node;
        const bool fresh = visit[v] != stamp;
        work[count] = v;
        count += fresh;
        visit[v] = stamp;
      }
    }
    // The group in free-list order (groups are small): sorted as keys of position and node.
    const size_t group = count - groupStart;
    if (group > 1) {
      if (m_groupKeys.size() < group) m_groupKeys.resize(std::max(group, m_groupKeys.size() * 2));
      uint64_t* keys = m_groupKeys.data();
      for (size_t i = 0; i < group; ++i) {
        const uint32_t v = work[groupStart + i];
        keys[i] = uint64_t{pos[v]} << 32 | v;
      }
      if (group <= kRankSortLimit) {  // each key to its rank, counted without branches
        for (size_t i = 0; i < group; ++i) {
          size_t rank = 0;
          for (size_t j = 0; j < group; ++j) rank += keys[j] < keys[i];
          work[groupStart + rank] = static_cast<uint32_t>(keys[i]);
        }
      } else {
        for (size_t i = 1; i < group; ++i) {
          const uint64_t key = keys[i];
          size_t j = i;
          for (; j > 0 && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
          keys[j] = key;
        }
        for (size_t i = 0; i < group; ++i) work[groupStart + i] = static_cast<uint32_t>(keys[i]);
      }
    }
    for (size_t i = groupStart; i < count; ++i) {
      pos[work[i]] = static_cast<uint32_t>(i);
      if (unsettled[work[i]]) m_unsettledWork.push_back(static_cast<uint32_t>(i));
    }
  }
  m_work.resize(count);

  // The released rectangle becomes a node; its neighbours are the first group.
  const uint32_t node = NewNode(released);  // unsettled
  m_visit[node] = stamp;
  m_nodePos[node] = static_cast<uint32_t>(m_work.size());
  m_unsettledWork.push_back(static_cast<uint32_t>(m_work.size()));
  m_scratch.assign(m_work.begin(), m_work.begin() + static_cast<std::ptrdiff_t>(firstGroup));
  LinkAmong(node, m_scratch);
  m_work.push_back(node);
}

// Passes over the work list, for every rectangle A and every other B in list order, until a pass
// changes nothing. Only the rectangles that some other one can extend (marked pending) need their
// turn: B can extend A only when they touch, so the candidates for B are A's links, and a
// rectangle can become extendable only when it or a neighbour grows. Two settled rectangles never
// extend over each other, so the first pending marks come from the unsettled ones.
void TRectPacker::MergeWorkList() {
  const size_t m = m_work.size();
  m_workChanged.assign(m, 0);
  m_changedWork.clear();
  m_pending.assign((m + 63) / 64, 0);
  for (uint32_t a : m_unsettledWork) {
    const uint32_t node = m_work[a];
    for (const TLink& link : m_nodeLinks[node]) {
      const uint32_t v = link.node;
      if (!InWork(v)) continue;
      if (CanExtend(m_nodeRect[node], m_nodeRect[v])) SetPending(a);
      if (CanExtend(m_nodeRect[v], m_nodeRect[node])) SetPending(m_nodePos[v]);
    }
  }
  size_t from = 0;
  for (;;) {
    size_t a = NextPending(from);
    if (a == m) a = NextPending(0);  // the next pass
    if (a == m) break;
    m_pending[a >> 6] &= ~(uint64_t{1} << (a & 63));
    ExtendWorkRect(a);
    from = a + 1;
  }
}

size_t TRectPacker::NextPending(size_t from) const {
  const size_t m = m_work.size();
  if (from >= m) return m;
  size_t word = from >> 6;
  uint64_t bits = m_pending[word] & (~uint64_t{0} << (from & 63));
  for (;;) {
    if (bits != 0) return std::min(m, (word << 6) + static_cast<size_t>(std::countr_zero(bits)));
    if (++word >= m_pending.size()) return m;
    bits = m_pending[word];
  }
}

// One turn of rectangle A in a pass: extends it over every B in list order that it meets along a
// whole side (as A grows, B later in the list are tried against the grown A).
void TRectPacker::ExtendWorkRect(size_t a) {
  const uint32_t node = m_work[a];
  const size_t m = m_work.size();
  for (size_t from = 0;;) {
    size_t best = m;
    for (const TLink& link : m_nodeLinks[node]) {
      const uint32_t v = link.node;
      if (!InWork(v)) continue;
      const size_t b = m_nodePos[v];
      if (b >= from && b < best && CanExtend(m_nodeRect[node], m_nodeRect[v])) best = b;
    }
    if (best == m) break;
    const uint32_t other = m_work[best];
    ExtendOver(m_nodeRect[node], m_nodeRect[other]);
    if (!m_workChanged[a]) m_changedWork.push_back(static_cast<uint32_t>(a));
    m_workChanged[a] = 1;
    // The grown rectangle lies inside the old one and the other: its new neighbours are the
    // other's. It may now extend them in turn.
    m_scratch.clear();
    for (const TLink& link : m_nodeLinks[other]) m_scratch.push_back(link.node);
    LinkAmong(node, m_scratch);
    for (const TLink& link : m_nodeLinks[node])
      if (InWork(link.node) && CanExtend(m_nodeRect[link.node], m_nodeRect[node])) SetPending(m_nodePos[link.node]);
    from = best + 1;
  }
  for (const TLink& link : m_nodeLinks[node])
    if (InWork(link.node) && CanExtend(m_nodeRect[node], m_nodeRect[link.node])) {
      SetPending(a);
      break;
    }
}

// Pruning the work list pair by pair leaves exactly the rectangles that lie inside no other one and
// equal no later one. The gathered rectangles that did not change never lie inside one another, so
// only pairs with a changed rectangle or the released one (the last) need a look, and a rectangle
// can only lie inside one it touches.
void TRectPacker::PruneWorkList() {
  const size_t m = m_work.size();
  if (!m_workChanged[m - 1]) m_changedWork.push_back(static_cast<uint32_t>(m - 1));
  m_workChanged[m - 1] = 1;
  if (m_signedBin) {  // the free list may hold such pairs: every rectangle is looked at
    std::fill(m_workChanged.begin(), m_workChanged.end(), 1);
    m_changedWork.resize(m);
    for (size_t a = 0; a < m; ++a) m_changedWork[a] = static_cast<uint32_t>(a);
  }
  m_workRemoved.assign(m, 0);
  m_removedWork.clear();
  auto remove = [&](size_t x) {
    if (m_workRemoved[x]) return;
    m_workRemoved[x] = 1;
    m_removedWork.push_back(static_cast<uint32_t>(x));
  };
  auto lost = [&](size_t x, size_t y) {  // x goes because of y
    const TRect& rx = m_nodeRect[m_work[x]];
    const TRect& ry = m_nodeRect[m_work[y]];
    return RectContains(ry, rx) && (y > x || !SameRect(rx, ry));
  };
  for (const uint32_t a : m_changedWork) {
    for (const TLink& link : m_nodeLinks[m_work[a]]) {
      const uint32_t v = link.node;
      if (!InWork(v)) continue;
      const size_t b = m_nodePos[v];
      if (lost(a, b)) remove(a);
      if (!m_workChanged[b] && lost(b, a)) remove(b);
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

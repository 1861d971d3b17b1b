// TRectPacker: the free area of one rectangular bin (a texture page, a glyph texture) kept as a list
// of maximal free rectangles that may overlap (MAXRECTS). Placements split them; released
// rectangles merge back. Rectangles here have exclusive right and bottom edges (x + width, y + height).
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/Geometry.h"

class TRectPacker {
 public:
  // Placement rules, in the numbering Insert takes.
  enum TRule : int {
    eBestShortSideFit = 0,
    eBestLongSideFit = 1,
    eBestAreaFit = 2,
    eBottomLeft = 3,
    eContactPoint = 4,
  };

  TRectPacker() = default;
  TRectPacker(int32_t width, int32_t height, bool rotationAllowed = false) { Init(width, height, rotationAllowed); }

  // Empties both lists; the free list becomes the whole bin.
  void Init(int32_t width, int32_t height, bool rotationAllowed);

  // Where a rule would place a width x height rectangle, or all zero (height 0) when nothing fits.
  // Nothing changes. Scores: smaller is better, except the contact score, where larger is.
  TRect FindBestShortSideFit(int32_t width, int32_t height, int32_t& bestShortSide, int32_t& bestLongSide) const;
  TRect FindBestLongSideFit(int32_t width, int32_t height, int32_t& bestShortSide, int32_t& bestLongSide) const;
  TRect FindBestAreaFit(int32_t width, int32_t height, int32_t& bestArea, int32_t& bestShortSide) const;
  TRect FindBottomLeft(int32_t width, int32_t height, int32_t& bestY, int32_t& bestX) const;
  TRect FindContactPoint(int32_t width, int32_t height, int32_t& bestContactScore) const;

  // Marks the rectangle used: splits the free rectangles it overlaps and prunes the list.
  void PlaceRect(const TRect& rect);
  // Finds by the rule (0 to 4) and, when found, places; an all-zero rectangle when nothing fits.
  TRect Insert(int32_t width, int32_t height, int rule);
  // Places a whole list of sizes (width, height in a TRect), best-scored first; placed sizes leave
  // the list. The out list is emptied.
  void InsertBatch(std::vector<TRect>& sizes, std::vector<TRect>& placed, int rule);
  // The rule's place and two scores (largest int32 when nothing fits; the contact score negated).
  TRect ScoreRect(int32_t width, int32_t height, int rule, int32_t& score1, int32_t& score2) const;

  // Gives a rectangle back and merges it with the free rectangles it touches.
  void FreeRect(const TRect& rect);
  // Empties both lists, leaving no free rectangle.
  void Clear();

  // The first free rectangle of the largest area; all zero when there is none.
  TRect LargestFreeRect() const;
  // Used area over bin area.
  float Occupancy() const;

  int32_t GetBinWidth() const { return m_binWidth; }
  int32_t GetBinHeight() const { return m_binHeight; }
  const std::vector<TRect>& GetUsedRects() const { return m_usedRects; }
  const std::vector<TRect>& GetFreeRects() const { return m_freeRects; }

 private:
  int32_t ContactPointScore(int32_t x, int32_t y, int32_t width, int32_t height) const;
  // FreeRect: the free rectangles connected to the released one, in the order of the search.
  void GatherConnected(const TRect& released);
  void QueryTouching(const TRect& query);
  // FreeRect: extends the gathered rectangles over each other until nothing changes.
  void MergeWorkList();
  // FreeRect: drops gathered rectangles that lie inside another.
  void PruneWorkList();

  int32_t m_binWidth = 0;
  int32_t m_binHeight = 0;
  bool m_rotationAllowed = false;
  std::vector<TRect> m_usedRects;
  std::vector<TRect> m_freeRects;
  // Per free rectangle: 1 while it may still be extended over another free rectangle or another over
  // it (new pieces); 0 once a merge has settled it. Two settled rectangles never extend over each
  // other, which lets a release look only at the pairs that can change. No rectangle of the free list
  // lies inside another, which lets pruning look only at the rectangles that changed.
  std::vector<uint8_t> m_freeUnsettled;

  // Scratch lists of the operations, kept to avoid allocating on every call.
  std::vector<TRect> m_nextFree;
  std::vector<uint8_t> m_nextUnsettled;
  std::vector<TRect> m_pieces;
  std::vector<TRect> m_work;
  std::vector<uint8_t> m_workUnsettled;
  std::vector<uint8_t> m_workChanged;
  std::vector<uint8_t> m_workRemoved;
  std::vector<uint32_t> m_unsettledIndices;
  std::vector<uint8_t> m_moved;
  std::vector<uint32_t> m_seenStamp;
  std::vector<uint32_t> m_found;
  std::vector<uint8_t> m_isLarge;
  std::vector<uint32_t> m_unmoved;  // without grids: the free rectangles not gathered yet
  bool m_useGrids = false;
  // A coarse grid of free rectangles by index: each entered in every cell its closed area meets.
  struct TCellGrid {
    int32_t cells = 1;  // per axis (at most 32)
    int32_t shiftX = 0;  // cells are powers of two wide and high
    int32_t shiftY = 0;
    std::vector<uint32_t> start, end, entries;
    std::vector<uint32_t> rowMasks;  // per row: the cells that still hold entries
    void Range(const TRect& r, int32_t& cx0, int32_t& cx1, int32_t& cy0, int32_t& cy1) const;
  };
  TCellGrid m_smallGrid;  // free rectangles meeting few cells of the fine grid
  TCellGrid m_largeGrid;  // the others, in a grid four times coarser
  void SetUpGrid(TCellGrid& grid, int32_t cells);
  void BuildGrid(TCellGrid& grid, bool large);
  void SearchGrid(TCellGrid& grid, const TRect& query);
  uint32_t m_stamp = 0;
};

// Stand-alone rectangle tests of the module.
bool RectContains(const TRect& outer, const TRect& inner);  // inner lies inside outer
// a and b lie no more than distance apart on both axes.
bool RectsWithinDistance(const TRect& a, const TRect& b, int32_t distance);
// a can be extended over b along a whole side of a (the merge test of FreeRect).
bool RectCanExtend(const TRect& a, const TRect& b);
// The smallest power of two not below the value (1 for values up to 1; 0 above 2^31, where none fits).
uint32_t NextPowerOfTwo(uint32_t value);
// When a and b lie within the distance of each other, the rectangle from the larger of their left and
// top edges to the smaller of their right and bottom edges; with strict set, only when that is not
// wider or taller than both. False with an error log line otherwise.
bool CombineRectsStrict(const TRect& a, const TRect& b, int32_t distance, bool strict, TRect& out);

// TRectPacker: the free area of one rectangular bin (a texture page, a glyph texture) kept as a list
// of maximal free rectangles that may overlap (MAXRECTS). Placements split them; released
// rectangles merge back. Rectangles here have exclusive right and bottom edges (x + width, y + height).
#pragma once

#include <cstdint>
#include <vector>

#include "datastruct/ObjectId.h"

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
  // Splits free rectangle F by the placed one, appending the pieces; false when they do not overlap.
  bool SplitFreeRect(const TRect& freeRect, const TRect& placed);

  int32_t m_binWidth = 0;
  int32_t m_binHeight = 0;
  bool m_rotationAllowed = false;
  std::vector<TRect> m_usedRects;
  std::vector<TRect> m_freeRects;
};

// Removes every rectangle that lies inside another (the earlier one of two equal rectangles goes).
void PruneRectList(std::vector<TRect>& rects);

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

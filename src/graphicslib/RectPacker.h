// TRectPacker: the free area of one rectangular bin (a texture page, a glyph texture) kept as a list
// of maximal free rectangles that may overlap (MAXRECTS). Placements split them; released
// rectangles merge back. Rectangles here have exclusive right and bottom edges (x + width, y + height).
#pragma once

#include <cstddef>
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
  friend class TRectPackerTestAccess;
  int32_t ContactPointScore(int32_t x, int32_t y, int32_t width, int32_t height) const;

  // The free rectangles are also the nodes of a touch graph: every node lists the nodes whose closed
  // areas meet its own (sharing an edge or a corner counts). Placements and releases keep it up to
  // date, so a release finds its connected free rectangles, the merge partners and the rectangles a
  // merged one may swallow among the neighbours alone, never by walking the whole free list.
  uint32_t NewNode(const TRect& rect);
  void Link(uint32_t a, uint32_t b);
  // Drops the nodes from the graph; their slots are reused.
  void DropNodes(const std::vector<uint32_t>& nodes);
  void RemoveLinkEntry(uint32_t node, uint32_t i);
  // Links a node to every node not linked yet whose area meets its own, taken from `candidates` (or
  // from every live node when the bin has a negative side, where the shortcuts do not hold).
  void LinkAmong(uint32_t node, const std::vector<uint32_t>& candidates);
  void CompactFreeList();
  void AppendFreeRects(const std::vector<uint32_t>& nodes);
  void PruneFreeListFully();  // PlaceRect in a bin with a negative side
  uint32_t NextStamp(std::vector<uint32_t>& marks, uint32_t& stamp);

  // FreeRect: the free rectangles connected to the released one, in the order of the search.
  void GatherConnected(const TRect& released);
  // FreeRect: extends the gathered rectangles over each other until nothing changes.
  void MergeWorkList();
  void ExtendWorkRect(size_t a);
  void SetPending(size_t a) { m_pending[a >> 6] |= uint64_t{1} << (a & 63); }
  size_t NextPending(size_t from) const;  // the first pending position from `from`, or the list size
  bool InWork(uint32_t node) const { return m_visit[node] == m_visitStamp; }
  // FreeRect: drops gathered rectangles that lie inside another.
  void PruneWorkList();

  // Where the last search found its place: the position of the free rectangle holding it (a hint
  // for PlaceRect, which checks it).
  mutable size_t m_foundAt = 0;

  int32_t m_binWidth = 0;
  int32_t m_binHeight = 0;
  bool m_rotationAllowed = false;
  // A bin with a negative side yields rectangles with negative sizes, for which "lies inside" and "can
  // be extended over" no longer imply "touches": then every node is a candidate neighbour.
  bool m_signedBin = false;
  std::vector<TRect> m_usedRects;
  std::vector<TRect> m_freeRects;
  std::vector<uint32_t> m_freeNodes;  // the node of each free rectangle, in list order

  // Per node (a slot; slots of dropped nodes are reused).
  std::vector<TRect> m_nodeRect;
  // A link: the neighbour and the index of the partner entry in the neighbour's list, so that a link
  // leaves both lists in constant time.
  struct TLink {
    uint32_t node;
    uint32_t back;
  };
  std::vector<std::vector<TLink>> m_nodeLinks;
  std::vector<uint32_t> m_nodePos;  // position in the free list (in the work list while merging)
  // 1 while the rectangle may still be extended over another free rectangle or another over it (new
  // pieces); 0 once a merge has settled it. Two settled rectangles never extend over each other
  // (they were merged together, or they do not touch), which lets a release start the merge from the
  // unsettled ones alone.
  std::vector<uint8_t> m_nodeUnsettled;
  std::vector<uint8_t> m_nodeLive;
  std::vector<uint32_t> m_spareNodes;
  // Beside the lists, the links as one row of bits per node, while there are few enough slots (and
  // no negative side): the search of a release then reads a neighbourhood a word at a time.
  static constexpr size_t kMaxRowNodes = 4096;  // rows take kMaxRowNodes^2 / 8 bytes at most
  size_t m_maxRowNodes = kMaxRowNodes;           // tests lower it to reach the lists
  std::vector<uint64_t> m_rows;
  size_t m_rowWords = 0;   // words per row; 0 while the rows are not kept
  bool m_rowsOff = false;  // too many slots: lists alone until the next Init or Clear
  std::vector<uint64_t> m_liveRow;    // the live nodes
  std::vector<uint64_t> m_unvisited;  // scratch of the search
  std::vector<uint64_t> m_groupKeys;  // scratch of the search: free-list position and node
  void GrowRows(size_t slots);
  uint64_t* RowOf(uint32_t node) { return m_rows.data() + node * m_rowWords; }
  std::vector<uint32_t> m_visit;  // gathered in this release, or split in this placement
  uint32_t m_visitStamp = 0;
  std::vector<uint32_t> m_mark;   // scratch membership marks
  uint32_t m_markStamp = 0;

  // Scratch lists of the operations, kept to avoid allocating on every call.
  std::vector<uint32_t> m_split;
  std::vector<TRect> m_pieces;
  std::vector<uint32_t> m_pieceParents;
  std::vector<uint32_t> m_pieceNodes;  // the new nodes of a placement
  std::vector<uint32_t> m_work;  // the work list of a release, as nodes
  std::vector<uint8_t> m_workChanged;
  std::vector<uint32_t> m_changedWork;    // positions of the changed ones (and the released one)
  std::vector<uint32_t> m_unsettledWork;  // positions of the unsettled ones
  std::vector<uint8_t> m_workRemoved;
  std::vector<uint32_t> m_removedWork;  // positions of the pruned ones
  std::vector<uint64_t> m_pending;  // per work position: may be extended over another
  std::vector<uint32_t> m_scratch;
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

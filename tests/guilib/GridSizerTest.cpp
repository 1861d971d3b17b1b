// GridSizer: columns by number, rows by sorted row numbers, fixed and flexible lines, and
// refused negative cells.
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "guilib/Container.h"
#include "guilib/GridSizer.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

// Allocated with new and never deleted here: every test hands the component to a grid, whose owner
// container takes it, as the refused-cell test checks through GetParent.
Component* Sized(float maxW, float maxH) {
  auto* c = new Component;
  c->maxWidth = maxW;
  c->maxHeight = maxH;
  return c;
}

// Checks each field separately so a failure names the field, with `what` saying which cell failed.
void ExpectPlaced(const Component* c, float x, float y, float w, float h, const std::string& what) {
  EXPECT_FLOAT_EQ(c->x, x) << what;
  EXPECT_FLOAT_EQ(c->y, y) << what;
  EXPECT_FLOAT_EQ(c->width, w) << what;
  EXPECT_FLOAT_EQ(c->height, h) << what;
}

// The sizer is given to the owner in the constructor, and the tests read positions right after
// each Add without calling Layout, so every Add is expected to lay the grid out again.
struct Grid {
  Container owner;
  GridSizer* sizer = new GridSizer;
  Grid(float w, float h) {
    owner.width = w;
    owner.height = h;
    owner.SetSizer(sizer);
  }
};

}  // namespace

TEST(GridSizerTest, FixedColumnsTakeTheirMaximumAndFlexibleLinesShareTheRest) {
  Grid grid(200, 100);
  Component* p = Sized(50, 20);
  Component* q = Sized(kNoMaximum, kNoMaximum);
  Component* r = Sized(40, 30);
  Component* s = Sized(60, kNoMaximum);
  grid.sizer->Add(p, 0, 0, 0);
  grid.sizer->Add(q, 0, 1, 0);
  grid.sizer->Add(r, 1, 0, 0);
  grid.sizer->Add(s, 1, 1, 0);
  // Column 0 holds only bounded widths, 50 and 40, so it is fixed at the larger, 50. Column 1
  // holds Q's unbounded width and takes the remaining 200 - 50 = 150. Both rows hold an unbounded
  // height and split 100 into 50 each, and R fills its 50x50 cell past its maximum of 40.
  ExpectPlaced(p, 0, 0, 50, 50, "P");
  ExpectPlaced(q, 50, 0, 150, 50, "Q");
  ExpectPlaced(r, 0, 50, 50, 50, "R");
  ExpectPlaced(s, 50, 50, 150, 50, "S");
  // A flexible line in a direction makes the sizer's maximum 10000 in that direction, and there is
  // one in each direction here.
  grid.sizer->ComputeMaximumSize(false);
  EXPECT_FLOAT_EQ(grid.sizer->maxWidth, 10000.0f);
  EXPECT_FLOAT_EQ(grid.sizer->maxHeight, 10000.0f);
}

TEST(GridSizerTest, RowNumbersOnlyOrderTheRows) {
  Grid grid(30, 90);
  Component* five = Sized(kNoMaximum, kNoMaximum);
  Component* two = Sized(kNoMaximum, kNoMaximum);
  Component* three = Sized(kNoMaximum, kNoMaximum);
  grid.sizer->Add(five, 5, 0, 0);
  grid.sizer->Add(two, 2, 0, 0);
  grid.sizer->Add(three, 3, 0, 0);
  // Only the order of the row numbers 2, 3 and 5 counts: three rows share 90, so each is 30 high.
  EXPECT_FLOAT_EQ(two->y, 0);
  EXPECT_FLOAT_EQ(three->y, 30);
  EXPECT_FLOAT_EQ(five->y, 60);
  GridSizer::Table table = grid.sizer->CollectTable();
  EXPECT_EQ(table.RowCount(), 3);
  // rowPositions maps a row number to its rank among the used numbers, whatever order the cells
  // were added in.
  EXPECT_EQ(table.rowPositions.at(2), 0);
  EXPECT_EQ(table.rowPositions.at(5), 2);
}

TEST(GridSizerTest, AHugeRowNumberTakesNoMoreThanOneRow) {
  Grid grid(10, 40);
  Component* far = Sized(kNoMaximum, kNoMaximum);
  Component* near = Sized(kNoMaximum, kNoMaximum);
  grid.sizer->Add(far, 2000000000, 0, 0);
  grid.sizer->Add(near, 7, 0, 0);
  // Row 2000000000 ranks second after row 7, so the two rows split 40 into 20 each, with no space
  // for the numbers between them.
  EXPECT_FLOAT_EQ(near->y, 0);
  EXPECT_FLOAT_EQ(far->y, 20);
  EXPECT_FLOAT_EQ(far->height, 20);
}

TEST(GridSizerTest, UnusedColumnsStillCountAndShareTheWidth) {
  Grid grid(100, 10);
  Component* a = Sized(kNoMaximum, 10);
  Component* c = Sized(kNoMaximum, 10);
  grid.sizer->Add(a, 0, 0, 0);
  grid.sizer->Add(c, 0, 2, 0);
  // Columns are counted by number, so using 0 and 2 makes three columns even though 1 is empty.
  EXPECT_EQ(grid.sizer->CollectTable().columnCount, 3);
  // Each of the three flexible columns gets 100 / 3 truncated to 33, so column 2 starts at 66 and
  // the pixel left over stays unused.
  ExpectPlaced(a, 0, 0, 33, 10, "column 0");
  ExpectPlaced(c, 66, 0, 33, 10, "column 2 after the empty column 1");
}

TEST(GridSizerTest, AColumnWithOneUnboundedCellIsFlexibleAndItemsFillTheirCells) {
  Grid grid(100, 50);
  Component* bounded = Sized(30, 5);
  Component* unbounded = Sized(kNoMaximum, 5);
  Component* next = Sized(20, 5);
  grid.sizer->Add(bounded, 0, 0, 0);
  grid.sizer->Add(unbounded, 1, 0, 0);
  grid.sizer->Add(next, 0, 1, 0);
  // Column 0 is flexible because of its one unbounded cell and gets 100 - 20 = 80. The bounded
  // item stretches to that width, past its maximum of 30.
  ExpectPlaced(bounded, 0, 0, 80, 5, "stretched across the flexible column");
  ExpectPlaced(next, 80, 0, 20, 5, "fixed column");
  ExpectPlaced(unbounded, 0, 5, 80, 5, "second row");
  // Both rows are fixed at 5, so the maximum height is their sum, 10, while the flexible column
  // keeps the maximum width at 10000.
  grid.sizer->ComputeMaximumSize(false);
  EXPECT_FLOAT_EQ(grid.sizer->maxWidth, 10000.0f);
  EXPECT_FLOAT_EQ(grid.sizer->maxHeight, 10.0f);
}

TEST(GridSizerTest, FixedLinesWiderThanTheGridGiveFlexibleLinesNegativeSizes) {
  Grid grid(100, 10);
  Component* wide = Sized(150, 10);
  Component* flexible = Sized(kNoMaximum, 10);
  grid.sizer->Add(wide, 0, 0, 0);
  grid.sizer->Add(flexible, 0, 1, 0);
  // The fixed column takes 150 of the 100 available, leaving 100 - 150 = -50 for the flexible one,
  // which starts at x 150.
  ExpectPlaced(flexible, 150, 0, -50, 10, "no clamping");
}

TEST(GridSizerTest, InvisibleCellsCountForNothingAndAnEmptyGridHasNoSize) {
  Grid grid(100, 100);
  // With no cells the maximum is 0 in both directions.
  grid.sizer->ComputeMaximumSize(false);
  EXPECT_FLOAT_EQ(grid.sizer->maxWidth, 0.0f);
  EXPECT_FLOAT_EQ(grid.sizer->maxHeight, 0.0f);
  EXPECT_FALSE(grid.sizer->HasVisibleItems());

  Component* hidden = Sized(40, 40);
  hidden->Hide();
  hidden->x = 7;
  grid.sizer->Add(hidden, 3, 4, 0);
  EXPECT_FALSE(grid.sizer->HasVisibleItems());
  EXPECT_FLOAT_EQ(hidden->x, 7) << "not placed";
  GridSizer::Table table = grid.sizer->CollectTable();
  // A grid holding only a hidden cell at row 3, column 4 still reports one column and one row, so
  // the hidden cell does not widen the table.
  EXPECT_EQ(table.columnCount, 1);
  EXPECT_EQ(table.RowCount(), 1);
  grid.owner.UpdateMaximumSize();
  EXPECT_FLOAT_EQ(grid.owner.maxWidth, 0.0f);
  EXPECT_FLOAT_EQ(grid.owner.maxHeight, 0.0f);

  Component* shown = Sized(25, 15);
  // Only the visible cell's maxima count, 25 wide and 15 high; the hidden cell's 40 adds nothing.
  grid.sizer->Add(shown, 0, 1, 0);
  grid.owner.UpdateMaximumSize();
  EXPECT_FLOAT_EQ(grid.owner.maxWidth, 25.0f) << "the empty column 0 counts 0";
  EXPECT_FLOAT_EQ(grid.owner.maxHeight, 15.0f);
}

TEST(GridSizerTest, NegativeColumnsAndRowsAreRefusedWithALogLine) {
  TLogCapture capture(kLogError);
  Grid grid(100, 100);
  Component* bad = Sized(10, 10);
  bad->x = 3;
  // Add takes the row before the column: this cell asks for row -1, the next one for column -5.
  grid.sizer->Add(bad, -1, 0, 0);
  grid.sizer->Add(Sized(10, 10), 0, -5, 0);
  auto* nested = new GridSizer;
  grid.sizer->AddSizer(nested, 0, -2, 0);
  EXPECT_TRUE(grid.sizer->GetCells().empty());
  // Each of the three refused calls logs one error: two from Add and one from AddSizer.
  EXPECT_EQ(capture.Count(kLogError), 3u) << capture.Dump();
  EXPECT_TRUE(capture.Contains("row -1, column 0"));
  EXPECT_EQ(bad->GetParent(), &grid.owner) << "the owner still takes (and frees) the component";
  EXPECT_FLOAT_EQ(bad->x, 3);
  // The nested sizer is still tied to the owner even though no cell holds it.
  EXPECT_EQ(nested->owner, &grid.owner);
  // Layout and the maximum still run on a grid with no cells, and the maximum comes out as 0.
  grid.owner.Layout();
  grid.sizer->ComputeMaximumSize(false);
  EXPECT_FLOAT_EQ(grid.sizer->maxWidth, 0.0f);
}

TEST(GridSizerTest, NestedSizersFillTheirCellAndAreDeletedWithTheGrid) {
  // Counts its destructions through the pointer it holds, and reports fixed maxima of 30 by 12 so
  // that the lines of its cell become fixed.
  struct Tracked : Sizer {
    int* deleted;
    explicit Tracked(int* d) : deleted(d) {}
    ~Tracked() override { ++*deleted; }
    void Layout() override {}
    void ComputeMaximumSize(bool) override {
      maxWidth = 30;
      maxHeight = 12;
    }
    bool HasVisibleItems() override { return true; }
  };
  int deleted = 0;
  {
    Grid grid(100, 60);
    auto* nested = new Tracked(&deleted);
    grid.sizer->AddSizer(nested, 1, 1, 9);
    // A nested sizer is not a component, so the owner gains no child for it.
    EXPECT_EQ(grid.owner.GetChildren().size(), 0u);
    EXPECT_EQ(nested->parentSizer, grid.sizer);
    // The last argument of AddSizer is kept on the cell as `extra`.
    EXPECT_EQ(grid.sizer->GetCells()[0].extra, 9);
    // Column 0 is empty (flexible, 70), column 1 fixed at 30; one row, fixed at 12.
    EXPECT_EQ(nested->area.x, 70);
    EXPECT_EQ(nested->area.y, 0);
    EXPECT_EQ(nested->area.width, 30);
    EXPECT_EQ(nested->area.height, 12);
  }
  // Leaving the scope destroys the grid, which deletes the nested sizer exactly once.
  EXPECT_EQ(deleted, 1);
}

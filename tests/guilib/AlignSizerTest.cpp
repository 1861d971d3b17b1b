// AlignSizer: fixed and flexible shares along a row or a column, ordering, nested sizers and
// the maximum-size computation.
#include <gtest/gtest.h>

#include "guilib/Container.h"
#include "guilib/Sizer.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

// Each item is created with new and handed to a sizer, which makes the sizer's container its
// parent. The tests never delete items themselves.
Component* Item(float maxW, float maxH = kNoMaximum) {
  auto* c = new Component;
  c->maxWidth = maxW;
  c->maxHeight = maxH;
  return c;
}

struct Placed {
  float x, y, w, h;
};

// The label `what` is appended to every failed check, so one call covers all four coordinates of
// one item.
void ExpectPlaced(const Component* c, Placed p, const char* what) {
  EXPECT_FLOAT_EQ(c->x, p.x) << what;
  EXPECT_FLOAT_EQ(c->y, p.y) << what;
  EXPECT_FLOAT_EQ(c->width, p.w) << what;
  EXPECT_FLOAT_EQ(c->height, p.h) << what;
}

// Counts its refreshes of the maximum size.
struct Refreshing : Component {
  // This stays zero until the sizer refreshes the component. The override only counts, so the
  // component's maxima keep their constructed values.
  int refreshes = 0;
  void UpdateMaximumSize() override { ++refreshes; }
};

}  // namespace

// Trace along the 300 wide row: the equal share is 100, and P's maximum of 50 is below it, so P is
// fixed at 50. The remaining 250 splits to 125, which is above Q's 120, so Q is fixed too. R takes
// the remaining 130, giving x positions 0, 50 and 170. Across the row every item gets the full 40.
TEST(AlignSizerTest, ItemsBelowTheirShareAreFixedAndTheRestShareEqually) {
  Container box;
  box.width = 300;
  box.height = 40;
  auto* sizer = new AlignSizer(false);
  box.SetSizer(sizer);
  Component* p = Item(50, 10);
  Component* q = Item(120);
  Component* r = Item(kNoMaximum);
  sizer->Add(p, 0, 0);
  sizer->Add(q, 1, 0);
  sizer->Add(r, 2, 0);
  EXPECT_EQ(box.GetChildren().size(), 3u);
  EXPECT_EQ(p->GetParent(), &box);
  ExpectPlaced(p, {0, 0, 50, 40}, "P (the whole height, whatever its maximum)");
  ExpectPlaced(q, {50, 0, 120, 40}, "Q");
  ExpectPlaced(r, {170, 0, 130, 40}, "R");
}

TEST(AlignSizerTest, SharesTruncateAndFractionalMaximaAdvanceByTheirIntegerPart) {
  struct Case {
    bool vertical;
    float extent;
    std::vector<float> maxima;
    std::vector<float> positions, sizes;
  };
  // In the first case 100/3 truncates to 33, so the items sit at 0, 33 and 66 and one unit stays
  // unused. A 20.5 maximum keeps its size, but the next item starts at 20. In the last case the
  // three items of 10 are fixed below their 30 share and packed from 0.
  const Case cases[] = {
      {false, 100, {kNoMaximum, kNoMaximum, kNoMaximum}, {0, 33, 66}, {33, 33, 33}},
      {false, 300, {20}, {0}, {20}},
      {false, 100, {20.5f, kNoMaximum}, {0, 20}, {20.5f, 80}},
      {true, 100, {20.5f, kNoMaximum}, {0, 20}, {20.5f, 80}},
      {false, 100, {50, 50}, {0, 50}, {50, 50}},  // a maximum equal to the share is not fixed
      {true, 90, {10, 10, 10}, {0, 10, 20}, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    Container box;
    // The cross extent is always 30 so that the check on the cross size can use one constant for
    // every case.
    box.width = c.vertical ? 30 : c.extent;
    box.height = c.vertical ? c.extent : 30;
    auto* sizer = new AlignSizer(c.vertical);
    box.SetSizer(sizer);
    for (size_t i = 0; i < c.maxima.size(); ++i)
      sizer->Add(c.vertical ? Item(kNoMaximum, c.maxima[i]) : Item(c.maxima[i]), static_cast<int>(i), 0);
    for (size_t i = 0; i < c.maxima.size(); ++i) {
      const Component* item = box.GetChildren()[i];
      float pos = c.vertical ? item->y : item->x;
      float size = c.vertical ? item->height : item->width;
      float cross = c.vertical ? item->width : item->height;
      EXPECT_FLOAT_EQ(pos, c.positions[i]) << "item " << i << " extent " << c.extent;
      EXPECT_FLOAT_EQ(size, c.sizes[i]) << "item " << i << " extent " << c.extent;
      EXPECT_FLOAT_EQ(cross, 30) << "item " << i;
    }
  }
}

// The third argument of Add sorts first and the second breaks ties. Order 0 holds only the hidden
// item, which is skipped. Order 1 places early (index 1) before second (index 2), and order 5 puts
// late last. The 90 units split into 30 each over the three visible items.
TEST(AlignSizerTest, OrderComesFirstThenIndexAndInvisibleItemsAreNotPlaced) {
  Container box;
  box.width = 90;
  box.height = 10;
  auto* sizer = new AlignSizer(false);
  box.SetSizer(sizer);
  Component* late = Item(kNoMaximum);
  Component* early = Item(kNoMaximum);
  Component* second = Item(kNoMaximum);
  auto* hidden = new Refreshing;
  hidden->Hide();
  // An x far outside the row shows that layout never moved the hidden item.
  hidden->x = 999;
  sizer->Add(late, 0, 5);
  sizer->Add(second, 2, 1);
  sizer->Add(hidden, 0, 0);
  sizer->Add(early, 1, 1);
  EXPECT_FLOAT_EQ(early->x, 0);
  EXPECT_FLOAT_EQ(second->x, 30);
  EXPECT_FLOAT_EQ(late->x, 60);
  EXPECT_FLOAT_EQ(late->width, 30);
  EXPECT_FLOAT_EQ(hidden->x, 999) << "invisible items keep their geometry";
  EXPECT_GT(hidden->refreshes, 0) << "but are refreshed";
}

// edgeRight and edgeBottom are offsets from the far sides. An edgeRight of -10 ends the area at
// 100 - 10 = 90 and an edgeBottom of -5 ends it at 45, so the inner area is 80 by 40.
TEST(AlignSizerTest, EdgeOffsetsShapeTheInnerAreaEvenWhenItComesOutNegative) {
  Container box;
  box.width = 100;
  box.height = 50;
  auto* sizer = new AlignSizer(false);
  sizer->edgeLeft = 10;
  sizer->edgeTop = 5;
  sizer->edgeRight = -10;
  sizer->edgeBottom = -5;
  box.SetSizer(sizer);
  Component* a = Item(kNoMaximum);
  sizer->Add(a, 0, 0);
  ExpectPlaced(a, {10, 5, 80, 40}, "inside the edges");
  sizer->edgeLeft = 120;
  // Changing an edge does not relayout by itself. With edgeLeft at 120 the width comes out as 90 -
  // 120 = -30.
  box.Layout();
  ExpectPlaced(a, {120, 5, -30, 40}, "negative extent, no clamping");
}

// In the 100 high column, top is fixed at its maximum of 20 and the nested row takes the remaining
// 80. Inside the row, left is fixed at 40 and right gets 200 - 40 = 160.
TEST(AlignSizerTest, NestedSizersAreAskedWithTheirParentsOrientationAndKeepTheOwner) {
  Container box;
  box.width = 200;
  box.height = 100;
  auto* column = new AlignSizer(true);
  box.SetSizer(column);
  Component* top = Item(kNoMaximum, 20);
  column->Add(top, 0, 0);
  auto* row = new AlignSizer(false);
  column->AddSizer(row, 1, 0);
  EXPECT_EQ(box.GetChildren().size(), 1u) << "AddSizer adds no child";
  EXPECT_EQ(row->owner, &box);
  EXPECT_EQ(row->parentSizer, column);
  Component* left = Item(40, 10);
  Component* right = Item(kNoMaximum, 10);
  // Because the row's owner is the box, items added to the nested row become children of the box.
  row->Add(left, 0, 0);
  row->Add(right, 1, 0);
  EXPECT_EQ(left->GetParent(), &box);
  box.Layout();
  // The nested row reports no maximum (asked unbounded in a column) and takes the rest: 80.
  ExpectPlaced(top, {0, 0, 200, 20}, "top");
  ExpectPlaced(left, {0, 20, 40, 80}, "left");
  ExpectPlaced(right, {40, 20, 160, 80}, "right");
  EXPECT_EQ(row->area.y, 20);
  EXPECT_EQ(row->area.height, 80);
}

// With no items both maxima come out as 10000, the value used here for no bound.
TEST(AlignSizerTest, MaximumSizeIsTheLargestItemHeight) {
  Container box;
  auto* sizer = new AlignSizer(false);
  box.SetSizer(sizer);
  EXPECT_FALSE(sizer->HasVisibleItems());
  sizer->ComputeMaximumSize(false);
  EXPECT_FLOAT_EQ(sizer->maxWidth, 10000.0f);
  EXPECT_FLOAT_EQ(sizer->maxHeight, 10000.0f);

  Component* a = Item(30, 12);
  Component* b = Item(30, 25);
  b->Hide();
  sizer->Add(a, 0, 0);
  sizer->Add(b, 1, 0);
  EXPECT_TRUE(sizer->HasVisibleItems());
  // The row is horizontal, so its width stays unbounded while its height is the largest item
  // height. That height includes the hidden b, so it is 25 rather than 12.
  box.UpdateMaximumSize();
  EXPECT_FLOAT_EQ(box.maxWidth, 10000.0f);
  EXPECT_FLOAT_EQ(box.maxHeight, 25.0f) << "invisible items count too";
  // Passing true, the orientation this row is asked with inside a column, makes the height
  // unbounded as well.
  sizer->ComputeMaximumSize(true);
  EXPECT_FLOAT_EQ(sizer->maxHeight, 10000.0f);
  b->SetVisible(true);

  auto* first = new Refreshing;  // maximum height 10000: stops before any refresh
  auto* other = new AlignSizer(true);
  Container box2;
  box2.SetSizer(other);
  other->Add(first, 0, 0);
  auto* second = new Refreshing;
  second->maxHeight = 5;
  other->Add(second, 1, 0);
  // Add already refreshes items (see the hidden item above), so the counters are reset to measure
  // only ComputeMaximumSize.
  first->refreshes = 0;
  second->refreshes = 0;
  other->ComputeMaximumSize(false);
  EXPECT_FLOAT_EQ(other->maxHeight, 10000.0f);
  EXPECT_EQ(first->refreshes, 0);
  EXPECT_EQ(second->refreshes, 0);
}

TEST(AlignSizerTest, DeletesItsNestedSizers) {
  // Each destructor call increments the shared counter, so the count shows how many nested sizers
  // were deleted.
  struct Tracked : AlignSizer {
    int* deleted;
    explicit Tracked(int* d) : AlignSizer(false), deleted(d) {}
    ~Tracked() override { ++*deleted; }
  };
  int deleted = 0;
  {
    Container box;
    auto* sizer = new AlignSizer(true);
    box.SetSizer(sizer);
    sizer->AddSizer(new Tracked(&deleted), 0, 0);
    sizer->AddSizer(new Tracked(&deleted), 1, 0);
    // Nested sizers that hold no items do not count as visible items.
    EXPECT_FALSE(sizer->HasVisibleItems());
  }
  // Leaving the scope destroys the box, its sizer and both nested sizers.
  EXPECT_EQ(deleted, 2);
}

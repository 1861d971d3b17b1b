/*
 * Checks that a table built from way point heights and sizes yields a scale percentage for any
 * height, interpolating between entries sorted by height and extending the line past both ends.
 * TableOf turns height and size pairs into way points and builds the table from the nodes and
 * point list, the inputs a CharacterPath also uses. Way points sized -1 add no entry, and an empty
 * table scales every height to 100.
 */
#include "ruvarero/walking/CharacterScaleTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "ruvarero/walking/CharacterPath.h"

namespace {

struct TSized {
  int y;
  int size;
};

// Every way point sits at x 10; only its height and size reach the table.
CharacterScaleTable TableOf(const std::vector<TSized>& points) {
  TWaySystem ws;
  for (const auto& p : points) ws.AddWayPoint({10, p.y}, p.size);
  CharacterScaleTable table;
  table.Build(ws.nodes, ws.points);
  return table;
}

}  // namespace

TEST(CharacterScaleTableTest, ScaleAlongTheTable) {
  struct Case {
    const char* name;
    std::vector<TSized> points;
    int y;
    float scale;
  };
  // Between (100,50) and (300,100), height 200 is halfway, so 50 + 0.5 × 50 = 75; height 400
  // extends the same line to 125.
  const std::vector<Case> cases = {
      {"no way point", {}, 200, 100.0f},
      {"no way point with a size", {{100, -1}, {300, -1}}, 200, 100.0f},
      {"one size", {{100, 60}}, 500, 60.0f},
      {"one size among unsized", {{100, -1}, {250, 60}}, -40, 60.0f},
      {"between", {{100, 50}, {300, 100}}, 200, 75.0f},
      {"below the last", {{100, 50}, {300, 100}}, 400, 125.0f},
      {"above the first", {{100, 50}, {300, 100}}, 0, 25.0f},
      {"on an entry", {{100, 50}, {300, 100}}, 300, 100.0f},
      {"unsorted input", {{300, 100}, {100, 50}}, 200, 75.0f},
      {"three entries, upper pair", {{100, 50}, {200, 60}, {400, 100}}, 150, 55.0f},
      {"three entries, lower pair", {{100, 50}, {200, 60}, {400, 100}}, 300, 80.0f},
      {"single precision", {{0, 0}, {3, 1}}, 1, 1.0f / 3.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(TableOf(c.points).GetScale(c.y), c.scale) << c.name;
}

// The sort keeps way point order for equal heights, so 70 comes before 90.
TEST(CharacterScaleTableTest, EqualHeightsKeepWayPointOrder) {
  const CharacterScaleTable table = TableOf({{200, 70}, {100, 40}, {200, 90}});
  ASSERT_EQ(table.GetEntries().size(), 3u);
  EXPECT_EQ(table.GetEntries()[0].scale, 40);
  EXPECT_EQ(table.GetEntries()[1].scale, 70);
  EXPECT_EQ(table.GetEntries()[2].scale, 90);
  // Two entries at one height: the denominator becomes 1.
  const CharacterScaleTable same = TableOf({{200, 70}, {200, 90}});
  EXPECT_EQ(same.GetScale(200), 70.0f);
  EXPECT_EQ(same.GetScale(201), 90.0f);
  // With the denominator 1 the slope is 90 - 70 = 20 per unit: 70 + 10 × 20 = 270.
  EXPECT_EQ(same.GetScale(210), 270.0f);
  EXPECT_EQ(same.GetScale(199), 50.0f);  // the line through the pair, extended upwards
}

TEST(CharacterScaleTableTest, SizesAreSixteenBitAndExtremesDoNotOverflow) {
  const CharacterScaleTable table = TableOf({{0, 70000}});
  // The size 70000 is stored as int16_t, so it wraps.
  EXPECT_EQ(table.GetScale(0), static_cast<float>(static_cast<int16_t>(70000)));
  const CharacterScaleTable far = TableOf({{INT32_MIN, 10}, {INT32_MAX, 20}});
  EXPECT_EQ(far.GetScale(INT32_MIN), 10.0f);
  EXPECT_EQ(far.GetScale(INT32_MAX), 20.0f);
}

TEST(CharacterScaleTableTest, CharacterSize) {
  const CharacterScaleTable none = TableOf({});
  const CharacterScaleTable eighty = TableOf({{100, 80}});
  EXPECT_EQ(ComputeCharacterSize(true, 100, none, 50), 100.0f);
  EXPECT_EQ(ComputeCharacterSize(true, 50, none, 50), 50.0f);
  EXPECT_EQ(ComputeCharacterSize(false, 50, eighty, 50), 100.0f);  // scaling off: no factor either
  // The table's 80 percent scales the size 50 to 40; an empty table leaves the size as it is.
  EXPECT_EQ(ComputeCharacterSize(true, 50, eighty, 50), 40.0f);
  EXPECT_EQ(ComputeCharacterSize(true, 100, eighty, 50), 80.0f);
  EXPECT_EQ(LinearInterpolate(0.25f, 10.0f, 50.0f), 20.0f);
}

TEST(CharacterScaleTableTest, PathBuildsItsTableFromItsWayPoints) {
  TWaySystem ws;
  ws.AddWayPoint({0, 300}, 100);
  ws.AddWayPoint({0, 100}, 50);
  ws.AddWayPoint({0, 200}, -1);
  CharacterPath path;
  path.Build(ws);
  // Until BuildScaleTable runs, the table is empty and every height scales to 100.
  EXPECT_EQ(path.GetScale(200), 100.0f);  // not built yet
  path.BuildScaleTable();
  EXPECT_EQ(path.GetScale(200), 75.0f);
  EXPECT_EQ(path.GetScaleTable().GetEntries().size(), 2u);
}

/*
 * Checks how ReadWaySystem turns a way-system object into a TWaySystem. The border is copied with
 * its dividing point in place. The nodes hold the way system's own points in link order, followed
 * by points reached only through relations. Each node's relations become indices into that node
 * list, and a linked object that is not a point becomes -1. Reading an empty handle fails and
 * clears the output.
 */
#include "ruvarero/walking/WaySystemReader.h"

#include <gtest/gtest.h>

#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace {

// Creates a point in the way system's point list and writes its position and size in silent mode.
// The size is stored as given, so -1 is accepted.
TKesObjRef AddPoint(TKestruneGame& game, const TKesObjRef& waySystem, TPoint at, int size) {
  TKesObjRef p = game.CreateObject(ePoints, waySystem, TGameXML::WaySystemPoints);
  p.SetPoint(TGameXML::PointPosition, at, TWriteMode::kSilent);
  p.SetInt(TGameXML::PointSize, size, TWriteMode::kSilent);
  return p;
}

}  // namespace

TEST(WaySystemReader, BorderPointsAndRelationsFollowLinkOrder) {
  TKestruneGame game;
  TKesObjRef scene = game.CreateObject(eScenes, game.GetGameObject(), TGameXML::GameSceneLinks);
  TKesObjRef ws = game.CreateObject(eWaySystems, scene, TGameXML::SceneWaySystems);
  ws.SetPointList(TGameXML::WaySystemBorder, {{0, 0}, {10, 0}, DIVIDING_POINT, {5, 5}}, TWriteMode::kSilent);
  TKesObjRef a = AddPoint(game, ws, {1, 2}, 40);
  TKesObjRef b = AddPoint(game, ws, {3, 4}, -1);
  // A point reached only through a relation, owned by the scene rather than the way system.
  TKesObjRef hidden = game.CreateObject(ePoints, TKesObjRef(), -1);
  hidden.SetPoint(TGameXML::PointPosition, {7, 8}, TWriteMode::kSilent);
  a.AddLink(TGameXML::PointRelations, b, TLinkNotify::kQuiet);
  a.AddLink(TGameXML::PointRelations, hidden, TLinkNotify::kQuiet);
  b.AddLink(TGameXML::PointRelations, a, TLinkNotify::kQuiet);

  TWaySystem out;
  ASSERT_TRUE(ReadWaySystem(ws, out));
  ASSERT_EQ(out.border.size(), 4u);
  EXPECT_EQ(out.border[2], DIVIDING_POINT);
  ASSERT_EQ(out.points.size(), 2u);
  // There are three nodes: the two owned points in link order, then the hidden point, added
  // because a's relations reach it. The points list still holds only the two owned ones.
  ASSERT_EQ(out.nodes.size(), 3u);
  EXPECT_EQ(out.nodes[0].position, (TPoint{1, 2}));
  EXPECT_EQ(out.nodes[0].size, 40);
  // a's relations follow its link order: b at index 1, then hidden at index 2. The hidden node has
  // no relations of its own.
  EXPECT_EQ(out.nodes[0].relations, (std::vector<int>{1, 2}));
  EXPECT_EQ(out.nodes[1].relations, (std::vector<int>{0}));
  EXPECT_EQ(out.nodes[2].position, (TPoint{7, 8}));
  EXPECT_EQ(out.nodes[2].id, hidden.GetId());
  EXPECT_TRUE(out.nodes[2].relations.empty());

  // A relation to an object that is not a point counts as a link to nothing.
  a.AddLink(TGameXML::PointRelations, scene, TLinkNotify::kQuiet);
  // The second read uses the same output object. The scene link is the last one added to a, so its
  // -1 is the last relation.
  ASSERT_TRUE(ReadWaySystem(ws, out));
  EXPECT_EQ(out.nodes[0].relations.back(), -1);
}

TEST(WaySystemReader, EmptyHandleGivesNothing) {
  TWaySystem out;
  out.border.push_back({1, 1});
  // The failed read also empties the border entry that the output already held.
  EXPECT_FALSE(ReadWaySystem(TKesObjRef(), out));
  EXPECT_TRUE(out.border.empty());
  EXPECT_TRUE(out.nodes.empty());
}

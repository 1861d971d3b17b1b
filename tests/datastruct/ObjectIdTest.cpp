/*
 * These tests check the object id value type. An empty id holds -1 for both index and table, and
 * the index keeps only 24 signed bits. Ids pack into one int and unpack back to the same id. Links
 * compare by target, field and flags, with their own rules for unset links and any-links.
 */
#include "datastruct/ObjectId.h"

#include <gtest/gtest.h>

TEST(ObjectId, EmptyAndGameIds) {
  TObjectId empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetIndex(), -1);
  EXPECT_EQ(empty.GetTable(), -1);
  EXPECT_FALSE(TObjectId(-1, 5).IsEmpty());
  EXPECT_FALSE(TObjectId::GameObject().IsEmpty());
  EXPECT_EQ(TObjectId::GameObject(), TObjectId(1, -1));
  EXPECT_NE(TObjectId(1, 2), TObjectId(1, 3));
}

TEST(ObjectId, IndexKeepsTwentyFourBits) {
  struct Case {
    int stored;
    int read;
  };
  // 2^24 wraps to 0, and 2^23 sets the sign bit, so it reads back as -8388608. 8388607 is the
  // largest index kept unchanged.
  const Case cases[] = {{16777216, 0}, {8388608, -8388608}, {8388607, 8388607}, {-1, -1}, {-8388608, -8388608}};
  for (const auto& c : cases) EXPECT_EQ(TObjectId(c.stored, 0).GetIndex(), c.read) << c.stored;
  TInt24 v;
  v = -1;
  EXPECT_EQ(v.b[0], 0xFF);
  EXPECT_EQ(v.b[2], 0xFF);
  v.SetZero();
  EXPECT_EQ(v.Get(), 0);
}

TEST(ObjectId, PackAndUnpack) {
  // 391 is 3*128+7 and 255 is 1*128+127, so table -1 fills the low seven bits.
  EXPECT_EQ(PackObjectId(TObjectId(3, 7)), 391);
  EXPECT_EQ(PackObjectId(TObjectId(1, -1)), 255);
  EXPECT_EQ(PackObjectId(TObjectId()), -1);
  EXPECT_EQ(UnpackObjectId(255), TObjectId(1, -1));
  EXPECT_EQ(UnpackObjectId(391), TObjectId(3, 7));
  EXPECT_TRUE(UnpackObjectId(-1).IsEmpty());
  for (int index : {0, 1, 1000, 8388607, -5})
    for (int table : {-1, 0, 35, 126}) EXPECT_EQ(UnpackObjectId(PackObjectId(TObjectId(index, table))), TObjectId(index, table));
}

TEST(Link, EqualityRules) {
  const TObjectId a(4, 2), b(5, 2);
  TLink unsetA;
  unsetA.SetFieldId(300);
  TLink unsetB;
  unsetB.SetFieldId(301);
  EXPECT_TRUE(unsetA.IsEqual(unsetB));  // unset links are equal whatever field holds them

  // Any-links equal each other, but they never equal a targeted link or an unset one, whichever
  // side makes the call.
  const TLink any1(true), any2(true);
  EXPECT_TRUE(any1.IsEqual(any2));
  EXPECT_FALSE(any1.IsEqual(TLink(a, 300, false)));
  EXPECT_FALSE(TLink(a, 300, false).IsEqual(any1));
  EXPECT_FALSE(any1.IsEqual(TLink()));

  EXPECT_TRUE(TLink(a, 300, false).IsEqual(TLink(a, 300, false)));
  EXPECT_FALSE(TLink(a, 300, true).IsEqual(TLink(a, 300, false)));
  EXPECT_FALSE(TLink(a, 300, false).IsEqual(TLink(a, 301, false)));
  EXPECT_FALSE(TLink(a, 300, false).IsEqual(TLink(b, 300, false)));

  TLink l;
  l.Set(9, 3, 200, true, false);
  EXPECT_EQ(l.GetTarget(), TObjectId(9, 3));
  EXPECT_EQ(l.GetFieldId(), 200);
  EXPECT_TRUE(l.IsParentLink());
  EXPECT_FALSE(l.IsLinkAny());
  // Clear resets the target, the field and the flags in one step.
  l.Clear();
  EXPECT_TRUE(l.GetTarget().IsEmpty());
  EXPECT_EQ(l.GetFieldId(), -1);
  EXPECT_EQ(l.GetFlags(), 0);
}

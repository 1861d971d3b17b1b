/*
 * Checks a new TSignal's defaults: code zero, empty texts and every value -1.
 */
#include "baselib/Signal.h"

#include <gtest/gtest.h>

TEST(Signal, NewRecordDefaults) {
  TSignal s;
  EXPECT_EQ(s.code, 0);
  EXPECT_TRUE(s.text.empty());
  EXPECT_TRUE(s.fileName.empty());
  for (int v : s.values) EXPECT_EQ(v, -1);
}

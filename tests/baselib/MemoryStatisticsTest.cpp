/*
 * Tests the memory statistics list and the frame timing table. The list is fed by checkpoints that
 * read private bytes from a swappable source, and probe 3 advances the timing table row by row.
 */
#include "baselib/MemoryStatistics.h"

#include <gtest/gtest.h>

namespace {

// Fake private-byte count; tests set it before and after a checkpoint to choose the measured
// change.
int64_t g_fakeBytes = 0;
int64_t FakeBytes() { return g_fakeBytes; }

class MemoryStatisticsTest : public ::testing::Test {
 protected:
  // Clearing first and injecting FakeBytes make each test start from an empty list with a
  // controlled source; TearDown undoes both.
  void SetUp() override {
    ClearMemoryStatistics();
    SetPrivateBytesSource(&FakeBytes);
  }
  void TearDown() override {
    SetPrivateBytesSource(nullptr);
    ClearMemoryStatistics();
  }
};

}  // namespace

TEST_F(MemoryStatisticsTest, CheckpointsRecordChangesOfAtLeastOneMegabyte) {
  struct Case {
    int64_t before, after;
    bool recorded;
  } cases[] = {
      {0, 1048575, false}, {0, 1048576, true}, {5000000, 3000000, true}, {10, 10, false}, {2097152, 1048577, false}};
  for (const auto& c : cases) {
    ClearMemoryStatistics();
    g_fakeBytes = c.before;
    BeginMemoryCheckpoint(L"GL Window");
    g_fakeBytes = c.after;
    EndMemoryCheckpoint();
    ASSERT_EQ(GetMemoryStatistics().size(), c.recorded ? 1u : 0u) << c.before << " -> " << c.after;
    if (c.recorded) {
      EXPECT_EQ(GetMemoryStatistics()[0].bytes, c.after - c.before);
      EXPECT_EQ(GetMemoryStatistics()[0].label, L"GL Window");
    }
  }
}

TEST_F(MemoryStatisticsTest, AccumulateAndSubtractByLabel) {
  AddMemoryStatistic(100, L"Texture Memory");
  AccumulateMemoryStatistic(L"Texture Memory", 50);
  // Entries are matched by exact label: 100 + 50 - 30 gives 120, the lowercase label starts its
  // own entry of 7, and subtracting from an absent label adds nothing.
  AccumulateMemoryStatistic(L"texture memory", 7);  // labels compare exactly
  SubtractMemoryStatistic(L"Texture Memory", 30);
  SubtractMemoryStatistic(L"absent", 30);
  ASSERT_EQ(GetMemoryStatistics().size(), 2u);
  EXPECT_EQ(GetMemoryStatistics()[0].bytes, 120);
  EXPECT_EQ(GetMemoryStatistics()[1].bytes, 7);
  g_fakeBytes = 0;
  BeginMemoryCheckpoint(L"Texture Memory");
  g_fakeBytes = 10;  // below a megabyte, still accumulated
  // The accumulating end skips the megabyte threshold and adds 10 to the matching entry, giving
  // 130.
  EndMemoryCheckpointAccumulate();
  EXPECT_EQ(GetMemoryStatistics()[0].bytes, 130);
}

// On reaching 1200 rows the table keeps its last 300 rows at the top, zeroes the rest and resumes
// at row 300.
TEST_F(MemoryStatisticsTest, FrameTimesWrapAfter1200Rows) {
  for (int i = 0; i < 1199; ++i) SetTimingProbe(3, i);
  EXPECT_EQ(GetTimingRow(), 1199);
  SetTimingProbe(2, 77);
  SetTimingProbe(3, 1199);  // the 1200th frame wraps the table
  EXPECT_EQ(GetTimingRow(), 300);
  EXPECT_EQ(GetTimingProbe(0, 3), 900);    // rows 900..1199 moved to 0..299
  EXPECT_EQ(GetTimingProbe(299, 3), 1199);
  EXPECT_EQ(GetTimingProbe(299, 2), 77);
  EXPECT_EQ(GetTimingProbe(300, 3), 0);
  EXPECT_EQ(GetTimingProbe(300, 2), 0);
  SetTimingProbe(0, 5);
  EXPECT_EQ(GetTimingRow(), 300);  // only probe 3 advances the row
}

TEST_F(MemoryStatisticsTest, ProbeOutsideTheTableIsIgnored) {
  SetTimingProbe(7, 1);
  SetTimingProbe(-1, 1);
  StartTimingProbe(4);
  EndTimingProbe(9);
  EXPECT_EQ(GetTimingRow(), 0);
  EXPECT_EQ(GetTimingProbe(5000, 3), 0);
}

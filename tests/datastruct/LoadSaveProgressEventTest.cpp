// The progress event of the readers and writers: defaults, per-table steps and clones.
#include <gtest/gtest.h>

#include <memory>

#include "datastruct/LoadSaveProgressEvent.h"

// A fresh event has id -1, value 0, an empty key and table -2, and -2 is not per table.
// SetTable(-1) makes the event per table, and Clone carries the key, the table and the event type
// into the copy.
TEST(LoadSaveProgressEventTest, DefaultsAndClone) {
  LoadSaveProgressEvent event;
  EXPECT_EQ(event.GetEventType(), GetLoadSaveProgressEventType());
  EXPECT_EQ(event.GetId(), -1);
  EXPECT_EQ(event.GetValue(), 0);
  EXPECT_EQ(event.GetKey(), L"");
  EXPECT_EQ(event.GetTableId(), -2);
  EXPECT_FALSE(event.IsPerTable());
  event.SetKey(L"ProgressLoad%s");
  event.SetTable(-1);
  std::unique_ptr<wxEvent> clone(event.Clone());
  auto* copy = dynamic_cast<LoadSaveProgressEvent*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetKey(), L"ProgressLoad%s");
  EXPECT_EQ(copy->GetTableId(), -1);
  EXPECT_TRUE(copy->IsPerTable());
  EXPECT_EQ(copy->GetEventType(), GetLoadSaveProgressEventType());
  // The type accessor gives the same value on every call.
  EXPECT_EQ(GetLoadSaveProgressEventType(), GetLoadSaveProgressEventType());
}

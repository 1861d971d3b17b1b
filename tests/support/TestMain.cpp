// GoogleTest entry of every unit-test program: logs go to standard error at warning level,
// so a failing test shows what the code under test reported.
#include <gtest/gtest.h>

#include "baselib/Log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  LogToStderr();
  SetLogLevel(kLogWarning);
  int rc = RUN_ALL_TESTS();
  CloseLog();
  return rc;
}

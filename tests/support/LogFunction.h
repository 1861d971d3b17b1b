// The function a captured log record is filed under, for the tests of who logs what.
#pragma once

#include <string>

#include "baselib/Log.h"

// The function of the first record whose message holds the text ("" when none does).
inline std::string FunctionOf(const TLogCapture& log, const std::string& text) {
  const TLogRecord* record = log.Find(text);
  return record ? record->function : std::string();
}

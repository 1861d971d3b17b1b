// The system pointer as SDL tells it now, in the words the wait cursor's tests compare: "no video",
// or "shown" or "hidden" and its shape, "wait" (the wait cursor's), "standard" (SDL's default) or
// "other".
#pragma once

#include <string>

#include "platform/WaitCursor.h"

inline std::string DescribeSystemCursor() {
  const TSystemCursorState s = QuerySystemCursor();
  if (!s.video) return "no video";
  const char* shape = "other";
  if (s.wait) shape = "wait";
  if (s.standard) shape = "standard";
  return std::string(s.shown ? "shown " : "hidden ") + shape;
}

/*
 * Keeps the control being painted in a main-thread global and clamps each control's scroll
 * position to its scroll limits. Each clamp stores the coordinate twice, truncated for painting
 * and exact. SetScrollArea corrects the limits against the content, then clamps both coordinates
 * again.
 */
#include "graphicslib/PaintControl.h"

#include <cstdint>

namespace {

TPaintControl* g_currentPaintControl = nullptr;  // main thread only

// The clamp of one scroll coordinate: the view [value, value + view) stays inside the limits
// [origin, origin + extent); a view larger than the limits sits at their origin.
float ClampScroll(float value, int32_t origin, int32_t extent, int32_t view) {
  // The int64 sums keep origin + extent from overflowing. Example: origin 0, extent 100, view 30,
  // value 80 gives 110 > 99, so value becomes 70.
  if (static_cast<float>(view) + value > static_cast<float>(int64_t{origin} + extent - 1))
    value = static_cast<float>(int64_t{origin} + extent - view);
  // This test runs last, so a view larger than the limits ends at the origin even after the upper
  // test pushed it below.
  if (value < static_cast<float>(origin)) value = static_cast<float>(origin);
  return value;
}

// Truncation towards zero, saturated to the int32 range.
int32_t TruncateToInt(float value) {
  // The negated test is also true for NaN, which gives 0.
  if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(value);
}

}  // namespace

TPaintControl::~TPaintControl() {
  // Keeps GetCurrent from returning a destroyed control.
  if (g_currentPaintControl == this) g_currentPaintControl = nullptr;
}

TPaintControl* TPaintControl::GetCurrent() { return g_currentPaintControl; }

void TPaintControl::MakeCurrent() { g_currentPaintControl = this; }

void TPaintControl::SetScrollPosition(const TPoint& position) {
  m_scroll = position;
  m_scrollD.x = position.x;
  m_scrollD.y = position.y;
}

void TPaintControl::SetScrollX(float x) {
  x = ClampScroll(x, m_scrollLimits.x, m_scrollLimits.width, m_viewSize.x);
  m_scroll.x = TruncateToInt(x);
  // The exact position keeps only float precision after a clamp.
  m_scrollD.x = x;
}

void TPaintControl::SetScrollY(float y) {
  y = ClampScroll(y, m_scrollLimits.y, m_scrollLimits.height, m_viewSize.y);
  m_scroll.y = TruncateToInt(y);
  m_scrollD.y = y;
}

void TPaintControl::SetContentSize(int32_t width, int32_t height) {
  m_contentWidth = width;
  m_contentHeight = height;
  m_scrollLimits = TRect{0, 0, width, height};
}

void TPaintControl::SetScrollArea(const TRect& area, int32_t contentWidth, int32_t contentHeight) {
  m_contentWidth = contentWidth;
  m_contentHeight = contentHeight;
  // Each test looks at the given rectangle, not at the corrections already made.
  m_scrollLimits = area;
  // Example: area x -5, width 50, content width 100 makes x 0, while lastX 44 keeps the width at
  // 50.
  const int64_t lastX = int64_t{area.x} + area.width - 1;
  const int64_t lastY = int64_t{area.y} + area.height - 1;
  if (area.x < 0 || area.x > contentWidth) m_scrollLimits.x = 0;
  if (lastX < 0 || lastX > contentWidth) m_scrollLimits.width = contentWidth;
  if (area.y < 0 || area.y > contentHeight) m_scrollLimits.y = 0;
  if (lastY < 0 || lastY > contentHeight) m_scrollLimits.height = contentHeight;
  // The exact positions are narrowed to float and clamped to the new limits with the current view
  // size.
  SetScrollX(static_cast<float>(m_scrollD.x));
  SetScrollY(static_cast<float>(m_scrollD.y));
}

void TPaintControl::ResetArea(int32_t width, int32_t height) {
  m_scroll = TPoint{};
  m_scrollD = TScrollPositionD{};
  m_position = TPoint{};
  m_scrollLimits = TRect{0, 0, width, height};
  m_contentWidth = width;
  m_contentHeight = height;
  m_viewSize = TPoint{width, height};
}

TPoint TPaintControl::ToContentPosition(const TPoint& screen) const {
  // Example: screen (10, 10), scroll (50, 0) and position (5, 5) give (55, 5).
  return TPoint{screen.x + m_scroll.x - m_position.x, screen.y + m_scroll.y - m_position.y};
}

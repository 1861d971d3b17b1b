// TPaintControl: the base of every painted region with scrollable content (master control, scene
// view, interfaces, cursor, loading display). It owns the region's screen position, view size,
// content size, scroll limits and scroll position, and keeps the scroll position inside the limits.
// While a control paints it is the current paint control; pictures and texts place themselves by it.
#pragma once

#include <cstdint>

#include "baselib/Geometry.h"

// The exact (unrounded) scroll position.
struct TScrollPositionD {
  double x = 0.0;
  double y = 0.0;
};

class TPaintControl {
 public:
  TPaintControl() = default;
  virtual ~TPaintControl();
  TPaintControl(const TPaintControl&) = delete;
  TPaintControl& operator=(const TPaintControl&) = delete;

  virtual void Paint() {}

  // The control being painted, or null.
  static TPaintControl* GetCurrent();
  void MakeCurrent();

  bool IsVisible() const { return m_visible; }
  void SetVisible(bool visible) { m_visible = visible; }
  bool IsEdgeScrolling() const { return m_edgeScrolling; }
  void SetEdgeScrolling(bool on) { m_edgeScrolling = on; }

  // Top-left corner on the screen.
  TPoint& GetPosition() { return m_position; }
  const TPoint& GetPosition() const { return m_position; }
  void SetPosition(const TPoint& position) { m_position = position; }

  // The scroll position truncated towards zero (what painting uses) and the exact one.
  TPoint& GetScrollPosition() { return m_scroll; }
  const TPoint& GetScrollPosition() const { return m_scroll; }
  TScrollPositionD& GetScrollPositionD() { return m_scrollD; }
  const TScrollPositionD& GetScrollPositionD() const { return m_scrollD; }
  // Sets both scroll positions without clamping.
  void SetScrollPosition(const TPoint& position);
  // Set one coordinate, clamped to the scroll limits and the view size.
  void SetScrollX(float x);
  void SetScrollY(float y);

  const TPoint& GetViewSize() const { return m_viewSize; }  // x = width, y = height
  void SetViewSize(int32_t width, int32_t height) { m_viewSize = TPoint{width, height}; }

  int32_t GetContentWidth() const { return m_contentWidth; }
  int32_t GetContentHeight() const { return m_contentHeight; }
  // The content size; the scroll limits become the whole content. The scroll position stays.
  void SetContentSize(int32_t width, int32_t height);
  // The content size and the part of it that may be shown (corrected to lie in the content), then
  // the scroll position is clamped again.
  void SetScrollArea(const TRect& area, int32_t contentWidth, int32_t contentHeight);
  void GetScrollArea(TRect& area) const { area = m_scrollLimits; }
  // Everything back to the origin; content, limits and view all of the given size.
  void ResetArea(int32_t width, int32_t height);

  // A screen point in content coordinates: point + scroll position - position.
  TPoint ToContentPosition(const TPoint& screen) const;

 private:
  bool m_visible = true;
  bool m_edgeScrolling = false;
  TScrollPositionD m_scrollD;
  TPoint m_scroll;
  TPoint m_position;
  int32_t m_contentWidth = 0;
  int32_t m_contentHeight = 0;
  TRect m_scrollLimits;
  TPoint m_viewSize;
};

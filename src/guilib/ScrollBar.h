// ScrollBar: shows which part of a longer content is visible and lets the user drag the thumb;
// its owner reads and writes range, value and pageSize and moves the content from the change
// listeners. ResizerHandle: a thin strip beside its target; dragging it sideways and releasing
// changes the target's maximum width and lays out the target's parent.
#pragma once

#include <functional>
#include <vector>

#include "guilib/Component.h"

class ScrollBar : public Component {
 public:
  // horizontal 0: a vertical bar 10 pixels wide; otherwise a horizontal bar 10 pixels high.
  explicit ScrollBar(int horizontal_);

  // value into [0, range - pageSize], the upper bound last (so it can end negative).
  void ClampValue();
  void SetValue(int v) {
    value = v;
    ClampValue();
  }
  bool IsDragging() const { return dragging; }
  bool IsHoveredByPointer() const { return hovered; }
  bool IsHorizontal() const { return horizontal != 0; }

  // The thumb along the bar's height: its length and top in the bar's coordinates. A range of 0
  // or less shows a thumb over the whole length at the top.
  int ThumbLength() const;
  float ThumbTop() const;

  // LeftDown on the thumb starts a drag (capturing the mouse), MouseMove drags, LeftUp ends it
  // and releases; true for every event.
  bool HandleEvent(GuiEvent* event) override;
  void Draw() override;

  std::vector<std::function<void(int)>> changeListeners;
  int32_t range = 1;
  int32_t value = 0;
  int32_t pageSize = 1;

 private:
  int32_t horizontal = 0;
  int32_t dragOffset = 0;
  bool hovered = false;
  bool dragging = false;
};

class ResizerHandle : public Component {
 public:
  // The target is not owned and must outlive the handle; invert turns the drag direction around.
  ResizerHandle(Component* target_, int horizontal_, bool invert);

  bool IsDragging() const { return dragging; }
  int GetDragDelta() const { return dragDelta; }
  // LeftDown starts a drag, MouseMove follows the pointer's x, LeftUp changes the target's
  // maximum width by the movement (never below its minimum width) and lays out its parent.
  bool HandleEvent(GuiEvent* event) override;
  // The skin's resizer (control 17), and while dragging once more where the edge will go.
  void Draw() override;

 private:
  int32_t horizontal = 0;
  int32_t dragDelta = 0;
  int32_t direction = 1;
  bool dragging = false;
  Component* target = nullptr;  // not owned
};

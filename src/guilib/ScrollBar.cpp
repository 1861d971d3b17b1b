/*
 * A scroll bar derives its thumb's length and top from range, value, pageSize and its own height,
 * and turns a thumb drag back into a value before calling each change listener. A resizer handle
 * holds the pointer's x while a drag lasts and, on release, adds it with the sign of direction to
 * its target's maximum width, then lays out the target's parent. Both take a fixed thickness
 * across their axis in the constructor: 10 pixels for the bar, 3 for the handle.
 */
#include "guilib/ScrollBar.h"

#include <algorithm>

#include "graphicslib/GraphicsInterface.h"
#include "guilib/BaseContainer.h"
#include "guilib/GuiSkin.h"

ScrollBar::ScrollBar(int horizontal_) : horizontal(horizontal_) {
  if (horizontal == 0) {
    minWidth = maxWidth = 10.0f;
  } else {
    minHeight = maxHeight = 10.0f;
  }
}

void ScrollBar::ClampValue() {
  value = std::max(value, 0);
  // The upper bound is applied last: with range 100 and pageSize 30, a value of 90 becomes 70, and
  // a value of -5 first becomes 0.
  if (value >= range - pageSize) value = range - pageSize;
  // Content that fits (or no content at all) is not scrolled.
  if (range <= 0) value = 0;
}

int ScrollBar::ThumbLength() const {
  if (range <= 0) return static_cast<int>(height);
  // A truncated share of the bar: pageSize 30, range 100 and height 200 give 60 pixels.
  return static_cast<int>(static_cast<float>(pageSize) / static_cast<float>(range) * height);
}

float ScrollBar::ThumbTop() const {
  if (range <= 0) return 0.0f;
  const float rawTop = static_cast<float>(value) / static_cast<float>(range) * height;
  // The thumb may not run past the end: a value of 70 gives a raw top of 140, and maxTop is 200 -
  // 60 = 140. A thumb longer than the bar gives a negative maxTop, which the last step lifts to 0.
  const float maxTop = height - static_cast<float>(ThumbLength());
  const float top = std::min(rawTop, maxTop);
  return top > 0.0f ? top : 0.0f;
}

bool ScrollBar::HandleEvent(GuiEvent* event) {
  const int length = ThumbLength();
  const int top = static_cast<int>(ThumbTop());
  switch (event->type) {
    case LeftDown:
      if (top <= event->y && event->y <= top + length) {
        CaptureMouse();
        // Keeping the grip point inside the thumb stops the thumb's top from jumping to the
        // pointer when the drag starts.
        dragOffset = event->y - top;
        dragging = true;
      }
      break;
    case LeftUp:
      ReleaseMouse();
      dragging = false;
      break;
    case MouseMove: {
      if (!dragging) break;
      MarkDirty();
      if (range > 0 && height > 0.0f) {
        // Inverts ThumbTop: y 150, dragOffset 10, height 200 and range 100 give 70, which is then
        // held in [0, range - pageSize] with the upper bound last, as in ClampValue.
        const float p = static_cast<float>(event->y - dragOffset) / height * static_cast<float>(range);
        const float lower = p >= 0.0f ? p : 0.0f;
        const float upper = static_cast<float>(range - pageSize);
        value = static_cast<int32_t>(upper > lower ? lower : upper);
      } else {
        value = 0;
      }
      const size_t count = changeListeners.size();
      // Listeners get 0, not the new value; they read value from the bar themselves, as
      // ScrollPane::OnScroll does.
      for (size_t i = 0; i < count; ++i) changeListeners[i](0);
      break;
    }
    case MouseEnter:
      hovered = true;
      MarkDirty();
      break;
    case MouseLeave:
      hovered = false;
      MarkDirty();
      break;
    default:
      break;
  }
  return true;
}

void ScrollBar::Draw() {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  if (horizontal != 0) {
    TRect outline{static_cast<int32_t>(DrawOriginX), static_cast<int32_t>(DrawOriginY), static_cast<int32_t>(width),
                  static_cast<int32_t>(height)};
    g->DrawRect(outline, 0xff00ffff, 0.5f);
    return;
  }
  TRect track{static_cast<int32_t>(DrawOriginX), static_cast<int32_t>(DrawOriginY), static_cast<int32_t>(width),
              static_cast<int32_t>(height)};
  g->FillRect(track, 0x555555, 0.5f);
  // The thumb is 10 pixels wide, the vertical bar's fixed width from the constructor.
  TRect thumb{static_cast<int32_t>(DrawOriginX), static_cast<int32_t>(DrawOriginY + ThumbTop()), 10, ThumbLength()};
  g->FillRect(thumb, hovered ? 0x777777 : 0x555555, 1.0f);
}

ResizerHandle::ResizerHandle(Component* target_, int horizontal_, bool invert)
    : horizontal(horizontal_), direction(invert ? -1 : 1), target(target_) {
  if (horizontal == 0) {
    minWidth = maxWidth = 3.0f;
  } else {
    minHeight = maxHeight = 3.0f;
  }
}

bool ResizerHandle::HandleEvent(GuiEvent* event) {
  switch (event->type) {
    case LeftDown:
      CaptureMouse();
      dragging = true;
      dragDelta = 0;
      break;
    case MouseMove:
      if (!dragging) break;
      // The event's x is stored as the whole movement, replacing the previous value rather than
      // adding to it.
      dragDelta = event->x;
      MarkDirty();
      break;
    case LeftUp:
      if (target) {
        // Applied only on release: a dragDelta of 20 with invert gives direction -1 and lowers
        // maxWidth by 20, and the next line then floors it at minWidth.
        target->maxWidth += static_cast<float>(direction * dragDelta);
        if (target->minWidth > target->maxWidth) target->maxWidth = target->minWidth;
        if (target->GetParent()) target->GetParent()->Layout();
      }
      ReleaseMouse();
      dragging = false;
      dragDelta = 0;
      break;
    default:
      break;
  }
  return true;
}

void ResizerHandle::Draw() {
  GuiSkin* skin = GetRootContainer()->GetSkinManager();
  if (!skin) return;
  const int state = IsHovered() ? SkinStateHover : SkinStateDefault;
  skin->DrawControl(Rect(DrawOriginX, DrawOriginY, width, height), SkinControlResizer, state, 0);
  if (dragging)
    skin->DrawControl(Rect(DrawOriginX + static_cast<float>(dragDelta), DrawOriginY, width, height), SkinControlResizer,
                      state, 0);
}

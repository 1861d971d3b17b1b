/*
 * The pane owns its content and two bars made in SetContent; the vertical bar joins the children
 * only while LayoutPane finds the content taller than the pane. Layout runs on a LayoutDone event,
 * which Draw also sends itself when the content's maximum height changed. The bars move the
 * content only through OnScroll and the wheel, which copy their values into the content's scroll
 * offsets.
 */
#include "guilib/ScrollPane.h"

#include <algorithm>

#include "guilib/ScrollBar.h"

ScrollPane::ScrollPane(Component* content_) { SetContent(content_); }

ScrollPane::~ScrollPane() {
  if (!verticalBarShown) delete verticalBar;
  if (!horizontalBarShown) delete horizontalBar;
  verticalBar = nullptr;
  horizontalBar = nullptr;
}

void ScrollPane::SetContent(Component* content_) {
  if (!content_ || content) return;
  content = content_;
  // The limits are copied once here; later changes to the content's limits do not reach the pane.
  minWidth = content->minWidth;
  minHeight = content->minHeight;
  maxWidth = content->maxWidth;
  maxHeight = content->maxHeight;
  horizontalBarShown = false;
  verticalBarShown = false;
  verticalBar = new ScrollBar(0);
  horizontalBar = new ScrollBar(1);
  // The lambdas keep this; the bars do not outlive the pane, which either deletes them or holds
  // them as children.
  verticalBar->changeListeners.push_back([this](int v) { OnScroll(v); });
  horizontalBar->changeListeners.push_back([this](int v) { OnScroll(v); });
  // The bars get the pane as parent but are not children yet; LayoutPane adds the vertical one
  // when it is needed.
  horizontalBar->SetParent(this);
  verticalBar->SetParent(this);
  AddChild(content);
}

void ScrollPane::OnScroll(int) {
  if (!content) return;
  // A value of 70 gives a scrollY of -70, so the content is offset by what has been scrolled past.
  content->scrollY = -verticalBar->value;
  content->scrollX = -horizontalBar->value;
}

void ScrollPane::UpdateMaximumSize() {
  if (content) content->UpdateMaximumSize();
}

void ScrollPane::SetClipRect(const Rect* rect) {
  if (parent) parent->SetClipRect(rect);
}

void ScrollPane::ToRootCoordinates(int& px, int& py) {
  if (parent) parent->ToRootCoordinates(px, py);
}

bool ScrollPane::HandleEvent(GuiEvent* event) {
  switch (event->type) {
    case LeftDown:
    case LeftUp:
    case Button2Down:
    case Button2Up:
    case Button3Down:
    case Button3Up:
    case DoubleClick:
    case MouseMove:
    case MouseEnter:
    case MouseLeave:
      // The children lie in the parent's coordinates.
      event->x = static_cast<int>(static_cast<float>(event->x) + x);
      event->y = static_cast<int>(static_cast<float>(event->y) + y);
      Container::HandleEvent(event);
      // Restored after routing, so the caller sees the event unchanged: a pane x of 50 turns an x
      // of 10 into 60 for the children and back into 10 afterwards.
      event->x = static_cast<int>(static_cast<float>(event->x) - x);
      event->y = static_cast<int>(static_cast<float>(event->y) - y);
      return true;
    case WheelDown:
    case WheelUp:
      // The wheel scrolls only when no child used the event: a value of 40 and a wheelDelta of 2
      // give 10, which is then clamped.
      if (!Container::HandleEvent(event) && content) {
        verticalBar->value = verticalBar->value - 15 * event->wheelDelta;
        verticalBar->ClampValue();
        content->scrollY = -verticalBar->value;
        content->scrollX = -horizontalBar->value;
        MarkDirty();
      }
      return true;
    case LayoutDone:
      LayoutPane(event);
      return true;
    default:
      return Container::HandleEvent(event);
  }
}

void ScrollPane::LayoutPane(GuiEvent* event) {
  if (!content) return;
  // The content sees LayoutDone first, then takes the pane's whole rectangle, which is narrowed
  // below when the bar is shown.
  content->HandleEvent(event);
  content->x = x;
  content->y = y;
  content->width = width;
  content->height = height;
  if (content->maxHeight > height) {
    if (!verticalBarShown) AddChild(verticalBar);
    // The bar sits at the right edge with its maximum width: x 0, width 300 and a 10-pixel bar
    // give a bar x of 290 and a content width of 290.
    verticalBar->x = x + width - verticalBar->maxWidth;
    verticalBar->y = y;
    verticalBar->width = verticalBar->maxWidth;
    verticalBar->height = height;
    content->width = content->width - verticalBar->width;
    verticalBarShown = true;
    // pageSize is the visible height and range the content's height, so ClampValue keeps value at
    // most maxHeight - height.
    verticalBar->pageSize = static_cast<int32_t>(height);
    verticalBar->range = static_cast<int32_t>(content->maxHeight);
  } else {
    if (verticalBarShown) {
      // Erase-remove takes the bar out of the children without deleting it; the pane still holds
      // it and deletes it while it is hidden.
      children.erase(std::remove(children.begin(), children.end(), static_cast<Component*>(verticalBar)),
                     children.end());
      // The pane must not keep pointing at a bar that left its children.
      if (hovered == verticalBar) hovered = nullptr;
      if (captured == verticalBar) captured = nullptr;
      if (focused == verticalBar) focused = nullptr;
    }
    verticalBarShown = false;
  }
}

void ScrollPane::Draw() {
  if (!content) return;
  // The content's maximum height before the refresh; a change sends LayoutDone through
  // HandleEvent, so LayoutPane resizes the bar and the content before they are drawn.
  const int remembered = static_cast<int>(content->maxHeight);
  UpdateMaximumSize();
  if (content->maxHeight != static_cast<float>(remembered)) {
    GuiEvent done = MakeGuiEvent(LayoutDone);
    HandleEvent(&done);
  }
  content->Draw();
  if (verticalBarShown) {
    // The pane's own draw origin is moved by the bar's offset within the pane around the bar's
    // Draw, and restored afterwards.
    DrawOriginX += verticalBar->x - x;
    DrawOriginY += verticalBar->y - y;
    verticalBar->Draw();
    DrawOriginX -= verticalBar->x - x;
    DrawOriginY -= verticalBar->y - y;
  }
  if (horizontalBarShown) {
    DrawOriginX += horizontalBar->x - x;
    DrawOriginY += horizontalBar->y - y;
    horizontalBar->Draw();
    DrawOriginX -= horizontalBar->x - x;
    DrawOriginY -= horizontalBar->y - y;
  }
}

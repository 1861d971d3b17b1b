/*
 * Implements the container: it owns and deletes its children and sizer, lays out through the
 * sizer, draws children at the shared drawing origin and routes events. SetSize stores the size
 * and calls Layout, which runs the sizer and then sends LayoutDone down the whole tree.
 * HandleEvent first runs this component's own listeners, then routes by type using three links:
 * focused for keys, captured or else hovered for buttons, and TrackHover for moves. Focus and
 * capture requests climb to the root, and each level records the child on the path, so routing
 * follows that chain back down.
 */
#include "guilib/Container.h"

#include "guilib/Sizer.h"

// Children go before the sizer; the form and grid sizers' destructors free only their nested
// sizers, never components, so nothing is deleted twice.
Container::~Container() {
  for (Component* child : children) delete child;
  children.clear();
  delete sizer;
  sizer = nullptr;
}

void Container::SetSizer(Sizer* newSizer) {
  // Without this check, installing the current sizer again would delete it and keep a dangling
  // pointer.
  if (newSizer == sizer) return;
  delete sizer;
  sizer = newSizer;
  if (sizer) sizer->owner = this;
}

void Container::AddChild(Component* child) {
  if (!child) return;
  children.push_back(child);
  child->SetParent(this);
}

void Container::SetSize(int newWidth, int newHeight) {
  width = static_cast<float>(newWidth);
  height = static_cast<float>(newHeight);
  Layout();
}

void Container::Layout() {
  // The sizer places the children first, so every listener that gets LayoutDone already sees the
  // final rectangles.
  if (sizer) sizer->Layout();
  GuiEvent done = MakeGuiEvent(LayoutDone);
  SendEvent(&done);
}

void Container::UpdateMaximumSize() {
  if (!sizer) return;
  sizer->ComputeMaximumSize(false);
  maxWidth = sizer->maxWidth;
  maxHeight = sizer->maxHeight;
}

// Asks the hovered child first, which recurses down the hovered chain; the first kind that is not
// kCursorNone wins. For example, a child with no preference inside a panel set to kCursorIBeam
// gives the I-beam.
int Container::GetCursor(CursorShape** custom) {
  if (hovered) {
    CursorShape* childShape = nullptr;
    int kind = hovered->GetCursor(&childShape);
    if (kind != kCursorNone) {
      // `custom` may be null when the caller wants only the kind.
      if (custom) *custom = childShape;
      return kind;
    }
  }
  return Component::GetCursor(custom);
}

void Container::Draw() {
  // Children are drawn in the order they were added, so later ones paint over earlier ones; an
  // invisible child hides its whole subtree. The origin is added before each Draw and taken off
  // after it, so every sibling starts from this container's origin.
  for (size_t i = 0; i < children.size(); ++i) {
    Component* child = children[i];
    if (!child->visible) continue;
    DrawOriginX += child->x;
    DrawOriginY += child->y;
    child->Draw();
    DrawOriginX -= child->x;
    DrawOriginY -= child->y;
  }
}

// For example, a child at (10, 20) gets an event at (50, 30) as (40, 10), and the event returns as
// (50, 30). The event must be restored because the same record goes on to other children and back
// to the caller.
bool Container::PassMoved(Component* child, GuiEvent* event) {
  float cx = child->x;
  float cy = child->y;
  event->x = static_cast<int>(static_cast<float>(event->x) - cx);
  event->y = static_cast<int>(static_cast<float>(event->y) - cy);
  bool result = child->HandleEvent(event);
  event->x = static_cast<int>(static_cast<float>(event->x) + cx);
  event->y = static_cast<int>(static_cast<float>(event->y) + cy);
  return result;
}

void Container::Notify(Component* target, int type) {
  GuiEvent notice = MakeGuiEvent(type);
  target->HandleEvent(&notice);
}

// Every visible child whose rectangle holds the point gets the move, not just one. Where children
// overlap, each of them becomes hovered in turn, so the last one in order ends up hovered.
bool Container::TrackHover(GuiEvent* event) {
  float px = 0.0f, py = 0.0f;
  event->GetPosition(px, py);
  bool result = false;
  for (size_t i = 0; i < children.size(); ++i) {
    Component* child = children[i];
    if (!child->visible || !child->GetBounds().Contains(px, py)) continue;
    if (child != hovered) {
      if (hovered) Notify(hovered, MouseLeave);
      hovered = child;
      Notify(child, MouseEnter);
    }
    if (PassMoved(child, event)) result = true;
  }
  // This runs after the loop: when the pointer is no longer over the hovered child, that child
  // gets MouseLeave and the link is cleared.
  if (hovered && !hovered->GetBounds().Contains(px, py)) {
    Notify(hovered, MouseLeave);
    hovered = nullptr;
  }
  return result;
}

bool Container::HandleEvent(GuiEvent* event) {
  // Listeners run for every type. The return value comes only from the routing below.
  Component::HandleEvent(event);
  switch (event->type) {
    case FocusRequest: {
      // The old holder gets FocusLost through SendEvent; if it is a container, this clears its own
      // focused chain too. The request then goes up with this container as sender, so each
      // ancestor's focused link names the child on the path.
      if (focused && focused != event->sender) {
        GuiEvent lost = MakeGuiEvent(FocusLost);
        focused->SendEvent(&lost);
      }
      focused = event->sender;
      if (parent) {
        GuiEvent request = MakeGuiEvent(FocusRequest, this);
        parent->SendEvent(&request);
      }
      return false;
    }
    case FocusLost:
      if (focused) {
        focused->HandleEvent(event);
        focused = nullptr;
      }
      return false;
    case KeyDown:
    case KeyRepeat:
    case KeyUp:
    case TextInput:
      if (focused) focused->HandleEvent(event);
      return false;
    case LeftDown:
    case LeftUp:
    case Button2Down:
    case Button2Up:
    case Button3Down:
    case Button3Up:
    case DoubleClick:
      // A captured child gets the buttons wherever the pointer is, and the event counts as taken.
      // Otherwise hovered decides, and it changes only on MouseMove.
      if (captured) {
        PassMoved(captured, event);
        return true;
      }
      if (hovered) return PassMoved(hovered, event);
      return false;
    case MouseMove:
      if (captured) {
        PassMoved(captured, event);
        return true;
      }
      return TrackHover(event);
    case MouseEnter:
      return false;
    case MouseLeave:
      if (hovered) {
        hovered->HandleEvent(event);
        hovered = nullptr;
      }
      return false;
    case WheelDown:
    case WheelUp:
    // These go to the hovered child through HandleEvent, not PassMoved, so their position is not
    // moved into the child's coordinates.
    case 25:
    case 26:
    case 28:
      if (hovered) hovered->HandleEvent(event);
      return false;
    case LayoutDone:
      // Invisible children get it too.
      for (size_t i = 0; i < children.size(); ++i) children[i]->HandleEvent(event);
      return false;
    case GuiEventType::CaptureMouse: {
      // Capture, like focus, records the path at every level up to the root; release clears it at
      // every level.
      captured = event->sender;
      if (parent) {
        GuiEvent request = MakeGuiEvent(GuiEventType::CaptureMouse, this);
        parent->SendEvent(&request);
      }
      return false;
    }
    case GuiEventType::ReleaseMouse: {
      captured = nullptr;
      if (parent) {
        GuiEvent request = MakeGuiEvent(GuiEventType::ReleaseMouse, this);
        parent->SendEvent(&request);
      }
      return false;
    }
    default:
      return false;
  }
}

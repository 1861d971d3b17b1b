/*
 * Provides the shared base of GUI components: a global draw origin that containers move while
 * drawing, a deferred event queue that other threads may fill, and the default Component
 * behaviour. ProcessQueuedEvents delivers the queued events to their handlers. Coordinates, clip
 * rectangles and requests walk up the parent chain until the root container settles them. Hover,
 * focus and capture are read from what the parent records.
 */
#include "guilib/Component.h"

#include <wx/thread.h>

#include "guilib/BaseContainer.h"
#include "guilib/Container.h"
#include "guilib/GuiRenderer.h"

// This is the root-coordinate position of whatever is being drawn; containers add a child's offset
// before its Draw and subtract it afterwards.
float DrawOriginX = 0.0f;
float DrawOriginY = 0.0f;

namespace {

// The deferred event queue; the critical section guards `pending` only. Delivery happens outside the lock,
// so a handler may queue further events (they wait for the next delivery).
struct QueuedEvent {
  std::unique_ptr<GuiEvent> event;
  EventHandler* handler;
};
struct EventQueue {
  wxCriticalSection lock;
  std::vector<QueuedEvent> pending;
};

EventQueue& GetEventQueue() {
  static EventQueue queue;
  return queue;
}

// Built at the first GetRootContainer call, destroyed at program exit.
std::unique_ptr<BaseContainer>& GlobalRoot() {
  static std::unique_ptr<BaseContainer> root;
  return root;
}

}  // namespace

void EventHandler::QueueEvent(std::unique_ptr<GuiEvent> event) {
  if (!event) return;
  EventQueue& queue = GetEventQueue();
  wxCriticalSectionLocker guard(queue.lock);
  // The handler pointer is stored as given, so the handler must still exist when the queue is
  // delivered.
  queue.pending.push_back({std::move(event), this});
}

void ProcessQueuedEvents() {
  EventQueue& queue = GetEventQueue();
  std::vector<QueuedEvent> batch;
  {
    wxCriticalSectionLocker guard(queue.lock);
    // Swapping the queue out under the lock leaves an empty queue for handlers that queue events
    // during delivery; the delivered events are freed when the batch goes out of scope.
    batch.swap(queue.pending);
  }
  for (QueuedEvent& item : batch) item.handler->HandleEvent(item.event.get());
}

void ClearClip() { GetGuiRenderer()->DisableScissor(); }

bool Component::HandleEvent(GuiEvent* event) {
  // A listener may add listeners: index the list and stop at the ones present at the start.
  size_t count = listeners.size();
  for (size_t i = 0; i < count; ++i) {
    // A listener registered for type -1 receives every event.
    if (listeners[i].first == event->type || listeners[i].first == -1) {
      // The listener is copied because a listener that adds listeners may reallocate the vector
      // while it runs.
      GuiListener call = listeners[i].second;
      call(event);
    }
  }
  return true;
}

void Component::ToRootCoordinates(int& px, int& py) {
  // Each level adds its own offset and truncates; a child at (10, 20) inside a container at (100,
  // 50) takes the point (3, 4) to (113, 74).
  px = static_cast<int>(static_cast<float>(px) + x);
  py = static_cast<int>(static_cast<float>(py) + y);
  if (parent) parent->ToRootCoordinates(px, py);
}

int Component::GetCursor(CursorShape** custom) {
  if (custom) *custom = customCursor;
  return cursorKind;
}

void Component::SetClipRect(const Rect* rect) {
  if (!parent || !rect) return;
  // The rectangle is moved into the parent's coordinates at each step until the root turns it into
  // the scissor box.
  Rect moved = rect->Translated(x, y);
  parent->SetClipRect(&moved);
}

void Component::SetEnabled(bool value) {
  if (value == enabled) return;
  enabled = value;
  MarkDirty();
}

BaseContainer* Component::GetRootContainer() {
  std::unique_ptr<BaseContainer>& global = GlobalRoot();
  // The global root is created on the first call from any component, with or without a parent, and
  // a component without a parent belongs to it.
  if (!global) global = std::make_unique<BaseContainer>();
  if (parent) return parent->GetRootContainer();
  return global.get();
}

void Component::MarkDirty() {
  dirty = true;
  // The root is marked too, since it holds the dirty flag of the tree.
  GetRootContainer()->MarkDirty();
}

void Component::RequestFocus() {
  // Nothing is sent when the parent already records this component as focused.
  if (!parent || parent->GetFocused() == this) return;
  GuiEvent request = MakeGuiEvent(FocusRequest, this);
  parent->SendEvent(&request);
}

void Component::CaptureMouse() {
  if (!parent) return;
  GuiEvent request = MakeGuiEvent(GuiEventType::CaptureMouse, this);
  parent->SendEvent(&request);
}

void Component::ReleaseMouse() {
  if (!parent) return;
  GuiEvent request = MakeGuiEvent(GuiEventType::ReleaseMouse, this);
  parent->SendEvent(&request);
}

bool Component::IsHovered() const { return parent && parent->GetHovered() == this; }
bool Component::HasFocus() const { return parent && parent->GetFocused() == this; }
bool Component::HasMouseCapture() const { return parent && parent->GetCaptured() == this; }

void Component::ClipToBounds() {
  if (!parent) return;
  Rect bounds = GetBounds();
  parent->SetClipRect(&bounds);
}

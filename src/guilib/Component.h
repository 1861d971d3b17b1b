// Component: the base of every widget and container of the toolkit. A component has a rectangle
// in its parent's coordinates, minimum and maximum sizes for the sizers, event listeners by type,
// a parent link (not owned: the parent owns the child), a cursor preference and the visible,
// enabled and dirty flags. Components draw at the global drawing origin that containers move as
// they walk down the tree. EventHandler is the abstract receiver of events, and the owner of the
// deferred event queue's entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "guilib/GuiCursor.h"
#include "guilib/GuiEvent.h"
#include "guilib/Rect.h"

class Container;
class BaseContainer;

// A component's top-left corner in root coordinates while its Draw runs.
extern float DrawOriginX;
extern float DrawOriginY;

// A maximum width or height of this value means "no maximum".
inline constexpr float kNoMaximum = 10000.0f;

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  // True when the event was taken.
  virtual bool HandleEvent(GuiEvent* event) = 0;

  // Queues the event for this handler; it is delivered by ProcessQueuedEvents on the drawing
  // thread. May be called from any thread. The handler must outlive the delivery.
  void QueueEvent(std::unique_ptr<GuiEvent> event);
};

// Delivers every event queued so far, in order, on the calling (drawing) thread. Events queued
// while it delivers wait for the next call.
void ProcessQueuedEvents();

// Switches the clipping of ClipToBounds / SetClipRect off again.
void ClearClip();

using GuiListener = std::function<void(GuiEvent*)>;

class Component : public EventHandler {
 public:
  Component() = default;
  ~Component() override = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Calls the listeners of the event's type (and those of type -1) in the order they were added;
  // true.
  bool HandleEvent(GuiEvent* event) override;
  virtual void Draw() {}
  // Plain components are sized by their sizer; containers store the size and lay out.
  virtual void SetSize(int newWidth, int newHeight) {}
  virtual void Layout() {}
  // Turns a point in this component's coordinates into root coordinates (each level truncates).
  virtual void ToRootCoordinates(int& px, int& py);
  // The entry through which children send requests (focus, capture) to their parent.
  virtual bool SendEvent(GuiEvent* event) { return HandleEvent(event); }
  virtual void UpdateMaximumSize() {}
  // The cursor kind wanted over this component; stores the custom cursor through `custom`.
  virtual int GetCursor(CursorShape** custom);
  // Asks the root to clip drawing to the rectangle, given in this component's coordinates.
  virtual void SetClipRect(const Rect* rect);
  virtual void SetEnabled(bool value);
  // The root of the tree, or the global root for a component without parent.
  virtual BaseContainer* GetRootContainer();
  // Marks this component and the root dirty, so the host draws a new frame.
  virtual void MarkDirty();

  // Appends a listener; type -1 listens to every event. Listeners are never removed.
  void AddListener(int type, const GuiListener& listener) { listeners.emplace_back(type, listener); }

  void SetVisible(bool value) { visible = value; }
  void Hide() { visible = false; }
  bool IsVisible() const { return visible; }
  bool IsEnabled() const { return enabled; }
  bool IsDirty() const { return dirty; }
  void SetCursor(int kind) { cursorKind = kind; }
  void SetCustomCursor(CursorShape* shape) {
    customCursor = shape;
    cursorKind = kCursorCustom;
  }
  Container* GetParent() const { return parent; }
  void SetParent(Container* newParent) { parent = newParent; }
  void SetBounds(const Rect& rect) {
    x = rect.x;
    y = rect.y;
    width = rect.w;
    height = rect.h;
  }
  Rect GetBounds() const { return Rect(x, y, width, height); }

  void RequestFocus();
  void CaptureMouse();
  void ReleaseMouse();
  bool IsHovered() const;
  bool HasFocus() const;
  bool HasMouseCapture() const;
  // Clips this component's drawing to its own rectangle (until ClearClip).
  void ClipToBounds();

  float x = 0.0f, y = 0.0f;
  float width = 0.0f, height = 0.0f;
  float minWidth = 0.0f, minHeight = 0.0f;
  float maxWidth = kNoMaximum, maxHeight = kNoMaximum;
  int32_t scrollX = 0, scrollY = 0;
  int32_t cursorKind = kCursorNone;
  CursorShape* customCursor = nullptr;  // not owned
  bool visible = true;
  bool enabled = true;
  bool dirty = false;

 protected:
  std::vector<std::pair<int, GuiListener>> listeners;
  Container* parent = nullptr;  // not owned
};

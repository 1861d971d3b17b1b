// Container: a component that owns its children and one optional sizer that places them. It draws
// the visible children in order at the shared drawing origin and routes events: keys to the
// focused child, pointer events to the captured child or else the hovered one (moved into the
// child's coordinates on the way down), with enter and leave events as the pointer moves.
#pragma once

#include <vector>

#include "guilib/Component.h"

class Sizer;

class Container : public Component {
 public:
  Container() = default;
  // Deletes the children in order, then the sizer.
  ~Container() override;

  bool HandleEvent(GuiEvent* event) override;
  void Draw() override;
  // Stores the size and lays out.
  void SetSize(int newWidth, int newHeight) override;
  // Runs the sizer's layout, then sends itself LayoutDone (which reaches every descendant).
  void Layout() override;
  bool SendEvent(GuiEvent* event) override { return HandleEvent(event); }
  // Adopts the sizer's maximum size; without a sizer nothing changes.
  void UpdateMaximumSize() override;
  // The deepest hovered component that states a preference decides.
  int GetCursor(CursorShape** custom) override;

  // Takes the sizer (owned) and makes this container its owner; an earlier sizer is deleted.
  void SetSizer(Sizer* newSizer);
  Sizer* GetSizer() const { return sizer; }
  // Appends a child (owned) and makes this container its parent. Sizers and derived containers
  // add children through it; there is no removal.
  void AddChild(Component* child);
  const std::vector<Component*>& GetChildren() const { return children; }

  Component* GetHovered() const { return hovered; }
  Component* GetFocused() const { return focused; }
  Component* GetCaptured() const { return captured; }

 protected:
  // Moves the event into a child's coordinates, passes it, moves it back; the child's result.
  static bool PassMoved(Component* child, GuiEvent* event);
  // Sends a freshly made event of one type (no position) to a component.
  static void Notify(Component* target, int type);
  bool TrackHover(GuiEvent* event);

  Sizer* sizer = nullptr;            // owned
  std::vector<Component*> children;  // owned
  Component* hovered = nullptr;
  Component* focused = nullptr;
  Component* captured = nullptr;
};

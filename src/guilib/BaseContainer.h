// BaseContainer: the root of a component tree, where the host hands events in and asks for
// frames. Above an ordinary container it keeps a modal component that takes every input event,
// popups that lie above the children and see events first (neither is owned), the skin the tree
// draws with, the mouse cursor (a system shape or a skin face drawn at the pointer), and the one
// dirty flag of the tree. It turns its components' clip rectangles into the scissor box.
#pragma once

#include <memory>
#include <vector>

#include "guilib/Container.h"
#include "guilib/GuiSkin.h"

class BaseContainer : public Container {
 public:
  BaseContainer();
  // Frees the popup list (not the popups) and the skin; the children go with the container.
  ~BaseContainer() override;

  // Events from the host; also the entry of requests from the children, popups and modal.
  bool HandleEvent(GuiEvent* event) override;
  bool SendEvent(GuiEvent* event) override { return HandleEvent(event); }
  // Draws the children, the popups, the modal component and the cursor; clears the dirty flag.
  void Draw() override;
  void SetSize(int newWidth, int newHeight) override;
  void Layout() override;
  // The rectangle arrives in root coordinates (y downwards); the scissor box has y upwards.
  void SetClipRect(const Rect* rect) override;
  void ToRootCoordinates(int& px, int& py) override {}
  BaseContainer* GetRootContainer() override { return this; }
  void MarkDirty() override { dirty = true; }

  // A popup is listed once; its parent becomes this root.
  void AddPopup(Component* popup);
  // Takes the popup off the list; the root forgets it as hovered, focused or captured child.
  void RemovePopup(Component* popup);
  const std::vector<Component*>& GetPopups() const { return popups; }
  // Makes the component modal (its parent becomes this root); null ends the modal state. The
  // root forgets the earlier modal component as hovered, focused or captured child.
  void SetModal(Component* component);
  Component* GetModal() const { return modal; }

  // The skin of the tree: an empty skin manager from the start, until the host loads a skin into
  // it or installs another skin (null: none, nothing skinned is drawn).
  GuiSkin* GetSkinManager() const { return skinManager.get(); }
  void SetSkinManager(std::unique_ptr<GuiSkin> skin) { skinManager = std::move(skin); }
  // The system pointer the root drives (not owned); null means the process-wide SDL one.
  void SetCursorSystem(GuiCursorSystem* system) { cursorSystem = system; }

  int GetCurrentCursorKind() const { return currentCursorKind; }
  CursorShape* GetCurrentCursor() const { return currentCursor; }
  float GetMouseX() const { return mouseX; }
  float GetMouseY() const { return mouseY; }

 private:
  void Forget(Component* component);
  void UpdateCursor();
  GuiCursorSystem* Cursors() const;

  Component* modal = nullptr;      // not owned
  std::vector<Component*> popups;  // not owned
  bool popupsChanged = false;
  std::unique_ptr<GuiSkin> skinManager;
  CursorShape* currentCursor = nullptr;
  int currentCursorKind = kCursorNone;
  float mouseX = 0.0f, mouseY = 0.0f;
  GuiCursorSystem* cursorSystem = nullptr;
};

/*
 * Runs the root of the GUI tree. Host events enter HandleEvent, which sends everything to the
 * modal component when there is one; otherwise popups try the event first and the rest goes to
 * Container::HandleEvent. Requests raised below (focus, mouse capture and release) travel up
 * through SendEvent into the same HandleEvent and are settled by the container code. Draw paints
 * the children, then the popups, then the modal component, then a skin-drawn cursor, so later
 * layers lie on top, and it clears the dirty flag that MarkDirty sets. Forget stops hovered,
 * focused and captured from pointing at a component that has left.
 */
#include "guilib/BaseContainer.h"

#include <algorithm>

#include "guilib/GuiRenderer.h"
#include "guilib/Sizer.h"
#include "guilib/SkinManager.h"

namespace {

bool IsPointerEvent(int type) {
  // The button events from LeftDown to Button3Up are taken as one contiguous range of event types.
  return (type >= LeftDown && type <= Button3Up) || type == DoubleClick || type == MouseMove;
}

bool IsRequest(int type) { return type == FocusRequest || type == CaptureMouse || type == ReleaseMouse; }

}  // namespace

BaseContainer::BaseContainer() : skinManager(std::make_unique<SkinManager>()) { dirty = true; }

BaseContainer::~BaseContainer() {
  skinManager.reset();
  popups.clear();
}

void BaseContainer::AddPopup(Component* popup) {
  // Null and already listed popups are ignored, so a popup is never listed twice.
  if (!popup || std::find(popups.begin(), popups.end(), popup) != popups.end()) return;
  popups.push_back(popup);
  popup->SetParent(this);
  popupsChanged = true;
}

void BaseContainer::RemovePopup(Component* popup) {
  auto it = std::find(popups.begin(), popups.end(), popup);
  if (it == popups.end()) return;
  // The flag is set before erasing, so a HandleEvent loop over the popups stops instead of reading
  // a shifted list.
  popupsChanged = true;
  popups.erase(it);
  Forget(popup);
}

void BaseContainer::SetModal(Component* component) {
  // Setting the same component again keeps its hover, focus and capture state.
  if (modal && modal != component) Forget(modal);
  modal = component;
  if (modal) modal->SetParent(this);
}

void BaseContainer::Forget(Component* component) {
  // The component may be deleted right after it leaves: nothing of the root may point at it.
  if (hovered == component) hovered = nullptr;
  if (focused == component) focused = nullptr;
  if (captured == component) captured = nullptr;
}

void BaseContainer::SetSize(int newWidth, int newHeight) {
  width = static_cast<float>(newWidth);
  height = static_cast<float>(newHeight);
  dirty = true;
  Layout();
}

void BaseContainer::Layout() {
  dirty = true;
  if (sizer) sizer->Layout();
  // Layout ends with a LayoutDone event sent through the normal event path, so popups and children
  // can react to the new sizes.
  GuiEvent done = MakeGuiEvent(LayoutDone);
  SendEvent(&done);
}

void BaseContainer::SetClipRect(const Rect* rect) {
  if (!rect) return;
  int boxX = static_cast<int>(rect->x);
  // The y axis is flipped for the scissor box: with a height of 600, a rectangle at y 100 that is
  // 50 high gives boxY 450.
  int boxY = static_cast<int>(height - rect->h - rect->y);
  int boxW = static_cast<int>(rect->w);
  int boxH = static_cast<int>(rect->h);
  GetGuiRenderer()->SetScissor(boxX, boxY, boxW, boxH);
}

bool BaseContainer::HandleEvent(GuiEvent* event) {
  if (modal) {
    // Requests come up from below (the modal component or the tree under it): the root settles
    // them itself. Passing them down to the modal component would send them straight back up.
    if (IsRequest(event->type)) return Container::HandleEvent(event);
    return PassMoved(modal, event);
  }
  // The flag is cleared here and set by AddPopup or RemovePopup while a popup handles the event,
  // which ends the loop below.
  popupsChanged = false;
  if (event->type == MouseMove) {
    mouseX = static_cast<float>(event->x);
    mouseY = static_cast<float>(event->y);
  }
  // Popups are tried in list order, and the first one that takes the event ends the search.
  for (size_t i = 0; i < popups.size(); ++i) {
    Component* popup = popups[i];
    if (IsPointerEvent(event->type)) {
      // While a component holds the mouse capture, pointer events go to it alone and are reported
      // as taken.
      if (captured) {
        PassMoved(captured, event);
        return true;
      }
      float px = 0.0f, py = 0.0f;
      event->GetPosition(px, py);
      // Popups that do not contain the pointer are skipped.
      if (!popup->GetBounds().Contains(px, py)) continue;
      // When the pointer moves into another popup, the old hovered component gets MouseLeave
      // before the new one gets MouseEnter.
      if (popup != hovered) {
        if (hovered) Notify(hovered, MouseLeave);
        hovered = popup;
        Notify(popup, MouseEnter);
      }
      bool taken = PassMoved(popup, event);
      if (popup == hovered || taken) return true;
    } else if (IsRequest(event->type)) {
      // Requests are for the container code below, not for popups.
      continue;
    } else if (popup->HandleEvent(event)) {
      return true;
    }
    if (popupsChanged) break;
  }
  // Events that no popup took reach the children.
  return Container::HandleEvent(event);
}

GuiCursorSystem* BaseContainer::Cursors() const {
  return cursorSystem ? cursorSystem : static_cast<GuiCursorSystem*>(GetSdlCursorSystem());
}

void BaseContainer::UpdateCursor() {
  CursorShape* shape = nullptr;
  int kind = GetCursor(&shape);
  // Nothing happens while neither the kind nor the custom shape has changed, so the cursor system
  // is called only on a switch.
  if (kind == currentCursorKind && shape == currentCursor) return;
  // The system pointer is hidden when a skin-drawn cursor takes over and shown again when that
  // cursor ends.
  if (kind == kCursorCustom && currentCursorKind != kCursorCustom) Cursors()->ShowSystemCursor(false);
  if (currentCursorKind == kCursorCustom && kind != kCursorCustom) Cursors()->ShowSystemCursor(true);
  currentCursorKind = kind;
  currentCursor = shape;
  if (kind != kCursorCustom) Cursors()->SetSystemCursor(kind);
}

void BaseContainer::Draw() {
  DrawOriginX = 0.0f;
  DrawOriginY = 0.0f;
  // The flag is cleared before drawing, so a component that marks itself dirty while drawing
  // leaves it set for the next frame.
  dirty = false;
  Container::Draw();
  for (size_t i = 0; i < popups.size(); ++i) {
    Component* popup = popups[i];
    // The origin moves by the popup's offset for its draw and is restored afterwards.
    DrawOriginX += popup->x;
    DrawOriginY += popup->y;
    popup->Draw();
    DrawOriginX -= popup->x;
    DrawOriginY -= popup->y;
  }
  if (modal) {
    DrawOriginX += modal->x;
    DrawOriginY += modal->y;
    modal->Draw();
    DrawOriginX -= modal->x;
    DrawOriginY -= modal->y;
  }
  UpdateCursor();
  if (currentCursor && currentCursorKind == kCursorCustom && skinManager) {
    // The face is drawn with its hotspot on the pointer: pointer (100, 80) with hotspot (4, 2)
    // draws it at (96, 78).
    skinManager->DrawFaceAt(Vec2(mouseX - static_cast<float>(currentCursor->hotspotX),
                                 mouseY - static_cast<float>(currentCursor->hotspotY)),
                            currentCursor->face);
  }
}

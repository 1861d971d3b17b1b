// TCursorControl: the mouse cursor that the game draws itself. It keeps the game's cursors (objects
// of the Cursors table), each shown as a looping animation in an active form (something can be done
// under the cursor) and an inactive form, knows which cursor is current and in which form, follows
// the mouse position and paints the cursor as the last layer of the frame; while the player
// carries an item, the item's picture stands in for the cursor. Which cursor belongs to which
// command (button) comes from each button's ButtonCursor link. The master control owns the one
// instance; the world reaches it through TWorldCursorControl. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datastruct/KesObjRef.h"
#include "graphicslib/PaintControl.h"
#include "ruvarero/world/ManagedObject.h"
#include "ruvarero/world/WorldServices.h"

class TGAnimation;
class TGItem;

// One cursor of the game.
struct TCursorEntry {
  TKesObjRef activeAnimation;    // the cursor's CursorActiveAnimation
  TKesObjRef inactiveAnimation;  // the cursor's CursorInactiveAnimation
  bool activeShown = false;      // the active animation is the form shown
  std::vector<int> commands;     // object indexes of the buttons whose ButtonCursor is this cursor
  int cursorIndex = -1;          // the cursor object's index
};

class TCursorControl : public TPaintControl, public TAnimationOwner, public TWorldCursorControl {
 public:
  TCursorControl();
  // Deletes the item cursor, unloads every cursor's two animations and frees the entries.
  ~TCursorControl() override;
  TCursorControl(const TCursorControl&) = delete;
  TCursorControl& operator=(const TCursorControl&) = delete;

  // The item cursor at the cursor position, or else the current animation.
  void Paint() override;

  // TAnimationOwner: a running animation that ends forgets itself here.
  void RemoveAnimation(TGAnimation* animation) override;
  std::wstring GetName() const override { return L"Cursor"; }
  TObjectId GetObjectId() const override { return TObjectId(); }

  // TWorldCursorControl. The object decides how it is looked up: a Cursors object by its cursor
  // index, a Buttons object (a command) by the commands that use a cursor; any other object by the
  // flag (true: as a cursor index).
  void SelectCursor(const TKesObjRef& cursorOrCommand, bool byCursorIndex) override;
  void SetItemCursor(const TKesObjRef& item) override;
  void RemoveItemCursor() override;
  // The inherited visible flag: scene changes hide the cursor, texts and GameHideCursor decide.
  void SetCursorVisible(bool visible) override { SetVisible(visible); }

  // Registers a Cursors object (once): its animations loop endlessly, are renamed "<cursor>
  // (active)" and "<cursor> (inactive)" and are preloaded. The current cursor is none afterwards.
  // The entry of the cursor (the earlier one when it was added before); null for an invalid object.
  TCursorEntry* AddCursor(const TKesObjRef& cursor);
  // The command (button index) shows the cursor of that index; nothing when no such cursor exists.
  void AddCursorCommand(int cursorIndex, int commandIndex);
  // Makes a cursor current, by cursor index or by command index, in the form asked for. Without a
  // matching cursor no cursor is current (and the animation shown so far stays).
  void SetCursor(bool showActive, int index, bool byCursorIndex);
  // SetCursor keeping the form of the cursor current so far (inactive when there is none).
  void SelectCursor(int index, bool byCursorIndex);
  // Switch the current cursor's form; nothing when that form is shown already.
  void ShowActiveAnimation();
  void ShowInactiveAnimation();
  // The mouse position in game coordinates. (The control's own screen position stays at the
  // origin: the cursor is painted while the master control is the current paint control.)
  void SetPosition(int x, int y) { m_cursorPosition = TPoint{x, y}; }
  const TPoint& GetCursorPosition() const { return m_cursorPosition; }
  // Where the action text starts: the right edge of the cursor picture, the item's anchor point
  // while an item is carried, else the cursor position.
  TPoint GetActionTextPosition();
  bool HasItemCursor() const { return m_itemCursor != nullptr; }
  // Forgets every cursor (another game replaces the running one): the item cursor and the entries
  // go (their animations unloaded), no cursor is current, the current animation is forgotten
  // without hiding it, the position becomes (0, 0).
  void ClearCursors();

  const std::vector<std::unique_ptr<TCursorEntry>>& GetCursors() const { return m_cursors; }
  // The current cursor; null when none.
  TCursorEntry* GetCurrentCursor() const;
  TGAnimation* GetCurrentAnimation() const { return m_currentAnimation; }
  TGItem* GetItemCursor() const { return m_itemCursor.get(); }

 private:
  void UnloadEntries();

  std::vector<std::unique_ptr<TCursorEntry>> m_cursors;
  int m_current = -1;  // index into m_cursors; -1 none
  TPoint m_cursorPosition;
  TGAnimation* m_currentAnimation = nullptr;  // not owned
  std::unique_ptr<TGItem> m_itemCursor;
};

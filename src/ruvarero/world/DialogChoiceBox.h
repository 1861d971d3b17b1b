// TDialogChoiceBox: the list from which the player chooses what the current character says while
// a dialog runs. It lays the texts of the dialog's available parts out in the character's dialog
// area (wrapped to its width), highlights the part under the mouse, scrolls with two arrow
// pictures and the mouse wheel, and when a part is chosen builds the game's dialog action (the
// chosen text, the answer, the part's own actions, the continuation) and starts it. The game
// control owns one box: it fills it when a dialog starts, clears it when the dialog ends, draws it
// every frame while a dialog runs and hands it the mouse. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "baselib/Timer.h"
#include "datastruct/KesObjRef.h"
#include "graphicslib/PictureIO.h"
#include "kstables/TypedHandles.h"

// Mouse event codes that the box answers while a dialog runs.
enum : int {
  kDialogMouseLeftDouble = 2,
  kDialogMouseLeftUp = 4,
  kDialogMouseWheelUp = 12,
  kDialogMouseWheelDown = 13,
};

// The least time between two wheel steps that scroll.
inline constexpr int kDialogWheelInterval = 450;

// DialogPartReturn values.
enum TDialogReturn : int {
  eDialogReturnToSame = 0,
  eDialogReturnToUpper = 1,
  eDialogReturnToEnd = 2,
};

class TDialogChoiceBox {
 public:
  TDialogChoiceBox();
  TDialogChoiceBox(const TDialogChoiceBox&) = delete;
  TDialogChoiceBox& operator=(const TDialogChoiceBox&) = delete;

  // Fills the box with the available parts of the dialog; false (and the box empty) for an
  // invalid one.
  bool SetDialog(const TKesObjRef& dialog);
  // Forgets the dialog, its lines and parts; scrolling starts again at the top.
  void Clear();
  void Draw();
  // The mouse moved to the screen point.
  void UpdateHover(const TPoint& point);
  bool HasSelection() const { return m_hoveredPart != -1; }
  // A left click (mouse event codes 4 and 2): scrolls when an arrow is hovered, else chooses the
  // hovered part.
  void SelectDialogPart();
  // A wheel step (codes 12 and 13); steps closer than 450 ms to the previous one are ignored.
  void OnMouseWheel(int code);

  const TTDialog& GetDialog() const { return m_dialog; }
  const std::vector<std::wstring>& GetLines() const { return m_lines; }
  const std::vector<TRect>& GetLineRects() const { return m_lineRects; }
  const std::vector<int>& GetLineParts() const { return m_lineParts; }
  const std::vector<TKesObjRef>& GetParts() const { return m_parts; }
  int GetHoveredPart() const { return m_hoveredPart; }
  int GetFirstVisibleLine() const { return m_firstVisibleLine; }
  bool IsScrollUpShown() const { return m_showScrollUp; }
  bool IsScrollDownShown() const { return m_showScrollDown; }
  bool IsScrollUpHovered() const { return m_scrollUpHovered; }
  bool IsScrollDownHovered() const { return m_scrollDownHovered; }
  const TRect& GetArea() const { return m_area; }

 private:
  void UpdateArrows();
  // The rectangle lies vertically inside the area.
  bool IsInsideArea(const TRect& rect) const;
  void ChoosePart(const TKesObjRef& part);

  TTDialog m_dialog;
  std::vector<std::wstring> m_lines;
  std::vector<TRect> m_lineRects;
  std::vector<int> m_lineParts;
  std::vector<TKesObjRef> m_parts;
  int m_hoveredPart = -1;
  bool m_showScrollUp = false;
  bool m_showScrollDown = false;
  bool m_scrollUpHovered = false;
  bool m_scrollDownHovered = false;
  TKesObjRef m_activeFont;
  TKesObjRef m_inactiveFont;
  TKesObjRef m_speaker;
  TTimer m_wheelTimer;
  TRect m_area;
  TPictureIO m_scrollUpActive;
  TPictureIO m_scrollUpInactive;
  TPictureIO m_scrollDownActive;
  TPictureIO m_scrollDownInactive;
  TPictureIO m_background;
  int m_firstVisibleLine = 0;
  int m_lineSpacing = 0;
};

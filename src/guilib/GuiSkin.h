// GuiSkin: what the toolkit needs of the skin that its tree draws with: painting a control in a
// state into a rectangle or at a point, faces by name, a control's colour and text offsets, named
// colours and the script theme, and reading a skin file. SkinManager implements it; a root
// container creates an empty one, and tests may install a recording skin instead.
#pragma once

#include <string>

#include "guilib/Rect.h"

class GuiSkin {
 public:
  virtual ~GuiSkin() = default;
  // Reads the skin file at the path; on success its look replaces the current one. False (and the
  // current look kept) when the file cannot be opened or is not a skin.
  virtual bool LoadSkin(const std::string& path) = 0;
  // Fills the rectangle with the face of the control in the state; variant 4 (checked) turns the
  // states 1, 2, 3 into 4, 5, 6. Nothing when the skin maps no face.
  virtual void DrawControl(const Rect& rect, int control, int state, int variant) = 0;
  // The same face at its own size with its top-left corner at the position.
  virtual void DrawControlAt(const Vec2& position, int control, int state, int variant) = 0;
  // Draws the first face of that name at its own size with its top-left at the position; nothing
  // when the skin has no such face.
  virtual void DrawFaceAt(const Vec2& position, const std::string& faceName) = 0;
  // The colour (0xBBGGRR) of the face mapped to the control in the state; -1 when none is.
  virtual int GetControlColor(int control, int state) = 0;
  // Where a control writes its text; all zero when the skin gives none.
  virtual const Rect& GetTextOffset(int control) = 0;
  virtual const Rect& GetElementTextOffset(int control) = 0;
  // A named colour of the skin; 0 when there is none.
  virtual int GetColor(const std::string& name) = 0;
  // A colour of the script editor's theme; 0 when the theme has none.
  virtual int GetScriptThemeColor(const std::string& key) = 0;
};

// The skin control numbers that the widgets use.
enum SkinControl : int {
  SkinControlTabBar = 2,
  SkinControlBar = 5,
  SkinControlStatusBar = 6,
  SkinControlButton = 8,
  SkinControlTextBox = 10,
  SkinControlComboBox = 11,
  SkinControlCheckBox = 12,
  SkinControlResizer = 17,
};

// The skin state numbers; SkinVariantChecked moves 1..3 to 4..6.
enum SkinState : int {
  SkinStateDefault = 1,
  SkinStateHover = 2,
  SkinStateDown = 3,
  SkinStateDefaultChecked = 4,
  SkinStateHoverChecked = 5,
  SkinStateDownChecked = 6,
  SkinStateSelected = 7,
  SkinStateHoverSelected = 8,
};
inline constexpr int SkinVariantChecked = 4;

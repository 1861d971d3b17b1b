// GuiSkin: what the root container needs of the skin that its tree draws with. The skin manager
// implements it; until a skin manager is installed with BaseContainer::SetSkinManager, a root has
// none and draws no skin faces.
#pragma once

#include <string>

#include "guilib/Rect.h"

class GuiSkin {
 public:
  virtual ~GuiSkin() = default;
  // Draws the first face of that name at its own size with its top-left at the position; nothing
  // when the skin has no such face.
  virtual void DrawFaceAt(const Vec2& position, const std::string& faceName) = 0;
};

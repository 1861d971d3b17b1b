// Widgets without text: Bitmap (a part of a picture file as an image button: framed in white while
// hovered or highlighted, click listeners, a second picture while disabled, an optional condition
// that decides at every draw whether it is enabled), EmptySpace (a fixed-size spacer for sizers)
// and Viewport (hands its drawing to one function of the application).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guilib/Component.h"
#include "guilib/Rect.h"

class TSprite;
class TPictureIO;

class Bitmap : public Component {
 public:
  // A sourceSize.x of 0 takes the size of the picture, loaded at once. The size is fixed at the
  // shown part plus the border on every side.
  Bitmap(const std::string& path, Vec2 sourcePos, Vec2 sourceSize, int border, const std::string& disabledPath);
  ~Bitmap() override;

  void SetHighlighted(bool value) { highlighted = value; }
  bool IsHighlighted() const { return highlighted; }
  bool IsHoveredByPointer() const { return hovered; }
  Vec2 GetSourceSize() const { return sourceSize; }
  // MouseEnter and MouseLeave set the hover frame; LeftUp calls the click listeners (also while
  // disabled). True for every event.
  bool HandleEvent(GuiEvent* event) override;
  void Draw() override;

  std::vector<std::function<void(Bitmap*)>> clickListeners;
  std::function<bool()> enabledCondition;
  bool hasEnabledCondition = false;

 private:
  std::unique_ptr<TSprite> sprite;
  std::unique_ptr<TSprite> disabledSprite;
  Vec2 sourcePos;
  Vec2 sourceSize;
  std::unique_ptr<TPictureIO> picture;
  std::unique_ptr<TPictureIO> disabledPicture;
  bool hovered = false;
  bool highlighted = false;
  int border = 0;
};

class EmptySpace : public Component {
 public:
  EmptySpace(int fixedWidth, int fixedHeight);
};

class Viewport : public Component {
 public:
  Viewport() = default;
  // Calls drawCallback with the viewport; nothing while it is unset.
  void Draw() override;

  void (*drawCallback)(Viewport*) = nullptr;
};

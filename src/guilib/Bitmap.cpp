/*
 * Builds image widgets on TPictureIO pictures assigned from TSprite file references. Bitmap keeps
 * one picture for the enabled look and one for the disabled look, and draws a part of the chosen
 * one, framed in white while hovered or highlighted. EmptySpace only fixes its size, and Viewport
 * hands its drawing to a callback.
 */
#include "guilib/Bitmap.h"

#include <filesystem>

#include "datastruct/Sprite.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"

namespace {

std::filesystem::path FilePath(const std::string& path) {
  // The bytes of the string are read as UTF-8, whatever the platform's narrow encoding is.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

Bitmap::Bitmap(const std::string& path, Vec2 sourcePos_, Vec2 sourceSize_, int border_,
               const std::string& disabledPath) {
  disabledSprite = std::make_unique<TSprite>(FilePath(disabledPath));
  disabledPicture = std::make_unique<TPictureIO>();
  disabledPicture->Assign(*disabledSprite);
  sprite = std::make_unique<TSprite>(FilePath(path));
  picture = std::make_unique<TPictureIO>();
  picture->Assign(*sprite);
  // Only in this case is the picture loaded here; its width and height then replace both given
  // values, whatever y was.
  if (sourceSize_.x == 0.0f) {
    picture->EnsureLoaded(false);
    sourceSize_ = Vec2(static_cast<float>(picture->GetWidth()), static_cast<float>(picture->GetHeight()));
  }
  sourcePos = sourcePos_;
  sourceSize = sourceSize_;
  border = border_;
  // Minimum and maximum are equal, so sizers keep the widget at the shown part plus a border on
  // each side; 32 by 24 with a border of 2 gives 36 by 28.
  minWidth = maxWidth = sourceSize.x + 2.0f * static_cast<float>(border);
  minHeight = maxHeight = sourceSize.y + 2.0f * static_cast<float>(border);
}

Bitmap::~Bitmap() = default;

bool Bitmap::HandleEvent(GuiEvent* event) {
  if (event->type == MouseEnter) {
    hovered = true;
    MarkDirty();
  } else if (event->type == MouseLeave) {
    hovered = false;
    MarkDirty();
  } else if (event->type == LeftUp) {
    const size_t count = clickListeners.size();
    // The count is taken first, so listeners added during the calls wait for the next click.
    for (size_t i = 0; i < count; ++i) clickListeners[i](this);
  }
  return true;
}

void Bitmap::Draw() {
  // The condition is evaluated at every draw, so the enabled state follows it without any event.
  if (hasEnabledCondition) SetEnabled(enabledCondition());
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  const float frame = 2.0f * static_cast<float>(border);
  if (hovered || highlighted) {
    TRect box{static_cast<int32_t>(DrawOriginX), static_cast<int32_t>(DrawOriginY),
              static_cast<int32_t>(sourceSize.x + frame), static_cast<int32_t>(sourceSize.y + frame)};
    g->DrawRect(box, 0xFFFFFF, 1.0f);
  }
  TPictureIO* shown = enabled ? picture.get() : disabledPicture.get();
  // Without a loaded picture nothing more is drawn, although the hover frame may already be on
  // screen.
  if (!shown->EnsureLoaded(false)) return;
  TRect source{static_cast<int32_t>(sourcePos.x), static_cast<int32_t>(sourcePos.y), static_cast<int32_t>(sourceSize.x),
               static_cast<int32_t>(sourceSize.y)};
  TRectF dest;
  // The part is placed inside the border and is not scaled, because the destination size equals
  // the source size.
  dest.x = DrawOriginX + static_cast<float>(border);
  dest.y = DrawOriginY + static_cast<float>(border);
  dest.width = sourceSize.x;
  dest.height = sourceSize.y;
  const uint32_t white = 0xFFFFFF;
  const int pivot[2] = {-1, -1};
  g->DrawSprite(shown->GetTextureSprite(), source, dest, 1.0f, false, &white, -1, 0.0f, pivot, 1.0f, true);
}

EmptySpace::EmptySpace(int fixedWidth, int fixedHeight) {
  minWidth = maxWidth = static_cast<float>(fixedWidth);
  minHeight = maxHeight = static_cast<float>(fixedHeight);
}

void Viewport::Draw() {
  if (drawCallback) drawCallback(this);
}

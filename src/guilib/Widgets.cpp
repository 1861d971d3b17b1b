/*
 * Implements the text-bearing widgets. Their size limits come from the toolkit font's
 * measurements, painting goes through the root container's skin and the font, and each HandleEvent
 * changes only the widget's own state. Label and RadioButton keep a TextBufferCache that is
 * emptied (vertex count 0) whenever their text changes, so the next draw builds it anew.
 */
#include "guilib/Widgets.h"

#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/GuiSkin.h"

namespace {

// A null skin makes Draw skip every skin part and write the label at a default Rect's offset.
GuiSkin* Skin(Component* component) { return component->GetRootContainer()->GetSkinManager(); }

}  // namespace

Label::Label(const std::string& text_) : text(text_) {
  minWidth = 10.0f;
  minHeight = 10.0f;
  GuiTextFont* font = GetGuiFont();
  // The text's measured width and one line's height are the largest size; the smallest stays 10 by
  // 10.
  maxWidth = static_cast<float>(font->GetTextWidth(text));
  maxHeight = static_cast<float>(font->GetLineHeight());
}

void Label::SetText(const std::string& newText) {
  // The cache is emptied before the text changes, so the next Draw does not reuse vertices of the
  // old text.
  textCache.vertexCount = 0;
  text = newText;
  GuiTextFont* font = GetGuiFont();
  maxHeight = static_cast<float>(font->GetLineHeight());
  maxWidth = static_cast<float>(font->GetTextWidth(text));
}

void Label::Draw() { GetGuiFont()->DrawString(DrawOriginX, DrawOriginY, text, 100, &textCache); }

CheckBox::CheckBox(const std::string& label_) : label(label_) {
  minHeight = 30.0f;
  maxHeight = 30.0f;
}

bool CheckBox::HandleEvent(GuiEvent* event) {
  switch (event->type) {
    case LeftDown:
      pressed = true;
      MarkDirty();
      break;
    case LeftUp:
      checked = !checked;
      pressed = false;
      MarkDirty();
      break;
    case MouseEnter:
    case MouseLeave:
      MarkDirty();
      // Entering or leaving cancels only the pressed look; checked stays as it was.
      pressed = false;
      break;
    default:
      break;
  }
  return true;
}

int CheckBox::GetSkinState() const {
  if (pressed) return SkinStateDown;
  if (IsHovered()) return SkinStateHover;
  return SkinStateDefault;
}

void CheckBox::Draw() {
  GuiSkin* skin = Skin(this);
  Rect offset;
  if (skin) {
    skin->DrawControlAt(Vec2(DrawOriginX, DrawOriginY), SkinControlCheckBox, GetSkinState(),
                        checked ? SkinVariantChecked : 0);
    offset = skin->GetTextOffset(SkinControlCheckBox);
  }
  GetGuiFont()->DrawString(DrawOriginX + offset.x, DrawOriginY + offset.y, label, 100, nullptr);
}

RadioButton::RadioButton(const std::string& label_) : label(label_) { maxHeight = 30.0f; }

void RadioButton::SetText(const std::string& newLabel) {
  textCache.vertexCount = 0;
  label = newLabel;
}

bool RadioButton::HandleEvent(GuiEvent* event) {
  if (event->type == LeftUp) {
    selected = true;
    // Walk the listeners present when the click came in.
    const size_t count = selectListeners.size();
    for (size_t i = 0; i < count; ++i) selectListeners[i](true);
  }
  return false;
}

void RadioButton::Draw() {
  GuiSkin* skin = Skin(this);
  Rect offset;
  if (skin) {
    // The combo-box control is stretched over the button's full width and height, whereas the
    // check box is drawn at the control's own size.
    skin->DrawControl(Rect(DrawOriginX, DrawOriginY, width, height), SkinControlComboBox,
                      IsHovered() ? SkinStateHover : SkinStateDefault, 0);
    if (selected) skin->DrawFaceAt(Vec2(DrawOriginX, DrawOriginY), "check");
    offset = skin->GetTextOffset(SkinControlComboBox);
  }
  // The font writes nothing before a skin has loaded it.
  GetGuiFont()->DrawString(DrawOriginX + offset.x, DrawOriginY + offset.y, label, 100, &textCache);
}

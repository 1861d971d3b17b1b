/*
 * Lays out and draws edge-of-window widgets. Bars and the tab bar fill an AlignSizer with their
 * components, and each Draw paints its own background (a skin control or a filled rectangle)
 * before Container::Draw draws the children. A tab reports a press through its click listeners.
 * TabBar adds one more listener to each tab, which stores that tab's index, and its Draw uses this
 * index to pick the colour of the bottom strip.
 */
#include "guilib/Bars.h"

#include "graphicslib/GraphicsInterface.h"
#include "guilib/BaseContainer.h"
#include "guilib/Bitmap.h"
#include "guilib/GuiFont.h"
#include "guilib/GuiSkin.h"
#include "guilib/Sizer.h"

namespace {

// Each value is truncated toward zero, so 12.7 becomes 12.
TRect IntRect(float x, float y, float w, float h) {
  return TRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

}  // namespace

Bar::Bar(bool vertical) {
  // Minimum and maximum width are equal, so sizers can neither stretch nor shrink the bar
  // horizontally.
  minWidth = maxWidth = 25.0f;
  SetSizer(new AlignSizer(vertical));
}

void Bar::Add(Component* component, int order) {
  if (!component) return;
  if (auto* row = dynamic_cast<AlignSizer*>(sizer)) {
    row->Add(component, static_cast<int32_t>(children.size()), order);
  } else {
    // A bar given another sizer keeps the component as a plain child.
    AddChild(component);
    Layout();
  }
  MarkDirty();
}

void Bar::Draw() {
  if (GuiSkin* skin = GetRootContainer()->GetSkinManager())
    skin->DrawControl(Rect(DrawOriginX, DrawOriginY, width, height), SkinControlBar, SkinStateDefault, 0);
  Container::Draw();
}

StatusBar::StatusBar() { minHeight = maxHeight = 30.0f; }

void StatusBar::Draw() {
  if (GuiSkin* skin = GetRootContainer()->GetSkinManager())
    skin->DrawControl(Rect(DrawOriginX, DrawOriginY, width, height), SkinControlStatusBar, SkinStateDefault, 0);
  GetGuiFont()->DrawString(DrawOriginX + 8.0f, DrawOriginY + 9.0f, "Hilfetext", 100, &textCache);
}

TabBar::TabBar() {
  minHeight = maxHeight = 23.0f;
  auto* row = new AlignSizer(false);
  SetSizer(row);
  // The 20-wide spacer is added before any tab, so every tab follows it in the row.
  row->Add(new EmptySpace(20, 0), 0, 0);
}

void TabBar::AddTab(TabButton* tab) {
  if (!tab) return;
  // The index is the child count before the tab joins. The listener captures it by value, so each
  // tab keeps its own index.
  const int32_t index = static_cast<int32_t>(children.size());
  tab->clickListeners.push_back([this, index](int) { selected = index; });
  if (auto* row = dynamic_cast<AlignSizer*>(sizer)) {
    row->Add(tab, index, 0);
    row->Layout();
  } else {
    AddChild(tab);
    Layout();
  }
}

void TabBar::Draw() {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (g) g->FillRect(IntRect(DrawOriginX, DrawOriginY, width, height), 0, 1.0f);
  Container::Draw();
  // A selection below 1 or past the last child draws no strip, and neither does a selected child
  // that is not a TabButton.
  if (!g || selected < 1 || static_cast<size_t>(selected) >= children.size()) return;
  auto* tab = dynamic_cast<TabButton*>(children[static_cast<size_t>(selected)]);
  if (!tab) return;
  // A 3-pixel strip runs along the bottom edge; with a height of 23 it starts at origin y plus 20.
  g->FillRect(IntRect(DrawOriginX, DrawOriginY + height - 3.0f, width, 3.0f), static_cast<uint32_t>(tab->GetColour()),
              1.0f);
}

TabButton::TabButton(const std::string& label_, int colour_, std::function<void(int)> onClick, int textColour_)
    : label(label_), colour(colour_), textColour(textColour_) {
  clickListeners.push_back(std::move(onClick));
  // Minimum and maximum width are both the label's text width plus 20, so a 60-wide label gives an
  // 80-wide tab.
  minWidth = maxWidth = static_cast<float>(GetGuiFont()->GetTextWidth(label) + 20);
}

bool TabButton::HandleEvent(GuiEvent* event) {
  if (event->type == MouseEnter || event->type == MouseLeave) {
    MarkDirty();
  } else if (event->type == LeftDown) {
    const size_t count = clickListeners.size();
    // The count is taken first, so listeners added by a listener wait for the next press.
    for (size_t i = 0; i < count; ++i) clickListeners[i](0);
  }
  return true;
}

void TabButton::Draw() {
  // Hovering adds 0x11111 to the packed colour; for example, 0x204060 becomes 0x215171.
  const int fill = IsHovered() ? colour + 0x11111 : colour;
  if (TGraphicsInterface* g = GetGraphicsInterface())
    g->FillRect(IntRect(DrawOriginX, DrawOriginY, width, height), static_cast<uint32_t>(fill), 1.0f);
  GuiTextFont* font = GetGuiFont();
  // The font is told the fill colour it draws on.
  font->SetLcdBackground(fill);
  const int saved = font->GetTextColour();
  font->SetTextColour(textColour);
  font->DrawString(DrawOriginX + 5.0f, DrawOriginY + 1.0f, label, 100, &textCache);
  // The previous text colour is restored, so later draws through the same font are unaffected.
  font->SetTextColour(saved);
}

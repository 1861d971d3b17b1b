// Widgets for the edges of a window: Bar (components in a row or a column over the skin's bar),
// StatusBar (the skin's status bar with one line of text), TabBar (a row of tabs after a spacer,
// with a strip in the selected tab's colour) and TabButton (one tab: a coloured rectangle with a
// label).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "guilib/Container.h"
#include "guilib/Rect.h"

class Bar : public Container {
 public:
  explicit Bar(bool vertical);
  // Appends the component after those added before it with the same order, and lays out.
  void Add(Component* component, int order);
  void Draw() override;
};

class StatusBar : public Container {
 public:
  StatusBar();
  // The skin's status bar and the text; children receive events but are never drawn.
  void Draw() override;

  TextBufferCache textCache;
};

class TabButton;

class TabBar : public Container {
 public:
  TabBar();
  // Appends a tab; pressing it selects it.
  void AddTab(TabButton* tab);
  int GetSelected() const { return selected; }
  // A tab bar keeps the size limits it set itself.
  void UpdateMaximumSize() override {}
  // Black background, the spacer and the tabs, and the strip in the selected tab's colour (no
  // strip while the selection is not a tab).
  void Draw() override;

 private:
  int32_t selected = 1;
};

class TabButton : public Component {
 public:
  TabButton(const std::string& label_, int colour_, std::function<void(int)> onClick, int textColour_);
  // Entering and leaving redraw; LeftDown calls the click listeners with 0. True for every event.
  bool HandleEvent(GuiEvent* event) override;
  void Draw() override;
  int GetColour() const { return colour; }

  std::vector<std::function<void(int)>> clickListeners;
  TextBufferCache textCache;

 private:
  std::string label;
  int32_t colour = 0;
  int32_t textColour = 0;
};

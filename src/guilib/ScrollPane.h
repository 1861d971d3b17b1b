// ScrollPane: shows one content component in its own rectangle and adds a vertical scroll bar
// while the content wants more height than the pane has. The content is not moved: it gets a
// scroll offset (scrollX, scrollY) of minus the bars' values and draws itself shifted. The wheel
// scrolls 15 units a notch. The content and the bars share the pane's own position (they lie in
// the coordinates of the pane's parent), so the pane moves events back into those coordinates
// before routing them and draws its children without adding their positions.
#pragma once

#include "guilib/Container.h"

class ScrollBar;

class ScrollPane : public Container {
 public:
  ScrollPane() = default;
  explicit ScrollPane(Component* content_);
  // Deletes the bars that are not children; the children (the content among them) go with the
  // container.
  ~ScrollPane() override;

  // Takes the content (owned) with its size limits and makes both bars. A pane keeps its first
  // content: a second call is ignored.
  void SetContent(Component* content_);
  Component* GetContent() const { return content; }
  ScrollBar* GetVerticalBar() const { return verticalBar; }
  ScrollBar* GetHorizontalBar() const { return horizontalBar; }
  bool IsVerticalBarShown() const { return verticalBarShown; }

  // The bars' change listener: the content's scroll offset follows the bars.
  void OnScroll(int);

  bool HandleEvent(GuiEvent* event) override;
  void Draw() override;
  void UpdateMaximumSize() override;
  void SetClipRect(const Rect* rect) override;
  void ToRootCoordinates(int& px, int& py) override;

 private:
  void LayoutPane(GuiEvent* event);

  Component* content = nullptr;
  bool horizontalBarShown = false;
  bool verticalBarShown = false;
  ScrollBar* horizontalBar = nullptr;
  ScrollBar* verticalBar = nullptr;
};

// SwitchableComponent: stands in its parent's layout for one content component and can exchange
// it for another with a transition: over a tween of 0.3 (advanced 0.0166 per draw) the old content
// slides out to the left and the new one in from the right, each by its own width, with a
// quadratic ease-in-out. The content takes the switchable component's position and parent, so it
// draws where the switchable component stands and its requests go straight to that parent. All
// switchable components share one transition tween.
#pragma once

#include "guilib/Component.h"

class Tween;

class SwitchableComponent : public Component {
 public:
  // Takes the content (owned).
  explicit SwitchableComponent(Component* content_);
  ~SwitchableComponent() override;

  // Exchanges the content for next (owned from now on) with a transition; the old content is
  // kept until the transition is over. Null and the content shown are ignored (no transition, no
  // focus change). Switching back to the content that is still sliding out keeps both and swaps
  // their roles.
  void SwitchTo(Component* next);
  Component* GetContent() const { return content; }
  Component* GetPrevious() const { return previous; }

  bool HandleEvent(GuiEvent* event) override;
  void Draw() override;
  void SetSize(int newWidth, int newHeight) override;
  void Layout() override;
  bool SendEvent(GuiEvent* event) override;
  int GetCursor(CursorShape** custom) override;

 private:
  void PlaceContent();

  Component* content = nullptr;   // owned
  Component* previous = nullptr;  // owned; the content sliding out
};

// The transition tween all switchable components share.
Tween& GetSwitchTween();
// The step one draw of a switching component advances the tween by.
inline constexpr float kSwitchStep = 0.0166f;
// The duration of a transition, in tween steps' units.
inline constexpr double kSwitchDuration = 0.3;

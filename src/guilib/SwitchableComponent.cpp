#include "guilib/SwitchableComponent.h"

#include "guilib/Container.h"
#include "kscommon/Tween.h"

Tween& GetSwitchTween() {
  static Tween tween(0.0, 0.0, 0.0, false, false, GetLinearEasing());
  return tween;
}

SwitchableComponent::SwitchableComponent(Component* content_) : content(content_) {}

SwitchableComponent::~SwitchableComponent() {
  delete content;
  delete previous;
}

void SwitchableComponent::SwitchTo(Component* next) {
  // The content shown needs no switch. Switched to anyway, it would be the content sliding out as
  // well: the end of the transition would delete it and then draw it.
  if (!next || next == content) return;
  if (parent) {
    GuiEvent lost = MakeGuiEvent(FocusLost);
    parent->SendEvent(&lost);
  }
  GetSwitchTween() = Tween(0.0, 1.0, kSwitchDuration, false, false, GetEasingFunction(kEaseQuad * 3 + 2));
  // The outgoing content lies under the parent's capture while it holds one: free it before it
  // slides out (and is deleted at the end of the transition).
  if (content && parent && parent->GetCaptured() == content) content->ReleaseMouse();
  // Switching back to the content that is still sliding out swaps the two; otherwise the content
  // of an unfinished transition goes.
  if (next != previous) delete previous;
  previous = content;
  content = next;
  // The new content stands where this component stands even when the parent has no sizer to
  // place it again.
  PlaceContent();
  if (parent) parent->Layout();
}

void SwitchableComponent::PlaceContent() {
  if (!content) return;
  content->SetBounds(GetBounds());
  content->SetParent(parent);
}

bool SwitchableComponent::HandleEvent(GuiEvent* event) { return content ? content->HandleEvent(event) : false; }

bool SwitchableComponent::SendEvent(GuiEvent* event) { return content ? content->SendEvent(event) : false; }

int SwitchableComponent::GetCursor(CursorShape** custom) {
  return content ? content->GetCursor(custom) : Component::GetCursor(custom);
}

void SwitchableComponent::SetSize(int newWidth, int newHeight) {
  PlaceContent();
  if (content) content->SetSize(newWidth, newHeight);
}

void SwitchableComponent::Layout() {
  PlaceContent();
  if (content) content->Layout();
}

void SwitchableComponent::Draw() {
  Tween& tween = GetSwitchTween();
  if (!previous || tween.IsFinished()) {
    delete previous;
    previous = nullptr;
    if (content) content->Draw();
    return;
  }
  tween.Update(kSwitchStep);
  const double v = tween.GetValue();
  const float x0 = DrawOriginX;
  DrawOriginX = static_cast<float>(x0 - previous->width * v);
  previous->Draw();
  DrawOriginX = static_cast<float>(x0 - content->width * (v - 1.0));
  content->Draw();
  DrawOriginX = x0;
}

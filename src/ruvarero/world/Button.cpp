/*
 * Turns rows of the Buttons table into interface buttons. TMButton reads its two sprites and its
 * polygon, shows the inactive sprite until highlighted, and on SetActive either starts the button
 * animation or releases both pictures. THButton subscribes to its own field changes and to its
 * condition. A changed condition value makes the owning interface re-evaluate its buttons, and a
 * changed condition link rebuilds the watch. TGCommand and TGScrollButton act on a left click
 * before passing the event on to THButton::ExecuteCommand.
 */
#include "ruvarero/world/Button.h"

#include <algorithm>

#include "kstables/Condition.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/animations/AnimationGame.h"

namespace {

// Only the three left-button kinds count as clicks; any other event is passed on without the extra
// effect.
bool IsClick(int clickType) {
  return clickType == kClickLeft || clickType == kClickLeftDouble || clickType == kClickLeftHold;
}

// An invalid sprite link leaves the picture as it was.
void AssignSprite(TPictureIO& picture, const TKesObjRef& sprite) {
  if (!sprite.IsInvalid()) picture = sprite.GetSprite(TGameXML::SpriteSprite);
}

}  // namespace

TMButton::TMButton(const TKesObjRef& data) : TManagedObject(data) {
  AssignSprite(m_activePicture, GetLink(TGameXML::ButtonActiveSprite));
  AssignSprite(m_inactivePicture, GetLink(TGameXML::ButtonInactiveSprite));
  TPointVector points;
  GetPointList(TGameXML::ButtonPolygon, points);
  SetPolygon(std::vector<TPoint>(points.begin(), points.end()));
  m_offScene = true;
  m_skipsCommandState = true;
  m_acceptsReversedUse = false;
  SetPicture(&m_inactivePicture);
  // m_active is forced to false so that the next line is not skipped by SetActive's same-value
  // check. When the result is false, SetActive returns at once and nothing is released.
  m_active = false;
  // Active means condition XOR negate. For example, a false condition with ButtonConditionNegate
  // set gives true != false, so the button is active.
  SetActive(GetBool(TGameXML::ButtonConditionNegate) != TTCondition(GetLink(TGameXML::ButtonCondition)).IsTrue());
}

// Drops the picture pointer because it may point at one of this object's own picture members.
TMButton::~TMButton() {
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  SetPicture(nullptr);
}

void TMButton::SetActive(bool active) {
  // Setting the same value again does nothing, so the animation is not restarted.
  if (active == m_active) return;
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  if (active) {
    const TKesObjRef animation = GetLink(TGameXML::ButtonAnimation);
    // The animation is started with size 100 in the slot where characters pass their
    // CharacterSize.
    if (!animation.IsInvalid()) m_currentAnimation = TGAnimation::StartAnimation(animation, this, false, 100.0f);
  } else {
    m_activePicture.Release();
    m_inactivePicture.Release();
  }
  m_active = active;
}

// Highlighted shows the active sprite; otherwise the inactive sprite is shown.
void TMButton::SetHighlighted(bool highlighted) { SetPicture(highlighted ? &m_activePicture : &m_inactivePicture); }

void TMButton::FreePictures() {
  m_activePicture.Release();
  m_inactivePicture.Release();
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
}

// Actions come in sorted link order, with null links skipped; the list is emptied first.
void TMButton::GetActions(std::vector<TKesObjRef>& actions) {
  actions.clear();
  TObjectList links;
  GetSortedLinks(TGameXML::ButtonActions, links.objects);
  for (TKestruneObject* linked : links.objects)
    if (linked) actions.emplace_back(linked);
}

// A running animation of ButtonAnimation becomes the current one, hiding a different previous one.
// Any other animation is recorded once in m_otherAnimations. A null animation is ignored.
void TMButton::SetCurrentAnimation(TGAnimation* animation) {
  if (!animation) return;
  const TKesObjRef definition = animation->GetAnimation();
  if (!definition.IsInvalid() && definition == GetLink(TGameXML::ButtonAnimation)) {
    if (m_currentAnimation && m_currentAnimation != animation) TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = animation;
    return;
  }
  if (std::find(m_otherAnimations.begin(), m_otherAnimations.end(), animation) == m_otherAnimations.end())
    m_otherAnimations.push_back(animation);
}

// Runs only for an active button that has an animation link but no running animation. Toggling off
// and on also releases both pictures.
void TMButton::RestartAnimation() {
  if (!m_active || GetLink(TGameXML::ButtonAnimation).IsInvalid() || m_currentAnimation) return;
  SetActive(false);
  SetActive(true);
}

THButton::THButton(const TKesObjRef& data, TButtonOwner* owner) : TMButton(data), m_owner(owner) {
  // Field-change events are only subscribed for a valid object; the destructor mirrors this check.
  if (!IsInvalid()) RegisterEventHandler(this, kEventFieldChanged);
  const TKesObjRef condition = GetLink(TGameXML::ButtonCondition);
  if (!condition.IsInvalid()) m_conditions.Register(this, condition, "THButton::RegisterConditions");
}

THButton::~THButton() {
  if (!IsInvalid()) UnregisterEventHandler(this);
  m_conditions.UnregisterAll(this);
}

// A change of the watched condition's value asks the owner to re-evaluate every button. A change
// of the ButtonCondition link replaces the watched condition.
void THButton::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  if (field == TGameXML::ConditionValue) {
    if (m_owner) m_owner->UpdateButtons(true);
  } else if (field == TGameXML::ButtonCondition) {
    m_conditions.UnregisterAll(this);
    const TKesObjRef condition = GetLink(TGameXML::ButtonCondition);
    if (!condition.IsInvalid()) m_conditions.Register(this, condition, "THButton::RegisterConditions");
  }
}

void TGCommand::ExecuteCommand(const TInteractionEvent& event) {
  // On a click, this command becomes the parent interface's active command, with notification,
  // before the command runs.
  if (IsClick(event.clickType)) GetParent().AddLink(TGameXML::InterfaceActiveCommand, *this, TLinkNotify::kNotify);
  const TInteractionEvent copy = event;
  THButton::ExecuteCommand(copy);
}

TGScrollButton::TGScrollButton(const TKesObjRef& data, TButtonOwner* owner)
    : THButton(data, owner), m_scrollsUp(GetInt(TGameXML::ButtonType) == kButtonScrollUp) {}

void TGScrollButton::ExecuteCommand(const TInteractionEvent& event) {
  if (IsClick(event.clickType)) {
    TKesObjRef face = GetParent();
    const int position = face.GetInt(TGameXML::InterfaceItemsScrollPosition);
    const int step = face.GetInt(TGameXML::InterfaceScrollStepSize);
    // The position moves by one step, with no clamping here. For example, position 4 and step 3
    // give 1 scrolling up or 7 scrolling down. The value is written with notification on change.
    face.SetInt(TGameXML::InterfaceItemsScrollPosition, m_scrollsUp ? position - step : position + step,
                TWriteMode::kNotifyOnChange);
  }
  THButton::ExecuteCommand(event);
}

/*
 * Implements the behaviour shared by scene objects, buttons and items: turning a mouse event into
 * a list of execution types, matching those against the object's action rows, and deciding
 * afterwards whether the character walks, comments or the command resets. ExecuteCommand drives
 * this by calling BuildExecutionTypes, then RunMatchingActions, possibly again for a left-click
 * fallback or for the used item's own actions in reversed form, then UpdateCommandState. The
 * presentation half keeps a current animation, further animations and an attached text, fades
 * alpha over time and hit-tests through polygon bounds. Animations and texts point back to this
 * object, so the destructor and the Remove methods cut those links from both sides.
 */
#include "ruvarero/world/ManagedObject.h"

#include <algorithm>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/GameText.h"
#include "ruvarero/world/WorldServices.h"

namespace {

using E = TExecutionType;

// Returns an invalid reference when there is no control or no database.
TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

TWorldInteraction* Interaction() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetInteractionState() : nullptr;
}

// The fixture types (an item dropped on or used with the object, and their reversed forms).
bool IsFixtureType(int type) {
  // Relies on the both and other fixture values lying in one contiguous range from
  // FixtureDroppedBoth to FixtureDroppedImOther.
  return type == E::FixtureDropped || type == E::FixtureDroppedIm ||
         (type >= E::FixtureDroppedBoth && type <= E::FixtureDroppedImOther);
}

}  // namespace

TManagedObject::TManagedObject(const TKesObjRef& data) : TKesObjRef(data) {}

// Cuts every back link: the current animation is hidden for this owner, the interaction state
// forgets the object, other animations drop it as owner and the text loses its owner.
TManagedObject::~TManagedObject() {
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  if (TWorldInteraction* interaction = Interaction()) interaction->ForgetObject(*this);
  for (TGAnimation* animation : m_otherAnimations) animation->RemoveOwner(this);
  m_otherAnimations.clear();
  if (m_text) m_text->ClearOwner(nullptr);
  m_text = nullptr;
}

// Removes the animation from both the current slot and the extra list.
void TManagedObject::RemoveAnimation(TGAnimation* animation) {
  if (m_currentAnimation == animation) m_currentAnimation = nullptr;
  std::erase(m_otherAnimations, animation);
}

std::wstring TManagedObject::GetName() const { return FromUtf8(TKesObjRef::GetName().View()); }

void TManagedObject::RemoveText(TGText* text) {
  if (m_text == text) m_text = nullptr;
}

// False when there is no game control.
bool TManagedObject::IsSceneMenu() const {
  TWorldGameControl* control = GetWorldGameControl();
  return control && control->GetCurrentSceneData().GetBool(TGameXML::SceneIsMenu);
}

// ---- interaction ----

void TManagedObject::ExecuteCommand(const TInteractionEvent& event) {
  ExecuteOnPlaceholder(event);
  TExecutionResult result;
  std::vector<int> types;
  BuildExecutionTypes(event, types, result);
  // The character turns toward the object only for real clicks, not for hover enter or leave, and
  // only when it stands exactly on the object's position.
  if (event.clickType != kClickEnter && event.clickType != kClickLeave && !m_offScene && event.character &&
      IsCharacterAtPosition(*event.character))
    TurnCharacter(*event.character);

  TKesObjRef game = GameObject();
  // Captured before the actions run so that a command switch made by an action can be detected
  // afterwards.
  const TKesObjRef commandBefore = game.GetLink(TGameXML::GameActiveCommand);
  std::vector<TKesObjRef> actions;
  GetActions(actions);
  RunMatchingActions(actions, types, event, result);

  // Fallbacks run only when nothing executed or was queued; a double click or hold retries as a
  // plain left click, which rebuilds the types and result flags, so the later steps use the
  // left-click flags.
  if (!result.executed && !result.pending) {
    bool done = false;
    if (event.clickType == kClickLeftDouble || event.clickType == kClickLeftHold) {
      TInteractionEvent left = event;
      left.clickType = kClickLeft;
      types.clear();
      BuildExecutionTypes(left, types, result);
      RunMatchingActions(actions, types, left, result);
      done = result.executed || result.pending;
    }
    // Reversed use asks the used item's own actions for the mirror types, with this object as the
    // used item; for example FixtureDropped on this object looks for FixtureDroppedOther and
    // FixtureDroppedBoth actions on the item.
    if (!done && !event.usedItem.IsInvalid() && m_acceptsReversedUse) {
      std::vector<int> reversed;
      for (int type : types) {
        switch (type) {
          case E::FixtureDropped:
            reversed.insert(reversed.end(), {E::FixtureDroppedOther, E::FixtureDroppedBoth});
            break;
          case E::FixtureDroppedIm:
            reversed.insert(reversed.end(), {E::FixtureDroppedImOther, E::FixtureDroppedImBoth});
            break;
          case E::CombinedCommandMouseClick:
            reversed.insert(reversed.end(), {E::ActionCommandOther, E::ActionCommandBoth});
            break;
          case E::CombinedCommandMouseClickIm:
            reversed.insert(reversed.end(), {E::ActionCommandImOther, E::ActionCommandImBoth});
            break;
          default: break;
        }
      }
      if (!reversed.empty()) {
        TObjectList itemActions;
        event.usedItem.GetSortedLinks(TGameXML::ObjectActions, itemActions.objects);
        std::vector<TKesObjRef> list(itemActions.objects.begin(), itemActions.objects.end());
        TInteractionEvent reversedEvent = event;
        reversedEvent.usedItem = TTObject(*this);
        RunMatchingActions(list, reversed, reversedEvent, result);
      }
    }
  }
  // An action that changed the game's active command suppresses the command reset in
  // UpdateCommandState.
  result.commandChanged = game.GetLink(TGameXML::GameActiveCommand) != commandBefore;
  // Objects flagged to skip command state, and every object in a menu scene, leave the command and
  // the used item untouched.
  if (!m_skipsCommandState && !IsSceneMenu()) UpdateCommandState(event, result);
}

void TManagedObject::BuildExecutionTypes(const TInteractionEvent& event, std::vector<int>& types,
                                         TExecutionResult& result) {
  // An off-scene object counts as reached, so its matching actions execute rather than wait for
  // the character.
  result.characterThere = m_offScene || (event.character && IsCharacterAtPosition(*event.character));
  result.commentOnFailure = false;
  result.itemPicked = false;
  result.sendsCharacter = false;
  const bool menu = IsSceneMenu();
  const TKesObjRef game = GameObject();
  const bool hasItem = !event.usedItem.IsInvalid();
  // Menu scenes get only the Im types of a click, so no click there sets sendsCharacter.
  switch (event.clickType) {
    case kClickLeft:
      types.push_back(E::LeftMouseClickIm);
      if (!menu) {
        // The left-click types depend on the used item: with none they are command types, with a
        // picked item fixture types, and with an unpicked item combined command types.
        if (!hasItem)
          types.insert(types.end(), {E::CommandMouseClick, E::CommandMouseClickIm});
        else if (event.usedItemPicked)
          types.insert(types.end(),
                       {E::FixtureDropped, E::FixtureDroppedBoth, E::FixtureDroppedIm, E::FixtureDroppedImBoth});
        else
          types.insert(types.end(), {E::CombinedCommandMouseClick, E::ActionCommandBoth, E::CombinedCommandMouseClickIm,
                                     E::ActionCommandImBoth});
        result.sendsCharacter = true;
        // A failed left click comments only when the character already stands at the object.
        result.commentOnFailure = result.characterThere;
        result.itemPicked = hasItem && event.usedItemPicked;
      }
      break;
    case kClickRight:
      if (!menu) {
        types.push_back(E::RightMouseClick);
        // Right, hold and middle clicks send the character only when the game's matching behaviour
        // setting is non-zero.
        result.sendsCharacter = game.GetInt(TGameXML::GameRightClickBehaviour) != 0;
      }
      types.push_back(E::RightMouseClickIm);
      break;
    case kClickLeftDouble:
      if (!menu) {
        types.push_back(E::LeftMouseDblClick);
        result.sendsCharacter = true;
      }
      types.push_back(E::LeftMouseDblClickIm);
      break;
    case kClickLeftHold:
      if (!menu) {
        types.push_back(E::LeftMouseHold);
        result.sendsCharacter = game.GetInt(TGameXML::GameLeftHoldBehaviour) != 0;
      }
      types.push_back(E::LeftMouseHoldIm);
      break;
    case kClickEnter: types.push_back(E::MouseEntersArea); break;
    case kClickLeave: types.push_back(E::MouseLeavesArea); break;
    case kClickMiddle:
      if (!menu) {
        types.push_back(E::MiddleMouseClick);
        result.sendsCharacter = game.GetInt(TGameXML::GameMiddleClickBehaviour) != 0;
      }
      types.push_back(E::MiddleMouseClickIm);
      break;
    // Wheel and hover types are added in menus too and never send the character.
    case kClickWheelUp: types.push_back(E::MouseWheelUp); break;
    case kClickWheelDown: types.push_back(E::MouseWheelDown); break;
    default: break;
  }
  // A standard command used without an item never comments, and nothing in a menu scene comments.
  if ((event.command.IsStandardCommand() && !hasItem) || menu) result.commentOnFailure = false;
}

// Actions are tried in their given order and, within an action, types in the order built, so an
// earlier type wins inside one action but never over an earlier action.
void TManagedObject::RunMatchingActions(const std::vector<TKesObjRef>& actions, const std::vector<int>& types,
                                        const TInteractionEvent& event, TExecutionResult& result) {
  result.executed = false;
  result.pending = false;
  for (const TKesObjRef& action : actions) {
    const int x = action.GetInt(TGameXML::ActionExecutionType);
    const TKesObjRef fixture = action.GetLink(TGameXML::ActionFixture);
    const TKesObjRef command = action.GetLink(TGameXML::ActionCommand);
    // any means the fixture is the any-object wildcard, and none means the action has no fixture;
    // plain command types need none, while combined and fixture types need the wildcard or the
    // used item.
    const bool any = fixture.IsAnyObject();
    const bool none = !any && fixture.IsInvalid();
    const bool fixtureFits = any || fixture == event.usedItem;
    // The action's command fits if it is a command button equal to the event's command, or if it
    // links through ButtonGroup to the event's command.
    const bool commandFits =
        (TTButton(command).IsCommand() && command == event.command) ||
        (!event.command.IsInvalid() && command.HasLinkTo(TGameXML::ButtonGroup, event.command));
    for (int t : types) {
      bool match = false;
      if (IsFixtureType(t)) {
        match = x == t && fixtureFits;
        // Only the both and other fixture forms record a wildcard match.
        if (match && t >= E::FixtureDroppedBoth && any) result.anyObjectFixture = true;
      } else if (t == E::CommandMouseClick) {
        match = x == E::ActionCommand && commandFits && none;
      } else if (t == E::CommandMouseClickIm) {
        match = x == E::ActionCommandIm && commandFits && none;
      } else if (t == E::CombinedCommandMouseClick) {
        match = x == E::ActionCommand && commandFits && fixtureFits;
      } else if (t == E::CombinedCommandMouseClickIm) {
        match = x == E::ActionCommandIm && commandFits && fixtureFits;
      } else if (t >= E::ActionCommandBoth && t <= E::ActionCommandImOther) {
        match = x == t && commandFits && fixtureFits;
        if (match && any) result.anyObjectFixture = true;
      } else {
        match = x == t;
      }
      if (!match) continue;
      result.matchedType = x;
      bool stop = true;
      // A match executes when the character is there or the type counts as immediate; otherwise a
      // specific fixture leaves the action pending, while a wildcard fixture keeps the search
      // going so a later action can still match.
      if (result.characterThere || IsImmediateExecutionType(t))
        result.executed = true;
      else if (!any)
        result.pending = true;
      else
        stop = false;  // through the any-object while the character is elsewhere: search on

      // For these Im types the character is set standing and turned to face the object when the
      // game enables alignment, even if the search then continues.
      const bool aligns = t == E::LeftMouseDblClickIm || t == E::LeftMouseHoldIm || t == E::RightMouseClickIm ||
                          t == E::CommandMouseClickIm || t == E::CombinedCommandMouseClickIm ||
                          t == E::FixtureDroppedIm || t == E::MiddleMouseClickIm;
      if (event.character && !m_offScene && aligns &&
          GameObject().GetBool(TGameXML::GameAlignCharacterOnImExecution)) {
        if (TWorldCharacters* characters = GetWorldCharacters()) characters->SetCharacterStanding(event.character);
        const TPoint from = event.character->GetPosition();
        const TPoint to = GetPosition();
        event.character->SetInt(TGameXML::CharacterDirection,
                                 GetDirectionAngle(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y)),
                                 TWriteMode::kNotifyOnChange);
      }
      // Only executed actions are started; a pending match is reported through result.pending
      // alone.
      if (result.executed) TGAction::AddRunningAction(action);
      if (stop) return;
    }
  }
}

// On failure the character either comments, unless the used item is received, or is sent to the
// object; the rest resets the command according to the game's command behaviour.
void TManagedObject::UpdateCommandState(const TInteractionEvent& event, const TExecutionResult& result) {
  const bool hasItem = !event.usedItem.IsInvalid();
  if (!result.executed) {
    if (result.commentOnFailure) {
      // Receiving the item is tried only for command type 2 or a picked item, and only when an
      // item is present; the comment plays when the item is not received.
      const bool received = (event.command.GetInt(TGameXML::ButtonCommandType) == 2 || result.itemPicked) &&
                            hasItem && ReceiveUsedItem(event);
      if (!received && event.character)
        if (TWorldCharacters* characters = GetWorldCharacters())
          characters->PlayCharacterComment(event.character, event.command);
    } else if (result.sendsCharacter && !result.characterThere && event.character) {
      SetDestinationObject(event.character, event.clickType);
    }
  }
  if (result.commandChanged) return;
  // Continues only after a success that sent the character or after a failure that commented.
  if (!((result.executed && result.sendsCharacter) || (!result.executed && result.commentOnFailure))) return;
  TKesObjRef game = GameObject();
  if (!event.usedItemPicked && hasItem) game.ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
  const int behaviour = game.GetInt(TGameXML::GameCommandBehaviour);
  // Behaviour 0 resets after success, and after failure unless an any-object fixture matched;
  // behaviour 2 resets only after success; any other value never resets.
  const bool reset = (result.executed && (behaviour == 0 || behaviour == 2)) ||
                     (!result.executed && !result.anyObjectFixture && behaviour == 0);
  if (!reset) return;
  // The command's parent holds the standard command, and relinking its active command with
  // notification lets listeners on that field see the change.
  TKesObjRef face = event.command.GetParent();
  face.AddLink(TGameXML::InterfaceActiveCommand, face.GetLink(TGameXML::InterfaceStandardCommand),
               TLinkNotify::kNotify);
  // A picked item is dropped only when the command was reset.
  if (event.usedItemPicked)
    if (TWorldInteraction* interaction = Interaction()) interaction->DropUsedItem(true);
}

// Uses exact point equality, so a character a single pixel off does not count as being there.
bool TManagedObject::IsCharacterAtPosition(const TKesObjRef& character) {
  return character.GetPoint(TGameXML::CharacterPosition) == GetPosition();
}

// Links the object as the character's destination with notification and stores the click type with
// the interaction state.
void TManagedObject::SetDestinationObject(TManagedObject* character, int clickType) {
  if (!character) return;
  character->AddLink(TGameXML::CharacterDestinationObject, *this, TLinkNotify::kNotify);
  if (TWorldInteraction* interaction = Interaction()) interaction->StoreDestinationEvent(clickType);
}

// ---- presentation ----

void TManagedObject::SetActive(bool active) {
  // The current animation is hidden only on an active-to-inactive transition, so deactivating
  // twice does nothing more.
  if (m_currentAnimation && m_active && !active) {
    TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = nullptr;
  }
  m_active = active;
}

void TManagedObject::Update() {
  TWorldDrawing* drawing = GetWorldServices().drawing;
  if (m_active) {
    // Fades advance only while the object is active, with linear interpolation over the duration,
    // and every change is stored through StoreVisibility.
    if (m_alpha != m_fadeTarget) {
      const int elapsed = m_fadeTimer.GetElapsed();
      if (elapsed >= m_fadeDuration)
        m_alpha = m_fadeTarget;
      else
        m_alpha = m_fadeStart + (m_fadeTarget - m_fadeStart) * static_cast<float>(elapsed) /
                                    static_cast<float>(m_fadeDuration);
      StoreVisibility();
    }
    if (drawing) {
      // An animation that cannot draw falls back to the still picture.
      if (m_currentAnimation && m_currentAnimation->IsDrawable())
        m_currentAnimation->Draw(m_alpha, m_tint, GetDirection());
      else if (m_currentPicture)
        drawing->DrawPicture(m_currentPicture, m_alpha, m_tint);
      if (m_text) {
        // Stepping the text may end it and detach it from this object.
        m_text->Update();
        if (m_text) m_text->Draw(m_alpha);
      }
    }
  }
  // Extra animations draw even when the object is inactive, at full alpha and with direction -1.
  if (drawing)
    for (TGAnimation* animation : m_otherAnimations)
      if (animation->IsDrawable()) animation->Draw(1.0f, m_tint, -1);
}

// Does nothing without a drawing service.
void TManagedObject::FreePictures() {
  TWorldDrawing* drawing = GetWorldServices().drawing;
  if (!drawing) return;
  if (m_currentPicture) drawing->ReleasePicture(m_currentPicture);
  if (m_currentAnimation) m_currentAnimation->ReleaseFrames();
}

// An animation whose definition is the object's own ObjectAnimation link replaces the current one
// and hides the previous one; any other animation is added once to the extra list.
void TManagedObject::SetCurrentAnimation(TGAnimation* animation) {
  if (!animation) return;
  const TKesObjRef definition = animation->GetAnimation();
  if (!definition.IsInvalid() && definition == GetLink(TGameXML::ObjectAnimation)) {
    if (m_currentAnimation && m_currentAnimation != animation) TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = animation;
    return;
  }
  if (std::find(m_otherAnimations.begin(), m_otherAnimations.end(), animation) == m_otherAnimations.end())
    m_otherAnimations.push_back(animation);
}

void TManagedObject::HideAllAnimations() {
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  // Extra animations are hidden with a null owner, while the current one is hidden for this
  // object.
  for (TGAnimation* animation : m_otherAnimations) TGAnimation::HideAnimation(animation, nullptr);
  m_otherAnimations.clear();
}

bool TManagedObject::IsCurrentAnimationMoving() {
  if (!m_currentAnimation) return false;
  return m_currentAnimation->GetAnimation().GetBool(TGameXML::AnimationMove);
}

void TManagedObject::SetPolygon(const std::vector<TPoint>& points) {
  m_polygons.clear();
  // A border that fails to split logs a warning, but the bounds are still recomputed from whatever
  // polygons resulted.
  if (!SplitPolygons(points, m_polygons))
    KES_LOG_WARNING("Illegal polygon border for object '%s' (id: %d)", TKesObjRef::GetName(), GetId().GetIndex());
  m_bounds = GetPolygonsBounds(m_polygons);
}

// Checks activity and the half-open bounding box before the polygon test.
bool TManagedObject::ContainsPoint(const TPoint& point) {
  if (!m_active) return false;
  if (point.x < m_bounds.x || point.x >= m_bounds.x + m_bounds.width || point.y < m_bounds.y ||
      point.y >= m_bounds.y + m_bounds.height)
    return false;
  return PolygonsContainPoint(point, m_polygons);
}

// Sets the owner link on both sides so the text and this object refer to each other.
void TManagedObject::SetText(TGText* text) {
  m_text = text;
  if (text) text->SetOwner(this);
}

void TManagedObject::SetVisibilityFade(int targetPercent, int duration) {
  m_fadeStart = m_alpha;
  // Targets are clamped to 0..100, so 150 becomes alpha 1.0; a zero duration applies the target at
  // once and stores it only when it changed.
  m_fadeTarget = static_cast<float>(std::clamp(targetPercent, 0, 100)) / 100.0f;
  m_fadeDuration = duration;
  if (duration == 0 && m_fadeTarget != m_alpha) {
    m_alpha = m_fadeTarget;
    StoreVisibility();
  }
  m_fadeTimer.Start();
}

// Orders by ascending draw-order Y, usable as a sort predicate.
bool CompareDrawOrder(TManagedObject* a, TManagedObject* b) { return a->GetDrawOrderY() < b->GetDrawOrderY(); }

// The game control's input: keys, text input and controller events from the main loop, mouse
// moves, clicks and holding from the master control. Each event goes to the first of the console,
// the scripts' key handlers, the cut-scene skip, the dialog box, the game-wide actions, the
// interaction state or a walk of the current character that takes it.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/VectorMatrix.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/Scene.h"

namespace {

// Only a key-down of this code skips a running cut-scene; any other key during a cut-scene is
// restricted like a hidden cursor.
constexpr int kEscape = 27;

// The first key action bound to the key code for the event kind; null when none.
const KeyActionEntry* FindKeyAction(const std::vector<KeyActionEntry>& actions, int keyCode, KeyEventType kind) {
  // The scan is linear and the first match wins, so a later entry with the same code and kind
  // never runs. The pointer stays valid only while m_keyActions is unchanged.
  for (const KeyActionEntry& entry : actions)
    if (entry.keyCode == keyCode && entry.kind == kind) return &entry;
  return nullptr;
}

// A current text is shown and it is active.
bool ShownTextIsActive(const TKesObjRef& game) {
  // An unset link gives false without reading the active flag.
  const TKesObjRef text = game.GetLink(TGameXML::GameCurrentText);
  return !text.IsInvalid() && text.GetBool(TGameXML::TextActive);
}

void StartAction(const TKesObjRef& action) {
  // Invalid links are ignored, so callers pass unset game links without checking them.
  if (!action.IsInvalid()) TGAction::AddRunningAction(action);
}

}  // namespace

int TGameControl::GetControllerKeyCode(int button) {
  // Buttons 0 to 14 become codes 1000001 to 1000015, so button 3 gives 1000004. Any other button
  // gives -1.
  return button >= 0 && button <= 14 ? 1000001 + button : -1;
}

std::wstring TGameControl::GetControllerAxisName(int axis) {
  static const wchar_t* const kNames[] = {L"LEFTX", L"LEFTY", L"RIGHTX", L"RIGHTY", L"TRIGGERLEFT", L"TRIGGERRIGHT"};
  // Any other axis gives an empty name, which OnControllerAxis drops.
  return axis >= 0 && axis <= 5 ? kNames[axis] : L"";
}

bool TGameControl::IsCursorShown() {
  TCursorControl* cursor = GetCursorControl();
  // A missing cursor control counts as hidden.
  return cursor && cursor->IsVisible();
}

TPoint TGameControl::SceneMousePosition(const TPoint& position) {
  // Without a hook or a Lua state the window position is used as the scene position. A failed call
  // also returns the window position. A call that succeeds but answers with something other than a
  // point gives (-1,-1).
  if (m_scenePositionHook.empty() || !LuaGetState()) return position;
  TArgValue argument, result;
  argument.SetPoint(position);
  result.SetPoint(TPoint{-1, -1});  // stays when the hook answers something else
  if (!LuaExecuteFunction(m_scenePositionHook, TArgValueList{&argument}, TArgValueList{&result})) return position;
  return result.GetType() == eArgPoint ? result.GetPoint() : TPoint{-1, -1};
}

// ---- keys and controllers ----

void TGameControl::OnKeyEvent(KeyEventType kind, const std::wstring& text, int keyCode, int modifiers) {
  // While scenes switch every key and controller event is dropped, even for the console.
  if (m_scenes.IsSwitching()) return;
  if (m_console.HandleKey(kind, text, keyCode, modifiers)) return;
  if (LuaGetState()) {
    // A handler may register or unregister handlers: the ones registered when the event came run.
    const std::vector<std::wstring> handlers = GetKeyEventHandlers();
    const std::wstring name =
        kind == eEvtKeyTextInput || kind == eEvtControllerAxis ? text : FromUtf8(SDL_GetKeyName(keyCode));
    for (const std::wstring& handler : handlers) {
      TArgValue k, t, d, m, handled;
      k.SetInt(kind);
      t.SetString(name);
      d.SetInt(keyCode);
      // For controller events this slot holds the controller index passed by the controller
      // handlers.
      m.SetInt(modifiers & 0xFFFF);
      handled.SetBool(false);
      // A handler that fails or answers false lets the next handler try. The first one that
      // answers true ends the event.
      if (LuaExecuteFunction(handler, TArgValueList{&k, &t, &d, &m}, TArgValueList{&handled}) && handled.GetBool())
        return;
    }
  }
  if (!m_kestrune) return;
  const TKesObjRef game = m_kestrune->GetGameObject();
  // A hidden cursor restricts keys just as a running cut-scene does.
  bool restricted = game.GetBool(TGameXML::GameHideCursor);
  if (!game.GetLink(TGameXML::GameCutsceneAction).IsInvalid()) {
    if (keyCode == kEscape && kind == eEvtKeyDown) {
      TGAction::SkipCutscene();
      return;
    }
    restricted = true;
  }
  if (!restricted) {
    RunKeyAction(kind, text, keyCode, modifiers);
    return;
  }
  // While a cut-scene runs or the cursor is hidden only the actions that skip texts may run.
  if (!game.GetBool(TGameXML::GameAlwaysAllowSkipText)) return;
  // Only an entry marked skipsText runs here, and only while an active text is shown.
  const KeyActionEntry* entry = FindKeyAction(m_keyActions, keyCode, kind);
  if (entry && entry->skipsText && ShownTextIsActive(game)) StartAction(entry->action);
}

void TGameControl::RunKeyAction(KeyEventType kind, const std::wstring&, int keyCode, int) {
  // The text and the modifiers are ignored; the key code and the kind select the entry.
  const KeyActionEntry* entry = FindKeyAction(m_keyActions, keyCode, kind);
  if (!entry || !m_kestrune) return;
  // Text-skipping actions always run. The others are held back while an active text is shown, and
  // during a dialog unless the game allows actions then.
  if (!entry->skipsText) {
    const TKesObjRef game = m_kestrune->GetGameObject();
    if (!GetRunningDialog().IsInvalid() && !game.GetBool(TGameXML::GameExecuteActionsDuringDialog)) return;
    if (ShownTextIsActive(game)) return;
  }
  StartAction(entry->action);
}

void TGameControl::OnControllerButtonDown(int button, int controller) {
  // The controller index travels in the modifiers argument of OnKeyEvent.
  OnKeyEvent(eEvtControllerKeyDown, std::wstring(), GetControllerKeyCode(button), controller);
}

void TGameControl::OnControllerButtonUp(int button, int controller) {
  OnKeyEvent(eEvtControllerKeyUp, std::wstring(), GetControllerKeyCode(button), controller);
}

void TGameControl::OnControllerAxis(int axis, int value, int controller) {
  const std::wstring name = GetControllerAxisName(axis);
  if (name.empty()) return;
  // The stick or trigger value, as a percent, travels in the key-code argument of OnKeyEvent.
  OnKeyEvent(eEvtControllerAxis, name, TGameController::AxisToPercent(value), controller);
}

// ---- the mouse ----

void TGameControl::OnMouseMove(const TPoint& position) {
  // The hook runs on every move, even when the cursor is hidden.
  const TPoint scenePosition = SceneMousePosition(position);
  // The cursor follows the window position, not the scene position.
  if (TCursorControl* cursor = GetCursorControl()) cursor->SetPosition(position.x, position.y);
  if (!IsCursorShown()) return;
  if (!GetRunningDialog().IsInvalid()) {
    UpdateDialogHover(position);
    return;
  }
  // Both positions are kept only while the cursor is shown and no dialog runs.
  m_lastScenePosition = scenePosition;
  m_lastMousePosition = position;
  // Moving the list out keeps the interfaces of the last move; clear() then guarantees an empty
  // list.
  const std::vector<TGInterface*> previous = std::move(m_interfacesUnderCursor);
  m_interfacesUnderCursor.clear();

  TGScene* scene = m_scenes.GetCurrentScene();
  if (scene && scene->IsInvalid()) scene = nullptr;
  const TKesObjRef game = m_kestrune ? m_kestrune->GetGameObject() : TKesObjRef();
  const bool hidden = !game.IsInvalid() && (game.GetBool(TGameXML::GameHideInterfaces) ||
                                            (game.GetBool(TGameXML::GameAutoHideInterfacesInMenu) && scene &&
                                             scene->IsMenu()));
  if (!hidden) {
    for (TGInterface* face : m_shownInterfaces) {
      if (!face->ContainsPoint(position)) continue;
      // Only the first interface under the cursor, in m_shownInterfaces order, picks the current
      // object; later ones are only recorded.
      if (m_interfacesUnderCursor.empty()) m_interactionState.SetCurrentObject(face->GetObjectAtPoint(position));
      m_interfacesUnderCursor.push_back(face);
    }
  }
  // With no interface hit, the scene's object at the scene position is current, filtered by the
  // interaction state. Without a scene no object is current.
  if (m_interfacesUnderCursor.empty())
    m_interactionState.SetCurrentObject(scene ? scene->GetObjectAtPoint(scenePosition, m_interactionState.GetHitFilter())
                                              : nullptr);
  // Each interface under the cursor last time but not now starts its leave action.
  for (TGInterface* face : previous) {
    if (std::find(m_interfacesUnderCursor.begin(), m_interfacesUnderCursor.end(), face) != m_interfacesUnderCursor.end())
      continue;
    StartAction(face->GetLink(TGameXML::InterfaceLeaveAction));
  }
}

void TGameControl::OnMouseClick(const TPoint& position, int code) {
  if (!IsCursorShown()) {
    // With a hidden cursor a left release or double-click only skips the current text.
    if (code == eEvtMouseLeftButtonUp || code == eEvtMouseLeftButtonDoubleClick) SkipCurrentText();
    return;
  }
  if (!GetRunningDialog().IsInvalid()) {
    if (code == eEvtMouseLeftButtonDoubleClick || code == eEvtMouseLeftButtonUp) SelectDialogPart(position);
    else if (code == eEvtMouseWheelUp || code == eEvtMouseWheelDown) ScrollDialog(code);
    return;
  }
  if (!m_kestrune) return;
  const TKesObjRef game = m_kestrune->GetGameObject();
  // No interaction while the current character plays a blocking animation.
  const int lock = game.GetInt(TGameXML::GameDisableInteractionDuringAnim);
  const int animState = m_currentCharacter ? m_currentCharacter->GetInt(TGameXML::CharacterAnimState) : kAnimNone;
  // Lock 2 blocks clicks during character and random animations, lock 1 only during character
  // animations, and any other value blocks nothing.
  if ((lock == 2 && (animState == kAnimCharacter || animState == kAnimRandom)) ||
      (lock == 1 && animState == kAnimCharacter))
    return;

  bool walk = false;
  switch (code) {
    case eEvtMouseLeftButtonDoubleClick:
      StartAction(game.GetLink(TGameXML::GameLeftDblClickAction));
      walk = true;
      break;
    case eEvtMouseLeftButtonUp:
      StartAction(game.GetLink(TGameXML::GameLeftClickAction));
      walk = true;
      break;
    case eEvtMouseLeftButtonHold:
      StartAction(game.GetLink(TGameXML::GameLeftHoldAction));
      // A hold walks only when its behaviour is 1.
      walk = game.GetInt(TGameXML::GameLeftHoldBehaviour) == 1;
      break;
    case eEvtMouseRightButtonUp:
      // With an item in hand the right button puts it away instead.
      if (GetCursorControl() && GetCursorControl()->HasItemCursor())
        m_interactionState.DropUsedItem(true);
      else
        StartAction(game.GetLink(TGameXML::GameRightClickAction));
      walk = game.GetInt(TGameXML::GameRightClickBehaviour) == 1;
      break;
    case eEvtMouseMiddleButtonUp:
      StartAction(game.GetLink(TGameXML::GameMiddleClickAction));
      walk = game.GetInt(TGameXML::GameMiddleClickBehaviour) == 1;
      break;
    case eEvtMouseWheelUp:
    case eEvtMouseWheelDown:
      StartAction(game.GetLink(code == eEvtMouseWheelUp ? TGameXML::GameMouseWheelUpAction
                                                          : TGameXML::GameMouseWheelDownAction));
      // Wheel events click the current object and stop here: no walk, no savegame selection.
      m_interactionState.ClickCurrentObject(MouseEventToClickType(code));
      return;
    default:
      break;
  }
  // The right and middle buttons reach the object under the cursor once, in the click below (not
  // also right after their game-wide action).

  TPoint target = SceneMousePosition(position);
  TGScene* scene = m_scenes.GetCurrentScene();
  if (scene && scene->IsInvalid()) scene = nullptr;
  // In a menu, the savegame at the scene point is selected before any click.
  if (scene && scene->IsMenu()) scene->SelectSavegameAtPoint(target);
  float matrix[9];
  // When the scripts hold invMatrix1, the point is mapped as (x, y, 1) through that 3x3 matrix and
  // truncated. The third result component is ignored.
  if (m_scripting.GetMatrix("invMatrix1", matrix)) {
    TMatrix3 inverse;
    std::copy(matrix, matrix + 9, inverse.m);
    TVector3 out;
    TMatrix3::MultiplyVector(inverse, TVector3{static_cast<float>(target.x), static_cast<float>(target.y), 1.0f}, out);
    target = TPoint{static_cast<int>(out.x), static_cast<int>(out.y)};
  }
  // The current character walks only when it is in the scene shown now.
  const bool characterHere =
      m_currentCharacter && scene && m_currentCharacter->GetLink(TGameXML::CharacterScene) == GetCurrentSceneData();
  auto walkTo = [&] {
    m_currentCharacter->SetPoint(TGameXML::CharacterDestination, scene->ToContentPosition(target),
                                 TWriteMode::kNotifyOnChange);
  };
  // An empty spot clicked with a walking button sends the character there before the click is
  // handed on.
  if (m_interactionState.GetCurrentManagedObject() == nullptr && m_interfacesUnderCursor.empty() && walk &&
      characterHere)
    walkTo();
  const int clickType = MouseEventToClickType(code);
  // An interface under the cursor takes the click. Otherwise a walk click sets the destination,
  // and any other click goes to the current object.
  if (!m_interfacesUnderCursor.empty()) {
    m_interactionState.ClickCurrentObject(clickType);
  } else if (m_interactionState.IsWalkClick()) {
    if (characterHere) walkTo();
  } else {
    m_interactionState.ClickCurrentObject(clickType);
  }
}

void TGameControl::OnMouseHolding(const TPoint&) {
  // Holding starts the game-wide holding action only while the cursor is shown.
  if (!IsCursorShown() || !m_kestrune) return;
  StartAction(m_kestrune->GetGameObject().GetLink(TGameXML::GameLeftHoldingAction));
}

// ---- the left stick ----

void TGameControl::WalkCurrentCharacterByStick() {
  // The stick walks no one while a cut-scene runs.
  if (!m_kestrune || !m_kestrune->GetGameObject().GetLink(TGameXML::GameCutsceneAction).IsInvalid()) return;
  const TPoint axes = TGameController::GetCharacterMoveAxes();
  // A centred stick acts only once after a stop mark, with direction (0,0), which clears the mark.
  if (axes.x == 0 && axes.y == 0 && !TGameController::HasStopMark()) return;
  // The stick's direction with length 100.
  const double length = std::sqrt(static_cast<double>(axes.x) * axes.x + static_cast<double>(axes.y) * axes.y);
  // Axes (30,40) have length 50, so the direction becomes (60,80), truncated toward zero.
  const int nx = length == 0.0 ? 0 : static_cast<int>(axes.x / (length / 100.0));
  const int ny = length == 0.0 ? 0 : static_cast<int>(axes.y / (length / 100.0));
  // The stop mark clears even when there is no current character.
  TGameController::ClearStopMark();
  TGCharacter* character = m_currentCharacter;
  if (!character) return;
  const int speed = character->GetLink(TGameXML::CharacterCurrentOutfit).GetInt(TGameXML::OutfitCharacterSpeed);
  const TPoint target = StickWalkTarget(TPoint{nx, ny}, character->GetPoint(TGameXML::CharacterPosition), speed,
                                        character->GetFloat(TGameXML::CharacterSize));
  character->SetControllerWalk(true);
  character->SetDestination(target, false, true, true);
}

TPoint TGameControl::StickWalkTarget(const TPoint& direction, const TPoint& position, int speed, float size) {
  auto step = [&](int axis, int from) {
    // speed*axis is an int product before scaling. Speed 5000, axis 100 and size 1.0 give
    // 500000*0.03/30/100 = 5, so the target lies 5 units from the position.
    const float scaled = static_cast<float>(speed * axis) * size;
    return static_cast<int>(static_cast<double>(scaled) * 0.03 / 30.0 / 100.0 + from);
  };
  return TPoint{step(direction.x, position.x), step(direction.y, position.y)};
}

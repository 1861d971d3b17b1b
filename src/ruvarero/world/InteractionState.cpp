/*
 * Tracks the object under the cursor and the saved object as raw, non-owned pointers, and mirrors
 * them into the game object's GameCurrentObject and GameSavedObject links. The used item and its
 * picked flag live only in the game object, with the cursor image kept in step. Clicks go out as
 * TInteractionEvent values built from the game object's active command and used item. A walk's
 * click is copied into the Destination fields by StoreDestinationEvent and replayed by
 * ExecuteDestinationEvent when the character arrives. ForgetObject drops either pointer that
 * matches a given object.
 */
#include "ruvarero/world/InteractionState.h"

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TextLanguage.h"
#include "kstables/TypedHandles.h"
#include "ruvarero/world/Scene.h"

namespace {

// An empty reference when there is no game control or database.
TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

TWorldCursorControl* Cursor() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetCursorControl() : nullptr;
}

// The current character when it stands on the shown scene, else null.
TManagedObject* CharacterOnScene() {
  TWorldGameControl* control = GetWorldGameControl();
  if (!control) return nullptr;
  TManagedObject* character = control->GetCurrentCharacter();
  if (!character) return nullptr;
  const TKesObjRef scene = control->GetCurrentSceneData();
  return !scene.IsInvalid() && character->GetLink(TGameXML::CharacterScene) == scene ? character : nullptr;
}

// Null and objects without data both count as having no data.
bool HasData(const TManagedObject* object) { return object && !object->IsInvalid(); }

}  // namespace

// Enter and leave events pass false here, so they carry no used item or command.
TInteractionEvent TInteractionState::MakeEvent(int clickType, bool withInteraction) const {
  TInteractionEvent event;
  event.clickType = clickType;
  event.character = CharacterOnScene();
  if (withInteraction) {
    const TKesObjRef game = GameObject();
    event.usedItem = TTObject(game.GetLink(TGameXML::GameUsedItem));
    event.usedItemPicked = game.GetBool(TGameXML::GameUsedItemPicked);
    event.command = TTButton(game.GetLink(TGameXML::GameActiveCommand));
  }
  return event;
}

// ---- the current and the saved object ----

void TInteractionState::SetCurrentObject(TManagedObject* object) {
  // The same pointer again sends no leave and enter pair.
  if (object == m_current) return;
  // Leave goes out only while the old object is still attached to a database.
  if (m_current && m_current->GetKestrune()) m_current->ExecuteCommand(MakeEvent(kClickLeave, false));
  if (object) object->ExecuteCommand(MakeEvent(kClickEnter, false));
  m_current = object;
  TKesObjRef game = GameObject();
  // An object without data still becomes current, but the game object's link is cleared.
  if (!HasData(object))
    game.ClearLink(TGameXML::GameCurrentObject, TLinkNotify::kNotify);
  else
    game.AddLink(TGameXML::GameCurrentObject, *object, TLinkNotify::kNotify);
}

TKesObjRef TInteractionState::GetCurrentObject() const {
  return m_current ? TKesObjRef(*m_current) : TKesObjRef();
}

void TInteractionState::ClickCurrentObject(int clickType) {
  if (m_current) m_current->ExecuteCommand(MakeEvent(clickType, true));
}

bool TInteractionState::HasCurrentTarget() const {
  if (!m_current) return false;
  // A button with ButtonType 0 is not a target.
  return !(m_current->GetId().GetTable() == eButtons && m_current->GetInt(TGameXML::ButtonType) == 0);
}

bool TInteractionState::IsCurrentObjectEmpty() const { return !HasData(m_current); }

bool TInteractionState::IsWalkClick() const {
  // A walk click needs a walkable object, a standard command and no picked item.
  if (!m_current || !m_current->IsWalkable()) return false;
  const TKesObjRef game = GameObject();
  return TTButton(game.GetLink(TGameXML::GameActiveCommand)).IsStandardCommand() &&
         !game.GetBool(TGameXML::GameUsedItemPicked);
}

TKesObjRef TInteractionState::GetCurrentObjectReference() const {
  // With nothing current, this returns the database's null object rather than an empty reference.
  if (m_current) return *m_current;
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetNullObject() : TKesObjRef();
}

void TInteractionState::ClearCurrentObject() {
  // Sends no leave event.
  m_current = nullptr;
  GameObject().ClearLink(TGameXML::GameCurrentObject, TLinkNotify::kNotify);
}

void TInteractionState::SaveCurrentObject() {
  m_saved = m_current;
  TKesObjRef game = GameObject();
  if (m_current)
    game.AddLink(TGameXML::GameSavedObject, *m_current, TLinkNotify::kQuiet);
  else
    game.ClearLink(TGameXML::GameSavedObject, TLinkNotify::kQuiet);
}

void TInteractionState::UpdateSavedObject() {
  const TKesObjRef saved = GameObject().GetLink(TGameXML::GameSavedObject);
  TWorldGameControl* control = GetWorldGameControl();
  // Rebuilds the pointer from the link, e.g. after a load. It is null when there is no link, no
  // control, or no such managed object.
  m_saved = saved.IsInvalid() || !control ? nullptr : control->FindManagedObject(saved);
}

void TInteractionState::RestoreSavedObject() {
  // Leave is sent only when the saved object differs by data from the current one. The restored
  // object then receives a left click.
  if (m_current && (!m_saved || *m_saved != *m_current)) m_current->ExecuteCommand(MakeEvent(kClickLeave, false));
  m_current = m_saved;
  TKesObjRef game = GameObject();
  if (HasData(m_saved))
    game.AddLink(TGameXML::GameCurrentObject, *m_saved, TLinkNotify::kNotify);
  else
    game.ClearLink(TGameXML::GameCurrentObject, TLinkNotify::kNotify);
  ClickCurrentObject(kClickLeft);
}

void TInteractionState::ForgetObject(const TKesObjRef& object) {
  TKesObjRef game = GameObject();
  // Compared by data object, so any wrapper of the same data matches.
  if (m_saved && *m_saved == object) {
    m_saved = nullptr;
    game.ClearLink(TGameXML::GameSavedObject, TLinkNotify::kNotify);
  }
  if (m_current && *m_current == object) {
    m_current = nullptr;
    game.ClearLink(TGameXML::GameCurrentObject, TLinkNotify::kNotify);
  }
}

void TInteractionState::ResetForScene() {
  // Sends no leave event and clears the used item and the saved link.
  ClearCurrentObject();
  ClearUsedItem();
  m_saved = nullptr;
  GameObject().ClearLink(TGameXML::GameSavedObject, TLinkNotify::kQuiet);
  DropUsedItem(true);
}

// ---- the used item ----

void TInteractionState::SetUsedItem(const TKesObjRef& item, bool picked) {
  TKesObjRef game = GameObject();
  if (item.IsInvalid())
    game.ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
  else
    game.AddLink(TGameXML::GameUsedItem, item, TLinkNotify::kNotify);
  // A picked flag with an empty item is stored as false.
  game.SetBool(TGameXML::GameUsedItemPicked, picked && !item.IsInvalid(), TWriteMode::kNotifyOnChange);
  if (TWorldCursorControl* cursor = Cursor()) {
    if (picked)
      cursor->SetItemCursor(item);
    else
      cursor->RemoveItemCursor();
  }
}

void TInteractionState::ClearUsedItem() {
  TKesObjRef game = GameObject();
  game.ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
  if (TWorldCursorControl* cursor = Cursor()) cursor->RemoveItemCursor();
  game.SetBool(TGameXML::GameUsedItemPicked, false, TWriteMode::kNotifyOnChange);
}

void TInteractionState::DropUsedItem(bool onlyIfPicked) {
  TKesObjRef game = GameObject();
  const bool picked = game.GetBool(TGameXML::GameUsedItemPicked);
  // With onlyIfPicked, an item that is used but not picked stays set; the cursor and the flag
  // change only when it was picked.
  if (!onlyIfPicked || picked) game.ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
  if (picked) {
    if (TWorldCursorControl* cursor = Cursor()) cursor->RemoveItemCursor();
    game.SetBool(TGameXML::GameUsedItemPicked, false, TWriteMode::kNotifyOnChange);
  }
}

void TInteractionState::ClearUsedItemIfEqual(const TKesObjRef& item) {
  TKesObjRef game = GameObject();
  // Does nothing unless item is the current used item.
  if (game.GetLink(TGameXML::GameUsedItem) != item) return;
  game.ClearLink(TGameXML::GameUsedItem, TLinkNotify::kNotify);
  if (game.GetBool(TGameXML::GameUsedItemPicked)) {
    if (TWorldCursorControl* cursor = Cursor()) cursor->RemoveItemCursor();
    game.SetBool(TGameXML::GameUsedItemPicked, false, TWriteMode::kNotifyOnChange);
  }
}

// ---- walking to an object ----

void TInteractionState::StoreDestinationEvent(int clickType) {
  // Snapshots the command, item, picked flag and click type at click time, so the replay on
  // arrival is unaffected by later changes.
  TKesObjRef game = GameObject();
  const TKesObjRef command = game.GetLink(TGameXML::GameActiveCommand);
  const TKesObjRef item = game.GetLink(TGameXML::GameUsedItem);
  if (command.IsInvalid())
    game.ClearLink(TGameXML::GameDestinationCommand, TLinkNotify::kNotify);
  else
    game.AddLink(TGameXML::GameDestinationCommand, command, TLinkNotify::kNotify);
  if (item.IsInvalid())
    game.ClearLink(TGameXML::GameDestinationItem, TLinkNotify::kNotify);
  else
    game.AddLink(TGameXML::GameDestinationItem, item, TLinkNotify::kNotify);
  game.SetBool(TGameXML::GameDestinationItemPicked, game.GetBool(TGameXML::GameUsedItemPicked), TWriteMode::kSilent);
  game.SetInt(TGameXML::GameDestinationEvent, clickType, TWriteMode::kSilent);
}

bool TInteractionState::SendArrival(TManagedObject* character, const TKesObjRef& target) {
  TManagedObject* onScene = CharacterOnScene();
  // Only the current character, standing on the shown scene, triggers the event, and only for a
  // target found in the current scene.
  if (!onScene || onScene != character) return false;
  TWorldGameControl* control = GetWorldGameControl();
  TGScene* scene = control ? control->GetCurrentScene() : nullptr;
  TManagedObject* object = scene ? scene->FindObject(target) : nullptr;
  if (!object) return false;
  ExecuteDestinationEvent(object);
  return true;
}

void TInteractionState::OnCharacterArrived(TManagedObject* character, const TKesObjRef& target) {
  // Whether an event was sent is not needed here.
  SendArrival(character, target);
}

void TInteractionState::ExecuteDestinationEvent(TManagedObject* object) {
  if (!object) return;
  const TKesObjRef game = GameObject();
  TInteractionEvent event;
  event.usedItem = TTObject(game.GetLink(TGameXML::GameDestinationItem));
  event.usedItemPicked = game.GetBool(TGameXML::GameDestinationItemPicked);
  event.clickType = game.GetInt(TGameXML::GameDestinationEvent);
  event.command = TTButton(game.GetLink(TGameXML::GameDestinationCommand));
  event.character = CharacterOnScene();
  object->ExecuteCommand(event);
}

// ---- hit filter and action text ----

int TInteractionState::GetHitFilter() const {
  // No active command allows objects only. ButtonUse 0 allows objects and characters, 1 characters
  // and 2 objects. Uses 0 and 1 also exclude the current character unless
  // ButtonUseOnCurrentCharacter is set; for example, use 1 without the flag gives kHitCharacters
  // plus kHitExcludeCurrentCharacter.
  const TKesObjRef command = GameObject().GetLink(TGameXML::GameActiveCommand);
  if (command.IsInvalid()) return kHitObjects;
  // A ButtonUse outside 0..2 starts from nothing allowed.
  int filter = 0;
  const int use = command.GetInt(TGameXML::ButtonUse);
  switch (use) {
    case 0: filter = kHitObjects | kHitCharacters; break;
    case 1: filter = kHitCharacters; break;
    case 2: filter = kHitObjects; break;
    default: break;
  }
  if ((use == 0 || use == 1) && !command.GetBool(TGameXML::ButtonUseOnCurrentCharacter))
    filter |= kHitExcludeCurrentCharacter;
  return filter;
}

std::wstring TInteractionState::GetActionText() {
  TWorldGameControl* control = GetWorldGameControl();
  // A registered hook replaces the built text entirely; a failed call gives an empty text.
  if (!m_actionTextHook.empty()) {
    std::wstring text;
    TWorldScripting* scripting = GetWorldServices().scripting;
    TWorldInput* input = GetWorldInput();
    const TPoint mouse = input ? input->GetMousePosition() : TPoint{};
    if (scripting && scripting->CallStringFunction(ToUtf8(m_actionTextHook), mouse, text)) return text;
    return std::wstring();
  }
  // Menu scenes show no action text.
  if (control && control->GetCurrentSceneData().GetBool(TGameXML::SceneIsMenu)) return std::wstring();
  const TKesObjRef game = GameObject();
  const TKesObjRef command = game.GetLink(TGameXML::GameActiveCommand);
  std::wstring text;
  if (!command.IsInvalid()) {
    text = TTText(command.GetLink(TGameXML::ButtonName)).GetText();
    if (!text.empty()) text += L' ';
  }
  const TKesObjRef item = game.GetLink(TGameXML::GameUsedItem);
  if (!item.IsInvalid() && !command.IsInvalid()) {
    const std::wstring conjunction = TTText(command.GetLink(TGameXML::ButtonConjunction)).GetText();
    // The item phrase is added only when the command has a conjunction, giving "command item
    // conjunction object". The saved object's name is preferred over the current one's.
    if (!conjunction.empty()) text += TTText(item.GetLink(TGameXML::ObjectName)).GetText() + L' ' + conjunction + L' ';
  }
  if (HasData(m_saved))
    text += m_saved->GetDisplayName();
  else if (m_current)
    text += m_current->GetDisplayName();
  return text;
}

// Internal to the action parts: reading a part's fields, the game object, and the characters and
// scenes that a part names or implies.
#pragma once

#include <vector>

#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/actions/ActionTrace.h"
#include "ruvarero/world/Character.h"

namespace actionparts {

// The fields of one action part.
struct TPartFields {
  explicit TPartFields(const TKesObjRef& part)
      : link(part.GetLink(TGameXML::ActionPartLink)),
        altLink(part.GetLink(TGameXML::ActionPartAltLink)),
        path(part.GetPath(TGameXML::ActionPartPath)),
        number(part.GetInt(TGameXML::ActionPartInt)),
        altInt(part.GetInt(TGameXML::ActionPartAltInt)),
        altInt2(part.GetInt(TGameXML::ActionPartAltInt2)) {}
  TKesObjRef link;
  TKesObjRef altLink;
  std::filesystem::path path;
  int number;
  int altInt;
  int altInt2;
};

inline bool IsSet(const TKesObjRef& object) { return object.GetObject() != nullptr && !object.IsInvalid(); }

inline TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

// The character data object, or the current character's when it is empty.
inline TKesObjRef CharacterOrCurrent(const TKesObjRef& character) {
  if (IsSet(character)) return character;
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetCurrentCharacterData() : TKesObjRef();
}

// The scene data object, or the shown scene's when it is empty.
inline TKesObjRef SceneOrCurrent(const TKesObjRef& scene) {
  if (IsSet(scene)) return scene;
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetCurrentSceneData() : TKesObjRef();
}

// The run-time character of a Characters object; null when it has none.
inline TGCharacter* RunTimeCharacter(const TKesObjRef& character) {
  TWorldCharacters* characters = GetWorldCharacters();
  if (!characters || !IsSet(character)) return nullptr;
  return dynamic_cast<TGCharacter*>(characters->FindCharacter(character));
}

// A single link field set to the target, or cleared for an empty target.
inline void SetLinkField(TKesObjRef object, TFieldId field, const TKesObjRef& target, TLinkNotify notify) {
  if (IsSet(target))
    object.AddLink(field, target, notify);
  else
    object.ClearLink(field, notify);
}

// Linked objects in link order (sorted: stored order), each held by a reference.
inline std::vector<TKesObjRef> Links(const TKesObjRef& object, TFieldId field, bool sorted) {
  std::vector<TKesObjRef> out;
  TObjectList links;
  if (sorted)
    object.GetSortedLinks(field, links.objects);
  else
    object.GetLinks(field, 0, links.objects);
  for (TKestruneObject* linked : links.objects)
    if (linked) out.emplace_back(linked);
  return out;
}

// The name and data id of the running action, as the part messages show them.
inline const TUtf8String& ActionName(const THAction& action) { return action.GetActionDefinition().GetName(); }

}  // namespace actionparts

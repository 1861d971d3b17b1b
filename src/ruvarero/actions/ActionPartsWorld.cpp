// The action parts of scenes and views, characters, items and scene objects. Scene and character
// changes go to the scene control and the game control, or are only recorded in skip mode; the
// rest writes data fields, whose notifications reach the run-time scenes, characters and objects.
#include <cmath>

#include "kstables/TypedHandles.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/actions/ActionPartsSupport.h"
#include "ruvarero/animations/ObjectTween.h"
#include "ruvarero/world/Scene.h"

using namespace actionparts;

namespace {

enum : int {
  kChangeSceneToObject = 10,
  kChangeCharacter = 12,
  kWalkToObject = 31,
  kWaitForCharacter = 32,
  kShowScene = 46,
  kWalkToPoint = 47,
  kScrollToObject = 48,
  kScrollToPoint = 49,
  kCharacterToObject = 50,
  kOutfit = 51,
  kCommentSet = 52,
  kShowCharacterScene = 54,
  kTurn = 58,
  kSceneMusic = 59,
  kScrollWithCharacter = 60,
  kRemoveAllItems = 80,
  kHandOverItems = 81,
  kWalkSpeed = 82,
  kFollow = 85,
  kStopFollowing = 86,
  kStopCharacter = 87,
  kWalkingSound = 88,
  kCharacterFont = 89,
  kWalkToPoint2 = 96,
  kWalkToObject2 = 97,
  kCharacterActive = 98,
  kSaveCurrentObject = 99,
  kRestoreSavedObject = 100,
  kHighlight = 105,
  kForgetSavedObject = 106,
  kFadeObject = 111,
  kLightMap = 114,
  kBrightness = 115,
  kFadeCharacter = 116,
  kUsedItem = 117,
  kWalkToObjectPosition = 119,
  kAnimationIndex = 124,
  kHorizontalScrollRange = 126,
  kVerticalScrollRange = 127,
  kCharacterToPosition = 132,
  kWaySystem = 133,
  kItem = 150,
  kObjectHints = 153,
  kPreloadCharacter = 154,
  kWaitWhileSpeaking = 157,
  kMoveObjectBy = 158,
  kMoveObjectTo = 159,
};

TPoint Sum(const TPoint& a, const TPoint& b) { return TPoint{a.x + b.x, a.y + b.y}; }

// Half a length rounded down.
int HalfDown(int value) { return static_cast<int>(std::floor(value / 2.0)); }

// The direction from a character's position towards a point: 90 up, 270 down for a vertical
// line, else the angle of atan(-dy / dx) in degrees, truncated, moved into 0..359.
int DirectionTowards(const TPoint& from, const TPoint& to) {
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  if (dx == 0) return dy < 0 ? 90 : 270;
  int angle = static_cast<int>(std::atan(-static_cast<double>(dy) / dx) * 180.0 / M_PI);
  if (dx < 0)
    angle += 180;
  else if (dy >= 0)
    angle += 360;
  return angle;
}

// The scene-change parts do nothing while the scene control fades from one scene to another.
bool IsSceneFading(const THAction& action, int command) {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldSceneControl* scenes = control ? control->GetSceneControl() : nullptr;
  if (!scenes || !scenes->IsFading()) return false;
  const char* what = command == kChangeSceneToObject ? "Change scene"
                     : command == kShowScene        ? "Show scene"
                     : command == kShowCharacterScene ? "Show character"
                                                      : "Change character";
  KES_TRACE_ACTION_WARNING(
      "'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.", what,
      ActionName(action), action.GetDataId());
  return true;
}

void RecordScene(CutsceneSkipResult* result, const TKesObjRef& scene) {
  if (result) result->scene = scene;
}

// Walk parts: the character walks to the target (skip mode: stands there at once); the waiting
// form stays on the part while the character is not idle.
void Walk(THAction& action, const TKesObjRef& characterLink, const TPoint& target, bool waiting, bool skipMode,
          TActionPartOutcome& outcome) {
  TKesObjRef character = CharacterOrCurrent(characterLink);
  // Skip mode places the character also when the part had already sent it on its way.
  if (skipMode)
    character.SetPoint(TGameXML::CharacterPosition, target, TWriteMode::kNotifyOnChange);
  if (!action.GetBool(TGameXML::ActionActionPartStarted)) {
    if (!skipMode) character.SetPoint(TGameXML::CharacterDestination, target, TWriteMode::kNotifyOnChange);
    if (!waiting) return;
    action.SetBool(TGameXML::ActionActionPartStarted, true, TWriteMode::kNotifyOnChange);
  }
  TGCharacter* walker = RunTimeCharacter(character);
  if (!skipMode && walker && walker->IsNotIdle()) {
    outcome.wait = true;
    return;
  }
  action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
}

// An ObjectTween of ObjectOffset from its value to the end over the duration, linear both ways.
void TweenOffset(const TKesObjRef& object, const TPoint& end, int duration) {
  TWorldGameControl* control = GetWorldGameControl();
  if (!control || !IsSet(object)) return;
  const TPoint start = object.GetPoint(TGameXML::ObjectOffset);
  Tween x(start.x, end.x, duration, false, false, GetLinearEasing());
  Tween y(start.y, end.y, duration, false, false, GetLinearEasing());
  control->AddObjectTween(ObjectTween(x, y, object, TGameXML::ObjectOffset));
}

// Target visibility of a fade part: the value AltLink's ValueInt when set, else Int.
int FadeTarget(const TPartFields& f) { return IsSet(f.altLink) ? f.altLink.GetInt(TGameXML::ValueInt) : f.number; }

}  // namespace

bool TActionParts::ExecuteWorldPart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                                    CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldSceneControl* scenes = control ? control->GetSceneControl() : nullptr;
  TWorldInteraction* interaction = control ? control->GetInteractionState() : nullptr;
  TGScene* shown = control ? control->GetCurrentScene() : nullptr;
  TKesObjRef game = GameObject();
  const TPartFields f(part);

  switch (command) {
    // ---- scenes and views ----
    case kChangeSceneToObject: {
      if (IsSceneFading(action, command)) return true;
      const TKesObjRef character = CharacterOrCurrent(f.altLink);
      if (skipMode) {
        RecordScene(result, f.link.GetParent());
        const int direction = f.altInt == -1 ? f.link.GetInt(TGameXML::ObjectDirection) : f.altInt;
        if (shown) shown->SetCharacterToObject(RunTimeCharacter(character), f.link, direction);
      } else if (scenes) {
        scenes->ChangeSceneToObject(character, f.link, f.number != 0, f.altInt);
      }
      action.SetStopped(false);
      return true;
    }
    case kChangeCharacter: {
      if (IsSceneFading(action, command)) return true;
      const TKesObjRef character = CharacterOrCurrent(f.link);
      if (skipMode) {
        if (result) {
          result->character = character;
          result->scene = character.GetLink(TGameXML::CharacterScene);
        }
      } else if (control && control->HasNoTextOrDialog()) {
        control->ChangeCurrentCharacter(character, f.number != 0, TKesObjRef());
      }
      return true;
    }
    case kShowScene: {
      if (IsSceneFading(action, command)) return true;
      const TKesObjRef scene = SceneOrCurrent(f.link);
      if (skipMode)
        RecordScene(result, scene);
      else if (scenes)
        scenes->ChangeScene(scene, f.number != 0);
      action.SetStopped(false);
      return true;
    }
    case kShowCharacterScene: {
      if (IsSceneFading(action, command)) return true;
      const TKesObjRef scene = CharacterOrCurrent(f.link).GetLink(TGameXML::CharacterScene);
      if (skipMode)
        RecordScene(result, scene);
      else if (scenes)
        scenes->ChangeScene(scene, f.number != 0);
      return true;
    }
    case kScrollToObject: {
      const TPoint position = f.link.GetPoint(TGameXML::ObjectPosition);
      const TPoint view = shown ? shown->GetViewSize() : TPoint{};
      game.SetPoint(TGameXML::GameScrollToPoint, TPoint{position.x - HalfDown(view.x), position.y - HalfDown(view.y)},
                    TWriteMode::kAlways);
      return true;
    }
    case kScrollToPoint:
      game.SetPoint(TGameXML::GameScrollToPoint, TPoint{f.number, f.altInt}, TWriteMode::kAlways);
      return true;
    case kSceneMusic: {
      TKesObjRef scene = SceneOrCurrent(f.link);
      scene.SetInt(TGameXML::SceneMusicVolume, f.number, TWriteMode::kSilent);
      scene.SetInt(TGameXML::SceneMusicBalance, f.altInt, TWriteMode::kSilent);
      if (!skipMode) {
        scene.SetPath(TGameXML::SceneBackgroundMusic, f.path, TWriteMode::kNotifyOnChange);
        return true;
      }
      if (result && IsSet(scene) && scene.GetPath(TGameXML::SceneBackgroundMusic) != f.path) {
        bool listed = false;
        for (const TKesObjRef& s : result->musicScenes) listed = listed || s == scene;
        if (!listed) result->musicScenes.push_back(scene);
      }
      scene.SetPath(TGameXML::SceneBackgroundMusic, f.path, TWriteMode::kSilent);
      return true;
    }
    case kScrollWithCharacter:
      game.SetBool(TGameXML::GameScrollCenterCharacter, f.number == 0, TWriteMode::kNotifyOnChange);
      SetLinkField(game, TGameXML::GameScrollCharacter, CharacterOrCurrent(f.link), TLinkNotify::kNotify);
      return true;
    case kLightMap:
      SceneOrCurrent(f.link).SetPath(TGameXML::SceneLightMap, f.path, TWriteMode::kNotifyOnChange);
      return true;
    case kBrightness:
      SceneOrCurrent(f.link).SetInt(TGameXML::SceneBrightness, f.number, TWriteMode::kNotifyOnChange);
      return true;
    case kHorizontalScrollRange:
    case kVerticalScrollRange: {
      TKesObjRef scene = SceneOrCurrent(f.link);
      TRect area = scene.GetRect(TGameXML::SceneScrollableArea);
      if (command == kHorizontalScrollRange) {
        area.x = f.number;
        area.width = static_cast<int>(static_cast<int64_t>(f.altInt) - f.number + 1);
      } else {
        area.y = f.number;
        area.height = static_cast<int>(static_cast<int64_t>(f.altInt) - f.number + 1);
      }
      scene.SetRect(TGameXML::SceneScrollableArea, area, TWriteMode::kNotifyOnChange);
      return true;
    }
    case kWaySystem:
      if (IsSet(f.link)) f.link.GetParent().AddLink(TGameXML::SceneCurrentWaySystem, f.link, TLinkNotify::kNotify);
      return true;
    case kObjectHints: {
      if (!shown) return true;
      const bool show = f.number == 0;
      if (!(skipMode && show)) shown->StartSnoopFade(show, f.altInt);
      shown->UpdateSnoopFade();
      return true;
    }

    // ---- characters ----
    case kWalkToObject:
    case kWalkToObject2:
      Walk(action, f.link,
           Sum(f.altLink.GetPoint(TGameXML::ObjectPosition), f.altLink.GetPoint(TGameXML::ObjectOffset)),
           f.number != 0, skipMode, outcome);
      return true;
    case kWalkToPoint:
    case kWalkToPoint2:
      Walk(action, f.link, TPoint{f.number, f.altInt}, f.altInt2 != 0, skipMode, outcome);
      return true;
    case kWalkToObjectPosition:
      Walk(action, f.link, f.altLink.GetPoint(TGameXML::ObjectPosition), true, skipMode, outcome);
      return true;
    case kWaitForCharacter: {
      if (skipMode) return true;
      TGCharacter* character = RunTimeCharacter(CharacterOrCurrent(f.link));
      outcome.wait = character && character->IsNotIdle();
      return true;
    }
    case kWaitWhileSpeaking:
      if (skipMode || !control) return true;
      outcome.wait = control->IsCharacterSpeaking(CharacterOrCurrent(f.link));
      return true;
    case kCharacterToObject: {
      const int direction = f.number == -1 ? f.altLink.GetInt(TGameXML::ObjectDirection) : f.number;
      if (shown) shown->SetCharacterToObject(RunTimeCharacter(CharacterOrCurrent(f.link)), f.altLink, direction);
      return true;
    }
    case kCharacterToPosition:
      if (shown)
        shown->MoveCharacterToScene(RunTimeCharacter(CharacterOrCurrent(f.link)), SceneOrCurrent(f.altLink),
                                    TPoint{f.number, f.altInt});
      return true;
    case kTurn: {
      TKesObjRef character = CharacterOrCurrent(f.link);
      if (character.GetInt(TGameXML::CharacterState) != kCharacterStanding) return true;
      int direction = f.number;
      if (IsSet(f.altLink))
        direction = DirectionTowards(
            character.GetPoint(TGameXML::CharacterPosition),
            Sum(f.altLink.GetPoint(TGameXML::ObjectPosition), f.altLink.GetPoint(TGameXML::ObjectOffset)));
      character.SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
      return true;
    }
    case kAnimationIndex:
      CharacterOrCurrent(f.link).SetInt(TGameXML::CharacterAnimIndex, f.number, TWriteMode::kNotifyOnChange);
      return true;
    case kWalkSpeed:
      CharacterOrCurrent(f.link)
          .GetLink(TGameXML::CharacterCurrentOutfit)
          .SetInt(TGameXML::OutfitCharacterSpeed, f.number, TWriteMode::kNotifyOnChange);
      return true;
    case kCharacterActive:
      CharacterOrCurrent(f.link).SetBool(TGameXML::CharacterActive, f.number != 1, TWriteMode::kNotifyOnChange);
      return true;
    case kFollow: {
      TKesObjRef follower = f.number == 1 ? CharacterOrCurrent(TKesObjRef()) : CharacterOrCurrent(f.link);
      const TKesObjRef leader = f.number == 1 ? CharacterOrCurrent(f.link) : CharacterOrCurrent(TKesObjRef());
      follower.SetInt(TGameXML::CharacterFollowReachDistance, f.altInt, TWriteMode::kNotifyOnChange);
      SetLinkField(follower, TGameXML::CharacterFollowAction, f.altLink, TLinkNotify::kNotify);
      SetLinkField(follower, TGameXML::CharacterFollowCharacter, leader, TLinkNotify::kNotify);
      return true;
    }
    case kStopFollowing:
      CharacterOrCurrent(f.link).ClearLink(TGameXML::CharacterFollowCharacter, TLinkNotify::kNotify);
      return true;
    case kStopCharacter:
      if (TGCharacter* character = RunTimeCharacter(CharacterOrCurrent(f.link))) character->SetStanding(true);
      return true;
    case kOutfit: {
      if (!IsSet(f.link)) return true;
      const TKesObjRef owner = f.link.GetParent();
      TKesObjRef character =
          owner.GetId().GetTable() == eCharacters ? owner : CharacterOrCurrent(TKesObjRef());
      TGCharacter* runTime = RunTimeCharacter(character);
      if (runTime && f.number != 0) runTime->SetAnimationsPreloaded(false);
      character.AddLink(TGameXML::CharacterCurrentOutfit, f.link, TLinkNotify::kNotify);
      if (runTime) runTime->SetAnimationsPreloaded(true);
      return true;
    }
    case kCommentSet:
      if (IsSet(f.link))
        CharacterOrCurrent(f.altLink).AddLink(TGameXML::CharacterCurrentCommentSet, f.link, TLinkNotify::kNotify);
      return true;
    case kWalkingSound:
      CharacterOrCurrent(f.link).SetPath(TGameXML::CharacterWalkingSound, f.path, TWriteMode::kNotifyOnChange);
      return true;
    case kCharacterFont:
      SetLinkField(CharacterOrCurrent(f.altLink), TGameXML::CharacterFont, f.link, TLinkNotify::kNotify);
      return true;
    case kFadeCharacter: {
      TKesObjRef character = CharacterOrCurrent(f.link);
      character.SetInt(TGameXML::CharacterTimeToDestVisibility, f.altInt, TWriteMode::kSilent);
      character.SetInt(TGameXML::CharacterDestVisibility, FadeTarget(f), TWriteMode::kNotifyOnChange);
      return true;
    }
    case kPreloadCharacter: {
      const TKesObjRef character = CharacterOrCurrent(f.link);
      if (control && character.GetLink(TGameXML::CharacterScene) == control->GetCurrentSceneData()) {
        KES_TRACE_ACTION(
            "'Preload/Unload character' action part of action '%s' (data id: %d) was not executed because character "
            "'%s' (id: %d) is on current scene.",
            ActionName(action), action.GetDataId(), character.GetName(), character.GetId().GetIndex());
        return true;
      }
      TGCharacter* runTime = RunTimeCharacter(character);
      if (!runTime) return true;
      if (f.number != 0)
        runTime->UnloadOutfitAnimations();
      else if (!skipMode)
        runTime->PreloadOutfitAnimations();
      return true;
    }

    // ---- items and objects ----
    case kItem: {
      TTCharacter character(IsSet(f.altLink) ? f.altLink : game.GetLink(TGameXML::GameCurrentCharacter));
      if (f.number == 0) {
        character.AddItem(f.link, f.altInt != 0);
      } else {
        if (interaction) interaction->ClearUsedItemIfEqual(f.link);
        character.RemoveItem(f.link);
      }
      return true;
    }
    case kRemoveAllItems: {
      TKesObjRef character = IsSet(f.link) ? f.link : game.GetLink(TGameXML::GameCurrentCharacter);
      if (interaction) interaction->DropUsedItem(false);
      character.SetLinks(TGameXML::CharacterItems, TObjectVector(), TLinkNotify::kNotify);
      return true;
    }
    case kHandOverItems: {
      TKesObjRef giver = CharacterOrCurrent(f.link);
      TTCharacter receiver(CharacterOrCurrent(f.altLink));
      if (!IsSet(giver) || !IsSet(receiver) || giver == receiver) return true;
      receiver.AddItems(Links(giver, TGameXML::CharacterItems, false));
      giver.SetLinks(TGameXML::CharacterItems, TObjectVector(), TLinkNotify::kNotify);
      return true;
    }
    case kUsedItem:
      if (interaction) interaction->SetUsedItem(f.link, f.number == 1);
      return true;
    case kSaveCurrentObject:
      if (interaction) interaction->SaveCurrentObject();
      return true;
    case kRestoreSavedObject:
      if (interaction) interaction->RestoreSavedObject();
      return true;
    case kForgetSavedObject:
      game.ClearLink(TGameXML::GameSavedObject, TLinkNotify::kNotify);
      return true;
    case kHighlight: {
      TManagedObject* object = control ? control->FindManagedObject(f.link) : nullptr;
      if (!object) return true;
      if (f.number != 0)
        object->SetHighlighted(true);
      else if (f.link.GetParent().GetLink(TGameXML::InterfaceActiveCommand) != f.link)
        object->SetHighlighted(false);
      return true;
    }
    case kFadeObject: {
      TKesObjRef object = f.link;
      object.SetInt(TGameXML::ObjectTimeToDestVisibility, f.altInt, TWriteMode::kSilent);
      object.SetInt(TGameXML::ObjectDestVisibility, FadeTarget(f), TWriteMode::kNotifyOnChange);
      return true;
    }
    case kMoveObjectBy: {
      const TPoint start = f.link.GetPoint(TGameXML::ObjectOffset);
      TweenOffset(f.link, TPoint{start.x + f.number, start.y + f.altInt}, f.altInt2);
      return true;
    }
    case kMoveObjectTo: {
      const TPoint position = f.link.GetPoint(TGameXML::ObjectPosition);
      TweenOffset(f.link, TPoint{f.number - position.x, f.altInt - position.y}, f.altInt2);
      return true;
    }
    default:
      return false;
  }
}

// The action parts of scenes and views, characters, items and scene objects. Scene and character
// changes go to the scene control and the game control, or are only recorded in skip mode; the
// rest writes data fields, whose notifications reach the run-time scenes, characters and objects.
#include <cmath>

#include "kstables/ActionCommands.h"
#include "kstables/TypedHandles.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/actions/ActionPartsSupport.h"
#include "ruvarero/animations/ObjectTween.h"
#include "ruvarero/world/Scene.h"

using namespace actionparts;

namespace {

// Adds two points component-wise; WalkToObject and Turn use it to aim at an object's position plus
// its offset, e.g. position (100,50) with offset (4,-2) gives (104,48).
TPoint Sum(const TPoint& a, const TPoint& b) { return TPoint{a.x + b.x, a.y + b.y}; }

// Half a length rounded down.
int HalfDown(int value) { return static_cast<int>(std::floor(value / 2.0)); }

// The direction from a character's position towards a point: 90 up, 270 down for a vertical
// line, else the angle of atan(-dy / dx) in degrees, truncated, moved into 0..359.
int DirectionTowards(const TPoint& from, const TPoint& to) {
  // The differences are ints; the atan argument is cast to double below so the division is not an
  // integer division.
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  // A vertical line has no slope, so it is settled here; the same point (dx and dy both 0) falls
  // into the 270 case.
  if (dx == 0) return dy < 0 ? 90 : 270;
  // dy is negated because up means a smaller y, as the 90 for a negative dy shows; the cast to int
  // truncates towards zero, so -44.9 degrees becomes -44.
  int angle = static_cast<int>(std::atan(-static_cast<double>(dy) / dx) * 180.0 / M_PI);
  // atan only yields -90..90, so any target to the left is shifted by 180, and a target to the
  // right and below, whose angle comes out negative, by 360.
  if (dx < 0)
    angle += 180;
  else if (dy >= 0)
    angle += 360;
  // From (0,0): towards (10,-10) gives 45, towards (-10,-10) gives -45+180=135, towards (-10,10)
  // gives 45+180=225, and towards (10,10) gives -45+360=315.
  return angle;
}

// The scene-change parts do nothing while the scene control fades from one scene to another.
bool IsSceneFading(const THAction& action, int command) {
  // Without a game control or scene control there is no fade to wait for, so the part runs.
  TWorldGameControl* control = GetWorldGameControl();
  TWorldSceneControl* scenes = control ? control->GetSceneControl() : nullptr;
  if (!scenes || !scenes->IsFading()) return false;
  // Only the four scene-change parts call this; any command other than the first three is reported
  // as "Change character".
  const char* what = command == TActionCommand::ChangeSceneToObject ? "Change scene"
                     : command == TActionCommand::ShowScene          ? "Show scene"
                     : command == TActionCommand::ShowCharacterScene ? "Show character"
                                                                     : "Change character";
  // The warning names the part, the action and its data id; the part is skipped, not retried.
  KES_TRACE_ACTION_WARNING(
      "'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.", what,
      ActionName(action), action.GetDataId());
  return true;
}

// A null result records nothing; each call overwrites the scene, so the last scene part of a
// skipped run wins.
void RecordScene(CutsceneSkipResult* result, const TKesObjRef& scene) {
  if (result) result->scene = scene;
}

// Walk parts: the character walks to the target (skip mode: stands there at once); the waiting
// form stays on the part while the character is not idle.
void Walk(THAction& action, const TKesObjRef& characterLink, const TPoint& target, bool waiting, bool skipMode,
          TActionPartOutcome& outcome) {
  // An empty character link means the current character.
  TKesObjRef character = CharacterOrCurrent(characterLink);
  // Skip mode places the character also when the part had already sent it on its way.
  if (skipMode)
    character.SetPoint(TGameXML::CharacterPosition, target, TWriteMode::kNotifyOnChange);
  // The started flag lives on the action, so it survives between the repeated calls made while the
  // part waits; only the first call sends the character off.
  if (!action.GetBool(TGameXML::ActionActionPartStarted)) {
    // In skip mode no destination is set, because the position was already set directly above.
    if (!skipMode) character.SetPoint(TGameXML::CharacterDestination, target, TWriteMode::kNotifyOnChange);
    // A non-waiting walk is finished once the destination is written, and the started flag is
    // never set.
    if (!waiting) return;
    // Marks the walk as sent so later calls only check whether the character has stopped.
    action.SetBool(TGameXML::ActionActionPartStarted, true, TWriteMode::kNotifyOnChange);
  }
  // Without a run-time character the walk cannot be waited for, so the part completes at once.
  TGCharacter* walker = RunTimeCharacter(character);
  // outcome.wait keeps the part active; the started flag stays set, so the next call comes back to
  // this check.
  if (!skipMode && walker && walker->IsNotIdle()) {
    outcome.wait = true;
    return;
  }
  // Clearing the flag lets the next walk part of the same action start from the beginning.
  action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
}

// An ObjectTween of ObjectOffset from its value to the end over the duration, linear both ways.
void TweenOffset(const TKesObjRef& object, const TPoint& end, int duration) {
  // Without a game control or an object there is nothing to register the tween with, so the move
  // is dropped.
  TWorldGameControl* control = GetWorldGameControl();
  if (!control || !IsSet(object)) return;
  // The tween starts from the current offset, so a move that is already running is continued from
  // wherever it has reached.
  const TPoint start = object.GetPoint(TGameXML::ObjectOffset);
  // Each axis gets its own tween over the same duration with linear easing.
  Tween x(start.x, end.x, duration, false, false, GetLinearEasing());
  Tween y(start.y, end.y, duration, false, false, GetLinearEasing());
  // The game control receives the tween with ObjectOffset as the field it drives.
  control->AddObjectTween(ObjectTween(x, y, object, TGameXML::ObjectOffset));
}

// Target visibility of a fade part: the value AltLink's ValueInt when set, else Int.
int FadeTarget(const TPartFields& f) { return IsSet(f.altLink) ? f.altLink.GetInt(TGameXML::ValueInt) : f.number; }

// One world part being run: the part's fields, the run, and the world objects the parts use.
struct TWorldPart {
  // The references and pointers are only valid for one ExecuteWorldPart call, which builds this
  // struct on its stack.
  THAction& action;
  int command;
  bool skipMode;
  // May be null; RecordScene and SceneMusic check it before writing.
  CutsceneSkipResult* result;
  TActionPartOutcome& outcome;
  // control, scenes, interaction and shown are null when there is no game control; handlers test
  // each one before use.
  TWorldGameControl* control;
  TWorldSceneControl* scenes;
  TWorldInteraction* interaction;
  // The run-time scene currently shown, used for view size, character placement and object hints.
  TGScene* shown;
  // Empty when there is no game control or database.
  TKesObjRef game;
  // The part's fields are read once, when the struct is built, and shared by all handlers.
  const TPartFields f;
};

// ---- scenes and views ----

void ChangeSceneToObject(TWorldPart& p) {
  const TPartFields& f = p.f;
  // A fade already running cancels the part, and the action is not marked as running again.
  if (IsSceneFading(p.action, p.command)) return;
  // AltLink names the character to move; empty means the current character.
  const TKesObjRef character = CharacterOrCurrent(f.altLink);
  if (p.skipMode) {
    // The scene recorded is the one that owns the target object, its parent.
    RecordScene(p.result, f.link.GetParent());
    // AltInt -1 means use the object's own direction: with direction 180 stored on the object the
    // character faces 180, while altInt 90 gives 90.
    const int direction = f.altInt == -1 ? f.link.GetInt(TGameXML::ObjectDirection) : f.altInt;
    // Skip mode places the character in the shown scene at once instead of changing scenes through
    // the scene control.
    if (p.shown) p.shown->SetCharacterToObject(RunTimeCharacter(character), f.link, direction);
  } else if (p.scenes) {
    // Int is passed on as a flag and AltInt unchanged, -1 included.
    p.scenes->ChangeSceneToObject(character, f.link, f.number != 0, f.altInt);
  }
  // Clears the action's stopped state after the scene change is requested or recorded.
  p.action.SetStopped(false);
}

void ChangeCharacter(TWorldPart& p) {
  if (IsSceneFading(p.action, p.command)) return;
  const TKesObjRef character = CharacterOrCurrent(p.f.link);
  // Skip mode only records the new current character and the scene it is linked to.
  if (p.skipMode) {
    if (p.result) {
      p.result->character = character;
      p.result->scene = character.GetLink(TGameXML::CharacterScene);
    }
  } else if (TWorldCharacters* characters = GetWorldCharacters();
             characters && (!GetWorldTexts() || GetWorldTexts()->HasNoTextOrDialog())) {
    characters->ChangeCurrentCharacter(character, p.f.number != 0, TKesObjRef());
  }
}

void ShowScene(TWorldPart& p) {
  if (IsSceneFading(p.action, p.command)) return;
  // An empty link means the scene shown now, so the part shows it again.
  const TKesObjRef scene = SceneOrCurrent(p.f.link);
  if (p.skipMode)
    RecordScene(p.result, scene);
  else if (p.scenes)
    p.scenes->ChangeScene(scene, p.f.number != 0);
  p.action.SetStopped(false);
}

void ShowCharacterScene(TWorldPart& p) {
  if (IsSceneFading(p.action, p.command)) return;
  // The scene is the one the character is linked to; an empty link means the current character's
  // scene.
  const TKesObjRef scene = CharacterOrCurrent(p.f.link).GetLink(TGameXML::CharacterScene);
  if (p.skipMode)
    RecordScene(p.result, scene);
  else if (p.scenes)
    p.scenes->ChangeScene(scene, p.f.number != 0);
}

// Centres the view on the object: position (800,300) in a 640x480 view scrolls to (480,60), and
// HalfDown rounds odd sizes down, so a width of 641 also subtracts 320.
void ScrollToObject(TWorldPart& p) {
  const TPoint position = p.f.link.GetPoint(TGameXML::ObjectPosition);
  // With no shown scene the view size is zero, so the scroll target is the object's position
  // itself.
  const TPoint view = p.shown ? p.shown->GetViewSize() : TPoint{};
  p.game.SetPoint(TGameXML::GameScrollToPoint, TPoint{position.x - HalfDown(view.x), position.y - HalfDown(view.y)},
                  TWriteMode::kAlways);
}

void ScrollToPoint(TWorldPart& p) {
  // Int and AltInt give the scroll point directly, with no centring.
  p.game.SetPoint(TGameXML::GameScrollToPoint, TPoint{p.f.number, p.f.altInt}, TWriteMode::kAlways);
}

void SceneMusic(TWorldPart& p) {
  const TPartFields& f = p.f;
  TKesObjRef scene = SceneOrCurrent(f.link);
  // Volume and balance are written silently and before the path, so only the path write below can
  // notify.
  scene.SetInt(TGameXML::SceneMusicVolume, f.number, TWriteMode::kSilent);
  scene.SetInt(TGameXML::SceneMusicBalance, f.altInt, TWriteMode::kSilent);
  // Outside skip mode the new path notifies only when it differs from the stored one.
  if (!p.skipMode) {
    scene.SetPath(TGameXML::SceneBackgroundMusic, f.path, TWriteMode::kNotifyOnChange);
    return;
  }
  // Skip mode lists each scene whose music path actually changes, once; the linear scan keeps
  // duplicates out.
  if (p.result && IsSet(scene) && scene.GetPath(TGameXML::SceneBackgroundMusic) != f.path) {
    bool listed = false;
    for (const TKesObjRef& s : p.result->musicScenes) listed = listed || s == scene;
    if (!listed) p.result->musicScenes.push_back(scene);
  }
  // The path is still stored silently, so the data matches the end of the skipped run.
  scene.SetPath(TGameXML::SceneBackgroundMusic, f.path, TWriteMode::kSilent);
}

void ScrollWithCharacter(TWorldPart& p) {
  // Int 0 centres the view on the character; any other value turns centring off.
  p.game.SetBool(TGameXML::GameScrollCenterCharacter, p.f.number == 0, TWriteMode::kNotifyOnChange);
  // An empty link means the current character; if there is none either, the scroll character link
  // is cleared.
  SetLinkField(p.game, TGameXML::GameScrollCharacter, CharacterOrCurrent(p.f.link), TLinkNotify::kNotify);
}

void LightMap(TWorldPart& p) { SceneOrCurrent(p.f.link).SetPath(TGameXML::SceneLightMap, p.f.path, TWriteMode::kNotifyOnChange); }

void Brightness(TWorldPart& p) {
  // An empty link means the current scene, as in LightMap above.
  SceneOrCurrent(p.f.link).SetInt(TGameXML::SceneBrightness, p.f.number, TWriteMode::kNotifyOnChange);
}

// Both scroll ranges: the horizontal one sets the left edge and the width, the vertical one the
// top edge and the height.
void ScrollRange(TWorldPart& p) {
  // Both scroll-range commands share this handler and are told apart by the command.
  const TPartFields& f = p.f;
  TKesObjRef scene = SceneOrCurrent(f.link);
  // The whole rectangle is read so the axis not named by the command keeps its values.
  TRect area = scene.GetRect(TGameXML::SceneScrollableArea);
  if (p.command == TActionCommand::HorizontalScrollRange) {
    area.x = f.number;
    // Int and AltInt are inclusive edges: 100 and 499 give a width of 400; the 64-bit sum keeps
    // extreme values from overflowing before the result is narrowed.
    area.width = static_cast<int>(static_cast<int64_t>(f.altInt) - f.number + 1);
  } else {
    area.y = f.number;
    area.height = static_cast<int>(static_cast<int64_t>(f.altInt) - f.number + 1);
  }
  scene.SetRect(TGameXML::SceneScrollableArea, area, TWriteMode::kNotifyOnChange);
}

void WaySystem(TWorldPart& p) {
  // The way system is made current on the scene that owns it; an empty link changes nothing.
  if (IsSet(p.f.link)) p.f.link.GetParent().AddLink(TGameXML::SceneCurrentWaySystem, p.f.link, TLinkNotify::kNotify);
}

void ObjectHints(TWorldPart& p) {
  if (!p.shown) return;
  // Int 0 shows the hints; any other value hides them.
  const bool show = p.f.number == 0;
  // In skip mode showing starts no fade, while hiding still does; the fade is updated in both
  // cases.
  if (!(p.skipMode && show)) p.shown->StartSnoopFade(show, p.f.altInt);
  p.shown->UpdateSnoopFade();
}

// ---- characters ----

void WalkToObject(TWorldPart& p) {
  const TPartFields& f = p.f;
  // The target is the object's position plus its offset; a nonzero Int makes the part wait until
  // the walk ends.
  Walk(p.action, f.link, Sum(f.altLink.GetPoint(TGameXML::ObjectPosition), f.altLink.GetPoint(TGameXML::ObjectOffset)),
       f.number != 0, p.skipMode, p.outcome);
}

void WalkToPoint(TWorldPart& p) {
  const TPartFields& f = p.f;
  // The target is the point (Int, AltInt), and AltInt2 nonzero makes the part wait.
  Walk(p.action, f.link, TPoint{f.number, f.altInt}, f.altInt2 != 0, p.skipMode, p.outcome);
}

void WalkToObjectPosition(TWorldPart& p) {
  // This form uses the object position without its offset and always waits.
  Walk(p.action, p.f.link, p.f.altLink.GetPoint(TGameXML::ObjectPosition), true, p.skipMode, p.outcome);
}

void WaitForCharacter(TWorldPart& p) {
  // In skip mode the part never waits.
  if (p.skipMode) return;
  TGCharacter* character = RunTimeCharacter(CharacterOrCurrent(p.f.link));
  // Written on each call, so the part ends as soon as the character is idle or has no run-time
  // character.
  p.outcome.wait = character && character->IsNotIdle();
}

void WaitWhileSpeaking(TWorldPart& p) {
  // Without texts, or in skip mode, there is no speech to wait for.
  if (p.skipMode || !GetWorldTexts()) return;
  p.outcome.wait = GetWorldTexts()->IsCharacterSpeaking(CharacterOrCurrent(p.f.link));
}

void CharacterToObject(TWorldPart& p) {
  const TPartFields& f = p.f;
  // Int -1 takes the direction stored on the target object, as in ChangeSceneToObject.
  const int direction = f.number == -1 ? f.altLink.GetInt(TGameXML::ObjectDirection) : f.number;
  if (p.shown) p.shown->SetCharacterToObject(RunTimeCharacter(CharacterOrCurrent(f.link)), f.altLink, direction);
}

void CharacterToPosition(TWorldPart& p) {
  const TPartFields& f = p.f;
  // AltLink names the scene, defaulting to the current scene; Int and AltInt give the point.
  if (p.shown)
    p.shown->MoveCharacterToScene(RunTimeCharacter(CharacterOrCurrent(f.link)), SceneOrCurrent(f.altLink),
                                  TPoint{f.number, f.altInt});
}

void Turn(TWorldPart& p) {
  const TPartFields& f = p.f;
  TKesObjRef character = CharacterOrCurrent(f.link);
  // Only a standing character turns; a walking or otherwise busy one keeps its direction.
  if (character.GetInt(TGameXML::CharacterState) != kCharacterStanding) return;
  int direction = f.number;
  // A set AltLink overrides Int, turning the character towards that object's position plus its
  // offset.
  if (IsSet(f.altLink))
    direction = DirectionTowards(
        character.GetPoint(TGameXML::CharacterPosition),
        Sum(f.altLink.GetPoint(TGameXML::ObjectPosition), f.altLink.GetPoint(TGameXML::ObjectOffset)));
  character.SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
}

void AnimationIndex(TWorldPart& p) {
  CharacterOrCurrent(p.f.link).SetInt(TGameXML::CharacterAnimIndex, p.f.number, TWriteMode::kNotifyOnChange);
}

void WalkSpeed(TWorldPart& p) {
  // The speed is written on the character's current outfit, so it is kept with that outfit.
  CharacterOrCurrent(p.f.link)
      .GetLink(TGameXML::CharacterCurrentOutfit)
      .SetInt(TGameXML::OutfitCharacterSpeed, p.f.number, TWriteMode::kNotifyOnChange);
}

void CharacterActive(TWorldPart& p) {
  // Int 1 deactivates the character; every other value activates it.
  CharacterOrCurrent(p.f.link).SetBool(TGameXML::CharacterActive, p.f.number != 1, TWriteMode::kNotifyOnChange);
}

void Follow(TWorldPart& p) {
  const TPartFields& f = p.f;
  // With link B and current character A: Int 0 makes B follow A, Int 1 makes A follow B.
  TKesObjRef follower = f.number == 1 ? CharacterOrCurrent(TKesObjRef()) : CharacterOrCurrent(f.link);
  const TKesObjRef leader = f.number == 1 ? CharacterOrCurrent(f.link) : CharacterOrCurrent(TKesObjRef());
  // AltInt is the reach distance, and AltLink is the follow action, cleared when empty.
  follower.SetInt(TGameXML::CharacterFollowReachDistance, f.altInt, TWriteMode::kNotifyOnChange);
  SetLinkField(follower, TGameXML::CharacterFollowAction, f.altLink, TLinkNotify::kNotify);
  SetLinkField(follower, TGameXML::CharacterFollowCharacter, leader, TLinkNotify::kNotify);
}

void StopFollowing(TWorldPart& p) {
  CharacterOrCurrent(p.f.link).ClearLink(TGameXML::CharacterFollowCharacter, TLinkNotify::kNotify);
}

void StopCharacter(TWorldPart& p) {
  // Does nothing for a character with no run-time character.
  if (TGCharacter* character = RunTimeCharacter(CharacterOrCurrent(p.f.link))) character->SetStanding(true);
}

void Outfit(TWorldPart& p) {
  const TPartFields& f = p.f;
  // An empty outfit link changes nothing.
  if (!IsSet(f.link)) return;
  const TKesObjRef owner = f.link.GetParent();
  // An outfit stored under a character row goes to that character; any other outfit goes to the
  // current character.
  TKesObjRef character = owner.GetId().GetTable() == eCharacters ? owner : CharacterOrCurrent(TKesObjRef());
  TGCharacter* runTime = RunTimeCharacter(character);
  // A nonzero Int turns preloading off for the switch; it is turned back on once the outfit is
  // linked.
  if (runTime && f.number != 0) runTime->SetAnimationsPreloaded(false);
  character.AddLink(TGameXML::CharacterCurrentOutfit, f.link, TLinkNotify::kNotify);
  if (runTime) runTime->SetAnimationsPreloaded(true);
}

void CommentSet(TWorldPart& p) {
  // AltLink names the character, defaulting to the current one; an empty comment set changes
  // nothing.
  if (IsSet(p.f.link))
    CharacterOrCurrent(p.f.altLink).AddLink(TGameXML::CharacterCurrentCommentSet, p.f.link, TLinkNotify::kNotify);
}

void WalkingSound(TWorldPart& p) {
  CharacterOrCurrent(p.f.link).SetPath(TGameXML::CharacterWalkingSound, p.f.path, TWriteMode::kNotifyOnChange);
}

void CharacterFont(TWorldPart& p) {
  // AltLink names the character; an empty font link clears the font.
  SetLinkField(CharacterOrCurrent(p.f.altLink), TGameXML::CharacterFont, p.f.link, TLinkNotify::kNotify);
}

void FadeCharacter(TWorldPart& p) {
  TKesObjRef character = CharacterOrCurrent(p.f.link);
  // The fade time is written silently first, so it is in place when the target visibility
  // notifies.
  character.SetInt(TGameXML::CharacterTimeToDestVisibility, p.f.altInt, TWriteMode::kSilent);
  character.SetInt(TGameXML::CharacterDestVisibility, FadeTarget(p.f), TWriteMode::kNotifyOnChange);
}

void PreloadCharacter(TWorldPart& p) {
  const TKesObjRef character = CharacterOrCurrent(p.f.link);
  // A character on the current scene is neither preloaded nor unloaded, only traced.
  if (p.control && character.GetLink(TGameXML::CharacterScene) == p.control->GetCurrentSceneData()) {
    KES_TRACE_ACTION(
        "'Preload/Unload character' action part of action '%s' (data id: %d) was not executed because character "
        "'%s' (id: %d) is on current scene.",
        ActionName(p.action), p.action.GetDataId(), character.GetName(), character.GetId().GetIndex());
    return;
  }
  TGCharacter* runTime = RunTimeCharacter(character);
  if (!runTime) return;
  // A nonzero Int unloads even in skip mode; preloading is left out in skip mode.
  if (p.f.number != 0)
    runTime->UnloadOutfitAnimations();
  else if (!p.skipMode)
    runTime->PreloadOutfitAnimations();
}

// ---- items and objects ----

void Item(TWorldPart& p) {
  const TPartFields& f = p.f;
  // An empty AltLink falls back to the game's current character link.
  TTCharacter character(IsSet(f.altLink) ? f.altLink : p.game.GetLink(TGameXML::GameCurrentCharacter));
  if (f.number == 0) {
    // Int 0 adds the item, and a nonzero AltInt is passed on as the flag; any other Int removes
    // it.
    character.AddItem(f.link, f.altInt != 0);
  } else {
    // The item is first cleared as the used item if it is that item, then removed.
    if (p.interaction) p.interaction->ClearUsedItemIfEqual(f.link);
    character.RemoveItem(f.link);
  }
}

void RemoveAllItems(TWorldPart& p) {
  // The character defaults to the game's current character link.
  TKesObjRef character = IsSet(p.f.link) ? p.f.link : p.game.GetLink(TGameXML::GameCurrentCharacter);
  // The used item is dropped before the item links are emptied.
  if (p.interaction) p.interaction->DropUsedItem(false);
  character.SetLinks(TGameXML::CharacterItems, TObjectVector(), TLinkNotify::kNotify);
}

void HandOverItems(TWorldPart& p) {
  TKesObjRef giver = CharacterOrCurrent(p.f.link);
  TTCharacter receiver(CharacterOrCurrent(p.f.altLink));
  // With either character missing, or one character giving to itself, nothing moves, so its items
  // are not cleared.
  if (!IsSet(giver) || !IsSet(receiver) || giver == receiver) return;
  // The giver's items are added in link order before the giver's list is emptied.
  receiver.AddItems(Links(giver, TGameXML::CharacterItems, false));
  giver.SetLinks(TGameXML::CharacterItems, TObjectVector(), TLinkNotify::kNotify);
}

void UsedItem(TWorldPart& p) {
  // Int 1 is passed on as the flag; any other value as false.
  if (p.interaction) p.interaction->SetUsedItem(p.f.link, p.f.number == 1);
}

void SaveCurrentObject(TWorldPart& p) {
  if (p.interaction) p.interaction->SaveCurrentObject();
}

void RestoreSavedObject(TWorldPart& p) {
  if (p.interaction) p.interaction->RestoreSavedObject();
}

void ForgetSavedObject(TWorldPart& p) { p.game.ClearLink(TGameXML::GameSavedObject, TLinkNotify::kNotify); }

void Highlight(TWorldPart& p) {
  const TPartFields& f = p.f;
  TManagedObject* object = p.control ? p.control->FindManagedObject(f.link) : nullptr;
  if (!object) return;
  // A nonzero Int always highlights; otherwise the highlight is removed only if the object is not
  // its parent's active command, which stays highlighted.
  if (f.number != 0)
    object->SetHighlighted(true);
  else if (f.link.GetParent().GetLink(TGameXML::InterfaceActiveCommand) != f.link)
    object->SetHighlighted(false);
}

void FadeObject(TWorldPart& p) {
  // The object is used as linked, with no current-object default.
  TKesObjRef object = p.f.link;
  // As for characters, the time is written silently before the notifying target.
  object.SetInt(TGameXML::ObjectTimeToDestVisibility, p.f.altInt, TWriteMode::kSilent);
  object.SetInt(TGameXML::ObjectDestVisibility, FadeTarget(p.f), TWriteMode::kNotifyOnChange);
}

void MoveObjectBy(TWorldPart& p) {
  const TPartFields& f = p.f;
  const TPoint start = f.link.GetPoint(TGameXML::ObjectOffset);
  // Relative move: offset (10,5) with Int 20 and AltInt -5 ends at (30,0) after AltInt2.
  TweenOffset(f.link, TPoint{start.x + f.number, start.y + f.altInt}, f.altInt2);
}

void MoveObjectTo(TWorldPart& p) {
  const TPartFields& f = p.f;
  const TPoint position = f.link.GetPoint(TGameXML::ObjectPosition);
  // The end offset puts position plus offset at (Int, AltInt): position (200,100) and target
  // (250,90) give offset (50,-10).
  TweenOffset(f.link, TPoint{f.number - position.x, f.altInt - position.y}, f.altInt2);
}

using TWorldHandler = void (*)(TWorldPart&);

// Each command maps to one handler; both forms of WalkToObject and of WalkToPoint share a handler,
// and ScrollRange serves both scroll axes.
constexpr std::pair<int, TWorldHandler> kWorldPartRows[] = {
    // scenes and views
    {TActionCommand::ChangeSceneToObject, ChangeSceneToObject},
    {TActionCommand::ChangeCharacter, ChangeCharacter},
    {TActionCommand::ShowScene, ShowScene},
    {TActionCommand::ShowCharacterScene, ShowCharacterScene},
    {TActionCommand::ScrollToObject, ScrollToObject},
    {TActionCommand::ScrollToPoint, ScrollToPoint},
    {TActionCommand::SceneMusic, SceneMusic},
    {TActionCommand::ScrollWithCharacter, ScrollWithCharacter},
    {TActionCommand::LightMap, LightMap},
    {TActionCommand::Brightness, Brightness},
    {TActionCommand::HorizontalScrollRange, ScrollRange},
    {TActionCommand::VerticalScrollRange, ScrollRange},
    {TActionCommand::WaySystem, WaySystem},
    {TActionCommand::ObjectHints, ObjectHints},
    // characters
    {TActionCommand::WalkToObject, WalkToObject},
    {TActionCommand::WalkToObject2, WalkToObject},
    {TActionCommand::WalkToPoint, WalkToPoint},
    {TActionCommand::WalkToPoint2, WalkToPoint},
    {TActionCommand::WalkToObjectPosition, WalkToObjectPosition},
    {TActionCommand::WaitForCharacter, WaitForCharacter},
    {TActionCommand::WaitWhileSpeaking, WaitWhileSpeaking},
    {TActionCommand::CharacterToObject, CharacterToObject},
    {TActionCommand::CharacterToPosition, CharacterToPosition},
    {TActionCommand::Turn, Turn},
    {TActionCommand::AnimationIndex, AnimationIndex},
    {TActionCommand::WalkSpeed, WalkSpeed},
    {TActionCommand::CharacterActive, CharacterActive},
    {TActionCommand::Follow, Follow},
    {TActionCommand::StopFollowing, StopFollowing},
    {TActionCommand::StopCharacter, StopCharacter},
    {TActionCommand::Outfit, Outfit},
    {TActionCommand::CommentSet, CommentSet},
    {TActionCommand::WalkingSound, WalkingSound},
    {TActionCommand::CharacterFont, CharacterFont},
    {TActionCommand::FadeCharacter, FadeCharacter},
    {TActionCommand::PreloadCharacter, PreloadCharacter},
    // items and objects
    {TActionCommand::Item, Item},
    {TActionCommand::RemoveAllItems, RemoveAllItems},
    {TActionCommand::HandOverItems, HandOverItems},
    {TActionCommand::UsedItem, UsedItem},
    {TActionCommand::SaveCurrentObject, SaveCurrentObject},
    {TActionCommand::RestoreSavedObject, RestoreSavedObject},
    {TActionCommand::ForgetSavedObject, ForgetSavedObject},
    {TActionCommand::Highlight, Highlight},
    {TActionCommand::FadeObject, FadeObject},
    {TActionCommand::MoveObjectBy, MoveObjectBy},
    {TActionCommand::MoveObjectTo, MoveObjectTo},
};

// The lookup table is built from the rows at compile time.
constexpr auto kWorldParts = CommandTable(kWorldPartRows);

}  // namespace

// Returns false when the command is not a world part, so the caller can tell that the part was not
// handled here.
bool TActionParts::ExecuteWorldPart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                                    CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  TWorldGameControl* control = GetWorldGameControl();
  // The world objects are looked up once per part and handed to the handler together with the
  // part's fields.
  TWorldPart call{action,
                  command,
                  skipMode,
                  result,
                  outcome,
                  control,
                  control ? control->GetSceneControl() : nullptr,
                  control ? control->GetInteractionState() : nullptr,
                  control ? control->GetCurrentScene() : nullptr,
                  GameObject(),
                  TPartFields(part)};
  const TWorldHandler handler = CommandEntry(kWorldParts, command);
  // Unknown commands run nothing and leave the outcome unchanged.
  if (!handler) return false;
  handler(call);
  return true;
}

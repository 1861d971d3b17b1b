// The action parts of texts and speech, sounds and volumes, animations, dialogs, interfaces and
// the cursor, screen effects, the language, cut-scene videos and savegames. Texts, dialogs,
// videos and savegames go to the game control; sounds to the sound system; animations to the
// running animations; the rest writes data fields.
#include <algorithm>

#include "baselib/SoundInterface.h"
#include "kstables/TypedHandles.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/actions/ActionPartsSupport.h"
#include "ruvarero/animations/AnimationEvth.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Interface.h"
#include "ruvarero/world/Scene.h"

using namespace actionparts;

namespace {

enum : int {
  kStartDialog = 13,
  kEndDialog = 14,
  kAnimation = 19,
  kWaitForAnimation = 22,
  kCharacterText = 23,
  kPlaySound = 24,
  kCommand = 45,
  kLanguage = 53,
  kShowHideInterface = 56,
  kVideo = 66,
  kPositionText = 71,
  kPlaySoundLooped = 72,
  kStopSound = 73,
  kSoundProperties = 77,
  kChangeInterface = 90,
  kCursor = 94,
  kSkipText = 107,
  kTransition = 110,
  kFadeInterfaces = 112,
  kDeleteSavegame = 121,
  kWaitForSound = 125,
  kTextOutput = 131,
  kFirstFrame = 134,
  kLastFrame = 135,
  kTextSpeed = 136,
  kHideCursor = 141,
  kHideInterfaces = 142,
  kQuake = 143,
  kAutosave = 145,
  kLoadSaveGame = 146,
  kVolume = 147,
  kPreloadAnimation = 149,
  kScrollSavegames = 151,
  kAnimationPosition = 152,
  kObjectText = 155,
  kStopObjectText = 156,
};

// The commands that change the scene or the character: a video before them keeps the sounds.
bool IsSceneOrCharacterChange(int command) { return command == 46 || command == 10 || command == 54 || command == 12; }

TSoundInterface* Sound() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetSoundInterface() : nullptr;
}

// A text part in its waiting form: started once as the current text, then the part waits while
// that text is the active current text. Skip mode stops a started text and moves on.
void WaitingText(THAction& action, const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                 const TKesObjRef& owner, const TPoint& position, bool skipMode, TActionPartOutcome& outcome) {
  TWorldGameControl* control = GetWorldGameControl();
  const bool started = action.GetBool(TGameXML::ActionActionPartStarted);
  if (skipMode) {
    if (started && control) control->StopText(text);
    action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
    return;
  }
  if (!control) return;
  if (!started) {
    control->StartCurrentTextAt(text, speaker, alignment, owner, position);
    action.SetBool(TGameXML::ActionActionPartStarted, true, TWriteMode::kNotifyOnChange);
  }
  if (control->IsCurrentTextActive(text)) {
    outcome.wait = true;
    return;
  }
  action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
}

void BackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment, const TKesObjRef& owner,
                    const TPoint& position, bool skipMode) {
  TWorldGameControl* control = GetWorldGameControl();
  if (!skipMode && control) control->StartBackgroundText(text, speaker, alignment, owner, position);
}

// The running animation's row of an animation: the active object of table 26.
TKesObjRef ActiveAnimation(const TKesObjRef& animation) {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  if (!database || !IsSet(animation)) return TKesObjRef();
  return database->GetActiveObject(eActiveAnimations, animation.GetId());
}

// The shown interfaces whose InterfaceInterfaceClass is the class.
std::vector<TGInterface*> ShownInterfacesOfClass(const TKesObjRef& interfaceClass) {
  std::vector<TGInterface*> shown;
  if (TWorldGameControl* control = GetWorldGameControl()) control->GetInterfaces(shown);
  std::vector<TGInterface*> matching;
  for (TGInterface* face : shown)
    if (face && face->GetLink(TGameXML::InterfaceInterfaceClass) == interfaceClass) matching.push_back(face);
  return matching;
}

std::string ClassName(const TKesObjRef& interfaceClass) {
  return IsSet(interfaceClass) ? std::string(interfaceClass.GetName().View()) : std::string("Empty");
}

// Stores the index of the part after this one for the time of a save, so that the savegame
// resumes the action there; the index comes back afterwards.
void SaveResuming(THAction& action, int slot, bool resume, const char* what) {
  TWorldGameControl* control = GetWorldGameControl();
  const int index = action.GetInt(TGameXML::ActionActionPartIndex);
  bool saved = false;
  if (resume) {
    action.SetInt(TGameXML::ActionActionPartIndex, index + 1, TWriteMode::kNotifyOnChange);
    if (index + 1 >= static_cast<int>(action.GetParts().size())) action.SetFinished(true);
    saved = control && control->SaveGame(slot);
    action.SetInt(TGameXML::ActionActionPartIndex, index, TWriteMode::kNotifyOnChange);
  } else {
    action.SetFinished(true);
    saved = control && control->SaveGame(slot);
  }
  if (!saved)
    KES_LOG_WARNING("'%s' action part of action '%s' (data id: %d) was not executed because savegames are not available.",
                    what, ActionName(action), action.GetDataId());
}

void Load(THAction& action, int slot, const char* what) {
  TWorldGameControl* control = GetWorldGameControl();
  if (!control || !control->LoadGame(slot))
    KES_LOG_WARNING("'%s' action part of action '%s' (data id: %d) was not executed because savegames are not available.",
                    what, ActionName(action), action.GetDataId());
}

bool SavegamePartWhileFading(const THAction& action, int command) {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldSceneControl* scenes = control ? control->GetSceneControl() : nullptr;
  if (!scenes || !scenes->IsFading()) return false;
  KES_TRACE_ACTION_WARNING(
      "'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.",
      command == kAutosave ? "Load/Save autosave" : "Load/Save game", ActionName(action), action.GetDataId());
  return true;
}

}  // namespace

// ---- the animation operations shared with the script commands ----

THAnimation* StartAnimationByUser(const TKesObjRef& animation, bool reverse) {
  if (!IsSet(animation)) return nullptr;
  TWorldGameControl* control = GetWorldGameControl();
  const TKesObjRef owner = animation.GetParent();
  TGAnimation* started = nullptr;
  if (owner.GetId().GetTable() == eOutfits) {
    const TKesObjRef outfitOwner = owner.GetParent();
    TGCharacter* character =
        RunTimeCharacter(outfitOwner.GetId().GetTable() == eCharacters ? outfitOwner : CharacterOrCurrent(TKesObjRef()));
    if (!character || character->IsPlayingCharacterAnimation()) return nullptr;
    started = character->PlayAnimation(animation, kAnimCharacter, reverse ? 1 : 0);
  } else {
    if (TGAnimation::IsAnimationActive(animation)) return nullptr;
    TManagedObject* runTime = control ? control->FindManagedObject(owner) : nullptr;
    started = TGAnimation::StartAnimation(animation, runTime, reverse, 100.0f);
    if (runTime && started) runTime->SetCurrentAnimation(started);
  }
  THAnimation* byUser = dynamic_cast<THAnimation*>(started);
  if (byUser) byUser->SetStartedByUser(true);
  return byUser;
}

void StopAnimationByUser(const TKesObjRef& animation) {
  if (!IsSet(animation)) return;
  const TKesObjRef owner = animation.GetParent();
  if (owner.GetId().GetTable() != eOutfits) {
    TGAnimation::HideAnimation(animation);
    return;
  }
  const TKesObjRef outfitOwner = owner.GetParent();
  TGCharacter* character =
      RunTimeCharacter(outfitOwner.GetId().GetTable() == eCharacters ? outfitOwner : CharacterOrCurrent(TKesObjRef()));
  if (character && character->IsPlayingCharacterAnimation() && character->GetCurrentAnimationObject() == animation)
    character->StopStateAnimation(true);
}

bool IsAnimationRunning(const TKesObjRef& object) {
  if (!IsSet(object)) return false;
  switch (object.GetId().GetTable()) {
    case eAnimations:
      return TGAnimation::IsAnimationActive(object);
    case eCharacters: {
      TGCharacter* character = RunTimeCharacter(object);
      return character && character->IsPlayingCharacterAnimation();
    }
    default:
      return false;
  }
}

// ---- the parts ----

bool TActionParts::ExecuteMediaPart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                                    CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  TWorldGameControl* control = GetWorldGameControl();
  TKesObjRef game = GameObject();
  const TPartFields f(part);

  switch (command) {
    // ---- texts ----
    case kCharacterText: {
      const TKesObjRef speaker = CharacterOrCurrent(f.altLink);
      const int alignment = game.GetInt(TGameXML::GameTextAlignment);
      if (f.number == 0)
        WaitingText(action, f.link, speaker, alignment, TKesObjRef(), TPoint{}, skipMode, outcome);
      else
        BackgroundText(f.link, speaker, alignment, TKesObjRef(), TPoint{}, skipMode);
      return true;
    }
    case kPositionText: {
      const int alignment = game.GetInt(TGameXML::GameSpeakerTextAlignment);
      const TPoint position{f.number, f.altInt};
      if (f.altInt2 == 0)
        WaitingText(action, f.link, TKesObjRef(), alignment, f.altLink, position, skipMode, outcome);
      else
        BackgroundText(f.link, TKesObjRef(), alignment, f.altLink, position, skipMode);
      return true;
    }
    case kObjectText: {
      int alignment = 0;
      switch (f.altInt2) {
        case 0: alignment = 0; break;
        case 1: alignment = 2; break;
        case 2: alignment = 1; break;
        default:
          KES_LOG_WARNING("Invalid alignment for text in 'Display object text' action part of action '%s' (data id: %d).",
                          ActionName(action), action.GetDataId());
          break;
      }
      const TKesObjRef font = game.GetLink(TGameXML::GameObjectFont);
      if (!IsSet(font))
        KES_LOG_WARNING(
            "No object font set. The text in 'Display object text' action part of action '%s' (data id: %d) will not "
            "be visible.",
            ActionName(action), action.GetDataId());
      if (control) control->StartObjectText(f.link, f.altLink, alignment, font, TPoint{f.number, f.altInt});
      return true;
    }
    case kStopObjectText:
      if (control) control->StopObjectText(f.link);
      return true;
    case kSkipText:
      if (control) control->SkipCurrentText();
      return true;
    case kTextOutput:
      if (f.number >= 0 && f.number <= 2) game.SetInt(TGameXML::GameTextOutput, f.number, TWriteMode::kNotifyOnChange);
      return true;
    case kTextSpeed:
      game.SetInt(TGameXML::GameTextSpeed, IsSet(f.link) ? f.link.GetInt(TGameXML::ValueInt) : f.number,
                  TWriteMode::kNotifyOnChange);
      return true;

    // ---- sounds ----
    case kPlaySound:
    case kPlaySoundLooped: {
      TSoundInterface* sound = Sound();
      if (skipMode || !sound) return true;
      const std::wstring file = f.path.wstring();
      const int id = sound->StartSound(file, f.number, f.altInt, command == kPlaySoundLooped, kSoundTypeEffect, true, 0);
      if (id != -1 && f.altInt2 == 0) sound->KeepSound(file);
      return true;
    }
    case kWaitForSound: {
      TSoundInterface* sound = Sound();
      if (skipMode || !sound) return true;
      outcome.wait = sound->IsSoundPlayingByFile(f.path.wstring());
      return true;
    }
    case kStopSound:
      if (TSoundInterface* sound = Sound()) sound->StopSoundByFile(f.path.wstring());
      return true;
    case kSoundProperties: {
      TSoundInterface* sound = Sound();
      if (!sound) return true;
      const std::wstring file = f.path.wstring();
      const std::wstring music =
          (control ? control->GetCurrentSceneData() : TKesObjRef()).GetPath(TGameXML::SceneBackgroundMusic).wstring();
      const bool isMusic = !music.empty() && SoundFileKey(music) == SoundFileKey(file);
      const int64_t volume = static_cast<int64_t>(f.number) * (isMusic ? sound->GetMusicVolume() : sound->GetSoundVolume()) / 100;
      sound->SetSoundPropertiesByFile(file, static_cast<int>(volume), f.altInt,
                                      isMusic ? kSoundTypeMusic : kSoundTypeEffect, false, 0);
      return true;
    }
    case kVolume: {
      TSoundInterface* sound = Sound();
      if (!sound || f.number < 0 || f.number > 4) return true;
      const int current[5] = {sound->GetSoundVolume(), sound->GetMusicVolume(), sound->GetSpeechVolume(),
                              sound->GetMovieVolume(), sound->GetGlobalVolume()};
      int64_t value = current[f.number];
      switch (f.altInt) {
        case 0: value = f.altInt2; break;
        case 1: value += f.altInt2; break;
        case 2: value -= f.altInt2; break;
        default: break;
      }
      const int clamped = static_cast<int>(std::clamp<int64_t>(value, 0, 100));
      int volumes[5] = {-1, -1, -1, -1, -1};  // sound, music, speech, movie, global
      volumes[f.number] = clamped;
      sound->SetVolumes(volumes[1], volumes[0], volumes[2], volumes[3], volumes[4]);
      return true;
    }

    // ---- animations ----
    case kAnimation: {
      if (f.number != 0) {
        if (f.link.GetId().GetTable() == eAnimations) {
          StopAnimationByUser(f.link);
        } else if (f.link.GetId().GetTable() == eCharacters) {
          TGCharacter* character = RunTimeCharacter(f.link);
          if (character && character->IsPlayingCharacterAnimation()) character->StopStateAnimation(true);
        }
        return true;
      }
      if (skipMode) {
        action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
        return true;
      }
      if (f.altInt2 == 0) {
        StartAnimationByUser(f.link, f.altInt == 1);
        return true;
      }
      if (!action.GetBool(TGameXML::ActionActionPartStarted)) {
        StartAnimationByUser(f.link, f.altInt == 1);
        action.SetBool(TGameXML::ActionActionPartStarted, true, TWriteMode::kNotifyOnChange);
      }
      if (IsAnimationRunning(f.link)) {
        outcome.wait = true;
        return true;
      }
      action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
      return true;
    }
    case kWaitForAnimation:
      if (!skipMode) outcome.wait = IsAnimationRunning(f.link);
      return true;
    case kPreloadAnimation:
      if (f.number != 0)
        TGAnimation::UnloadAnimation(f.link);
      else if (!skipMode)
        TGAnimation::PreloadAnimation(f.link);
      return true;
    case kFirstFrame:
      ActiveAnimation(f.link).SetInt(TGameXML::AnimationFirstFrame, f.number, TWriteMode::kNotifyOnChange);
      return true;
    case kLastFrame:
      ActiveAnimation(f.link).SetInt(TGameXML::AnimationLastFrame, f.number, TWriteMode::kNotifyOnChange);
      return true;
    case kAnimationPosition: {
      TKesObjRef animation = f.link;
      if (!IsSet(animation)) {
        const TKesObjRef owner = action.GetActionDefinition().GetParent();
        if (owner.GetId().GetTable() == eAnimationFrames) animation = owner.GetParent();
      }
      TKesObjRef running = ActiveAnimation(animation);
      TPoint position = running.GetPoint(TGameXML::AnimationCurrentPosition);
      switch (f.altInt2) {
        case 0: position = TPoint{f.number, f.altInt}; break;
        case 1: position = TPoint{position.x + f.number, position.y + f.altInt}; break;
        case 2: position = TPoint{position.x - f.number, position.y - f.altInt}; break;
        default: return true;
      }
      running.SetPoint(TGameXML::AnimationCurrentPosition, position, TWriteMode::kNotifyOnChange);
      return true;
    }

    // ---- dialogs, interfaces, cursor and screen ----
    case kStartDialog:
      if (!outcome.dialogEnded && control) control->StartDialog(f.link);
      return true;
    case kEndDialog:
      if (control) control->EndDialog();
      outcome.dialogEnded = true;
      return true;
    case kHideCursor:
      game.SetBool(TGameXML::GameHideCursor, f.number == 1, TWriteMode::kNotifyOnChange);
      return true;
    case kHideInterfaces:
      game.SetBool(TGameXML::GameHideInterfaces, f.number == 1, TWriteMode::kNotifyOnChange);
      return true;
    case kCursor: {
      TWorldCursorControl* cursor = control ? control->GetCursorControl() : nullptr;
      if (!cursor) return true;
      const TKesObjRef scene = control->GetCurrentSceneData();
      if (IsSet(f.link)) {
        cursor->SelectCursor(f.link, true);
      } else if (scene.GetBool(TGameXML::SceneIsMenu)) {
        cursor->SelectCursor(scene.GetLink(TGameXML::SceneCursor), true);
      } else {
        const TKesObjRef command = game.GetLink(TGameXML::GameActiveCommand);
        if (IsSet(command)) cursor->SelectCursor(command, false);
      }
      return true;
    }
    case kShowHideInterface: {
      const TKesObjRef character = CharacterOrCurrent(TKesObjRef());
      for (TKesObjRef face : Links(character, TGameXML::CharacterInterfaces, false)) {
        if (face.GetLink(TGameXML::InterfaceInterfaceClass) != f.link) continue;
        switch (f.number) {
          case 0: face.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kNotifyOnChange); break;
          case 1: face.SetBool(TGameXML::InterfaceVisible, false, TWriteMode::kNotifyOnChange); break;
          case 2:
            face.SetBool(TGameXML::InterfaceVisible, !face.GetBool(TGameXML::InterfaceVisible),
                         TWriteMode::kNotifyOnChange);
            break;
          default: break;
        }
        return true;
      }
      KES_TRACE_ACTION_WARNING(
          "Could not find interface with class '%s' for action part SHOW_HIDE_INTERFACE in action '%s' (data id: %d). "
          "Current character is '%s' (id: %d).",
          ClassName(f.link), ActionName(action), action.GetDataId(), character.GetName(), character.GetId().GetIndex());
      return true;
    }
    case kFadeInterfaces: {
      const std::vector<TGInterface*> faces = ShownInterfacesOfClass(f.link);
      for (TGInterface* face : faces) {
        face->SetInt(TGameXML::InterfaceTimeToDestVisibility, f.altInt, TWriteMode::kSilent);
        face->SetInt(TGameXML::InterfaceDestVisibility, f.number, TWriteMode::kNotifyOnChange);
      }
      if (faces.empty())
        KES_TRACE_ACTION_WARNING(
            "Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' (data id: %d). ",
            ClassName(f.link), ActionName(action), action.GetDataId());
      return true;
    }
    case kChangeInterface: {
      TKesObjRef character = CharacterOrCurrent(TKesObjRef());
      if (!IsSet(character)) return true;
      const TKesObjRef interfaceClass = f.link.GetLink(TGameXML::InterfaceInterfaceClass);
      TObjectVector kept;
      int scrollPosition = -1;
      for (const TKesObjRef& face : Links(character, TGameXML::CharacterInterfaces, false)) {
        if (face.GetLink(TGameXML::InterfaceInterfaceClass) == interfaceClass) {
          scrollPosition = face.GetInt(TGameXML::InterfaceItemsScrollPosition);
          continue;
        }
        kept.push_back(face.GetObject());
      }
      if (IsSet(f.link)) {
        kept.push_back(f.link.GetObject());
        if (scrollPosition >= 0)
          TKesObjRef(f.link).SetInt(TGameXML::InterfaceItemsScrollPosition, scrollPosition,
                                    TWriteMode::kNotifyOnChange);
      }
      character.SetLinks(TGameXML::CharacterInterfaces, kept, TLinkNotify::kNotify);
      return true;
    }
    case kCommand: {
      const TKesObjRef active = game.GetLink(TGameXML::GameActiveCommand);
      TKesObjRef face = active.GetParent();
      switch (f.number) {
        case 0: SetLinkField(game, TGameXML::GameActiveCommand, f.link, TLinkNotify::kNotify); break;
        case 1:
          if (face.GetId().GetTable() == eInterfaces)
            SetLinkField(face, TGameXML::InterfaceActiveCommand, face.GetLink(TGameXML::InterfaceStandardCommand),
                         TLinkNotify::kNotify);
          break;
        case 2:
          if (face.GetId().GetTable() == eInterfaces) TTInterface(face).SelectNextCommand();
          break;
        default: break;
      }
      return true;
    }
    case kTransition:
      game.SetInt(TGameXML::GameFadeEffect, f.number, TWriteMode::kNotifyOnChange);
      game.SetInt(TGameXML::GameFadeDelay, f.altInt, TWriteMode::kNotifyOnChange);
      return true;
    case kQuake:
      if (f.number != 0) {
        game.SetBool(TGameXML::GameQuake, false, TWriteMode::kAlways);
      } else if (f.altInt > 0) {
        game.SetInt(TGameXML::GameQuakeForce, f.altInt, TWriteMode::kSilent);
        game.SetInt(TGameXML::GameQuakeSpeed, f.altInt2, TWriteMode::kSilent);
        game.SetBool(TGameXML::GameQuake, true, TWriteMode::kAlways);
      }
      return true;
    case kLanguage:
      SetLinkField(game, TGameXML::GameStandardLanguage, f.link, TLinkNotify::kNotify);
      return true;
    case kVideo: {
      if (skipMode) return true;
      const int index = action.GetInt(TGameXML::ActionActionPartIndex);
      int mode = f.altInt;
      if (mode == 0) {
        const std::vector<TKesObjRef>& parts = action.GetParts();
        const bool changeFollows = index + 1 < static_cast<int>(parts.size()) &&
                                   IsSceneOrCharacterChange(parts[static_cast<size_t>(index + 1)].GetInt(
                                       TGameXML::ActionPartCommand));
        mode = changeFollows ? 3 : 1;
      }
      if (!control || !control->PlayVideo(f.path, f.number != 0, mode))
        KES_LOG_WARNING(
            "'Play video' action part of action '%s' (data id: %d) was not executed because the cut-scene player is not "
            "available.",
            ActionName(action), action.GetDataId());
      // The next part runs in the next frame.
      action.SetInt(TGameXML::ActionActionPartIndex, index + 1, TWriteMode::kNotifyOnChange);
      outcome.indexSet = true;
      outcome.returnNow = true;
      return true;
    }

    // ---- savegames ----
    case kLoadSaveGame:
      if (SavegamePartWhileFading(action, command)) return true;
      if (f.number == 0) {
        action.SetFinished(true);
        Load(action, -1, "Load/Save game");
      } else {
        SaveResuming(action, -1, f.altInt != 0, "Load/Save game");
      }
      // An action that ended for the savegame runs no further part.
      if (action.IsFinished()) outcome.returnNow = true;
      return true;
    case kAutosave: {
      if (SavegamePartWhileFading(action, command)) return true;
      const bool validSlot = f.altInt >= 0 && f.altInt <= 99;
      if (f.number == 0) {
        action.SetFinished(true);
        if (validSlot) Load(action, f.altInt, "Load/Save autosave");
        outcome.returnNow = true;
        return true;
      }
      if (!validSlot) return true;
      SaveResuming(action, f.altInt, f.altInt2 != 0, "Load/Save autosave");
      action.SetFinished(false);  // the saving action goes on
      return true;
    }
    case kDeleteSavegame:
      if (!control || !control->DeleteSavegame(f.number == 0 ? -1 : f.altInt))
        KES_LOG_WARNING(
            "'Delete savegame' action part of action '%s' (data id: %d) was not executed because savegames are not "
            "available.",
            ActionName(action), action.GetDataId());
      return true;
    case kScrollSavegames:
      if (TGScene* scene = control ? control->GetCurrentScene() : nullptr) scene->ScrollSavegames(f.number != 0);
      return true;
    default:
      return false;
  }
}

// ---- the seam ----

void TActionParts::ExecutePart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                               CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  if (ExecuteWorldPart(action, part, command, skipMode, result, outcome)) return;
  ExecuteMediaPart(action, part, command, skipMode, result, outcome);
}

void TActionParts::HideSkippedAnimation(const TKesObjRef& animation) { TGAnimation::HideAnimation(animation); }

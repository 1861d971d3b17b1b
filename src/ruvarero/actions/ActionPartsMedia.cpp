// The action parts of texts and speech, sounds and volumes, animations, dialogs, interfaces and
// the cursor, screen effects, the language, cut-scene videos and savegames. Texts, dialogs,
// videos and savegames go to the game control; sounds to the sound system; animations to the
// running animations; the rest writes data fields.
#include <algorithm>

#include "baselib/FileNames.h"
#include "kstables/ActionCommands.h"
#include "kstables/TypedHandles.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/actions/ActionPartsSupport.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Interface.h"
#include "ruvarero/world/Scene.h"

using namespace actionparts;

namespace {

// The commands that change the scene or the character: a video before them keeps the sounds.
bool IsSceneOrCharacterChange(int command) {
  // Video checks the command of the part that follows the video against these four: a match
  // selects play mode 3 instead of 1.
  return command == TActionCommand::ShowScene || command == TActionCommand::ChangeSceneToObject ||
         command == TActionCommand::ShowCharacterScene || command == TActionCommand::ChangeCharacter;
}

// Null when the world has no media. Every sound part checks this and then does nothing at all.
TSoundInterface* Sound() {
  TWorldMedia* media = GetWorldMedia();
  return media ? media->GetSoundInterface() : nullptr;
}

// A text part in its waiting form: started once as the current text, then the part waits while
// that text is the active current text. Skip mode stops a started text and moves on.
void WaitingText(THAction& action, const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                 const TKesObjRef& owner, const TPoint& position, bool skipMode, TActionPartOutcome& outcome) {
  // The Started flag on the action outlives this call, so the text is started only once while the
  // part keeps waiting on it.
  TWorldTexts* texts = GetWorldTexts();
  const bool started = action.GetBool(TGameXML::ActionActionPartStarted);
  if (skipMode) {
    if (started && texts) texts->StopText(text);
    // Clearing the flag in skip mode means a later run of this part starts its text afresh instead
    // of waiting on a stopped one.
    action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
    return;
  }
  // Without the text service the part neither starts nor waits, and the Started flag is left as it
  // was.
  if (!texts) return;
  if (!started) {
    texts->StartCurrentTextAt(text, speaker, alignment, owner, position);
    action.SetBool(TGameXML::ActionActionPartStarted, true, TWriteMode::kNotifyOnChange);
  }
  // Once the text is no longer the active current text, because it finished or was replaced, the
  // part stops waiting.
  if (texts->IsCurrentTextActive(text)) {
    outcome.wait = true;
    return;
  }
  // Reset so that the next run of this part starts its text again.
  action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
}

// Fire and forget: nothing is stored on the action and the part never waits. Skip mode starts
// nothing.
void BackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment, const TKesObjRef& owner,
                    const TPoint& position, bool skipMode) {
  TWorldTexts* texts = GetWorldTexts();
  if (!skipMode && texts) texts->StartBackgroundText(text, speaker, alignment, owner, position);
}

// The running animation's row of an animation: the active object of table 26.
TKesObjRef ActiveAnimation(const TKesObjRef& animation) {
  // The lookup key is the animation's own id in the active animations table. An empty reference
  // comes back when there is no control, no database or no animation.
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  if (!database || !IsSet(animation)) return TKesObjRef();
  return database->GetActiveObject(eActiveAnimations, animation.GetId());
}

// The shown interfaces whose InterfaceInterfaceClass is the class.
std::vector<TGInterface*> ShownInterfacesOfClass(const TKesObjRef& interfaceClass) {
  // Null entries are skipped. Without the interface service the result is empty.
  std::vector<TGInterface*> shown;
  if (TWorldInterfaces* interfaces = GetWorldInterfaces()) interfaces->GetInterfaces(shown);
  std::vector<TGInterface*> matching;
  for (TGInterface* face : shown)
    if (face && face->GetLink(TGameXML::InterfaceInterfaceClass) == interfaceClass) matching.push_back(face);
  return matching;
}

std::string ClassName(const TKesObjRef& interfaceClass) {
  // "Empty" names an unset class in the warning messages.
  return IsSet(interfaceClass) ? std::string(interfaceClass.GetName().View()) : std::string("Empty");
}

// Stores the index of the part after this one for the time of a save, so that the savegame
// resumes the action there; the index comes back afterwards.
// Why a savegame part did nothing: no savegames in this world, or the save, load or deletion itself
// failed (an empty slot, an unreadable file; the savegames have logged the cause).
void LogSavegamePartFailed(const THAction& action, const char* what, bool available, const char* done) {
  // available separates a world without savegames from a failed operation. done completes the
  // message, e.g. "saved" gives "could not be saved".
  if (!available)
    KES_LOG_WARNING("'%s' action part of action '%s' (data id: %d) was not executed because savegames are not available.",
                    what, ActionName(action), action.GetDataId());
  else
    KES_LOG_WARNING("'%s' action part of action '%s' (data id: %d) was not executed because the game could not be %s.",
                    what, ActionName(action), action.GetDataId(), done);
}

// With resume, the saved index is one past this part. With index 3 of 5 parts the save holds 4 and
// the index goes back to 3 afterwards. With index 4 of 5, 5 >= 5 marks the action finished, and
// that flag is not undone.
void SaveResuming(THAction& action, int slot, bool resume, const char* what) {
  TWorldSavegames* savegames = GetWorldSavegames();
  const int index = action.GetInt(TGameXML::ActionActionPartIndex);
  bool saved = false;
  if (resume) {
    action.SetInt(TGameXML::ActionActionPartIndex, index + 1, TWriteMode::kNotifyOnChange);
    if (index + 1 >= static_cast<int>(action.GetParts().size())) action.SetFinished(true);
    // SaveGame is called only when savegames exist. Otherwise saved stays false and the log
    // reports them as unavailable.
    saved = savegames && savegames->SaveGame(slot);
    // Restored whether or not the save worked, so the running action keeps its own position.
    action.SetInt(TGameXML::ActionActionPartIndex, index, TWriteMode::kNotifyOnChange);
  } else {
    // Without resume the action is saved as finished, so loading that savegame does not rerun it.
    action.SetFinished(true);
    saved = savegames && savegames->SaveGame(slot);
  }
  if (!saved) LogSavegamePartFailed(action, what, savegames != nullptr, "saved");
}

void Load(THAction& action, int slot, const char* what) {
  TWorldSavegames* savegames = GetWorldSavegames();
  // Loading is attempted only when savegames exist. A false LoadGame result and a missing service
  // both reach the log, worded differently.
  if (!savegames || !savegames->LoadGame(slot)) LogSavegamePartFailed(action, what, savegames != nullptr, "loaded");
}

// True means the part is skipped whole, before any finished flag or index is touched. The message
// names the autosave form only for the Autosave command.
bool SavegamePartWhileFading(const THAction& action, int command) {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldSceneControl* scenes = control ? control->GetSceneControl() : nullptr;
  if (!scenes || !scenes->IsFading()) return false;
  KES_TRACE_ACTION_WARNING(
      "'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.",
      command == TActionCommand::Autosave ? "Load/Save autosave" : "Load/Save game", ActionName(action), action.GetDataId());
  return true;
}

}  // namespace

// ---- the animation operations shared with the script commands ----

TGAnimation* StartAnimationByUser(const TKesObjRef& animation, bool reverse) {
  // An unset animation starts nothing.
  if (!IsSet(animation)) return nullptr;
  TWorldGameControl* control = GetWorldGameControl();
  const TKesObjRef owner = animation.GetParent();
  TGAnimation* started = nullptr;
  // An outfit's animation is routed to a character. The outfit's parent is used only when it is in
  // the characters table; otherwise the current character is asked for.
  if (owner.GetId().GetTable() == eOutfits) {
    const TKesObjRef outfitOwner = owner.GetParent();
    TGCharacter* character =
        RunTimeCharacter(outfitOwner.GetId().GetTable() == eCharacters ? outfitOwner : CharacterOrCurrent(TKesObjRef()));
    if (!character || character->IsPlayingCharacterAnimation()) return nullptr;
    // The reverse flag reaches the character as 1 or 0.
    started = character->PlayAnimation(animation, kAnimCharacter, reverse ? 1 : 0);
  } else {
    // An animation that is already active is not restarted, and it is not marked as started by the
    // user.
    if (TGAnimation::IsAnimationActive(animation)) return nullptr;
    // runTime may be null, either with no control or with no managed object for the owner. The
    // animation still starts; it just becomes nobody's current animation.
    TManagedObject* runTime = control ? control->FindManagedObject(owner) : nullptr;
    started = TGAnimation::StartAnimation(animation, runTime, reverse, 100.0f);
    if (runTime && started) runTime->SetCurrentAnimation(started);
  }
  // Only a successful start is marked as started by the user.
  if (started) started->SetStartedByUser(true);
  return started;
}

void StopAnimationByUser(const TKesObjRef& animation) {
  if (!IsSet(animation)) return;
  const TKesObjRef owner = animation.GetParent();
  // Any animation not owned by an outfit is hidden directly, whichever object owns it.
  if (owner.GetId().GetTable() != eOutfits) {
    TGAnimation::HideAnimation(animation);
    return;
  }
  const TKesObjRef outfitOwner = owner.GetParent();
  TGCharacter* character =
      RunTimeCharacter(outfitOwner.GetId().GetTable() == eCharacters ? outfitOwner : CharacterOrCurrent(TKesObjRef()));
  // The state animation is restored only when this very animation is the current one, so a
  // different character animation is left playing.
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
      // Any character animation counts here, not one particular animation.
      return character && character->IsPlayingCharacterAnimation();
    }
    default:
      return false;
  }
}

// ---- the parts ----

namespace {

// One media part being run: the part's fields, the run, and the game control and game object.
struct TMediaPart {
  // action and outcome are references, so a TMediaPart must not outlive the ExecuteMediaPart call
  // that builds it.
  THAction& action;
  int command;
  bool skipMode;
  TActionPartOutcome& outcome;
  // May be null. The handlers that use it check it first.
  TWorldGameControl* control;
  TKesObjRef game;
  // The part's fields are read once, when the struct is built, and shared by every handler.
  const TPartFields f;
};

// ---- texts ----

void CharacterText(TMediaPart& p) {
  const TPartFields& f = p.f;
  // altLink names the speaker, falling back to the current character. number 0 selects the waiting
  // form.
  const TKesObjRef speaker = CharacterOrCurrent(f.altLink);
  const int alignment = p.game.GetInt(TGameXML::GameTextAlignment);
  if (f.number == 0)
    WaitingText(p.action, f.link, speaker, alignment, TKesObjRef(), TPoint{}, p.skipMode, p.outcome);
  else
    BackgroundText(f.link, speaker, alignment, TKesObjRef(), TPoint{}, p.skipMode);
}

void TextAtPosition(TMediaPart& p) {
  const TPartFields& f = p.f;
  const int alignment = p.game.GetInt(TGameXML::GameSpeakerTextAlignment);
  // number and altInt give the position and altLink the owner. altInt2 0 selects the waiting form.
  const TPoint position{f.number, f.altInt};
  if (f.altInt2 == 0)
    WaitingText(p.action, f.link, TKesObjRef(), alignment, f.altLink, position, p.skipMode, p.outcome);
  else
    BackgroundText(f.link, TKesObjRef(), alignment, f.altLink, position, p.skipMode);
}

void ObjectText(TMediaPart& p) {
  const TPartFields& f = p.f;
  int alignment = 0;
  // altInt2 0, 1 and 2 map to alignments 0, 2 and 1. Any other value logs a warning and keeps
  // alignment 0.
  switch (f.altInt2) {
    case 0: alignment = 0; break;
    case 1: alignment = 2; break;
    case 2: alignment = 1; break;
    default:
      KES_LOG_WARNING("Invalid alignment for text in 'Display object text' action part of action '%s' (data id: %d).",
                      ActionName(p.action), p.action.GetDataId());
      break;
  }
  const TKesObjRef font = p.game.GetLink(TGameXML::GameObjectFont);
  // A missing object font only warns. The text is still started.
  if (!IsSet(font))
    KES_LOG_WARNING(
        "No object font set. The text in 'Display object text' action part of action '%s' (data id: %d) will not "
        "be visible.",
        ActionName(p.action), p.action.GetDataId());
  if (TWorldTexts* texts = GetWorldTexts()) texts->StartObjectText(f.link, f.altLink, alignment, font, TPoint{f.number, f.altInt});
}

void StopObjectText(TMediaPart& p) {
  if (TWorldTexts* texts = GetWorldTexts()) texts->StopObjectText(p.f.link);
}

void SkipText(TMediaPart& p) {
  if (TWorldTexts* texts = GetWorldTexts()) texts->SkipCurrentText();
}

void TextOutput(TMediaPart& p) {
  // A number outside 0..2 is ignored and leaves the output setting unchanged.
  if (p.f.number >= 0 && p.f.number <= 2) p.game.SetInt(TGameXML::GameTextOutput, p.f.number, TWriteMode::kNotifyOnChange);
}

void TextSpeed(TMediaPart& p) {
  // A set link supplies the speed from its ValueInt. Otherwise the part's number is used directly.
  p.game.SetInt(TGameXML::GameTextSpeed, IsSet(p.f.link) ? p.f.link.GetInt(TGameXML::ValueInt) : p.f.number,
                TWriteMode::kNotifyOnChange);
}

// ---- sounds ----

// Both play-sound parts: the looped one loops.
void PlaySound(TMediaPart& p) {
  const TPartFields& f = p.f;
  TSoundInterface* sound = Sound();
  if (p.skipMode || !sound) return;
  const std::wstring file = WideFromPath(f.path);
  // number and altInt become the second and third StartSound arguments. Looping is on only for the
  // looped command. An id of -1 means nothing started.
  const int id = sound->StartSound(file, f.number, f.altInt, p.command == TActionCommand::PlaySoundLooped,
                                   kSoundTypeEffect, true, 0);
  // The file is kept only when it started and altInt2 is 0.
  if (id != -1 && f.altInt2 == 0) sound->KeepSound(file);
}

void WaitForSound(TMediaPart& p) {
  TSoundInterface* sound = Sound();
  if (p.skipMode || !sound) return;
  // The wait flag is recomputed on every run. Once the file stops playing it becomes false and the
  // part completes.
  p.outcome.wait = sound->IsSoundPlayingByFile(WideFromPath(p.f.path));
}

void StopSound(TMediaPart& p) {
  if (TSoundInterface* sound = Sound()) sound->StopSoundByFile(WideFromPath(p.f.path));
}

void SoundProperties(TMediaPart& p) {
  const TPartFields& f = p.f;
  TSoundInterface* sound = Sound();
  if (!sound) return;
  const std::wstring file = WideFromPath(f.path);
  const std::wstring music = WideFromPath(
      (p.control ? p.control->GetCurrentSceneData() : TKesObjRef()).GetPath(TGameXML::SceneBackgroundMusic));
  // Files are compared through SoundFileKey. A scene without background music never matches.
  const bool isMusic = !music.empty() && SoundFileKey(music) == SoundFileKey(file);
  // number is a percentage of the current music or sound volume. For example, 50 with a sound
  // volume of 80 gives 40. The product is formed in 64 bits.
  const int64_t volume = static_cast<int64_t>(f.number) * (isMusic ? sound->GetMusicVolume() : sound->GetSoundVolume()) / 100;
  sound->SetSoundPropertiesByFile(file, static_cast<int>(volume), f.altInt,
                                  isMusic ? kSoundTypeMusic : kSoundTypeEffect, false, 0);
}

// The volume that a volume part's Int names: 0 sound, 1 music, 2 speech, 3 movie, 4 global; null
// for any other number.
int TVolumes::*PartVolume(int kind) {
  // A pointer to member lets Volume read and write any of the five volumes through one path.
  switch (kind) {
    case 0: return &TVolumes::sound;
    case 1: return &TVolumes::music;
    case 2: return &TVolumes::speech;
    case 3: return &TVolumes::movie;
    case 4: return &TVolumes::global;
    default: return nullptr;
  }
}

void Volume(TMediaPart& p) {
  const TPartFields& f = p.f;
  TSoundInterface* sound = Sound();
  int TVolumes::*const member = PartVolume(f.number);
  if (!sound || !member) return;
  // altInt chooses set (0), add (1) or subtract (2). Any other mode writes the current value back
  // unchanged.
  int64_t value = sound->GetVolumes().*member;
  switch (f.altInt) {
    case 0: value = f.altInt2; break;
    case 1: value += f.altInt2; break;
    case 2: value -= f.altInt2; break;
    default: break;
  }
  TVolumes change;  // the others are left alone
  // For example, music 90 plus 20 gives 110, clamped to 100. Sound 10 minus 30 gives -20, clamped
  // to 0.
  change.*member = static_cast<int>(std::clamp<int64_t>(value, 0, 100));
  sound->SetVolumes(change);
}

// ---- animations ----

void StartStopAnimation(TMediaPart& p) {
  const TPartFields& f = p.f;
  // A nonzero number stops the link: animations through StopAnimationByUser, characters by ending
  // any character animation. Other tables are ignored, and stopping happens even in skip mode.
  if (f.number != 0) {
    if (f.link.GetId().GetTable() == eAnimations) {
      StopAnimationByUser(f.link);
    } else if (f.link.GetId().GetTable() == eCharacters) {
      TGCharacter* character = RunTimeCharacter(f.link);
      if (character && character->IsPlayingCharacterAnimation()) character->StopStateAnimation(true);
    }
    return;
  }
  // Skip mode starts nothing and clears the flag, so a later run starts fresh.
  if (p.skipMode) {
    p.action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
    return;
  }
  // altInt2 0 starts without waiting. altInt 1 plays the animation in reverse.
  if (f.altInt2 == 0) {
    StartAnimationByUser(f.link, f.altInt == 1);
    return;
  }
  // The waiting form, as in WaitingText. If the start fails because the animation is already
  // active, the flag is still set and the part waits for that existing run.
  if (!p.action.GetBool(TGameXML::ActionActionPartStarted)) {
    StartAnimationByUser(f.link, f.altInt == 1);
    p.action.SetBool(TGameXML::ActionActionPartStarted, true, TWriteMode::kNotifyOnChange);
  }
  if (IsAnimationRunning(f.link)) {
    p.outcome.wait = true;
    return;
  }
  p.action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kNotifyOnChange);
}

void WaitForAnimation(TMediaPart& p) {
  // In skip mode the wait flag is left untouched.
  if (!p.skipMode) p.outcome.wait = IsAnimationRunning(p.f.link);
}

void PreloadAnimation(TMediaPart& p) {
  // A nonzero number unloads, even in skip mode. Preloading happens only outside skip mode.
  if (p.f.number != 0)
    TGAnimation::UnloadAnimation(p.f.link);
  else if (!p.skipMode)
    TGAnimation::PreloadAnimation(p.f.link);
}

void FirstFrame(TMediaPart& p) {
  // Written to the running animation's row rather than the animation definition, so only the
  // current run is affected.
  ActiveAnimation(p.f.link).SetInt(TGameXML::AnimationFirstFrame, p.f.number, TWriteMode::kNotifyOnChange);
}

void LastFrame(TMediaPart& p) {
  ActiveAnimation(p.f.link).SetInt(TGameXML::AnimationLastFrame, p.f.number, TWriteMode::kNotifyOnChange);
}

void AnimationPosition(TMediaPart& p) {
  const TPartFields& f = p.f;
  // Without a link, an action defined on an animation frame targets that frame's animation.
  TKesObjRef animation = f.link;
  if (!IsSet(animation)) {
    const TKesObjRef owner = p.action.GetActionDefinition().GetParent();
    if (owner.GetId().GetTable() == eAnimationFrames) animation = owner.GetParent();
  }
  TKesObjRef running = ActiveAnimation(animation);
  TPoint position = running.GetPoint(TGameXML::AnimationCurrentPosition);
  // altInt2 chooses absolute (0), add (1) or subtract (2). Any other value leaves the position
  // untouched. For example, (10,20) with number 5, altInt -3 and mode 1 gives (15,17).
  switch (f.altInt2) {
    case 0: position = TPoint{f.number, f.altInt}; break;
    case 1: position = TPoint{position.x + f.number, position.y + f.altInt}; break;
    case 2: position = TPoint{position.x - f.number, position.y - f.altInt}; break;
    default: return;
  }
  running.SetPoint(TGameXML::AnimationCurrentPosition, position, TWriteMode::kNotifyOnChange);
}

// ---- dialogs, interfaces, cursor and screen ----

void StartDialog(TMediaPart& p) {
  // No dialog is started once the outcome records an ended dialog.
  if (TWorldTexts* texts = GetWorldTexts(); !p.outcome.dialogEnded && texts) texts->StartDialog(p.f.link);
}

void EndDialog(TMediaPart& p) {
  if (TWorldTexts* texts = GetWorldTexts()) texts->EndDialog();
  // Recorded even when there is no text service.
  p.outcome.dialogEnded = true;
}

// Only number 1 hides the cursor. Any other value shows it.
void HideCursor(TMediaPart& p) { p.game.SetBool(TGameXML::GameHideCursor, p.f.number == 1, TWriteMode::kNotifyOnChange); }

void HideInterfaces(TMediaPart& p) {
  p.game.SetBool(TGameXML::GameHideInterfaces, p.f.number == 1, TWriteMode::kNotifyOnChange);
}

// Priority order: the part's link; then the menu scene's cursor; then the active command, selected
// with false. With none of these, nothing changes.
void Cursor(TMediaPart& p) {
  TWorldCursorControl* cursor = p.control ? p.control->GetCursorControl() : nullptr;
  if (!cursor) return;
  const TKesObjRef scene = p.control->GetCurrentSceneData();
  if (IsSet(p.f.link)) {
    cursor->SelectCursor(p.f.link, true);
  } else if (scene.GetBool(TGameXML::SceneIsMenu)) {
    cursor->SelectCursor(scene.GetLink(TGameXML::SceneCursor), true);
  } else {
    const TKesObjRef command = p.game.GetLink(TGameXML::GameActiveCommand);
    if (IsSet(command)) cursor->SelectCursor(command, false);
  }
}

void ShowHideInterface(TMediaPart& p) {
  const TPartFields& f = p.f;
  const TKesObjRef character = CharacterOrCurrent(TKesObjRef());
  // Only the first of the character's interfaces with the class is changed. 0 shows, 1 hides, 2
  // toggles. An unknown number changes nothing but still counts as found.
  for (TKesObjRef face : Links(character, TGameXML::CharacterInterfaces, false)) {
    if (face.GetLink(TGameXML::InterfaceInterfaceClass) != f.link) continue;
    switch (f.number) {
      case 0: face.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kNotifyOnChange); break;
      case 1: face.SetBool(TGameXML::InterfaceVisible, false, TWriteMode::kNotifyOnChange); break;
      case 2: face.SetBool(TGameXML::InterfaceVisible, !face.GetBool(TGameXML::InterfaceVisible), TWriteMode::kNotifyOnChange); break;
      default: break;
    }
    return;
  }
  KES_TRACE_ACTION_WARNING(
      "Could not find interface with class '%s' for action part SHOW_HIDE_INTERFACE in action '%s' (data id: %d). "
      "Current character is '%s' (id: %d).",
      ClassName(f.link), ActionName(p.action), p.action.GetDataId(), character.GetName(), character.GetId().GetIndex());
}

void FadeInterface(TMediaPart& p) {
  const TPartFields& f = p.f;
  const std::vector<TGInterface*> faces = ShownInterfacesOfClass(f.link);
  for (TGInterface* face : faces) {
    // The time is written silently before the destination, so the single notification from the
    // destination write finds the time already set.
    face->SetInt(TGameXML::InterfaceTimeToDestVisibility, f.altInt, TWriteMode::kSilent);
    face->SetInt(TGameXML::InterfaceDestVisibility, f.number, TWriteMode::kNotifyOnChange);
  }
  // The warning fires only when no shown interface has the class.
  if (faces.empty())
    KES_TRACE_ACTION_WARNING(
        "Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' (data id: %d). ",
        ClassName(f.link), ActionName(p.action), p.action.GetDataId());
}

void ChangeInterface(TMediaPart& p) {
  const TPartFields& f = p.f;
  TKesObjRef character = CharacterOrCurrent(TKesObjRef());
  if (!IsSet(character)) return;
  // The class comes from the new interface, which replaces every current interface of the same
  // class.
  const TKesObjRef interfaceClass = f.link.GetLink(TGameXML::InterfaceInterfaceClass);
  TObjectVector kept;
  int scrollPosition = -1;
  // All interfaces of the class are dropped. When several match, the scroll position of the last
  // one is the one carried over.
  for (const TKesObjRef& face : Links(character, TGameXML::CharacterInterfaces, false)) {
    if (face.GetLink(TGameXML::InterfaceInterfaceClass) == interfaceClass) {
      scrollPosition = face.GetInt(TGameXML::InterfaceItemsScrollPosition);
      continue;
    }
    kept.push_back(face.GetObject());
  }
  // An unset link removes the class's interfaces without a replacement. A scroll position is
  // carried over only when a matching interface had one (>= 0).
  if (IsSet(f.link)) {
    kept.push_back(f.link.GetObject());
    if (scrollPosition >= 0)
      TKesObjRef(f.link).SetInt(TGameXML::InterfaceItemsScrollPosition, scrollPosition, TWriteMode::kNotifyOnChange);
  }
  // The whole list is written in one link change, so listeners see a single notification.
  character.SetLinks(TGameXML::CharacterInterfaces, kept, TLinkNotify::kNotify);
}

void Command(TMediaPart& p) {
  // number 0 sets the game's active command to the link. 1 resets the owning interface's active
  // command to its standard command. 2 selects the next command. Modes 1 and 2 act only when the
  // active command's parent is an interface.
  const TKesObjRef active = p.game.GetLink(TGameXML::GameActiveCommand);
  TKesObjRef face = active.GetParent();
  switch (p.f.number) {
    case 0: SetLinkField(p.game, TGameXML::GameActiveCommand, p.f.link, TLinkNotify::kNotify); break;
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
}

void Transition(TMediaPart& p) {
  // number is the fade effect and altInt the fade delay.
  p.game.SetInt(TGameXML::GameFadeEffect, p.f.number, TWriteMode::kNotifyOnChange);
  p.game.SetInt(TGameXML::GameFadeDelay, p.f.altInt, TWriteMode::kNotifyOnChange);
}

void Quake(TMediaPart& p) {
  const TPartFields& f = p.f;
  // A nonzero number stops the quake. Starting needs a positive force in altInt, with altInt2 as
  // the speed. Force and speed are written silently, then the flag is always notified.
  if (f.number != 0) {
    p.game.SetBool(TGameXML::GameQuake, false, TWriteMode::kAlways);
  } else if (f.altInt > 0) {
    p.game.SetInt(TGameXML::GameQuakeForce, f.altInt, TWriteMode::kSilent);
    p.game.SetInt(TGameXML::GameQuakeSpeed, f.altInt2, TWriteMode::kSilent);
    p.game.SetBool(TGameXML::GameQuake, true, TWriteMode::kAlways);
  }
}

void Language(TMediaPart& p) { SetLinkField(p.game, TGameXML::GameStandardLanguage, p.f.link, TLinkNotify::kNotify); }

void Video(TMediaPart& p) {
  const TPartFields& f = p.f;
  if (p.skipMode) return;
  // Play mode 0 is chosen automatically. For example, at index 2 with part 3 a ShowScene, mode 3
  // is used. At the last part, or before any other command, mode 1 is used.
  const int index = p.action.GetInt(TGameXML::ActionActionPartIndex);
  int mode = f.altInt;
  if (mode == 0) {
    const std::vector<TKesObjRef>& parts = p.action.GetParts();
    const bool changeFollows = index + 1 < static_cast<int>(parts.size()) &&
                               IsSceneOrCharacterChange(parts[static_cast<size_t>(index + 1)].GetInt(
                                   TGameXML::ActionPartCommand));
    mode = changeFollows ? 3 : 1;
  }
  // A failed playback only logs. The index still advances.
  if (TWorldMedia* media = GetWorldMedia(); !media || !media->PlayVideo(f.path, f.number != 0, mode))
    KES_LOG_WARNING(
        "'Play video' action part of action '%s' (data id: %d) was not executed because the cut-scene player is not "
        "available.",
        ActionName(p.action), p.action.GetDataId());
  // The next part runs in the next frame.
  p.action.SetInt(TGameXML::ActionActionPartIndex, index + 1, TWriteMode::kNotifyOnChange);
  // The index was written here, so the interpreter must not advance it again.
  p.outcome.indexSet = true;
  p.outcome.returnNow = true;
}

// ---- savegames ----

void LoadSaveGame(TMediaPart& p) {
  // number 0 loads: the action is finished before loading. Otherwise it saves, with altInt != 0
  // asking to resume.
  if (SavegamePartWhileFading(p.action, p.command)) return;
  if (p.f.number == 0) {
    p.action.SetFinished(true);
    Load(p.action, kSlotSelected, "Load/Save game");
  } else {
    SaveResuming(p.action, kSlotSelected, p.f.altInt != 0, "Load/Save game");
  }
  // An action that ended for the savegame runs no further part.
  if (p.action.IsFinished()) p.outcome.returnNow = true;
}

void Autosave(TMediaPart& p) {
  const TPartFields& f = p.f;
  if (SavegamePartWhileFading(p.action, p.command)) return;
  // Autosave slots are 0..99. An invalid slot on load still finishes the action and returns. An
  // invalid slot on save does nothing.
  const bool validSlot = f.altInt >= 0 && f.altInt <= 99;
  if (f.number == 0) {
    p.action.SetFinished(true);
    if (validSlot) Load(p.action, f.altInt, "Load/Save autosave");
    p.outcome.returnNow = true;
    return;
  }
  if (!validSlot) return;
  SaveResuming(p.action, f.altInt, f.altInt2 != 0, "Load/Save autosave");
  // This also undoes a finished flag set by SaveResuming, whether or not it resumed.
  p.action.SetFinished(false);  // the saving action goes on
}

void DeleteSavegame(TMediaPart& p) {
  // number 0 deletes the selected slot. Any other number deletes the slot named by altInt.
  if (TWorldSavegames* savegames = GetWorldSavegames();
      !savegames || !savegames->DeleteSavegame(p.f.number == 0 ? kSlotSelected : p.f.altInt))
    LogSavegamePartFailed(p.action, "Delete savegame", savegames != nullptr, "deleted");
}

void ScrollSavegames(TMediaPart& p) {
  // A nonzero number is passed as true. Without a current scene nothing scrolls.
  if (TGScene* scene = p.control ? p.control->GetCurrentScene() : nullptr) scene->ScrollSavegames(p.f.number != 0);
}

using TMediaHandler = void (*)(TMediaPart&);

// PlaySound serves both play commands and tells them apart by the command.
constexpr std::pair<int, TMediaHandler> kMediaPartRows[] = {
    // texts
    {TActionCommand::CharacterText, CharacterText},
    {TActionCommand::TextAtPosition, TextAtPosition},
    {TActionCommand::ObjectText, ObjectText},
    {TActionCommand::StopObjectText, StopObjectText},
    {TActionCommand::SkipText, SkipText},
    {TActionCommand::TextOutput, TextOutput},
    {TActionCommand::TextSpeed, TextSpeed},
    // sounds
    {TActionCommand::PlaySound, PlaySound},
    {TActionCommand::PlaySoundLooped, PlaySound},
    {TActionCommand::WaitForSound, WaitForSound},
    {TActionCommand::StopSound, StopSound},
    {TActionCommand::SoundProperties, SoundProperties},
    {TActionCommand::Volume, Volume},
    // animations
    {TActionCommand::StartStopAnimation, StartStopAnimation},
    {TActionCommand::WaitForAnimation, WaitForAnimation},
    {TActionCommand::PreloadAnimation, PreloadAnimation},
    {TActionCommand::FirstFrame, FirstFrame},
    {TActionCommand::LastFrame, LastFrame},
    {TActionCommand::AnimationPosition, AnimationPosition},
    // dialogs, interfaces, cursor and screen
    {TActionCommand::StartDialog, StartDialog},
    {TActionCommand::EndDialog, EndDialog},
    {TActionCommand::HideCursor, HideCursor},
    {TActionCommand::HideInterfaces, HideInterfaces},
    {TActionCommand::Cursor, Cursor},
    {TActionCommand::ShowHideInterface, ShowHideInterface},
    {TActionCommand::FadeInterface, FadeInterface},
    {TActionCommand::ChangeInterface, ChangeInterface},
    {TActionCommand::Command, Command},
    {TActionCommand::Transition, Transition},
    {TActionCommand::Quake, Quake},
    {TActionCommand::Language, Language},
    {TActionCommand::Video, Video},
    // savegames
    {TActionCommand::LoadSaveGame, LoadSaveGame},
    {TActionCommand::Autosave, Autosave},
    {TActionCommand::DeleteSavegame, DeleteSavegame},
    {TActionCommand::ScrollSavegames, ScrollSavegames},
};

// A command missing from these rows yields a null handler, and ExecuteMediaPart then reports
// false.
constexpr auto kMediaParts = CommandTable(kMediaPartRows);

}  // namespace

bool TActionParts::ExecuteMediaPart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                                    CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  // The fields and the game object are read before the lookup, even for a command that has no
  // handler here.
  TMediaPart call{action, command, skipMode, outcome, GetWorldGameControl(), GameObject(), TPartFields(part)};
  const TMediaHandler handler = CommandEntry(kMediaParts, command);
  if (!handler) return false;
  handler(call);
  return true;
}

// ---- the seam ----

void TActionParts::ExecutePart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                               CutsceneSkipResult* result, TActionPartOutcome& outcome) {
  // World parts are tried first, and media parts only when the world declines. A command neither
  // knows does nothing.
  if (ExecuteWorldPart(action, part, command, skipMode, result, outcome)) return;
  ExecuteMediaPart(action, part, command, skipMode, result, outcome);
}

// Hidden directly, without the outfit and character check that StopAnimationByUser makes.
void TActionParts::HideSkippedAnimation(const TKesObjRef& animation) { TGAnimation::HideAnimation(animation); }

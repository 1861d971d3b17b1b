// TGAction::Execute: the action-part interpreter. It runs the parts of one running action from
// the current one on, keeping the part index, the skip depth of conditional blocks and the started
// flags in the ActiveActions row, and dispatches on the part's command id: the parts that steer
// the action itself are handled here; scripts go to the scripting seam and the parts that change
// scenes, characters, objects, texts, sounds, animations, interfaces and savegames go to the
// action-part seam (TWorldActionParts).
#include <climits>
#include <cstdint>

#include "baselib/FileNames.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/ActionCommands.h"
#include "kstables/Condition.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/actions/ActionTrace.h"
#include "ruvarero/world/ManagedObject.h"

namespace {

constexpr int kPartLimit = 10000;

TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

// The value's ValueInt (ActionPart Link or AltLink).
int ValueOf(const TKesObjRef& value) { return value.GetInt(TGameXML::ValueInt); }

// A script text as the scripting engine runs it: every "<br/>" becomes a line break.
std::string ScriptText(std::string text) {
  const std::string tag = "<br/>";
  for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) text.replace(at, tag.size(), "\n");
  return text;
}

}  // namespace

struct TGAction::TPartStep {
  TActionPartOutcome outcome;
  bool endNow = false;      // end the call at once (the end handling runs)
  bool quitNow = false;     // end the call without the end handling
};

void TGAction::Execute(bool skipMode, CutsceneSkipResult* result) {
  if (skipMode && GetInt(TGameXML::ActionActionPartIndex) >= 0) CleanUpSkippedParts(result);
  if (m_stopped || m_finished || m_executing) return;
  m_executing = true;

  int index = GetInt(TGameXML::ActionActionPartIndex);
  if (index < 0) {
    index = 0;
    SetInt(TGameXML::ActionActionPartIndex, 0, TWriteMode::kNotifyOnChange);
  }
  const int count = static_cast<int>(m_parts.size());
  int handled = 0;
  bool dialogEnded = false;  // an end-dialog part ran in this call
  while (index < count) {
    const TKesObjRef& part = m_parts[static_cast<size_t>(index)];
    const int command = part.GetInt(TGameXML::ActionPartCommand);
    const int depth = GetInt(TGameXML::ActionContinueWaitForEndIfElse);
    TPartStep step;
    if (depth > 0) {
      if (IsBlockCommand(command))
        SetInt(TGameXML::ActionContinueWaitForEndIfElse, depth + 1, TWriteMode::kNotifyOnChange);
      else if (depth > 1 && command == TActionCommand::EndOfBlock)
        SetInt(TGameXML::ActionContinueWaitForEndIfElse, depth - 1, TWriteMode::kNotifyOnChange);
      else if (depth == 1 && (command == TActionCommand::Else || command == TActionCommand::EndOfBlock))
        SetInt(TGameXML::ActionContinueWaitForEndIfElse, 0, TWriteMode::kNotifyOnChange);
    } else {
      step.outcome.dialogEnded = dialogEnded;
      HandlePart(part, command, index, skipMode, result, step);
      dialogEnded = step.outcome.dialogEnded;
      if (step.quitNow) return;
      if (step.endNow) break;
    }

    if (++handled > kPartLimit) {
      KES_LOG_WARNING(
          "Action \"%s\" (active id: %d, data id: %d) has executed more than 10000 action parts without a pause. "
          "Action is probably in an endless loop. Execution of action is stopped.",
          GetName(), GetActiveId(), GetDataId());
      m_finished = true;
      break;
    }
    if (step.outcome.wait) break;
    if (step.outcome.indexSet) {
      index = GetInt(TGameXML::ActionActionPartIndex);
      if (index < 0) break;  // a jump out of the list has ended the action
    } else {
      ++index;
      SetInt(TGameXML::ActionActionPartIndex, index, TWriteMode::kNotifyOnChange);
    }
  }
  EndRun();
}

void TGAction::EndRun() {
  if (GetInt(TGameXML::ActionActionPartIndex) >= static_cast<int>(m_parts.size())) m_finished = true;
  if (m_finished) {
    TKesObjRef game = GameObject();
    const TKesObjRef cutscene = game.GetLink(TGameXML::GameCutsceneAction);
    if (!cutscene.IsInvalid() && cutscene == static_cast<const TKesObjRef&>(*this)) {
      game.SetBool(TGameXML::GameHideCursor, false, TWriteMode::kNotifyOnChange);
      game.SetBool(TGameXML::GameHideInterfaces, false, TWriteMode::kNotifyOnChange);
      game.ClearLink(TGameXML::GameCutsceneAction, TLinkNotify::kQuiet);
      if (IsTracing(kTraceActions))
        KES_LOG_WARNING("A cutscene was started in action \"%s\" (data id: %ld) but was not terminated",
                        m_action.GetFullName(3), GetDataId());
      else
        KES_LOG_MESSAGE("A cutscene was started in action \"%s\" (data id: %ld) but was not terminated",
                        m_action.GetFullName(3), GetDataId());
    }
  }
  m_executing = false;
}

void TGAction::HandlePart(const TKesObjRef& part, int command, int index, bool skipMode, CutsceneSkipResult* result,
                          TPartStep& step) {
  switch (command) {
    case TActionCommand::Else:
      SetInt(TGameXML::ActionContinueWaitForEndIfElse, 1, TWriteMode::kNotifyOnChange);
      return;
    case TActionCommand::EndOfBlock:
    case TActionCommand::Block:
      return;
    case TActionCommand::StopAction:
      m_finished = true;
      KES_TRACE_ACTION("Current action stopped: \"%s\" (active id: %d, data id: %d)", GetName(), GetActiveId(),
                       GetDataId());
      step.endNow = true;
      return;
    case TActionCommand::Pause:
      Pause(part, skipMode, step);
      return;
    case TActionCommand::Quit:
      if (TWorldGameControl* control = GetWorldGameControl()) control->RequestQuit();
      step.quitNow = true;
      return;
    case TActionCommand::SetValue:
      SetValue(part);
      return;
    case TActionCommand::Jump:
      Jump(part, index, step);
      return;
    case TActionCommand::RandomValue:
      TTValue(part.GetLink(TGameXML::ActionPartLink))
          .SetRandom(part.GetInt(TGameXML::ActionPartInt), part.GetInt(TGameXML::ActionPartAltInt));
      return;
    case TActionCommand::RunScript:
    case TActionCommand::RunScriptText:
      RunScript(part, command);
      return;
    case TActionCommand::SetCondition: {
      TTCondition condition(part.GetLink(TGameXML::ActionPartLink));
      const int mode = part.GetInt(TGameXML::ActionPartInt);
      condition.SetValue(mode == 2 ? !condition.GetBool(TGameXML::ConditionValue) : mode == 0);
      return;
    }
    case TActionCommand::Cutscene:
      CutsceneBracket(part, index, skipMode, step);
      return;
    case TActionCommand::StartStopAction:
      StartOrStopAction(part, skipMode, result);
      return;
    default:
      break;
  }
  if (IsBlockCommand(command)) {
    if (!IsConditionTrue(part, command))
      SetInt(TGameXML::ActionContinueWaitForEndIfElse, GetInt(TGameXML::ActionContinueWaitForEndIfElse) + 1,
             TWriteMode::kNotifyOnChange);
    return;
  }
  if (IsCommandWithoutEffect(command)) return;
  // Action-part seam: the parts of scenes, characters, objects, texts, sounds, animations,
  // interfaces and savegames (TActionParts, ActionParts.h).
  if (TWorldActionParts* parts = GetWorldServices().actionParts) {
    parts->ExecutePart(static_cast<THAction&>(*this), part, command, skipMode, result, step.outcome);
    if (step.outcome.returnNow) step.endNow = true;
  }
}

bool TGAction::IsConditionTrue(const TKesObjRef& part, int command) const {
  TWorldGameControl* control = GetWorldGameControl();
  const TKesObjRef link = part.GetLink(TGameXML::ActionPartLink);
  const TKesObjRef altLink = part.GetLink(TGameXML::ActionPartAltLink);
  const int test = part.GetInt(TGameXML::ActionPartInt);
  const int altInt = part.GetInt(TGameXML::ActionPartAltInt);
  const TKesObjRef game = GameObject();
  switch (command) {
    case TActionCommand::IfValue: {
      const int left = ValueOf(link);
      const int right = altLink.GetObject() ? ValueOf(altLink) : altInt;
      switch (test) {
        case 0: return left == right;
        case 1: return left != right;
        case 2: return left <= right;
        case 3: return left < right;
        case 4: return left >= right;
        case 5: return left > right;
        default: return true;
      }
    }
    case TActionCommand::IfCharacter:
      return link == (control ? control->GetCurrentCharacterData() : TKesObjRef());
    case TActionCommand::IfCharacterOnScene: {
      const TKesObjRef character = link.GetObject() ? link : (control ? control->GetCurrentCharacterData() : TKesObjRef());
      const TKesObjRef scene =
          altLink.GetObject() ? altLink : (control ? control->GetCurrentSceneData() : TKesObjRef());
      return character.GetLink(TGameXML::CharacterScene) == scene;
    }
    case TActionCommand::IfLanguage:
      // An empty Link compares the empty reference (index -1): it is the current language while
      // none is set.
      if (!link.GetObject()) return link.GetId().GetIndex() == GetCurrentTextLanguage();
      return !link.IsInvalid() && link.GetId().GetIndex() == GetCurrentTextLanguage();
    case TActionCommand::IfCommand:
      return link == game.GetLink(TGameXML::GameActiveCommand);
    case TActionCommand::IfObjectUnderCursor: {
      TWorldInteraction* interaction = control ? control->GetInteractionState() : nullptr;
      const TKesObjRef current = interaction ? interaction->GetCurrentObject() : TKesObjRef();
      const bool there = !current.IsInvalid();
      const int table = current.GetId().GetTable();
      switch (test) {
        case 0: return there;
        case 1: return !there;
        case 2: return there && table == eObjects && !current.GetBool(TGameXML::ObjectIsItem);
        case 3: return there && table == eObjects && current.GetBool(TGameXML::ObjectIsItem);
        case 4: return there && table == eCharacters;
        default: return true;
      }
    }
    case TActionCommand::Block:
      return true;
    case TActionCommand::IfSavegameExists: {
      TWorldSavegames* savegames = GetWorldSavegames();
      if (!savegames) return false;
      switch (test) {
        case 0: return savegames->SavegameExists(kSlotSelected);
        case 1: return savegames->SavegameExists(kSlotUnderMouse);
        case 2: return savegames->SavegameExists(kSlotAny);
        case 3: return savegames->SavegameExists(altInt);
        default: return true;
      }
    }
    case TActionCommand::IfCondition:
      return TTCondition(link).IsTrue() == (test == 0);
    case TActionCommand::IfCharacterDirection: {
      const TKesObjRef character = link.GetObject() ? link : game.GetLink(TGameXML::GameCurrentCharacter);
      const int64_t direction = character.GetInt(TGameXML::CharacterDirection);
      const int64_t target = test;
      const int64_t tolerance = part.GetInt(TGameXML::ActionPartAltInt2);
      switch (altInt) {
        case 0: return target - tolerance <= direction && direction <= target + tolerance;
        case 1: return target <= direction && direction <= target + tolerance;
        default: return true;
      }
    }
    default:
      return true;
  }
}

void TGAction::Pause(const TKesObjRef& part, bool skipMode, TPartStep& step) {
  if (skipMode) return;
  if (!GetBool(TGameXML::ActionTimerStarted)) {
    SetBool(TGameXML::ActionTimerStarted, true, TWriteMode::kNotifyOnChange);
    m_pauseTimer.Start();
    step.outcome.wait = true;
    return;
  }
  const TKesObjRef value = part.GetLink(TGameXML::ActionPartLink);
  int64_t duration = value.GetObject() ? ValueOf(value) : part.GetInt(TGameXML::ActionPartInt);
  switch (part.GetInt(TGameXML::ActionPartAltInt)) {
    case 1: duration *= 1000; break;
    case 2: duration *= 60000; break;
    default: break;
  }
  if (m_pauseTimer.GetElapsed() > duration) {
    SetBool(TGameXML::ActionTimerStarted, false, TWriteMode::kNotifyOnChange);
    return;
  }
  step.outcome.wait = true;
}

void TGAction::SetValue(const TKesObjRef& part) {
  TKesObjRef value = part.GetLink(TGameXML::ActionPartLink);
  if (value.IsInvalid()) {
    KES_LOG_WARNING("Value '%s' in 'Set value' action part of action '%s' (data id: %d) cannot be set because it is empty",
                    value.GetName(), m_action.GetName(), GetDataId());
    return;
  }
  const TKesObjRef altLink = part.GetLink(TGameXML::ActionPartAltLink);
  const int64_t operand = altLink.GetObject() ? ValueOf(altLink) : part.GetInt(TGameXML::ActionPartAltInt);
  const int64_t current = ValueOf(value);
  int64_t next = current;
  switch (part.GetInt(TGameXML::ActionPartInt)) {
    case 0: next = operand; break;
    case 1: next = current + operand; break;
    case 2: next = current - operand; break;
    case 3: next = current * operand; break;
    case 4:
      // A divisor of 0, and INT_MIN / -1, have no integer result: the value stays as it is.
      if (operand == 0 || (current == INT_MIN && operand == -1)) {
        KES_LOG_WARNING("Value '%s' in 'Set value' action part of action '%s' (data id: %d) cannot be divided by %d",
                        value.GetName(), m_action.GetName(), GetDataId(), static_cast<int>(operand));
        return;
      }
      next = current / operand;
      break;
    default:
      return;
  }
  // Sums and products wrap around at 32 bits as the stored integer does.
  value.SetInt(TGameXML::ValueInt, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(next))),
               TWriteMode::kNotifyOnChange);
}

void TGAction::Jump(const TKesObjRef& part, int index, TPartStep& step) {
  const int64_t altInt = part.GetInt(TGameXML::ActionPartAltInt);
  const int64_t target = part.GetInt(TGameXML::ActionPartInt) != 0 ? altInt - 1 : index + altInt;
  step.outcome.indexSet = true;
  if (target >= 0 && target < static_cast<int64_t>(m_parts.size())) {
    SetInt(TGameXML::ActionActionPartIndex, static_cast<int>(target), TWriteMode::kNotifyOnChange);
    SetInt(TGameXML::ActionContinueWaitForEndIfElse, 0, TWriteMode::kNotifyOnChange);
    return;
  }
  SetInt(TGameXML::ActionActionPartIndex, -1, TWriteMode::kNotifyOnChange);
  m_finished = true;
}

void TGAction::RunScript(const TKesObjRef& part, int command) {
  // Scripting seam: the Lua state runs the chunk with currentAction set to this run.
  TWorldScripting* scripting = GetWorldServices().scripting;
  if (command == TActionCommand::RunScript) {
    const TKesObjRef script = part.GetLink(TGameXML::ActionPartLink);
    if (script.IsInvalid()) return;
    if (scripting)
      scripting->RunScript(ScriptText(script.GetRawString(TGameXML::ScriptScript).c_str()),
                           script.GetName().c_str(), *this);
    return;
  }
  if (scripting)
    scripting->RunScript(ScriptText(part.GetRawString(TGameXML::ActionPartString).c_str()),
                         ToUtf8(part.GetFullName(5)), *this);
}

void TGAction::StartOrStopAction(const TKesObjRef& part, bool skipMode, CutsceneSkipResult* result) {
  const TKesObjRef action = part.GetLink(TGameXML::ActionPartLink);
  if (part.GetInt(TGameXML::ActionPartInt) != 0) {
    DeleteRunningAction(action, true);
    return;
  }
  THAction* started = AddRunningAction(action);
  if (!started) return;
  if (skipMode || GameObject().GetBool(TGameXML::GameExecuteCalledActionImmediately))
    started->Execute(skipMode, result);
}

void TGAction::CutsceneBracket(const TKesObjRef& part, int index, bool skipMode, TPartStep& step) {
  TKesObjRef game = GameObject();
  if (part.GetInt(TGameXML::ActionPartInt) == 0) {
    game.SetBool(TGameXML::GameHideCursor, true, TWriteMode::kNotifyOnChange);
    game.SetBool(TGameXML::GameHideInterfaces, true, TWriteMode::kNotifyOnChange);
    game.AddLink(TGameXML::GameCutsceneAction, *this, TLinkNotify::kQuiet);
    return;
  }
  game.SetBool(TGameXML::GameHideCursor, false, TWriteMode::kNotifyOnChange);
  game.SetBool(TGameXML::GameHideInterfaces, false, TWriteMode::kNotifyOnChange);
  game.ClearLink(TGameXML::GameCutsceneAction, TLinkNotify::kQuiet);
  if (!skipMode) return;
  // The rest of the action runs normally from the next frame on.
  SetInt(TGameXML::ActionActionPartIndex, index + 1, TWriteMode::kNotifyOnChange);
  step.outcome.indexSet = true;
  if (index + 1 < static_cast<int>(m_parts.size())) step.outcome.wait = true;
}

void TGAction::CleanUpSkippedParts(CutsceneSkipResult* result) {
  const int current = GetInt(TGameXML::ActionActionPartIndex);
  const int count = static_cast<int>(m_parts.size());
  int begin = 0;
  for (int i = 0; i < count; ++i) {
    const TKesObjRef& part = m_parts[static_cast<size_t>(i)];
    if (part.GetInt(TGameXML::ActionPartCommand) == TActionCommand::Cutscene &&
        part.GetInt(TGameXML::ActionPartInt) == 0) {
      begin = i;
      break;
    }
  }
  TWorldTexts* texts = GetWorldTexts();
  TWorldMedia* media = GetWorldMedia();
  for (int i = begin; i < current && i < count; ++i) {
    const TKesObjRef& part = m_parts[static_cast<size_t>(i)];
    const int command = part.GetInt(TGameXML::ActionPartCommand);
    const int number = part.GetInt(TGameXML::ActionPartInt);
    if (command == TActionCommand::StartStopAnimation && number == 0) {
      if (TWorldActionParts* parts = GetWorldServices().actionParts)
        parts->HideSkippedAnimation(part.GetLink(TGameXML::ActionPartLink));
    } else if ((command == TActionCommand::CharacterText && number == 1) ||
               (command == TActionCommand::TextAtPosition && part.GetInt(TGameXML::ActionPartAltInt2) == 1)) {
      if (texts) texts->StopText(part.GetLink(TGameXML::ActionPartLink));
    } else if (command == TActionCommand::PlaySound) {
      TSoundInterface* sound = media ? media->GetSoundInterface() : nullptr;
      if (!sound) continue;
      TSignal request(kSoundSignalIsPlaying);
      request.fileName = WideFromPath(part.GetPath(TGameXML::ActionPartPath));
      TSignal reply;
      sound->OnSignal(request, reply);
      if (reply.code == kSoundSignalIsPlaying && reply.values[0] == 1) {
        TSignal stop(kSoundSignalStop);
        stop.fileName = request.fileName;
        sound->OnSignal(stop, reply);
      }
    } else if (command == TActionCommand::StartStopAction && number == 0) {
      const TKesObjRef action = part.GetLink(TGameXML::ActionPartLink);
      for (THAction* entry : GetRunningActionList()) {
        if (entry != this && !entry->IsFinished() && entry->GetActionDefinition() == action) {
          entry->Execute(true, result);
          break;
        }
      }
    }
  }
}

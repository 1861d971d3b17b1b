#include "ruvarero/actions/Action.h"

#include <algorithm>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/ActionTrace.h"

namespace {

TRunningActionList g_runningActions;
bool g_listChanged = false;

TTimer& MenuStopwatch() {
  static TTimer timer;
  return timer;
}

}  // namespace

// ---- TGAction / THAction ----

TGAction::TGAction(const TKesObjRef& activeAction, const TKesObjRef& action)
    : TSAction(activeAction), m_action(action) {
  SetName(m_action.GetName());
  TObjectList parts;
  m_action.GetSortedLinks(TGameXML::ActionActionParts, parts.objects);
  m_parts.reserve(parts.objects.size());
  for (TKestruneObject* part : parts.objects) m_parts.emplace_back(part);
}

TGAction::~TGAction() {
  if (GetObject()) DeleteObject();
}

THAction::THAction(const TKesObjRef& activeAction, const TKesObjRef& action) : TGAction(activeAction, action) {
  RegisterEventHandler(this, kEventFieldChanged);
}

THAction::~THAction() { UnregisterEventHandler(this); }

void THAction::SaveState() {
  if (IsFinished()) {
    if (!IsInvalid()) SetNotSaved(true);
    return;
  }
  if (GetBool(TGameXML::ActionTimerStarted)) {
    // A wait resumes where it was: in a menu the menu's time does not count; a save taken
    // while the action runs (an autosave) keeps the time waited so far as well.
    TTimer pause = GetPauseTimer();
    if (IsStopped()) pause.AddToStart(MenuStopwatch().GetElapsed());
    SetInt(TGameXML::ActionPauseTime, pause.GetElapsed(), TWriteMode::kNotifyOnChange);
  }
  SetNotSaved(false);
}

// ---- the list ----

TRunningActionList& TGAction::GetRunningActionList() { return g_runningActions; }
TTimer& TGAction::GetMenuStopwatch() { return MenuStopwatch(); }

THAction* TGAction::AddRunningAction(const TKesObjRef& action) {
  if (action.IsInvalid()) {
    KES_TRACE_ACTION_WARNING("Action not added because it is empty: \"%s\" (data id: %d)", action.GetName(),
                             action.GetId().GetIndex());
    return nullptr;
  }
  for (THAction* entry : g_runningActions) {
    if (entry->m_action == action && !entry->m_finished) {
      KES_TRACE_ACTION("Action not added because it is already running: \"%s\" (data id: %d)", action.GetName(),
                       action.GetId().GetIndex());
      return entry;
    }
  }
  TKestrune* database = action.GetKestrune();
  TKesObjRef row = database ? database->CreateActiveObject(eActiveActions, action) : TKesObjRef();
  if (row.IsInvalid()) {
    KES_LOG_WARNING("Action not added because its run could not be created: \"%s\" (data id: %d)", action.GetName(),
                    action.GetId().GetIndex());
    return nullptr;
  }
  KES_TRACE_ACTION("Action added: \"%s\" (active id: %d, data id: %d)", action.GetName(), row.GetId().GetIndex(),
                   action.GetId().GetIndex());
  auto* entry = new THAction(row, action);
  g_runningActions.push_back(entry);
  return entry;
}

void TGAction::DeleteRunningAction(const TKesObjRef& object, bool byAction) {
  for (THAction* entry : g_runningActions) {
    if (entry->m_finished) continue;
    const bool match = byAction ? entry->m_action == object : static_cast<const TKesObjRef&>(*entry) == object;
    if (!match) continue;
    entry->m_stopped = true;
    entry->m_finished = true;
    KES_TRACE_ACTION("Action stopped: \"%s\" (active id: %d, data id: %d)", entry->GetName(), entry->GetActiveId(),
                     entry->GetDataId());
    return;
  }
  KES_TRACE_ACTION("Action was not stopped because it is not running: \"%s\" (data id: %d)", object.GetName(),
                   object.GetId().GetIndex());
}

void TGAction::ExecuteRunningActions() {
  g_listChanged = false;
  TWorldMedia* media = GetWorldMedia();
  for (auto it = g_runningActions.begin(); it != g_runningActions.end(); ++it) {
    if (media && media->IsVideoPlaying()) return;
    (*it)->Execute(false, nullptr);
    if (g_listChanged) return;
  }
}

void TGAction::RemoveFinishedActions() {
  g_listChanged = true;
  for (auto it = g_runningActions.begin(); it != g_runningActions.end();) {
    THAction* entry = *it;
    if (entry->m_finished && !entry->m_executing) {
      it = g_runningActions.erase(it);
      delete entry;
    } else {
      ++it;
    }
  }
}

void TGAction::ClearRunningActions() {
  g_listChanged = true;
  TRunningActionList entries;
  entries.swap(g_runningActions);
  for (THAction* entry : entries) delete entry;
}

void TGAction::StopRunningActions() {
  KES_TRACE_ACTION("The following actions are stopped because changing from scene to a menu:");
  for (THAction* entry : g_runningActions) {
    if (entry->m_finished) continue;
    entry->m_stopped = true;
    KES_TRACE_ACTION("\"%s\" (active id: %d, data id: %d)", entry->GetName(), entry->GetActiveId(),
                     entry->GetDataId());
  }
  KES_TRACE_ACTION("---end of stopped actions---");
}

void TGAction::ContinueStoppedActions() {
  KES_TRACE_ACTION("The following actions are continued because changing from menu to a scene:");
  for (THAction* entry : g_runningActions) ContinueStoppedAction(entry);
  KES_TRACE_ACTION("---end of continued actions---");
}

void TGAction::ContinueStoppedAction(THAction* action) {
  if (!action || !action->m_stopped || action->m_finished) return;
  action->m_stopped = false;
  KES_TRACE_ACTION("\"%s\" (active id: %d, data id: %d)", action->GetName(), action->GetActiveId(),
                   action->GetDataId());
  if (action->GetBool(TGameXML::ActionTimerStarted)) {
    action->m_pauseTimer.AddToStart(MenuStopwatch().GetElapsed());
    if (action->m_pauseTimer.GetElapsed() < 0) action->m_pauseTimer.Start();
  }
}

void TGAction::SkipCutscene() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  if (!database) return;
  TKesObjRef game = database->GetGameObject();
  CutsceneSkipResult result;
  result.character = control->GetCurrentCharacterData();
  result.scene = control->GetCurrentSceneData();

  const TKesObjRef cutscene = game.GetLink(TGameXML::GameCutsceneAction);
  THAction* skipped = nullptr;
  if (!cutscene.IsInvalid()) {
    for (THAction* entry : g_runningActions) {
      if (static_cast<const TKesObjRef&>(*entry) == cutscene) {
        skipped = entry;
        break;
      }
    }
  }
  if (skipped) {
    skipped->Execute(true, &result);
    TWorldCharacters* characters = GetWorldCharacters();
    if (characters) characters->RestartStandingAnimations();
    if (TWorldSceneView* view = GetWorldSceneView()) view->ApplyScrollToPoint();
    const auto music = std::find(result.musicScenes.begin(), result.musicScenes.end(), result.scene);
    if (music != result.musicScenes.end()) {
      TKesObjRef scene = result.scene;
      const std::filesystem::path path = scene.GetPath(TGameXML::SceneBackgroundMusic);
      scene.SetPath(TGameXML::SceneBackgroundMusic, std::filesystem::path(), TWriteMode::kSilent);
      scene.SetPath(TGameXML::SceneBackgroundMusic, path, TWriteMode::kNotifyOnChange);
    }
    control->ResetInteractionState();
    if (characters) characters->SetCurrentCharacter(result.character, result.scene);
    skipped->m_stopped = false;
    if (TWorldSceneControl* scenes = control->GetSceneControl()) scenes->ClearStoredPoint();
  }
  game.ClearLink(TGameXML::GameCutsceneAction, TLinkNotify::kQuiet);
}

void TGAction::LoadActions() {
  for (THAction* entry : g_runningActions) entry->m_finished = true;
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  if (!database) return;
  TObjectList rows;
  database->GetTableObjects(eActiveActions, rows.objects, false);
  std::vector<THAction*> loaded;
  for (TKestruneObject* object : rows.objects) {
    TKesObjRef row(object);
    TKesObjRef action = row.GetLink(TGameXML::ActionSavedObject);
    if (action.IsInvalid()) {
      KES_TRACE_ACTION_WARNING("Failed to load action: \"%s\" (active id: %d). Could not find original action.",
                               row.GetName(), row.GetId().GetIndex());
      continue;
    }
    auto* entry = new THAction(row, action);
    g_runningActions.push_back(entry);
    loaded.push_back(entry);
  }
  for (THAction* entry : loaded) {
    entry->m_stopped = false;
    entry->m_pauseTimer.Start();
    entry->m_pauseTimer.AddToStart(-entry->GetInt(TGameXML::ActionPauseTime));
    entry->m_finished = false;
    KES_TRACE_ACTION("Action loaded: \"%s\" (active id: %d, data id: %d)", entry->GetName(), entry->GetActiveId(),
                     entry->GetDataId());
  }
}

void TGAction::SaveRunningActionStates() {
  for (THAction* entry : g_runningActions) entry->SaveState();
}

TKesObjRef TGAction::FindRunningActionById(int id) {
  for (THAction* entry : g_runningActions)
    if (entry->GetActiveId() == id) return *entry;
  return TKesObjRef();
}

TKesObjRef TGAction::FindRunningActionByName(const std::string& name) {
  for (THAction* entry : g_runningActions)
    if (entry->GetName().View() == name) return *entry;
  return TKesObjRef();
}

void TGAction::GetRunningActions(std::vector<TKesObjRef>& out) {
  out.clear();
  for (THAction* entry : g_runningActions) out.emplace_back(*entry);
}

TKesObjRef TGAction::GetAction(THAction* action) { return action ? action->m_action : TKesObjRef(); }

void TGAction::PrintRunningActions(std::list<std::wstring>& out) {
  if (g_runningActions.empty()) {
    out.emplace_back(L"No actions running");
    return;
  }
  out.emplace_back(L"Running Actions:");
  for (THAction* entry : g_runningActions) {
    out.push_back(FromUtf8(KesFormat("Action \"%s\" (active id: %d, data id: %d)", entry->GetName(),
                                       entry->GetActiveId(), entry->GetDataId())));
    const int index = entry->GetInt(TGameXML::ActionActionPartIndex);
    const int count = static_cast<int>(entry->m_parts.size());
    if (index >= 0 && index < count) {
      const TKesObjRef& part = entry->m_parts[static_cast<size_t>(index)];
      out.push_back(FromUtf8(KesFormat("Current action part: \"%s\" (id: %d, nr: %d/%d)", part.GetName(),
                                         part.GetId().GetIndex(), index + 1, count)));
    } else {
      out.push_back(FromUtf8(KesFormat("Current action part: none (nr: %d/%d)", index + 1, count)));
    }
  }
}

// ---- mouse events ----

int MouseEventToClickType(int eventCode) {
  switch (eventCode) {
    case 2: return 3;
    case 3:
    case 4: return 1;
    case 5: return 4;
    case 8:
    case 9: return 2;
    case 10:
    case 11: return 7;
    case 12: return 8;
    case 13: return 9;
    default: return 0;
  }
}

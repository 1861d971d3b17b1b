// Running actions: one run of an action definition (an Actions row) is a THAction that holds the
// run's ActiveActions row, where the interpreter keeps the part index, the skip depth of open
// blocks and the started flags, so that the state travels with savegames. The running-action list
// owns every THAction in start order; the game control executes it once per frame
// (ExecuteRunningActions, then RemoveFinishedActions). Main thread only.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "baselib/Timer.h"
#include "datastruct/DataGroup.h"
#include "kstables/TypedHandles.h"

class THAction;

// What skip mode records for the cut-scene skip instead of changing scenes and characters.
struct CutsceneSkipResult {
  TKesObjRef character;             // current after the skip
  TKesObjRef scene;                 // shown after the skip
  std::vector<TKesObjRef> musicScenes;  // scenes whose SceneBackgroundMusic a skipped part changed, each once
};

using TRunningActionList = std::list<THAction*>;

class TGAction : public TSAction {
 public:
  // Copies the action's name into the name of the ActiveActions row; caches the sorted part list.
  TGAction(const TKesObjRef& activeAction, const TKesObjRef& action);
  // Deletes the ActiveActions row from the database.
  virtual ~TGAction();
  TGAction(const TGAction&) = delete;
  TGAction& operator=(const TGAction&) = delete;

  // Runs parts from the current one until a part waits, the action ends or the limit of 10000
  // parts in one call is passed. Skip mode runs the rest of a cut-scene without waiting.
  void Execute(bool skipMode, CutsceneSkipResult* result);

  bool IsStopped() const { return m_stopped; }
  bool IsFinished() const { return m_finished; }
  bool IsExecuting() const { return m_executing; }
  void SetStopped(bool on) { m_stopped = on; }
  void SetFinished(bool on) { m_finished = on; }
  TTimer& GetPauseTimer() { return m_pauseTimer; }
  const TTAction& GetActionDefinition() const { return m_action; }
  // The parts of the action in stored order (read once, when the run starts).
  const std::vector<TKesObjRef>& GetParts() const { return m_parts; }
  int GetActiveId() const { return GetId().GetIndex(); }
  int GetDataId() const { return m_action.GetId().GetIndex(); }

  // The running-action list and its operations.
  static THAction* AddRunningAction(const TKesObjRef& action);
  static void DeleteRunningAction(const TKesObjRef& object, bool byAction);
  static void ExecuteRunningActions();
  static void RemoveFinishedActions();
  static void ClearRunningActions();
  static void StopRunningActions();
  static void ContinueStoppedActions();
  static void ContinueStoppedAction(THAction* action);
  static void SkipCutscene();
  static void LoadActions();
  static void SaveRunningActionStates();
  static TKesObjRef FindRunningActionById(int id);
  static TKesObjRef FindRunningActionByName(const std::string& name);
  static void GetRunningActions(std::vector<TKesObjRef>& out);
  static TRunningActionList& GetRunningActionList();
  static TKesObjRef GetAction(THAction* action);
  static void PrintRunningActions(std::list<std::wstring>& out);
  // The game-wide stopwatch restarted when the game switches from a scene to a menu.
  static TTimer& GetMenuStopwatch();

 private:
  struct TPartStep;
  void HandlePart(const TKesObjRef& part, int command, int index, bool skipMode, CutsceneSkipResult* result,
                  TPartStep& step);
  bool IsConditionTrue(const TKesObjRef& part, int command) const;
  void Pause(const TKesObjRef& part, bool skipMode, TPartStep& step);
  void SetValue(const TKesObjRef& part);
  void Jump(const TKesObjRef& part, int index, TPartStep& step);
  void RunScript(const TKesObjRef& part, int command);
  void StartOrStopAction(const TKesObjRef& part, bool skipMode, CutsceneSkipResult* result);
  void CutsceneBracket(const TKesObjRef& part, int index, bool skipMode, TPartStep& step);
  void CleanUpSkippedParts(CutsceneSkipResult* result);
  void EndRun();

  bool m_stopped = false;
  bool m_finished = false;
  bool m_executing = false;
  TTimer m_pauseTimer;
  TTAction m_action;
  std::vector<TKesObjRef> m_parts;
};

class THAction : public TGAction, public TEventHandlerInterface {
 public:
  // Registers on the ActiveActions row (kEventFieldChanged); the destructor unregisters first.
  THAction(const TKesObjRef& activeAction, const TKesObjRef& action);
  ~THAction() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override {}
  // Before a savegame is written: leaves finished runs out of it and stores a waiting pause's time.
  void SaveState();
};

// The click type of a mouse event code (the game control's mouse handling).
int MouseEventToClickType(int eventCode);

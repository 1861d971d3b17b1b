// What the game control asks of the master control's devices when a game is loaded: the cursor
// control learns the game's cursors and which command shows which, and the loading display shows
// the game's loading screen while the project is read.
#include "baselib/Signal.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/LoadingControl.h"

namespace {

std::vector<TKesObjRef> AllObjects(TKestrune& db, TTableId table) {
  TObjectVector list;
  db.GetTableObjects(table, list, false);
  std::vector<TKesObjRef> handles(list.begin(), list.end());
  ReleaseObjectVector(list);
  return handles;
}

}  // namespace

void TGameControl::RegisterCursors() {
  TCursorControl* cursor = GetCursorControl();
  if (!cursor || !m_kestrune) return;
  for (const TKesObjRef& object : AllObjects(*m_kestrune, eCursors))
    if (!object.IsInvalid()) cursor->AddCursor(object);
  for (const TKesObjRef& button : AllObjects(*m_kestrune, eButtons)) {
    const TKesObjRef shown = button.GetLink(TGameXML::ButtonCursor);
    if (!shown.IsInvalid()) cursor->AddCursorCommand(shown.GetId().GetIndex(), button.GetId().GetIndex());
  }
}

void TGameControl::SetupLoadingDisplay() {
  TLoadingControl* display = GetLoadingControl();
  if (!display || !m_kestrune || AllObjects(*m_kestrune, eLoadings).empty()) return;
  m_loadingScreen.screenWidth = m_screenWidth;
  m_loadingScreen.screenHeight = m_screenHeight;
  display->Setup(m_loadingScreen, GetSoundInterface());
  m_loadingDisplayShown = true;
}

void TGameControl::FinishDevicesAfterInit() {
  if (m_loadingDisplayShown) {
    GetLoadingControl()->StopMusic(GetSoundInterface());
    m_loadingDisplayShown = false;
  }
  // After loading no cursor is current: the active command's cursor is shown.
  if (TCursorControl* cursor = GetCursorControl(); cursor && m_kestrune) {
    const TKesObjRef command = m_kestrune->GetGameObject().GetLink(TGameXML::GameActiveCommand);
    if (!command.IsInvalid()) cursor->SelectCursor(command, false);
  }
}

void TGameControl::OnSignal(const TSignal& signal, TSignal& reply) {
  if (signal.code != kSignalLoadingProgress || !m_loadingDisplayShown) {
    TMasterControl::OnSignal(signal, reply);
    return;
  }
  reply.code = 0;
  TLoadingControl* display = GetLoadingControl();
  display->SetProgress(signal.values[0], signal.values[1]);
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    g->BeginScene(true, 0);
    display->Paint();
    g->EndScene(true, true);
  }
}

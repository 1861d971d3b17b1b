#include "ruvarero/control/HGameControl.h"

#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"

THGameControl::~THGameControl() {
  if (TKestrune* db = GetKestrune()) {
    TKesObjRef game = db->GetGameObject();
    if (!game.IsInvalid()) game.UnregisterEventHandler(this);
  }
}

void THGameControl::RegisterOnGame() {
  TKestrune* db = GetKestrune();
  if (!db) return;
  TKesObjRef game = db->GetGameObject();
  if (game.IsInvalid()) return;
  game.RegisterEventHandler(this, 1);
  m_registered = true;
}

void THGameControl::OnEvent(int, TFieldId field, TKestruneObject*) {
  TKestrune* db = GetKestrune();
  if (!db) return;
  TKesObjRef game = db->GetGameObject();
  switch (field) {
    case TGameXML::GameStandardLanguage:
      SetCurrentTextLanguage(game.GetLink(TGameXML::GameStandardLanguage));
      break;
    case TGameXML::GameSpeechLanguage:
      SetCurrentSpeechLanguage(game.GetLink(TGameXML::GameSpeechLanguage));
      break;
    default:
      break;
  }
}

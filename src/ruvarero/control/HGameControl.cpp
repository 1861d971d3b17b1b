/*
 * Connects the game control to the project database's game object as an observer of field changes.
 * RegisterOnGame unregisters before it registers, so it can be called again.
 * UnregisterGameObserver and the destructor undo the registration whenever a game object exists.
 * OnEvent reads the new value of the changed field back from the game object and hands it to the
 * matching game-control action. For the quake, used item and cursor cases it reads the related
 * fields too.
 */
#include "ruvarero/control/HGameControl.h"

#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"

THGameControl::~THGameControl() {
  if (TKestrune* db = GetKestrune()) {
    TKesObjRef game = db->GetGameObject();
    // With no database or no valid game object there is nothing to unregister.
    if (!game.IsInvalid()) game.UnregisterEventHandler(this);
  }
}

void THGameControl::RegisterOnGame() {
  TKestrune* db = GetKestrune();
  if (!db) return;
  TKesObjRef game = db->GetGameObject();
  if (game.IsInvalid()) return;
  // Unregistering first means a repeated call, such as one after a game was replaced, does not add
  // this handler twice.
  game.UnregisterEventHandler(this);
  game.RegisterEventHandler(this, kEventFieldChanged);
  // m_registered stays false when there is no database or game object.
  m_registered = true;
}

void THGameControl::UnregisterGameObserver() {
  TKestrune* db = GetKestrune();
  TKesObjRef game = db ? db->GetGameObject() : TKesObjRef();
  if (!game.IsInvalid()) game.UnregisterEventHandler(this);
  // m_registered is cleared even when no game object was found.
  m_registered = false;
}

void THGameControl::TakeHoldTime(int ms) {
  // Taken at once, also a negative one (every release is then a hold, as with 0).
  m_holdTime = ms;
  // The receiver, when set, gets the same value that m_holdTime now holds.
  if (m_holdTimeReceiver) m_holdTimeReceiver(ms);
}

// The event kind and object pointer are ignored; each case reads its value from the current game
// object by field id.
void THGameControl::OnEvent(int, TFieldId field, TKestruneObject*) {
  TKestrune* db = GetKestrune();
  if (!db) return;
  TKesObjRef game = db->GetGameObject();
  TSceneControl* scenes = GetSceneControl();
  switch (field) {
    case TGameXML::GameScrollSpeed:
      // The field is divided by 1000: a value of 250 gives a scroll speed of 0.25.
      m_scrollSpeed = static_cast<float>(game.GetInt(TGameXML::GameScrollSpeed)) / 1000.0f;
      break;
    case TGameXML::GameStandardLanguage:
      SetCurrentTextLanguage(game.GetLink(TGameXML::GameStandardLanguage));
      break;
    case TGameXML::GameHoldTime: TakeHoldTime(game.GetInt(TGameXML::GameHoldTime)); break;
    case TGameXML::GameCurrentCharacter:
      SetCurrentCharacter(game.GetLink(TGameXML::GameCurrentCharacter), true, TKesObjRef());
      break;
    case TGameXML::GameCurrentScene:
      // A scene change caused by the field passes true and false as ChangeScene's two flags.
      scenes->ChangeScene(game.GetLink(TGameXML::GameCurrentScene), true, false);
      break;
    case TGameXML::GameScrollPosition: {
      const TPoint point = game.GetPoint(TGameXML::GameScrollPosition);
      // The field's integer point becomes the current scene's two float scroll values, set one
      // axis at a time.
      scenes->GetCurrentScene()->SetScrollX(static_cast<float>(point.x));
      scenes->GetCurrentScene()->SetScrollY(static_cast<float>(point.y));
      break;
    }
    case TGameXML::GameScrollToPoint:
      // GameScrollTo is written in silent mode, and edge scrolling is turned off on the current
      // scene.
      game.SetBool(TGameXML::GameScrollTo, true, TWriteMode::kSilent);
      scenes->GetCurrentScene()->SetEdgeScrolling(false);
      break;
    case TGameXML::GameCurrentText:
    case TGameXML::GameHideCursor:
      // While scenes are switching, cursor visibility is left alone. Otherwise the cursor shows
      // only when no current text is linked and GameHideCursor is false.
      if (!scenes->IsSwitching()) {
        if (TWorldCursorControl* cursor = GetCursorControl())
          cursor->SetCursorVisible(game.GetLink(TGameXML::GameCurrentText).IsInvalid() &&
                                   !game.GetBool(TGameXML::GameHideCursor));
      }
      break;
    case TGameXML::GameHideInterfaces:
      LayoutInterfaces();
      break;
    case TGameXML::GameSavedObject:
      GetInteractionState()->UpdateSavedObject();
      break;
    case TGameXML::GameActiveCommand: {
      const TKesObjRef command = game.GetLink(TGameXML::GameActiveCommand);
      if (!command.IsInvalid()) {
        TKesObjRef face = command.GetParent();
        // The command's parent interface stores it as its active command, with notification.
        face.AddLink(TGameXML::InterfaceActiveCommand, command, TLinkNotify::kNotify);
        if (TWorldCursorControl* cursor = GetCursorControl()) cursor->SelectCursor(command, false);
      }
      // The used item is cleared unless it was picked and the active command is draggable.
      if (!game.GetBool(TGameXML::GameUsedItemPicked) || !command.GetBool(TGameXML::ButtonDraggable))
        GetInteractionState()->ClearUsedItem();
      break;
    }
    case TGameXML::GameScrollCharacter: {
      const TKesObjRef character = game.GetLink(TGameXML::GameScrollCharacter);
      // m_scrollCharacter holds the resolved character, while the scroll directions are updated
      // from the link itself.
      m_scrollCharacter = ResolveCharacter(character);
      UpdateScrollDirections(character);
      break;
    }
    case TGameXML::GameQuake:
    case TGameXML::GameQuakeForce:
    // A false GameQuake stops the quake, whichever of the three fields changed.
    case TGameXML::GameQuakeSpeed:
      // A change of the force or the speed restarts a running quake with the new values.
      if (game.GetBool(TGameXML::GameQuake))
        StartQuake(game.GetInt(TGameXML::GameQuakeForce), game.GetInt(TGameXML::GameQuakeSpeed));
      else
        StopQuake();
      break;
    case TGameXML::GameUsedItem:
    case TGameXML::GameUsedItemPicked:
      // Both fields are read together, so a change of either passes the current pair.
      GetInteractionState()->SetUsedItem(game.GetLink(TGameXML::GameUsedItem),
                                         game.GetBool(TGameXML::GameUsedItemPicked));
      break;
    case TGameXML::GameSpeechLanguage:
      SetCurrentSpeechLanguage(game.GetLink(TGameXML::GameSpeechLanguage));
      break;
    // Any other field change is ignored here.
    default:
      break;
  }
}

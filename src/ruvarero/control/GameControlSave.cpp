// The game control's savegames: which slot an operation addresses, the run-time state written into
// the database before it is serialised, the check of a savegame before it is loaded, and the
// running world rebuilt from the loaded database. The files themselves are TMSavegame's.
#include <memory>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "baselib/Timer.h"
#include "datastruct/Kestrune.h"
#include "datastruct/XMLWriter.h"
#include "graphicslib/GraphicsInterface.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "kstables/TextLanguage.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameClientSDK.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/scripting/scriptingutils.h"
#include "ruvarero/world/GameText.h"
#include "ruvarero/world/Savegame.h"

namespace {

// Splits at the separator; empty tokens between two separators count, a trailing empty token
// does not (an empty text gives no token).
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> tokens;
  size_t start = 0;
  while (start < text.size()) {
    const size_t at = text.find(separator, start);
    if (at == std::wstring::npos) {
      tokens.push_back(text.substr(start));
      break;
    }
    tokens.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return tokens;
}

std::wstring Join(const std::vector<std::wstring>& names, const wchar_t* separator) {
  std::wstring out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += separator;
    out += names[i];
  }
  return out;
}

// A decimal integer, the whole token.
bool ParseCode(const std::wstring& token, int& code) {
  if (token.empty()) return false;
  size_t i = token[0] == L'-' || token[0] == L'+' ? 1 : 0;
  if (i == token.size()) return false;
  long long value = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < L'0' || token[i] > L'9') return false;
    value = value * 10 + (token[i] - L'0');
    if (value > 0x7FFFFFFF) return false;
  }
  code = static_cast<int>(token[0] == L'-' ? -value : value);
  return true;
}

// The savegame object of a slot: the selected slot of the shown menu scene for kSlotSelected
// (created when asked; null without one), a bookmark object made for the call (kept in made) for
// a number, null for another selector.
TMSavegame* SlotObject(TGScene* scene, int slot, bool create, TKestrune* database, std::unique_ptr<TMSavegame>& made) {
  if (slot == kSlotSelected) return scene ? dynamic_cast<TMSavegame*>(scene->GetSelectedSavegame(create)) : nullptr;
  if (slot < 0) return nullptr;
  made = std::make_unique<TMSavegame>(true, slot, 0, 0, database);
  return made.get();
}

}  // namespace

// ---- slots and files ----

bool TGameControl::SaveGame(int slot) {
  std::unique_ptr<TMSavegame> made;
  TMSavegame* savegame = SlotObject(GetCurrentScene(), slot, true, m_kestrune, made);
  if (!savegame) {
    // Nothing is saved. The record gives the game's author the cause, which the action part that
    // asked does not know: it logs only that the game could not be saved.
    KES_LOG_WARNING("SaveGame: no savegame slot is selected");
    return false;
  }
  return SaveGameTo(*savegame);
}

bool TGameControl::SaveGameTo(TMSavegame& savegame) {
  PrepareSaveState();
  // The snapshot is taken from the renderer's screen picture. In a menu that is the picture of the
  // scene the menu was opened from (taken when the menu was entered, or by the scripts'
  // createScreenshot), not the menu; elsewhere, or when no picture was taken, the frame shown now.
  if (!savegame.IsBookmark())
    if (TGraphicsInterface* graphics = GetGraphicsInterface()) {
      const TGScene* scene = GetCurrentScene();
      if (!scene || !scene->IsMenu() || !graphics->GetScreenPicture().GetPixels()) graphics->GrabScreen(false);
    }
  bool saved = false;
  {
    TXMLStringWriter writer;
    if (m_kestrune->SaveXML(writer))
      saved = savegame.SaveGame(TMSavegame::GetStateName(savegame.GetNumber()), writer.GetBuffer());
    else
      KES_LOG_ERROR("SaveGame: the game state could not be written");
  }
  RemoveTempFiles();
  m_kestrune->ClearTable(eScriptVariables);
  // The savegame returns to the playable scene; the game goes on in the scene shown.
  m_kestrune->GetGameObject().AddLink(TGameXML::GameCurrentScene, GetCurrentSceneData(), TLinkNotify::kQuiet);
  return saved;
}

bool TGameControl::LoadGame(int slot) {
  std::unique_ptr<TMSavegame> made;
  TMSavegame* savegame = SlotObject(GetCurrentScene(), slot, false, m_kestrune, made);
  if (!savegame) {
    // Nothing is loaded; the cause is recorded for the author, as for SaveGame.
    KES_LOG_WARNING("LoadGame: no savegame slot is selected");
    return false;
  }
  const bool suppress = m_suppress;
  m_suppress = true;
  const bool loaded = LoadFromSavegame(*savegame);
  m_suppress = suppress;
  return loaded;
}

bool TGameControl::LoadFromSavegame(TMSavegame& savegame) {
  const std::wstring file = WideFromPath(savegame.GetFileName());
  // The savegame is checked before anything of the running game changes: it must open and its
  // state must read.
  if (!savegame.ReadInfo()) {
    KES_LOG_ERROR("LoadGame: the savegame %s cannot be read; the game goes on", file);
    return false;
  }
  const std::wstring running =
      WideFromPath(m_kestrune->GetGameObject().GetPath(TGameXML::GameComposedFile).filename());
  const std::wstring other = savegame.GetGameFileName();
  if (!savegame.OpenContainer()) {
    KES_LOG_ERROR("LoadGame: the savegame %s cannot be opened; the game goes on", file);
    return false;
  }
  bool replaced = false;
  if (!other.empty() && other != running) {
    // A savegame of another game brings that game in first (a file of the game folder only).
    KES_LOG_MESSAGE("LoadGame: the savegame %s belongs to the game '%s': it replaces '%s'", file, other, running);
    if (!ReplaceGame(other, false)) {
      // The running game goes on, or has started again when its world was already down.
      KES_LOG_ERROR("LoadGame: the game '%s' of the savegame %s could not be loaded", other, file);
      if (GetCurrentSceneData().IsInvalid()) ShowCurrentScene();
      return false;
    }
    replaced = true;
  }
  if (!static_cast<TKestruneGame*>(m_kestrune)->LoadSavegame(PathFromWide(savegame.GetStateEntryName()),
                                                             GetSavegamePassword())) {
    KES_LOG_ERROR("LoadGame: the game state of %s could not be loaded", file);
    // A playable scene stays shown: a game brought in for the savegame starts from its beginning.
    if (GetCurrentSceneData().IsInvalid() || replaced) {
      ShowCurrentScene();
      if (replaced) RunStartAction();
    }
    return false;
  }
  RestoreAfterLoad();
  // The log tells of every load: the errors above of those that fail, this of those that succeed,
  // naming the savegame the running state now comes from.
  KES_LOG_MESSAGE("Savegame loaded: %s", savegame.GetSavedName());
  return true;
}

bool TGameControl::LoadSavegameAtStart(int number) {
  if (number < 0) return false;
  TMSavegame savegame(false, number, 0, 0, m_kestrune);
  TMSavegame bookmark(true, number, 0, 0, m_kestrune);
  return LoadFromSavegame(!savegame.Exists() && bookmark.Exists() ? bookmark : savegame);
}

bool TGameControl::DeleteSavegame(int slot) {
  std::unique_ptr<TMSavegame> made;
  TGScene* scene = GetCurrentScene();
  TMSavegame* savegame = SlotObject(scene, slot, false, m_kestrune, made);
  if (!savegame) {
    // Nothing is deleted; the cause is recorded for the author, as for SaveGame.
    KES_LOG_WARNING("DeleteSavegame: no savegame slot is selected");
    return false;
  }
  if (savegame->Delete() && slot == kSlotSelected && scene) scene->DeleteSelectedSavegame();
  return true;
}

bool TGameControl::SavegameExists(int slot) const {
  if (slot == kSlotAny) return SavegamesExist();
  TGScene* scene = GetCurrentScene();
  if (slot == kSlotSelected || slot == kSlotUnderMouse) {
    if (!scene) return false;
    TSavegameSlot* shown =
        slot == kSlotSelected ? scene->GetSelectedSavegame(false) : scene->GetSavegameAtPoint(m_lastScenePosition);
    const auto* savegame = dynamic_cast<const TMSavegame*>(shown);
    return savegame && savegame->Exists();
  }
  if (slot < 0) return false;
  return TMSavegame(true, slot, 0, 0, m_kestrune).Exists();
}

bool TGameControl::ListSavegameNumbers(std::vector<int>& numbers) const {
  return TMSavegame::ListSavegameNumbers(numbers);
}

TSavegameSlot* TGameControl::CreateSavegameSlot(int number, int width, int height) {
  return new TMSavegame(false, number, width, height, m_kestrune);
}

void TGameControl::DeleteCloudSavegame(const std::wstring& fileName) {
  if (TGameClientSDK* clients = TMasterControl::GetGameClientSDK()) clients->DeleteCloudSavegame(fileName);
}

// ---- saving ----

void TGameControl::PrepareSaveState() {
  TKesObjRef game = m_kestrune->GetGameObject();
  const TKesObjRef characterScene =
      m_currentCharacter ? m_currentCharacter->GetLink(TGameXML::CharacterScene) : TKesObjRef();
  game.SetString(TGameXML::GameSaveGameName, BuildSavegameName(characterScene), TWriteMode::kNotifyOnChange);
  TKesObjRef scene;
  TPoint scroll;
  m_scenes.GetSaveSceneState(scene, scroll);
  game.AddLink(TGameXML::GameCurrentScene, scene, TLinkNotify::kQuiet);
  game.SetPoint(TGameXML::GameScrollPosition, scroll, TWriteMode::kSilent);
  SaveTextStates();
  TGAction::SaveRunningActionStates();
  TGAnimation::SaveRunningAnimationStates();
  for (TGCharacter* character : m_characters) character->StoreState();
  StoreEventHandlers();
  // The globals are written as they are now, once: rows that a loaded savegame brought (or an
  // earlier save left) would otherwise be written beside them and bring back what the scripts
  // have since changed or set to nil.
  m_kestrune->ClearTable(eScriptVariables);
  SaveScriptTables(*m_kestrune);
}

void TGameControl::SaveTextStates() {
  TKesObjRef game = m_kestrune->GetGameObject();
  const TKesObjRef dialog = GetRunningDialog();
  if (dialog.IsInvalid())
    game.ClearLink(TGameXML::GameDialog, TLinkNotify::kQuiet);
  else
    game.AddLink(TGameXML::GameDialog, dialog, TLinkNotify::kQuiet);
  if (m_currentText) m_currentText->SaveState();
  for (THText* text : m_backgroundTexts) text->SaveState();
  for (THText* text : m_objectTexts) text->SaveState();
}

std::wstring TGameControl::BuildEventHandlerText(const std::vector<std::wstring>& mainLoop,
                                                 const std::vector<MouseEventHandler>& mouse,
                                                 const std::vector<std::wstring>& keys,
                                                 const std::wstring& animationStarted,
                                                 const std::wstring& animationStopped, const std::wstring& textStarted,
                                                 const std::wstring& textStopped) {
  std::vector<std::wstring> mouseEntries;
  for (const MouseEventHandler& handler : mouse) {
    std::wstring entry = handler.name + L"|";
    for (size_t i = 0; i < handler.codes.size(); ++i) {
      if (i) entry += L"|";
      entry += std::to_wstring(handler.codes[i]);
    }
    mouseEntries.push_back(entry);
  }
  return L"mainLoop:" + Join(mainLoop, L",") + L";mouseEvent:" + Join(mouseEntries, L",") + L";keyEvent:" +
         Join(keys, L",") + L";animationStarted:" + animationStarted + L";animationStopped:" + animationStopped +
         L";textStarted:" + textStarted + L";textStopped:" + textStopped;
}

void TGameControl::StoreEventHandlers() {
  const std::wstring text = BuildEventHandlerText(
      m_mainLoopHandlers, GetMouseEventHandlers(), GetKeyEventHandlers(), TGAnimation::GetAnimationStartedHandler(),
      TGAnimation::GetAnimationStoppedHandler(), TGText::GetTextStartedHandler(), TGText::GetTextStoppedHandler());
  m_kestrune->GetGameObject().SetString(TGameXML::GameRegisteredEventHandlers, text, TWriteMode::kSilent);
}

// ---- loading ----

void TGameControl::RestoreEventHandlers() {
  const std::wstring text = m_kestrune->GetGameObject().GetString(TGameXML::GameRegisteredEventHandlers);
  for (const std::wstring& section : Split(text, L';')) {
    const std::vector<std::wstring> parts = Split(section, L':');
    if (parts.size() != 2) continue;
    const std::wstring& name = parts[0];
    const std::wstring& value = parts[1];
    if (name == L"mainLoop") {
      m_mainLoopHandlers.clear();
      for (const std::wstring& handler : Split(value, L',')) m_mainLoopHandlers.push_back(handler);
    } else if (name == L"mouseEvent") {
      const std::vector<MouseEventHandler> old = GetMouseEventHandlers();
      for (const MouseEventHandler& handler : old) RemoveMouseEventHandler(handler.name);
      for (const std::wstring& entry : Split(value, L',')) {
        const std::vector<std::wstring> tokens = Split(entry, L'|');
        if (tokens.empty()) continue;
        std::vector<int> codes;
        for (size_t i = 1; i < tokens.size(); ++i) {
          int code = 0;
          if (ParseCode(tokens[i], code)) codes.push_back(code);
        }
        if (!codes.empty()) AddMouseEventHandler(tokens[0], codes);
      }
    } else if (name == L"keyEvent") {
      const std::vector<std::wstring> old = GetKeyEventHandlers();
      for (const std::wstring& handler : old) RemoveKeyEventHandler(handler);
      for (const std::wstring& handler : Split(value, L',')) AddKeyEventHandler(handler);
    } else if (name == L"animationStarted") {
      TGAnimation::SetAnimationStartedHandler(value);
    } else if (name == L"animationStopped") {
      TGAnimation::SetAnimationStoppedHandler(value);
    } else if (name == L"textStarted") {
      TGText::SetTextStartedHandler(value);
    } else if (name == L"textStopped") {
      TGText::SetTextStoppedHandler(value);
    }
  }
}

void TGameControl::RestoreTextStates() {
  TKesObjRef game = m_kestrune->GetGameObject();
  // What the savegame shows, read before the texts of the running game go.
  const TKesObjRef current = game.GetLink(TGameXML::GameCurrentText);
  const TKesObjRef dialog = game.GetLink(TGameXML::GameDialog);
  TObjectVector active;
  m_kestrune->GetTableObjects(eActiveTexts, active, false);
  std::vector<TKesObjRef> saved;
  for (TKestruneObject* object : active)
    if (object && !TKesObjRef(object).GetLink(TGameXML::TextSavedObject).IsInvalid()) saved.emplace_back(object);
  ReleaseObjectVector(active);

  ClearTexts();
  m_dialogBox.Clear();
  if (!dialog.IsInvalid()) m_dialogBox.SetDialog(dialog);
  for (const TKesObjRef& activeText : saved) {
    if (activeText.IsInvalid()) continue;
    auto* text = new THText(activeText, activeText.GetLink(TGameXML::TextSavedObject));
    text->RestoreState();
    const TKesObjRef owner = text->GetLink(TGameXML::TextOwner);
    // A spoken line names its speaker as owner: it is the current text or a background text as
    // before; a text owned by a scene object is that object's text again.
    if (owner.IsInvalid() || owner.GetId().GetTable() == eCharacters) {
      if (activeText == current && !m_currentText) {
        m_currentText = text;
        game.AddLink(TGameXML::GameCurrentText, *m_currentText, TLinkNotify::kQuiet);
      } else {
        m_backgroundTexts.push_back(text);
      }
    } else {
      m_objectTexts.push_back(text);
      if (TManagedObject* shown = FindManagedObject(owner)) shown->SetText(text);
    }
  }
}

void TGameControl::RestoreAfterLoad() {
  TKesObjRef game = m_kestrune->GetGameObject();
  // Pauses, animations and characters measure from the world's shared stopwatch.
  TGAction::GetMenuStopwatch().Start();
  m_scrollSpeed = static_cast<float>(game.GetInt(TGameXML::GameScrollSpeed)) / 1000.0f;
  // The hold time and the speech language are the savegame's too, which the load does not tell
  // the game control: a quick tap is judged by the loaded hold time, and a savegame without a
  // speech language speaks that of the text language again.
  TakeHoldTime(game.GetInt(TGameXML::GameHoldTime));
  const TKesObjRef speech = game.GetLink(TGameXML::GameSpeechLanguage);
  if (speech.IsInvalid())
    ClearCurrentSpeechLanguage();
  else
    SetCurrentSpeechLanguage(speech);

  if (TGCharacter* current = FindCharacter(game.GetLink(TGameXML::GameCurrentCharacter))) m_currentCharacter = current;
  const TKesObjRef scene = game.GetLink(TGameXML::GameCurrentScene);
  // The texts and the dialog box of the savegame replace those shown now.
  RestoreTextStates();

  for (TGInterface* face : m_allInterfaces) face->ClearItems();
  TGAction::LoadActions();
  TGAnimation::LoadAnimations();
  for (TGCharacter* character : m_characters) character->LoadState();
  for (TGInterface* face : m_allInterfaces) face->InitFromData();
  m_interactionState.UpdateSavedObject();

  UpdateInterfaces();
  RestoreEventHandlers();
  RestoreScriptTables(*m_kestrune);
  // The next interface layout hands the items out again.
  m_itemCharacter = nullptr;

  m_scenes.SetPendingScrollPosition(game.GetPoint(TGameXML::GameScrollPosition));
  m_scenes.ChangeScene(scene, true, true);
  if (TGScene* shown = m_scenes.GetCurrentScene())
    shown->SetEdgeScrolling(!game.GetBool(TGameXML::GameScrollTo) && shown->GetBool(TGameXML::SceneScrollOnEdges));

  TGCharacter* scrollCharacter = FindCharacter(game.GetLink(TGameXML::GameScrollCharacter));
  m_scrollCharacter = scrollCharacter ? scrollCharacter : m_currentCharacter;

  // Everything that depends on the language refreshes.
  const TKesObjRef language = game.GetLink(TGameXML::GameStandardLanguage);
  game.ClearLink(TGameXML::GameStandardLanguage, TLinkNotify::kQuiet);
  game.AddLink(TGameXML::GameStandardLanguage, language, TLinkNotify::kNotify);
  if (game.GetBool(TGameXML::GameQuake))
    StartQuake(game.GetInt(TGameXML::GameQuakeForce), game.GetInt(TGameXML::GameQuakeSpeed));
  else
    StopQuake();
  if (m_lastMousePosition.x >= 0) RefreshMousePosition();
}

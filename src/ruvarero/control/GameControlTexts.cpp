// The game control's running texts and its dialog box: the current text (what the player must
// read; GameCurrentText links to its ActiveTexts object), the background texts, the texts that
// scene objects show, and the dialog choice box with its mouse handling and painting. Also the
// world drawing's text calls, which reach the running texts through their owners.
#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/devices/CursorControl.h"
#include "ruvarero/world/GameText.h"

namespace {

bool IsSetObject(const TKesObjRef& object) { return object.GetObject() != nullptr && !object.IsInvalid(); }

bool IsActive(const THText* text) { return text && text->GetBool(TGameXML::TextActive); }

bool Shows(const THText* text, const TKesObjRef& textObject) {
  return text && IsSetObject(textObject) && text->GetTextObject() == textObject;
}

bool SpokenBy(const THText* text, const TKesObjRef& character) {
  return text && IsSetObject(character) && text->GetSpeakerData() == character;
}

// A new running text over a new ActiveTexts object that refers to the Texts object.
THText* NewText(TKestrune* database, const TKesObjRef& text, TGCharacter* speaker, const TKesObjRef& owner,
                int alignment, const TKesObjRef& font, const TPoint& position, bool background, bool speech) {
  if (!database || !IsSetObject(text)) return nullptr;
  const TKesObjRef active = database->CreateActiveObject(eActiveTexts, text);
  if (!IsSetObject(active)) return nullptr;
  return new THText(active, text, speaker, owner, alignment, font, position, background, speech);
}

// Stops, deletes and removes the first text of the list that matches.
template <typename Match>
bool RemoveFirst(std::vector<THText*>& texts, Match match) {
  for (auto it = texts.begin(); it != texts.end(); ++it) {
    if (!match(*it)) continue;
    THText* text = *it;
    texts.erase(it);
    text->Stop();
    delete text;
    return true;
  }
  return false;
}

// Draws a text with the scene-matrix switch of its speaker (on without one) and restores the switch.
void DrawWithSceneFlag(THText* text) {
  TGCharacter* speaker = text->GetCharacter();
  const TSceneMatrixScope scope(GetGraphicsInterface(),
                                speaker ? speaker->GetInt(TGameXML::CharacterMatrixId) != 0 : true);
  text->Draw(1.0f);
}

}  // namespace

// ---- the current text ----

void TGameControl::StartCurrentText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment) {
  StartCurrentTextAt(text, speaker, alignment, TKesObjRef(), TPoint{});
}

void TGameControl::StartCurrentTextAt(const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                                      const TKesObjRef& font, const TPoint& position) {
  TGCharacter* character = FindCharacter(speaker);
  if (character) RemoveFirst(m_backgroundTexts, [&](THText* t) { return SpokenBy(t, *character); });
  if (m_currentText) StopCurrentText();
  THText* started = NewText(m_kestrune, text, character, TKesObjRef(), alignment, font, position, false, true);
  if (!IsActive(started)) {
    // A text with nothing to show (or no text at all) ends at once: there is no current text.
    delete started;
    return;
  }
  m_currentText = started;
  m_kestrune->GetGameObject().AddLink(TGameXML::GameCurrentText, *m_currentText, TLinkNotify::kNotify);
}

void TGameControl::StopCurrentText() {
  if (!m_currentText) return;
  THText* text = m_currentText;
  m_currentText = nullptr;
  if (m_kestrune) m_kestrune->GetGameObject().ClearLink(TGameXML::GameCurrentText, TLinkNotify::kNotify);
  delete text;
}

void TGameControl::SkipCurrentText() {
  if (!m_kestrune) return;
  const TKesObjRef game = m_kestrune->GetGameObject();
  if (game.GetBool(TGameXML::GameHideCursor) && !game.GetBool(TGameXML::GameAlwaysAllowSkipText)) return;
  if (!IsActive(m_currentText)) return;
  m_currentText->Skip();
  if (!IsActive(m_currentText)) StopCurrentText();
}

bool TGameControl::IsCurrentTextActive(const TKesObjRef& text) const {
  return Shows(m_currentText, text) && IsActive(m_currentText);
}

// ---- background texts and object texts ----

void TGameControl::StartBackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                                       const TKesObjRef& font, const TPoint& position) {
  TGCharacter* character = FindCharacter(speaker);
  if (character) {
    // An ended background text still counts until the painting removes it.
    if (IsActive(m_currentText) && SpokenBy(m_currentText, *character)) return;
    for (THText* t : m_backgroundTexts)
      if (SpokenBy(t, *character)) return;
  }
  if (THText* started = NewText(m_kestrune, text, character, TKesObjRef(), alignment, font, position, true, true))
    m_backgroundTexts.push_back(started);
}

void TGameControl::StartObjectText(const TKesObjRef& text, const TKesObjRef& object, int alignment,
                                   const TKesObjRef& font, const TPoint& position) {
  if (!IsSetObject(object)) return;
  StopObjectText(object);
  THText* started = NewText(m_kestrune, text, nullptr, object, alignment, font, position, true, false);
  if (!started) return;
  m_objectTexts.push_back(started);
  if (TManagedObject* shown = FindManagedObject(object)) shown->SetText(started);
}

void TGameControl::StopObjectText(const TKesObjRef& object) {
  if (!IsSetObject(object)) return;
  for (auto it = m_objectTexts.begin(); it != m_objectTexts.end(); ++it) {
    if ((*it)->GetLink(TGameXML::TextOwner) != object) continue;
    THText* text = *it;
    m_objectTexts.erase(it);
    delete text;
    return;
  }
}

void TGameControl::StopText(const TKesObjRef& text) {
  RemoveFirst(m_backgroundTexts, [&](THText* t) { return Shows(t, text); });
  if (Shows(m_currentText, text)) StopCurrentText();
}

void TGameControl::AttachObjectTexts() {
  TGScene* scene = m_scenes.GetCurrentScene();
  if (!scene) return;
  for (THText* text : m_objectTexts) {
    const TKesObjRef owner = text->GetLink(TGameXML::TextOwner);
    if (!IsSetObject(owner) || owner.GetId().GetTable() != eObjects) continue;
    if (TManagedObject* shown = scene->FindObject(owner)) {
      shown->SetText(text);
      return;
    }
  }
}

void TGameControl::ClearTexts() {
  std::vector<THText*> texts;
  texts.swap(m_backgroundTexts);
  texts.insert(texts.end(), m_objectTexts.begin(), m_objectTexts.end());
  m_objectTexts.clear();
  for (THText* text : texts) {
    text->Stop();
    delete text;
  }
  StopCurrentText();
}

// ---- the frame ----

void TGameControl::UpdateTexts() {
  // A text's stop handler may start or stop texts: the list is walked by index.
  for (size_t i = 0; i < m_backgroundTexts.size(); ++i)
    if (IsActive(m_backgroundTexts[i])) m_backgroundTexts[i]->Update();
  if (!IsActive(m_currentText)) return;
  m_currentText->Update();
  if (!IsActive(m_currentText)) StopCurrentText();
}

bool TGameControl::PaintTexts() {
  for (size_t i = 0; i < m_backgroundTexts.size();) {
    if (IsActive(m_backgroundTexts[i])) {
      ++i;
      continue;
    }
    THText* ended = m_backgroundTexts[i];
    m_backgroundTexts.erase(m_backgroundTexts.begin() + static_cast<std::ptrdiff_t>(i));
    ended->Stop();
    delete ended;
  }
  // Texts are placed in the coordinates of the shown scene.
  if (TGScene* scene = m_scenes.GetCurrentScene()) scene->MakeCurrent();
  for (THText* text : m_backgroundTexts) DrawWithSceneFlag(text);
  if (!IsActive(m_currentText)) return false;
  DrawWithSceneFlag(m_currentText);
  return true;
}

// ---- who speaks ----

bool TGameControl::IsCharacterSpeaking(const TKesObjRef& character) const {
  if (IsActive(m_currentText) && SpokenBy(m_currentText, character)) return true;
  for (const THText* text : m_backgroundTexts)
    if (SpokenBy(text, character)) return true;
  return false;
}

bool TGameControl::HasNoTextOrDialog() const { return !IsActive(m_currentText) && GetRunningDialog().IsInvalid(); }

void TGameControl::PauseTexts() { TGText::PauseTexts(); }
void TGameControl::ResumeTexts() { TGText::ResumeTexts(); }
void TGameControl::RestartTalkAnimations(const TKesObjRef& scene) { TGText::RestartTalkAnimations(scene); }

// ---- the dialog box ----

bool TGameControl::OpenDialog(const TKesObjRef& dialog) {
  if (!GetRunningDialog().IsInvalid()) return false;
  if (!IsSetObject(dialog) || !m_kestrune) return false;
  if (TWorldCursorControl* cursors = GetCursorControl()) {
    const TKesObjRef cursor = GetCurrentCharacterData().GetLink(TGameXML::CharacterDialogCursor);
    if (IsSetObject(cursor)) cursors->SelectCursor(cursor, true);
  }
  m_kestrune->GetGameObject().AddLink(TGameXML::GameDialog, dialog, TLinkNotify::kNotify);
  // The box places its scroll arrows by the current paint control: the unscrolled screen.
  m_screenView.ResetArea(m_screenWidth, m_screenHeight);
  m_screenView.MakeCurrent();
  return m_dialogBox.SetDialog(dialog);
}

void TGameControl::EndDialog() {
  if (GetRunningDialog().IsInvalid()) return;
  m_dialogBox.Clear();
  if (!m_kestrune) return;
  TKesObjRef game = m_kestrune->GetGameObject();
  game.ClearLink(TGameXML::GameDialog, TLinkNotify::kNotify);
  const TKesObjRef command = game.GetLink(TGameXML::GameActiveCommand);
  if (!IsSetObject(command)) return;
  // The cursor of the active command comes back in its inactive form.
  if (auto* cursor = dynamic_cast<TCursorControl*>(GetCursorControl()))
    cursor->SetCursor(false, command.GetId().GetIndex(), false);
  else if (TWorldCursorControl* cursors = GetCursorControl())
    cursors->SelectCursor(command, false);
}

void TGameControl::UpdateCursorForm() {
  auto* cursor = dynamic_cast<TCursorControl*>(GetCursorControl());
  if (!cursor) return;
  // While a dialog runs the cursor is active over a dialog part, otherwise over a target.
  const bool active =
      GetRunningDialog().IsInvalid() ? m_interactionState.HasCurrentTarget() : m_dialogBox.HasSelection();
  if (active)
    cursor->ShowActiveAnimation();
  else
    cursor->ShowInactiveAnimation();
}

TKesObjRef TGameControl::GetRunningDialog() const {
  return TKesObjRef(static_cast<const TKesObjRef&>(m_dialogBox.GetDialog()));
}

bool TGameControl::PaintDialog() {
  if (GetRunningDialog().IsInvalid()) return false;
  if (TWorldCursorControl* cursors = GetCursorControl()) cursors->SetCursorVisible(true);
  m_screenView.ResetArea(m_screenWidth, m_screenHeight);
  m_screenView.MakeCurrent();
  m_dialogBox.Draw();
  return true;
}

/*
 * Shows, times and places the texts that characters and objects say on screen. A text built with a
 * speaker or owner runs Setup at once and joins a file-static running list. Setup starts it, links
 * its owner and calls the "started" script handler. Each frame Update advances it unless it is
 * paused, and Draw lays out, places and draws its current part. Stop and the destructor detach it
 * from its speaker, its owner and the list. All texts share the list, the script handler names and
 * the pause stopwatch. PauseTexts must come before ResumeTexts, because resuming shifts each
 * paused text's part timer by the time the stopwatch measured.
 */
#include "ruvarero/world/GameText.h"

#include <algorithm>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/Scene.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// A function-local static, so the list exists from its first use. Only the constructor that sets a
// text up adds to it, and the destructor removes a text only when m_listed says it was added.
std::vector<TGText*>& RunningTexts() {
  static std::vector<TGText*> texts;
  return texts;
}

struct TTextHandlers {
  std::wstring started;
  std::wstring stopped;
  std::wstring position;
};

// Function names held for all texts. An empty name means no call: CallTextHandler returns early
// and UpdatePosition skips the hook.
TTextHandlers& Handlers() {
  static TTextHandlers handlers;
  return handlers;
}

// Measures how long the running texts were paused for a menu.
TTimer& PauseStopwatch() {
  static TTimer timer;
  return timer;
}

TFontManager* Fonts() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetFontManager() : nullptr;
}

// The shown part of the scene: its scroll position and view size, and its scroll limits. Without a
// shown scene: the game control's scroll position and screen size, and the same rectangle.
struct TViewGeometry {
  TRect visible;
  TRect limits;
};

// Without a game control, or without both a scene and a scene view, this returns
// default-constructed rectangles. ComputeBalance then sees their width and returns 0 when it is
// not positive.
TViewGeometry CurrentView() {
  TViewGeometry view;
  TWorldGameControl* control = GetWorldGameControl();
  if (!control) return view;
  if (const TGScene* scene = control->GetCurrentScene()) {
    const TPoint& scroll = scene->GetScrollPosition();
    const TPoint& size = scene->GetViewSize();
    view.visible = TRect{scroll.x, scroll.y, size.x, size.y};
    scene->GetScrollArea(view.limits);
    return view;
  }
  TWorldSceneView* sceneView = GetWorldSceneView();
  if (!sceneView) return view;
  const TPoint scroll = sceneView->GetSceneScrollPosition();
  view.visible = TRect{scroll.x, scroll.y, sceneView->GetScreenWidth(), sceneView->GetScreenHeight()};
  view.limits = view.visible;
  return view;
}

// Does nothing when no function is registered or no scripting service exists.
void CallTextHandler(const std::wstring& function, const TKesObjRef& activeText) {
  if (function.empty()) return;
  if (TWorldScripting* scripting = GetWorldServices().scripting)
    scripting->CallFunctionWithObject(ToUtf8(function), activeText);
}

TSignalSlot* GameSound() {
  TWorldMedia* media = GetWorldMedia();
  return media ? media->GetSoundInterface() : nullptr;
}

// Null counts as not idle, so a caller may dereference the character after a true result.
bool IsIdleOrStanding(const TGCharacter* character) { return character && !character->IsNotIdle(); }

}  // namespace

// Each "<br/>" becomes one "\n", and the search resumes just past that line feed. For example,
// "a<br/><br/>b" becomes "a\n\nb".
std::wstring ReplaceLineBreakTags(std::wstring text) {
  static const std::wstring kTag = L"<br/>";
  size_t at = 0;
  while ((at = text.find(kTag, at)) != std::wstring::npos) {
    text.replace(at, kTag.size(), L"\n");
    ++at;
  }
  return text;
}

// ---- life ----

TGText::TGText(const TKesObjRef& activeText, const TKesObjRef& text, TGCharacter* speaker,
               const TKesObjRef& ownerObject, int alignment, const TKesObjRef& font, const TPoint& position,
               bool background, bool autoEnd)
    : TSText(activeText, text, GameSound(), autoEnd) {
  SetName(text.GetName());
  Setup(speaker, ownerObject, alignment, font, position, background);
  // m_listed marks that the destructor must take this text out of the list; the savegame
  // constructor leaves it false.
  RunningTexts().push_back(this);
  m_listed = true;
}

TGText::TGText(const TKesObjRef& activeText, const TKesObjRef& text) : TSText(activeText, text, GameSound(), true) {}

TGText::~TGText() {
  // m_owner is nulled before RemoveText, so a callback into ClearOwner or Stop finds no owner and
  // does not remove the text twice.
  if (m_listed) std::erase(RunningTexts(), this);
  if (m_owner) {
    TTextOwner* owner = m_owner;
    m_owner = nullptr;
    owner->RemoveText(this);
  }
  // Fires the "stopped" handler if the text is still active, ends the speaker's talk animation and
  // clears the TextOwner link, all before DeleteObject.
  TGText::Stop();
  DeleteObject();
}

void TGText::Setup(TGCharacter* speaker, const TKesObjRef& ownerObject, int alignment, const TKesObjRef& font,
                   const TPoint& position, bool background) {
  int balance = 0;
  m_speaker = nullptr;  // set after the start, so that the start's own stop leaves no speaker behind
  if (speaker) {
    const TKesObjRef characterFont = speaker->GetLink(TGameXML::CharacterFont);
    // The font link is rewritten only when it differs, and quietly.
    if (GetLink(TGameXML::TextFont) != characterFont) AddLink(TGameXML::TextFont, characterFont, TLinkNotify::kQuiet);
    // Only a speaker gives a balance; a text without one is centred (0) and uses the given font
    // and fixed position.
    balance = ComputeBalance(*speaker);
  } else {
    if (GetLink(TGameXML::TextFont) != font) AddLink(TGameXML::TextFont, font, TLinkNotify::kQuiet);
    SetPoint(TGameXML::TextPosition, position, TWriteMode::kSilent);
  }

  const TKesObjRef game = GetKestrune() ? GetKestrune()->GetGameObject() : TKesObjRef();
  int outputMode = game.GetInt(TGameXML::GameTextOutput);
  // An owner that is valid and not a Characters object switches to the object output mode; a
  // speaker with no ownerObject keeps GameTextOutput.
  if (!ownerObject.IsInvalid() && ownerObject.GetId().GetTable() != eCharacters)
    outputMode = game.GetInt(TGameXML::GameObjectTextOutput);
  Start(outputMode, balance);

  m_paused = false;
  SetBool(TGameXML::TextBackground, background, TWriteMode::kNotifyOnChange);
  SetInt(TGameXML::TextAlignment, alignment, TWriteMode::kNotifyOnChange);
  m_speaker = speaker;
  // m_speakerData outlives m_speaker, which Stop sets to null.
  if (speaker) m_speakerData = *speaker;
  if (speaker)
    AddLink(TGameXML::TextOwner, *speaker, TLinkNotify::kNotify);
  else if (!ownerObject.IsInvalid())
    AddLink(TGameXML::TextOwner, ownerObject, TLinkNotify::kNotify);
  else
    ClearLink(TGameXML::TextOwner, TLinkNotify::kNotify);

  // The handler and the talk animation are skipped when the text did not become active on Start.
  if (!GetBool(TGameXML::TextActive)) return;
  CallTextHandler(Handlers().started, *this);
  // A foreground text makes a busy speaker stand and talk; a background text only animates a
  // speaker who is already idle.
  if (m_speaker && (IsIdleOrStanding(m_speaker) || !background)) {
    m_speaker->SetStanding(true);
    m_speaker->StartTalkAnimation();
  }
}

// Maps the speaker's x inside the visible view onto -100..100 and scales it by
// SpeakerSoundPanFactor percent. For example, with width 800 the unit is 4. A speaker 600 to the
// right of the view's left edge gives 600/4-100 = 50, and with factor 80 the result is 50*80/100 =
// 40.
int TGText::ComputeBalance(TGCharacter& speaker) const {
  const TViewGeometry view = CurrentView();
  const int width = view.visible.width;
  if (width <= 0) return 0;
  const double unit = width / 200.0;
  const double x = std::clamp(static_cast<double>(speaker.GetPosition().x - view.visible.x), 0.0,
                              static_cast<double>(width));
  const int side = static_cast<int>(x / unit - 100.0);
  const TKesObjRef game = GetKestrune() ? GetKestrune()->GetGameObject() : TKesObjRef();
  return static_cast<int>(side * game.GetInt(TGameXML::SpeakerSoundPanFactor) / 100.0);
}

void TGText::Stop() {
  // TextActive is checked before TSText::Stop runs.
  if (GetBool(TGameXML::TextActive)) CallTextHandler(Handlers().stopped, *this);
  TSText::Stop();
  // The speaker pointer is dropped here, so a later Stop or the destructor does not stop the
  // animation again.
  if (m_speaker) {
    m_speaker->StopTalkAnimation();
    m_speaker = nullptr;
  }
  ClearLink(TGameXML::TextOwner, TLinkNotify::kNotify);
  if (m_owner) {
    TTextOwner* owner = m_owner;
    m_owner = nullptr;
    owner->RemoveText(this);
  }
}

// Null forgets any owner; another owner's pointer leaves this one in place.
void TGText::ClearOwner(TTextOwner* owner) {
  if (!owner || owner == m_owner) m_owner = nullptr;
}

void TGText::CalculateRestText() {
  TSText::CalculateRestText();
  // A new part must be placed again. An empty part keeps its old lines, but Draw skips it anyway.
  m_placed = false;
  if (!GetString(TGameXML::TextCurrentText).empty()) LayoutText();
}

void TGText::Update() {
  if (!m_paused) TSText::Update();
}

// ---- layout, placement and drawing ----

void TGText::LayoutText() {
  // Cleared first, so without a font manager the text has no lines. m_widths stays parallel to
  // m_lines.
  m_lines.clear();
  m_widths.clear();
  TFontManager* fonts = Fonts();
  if (!fonts) return;
  fonts->SelectFont(GetLink(TGameXML::TextFont));
  fonts->WrapText(ReplaceLineBreakTags(GetString(TGameXML::TextCurrentText)), m_lines);
  m_widths.reserve(m_lines.size());
  for (const std::wstring& line : m_lines) {
    int width = 0, height = 0;
    fonts->GetTextSize(line, width, height);
    m_widths.push_back(width);
  }
}

void TGText::UpdatePosition() {
  const std::wstring& hook = Handlers().position;
  if (!hook.empty()) {
    bool placed = false;
    TWorldScripting* scripting = GetWorldServices().scripting;
    // When the hook reports that it placed the text, m_placed stays false, so Draw calls the hook
    // again on each frame.
    if (scripting && scripting->CallBoolFunction(ToUtf8(hook), *this, placed) && placed) return;
  }
  // A text without a speaker keeps the TextPosition set in Setup or by a script.
  if (!m_speaker || !GetWorldGameControl()) return;
  m_placed = true;
  const TRect model = m_speaker->GetModelRect();
  int tw = 0, th = 0;
  if (TFontManager* fonts = Fonts()) {
    fonts->SelectFont(GetLink(TGameXML::TextFont));
    fonts->GetTextLinesSize(m_lines, tw, th);
  }
  const TViewGeometry view = CurrentView();
  // Background texts may reach anywhere in the scene's scroll area; other texts stay in the
  // visible view.
  const TRect& bounds = GetBool(TGameXML::TextBackground) ? view.limits : view.visible;

  int x = 0, y = 0;
  // Above the model when it fits, centred. For example, model x 100 and width 40 with text width
  // 60 gives x = 100+20-30 = 90. Otherwise the text sits level with the model's top, on the side
  // with more room inside the bounds.
  if (model.y - th >= 0) {
    x = model.x + (model.width >> 1) - (tw >> 1);
    y = model.y - th;
  } else {
    y = model.y;
    const int roomLeft = model.x - bounds.x;
    const int roomRight = bounds.x + bounds.width - model.x - model.width;
    x = roomLeft > roomRight ? model.x - tw : model.x + model.width - 1;
  }
  // Kept inside the bounds; a text larger than them starts at their left (top) edge.
  if (x + tw - 1 > bounds.x + bounds.width - 1) x = bounds.x + bounds.width - tw - 1;
  if (x < bounds.x) x = bounds.x;
  if (y + th - 1 > bounds.y + bounds.height - 1) y = bounds.y + bounds.height - th - 1;
  if (y < bounds.y) y = bounds.y;

  // Stores the horizontal centre and the top, e.g. 90+30 = 120, which DrawTextLines receives.
  SetPoint(TGameXML::TextPosition, TPoint{x + (tw >> 1), y}, TWriteMode::kSilent);
}

void TGText::Draw(float alpha) {
  // A paused text is not drawn at all while the menu is shown.
  if (m_paused) return;
  TFontManager* fonts = Fonts();
  if (!fonts) return;
  fonts->SelectFont(GetLink(TGameXML::TextFont));
  // An empty part draws nothing ("<br/>" tags alone still make lines); read without a copy, as
  // this runs every frame.
  if (!GetRawString(TGameXML::TextCurrentText).HasText()) return;
  if (m_speaker) {
    TWorldGameControl* control = GetWorldGameControl();
    const TKesObjRef shown = control ? control->GetCurrentSceneData() : TKesObjRef();
    // A speaker's text shows only on the speaker's own scene, follows the speaker while it moves,
    // and fades with the speaker's alpha.
    if (m_speaker->GetLink(TGameXML::CharacterScene) != shown) return;
    if (m_speaker->IsNotIdle() || !m_placed) UpdatePosition();
    alpha = m_speaker->GetAlpha();
  } else {
    UpdatePosition();
  }
  // The placement and the hook may have selected other fonts.
  fonts->SelectFont(GetLink(TGameXML::TextFont));
  const TPoint& position = GetPoint(TGameXML::TextPosition);
  // The last argument is true until a TextPosition change has been seen through THText.
  fonts->DrawTextLines(m_lines, m_widths, GetInt(TGameXML::TextAlignment), position.x, position.y, alpha,
                       !m_positionChanged);
}

// ---- savegames ----

void TGText::SaveState() {
  // The time of the current menu pause is left out. For example, a part timer of 5000 while paused
  // for 1200 saves 3800.
  int elapsed = m_partTimer.GetElapsed();
  if (m_paused) elapsed -= PauseStopwatch().GetElapsed();
  SetInt(TGameXML::TextTimeElapsed, elapsed, TWriteMode::kNotifyOnChange);
}

void TGText::RestoreState() {
  m_paused = false;
  m_placed = false;
  m_partTimer.Start();
  // The timer restarts, then its start moves back by the saved time, so GetElapsed continues from
  // the saved value.
  m_partTimer.AddToStart(-GetInt(TGameXML::TextTimeElapsed));
  m_speaker = nullptr;
  const TKesObjRef owner = GetLink(TGameXML::TextOwner);
  // The speaker is found only for a TextOwner in the Characters table that resolves to a
  // TGCharacter; otherwise the text has no speaker.
  if (!owner.IsInvalid() && owner.GetId().GetTable() == eCharacters)
    if (TWorldCharacters* characters = GetWorldCharacters())
      m_speaker = dynamic_cast<TGCharacter*>(characters->FindCharacter(owner));
  m_speakerData = m_speaker ? TKesObjRef(*m_speaker) : TKesObjRef();
  LayoutText();
}

// ---- the running-text list ----

const std::vector<TGText*>& TGText::GetRunningTexts() { return RunningTexts(); }

void TGText::PauseTexts() {
  for (TGText* text : RunningTexts()) text->m_paused = true;
  // Measures one pause for all texts listed at this moment.
  PauseStopwatch().Start();
}

// Only texts paused by PauseTexts are shifted. Moving the timer start forward by the pause length
// keeps the menu time out of the part's elapsed time.
void TGText::ResumeTexts() {
  const int paused = PauseStopwatch().GetElapsed();
  for (TGText* text : RunningTexts()) {
    if (!text->m_paused) continue;
    if (IsIdleOrStanding(text->m_speaker)) text->m_speaker->StartTalkAnimation();
    text->m_paused = false;
    text->m_partTimer.AddToStart(paused);
  }
}

void TGText::RestartTalkAnimations(const TKesObjRef& scene) {
  for (TGText* text : RunningTexts()) {
    TGCharacter* speaker = text->m_speaker;
    // Only idle or standing speakers on the given scene restart talking.
    if (IsIdleOrStanding(speaker) && speaker->GetLink(TGameXML::CharacterScene) == scene)
      speaker->StartTalkAnimation();
  }
}

// An empty name disables the handler or the hook.
void TGText::SetTextStartedHandler(const std::wstring& function) { Handlers().started = function; }
void TGText::SetTextStoppedHandler(const std::wstring& function) { Handlers().stopped = function; }
void TGText::SetTextPositionHook(const std::wstring& function) { Handlers().position = function; }
std::wstring TGText::GetTextStartedHandler() { return Handlers().started; }
std::wstring TGText::GetTextStoppedHandler() { return Handlers().stopped; }
std::wstring TGText::GetTextPositionHook() { return Handlers().position; }

// ---- THText ----

THText::THText(const TKesObjRef& activeText, const TKesObjRef& text, TGCharacter* speaker,
               const TKesObjRef& ownerObject, int alignment, const TKesObjRef& font, const TPoint& position,
               bool background, bool autoEnd)
    : TGText(activeText, text, speaker, ownerObject, alignment, font, position, background, autoEnd) {
  // Registered after Setup has run, so Setup's own TextPosition writes never set
  // m_positionChanged.
  RegisterEventHandler(this, kEventFieldChanged);
}

THText::THText(const TKesObjRef& activeText, const TKesObjRef& text) : TGText(activeText, text) {
  RegisterEventHandler(this, kEventFieldChanged);
}

THText::~THText() { UnregisterEventHandler(this); }

void THText::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  // Reacts only to TextPosition; kind and object are not read.
  if (field == TGameXML::TextPosition) m_positionChanged = true;
}

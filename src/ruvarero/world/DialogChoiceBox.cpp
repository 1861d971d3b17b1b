/*
 * Lays out the current character's dialog choices, tracks the hovered one and turns a click into
 * the game's dialog action. SetDialog keeps only the available parts whose condition passes, wraps
 * each part's text to the area width and stacks the lines from the area's top; m_lineParts maps
 * every line back to its part in m_parts. UpdateHover must run before SelectDialogPart, which
 * reads the hover flags it sets. Scrolling never rebuilds the layout: it shifts every line
 * rectangle by one line. ChoosePart refills the game's single dialog action and starts it.
 */
#include "ruvarero/world/DialogChoiceBox.h"

#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kscommon/FontManager.h"
#include "kstables/ActionCommands.h"
#include "kstables/Condition.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TextLanguage.h"
#include "kstables/ValueTags.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/world/GameText.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// Null without a game control; callers then skip wrapping, measuring and drawing, so each part
// stays one line of size zero.
TFontManager* Fonts() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetFontManager() : nullptr;
}

// Half-open: the right and bottom edges are outside, so x 10 with width 5 contains x 10 to 14.
bool Contains(const TRect& rect, const TPoint& point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// Returns a copy, so a caller may remove links from the object while looping over the result.
std::vector<TKesObjRef> SortedLinks(const TKesObjRef& object, TFieldId field) {
  TObjectList list;
  object.GetSortedLinks(field, list.objects);
  return std::vector<TKesObjRef>(list.objects.begin(), list.objects.end());
}

// At least one part of the dialog is available.
bool HasAvailablePart(const TKesObjRef& dialog) {
  for (const TKesObjRef& part : SortedLinks(dialog, TGameXML::DialogDialogParts))
    if (part.GetBool(TGameXML::DialogPartAvailable)) return true;
  return false;
}

// The dialog that holds the part that led to this one: a valid Dialogs object with an available
// part, else empty.
TKesObjRef UpperDialog(const TKesObjRef& dialog) {
  // Empty also when the upper dialog has no available part left, so returning upward then adds no
  // continuation.
  const TKesObjRef upper = dialog.GetParent().GetParent();
  if (upper.IsInvalid() || upper.GetId().GetTable() != eDialogs || !HasAvailablePart(upper)) return TKesObjRef();
  return upper;
}

// A new part of the action with a command and a link, placed by the move kind.
void AddDialogPart(TKestrune& database, const TKesObjRef& action, int command, const TKesObjRef& link,
                   const TKesObjRef& altLink, int moveKind) {
  // kMoveToTop puts the part before all existing ones, so adding the answer and then the spoken
  // text yields: spoken text, answer, copied parts.
  TKesObjRef part = database.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
  part.AddLink(TGameXML::ActionPartLink, link, TLinkNotify::kQuiet);
  part.SetInt(TGameXML::ActionPartCommand, command, TWriteMode::kSilent);
  if (!altLink.IsInvalid()) part.AddLink(TGameXML::ActionPartAltLink, altLink, TLinkNotify::kQuiet);
  part.Move(moveKind);
}

}  // namespace

// Started here, so a wheel step within 450 ms of construction is ignored.
TDialogChoiceBox::TDialogChoiceBox() { m_wheelTimer.Start(); }

void TDialogChoiceBox::Clear() {
  m_dialog = TTDialog();
  m_hoveredPart = -1;
  m_firstVisibleLine = 0;
  m_lines.clear();
  m_lineRects.clear();
  m_lineParts.clear();
  m_parts.clear();
}

bool TDialogChoiceBox::SetDialog(const TKesObjRef& dialog) {
  // Cleared first, so an invalid dialog leaves the box empty.
  Clear();
  if (dialog.IsInvalid()) return false;
  TWorldGameControl* control = GetWorldGameControl();
  m_dialog = TTDialog(dialog);
  // The speaker's fields supply the fonts, area, pictures and spacing; without a game control
  // every read comes from an empty reference.
  m_speaker = control ? control->GetCurrentCharacterData() : TKesObjRef();
  m_activeFont = m_speaker.GetLink(TGameXML::CharacterActiveDialogFont);
  m_inactiveFont = m_speaker.GetLink(TGameXML::CharacterInactiveDialogFont);
  m_area = m_speaker.GetRect(TGameXML::CharacterDialogArea);
  m_scrollUpActive = m_speaker.GetSprite(TGameXML::CharacterDialogActiveScrollUp);
  m_scrollUpInactive = m_speaker.GetSprite(TGameXML::CharacterDialogInactiveScrollUp);
  m_scrollDownActive = m_speaker.GetSprite(TGameXML::CharacterDialogActiveScrollDown);
  m_scrollDownInactive = m_speaker.GetSprite(TGameXML::CharacterDialogInactiveScrollDown);
  m_background = m_speaker.GetSprite(TGameXML::CharacterDialogSprite);
  m_lineSpacing = m_speaker.GetInt(TGameXML::CharacterDialogVerticalSpace);
  for (TPictureIO* arrow : {&m_scrollUpActive, &m_scrollUpInactive, &m_scrollDownActive, &m_scrollDownInactive})
    arrow->EnsureLoaded(false);

  // A y of -1 or a height of at most 1 counts as unset; the whole screen is used instead, or an
  // empty rectangle without a scene view.
  if (m_area.y == -1 || m_area.height <= 1)
    if (TWorldSceneView* view = GetWorldSceneView())
      m_area = TRect{0, 0, view->GetScreenWidth(), view->GetScreenHeight()};
    else
      m_area = TRect{0, 0, 0, 0};

  TFontManager* fonts = Fonts();
  // Wrapping and measuring use the inactive font's metrics, even though hovered lines are drawn
  // with the active font.
  if (fonts) fonts->SelectFont(m_inactiveFont);
  const TKestrune* database = dialog.GetKestrune();
  for (const TKesObjRef& part : SortedLinks(dialog, TGameXML::DialogDialogParts)) {
    if (!part.GetBool(TGameXML::DialogPartAvailable)) continue;
    const TTCondition condition(part.GetLink(TGameXML::DialogPartCondition));
    // A part is shown only when the negate flag differs from the condition's result; a part
    // without a condition is always shown.
    if (!condition.IsInvalid() && part.GetBool(TGameXML::DialogPartConditionNegate) == condition.IsTrue()) continue;

    std::wstring text = ReplaceLineBreakTags(TTText(part.GetLink(TGameXML::DialogPartText)).GetText());
    if (database) ReplaceValueTags(text, *database);
    // Everything from the first "<p" onward is dropped from the shown text.
    const size_t pause = text.find(L"<p");
    if (pause != std::wstring::npos) text.erase(pause);

    std::vector<std::wstring> wrapped{text};
    if (fonts) fonts->WrapLines(wrapped, m_area.width);
    // The part's index is taken before the part is pushed, so every wrapped line of it maps to the
    // same entry and any of them selects the whole part.
    const int index = static_cast<int>(m_parts.size());
    for (std::wstring& line : wrapped) {
      m_lines.push_back(std::move(line));
      m_lineRects.push_back(TRect{});
      m_lineParts.push_back(index);
    }
    m_parts.push_back(part);
  }

  // Lines stack by height plus spacing: heights of 20 with spacing 4 from y 100 give 100, 124 and
  // 148.
  int y = m_area.y;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    int w = 0, h = 0;
    if (fonts) fonts->GetTextSize(m_lines[i], w, h);
    m_lineRects[i] = TRect{m_area.x, y, w, h};
    y += h + m_lineSpacing;
  }

  TRect source;
  TRectF dest;
  for (TPictureIO* arrow : {&m_scrollUpActive, &m_scrollUpInactive, &m_scrollDownActive, &m_scrollDownInactive})
    arrow->GetDrawRects(source, dest);
  UpdateArrows();
  return true;
}

void TDialogChoiceBox::UpdateArrows() {
  m_showScrollUp = m_firstVisibleLine > 0;
  // Down shows while the last line reaches below the area's last row, y + height - 1.
  m_showScrollDown = !m_lineRects.empty() && m_area.y + m_area.height - 1 < m_lineRects.back().Bottom();
}

bool TDialogChoiceBox::IsInsideArea(const TRect& rect) const {
  // Only the vertical extent is checked; lines scrolled out are neither drawn nor hoverable.
  return rect.y >= m_area.y && rect.Bottom() <= m_area.Bottom();
}

void TDialogChoiceBox::Draw() {
  m_background.Draw(1.0f, 0xFFFFFFFFu);
  if (TFontManager* fonts = Fonts()) {
    const bool arrowHovered = m_scrollUpHovered || m_scrollDownHovered;
    for (size_t i = 0; i < m_lines.size(); ++i) {
      const TRect& rect = m_lineRects[i];
      if (!IsInsideArea(rect)) continue;
      // While an arrow is hovered, no line is highlighted; otherwise every line of the hovered
      // part is.
      const bool active = m_lineParts[i] == m_hoveredPart && !arrowHovered;
      fonts->SelectFont(active ? m_activeFont : m_inactiveFont);
      fonts->DrawText(m_lines[i], 0, rect.x, rect.y, 1.0f);
    }
  }
  if (m_showScrollUp) (m_scrollUpHovered ? m_scrollUpActive : m_scrollUpInactive).Draw(1.0f, 0xFFFFFFFFu);
  if (m_showScrollDown) (m_scrollDownHovered ? m_scrollDownActive : m_scrollDownInactive).Draw(1.0f, 0xFFFFFFFFu);
}

void TDialogChoiceBox::UpdateHover(const TPoint& point) {
  m_hoveredPart = -1;
  // Both states are hit-tested against the active picture's rectangle.
  m_scrollUpHovered = m_showScrollUp && Contains(m_scrollUpActive.GetDrawRect(), point);
  m_scrollDownHovered = m_showScrollDown && Contains(m_scrollDownActive.GetDrawRect(), point);
  // Lines are tested only inside the area; the first matching line wins.
  if (!Contains(m_area, point)) return;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (Contains(m_lineRects[i], point) && IsInsideArea(m_lineRects[i])) {
      m_hoveredPart = m_lineParts[i];
      return;
    }
  }
}

void TDialogChoiceBox::SelectDialogPart() {
  const int lineCount = static_cast<int>(m_lines.size());
  if (m_scrollUpHovered) {
    if (lineCount < 1 || m_firstVisibleLine < 1 || m_firstVisibleLine > lineCount) return;
    // Undoes one down step: everything moves down by the height of the line above the first
    // visible one plus the spacing, e.g. 20 + 4 moves y 76 back to 100.
    const int step = m_lineRects[static_cast<size_t>(m_firstVisibleLine - 1)].height + m_lineSpacing;
    for (TRect& rect : m_lineRects) rect.y += step;
    --m_firstVisibleLine;
    UpdateArrows();
    return;
  }
  if (m_scrollDownHovered) {
    if (lineCount < 1 || m_firstVisibleLine >= lineCount) return;
    // The first visible line and everything below move up by its height plus the spacing, so that
    // line leaves the area.
    const int step = m_lineRects[static_cast<size_t>(m_firstVisibleLine)].height + m_lineSpacing;
    for (TRect& rect : m_lineRects) rect.y -= step;
    ++m_firstVisibleLine;
    UpdateArrows();
    return;
  }
  // Without a hovered part a click does nothing.
  if (m_hoveredPart < 0 || m_hoveredPart >= static_cast<int>(m_parts.size())) return;
  // The box is cleared when the dialog ends: the part is held here.
  const TKesObjRef part = m_parts[static_cast<size_t>(m_hoveredPart)];
  ChoosePart(part);
}

void TDialogChoiceBox::ChoosePart(const TKesObjRef& chosen) {
  TKesObjRef part = chosen;
  TKestrune* database = part.GetKestrune();
  if (!database) return;
  const TKesObjRef dialog = m_dialog;
  const TKesObjRef speaker = m_speaker;

  // The Characters object above the dialog, or empty; it is linked as the speaker of the answer.
  TKesObjRef owner = dialog;
  while (!owner.IsInvalid() && owner.GetId().GetTable() != eCharacters) owner = owner.GetParent();

  // Removable parts become unavailable at once, so the return check below already sees the dialog
  // without this part.
  if (part.GetBool(TGameXML::DialogPartRemove)) part.SetBool(TGameXML::DialogPartAvailable, false, TWriteMode::kSilent);

  TKesObjRef game = database->GetGameObject();
  // One action object on the game serves every choice: created on first use, otherwise emptied of
  // its old parts.
  TKesObjRef action = game.GetLink(TGameXML::GameDialogAction);
  if (action.IsInvalid()) {
    action = database->CreateObject(eActions, game, TGameXML::GameDialogAction);
  } else {
    for (const TKesObjRef& old : SortedLinks(action, TGameXML::ActionActionParts))
      action.RemoveLink(TGameXML::ActionActionParts, old.GetId(), TLinkNotify::kQuiet);
  }

  // The parts of the part's action come first, then those of its linked action, each list in
  // sorted order.
  for (TFieldId field : {TGameXML::DialogPartAction, TGameXML::DialogPartLinkedAction})
    for (const TKesObjRef& copied : SortedLinks(part.GetLink(field), TGameXML::ActionActionParts))
      database->CopyObject(copied, action, TGameXML::ActionActionParts);

  const std::vector<TKesObjRef> parts = SortedLinks(action, TGameXML::ActionActionParts);
  // When the first copied step already links this dialog part, no texts or continuation are added.
  if (parts.empty() || parts.front().GetLink(TGameXML::ActionPartLink) != part) {
    const TKesObjRef answer = part.GetLink(TGameXML::DialogPartAnswerText);
    if (!answer.IsInvalid())
      AddDialogPart(*database, action, TActionCommand::CharacterText, answer, owner, TKestruneObject::kMoveToTop);

    const TKesObjRef said = part.GetBool(TGameXML::DialogPartUseAltText) ? part.GetLink(TGameXML::DialogPartAltText)
                                                                          : part.GetLink(TGameXML::DialogPartText);
    if (!said.IsInvalid())
      AddDialogPart(*database, action, TActionCommand::CharacterText, said, speaker, TKestruneObject::kMoveToTop);

    TKesObjRef next = part.GetLink(TGameXML::DialogPartNextDialog);
    // The next dialog is used only if it has an available part; otherwise DialogPartReturn
    // decides: 0 stays in this dialog while it has parts and otherwise goes up, 1 goes up, any
    // other value adds no continuation.
    if (next.IsInvalid() || !HasAvailablePart(next)) {
      next = TKesObjRef();
      switch (part.GetInt(TGameXML::DialogPartReturn)) {
        case eDialogReturnToSame: next = HasAvailablePart(dialog) ? dialog : UpperDialog(dialog); break;
        case eDialogReturnToUpper: next = UpperDialog(dialog); break;
        default: break;
      }
    }
    if (!next.IsInvalid())
      AddDialogPart(*database, action, TActionCommand::StartDialog, next, TKesObjRef(), TKestruneObject::kMoveToBottom);
  }

  TGAction::AddRunningAction(action);
  if (TWorldTexts* texts = GetWorldTexts()) texts->EndDialog();
}

void TDialogChoiceBox::OnMouseWheel(int code) {
  // Steps inside the interval are ignored without restarting the timer.
  if (m_wheelTimer.GetElapsed() < kDialogWheelInterval) return;
  if (code == kDialogMouseWheelUp && m_showScrollUp) m_scrollUpHovered = true;
  if (code == kDialogMouseWheelDown && m_showScrollDown) m_scrollDownHovered = true;
  // An accepted step marks the shown arrow as hovered and scrolls like a click; the flag stays set
  // until the next UpdateHover.
  if (m_scrollUpHovered || m_scrollDownHovered) SelectDialogPart();
  // Restarted after every step outside the interval, even one that scrolled nothing.
  m_wheelTimer.Start();
}

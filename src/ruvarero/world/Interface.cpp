/*
 * Builds an interface panel from its data object by creating one button object per linked button
 * row, chosen by type. m_owned owns every button, while typed lists for commands, placeholders,
 * action areas and scroll buttons point into it. UpdateButtons recomputes which buttons are active
 * from their conditions and counts the active placeholders. UpdateItemHolders uses that count and
 * the stored scroll position to choose the slice of m_items that is shown, and Paint,
 * GetObjectAtPoint and FindPlaceholder all map the k-th active placeholder to item scroll+k.
 * UpdateFade interpolates the panel alpha and pushes it to every button and item, and THInterface
 * reacts to field changes by relayouting, refading, reselecting the command or clamping the scroll
 * position.
 */
#include "ruvarero/world/Interface.h"

#include <algorithm>

#include "datastruct/Kestrune.h"
#include "kscommon/FontManager.h"
#include "kstables/Condition.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TypedHandles.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// Returns null when no game control exists, so every caller checks the result.
TWorldInteraction* Interaction() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetInteractionState() : nullptr;
}

// Both plain commands and commands inside a group count when a fallback active command is picked.
bool IsCommandType(int type) { return type == kButtonCommand || type == kButtonCommandInGroup; }

}  // namespace

// The fade timer starts first so UpdateFade has a running clock; UpdateVisibleState runs here
// while the button lists are still empty.
TGInterface::TGInterface(const TKesObjRef& face) : TKesObjRef(face) {
  m_fadeTimer.Start();
  UpdateVisibleState();

  // The active command defaults to the standard command; only when none is linked does the first
  // command-type button in sorted order become active, and with no command button nothing is
  // linked.
  const TKesObjRef standard = GetLink(TGameXML::InterfaceStandardCommand);
  TObjectList links;
  GetSortedLinks(TGameXML::InterfaceButtons, links.objects);
  if (!standard.IsInvalid()) {
    AddLink(TGameXML::InterfaceActiveCommand, standard, TLinkNotify::kQuiet);
  } else {
    for (TKestruneObject* linked : links.objects) {
      const TKesObjRef button(linked);
      if (!button.IsInvalid() && IsCommandType(button.GetInt(TGameXML::ButtonType))) {
        AddLink(TGameXML::InterfaceActiveCommand, button, TLinkNotify::kQuiet);
        break;
      }
    }
  }

  // The border polygons set the hit rectangle to their bounds; an empty or unsplittable border
  // leaves it empty until UpdateButtons, called at the end, replaces it with the background size.
  m_background = GetSprite(TGameXML::InterfaceSprite);
  SetViewSize(0, 0);
  SetContentSize(0, 0);
  m_hitRect = TRect{};
  TPointVector border;
  GetPointList(TGameXML::InterfaceBorder, border);
  if (!border.empty() && SplitPolygons(std::vector<TPoint>(border.begin(), border.end()), m_border) &&
      !m_border.empty())
    m_hitRect = GetPolygonsBounds(m_border);

  // Buttons are created in sorted link order, which fixes both the draw order and the
  // placeholder-to-item mapping; rows with any other type are skipped and nothing is owned for
  // them.
  for (TKestruneObject* linked : links.objects) {
    const TKesObjRef data(linked);
    if (data.IsInvalid()) continue;
    THButton* button = nullptr;
    switch (data.GetInt(TGameXML::ButtonType)) {
      case kButtonPlaceholder:
        button = new TGPlaceHolder(data, this);
        m_placeholders.push_back(button);
        break;
      case kButtonScrollUp:
        button = new TGScrollButton(data, this);
        // A second scroll-up row would replace this pointer, but both buttons stay owned and in
        // m_allButtons.
        m_scrollUp = button;
        break;
      case kButtonScrollDown:
        button = new TGScrollButton(data, this);
        m_scrollDown = button;
        break;
      case kButtonCommand:
      case kButtonCommandInGroup:
        button = new TGCommand(data, this);
        m_commands.push_back(button);
        break;
      case kButtonActionArea:
        button = new TGActionArea(data, this);
        m_actionAreas.push_back(button);
        break;
      default: break;
    }
    if (!button) continue;
    m_owned.emplace_back(button);
    m_allButtons.push_back(button);
  }

  // The highlight is resolved after all commands exist, so m_activeCommand stays null when the
  // linked command is not one of this interface's command buttons.
  const TKesObjRef active = GetLink(TGameXML::InterfaceActiveCommand);
  for (THButton* command : m_commands) {
    const bool match = *command == active;
    command->SetHighlighted(match);
    if (match) m_activeCommand = command;
  }
  UpdateButtons(true);
}

// Raw pointers are dropped first, then the items, and only then the owned buttons, so no list
// still points into buttons while they are destroyed.
TGInterface::~TGInterface() {
  m_activeCommand = nullptr;
  m_allButtons.clear();
  ClearItems();
  m_owned.clear();
}

// The negate flag inverts the condition: negate false with a true condition gives true, and negate
// true with a false condition also gives true.
bool TGInterface::IsButtonConditionTrue(const THButton& button) const {
  return button.GetBool(TGameXML::ButtonConditionNegate) !=
         TTCondition(button.GetLink(TGameXML::ButtonCondition)).IsTrue();
}

// Sizes the panel from the background sprite, overwrites the hit rectangle with that size, then
// re-evaluates every button condition.
void TGInterface::UpdateButtons(bool notify) {
  m_background.ReadSize();
  const int width = m_background.GetWidth();
  const int height = m_background.GetHeight();
  SetViewSize(width, height);
  SetContentSize(width, height);
  m_hitRect = TRect{0, 0, width, height};
  m_activePlaceholders = 0;
  for (THButton* button : m_allButtons) {
    if (button->IsInvalid()) {
      button->SetActive(false);
      continue;
    }
    // Scroll buttons are skipped because their activity also depends on the scroll window, which
    // UpdateItemHolders decides.
    if (button != m_scrollUp && button != m_scrollDown) button->SetActive(IsButtonConditionTrue(*button));
    // Only placeholders that are active after this pass count toward the size of the visible item
    // window.
    if (button->GetInt(TGameXML::ButtonType) == kButtonPlaceholder && button->IsActive()) ++m_activePlaceholders;
  }
  // If the highlighted command was just disabled, the selection moves on to another command.
  if (m_activeCommand && !m_activeCommand->IsActive()) TTInterface(*this).SelectNextCommand();
  UpdateItemHolders();
  // Refreshing the mouse position lets hover state follow buttons that appeared or vanished under
  // the cursor.
  if (notify)
    if (TWorldInput* input = GetWorldInput()) input->RefreshMousePosition();
}

// Shows items s through s+h-1, where h is the active placeholder count: s=2, h=4 and 10 items
// activate items 2 to 5, enable scroll-up because s is at least 1, and enable scroll-down because
// 5 is below 9.
void TGInterface::UpdateItemHolders() {
  const int s = GetInt(TGameXML::InterfaceItemsScrollPosition);
  const int n = static_cast<int>(m_items.size());
  const int last = s + m_activePlaceholders - 1;
  if (m_scrollUp) m_scrollUp->SetActive(s >= 1 && IsButtonConditionTrue(*m_scrollUp));
  if (m_scrollDown) m_scrollDown->SetActive(last < n - 1 && IsButtonConditionTrue(*m_scrollDown));
  for (int i = 0; i < n; ++i) m_items[i]->SetActive(s <= i && i <= last);
}

// Draws the background, then the buttons in reverse list order, placing each visible item at the
// centre of its placeholder, then the centred action text.
void TGInterface::Paint() {
  if (!IsVisible() || IsInvalid()) return;
  UpdateFade();
  MakeCurrent();
  m_background.Draw(m_alpha, 0xFFFFFFFFu);
  const int s = GetInt(TGameXML::InterfaceItemsScrollPosition);
  const int h = m_activePlaceholders;
  const int n = static_cast<int>(m_items.size());
  // last is the highest item index still to place, and k is the forward index of the current
  // placeholder among active ones, counted down because the walk is reversed; with s=3, h=4 and 5
  // items, last starts at 4, so item 4 goes to k=1 and item 3 to k=0.
  int last = std::min(s + h - 1, n - 1);
  int k = h - 1;
  for (auto it = m_allButtons.rbegin(); it != m_allButtons.rend(); ++it) {
    THButton* button = *it;
    if (button->GetInt(TGameXML::ButtonType) != kButtonPlaceholder) {
      button->Update();
      continue;
    }
    // Inactive placeholders are skipped without decrementing k, so k counts only active ones.
    if (!button->IsActive()) continue;
    button->Update();
    if (last >= s && last >= 0 && last < n && k == last - s) {
      const TRect& box = button->GetBoundingRect();
      m_items[last]->SetPosition(TPoint{box.x + box.width / 2, box.y + box.height / 2});
      m_items[last]->Update();
      --last;
    }
    --k;
  }
  if (GetBool(TGameXML::InterfaceDrawActionText)) {
    TWorldGameControl* control = GetWorldGameControl();
    TFontManager* fonts = control ? control->GetFontManager() : nullptr;
    TWorldInteraction* interaction = Interaction();
    if (fonts && interaction) {
      fonts->SelectFont(GetLink(TGameXML::InterfaceActionTextFont));
      const std::wstring text = interaction->GetActionText();
      int width = 0, height = 0;
      fonts->GetTextSize(text, width, height);
      const TRect& rect = GetRect(TGameXML::InterfaceActionTextRect);
      // Centres the text horizontally by halving both widths: rect x 100, rect width 200 and text
      // width 60 give x 170.
      fonts->DrawText(text, 0, rect.x + (rect.width >> 1) - (width >> 1), rect.y, m_alpha);
    }
  }
}

// Converts the screen point to panel-local coordinates, rejects points outside the half-open hit
// rectangle, then tests the border polygons only when a border exists.
bool TGInterface::ContainsPoint(const TPoint& screen) const {
  if (!IsVisible()) return false;
  const TPoint& at = GetPosition();
  const TPoint p{screen.x - at.x, screen.y - at.y};
  if (p.x < m_hitRect.x || p.x >= m_hitRect.x + m_hitRect.width || p.y < m_hitRect.y ||
      p.y >= m_hitRect.y + m_hitRect.height)
    return false;
  return m_border.empty() || PolygonsContainPoint(p, m_border);
}

// Walks the buttons in forward order, counting active placeholders in j, so a hit on the j-th
// active placeholder returns item s+j, and a placeholder with no item behind it returns the
// placeholder button itself.
TManagedObject* TGInterface::GetObjectAtPoint(const TPoint& screen) {
  if (!IsVisible()) return nullptr;
  const TPoint point = ToContentPosition(screen);
  const int s = GetInt(TGameXML::InterfaceItemsScrollPosition);
  int j = 0;
  for (THButton* button : m_allButtons) {
    const bool placeholder = button->GetInt(TGameXML::ButtonType) == kButtonPlaceholder;
    if (button->ContainsPoint(point)) {
      if (placeholder && s + j >= 0 && s + j < static_cast<int>(m_items.size())) return m_items[s + j].get();
      return button;
    }
    if (placeholder && button->IsActive()) ++j;
  }
  return nullptr;
}

// Matches by the underlying data object, searching buttons before items.
TManagedObject* TGInterface::FindObject(const TKesObjRef& object) const {
  for (THButton* button : m_allButtons)
    if (*button == object) return button;
  for (const auto& item : m_items)
    if (*item == object) return item.get();
  return nullptr;
}

// Inverse of the placeholder mapping: returns the k-th active placeholder for item s+k, or null
// when the item is outside the visible window.
TManagedObject* TGInterface::FindPlaceholder(const TManagedObject* item) const {
  int index = GetInt(TGameXML::InterfaceItemsScrollPosition);
  for (THButton* placeholder : m_placeholders) {
    if (!placeholder->IsActive()) continue;
    if (index >= 0 && index < static_cast<int>(m_items.size()) && m_items[index].get() == item) return placeholder;
    ++index;
  }
  return nullptr;
}

// Rebuilds the list in the given order and moves over any existing item with the same id so its
// state survives; a moved-from slot becomes null, so a duplicate id in the input gets a fresh
// item.
void TGInterface::SetItems(const std::vector<TKesObjRef>& items) {
  std::vector<std::unique_ptr<TGItem>> list;
  list.reserve(items.size());
  for (const TKesObjRef& data : items) {
    auto old = std::find_if(m_items.begin(), m_items.end(),
                            [&](const std::unique_ptr<TGItem>& item) { return item && item->GetId() == data.GetId(); });
    if (old != m_items.end()) {
      list.push_back(std::move(*old));
    } else {
      auto item = std::make_unique<TGItem>(data, true);
      // New items start at the panel's current alpha at once instead of fading in.
      item->SetVisibilityFade(static_cast<int>(m_alpha * 100.0f), 0);
      list.push_back(std::move(item));
    }
  }
  // Items that were not reused are still in m_items; each is removed from the interaction state
  // before it is destroyed.
  for (auto& old : m_items) {
    if (!old) continue;
    if (TWorldInteraction* interaction = Interaction()) interaction->ForgetObject(*old);
    old.reset();
  }
  m_items = std::move(list);
  // The scroll position is pulled back by whole steps until it lies inside the list, then clamped
  // at zero: position 12 with 10 items and step 4 becomes 8; with a step of zero or less only
  // negative positions are corrected.
  int p = GetInt(TGameXML::InterfaceItemsScrollPosition);
  const int n = static_cast<int>(m_items.size());
  if (n == 0) {
    p = 0;
  } else {
    const int step = GetInt(TGameXML::InterfaceScrollStepSize);
    if (step > 0)
      while (p >= n) p -= step;
    if (p < 0) p = 0;
  }
  // The position is written silently, and the visible window is then recomputed directly.
  SetInt(TGameXML::InterfaceItemsScrollPosition, p, TWriteMode::kSilent);
  UpdateItemHolders();
}

void TGInterface::ClearItems() { m_items.clear(); }

// Deactivates every button and hides its animations, while items are only deactivated.
void TGInterface::ResetButtons() {
  for (THButton* button : m_allButtons) {
    button->SetActive(false);
    button->HideAllAnimations();
  }
  for (auto& item : m_items) item->SetActive(false);
}

// Acts only when the stored flag differs from the current visibility; hiding deactivates
// everything, which also hides each current animation.
void TGInterface::UpdateVisibleState() {
  const bool visible = GetBool(TGameXML::InterfaceVisible);
  if (IsVisible() == visible) return;
  SetVisible(visible);
  if (visible) {
    UpdateButtons(true);
  } else {
    for (THButton* button : m_allButtons) button->SetActive(false);
    for (auto& item : m_items) item->SetActive(false);
  }
}

// Highlights the button whose data matches and makes it the active one; with propagate set, the
// command is also linked to the current character quietly and to the game object with
// notification.
void TGInterface::SetActiveCommand(const TKesObjRef& command, bool propagate) {
  for (THButton* button : m_commands) {
    const bool match = *button == command;
    button->SetHighlighted(match);
    if (match) m_activeCommand = button;
  }
  if (!propagate || command.IsInvalid()) return;
  TWorldGameControl* control = GetWorldGameControl();
  if (!control) return;
  TKesObjRef character = control->GetCurrentCharacterData();
  if (!character.IsInvalid()) character.AddLink(TGameXML::CharacterActiveCommand, command, TLinkNotify::kQuiet);
  if (TKestrune* database = control->GetKestrune())
    database->GetGameObject().AddLink(TGameXML::GameActiveCommand, command, TLinkNotify::kNotify);
}

// Captures the current alpha as the start and the percentage as a 0..1 target; a zero duration
// applies the target at once through UpdateFade, because any elapsed time reaches it.
void TGInterface::SetVisibilityFade(int targetPercent, int duration) {
  m_fadeStart = m_alpha;
  m_fadeTarget = static_cast<float>(targetPercent) / 100.0f;
  m_fadeDuration = duration;
  if (duration == 0) UpdateFade();
  m_fadeTimer.Start();
}

// Interpolates linearly, so start 0, target 1, duration 500 and 250 elapsed give alpha 0.5; each
// step is pushed to all buttons and items as an immediate fade.
void TGInterface::UpdateFade() {
  if (m_alpha == m_fadeTarget) return;
  const int elapsed = m_fadeTimer.GetElapsed();
  if (elapsed >= m_fadeDuration)
    m_alpha = m_fadeTarget;
  else
    m_alpha = m_fadeStart + (m_fadeTarget - m_fadeStart) * static_cast<float>(elapsed) /
                                static_cast<float>(m_fadeDuration);
  const int percent = static_cast<int>(m_alpha * 100.0f);
  for (THButton* button : m_allButtons) button->SetVisibilityFade(percent, 0);
  for (auto& item : m_items) item->SetVisibilityFade(percent, 0);
}

// Visibility is set first and the animations restarted and attached; alpha then snaps to the
// stored visibility before the timer restarts and a timed fade toward the destination visibility
// begins.
void TGInterface::InitFromData() {
  UpdateVisibleState();
  for (THButton* button : m_allButtons) button->RestartAnimation();
  for (auto& item : m_items) item->RestartAnimation();
  for (THButton* button : m_allButtons) TGAnimation::AttachOwnerAnimations(button);
  SetVisibilityFade(GetInt(TGameXML::InterfaceVisibility), 0);
  m_fadeTimer.Start();
  SetVisibilityFade(GetInt(TGameXML::InterfaceDestVisibility), GetInt(TGameXML::InterfaceTimeToDestVisibility));
  // Not propagated, so loading data does not write the command back to the character or the game.
  SetActiveCommand(GetLink(TGameXML::InterfaceActiveCommand), false);
}

// ---- THInterface ----

THInterface::THInterface(const TKesObjRef& face) : TGInterface(face) { RegisterEventHandler(this, kEventFieldChanged); }

// Pairs with the registration made in the constructor.
THInterface::~THInterface() { UnregisterEventHandler(this); }

// Dispatches on the changed field only: layout fields relayout without a visibility change, while
// Visible relayouts with one.
void THInterface::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  TWorldInterfaces* interfaces = GetWorldInterfaces();
  switch (field) {
    case TGameXML::InterfaceOffset:
    case TGameXML::InterfaceDisplacement:
    case TGameXML::InterfaceSize:
      if (interfaces) interfaces->RelayoutInterface(false, this);
      break;
    case TGameXML::InterfaceVisibility: SetVisibilityFade(GetInt(TGameXML::InterfaceVisibility), 0); break;
    case TGameXML::InterfaceDestVisibility:
      SetVisibilityFade(GetInt(TGameXML::InterfaceDestVisibility), GetInt(TGameXML::InterfaceTimeToDestVisibility));
      break;
    case TGameXML::InterfaceVisible:
      UpdateVisibleState();
      if (interfaces) interfaces->RelayoutInterface(true, this);
      break;
    case TGameXML::InterfaceActiveCommand: SetActiveCommand(GetLink(TGameXML::InterfaceActiveCommand), true); break;
    // Clamps an externally written scroll position to 0..n-1, so 12 with 10 items becomes 9, and
    // writes it back silently only when it changed.
    case TGameXML::InterfaceItemsScrollPosition: {
      const int value = GetInt(TGameXML::InterfaceItemsScrollPosition);
      const int n = static_cast<int>(m_items.size());
      int corrected = value;
      if (value < 0 || n == 0)
        corrected = 0;
      else if (value >= n)
        corrected = n - 1;
      if (corrected != value) SetInt(TGameXML::InterfaceItemsScrollPosition, corrected, TWriteMode::kSilent);
      UpdateItemHolders();
      break;
    }
    default: break;
  }
}

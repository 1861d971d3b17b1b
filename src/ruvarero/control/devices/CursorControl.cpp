/*
 * Keeps the game's registered cursors, each a pair of looping animations, and draws the chosen one
 * at the mouse position, or the carried item's picture in its place. AddCursor and
 * AddCursorCommand fill the entry list. SetCursor and the SelectCursor forms pick an entry by
 * cursor index or by command index. ShowActiveAnimation and ShowInactiveAnimation switch its form
 * by hiding the running animation and starting the other one with this control as owner, so
 * RemoveAnimation can drop the pointer when it ends. Paint and GetActionTextPosition both read the
 * position that SetPosition stores.
 */
#include "ruvarero/control/devices/CursorControl.h"

#include <algorithm>
#include <string>

#include "graphicslib/PictureIO.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/SceneObject.h"

namespace {

// The cursor's animation loops endlessly and carries the cursor's name and its form.
void PrepareAnimation(const TKesObjRef& animation, const TUtf8String& cursorName, const char* suffix) {
  // A cursor without this animation link is left as it is: nothing is renamed or changed.
  if (animation.IsInvalid()) return;
  TKesObjRef handle = animation;
  handle.SetInt(TGameXML::AnimationNumberOfLoops, 0, TWriteMode::kNotifyOnChange);
  // For a cursor named "Arrow" and the suffix " (active)", the animation is renamed "Arrow
  // (active)".
  const std::string name = std::string(cursorName.View()) + suffix;
  handle.SetName(TUtf8String(name.c_str()));
}

// An object is under the cursor and it is not a button of type 0 (an item placeholder).
bool HasCurrentTarget() {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldInteraction* interaction = control ? control->GetInteractionState() : nullptr;
  if (!interaction) return false;
  const TKesObjRef current = interaction->GetCurrentObject();
  if (current.IsInvalid()) return false;
  // Any valid object under the cursor counts, except a Buttons object whose ButtonType is 0.
  return !(current.GetId().GetTable() == eButtons && current.GetInt(TGameXML::ButtonType) == 0);
}

}  // namespace

TCursorControl::TCursorControl() = default;

TCursorControl::~TCursorControl() {
  // The item cursor goes first, before the entries and their animations are unloaded.
  m_itemCursor.reset();
  // A running animation that is not preloaded any more outlives the entries: it must not keep
  // this control as an owner.
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  // Unloads both animations of every entry and resets the current index to none.
  UnloadEntries();
}

void TCursorControl::UnloadEntries() {
  for (const auto& entry : m_cursors) {
    TGAnimation::UnloadAnimation(entry->activeAnimation);
    TGAnimation::UnloadAnimation(entry->inactiveAnimation);
  }
  m_cursors.clear();
  // With the entries gone, the old index would point past the list, so it is reset to none.
  m_current = -1;
}

TCursorEntry* TCursorControl::GetCurrentCursor() const {
  // Both -1 and an index beyond the list give null, so callers only need a null check.
  if (m_current < 0 || m_current >= static_cast<int>(m_cursors.size())) return nullptr;
  return m_cursors[static_cast<size_t>(m_current)].get();
}

void TCursorControl::RemoveAnimation(TGAnimation* animation) {
  // Only the animation being tracked is forgotten, so Paint never draws an animation that has
  // ended.
  if (animation == m_currentAnimation) m_currentAnimation = nullptr;
}

// ---- registration ----

TCursorEntry* TCursorControl::AddCursor(const TKesObjRef& cursor) {
  if (cursor.IsInvalid()) return nullptr;
  // Cursors are told apart by object index alone, so adding the same object twice returns the
  // first entry and preloads nothing again.
  const int index = cursor.GetId().GetIndex();
  for (const auto& entry : m_cursors)
    if (entry->cursorIndex == index) return entry.get();

  auto entry = std::make_unique<TCursorEntry>();
  entry->cursorIndex = index;
  entry->activeAnimation = cursor.GetLink(TGameXML::CursorActiveAnimation);
  entry->inactiveAnimation = cursor.GetLink(TGameXML::CursorInactiveAnimation);
  const TUtf8String cursorName = cursor.GetName();
  PrepareAnimation(entry->activeAnimation, cursorName, " (active)");
  PrepareAnimation(entry->inactiveAnimation, cursorName, " (inactive)");
  // Preloading comes after renaming, so the preloaded animations already carry their new names.
  TGAnimation::PreloadAnimation(entry->activeAnimation);
  TGAnimation::PreloadAnimation(entry->inactiveAnimation);
  entry->commands.clear();
  entry->activeShown = false;
  m_cursors.push_back(std::move(entry));
  // Any cursor selected before must be selected again after a new one is added.
  m_current = -1;
  return m_cursors.back().get();
}

void TCursorControl::AddCursorCommand(int cursorIndex, int commandIndex) {
  // Only the first entry with that cursor index takes the command. Adding the same command twice
  // stores it twice.
  for (const auto& entry : m_cursors) {
    if (entry->cursorIndex != cursorIndex) continue;
    entry->commands.push_back(commandIndex);
    return;
  }
}

void TCursorControl::ClearCursors() {
  m_itemCursor.reset();
  UnloadEntries();
  // The animation is not hidden here, unlike in the destructor.
  m_currentAnimation = nullptr;
  m_cursorPosition = TPoint{0, 0};
}

// ---- selection ----

void TCursorControl::SetCursor(bool showActive, int index, bool byCursorIndex) {
  // The current cursor is cleared before the search, so a miss leaves no cursor current.
  m_current = -1;
  int found = -1;
  for (size_t i = 0; i < m_cursors.size() && found < 0; ++i) {
    const TCursorEntry& entry = *m_cursors[i];
    // By cursor index the entry's own index must match. By command index, the first entry whose
    // command list holds the index wins.
    if (byCursorIndex ? entry.cursorIndex == index
                      : std::find(entry.commands.begin(), entry.commands.end(), index) != entry.commands.end())
      found = static_cast<int>(i);
  }
  if (found < 0) return;
  // The old animation is hidden and forgotten here, so the Show call below starts the new one
  // without hiding anything a second time.
  if (m_currentAnimation) {
    TGAnimation::HideAnimation(m_currentAnimation->GetAnimation());
    m_currentAnimation = nullptr;
  }
  m_current = found;
  TCursorEntry& entry = *m_cursors[static_cast<size_t>(found)];
  // The flag is set to the opposite first, so that the switch below takes effect.
  if (showActive) {
    // Example: for showActive true the flag is forced to false, ShowActiveAnimation sees the
    // inactive form, sets the flag to true and starts the active animation.
    entry.activeShown = false;
    ShowActiveAnimation();
  } else {
    entry.activeShown = true;
    ShowInactiveAnimation();
  }
}

void TCursorControl::SelectCursor(int index, bool byCursorIndex) {
  // The form is read before SetCursor resets the current cursor; without a current cursor the
  // inactive form is used.
  const TCursorEntry* current = GetCurrentCursor();
  SetCursor(current ? current->activeShown : false, index, byCursorIndex);
}

void TCursorControl::SelectCursor(const TKesObjRef& cursorOrCommand, bool byCursorIndex) {
  const int table = cursorOrCommand.GetId().GetTable();
  bool byCursor = byCursorIndex;
  // The table only overrides the flag for a valid object; an invalid one or another table keeps
  // the caller's flag.
  if (!cursorOrCommand.IsInvalid()) {
    if (table == eCursors)
      byCursor = true;
    else if (table == eButtons)
      byCursor = false;
  }
  SelectCursor(cursorOrCommand.GetId().GetIndex(), byCursor);
}

void TCursorControl::ShowActiveAnimation() {
  TCursorEntry* entry = GetCurrentCursor();
  // Nothing happens without a current cursor or when the active form is already shown, so calling
  // it every frame restarts nothing.
  if (!entry || entry->activeShown) return;
  entry->activeShown = true;
  if (m_currentAnimation) {
    TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = nullptr;
  }
  // This control is passed as owner, so the animation reports its end through RemoveAnimation.
  m_currentAnimation = TGAnimation::StartAnimation(entry->activeAnimation, this, false, 100.0f);
}

void TCursorControl::ShowInactiveAnimation() {
  TCursorEntry* entry = GetCurrentCursor();
  // This mirrors ShowActiveAnimation: it only acts when the active form is shown.
  if (!entry || !entry->activeShown) return;
  entry->activeShown = false;
  if (m_currentAnimation) {
    TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = nullptr;
  }
  m_currentAnimation = TGAnimation::StartAnimation(entry->inactiveAnimation, this, false, 100.0f);
}

// ---- the item in use ----

void TCursorControl::SetItemCursor(const TKesObjRef& item) {
  // Any earlier item cursor is deleted first. An invalid item leaves none, and the normal cursor
  // is painted again.
  m_itemCursor.reset();
  if (!item.IsInvalid()) m_itemCursor = std::make_unique<TGItem>(item, false);
}

void TCursorControl::RemoveItemCursor() {
  if (!m_itemCursor) return;
  m_itemCursor.reset();
  // After the item is dropped, the form depends on whether something is under the cursor: active
  // over a target, inactive otherwise.
  if (HasCurrentTarget())
    ShowActiveAnimation();
  else
    ShowInactiveAnimation();
}

// ---- painting ----

void TCursorControl::Paint() {
  // While an item is carried, only the item is updated at the cursor position; the cursor
  // animation is not drawn.
  if (m_itemCursor) {
    m_itemCursor->SetPosition(m_cursorPosition);
    m_itemCursor->Update();
    return;
  }
  if (!m_currentAnimation) return;
  // The animation follows the mouse: its position is set again every frame before it is drawn.
  m_currentAnimation->SetPositionAndSize(m_cursorPosition, -1.0f);
  m_currentAnimation->Draw(1.0f, 0xFFFFFFFFu, -1);
}

TPoint TCursorControl::GetActionTextPosition() {
  TPoint position = m_cursorPosition;
  // A carried item decides the position alone.
  if (m_itemCursor) return m_itemCursor->GetAnchorPoint();
  if (!m_currentAnimation) return position;
  const TPictureIO* picture = m_currentAnimation->GetCurrentPicture();
  if (!picture) return position;
  const TPoint centre = m_currentAnimation->GetAnimation().GetPoint(TGameXML::AnimationCenter);
  // x = scaled picture width − animation centre x + cursor x, truncated to int. Example: width 32,
  // centre 4, cursor x 100 gives 128. The y value stays the cursor's.
  position.x = static_cast<int>(picture->GetScaledWidth() - static_cast<float>(centre.x) +
                                static_cast<float>(m_cursorPosition.x));
  return position;
}

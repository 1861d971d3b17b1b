/*
 * Implements the typed handles' operations on top of TKesObjRef's field and link accessors. Most
 * methods read a link list into a TObjectList, work on its vector and, when something changes,
 * write the list or field back with notification. Shared helpers gather sound files from action
 * parts and test model file extensions. Item scrolling in TTCharacter is driven by the interface's
 * placeholder buttons. Action-part naming uses IsBlockCommand to indent blocks. The free functions
 * classify execution types and commands and order objects for sorting.
 */
#include "kstables/TypedHandles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/Random.h"
#include "baselib/StringConv.h"
#include "datastruct/FieldValue.h"
#include "kstables/ActionCommands.h"
#include "kstables/DisplayNames.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"

namespace {

// ButtonType values.
enum : int { eButtonPlaceholder = 0, eButtonCommand = 3, eButtonCommandGroup = 5, eButtonCommandInGroup = 6 };

// Action-part commands that mark blocks.

bool ContainsId(const TObjectVector& list, const TObjectId& id) {
  // Matches by id, not by pointer, so a second handle on an object already held still counts as
  // present.
  return std::any_of(list.begin(), list.end(), [&](const TKestruneObject* o) { return o->GetId() == id; });
}

// The sound files that the parts of the action name.
void AppendActionSoundFiles(const TKesObjRef& action, std::vector<TUtf8String>& files) {
  TObjectList parts;
  action.GetLinks(TGameXML::ActionActionParts, 0, parts.objects);
  for (TKestruneObject* object : parts.objects) {
    const TKesObjRef part(object);
    // Five commands carry a sound path here, two more than IsSoundCommand accepts: retired scene
    // music and walking sound count as well.
    switch (part.GetInt(TGameXML::ActionPartCommand)) {
      case TActionCommand::RetiredSceneMusic:
      case TActionCommand::PlaySound:
      case TActionCommand::SceneMusic:
      case TActionCommand::PlaySoundLooped:
      case TActionCommand::WalkingSound: {
        const std::filesystem::path path = part.GetPath(TGameXML::ActionPartPath);
        // Parts with no path add nothing; the same file named by several parts is listed each
        // time.
        if (!path.empty()) files.emplace_back(path);
        break;
      }
      default: break;
    }
  }
}

// Gathers, action by action in link order, the sound files of every action linked through
// actionsField of owner.
void AppendActionsSoundFiles(const TKesObjRef& owner, TFieldId actionsField, std::vector<TUtf8String>& files) {
  TObjectList actions;
  owner.GetLinks(actionsField, 0, actions.objects);
  for (TKestruneObject* action : actions.objects) AppendActionSoundFiles(TKesObjRef(action), files);
}

// The model file has a name and its extension is (or, with spine false, is not) exactly "json".
bool ModelFileIs(const std::filesystem::path& model, bool spine) {
  const std::wstring file = WideFromPath(model);
  // A file whose name part is empty gives false for both values of spine, so its animations count
  // as neither spine nor model animations.
  if (GetNameWithoutExtension(file).empty()) return false;
  // The comparison is exact and case sensitive, so an extension spelled "JSON" counts as not json.
  return (GetFileExtension(file) == L"json") == spine;
}

}  // namespace

// ---- TTAction ----

TKesObjRef TTAction::GetCommand() const { return GetLink(TGameXML::ActionCommand); }
TKesObjRef TTAction::GetFixture() const { return GetLink(TGameXML::ActionFixture); }
int TTAction::GetExecutionType() const { return GetInt(TGameXML::ActionExecutionType); }

void TTAction::UpdateActionPartNames(bool numbered) {
  TObjectList parts;
  // When the sorted parts cannot be read, nothing is renamed; otherwise numbers and indentation
  // follow the sorted order.
  if (!GetSortedLinks(TGameXML::ActionActionParts, parts.objects)) return;
  int number = 1;
  int depth = 0;
  for (TKestruneObject* object : parts.objects) {
    TKesObjRef part(object);
    const int command = part.GetInt(TGameXML::ActionPartCommand);
    std::wstring name = numbered ? FromUtf8(KesFormat("%2d ", number)) : std::wstring();
    if (depth > 0) {
      // An else stands one level out, level with the command that opened its block.
      const int levels = command == TActionCommand::Else ? depth - 1 : depth;
      for (int i = 0; i < levels; ++i) name += L"  ";
    }
    const std::wstring stored = part.GetName().GetString();
    // Strips what an earlier call prepended, the number and the indentation, so repeated calls do
    // not pile them up; a name made only of blanks and digits is kept whole. Example: " 3   Play",
    // renumbered as part 5 at depth 1, becomes " 5   Play".
    const size_t start = stored.find_first_not_of(L" 0123456789");
    name += start == std::wstring::npos ? stored : stored.substr(start);
    part.SetName(TUtf8String(name));

    // Depth changes only after the part is named, so an opening command sits at the outer level
    // and its end-of-block still at the inner one.
    if (IsBlockCommand(command)) ++depth;
    if (command == TActionCommand::EndOfBlock) --depth;
    ++number;
  }
}

// ---- TTScene ----

std::wstring TTScene::GetName() const { return TTText(GetLink(TGameXML::SceneName)).GetText(); }

void TTScene::GetPointsRect(int& x1, int& y1, int& x2, int& y2) const {
  // Every coordinate starts at -1, so a scene with one point fills only x1 and y1.
  x1 = y1 = x2 = y2 = -1;
  TObjectList points;
  GetLinks(TGameXML::ScenePoints, 0, points.objects);
  if (points.objects.size() >= 1) {
    const TPoint& p = points.objects[0]->GetPoint(TGameXML::PointPosition);
    x1 = p.x;
    y1 = p.y;
  }
  if (points.objects.size() >= 2) {
    const TPoint& p = points.objects[1]->GetPoint(TGameXML::PointPosition);
    x2 = p.x;
    y2 = p.y;
  }
}

void TTScene::GetSoundFiles(std::vector<TUtf8String>& files) const {
  // Order of the result: scene actions, then each object's actions, then the background music;
  // duplicates are kept.
  files.clear();
  AppendActionsSoundFiles(*this, TGameXML::SceneActions, files);
  TObjectList objects;
  GetLinks(TGameXML::SceneObjects, 0, objects.objects);
  for (TKestruneObject* object : objects.objects) AppendActionsSoundFiles(TKesObjRef(object), TGameXML::ObjectActions, files);
  const std::filesystem::path music = GetPath(TGameXML::SceneBackgroundMusic);
  if (!music.empty()) files.emplace_back(music);
}

// ---- TTCharacter ----

bool TTCharacter::AddItem(const TKesObjRef& item, bool scroll) {
  // An invalid character or item stores nothing and answers false.
  if (IsInvalid() || item.IsInvalid()) return false;
  TObjectList items;
  GetLinks(TGameXML::CharacterItems, 0, items.objects);
  if (ContainsId(items.objects, item.GetId())) return false;
  // The list holds a reference of its own for the new entry, which SetLinks stores with the rest.
  items.objects.push_back(item.NewReference());
  SetLinks(TGameXML::CharacterItems, items.objects, TLinkNotify::kNotify);
  // Without scroll the item is stored and no interface is touched.
  if (!scroll) return true;

  const int64_t itemCount = static_cast<int64_t>(items.objects.size());
  TObjectList interfaces;
  GetLinks(TGameXML::CharacterInterfaces, 0, interfaces.objects);
  for (TKestruneObject* object : interfaces.objects) {
    TKesObjRef face(object);
    TObjectList buttons;
    face.GetLinks(TGameXML::InterfaceButtons, 0, buttons.objects);
    // Placeholder buttons (type 0) are the item slots; an interface without any is skipped.
    const int64_t slots = std::count_if(buttons.objects.begin(), buttons.objects.end(), [](const TKestruneObject* b) {
      return b->GetInt(TGameXML::ButtonType) == eButtonPlaceholder;
    });
    if (slots == 0) continue;
    // A negative step size counts as its magnitude; zero leaves the position unchanged.
    const int64_t step = std::llabs(static_cast<int64_t>(face.GetInt(TGameXML::InterfaceScrollStepSize)));
    int64_t position = face.GetInt(TGameXML::InterfaceItemsScrollPosition);
    // Example: 7 items, 4 slots, position 0, step 2. Since 0 + 4 < 7, the position grows by ceil(3
    // / 2) * 2 = 4, and slots 4 to 7 include the last item, index 6.
    if (step > 0 && position + slots < itemCount) {
      // Whole steps until the last item is inside the slots.
      position += (itemCount - slots - position + step - 1) / step * step;
      face.SetInt(TGameXML::InterfaceItemsScrollPosition, static_cast<int>(position), TWriteMode::kNotifyOnChange);
    }
    // Only the first interface that has slots is considered, whether or not it scrolled.
    break;
  }
  return true;
}

void TTCharacter::AddItems(const std::vector<TKesObjRef>& items) {
  if (IsInvalid()) return;
  TObjectList list;
  GetLinks(TGameXML::CharacterItems, 0, list.objects);
  for (const TKesObjRef& item : items)
    if (!item.IsInvalid() && !ContainsId(list.objects, item.GetId())) list.objects.push_back(item.NewReference());
  // The list is written once, even when every item was already held or invalid.
  SetLinks(TGameXML::CharacterItems, list.objects, TLinkNotify::kNotify);
}

bool TTCharacter::RemoveItem(const TKesObjRef& item) {
  TObjectList list;
  GetLinks(TGameXML::CharacterItems, 0, list.objects);
  const TObjectId id = item.GetId();
  auto it = std::find_if(list.objects.begin(), list.objects.end(), [&](const TKestruneObject* o) { return o->GetId() == id; });
  // An invalid item or an id not in the list gives false without writing anything.
  if (item.IsInvalid() || it == list.objects.end()) return false;
  (*it)->Release();
  list.objects.erase(it);
  return SetLinks(TGameXML::CharacterItems, list.objects, TLinkNotify::kNotify);
}

// ---- TTActionPart ----

std::wstring TTActionPart::FormatWithLink(const std::wstring& prefix, const std::wstring& suffix) const {
  const TKesObjRef link = GetLink(TGameXML::ActionPartLink);
  return prefix + L" '" + link.GetName().GetString() + L"' " + suffix;
}

std::wstring TTActionPart::FormatWithPath(const std::wstring& prefix) const {
  // Only the file name is shown; directories are dropped.
  return prefix + L" '" + GetFileNamePart(WideFromPath(GetPath(TGameXML::ActionPartPath))) + L"'";
}

void TTActionPart::UpdateName() {
  // An invalid handle keeps its name unchanged.
  if (IsInvalid()) return;
  SetName(TUtf8String(GetActionPartDisplayName(*this)));
}

// ---- TTValue ----

void TTValue::SetRandom(int min, int max) {
  // 64-bit bounds keep high - low + 1 from overflowing. Example: min 5, max 2 gives low 2, span 4,
  // and a value from 2 to 5.
  const int64_t low = std::min(min, max);
  const int64_t high = std::max(min, max);
  const auto span = static_cast<uint64_t>(high - low + 1);  // at most 2^32
  const int64_t value = low + static_cast<int64_t>(RandomBelow(span));
  SetInt(TGameXML::ValueInt, static_cast<int>(value), TWriteMode::kNotifyOnChange);
}

// ---- TTInterface ----

void TTInterface::SelectNextCommand() {
  const TKesObjRef current = GetLink(TGameXML::InterfaceActiveCommand);
  // With no active command, nothing is selected.
  if (current.IsInvalid()) return;
  TObjectList buttons;
  GetSortedLinks(TGameXML::InterfaceButtons, buttons.objects);
  const TObjectVector& list = buttons.objects;
  // The current command is located by comparing the handle with each button pointer.
  const auto at = std::find_if(list.begin(), list.end(), [&](TKestruneObject* b) { return current == b; });
  if (at == list.end()) return;
  const size_t index = static_cast<size_t>(at - list.begin());

  auto selectable = [&](size_t i) {
    const TTButton button{TKesObjRef(list[i])};
    return button.IsCommand() && button.IsEnabled();
  };
  // Starting at step 1 skips the current button; when no other is selectable, the active command
  // stays. Example: 4 buttons, current at index 2: tries 3, then 0, then 1.
  for (size_t step = 1; step < list.size(); ++step) {
    const size_t i = (index + step) % list.size();
    if (selectable(i)) {
      AddLink(TGameXML::InterfaceActiveCommand, TKesObjRef(list[i]), TLinkNotify::kNotify);
      return;
    }
  }
}

// ---- TTAnimation ----

void TTAnimation::SetSpritesMirrored(bool /*mirrored*/) {
  TSpriteVector sprites;
  if (GetSpriteList(TGameXML::AnimationSprites, sprites) == 0) return;
  for (TSprite& sprite : sprites) sprite.SetMirrored(true);
  SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kNotifyOnChange);
}

// ---- TTButton ----

std::wstring TTButton::GetName() const { return TTText(GetLink(TGameXML::ButtonName)).GetText(); }
std::wstring TTButton::GetConjunction() const { return TTText(GetLink(TGameXML::ButtonConjunction)).GetText(); }

bool TTButton::IsEnabled() const {
  if (IsInvalid()) return false;
  // Example: negate false and condition true gives enabled; negate true inverts that.
  return GetBool(TGameXML::ButtonConditionNegate) != TTCondition(GetLink(TGameXML::ButtonCondition)).IsTrue();
}

bool TTButton::IsCommand() const {
  const int type = GetInt(TGameXML::ButtonType);
  // Placeholders (0) and command groups (5) are not commands.
  return type == eButtonCommand || type == eButtonCommandInGroup;
}

bool TTButton::IsStandardCommand() const {
  if (IsInvalid()) return false;
  // The parent of a button is its interface, whose standard-command link is compared with this
  // button.
  return GetParent().GetLink(TGameXML::InterfaceStandardCommand) == *this;
}

// ---- TTObject ----

std::wstring TTObject::GetName() const {
  if (IsInvalid()) return std::wstring();
  std::wstring name = TTText(GetLink(TGameXML::ObjectName)).GetText();
  // Falls back to the stored object name when the localized text is empty.
  if (name.empty()) name = TKesObjRef::GetName().GetString();
  return name;
}

// ---- free functions ----

bool IsImmediateExecutionType(int executionType) {
  using E = TExecutionType;
  switch (executionType) {
    case E::MouseEntersArea:
    case E::MouseLeavesArea:
    case E::LeftMouseClickIm:
    case E::LeftMouseDblClickIm:
    case E::LeftMouseHoldIm:
    case E::RightMouseClickIm:
    case E::CommandMouseClickIm:
    case E::CombinedCommandMouseClickIm:
    case E::FixtureDroppedIm:
    case E::ActionCommandImBoth:
    case E::ActionCommandImOther:
    case E::FixtureDroppedImBoth:
    case E::FixtureDroppedImOther:
    case E::MiddleMouseClickIm:
    case E::MouseWheelUp:
    case E::MouseWheelDown: return true;
    default:
      return false;
  }
}

bool IsBlockCommand(int command) {
  switch (command) {
    case TActionCommand::IfValue:
    case TActionCommand::IfCharacter:
    case TActionCommand::IfCharacterOnScene:
    case TActionCommand::IfLanguage:
    case TActionCommand::IfCommand:
    case TActionCommand::IfObjectUnderCursor:
    case TActionCommand::Block:
    case TActionCommand::IfSavegameExists:
    case TActionCommand::IfCondition:
    case TActionCommand::IfCharacterDirection:
      return true;
    default:
      return false;
  }
}

bool IsSoundCommand(int command) {
  return command == TActionCommand::PlaySound || command == TActionCommand::SceneMusic ||
         command == TActionCommand::PlaySoundLooped;
}

bool IsSpineAnimation(const TKesObjRef& animation) {
  const TKesObjRef owner = animation.GetParent();
  // The table comes from the owner's id; owners in any table other than outfits and objects give
  // false.
  switch (owner.GetId().GetTable()) {
    case eOutfits: return !owner.IsInvalid() && ModelFileIs(owner.GetPath(TGameXML::OutfitModel), true);
    case eObjects: return !owner.IsInvalid() && ModelFileIs(owner.GetPath(TGameXML::ObjectModel), true);
    default: return false;
  }
}

bool IsModelAnimation(const TKesObjRef& animation) {
  const TKesObjRef owner = animation.GetParent();
  // Only outfits can own model animations; objects never do.
  if (owner.IsInvalid() || owner.GetId().GetTable() != eOutfits) return false;
  return ModelFileIs(owner.GetPath(TGameXML::OutfitModel), false);
}

bool CompareByOrder(const TKesObjRef& a, const TKesObjRef& b) { return a.GetOrder() < b.GetOrder(); }
bool CompareByOrder(const TKestruneObject* a, const TKestruneObject* b) {
  // A null pointer sorts as order -1.
  return (a ? a->GetOrder() : -1) < (b ? b->GetOrder() : -1);
}

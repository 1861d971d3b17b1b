// The running animations around menus, savegames and the developer console.
#include <algorithm>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/PictureIO.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationEvth.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/animations/AnimationTrace.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// Gives the table of the referenced object, or -2 when the reference holds no object, so callers
// can switch on a parent's table without a separate null check.
int TableOf(const TKesObjRef& object) { return object.GetObject() ? object.GetId().GetTable() : -2; }

// Returns a fresh vector of the running entries that are not marked removed. Marked entries stay
// in the list until the sweep in UpdateRunningAnimations, so every menu, savegame, lookup and
// console function here goes through this filter.
std::vector<TGAnimation*> LiveEntries() {
  std::vector<TGAnimation*> entries;
  for (TGAnimation* entry : TGAnimation::GetRunningAnimationList())
    if (!entry->IsRemoved()) entries.push_back(entry);
  return entries;
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The first animation of the link list whose UTF-8 name equals the text byte for byte.
TKesObjRef FindByName(const TKesObjRef& owner, TFieldId field, const std::string& name) {
  TObjectList links;
  owner.GetSortedLinks(field, links.objects);
  for (TKestruneObject* object : links.objects) {
    const TKesObjRef candidate(object);
    if (candidate.GetName().View() == name) return candidate;
  }
  // No link matched: the empty reference lets callers test the result with IsInvalid.
  return TKesObjRef();
}

// Classifies by the table of the definition's parent. Under an outfit, the field of the outfit
// that holds the definition decides: one held in OutfitTalkAnimations reads "talk animation". A
// parent with no object gives -2 from TableOf and so "unknown".
std::string AnimationType(const TKesObjRef& definition) {
  const TKesObjRef parent = definition.GetParent();
  switch (TableOf(parent)) {
    case eObjects: return parent.GetBool(TGameXML::ObjectIsItem) ? "item animation" : "object animation";
    case eOutfits:
      switch (definition.GetParentFieldId()) {
        case TGameXML::OutfitWalkAnimations: return "walk animation";
        case TGameXML::OutfitTalkAnimations: return "talk animation";
        case TGameXML::OutfitCharacterAnimations: return "character animation";
        case TGameXML::OutfitRandomAnimations: return "random animation";
        case TGameXML::OutfitStandingAnimations: return "standing animation";
        default: return "undefined outfit animation";
      }
    case eCursors: return "cursor animation";
    case eButtons: return "button animation";
    default: return "unknown";
  }
}

}  // namespace

// ---- menus ----

void TGAnimation::StopRunningAnimations() {
  // An entry is stopped unless its definition's grandparent is a menu scene, so a menu's own
  // animations go on playing. Stopped entries keep their frame timer; ContinueStoppedAnimation
  // shifts it later.
  KES_TRACE_ANIMATION("The following animations are stopped because changing from scene to a menu:");
  for (TGAnimation* entry : LiveEntries()) {
    const TKesObjRef place = entry->GetAnimation().GetParent().GetParent();
    if (TableOf(place) == eScenes && place.GetBool(TGameXML::SceneIsMenu)) continue;
    entry->SetStopped(true);
    KES_TRACE_ANIMATION("\"%s\" (active id: %d, data id: %d)", entry->GetName(), entry->GetActiveId(),
                        entry->GetDataId());
  }
  KES_TRACE_ANIMATION("---end of stopped animations---");
}

void TGAnimation::ContinueStoppedAnimations() {
  KES_TRACE_ANIMATION("The following animations are continued because changing from menu to a scene:");
  // Every live entry is asked, and ContinueStoppedAnimation returns at once for one that is not
  // stopped, so only the entries stopped here are traced.
  for (TGAnimation* entry : LiveEntries()) entry->ContinueStoppedAnimation();
  KES_TRACE_ANIMATION("---end of continued animations---");
}

void TGAnimation::ContinueStoppedAnimation() {
  if (!IsStopped()) return;
  SetStopped(false);
  KES_TRACE_ANIMATION("\"%s\" (active id: %d, data id: %d)", GetName(), GetActiveId(), GetDataId());
  // The time spent in the menu does not count against the current frame.
  TTimer& timer = GetFrameTimer();
  // The menu stopwatch's elapsed time moves the timer's start later. Example: a frame 200 ms in,
  // then 5000 ms in the menu: the start moves 5000 ms and the frame is still 200 ms in.
  timer.AddToStart(TGAction::GetMenuStopwatch().GetElapsed());
  // If the shift put the start past the current time, the elapsed time would be negative;
  // restarting the timer sets it back to zero.
  if (timer.GetElapsed() < 0) timer.Start();
}

// ---- savegames ----

void TGAnimation::SaveRunningAnimationStates() {
  for (TGAnimation* entry : LiveEntries()) entry->SaveState();
}

void TGAnimation::SaveState() {
  // Only preloaded entries and active entries started by the user keep their time. All others are
  // flagged not saved.
  if (IsPreloaded() || (!IsInactive() && GetBool(TGameXML::AnimationStartedByUser))) {
    int elapsed = GetElapsedTime();
    // A stopped entry's elapsed time still contains the time spent in the menu, which is taken
    // off. Example: 5200 ms elapsed with 5000 ms in the menu saves 200.
    if (IsStopped()) elapsed -= TGAction::GetMenuStopwatch().GetElapsed();
    SetInt(TGameXML::AnimationCalledTime, elapsed, TWriteMode::kNotifyOnChange);
    SetNotSaved(false);
  } else {
    SetNotSaved(true);
  }
}

// The list is emptied before loading, so loading twice does not duplicate entries. Each saved
// active-animation row must still link to its definition; rows that do not are traced and skipped.
// Every loaded entry becomes a THAnimation, preloaded ones included.
void TGAnimation::LoadAnimations() {
  ClearRunningAnimations();
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  if (!database) return;
  TObjectList rows;
  database->GetTableObjects(eActiveAnimations, rows.objects, false);
  for (TKestruneObject* object : rows.objects) {
    const TKesObjRef row(object);
    const TKesObjRef animation = row.GetLink(TGameXML::AnimationSavedObject);
    if (animation.IsInvalid()) {
      KES_TRACE_ANIMATION("Failed to load animation: \"%s\" (active id: %d). Could not find original animation.",
                          row.GetName(), row.GetId().GetIndex());
      continue;
    }
    auto* entry = new THAnimation(row, animation);
    entry->RestoreState();
    GetRunningAnimationList().push_back(entry);
    KES_TRACE_ANIMATION("Animation loaded: \"%s\" (active id: %d, data id: %d)", entry->GetName(),
                        entry->GetActiveId(), entry->GetDataId());
  }
}

void TGAnimation::RestoreState() {
  TTimer& timer = GetFrameTimer();
  timer.Start();
  // Starting the timer and moving its start back by the saved time lets the frame resume. A saved
  // 200 gives an elapsed time of 200 ms right after loading.
  timer.AddToStart(-GetInt(TGameXML::AnimationCalledTime));
  const int index = GetSpriteIndex();
  TPictureIO* picture = FrameAt(index);
  SetCurrentPicture(picture);
  // The saved sprite index has no frame, so it is reset to -1 without raising a change event.
  if (!picture && index != -1) SetInt(TGameXML::AnimationCurrentSpriteIndex, -1, TWriteMode::kSilent);
  // Cursor animations come back switched off.
  if (TableOf(m_owningObject) == eCursors) SetBool(TGameXML::AnimationActive, false, TWriteMode::kSilent);
  SetStopped(false);
}

// ---- lookups ----

TKesObjRef TGAnimation::FindRunningAnimationById(int id) {
  // Compares the data id, the definition's index, not the active row's id; the first live entry in
  // list order wins.
  for (TGAnimation* entry : LiveEntries())
    if (entry->GetDataId() == id) return *entry;
  return TKesObjRef();
}

TKesObjRef TGAnimation::FindRunningAnimationByName(const std::string& name) {
  for (TGAnimation* entry : LiveEntries())
    if (entry->GetName().View() == name) return *entry;
  return TKesObjRef();
}

void TGAnimation::GetRunningAnimations(std::vector<TKesObjRef>& out) {
  // Any earlier content of the output is dropped.
  out.clear();
  for (TGAnimation* entry : LiveEntries()) out.emplace_back(*entry);
}

// Counts live entries only; entries marked removed and waiting for the sweep are left out.
int TGAnimation::GetRunningAnimationCount() { return static_cast<int>(LiveEntries().size()); }

TKesObjRef TGAnimation::FindCharacterAnimation(const TKesObjRef& character, const std::string& name) {
  // An invalid character gives an empty reference rather than an error.
  if (character.IsInvalid()) return TKesObjRef();
  TObjectList outfits;
  character.GetSortedLinks(TGameXML::CharacterOutfits, outfits.objects);
  // Each outfit in sorted order is searched in the list order random, standing, talk, walk, and
  // the first name match wins. OutfitCharacterAnimations is not searched here.
  static const TFieldId kLists[] = {TGameXML::OutfitRandomAnimations, TGameXML::OutfitStandingAnimations,
                                    TGameXML::OutfitTalkAnimations, TGameXML::OutfitWalkAnimations};
  for (TKestruneObject* object : outfits.objects) {
    const TKesObjRef outfit(object);
    for (TFieldId list : kLists) {
      TKesObjRef found = FindByName(outfit, list, name);
      if (!found.IsInvalid()) return found;
    }
  }
  return TKesObjRef();
}

TKesObjRef TGAnimation::FindObjectAnimation(const TKesObjRef& scene, const std::string& objectName,
                                            const std::string& animationName) {
  TObjectList objects;
  scene.GetSortedLinks(TGameXML::SceneObjects, objects.objects);
  for (TKestruneObject* object : objects.objects) {
    const TKesObjRef candidate(object);
    // Several objects may share the name. If one has no animation of that name, the search goes on
    // to the next one.
    if (candidate.GetName().View() != objectName) continue;
    TKesObjRef found = FindByName(candidate, TGameXML::ObjectAnimations, animationName);
    if (!found.IsInvalid()) return found;
  }
  return TKesObjRef();
}

TKesObjRef TGAnimation::FindAnyObjectAnimation(const TKesObjRef& scene, const std::string& animationName) {
  TObjectList objects;
  scene.GetSortedLinks(TGameXML::SceneObjects, objects.objects);
  for (TKestruneObject* object : objects.objects) {
    // The first object in sorted order that has an animation of this name wins, whatever the
    // object is called.
    TKesObjRef found = FindByName(TKesObjRef(object), TGameXML::ObjectAnimations, animationName);
    if (!found.IsInvalid()) return found;
  }
  return TKesObjRef();
}

// ---- the console ----

std::string TGAnimation::FormatMemorySize(int64_t bytes) {
  // The thresholds are 10000 and 10000000, but the division uses 1024 and 1048576, so the values
  // are truncated. Example: 9999 gives "9999 bytes", 10000 gives "9 KB" and 10000000 gives "9 MB".
  if (bytes < 10000) return KesFormat("%d bytes", static_cast<int>(bytes));
  if (bytes < 10000000) return KesFormat("%d KB", static_cast<int>(bytes / 1024));
  return KesFormat("%d MB", static_cast<int>(bytes / 1048576));
}

int64_t TGAnimation::GetGraphicsMemory() const {
  int64_t total = 0;
  // Sums the texture-sprite size of every frame of this entry.
  for (const auto& frame : GetFrames()) total += frame->GetTextureSpriteSize();
  return total;
}

int64_t TGAnimation::GetTotalGraphicsMemory() {
  int64_t total = 0;
  for (TGAnimation* entry : LiveEntries()) total += entry->GetGraphicsMemory();
  return total;
}

void TGAnimation::GetAnimationDetails(TGAnimation* animation, std::list<std::wstring>& lines) {
  if (!animation) return;
  const TKesObjRef definition = animation->GetAnimation();
  lines.push_back(FromUtf8(KesFormat("Animation \"%s\" (active id: %d, data id: %d)", animation->GetName(),
                                     animation->GetActiveId(), animation->GetDataId())));
  const int index = animation->GetSpriteIndex();
  // The sprite index is shown from 1. Example: index 0 of 12 frames prints "1/12"; a negative
  // index prints "invalid".
  std::string line = index < 0 ? std::string("Sprite-index: invalid, ")
                               : KesFormat("Sprite-index: %d/%d, ", index + 1,
                                           static_cast<int>(animation->GetFrames().size()));
  const int loops = definition.GetInt(TGameXML::AnimationNumberOfLoops);
  if (loops == 0)
    line += "endless loop";
  else
    line += KesFormat("loop: %d/%d", loops - animation->GetInt(TGameXML::AnimationLoops) + 1, loops);
  lines.push_back(FromUtf8(line));
  TKestrune* database = definition.GetKestrune();
  for (TAnimationOwner* owner : animation->GetOwners()) {
    std::wstring ownerLine = L"Owner: " + owner->GetName();
    const TObjectId id = owner->GetObjectId();
    // An owner id of index -1 and table -1 stands for no database object, so no id or table is
    // printed. Without a database the table name stays empty.
    if (!(id.GetIndex() == -1 && id.GetTable() == -1)) {
      const std::wstring table = database ? database->GetTableNamePlural(static_cast<TTableId>(id.GetTable()))
                                          : std::wstring();
      ownerLine += FromUtf8(KesFormat(" (id: %d, table: %s)", id.GetIndex(), table));
    }
    lines.push_back(ownerLine);
  }
  lines.push_back(FromUtf8(KesFormat("active: %s, stopped: %s, preloaded: %s", TrueFalse(!animation->IsInactive()),
                                     TrueFalse(animation->IsStopped()), TrueFalse(animation->IsPreloaded()))));
  lines.push_back(
      FromUtf8("Animation size in graphics memory: " + FormatMemorySize(animation->GetGraphicsMemory())));
  lines.push_back(FromUtf8("Animation type: " + AnimationType(definition)));
}

void TGAnimation::PrintRunningAnimations(std::list<std::wstring>& lines, bool preloadedOnly) {
  const std::vector<TGAnimation*> entries = LiveEntries();
  // With no live entries a single line is written and nothing else.
  if (entries.empty()) {
    lines.emplace_back(L"No Animations Running");
    return;
  }
  lines.emplace_back(L"Running Animations:");
  for (TGAnimation* entry : entries) {
    // With preloadedOnly set, entries that are not preloaded and cursor animations are skipped.
    // The header is still written even when every entry is skipped.
    if (preloadedOnly &&
        (!entry->IsPreloaded() || TableOf(entry->GetAnimation().GetParent()) == eCursors))
      continue;
    GetAnimationDetails(entry, lines);
    // An empty line separates the detail blocks of consecutive entries.
    lines.emplace_back();
  }
}

void TGAnimation::DrawAnimationDetails(int index, TPoint& position, uint32_t colour, float alpha,
                                       std::list<std::wstring>& lines, bool showFirstFrame) {
  const std::vector<TGAnimation*> entries = LiveEntries();
  // The index counts live entries in list order. Removing an entry shifts the indexes of those
  // after it.
  if (index < 0 || index >= static_cast<int>(entries.size())) {
    lines.emplace_back(L"Invalid Animation");
    return;
  }
  TGAnimation* entry = entries[static_cast<size_t>(index)];
  if (TWorldDrawing* drawing = GetWorldServices().drawing)
    drawing->FillRect(TRect{position.x - 1, position.y - 1, 258, 258}, colour, alpha);
  TPictureIO* picture = nullptr;
  // An active entry shows its current frame. Otherwise, when showFirstFrame is set, the first
  // frame is shown, so a preloaded or ended entry still shows a picture.
  if (!entry->IsInactive() && entry->HasValidFrame())
    picture = entry->FrameAt(entry->GetSpriteIndex());
  else if (showFirstFrame && !entry->GetFrames().empty())
    picture = entry->GetFrames().front().get();
  if (picture && picture->EnsureLoaded(false)) {
    // Each side is capped at 256, and DrawStretched fits the picture into that rectangle, so a
    // larger picture is squeezed into the box.
    const TRect rect{position.x, position.y, std::min(picture->GetWidth(), 256), std::min(picture->GetHeight(), 256)};
    picture->DrawStretched(rect, 1.0f, 0xFFFFFFFFu);
  }
  GetAnimationDetails(entry, lines);
  // Moves the caller's position down by one picture area for the next entry. The text lines are
  // only collected here, not placed.
  position.y += 256;
}

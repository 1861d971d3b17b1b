/*
 * Keeps the global list of running animations. StartAnimation and PreloadAnimation add entries;
 * HideAnimation, UnloadAnimation and RemoveEntry take them out; UpdateRunningAnimations advances
 * each active entry once per frame and then sweeps out entries that are marked removed, or that
 * ended and are not preloaded. Each entry is tied to an active-animation database row and to its
 * definition, records the TAnimationOwner objects using it and its owning object, and on each
 * frame change fires property frames that play a sound or queue an action. The script handlers for
 * started and stopped can run in the middle of these calls and can start or hide animations
 * themselves. While the guard counter is above zero, removals only mark an entry, and deletion
 * waits for the outermost pass's sweep. Preloaded entries stay listed while inactive, until they
 * are unloaded or the list is cleared.
 */
#include "ruvarero/animations/AnimationGame.h"

#include <algorithm>
#include <cmath>

#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/AnimationModels.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationEvth.h"
#include "ruvarero/animations/AnimationTrace.h"
#include "ruvarero/world/WorldServices.h"

namespace {

TRunningAnimationList g_runningAnimations;
// The names of the script functions called after an entry starts and after it stops; an empty name
// calls nothing.
std::wstring g_startedHandler;
std::wstring g_stoppedHandler;
// Above 0 while the list is walked or a handler runs: entries that go then are only marked, and
// the sweep of the per-frame pass deletes them.
int g_guard = 0;

// Scoped counter: nested guards keep g_guard above zero until the outermost one ends. It cannot be
// copied, so each increment is matched by exactly one decrement.
struct TGuard {
  TGuard() { ++g_guard; }
  ~TGuard() { --g_guard; }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;
};

// Borrowed pointers to the frames the animation holds, used to add and remove picture requests
// with the drawing service.
std::vector<TPictureIO*> FramePointers(const TCAnimation& animation) {
  std::vector<TPictureIO*> pictures;
  pictures.reserve(animation.GetFrames().size());
  for (const auto& frame : animation.GetFrames()) pictures.push_back(frame.get());
  return pictures;
}

int TableOf(const TKesObjRef& object) { return object.GetObject() ? object.GetId().GetTable() : -2; }

}  // namespace

// ---- construction ----

TGAnimation::TGAnimation(const TKesObjRef& activeObject, const TKesObjRef& animation)
    : TCAnimation(activeObject, animation) {
  TObjectList frames;
  // The property frames are copied once, in sorted order, at construction. OnFrameChanged walks
  // this copy.
  animation.GetSortedLinks(TGameXML::AnimationPropertyFrames, frames.objects);
  m_propertyFrames.assign(frames.objects.begin(), frames.objects.end());
  m_owningObject = animation.GetParent();
  // For an animation held by an outfit, the owner is one level further up: the object that holds
  // the outfit. This is the value that IsOwnerOnCurrentScene and Draw check.
  if (TableOf(m_owningObject) == eOutfits) m_owningObject = m_owningObject.GetParent();
  if (HasModel())
    if (TAnimationModelServices* services = GetAnimationModelServices()) services->ReadCachedModel(GetModelFile());
}

TGAnimation::~TGAnimation() {
  // Takes back any picture requests for this entry's frames before it goes, then detaches its
  // owners so they let go of this entry.
  if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->RemovePictureRequests(FramePointers(*this));
  DetachOwners();
  m_owningObject.Reset();
  m_propertyFrames.clear();
}

THAnimation::THAnimation(const TKesObjRef& activeObject, const TKesObjRef& animation)
    : TGAnimation(activeObject, animation) {
  // Each THAnimation listens for field changes; the destructor unregisters before the base part is
  // torn down.
  RegisterEventHandler(this, kEventFieldChanged);
}

THAnimation::~THAnimation() { UnregisterEventHandler(this); }

void THAnimation::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  // A removed entry waits for deletion and ignores changes.
  if (IsRemoved()) return;
  if (field == TGameXML::AnimationActive) {
    // Only a switch to true restarts the entry. It starts forward at size 100 and is then updated
    // at once. A switch to false does nothing here.
    if (!GetBool(TGameXML::AnimationActive)) return;
    const TKesObjRef animation = GetAnimation();
    KES_TRACE_ANIMATION("Activating preloaded animation: \"%s\" (Id: %d)", GetName(), animation.GetId().GetIndex());
    Start(false, 100.0f);
    Update();
  } else if (field == TGameXML::AnimationFirstFrame || field == TGameXML::AnimationLastFrame) {
    const int frames = static_cast<int>(GetFrames().size());
    int value = GetInt(field);
    if (value < 1) value = 1;
    if (value > frames) value = frames;
    // Clamped into 1 to the frame count. With 5 frames, 9 becomes 5 and 0 becomes 1; with no
    // frames, the value ends at 0. The value is written silently.
    SetInt(field, value, TWriteMode::kSilent);
  }
}

// ---- the player's hooks ----

void TGAnimation::Start(bool reverse, float size) {
  TCAnimation::Start(reverse, size);
  // The handler gets this entry. It may hide or unload the entry, so callers of Start test
  // m_removed afterwards.
  if (!g_startedHandler.empty()) CallHandler(g_startedHandler, *this);
}

bool TGAnimation::CanReleasePassedFrame() {
  // True only for an entry that is not preloaded, is in its last loop (AnimationLoops is 1), has a
  // valid sprite index and does not loop randomly.
  return !IsPreloaded() && GetInt(TGameXML::AnimationLoops) == 1 &&
         GetInt(TGameXML::AnimationCurrentSpriteIndex) != -1 && !IsLoopRandom();
}

void TGAnimation::OnFrameChanged() {
  const int index = GetSpriteIndex();
  TAnimationModel* model = GetModelAnimation();
  TAnimationSkeleton* skeleton = GetSkeleton();
  // With no model, no skeleton and no current frame, no property frame can match.
  if (!model && !skeleton && index == -1) return;
  const int modelFrame = model ? model->GetCurrentFrame() : -1;
  const bool modelStepped = model && modelFrame != model->GetPreviousFrame();
  const int skeletonFrame =
      skeleton ? static_cast<int>(std::floor(skeleton->GetAnimationTime(GetSkeletonTrack()) * 30.0f)) : -1;
  const std::vector<TKesObjRef> frames = m_propertyFrames;  // a frame action may not change them, but be safe
  for (const TKesObjRef& frame : frames) {
    const int frameIndex = frame.GetInt(TGameXML::AnimationFrameIndex);
    // A model frame counts only when the model stepped since the last call. A skeleton frame
    // matches on every call while the skeleton stays on that frame.
    const bool match = (frameIndex == index) || (modelStepped && frameIndex == modelFrame) ||
                       (skeleton && frameIndex == skeletonFrame);
    if (match) FireFrame(frame, frameIndex);
  }
}

void TGAnimation::FireFrame(const TKesObjRef& frame, int index) {
  const std::filesystem::path sound = frame.GetPath(TGameXML::AnimationFrameSound);
  // A sound plays only while the owner is on the current scene and a sound interface exists. The
  // request carries volume, balance, no loop and the sound-effect flag.
  if (!sound.empty() && IsOwnerOnCurrentScene()) {
    TWorldMedia* media = GetWorldMedia();
    if (TSoundInterface* soundInterface = media ? media->GetSoundInterface() : nullptr) {
      TSignal request(kSoundSignalStart);
      request.fileName = WideFromPath(sound);
      request.values[0] = frame.GetInt(TGameXML::AnimationFrameSoundVolume);
      request.values[1] = frame.GetInt(TGameXML::AnimationFrameSoundBalance);
      request.values[2] = 0;  // no loop
      request.values[3] = 1;  // sound effect
      TSignal reply;
      soundInterface->OnSignal(request, reply);
    }
  }
  TKesObjRef action = frame.GetLink(TGameXML::AnimationFrameAction);
  if (!action.IsInvalid()) {
    // The action is renamed with the frame shown from 1: index 0 gives "<name>: Frame #1". It is
    // then queued to run with the other running actions.
    action.SetName(TUtf8String(KesFormat("%s: Frame #%d", GetName(), index + 1).c_str()));
    TGAction::AddRunningAction(action);
  }
}

bool TGAnimation::IsOwnerOnCurrentScene() const {
  TKestrune* database = m_owningObject.GetKestrune();
  // Without a database the owner counts as on the scene.
  if (!database) return true;
  const TKesObjRef current = database->GetGameObject().GetLink(TGameXML::GameCurrentScene);
  switch (TableOf(m_owningObject)) {
    case eCharacters: return m_owningObject.GetLink(TGameXML::CharacterScene) == current;
    case eObjects: {
      const TKesObjRef parent = m_owningObject.GetParent();
      // An object whose parent is not a scene counts as present; otherwise its parent must be the
      // current scene. Owners from any other table always count as present.
      return TableOf(parent) != eScenes || parent == current;
    }
    default: return true;
  }
}

// ---- owners and drawing ----

void TGAnimation::RemoveOwner(TAnimationOwner* owner) {
  // Removes only the first match. StartAnimation and AttachOwnerAnimations never add the same
  // owner twice.
  const auto it = std::find(m_owners.begin(), m_owners.end(), owner);
  if (it != m_owners.end()) m_owners.erase(it);
}

void TGAnimation::DetachOwners() {
  std::vector<TAnimationOwner*> owners;
  // Swapping first empties m_owners before any owner is called back. An owner's RemoveAnimation
  // can then reach RemoveOwner or hide this entry without changing the vector being walked.
  owners.swap(m_owners);
  for (TAnimationOwner* owner : owners) owner->RemoveAnimation(this);
}

bool TGAnimation::IsPreloaded() const { return GetBool(TGameXML::AnimationPreloaded); }

void TGAnimation::SetStartedByUser(bool startedByUser) {
  SetBool(TGameXML::AnimationStartedByUser, startedByUser, TWriteMode::kSilent);
}

// The data id is the definition's index, while the active id belongs to the running row.
int TGAnimation::GetDataId() const { return GetAnimation().GetId().GetIndex(); }

void TGAnimation::Draw(float alpha, uint32_t tint, int direction) {
  if (TAnimationModel* model = GetModelAnimation()) {
    model->Update(direction);
    const TKesObjRef animation = GetAnimation();
    const int speed = animation.GetInt(TGameXML::AnimationModelAnimSpeed);
    int time = GetElapsedTime();
    if (animation.GetInt(TGameXML::AnimationReplay) == 1) {
      const int duration = model->GetDurationMs(speed);
      // On replay the model time runs backwards within its duration. With 1000 ms and 1300 ms
      // elapsed, the time is 1000 - 300, which is 700.
      if (duration > 0) time = duration - (time % duration);
    }
    int frame = 0;
    model->Draw(time, speed, frame);
    SetModelFrame(frame);
    SetCurrentPicture(GetModelPicture());
  }
  if (TAnimationSkeleton* skeleton = GetSkeleton()) {
    skeleton->SetAnimationTime(GetSkeletonTrack(), static_cast<float>(GetElapsedTime()) / 1000.0f);
    if (skeleton->HasCurrentSkeleton()) {
      const TPoint position = GetSkeletonScreenPosition();
      skeleton->SetPosition(static_cast<float>(position.x), static_cast<float>(position.y));
      // AnimationSize is a percentage. The root scale is multiplied only for this draw and set
      // back afterwards, so the scale does not build up from frame to frame.
      const float factor = GetFloat(TGameXML::AnimationSize) / 100.0f;
      float x = 1.0f, y = 1.0f;
      skeleton->GetRootScale(x, y);
      skeleton->SetRootScale(x * factor, y * factor);
      skeleton->Draw(GetSkeletonTrack());
      skeleton->SetRootScale(x, y);
    }
  }
  TPictureIO* picture = GetCurrentPicture();
  if (!picture) return;
  // The picture's own position is saved and set back after drawing, so the draw position does not
  // stay on the picture.
  const TPoint saved = picture->GetPosition();
  TPoint position = GetDrawPosition();
  // Object owners add their rotation, shader set, matrix, scale and offset. No other owner gets
  // these.
  if (TableOf(m_owningObject) == eObjects) {
    const TPoint& centre = m_owningObject.GetPoint(TGameXML::ObjectRotationCenter);
    picture->SetDrawParameters(m_owningObject.GetFloat(TGameXML::ObjectRotation), centre.x, centre.y,
                               m_owningObject.GetInt(TGameXML::ObjectShaderSet),
                               m_owningObject.GetInt(TGameXML::ObjectMatrixId),
                               m_owningObject.GetFloat(TGameXML::ObjectScale));
    const TPoint& offset = m_owningObject.GetPoint(TGameXML::ObjectOffset);
    position.x += offset.x;
    position.y += offset.y;
  }
  picture->SetPosition(position, GetFloat(TGameXML::AnimationSize));
  picture->Draw(alpha, tint);
  picture->SetPosition(saved, -1.0f);
}

TPoint TGAnimation::GetSkeletonScreenPosition() const {
  // A skeleton is drawn where its vertices say, on the screen: it is moved with the view as a frame
  // picture is, by the painting control's place and its scroll position times the owning object's
  // scroll factor (a character scrolls with the scene).
  TPoint position = GetPoint(TGameXML::AnimationCurrentPosition);
  const TPaintControl* control = TPaintControl::GetCurrent();
  if (!control) return position;
  // A factor of 100 moves the position with the full scroll, and negative factors are clamped to
  // 0. Example: origin.x 10, scroll.x 400, factor 50 gives position.x += 10 - 200.
  int factorX = 100, factorY = 100;
  if (TableOf(m_owningObject) == eObjects) {
    factorX = std::max(0, m_owningObject.GetInt(TGameXML::ObjectScrollFactorX));
    factorY = std::max(0, m_owningObject.GetInt(TGameXML::ObjectScrollFactorY));
  }
  const TPoint& origin = control->GetPosition();
  const TPoint& scroll = control->GetScrollPosition();
  position.x += origin.x - (factorX * scroll.x) / 100;
  position.y += origin.y - (factorY * scroll.y) / 100;
  return position;
}

void TGAnimation::DrawWithLightmap(float alpha, const TTextureSprite* lightMap, int direction) {
  // Advances a model the same way Draw does. Skeletons are not drawn here, and no owning-object
  // parameters or offset are applied.
  if (TAnimationModel* model = GetModelAnimation()) {
    model->Update(direction);
    const int speed = GetAnimation().GetInt(TGameXML::AnimationModelAnimSpeed);
    int time = GetElapsedTime();
    if (GetAnimation().GetInt(TGameXML::AnimationReplay) == 1) {
      const int duration = model->GetDurationMs(speed);
      if (duration > 0) time = duration - (time % duration);
    }
    int frame = 0;
    model->Draw(time, speed, frame);
    SetModelFrame(frame);
    SetCurrentPicture(GetModelPicture());
  }
  TPictureIO* picture = GetCurrentPicture();
  if (!picture) return;
  const TPoint saved = picture->GetPosition();
  picture->SetPosition(GetDrawPosition(), GetFloat(TGameXML::AnimationSize));
  picture->DrawWithLightmap(alpha, lightMap);
  picture->SetPosition(saved, -1.0f);
}

void TGAnimation::ReleaseFrames() {
  for (const auto& frame : GetFrames()) frame->Release();
}

void TGAnimation::SetFrameOffsets(int x, int y) {
  // Passes x and y to every frame as its scroll factor.
  for (const auto& frame : GetFrames()) frame->SetScrollFactor(x, y);
}

// ---- the running-animation list ----

TRunningAnimationList& TGAnimation::GetRunningAnimationList() { return g_runningAnimations; }

TGAnimation* TGAnimation::FindRunningAnimation(const TKesObjRef& animation) {
  // An empty reference finds nothing. Otherwise the first live entry with the same definition id
  // is returned.
  if (!animation.GetObject()) return nullptr;
  const TObjectId id = animation.GetId();
  for (TGAnimation* entry : g_runningAnimations)
    if (!entry->m_removed && entry->GetAnimation().GetId() == id) return entry;
  return nullptr;
}

void TGAnimation::CallHandler(const std::wstring& function, const TKesObjRef& activeObject) {
  TWorldScripting* scripting = GetWorldServices().scripting;
  if (!scripting || function.empty()) return;
  // Holding the guard for the script's whole run makes any removal the script causes only mark the
  // entry.
  TGuard guard;
  scripting->CallFunctionWithObject(ToUtf8(function), activeObject);
}

void TGAnimation::RemoveEntry(TGAnimation* entry) {
  // Only the first call has any effect. Owners are detached at once, while deletion waits for the
  // sweep whenever a guard is held.
  if (!entry || entry->m_removed) return;
  entry->m_removed = true;
  entry->DetachOwners();
  if (g_guard > 0) return;  // the sweep deletes it
  g_runningAnimations.remove(entry);
  delete entry;
}

TGAnimation* TGAnimation::StartAnimation(const TKesObjRef& animation, TAnimationOwner* owner, bool reverse,
                                         float size) {
  if (animation.IsInvalid()) return nullptr;
  // A definition needs sprites, a model or a Spine animation; without any of them nothing starts
  // and a warning is traced.
  if (animation.GetListCount(TGameXML::AnimationSprites) == 0 && !IsModelAnimation(animation) &&
      !IsSpineAnimation(animation)) {
    KES_TRACE_ANIMATION_WARNING("Animation has no frames: \"%s\" (Id: %d)", animation.GetName(),
                                animation.GetId().GetIndex());
    return nullptr;
  }
  TGAnimation* entry = FindRunningAnimation(animation);
  if (!entry) {
    TKestrune* database = animation.GetKestrune();
    // Each new run gets its own active-animation row, created from the definition.
    const TKesObjRef row = database ? database->CreateActiveObject(eActiveAnimations, animation) : TKesObjRef();
    if (row.IsInvalid()) {
      KES_LOG_WARNING("Animation not started because its run could not be created: \"%s\" (data id: %d)",
                      animation.GetName(), animation.GetId().GetIndex());
      return nullptr;
    }
    auto* created = new THAnimation(row, animation);
    // Listed before it starts, so that a started handler that starts or hides the same animation
    // finds this entry instead of making a second one.
    g_runningAnimations.push_back(created);
    created->Start(reverse, size);
    if (created->m_removed) return nullptr;  // its started handler hid it
    created->Update();
    KES_TRACE_ANIMATION("Animation added: \"%s\" (active id: %d, data id: %d)", created->GetName(),
                        created->GetActiveId(), created->GetDataId());
    // The owner is recorded only after a successful start.
    if (owner) created->m_owners.push_back(owner);
    return created;
  }
  // A preloaded entry that is inactive starts again. An entry that is already active is shared,
  // and the owner is added to it below if it is not listed yet.
  if (entry->IsPreloaded()) {
    if (entry->IsInactive()) {
      KES_TRACE_ANIMATION("Showing preloaded animation: \"%s\" (active id: %d, data id: %d)", entry->GetName(),
                          entry->GetActiveId(), entry->GetDataId());
      entry->Start(reverse, size);
      if (entry->m_removed) return nullptr;  // its started handler unloaded it
      entry->Update();
    } else {
      KES_TRACE_ANIMATION("Preloaded animation is already running: \"%s\" (active id: %d, data id: %d)",
                          entry->GetName(), entry->GetActiveId(), entry->GetDataId());
    }
  } else if (!entry->IsInactive()) {
    KES_TRACE_ANIMATION("Animation is already running: \"%s\" (active id: %d, data id: %d)", entry->GetName(),
                        entry->GetActiveId(), entry->GetDataId());
  } else {
    // No owner is added here, and the sweep deletes the entry.
    return nullptr;  // ended or switched off: it waits for its removal
  }
  if (owner && std::find(entry->m_owners.begin(), entry->m_owners.end(), owner) == entry->m_owners.end())
    entry->m_owners.push_back(owner);
  return entry;
}

void TGAnimation::HideEntry(TGAnimation* entry) {
  const bool wasActive = !entry->IsInactive();
  // Switched off silently, so THAnimation::OnEvent is not raised.
  entry->SetBool(TGameXML::AnimationActive, false, TWriteMode::kSilent);
  // An entry that was not playing any more (it ended, or a handler hid it already) is not
  // reported stopped a second time.
  if (wasActive && !g_stoppedHandler.empty()) CallHandler(g_stoppedHandler, *entry);
  if (entry->m_removed) return;  // the handler unloaded or hid it
  if (entry->IsPreloaded()) {
    KES_TRACE_ANIMATION("Preloaded animation hidden: \"%s\" (Id: %d)", entry->GetName(), entry->GetDataId());
    // A preloaded entry stays listed for the next StartAnimation; only its owners let go.
    entry->DetachOwners();
  } else {
    KES_TRACE_ANIMATION("Animation removed: \"%s\" (active id: %d, data id: %d)", entry->GetName(),
                        entry->GetActiveId(), entry->GetDataId());
    RemoveEntry(entry);
  }
}

// Hides the entry for this definition no matter how many owners it has.
void TGAnimation::HideAnimation(const TKesObjRef& animation) {
  TGAnimation* entry = FindRunningAnimation(animation);
  if (!entry) {
    KES_TRACE_ANIMATION("Cannot hide animation \"%s\" (Id: %d) because it is not running.", animation.GetName(),
                        animation.GetId().GetIndex());
    return;
  }
  HideEntry(entry);
}

void TGAnimation::HideAnimation(TGAnimation* animation, TAnimationOwner* owner) {
  const auto it = std::find(g_runningAnimations.begin(), g_runningAnimations.end(), animation);
  // Applies when the pointer is not in the list or the entry is already marked removed.
  if (it == g_runningAnimations.end() || animation->m_removed) {
    // Only an entry still in the list may be read: an unknown pointer is never dereferenced.
    const bool known = it != g_runningAnimations.end();
    const TKesObjRef definition = known ? animation->GetAnimation() : TKesObjRef();
    KES_TRACE_ANIMATION("Cannot hide animation \"%s\" (id: %d) because it is not running.", definition.GetName(),
                        known ? definition.GetId().GetIndex() : -1);
    return;
  }
  animation->RemoveOwner(owner);
  // Hidden only once no owners are left; this includes an entry that never had any.
  if (animation->m_owners.empty()) {
    HideEntry(animation);
    return;
  }
  KES_TRACE_ANIMATION("Animation \"%s\" (id: %d) not hidden because there are still other owners of this animation.",
                      animation->GetAnimation().GetName(), animation->GetDataId());
}

void TGAnimation::PreloadAnimation(const TKesObjRef& animation) {
  if (animation.IsInvalid()) return;
  if (TGAnimation* entry = FindRunningAnimation(animation)) {
    KES_TRACE_ANIMATION("Already existing animation preloaded: \"%s\" (Id: %d)", animation.GetName(),
                        animation.GetId().GetIndex());
    // An entry that already exists is only flagged preloaded; it is not restarted or switched off.
    entry->SetBool(TGameXML::AnimationPreloaded, true, TWriteMode::kSilent);
    return;
  }
  KES_TRACE_ANIMATION("Animation preloaded: \"%s\" (id: %d)", animation.GetName(), animation.GetId().GetIndex());
  TKestrune* database = animation.GetKestrune();
  const TKesObjRef row = database ? database->CreateActiveObject(eActiveAnimations, animation) : TKesObjRef();
  if (row.IsInvalid()) return;
  // A plain TGAnimation with no event handler, created inactive. Its frames are requested from the
  // drawing service so they are loaded before the first start.
  auto* entry = new TGAnimation(row, animation);
  entry->SetBool(TGameXML::AnimationPreloaded, true, TWriteMode::kSilent);
  entry->SetBool(TGameXML::AnimationActive, false, TWriteMode::kSilent);
  if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->AddPictureRequests(FramePointers(*entry));
  g_runningAnimations.push_back(entry);
}

void TGAnimation::UnloadAnimation(const TKesObjRef& animation) {
  if (animation.IsInvalid()) return;
  TGAnimation* entry = FindRunningAnimation(animation);
  if (!entry) {
    KES_TRACE_ANIMATION("Animation could not be unloaded because it is not preloaded: \"%s\" (id: %d)",
                        animation.GetName(), animation.GetId().GetIndex());
    return;
  }
  // An entry that is running but not preloaded is left alone, with no trace.
  if (!entry->IsPreloaded()) return;
  KES_TRACE_ANIMATION("Animation unloaded: \"%s\" (id: %d)", animation.GetName(), animation.GetId().GetIndex());
  RemoveEntry(entry);
}

void TGAnimation::UpdateRunningAnimations() {
  {
    // Entries added while the pass runs (by handlers or frame actions) wait for the next frame.
    // The outermost pass walks a copy kept between frames, so that an idle frame allocates nothing.
    static std::vector<TGAnimation*> s_walk;
    std::vector<TGAnimation*> nested;
    // A nested pass walks its own local vector so that it does not overwrite the static copy the
    // outer pass is walking.
    std::vector<TGAnimation*>& entries = g_guard == 0 ? s_walk : nested;
    entries.assign(g_runningAnimations.begin(), g_runningAnimations.end());
    TGuard guard;
    for (TGAnimation* entry : entries) {
      // Stopped, inactive and marked entries are not advanced.
      if (entry->m_removed || entry->IsStopped() || entry->IsInactive()) continue;
      entry->Update();
      // An entry that is still active, or was removed during Update, needs nothing more.
      if (entry->m_removed || !entry->IsInactive()) continue;
      // Ended in this frame.
      if (entry->IsPreloaded()) entry->DetachOwners();
      const TKesObjRef action = entry->GetAnimation().GetLink(TGameXML::AnimationAction);
      if (!action.IsInvalid()) TGAction::AddRunningAction(action);
      if (!g_stoppedHandler.empty()) CallHandler(g_stoppedHandler, *entry);
    }
    entries.clear();
  }
  // The sweep runs only in the outermost pass, so no entry is deleted while some walk still holds
  // its pointer.
  if (g_guard > 0) return;  // a handler runs the pass: the outer pass sweeps
  for (auto it = g_runningAnimations.begin(); it != g_runningAnimations.end();) {
    TGAnimation* entry = *it;
    // Deletes entries that are marked removed, and entries that ended and are not preloaded.
    if (entry->m_removed || (entry->IsInactive() && !entry->IsPreloaded())) {
      it = g_runningAnimations.erase(it);
      delete entry;
    } else {
      ++it;
    }
  }
}

void TGAnimation::ClearRunningAnimations() {
  // Under a guard every entry is only marked, through RemoveEntry. Outside one the list is swapped
  // out first, so deleting the entries never walks the live list.
  if (g_guard > 0) {
    const std::vector<TGAnimation*> entries(g_runningAnimations.begin(), g_runningAnimations.end());
    for (TGAnimation* entry : entries) RemoveEntry(entry);
    return;
  }
  TRunningAnimationList entries;
  entries.swap(g_runningAnimations);
  for (TGAnimation* entry : entries) delete entry;
}

void TGAnimation::AttachOwnerAnimations(TManagedObject* owner) {
  if (!owner) return;
  const TKesObjRef& data = *owner;
  for (TGAnimation* entry : g_runningAnimations) {
    // Only active, unmarked entries whose owning object is this owner's data are attached, and
    // owners already listed are skipped.
    if (entry->m_removed || entry->IsInactive() || entry->m_owningObject.IsInvalid()) continue;
    if (!(entry->m_owningObject == data)) continue;
    TAnimationOwner* asOwner = owner;
    if (std::find(entry->m_owners.begin(), entry->m_owners.end(), asOwner) != entry->m_owners.end()) continue;
    entry->m_owners.push_back(asOwner);
    // With several matching entries, the last one attached becomes the owner's current animation.
    owner->SetCurrentAnimation(entry);
  }
}

bool TGAnimation::IsAnimationActive(const TKesObjRef& animation) {
  const TGAnimation* entry = FindRunningAnimation(animation);
  // False when no live entry exists for the definition or when the entry is inactive.
  return entry && !entry->IsInactive();
}

// Setting an empty name switches the handler off.
void TGAnimation::SetAnimationStartedHandler(const std::wstring& function) { g_startedHandler = function; }
void TGAnimation::SetAnimationStoppedHandler(const std::wstring& function) { g_stoppedHandler = function; }
std::wstring TGAnimation::GetAnimationStartedHandler() { return g_startedHandler; }
std::wstring TGAnimation::GetAnimationStoppedHandler() { return g_stoppedHandler; }

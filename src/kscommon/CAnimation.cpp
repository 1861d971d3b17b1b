/*
 * Implements TCAnimation, a running animation that plays one of three sources: a shared model
 * animation (an outfit animation marked as a model), a Spine skeleton track, or frame pictures
 * built from the animation's sprites. The constructor picks the source, and Start resets the
 * per-run fields. Update, called each tick, waits out random-loop pauses, advances the frame index
 * once the frame's pause has elapsed, counts loops down and sets m_currentPicture. Run state lives
 * in fields of the object itself (loops left, current sprite index, waiting, active), while fixed
 * settings are read from m_animation.
 */
#include "kscommon/CAnimation.h"

#include <algorithm>
#include <cmath>

#include "baselib/Log.h"
#include "baselib/Random.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/AnimationModels.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"

namespace {

// This stays null until SetAnimationModelServices runs. Each user checks for null and then goes
// without models and skeletons.
TAnimationModelServices* g_modelServices = nullptr;

}  // namespace

void SetAnimationModelServices(TAnimationModelServices* services) { g_modelServices = services; }
TAnimationModelServices* GetAnimationModelServices() { return g_modelServices; }

TCAnimation::TCAnimation(const TKesObjRef& activeObject, const TKesObjRef& animation)
    : TSAnimation(activeObject), m_animation(animation) {
  SetName(m_animation.GetName());
  const TKesObjRef parent = m_animation.GetParent();
  const int parentTable = parent.GetObject() ? parent.GetId().GetTable() : -2;
  m_outfitAnimation = parentTable == eOutfits;

  if (m_outfitAnimation && IsModelAnimation(m_animation)) {
    ConstructModel(parent);
    return;  // with or without its model animation: no frames
  }

  TAnimationModelServices* services = GetAnimationModelServices();
  if (IsSpineAnimation(m_animation) && services && services->HasSkeletonCache()) {
    // An object parent gives its model path from the object field; any other parent gives it from
    // the outfit field.
    m_modelFile = parent.GetPath(parentTable == eObjects ? TGameXML::ObjectModel : TGameXML::OutfitModel);
    m_skeleton = services->AcquireSpineSkeleton(m_modelFile);
    if (m_skeleton) {
      const TKesObjRef definition = GetLink(TGameXML::AnimationSavedObject);
      // The track index comes from the saved object link. A null skeleton falls through to the
      // frame pictures below, but a track of -1 still ends construction here.
      m_skeletonTrack = m_skeleton->SetAnimation(definition.GetInt(TGameXML::AnimationModelAnimIndex), true);
      return;
    }
  }

  TSpriteVector sprites;
  m_animation.GetSpriteList(TGameXML::AnimationSprites, sprites);
  m_frames.reserve(sprites.size());
  // Each sprite becomes one owned picture, addressed 0..n-1 by the current sprite index.
  for (const TSprite& sprite : sprites) m_frames.push_back(std::make_unique<TPictureIO>(sprite, m_outfitAnimation));
}

void TCAnimation::ConstructModel(const TKesObjRef& outfit) {
  TAnimationModelServices* services = GetAnimationModelServices();
  if (!services || !services->HasModelCache()) return;
  m_modelFile = outfit.GetPath(TGameXML::OutfitModel);
  // Only a model that is not cached yet is loaded with the outfit's textures. The second check
  // below catches a load that failed.
  if (!services->HasCachedModel(m_modelFile)) {
    TStringVector textures;
    outfit.GetPathList(TGameXML::OutfitModelTextures, textures);
    services->LoadCachedModel(m_modelFile, outfit, textures);
  }
  if (!services->HasCachedModel(m_modelFile)) return;
  // A cached model that has no animation of this index leaves the animation with neither model
  // nor frames: it never ends by itself and draws nothing.
  TAnimationModel* model =
      services->CreateModelAnimation(m_modelFile, m_animation.GetInt(TGameXML::AnimationModelAnimIndex));
  if (!model) return;
  m_modelAnimation = model;
  const float ticks = model->GetTicksPerSecond(m_animation.GetInt(TGameXML::AnimationModelAnimSpeed));
  // The resolved speed is written back, so a stored 0 becomes the model's own ticks per second (or
  // 15), and later reads see that value.
  m_animation.SetInt(TGameXML::AnimationModelAnimSpeed, static_cast<int>(ticks), TWriteMode::kNotifyOnChange);
  m_modelFrame = 0;
  m_modelPicture = model->GetModelData();
}

TCAnimation::~TCAnimation() {
  // m_currentPicture points into m_frames, so it is cleared before the frames are freed. The
  // shared model and skeleton are then handed back to the services.
  m_currentPicture = nullptr;
  m_frames.clear();
  if (GetObject()) DeleteObject();
  TAnimationModelServices* services = GetAnimationModelServices();
  if (m_modelAnimation && services) services->ReleaseModelAnimation(m_modelAnimation);
  m_modelAnimation = nullptr;
  if (m_skeleton && services) services->ReleaseSpineSkeleton(m_skeleton);
  m_skeleton = nullptr;
}

void TCAnimation::SetModelAnimation(TAnimationModel* animation) {
  m_modelAnimation = animation;
  m_modelPicture = animation ? animation->GetModelData() : nullptr;
}

// This is the wait in ms before a random loop plays again, never below 5000.
int TCAnimation::NewWaitingTime() { return 5000 + static_cast<int>(RandomBelow(15000)); }

void TCAnimation::Start(bool reverse, float size) {
  int loops = m_animation.GetInt(TGameXML::AnimationNumberOfLoops);
  // A negative count is logged and becomes 0, which IsEndless reads as endless.
  if (loops < 0) {
    KES_LOG_WARNING("Animation \"%s\" (data id: %d) has an invalid number of loops (%d).", m_animation.GetName(),
                    m_animation.GetId().GetIndex(), loops);
    loops = 0;
  }
  SetInt(TGameXML::AnimationLoops, loops, TWriteMode::kSilent);
  // Replay mode 1 flips the requested direction, so reverse with mode 1 plays forward.
  SetBool(TGameXML::PlayOppositeDirection, reverse != (m_animation.GetInt(TGameXML::AnimationReplay) == 1),
          TWriteMode::kSilent);
  SetPoint(TGameXML::AnimationCurrentPosition, m_animation.GetPoint(TGameXML::AnimationPosition), TWriteMode::kSilent);
  SetFloat(TGameXML::AnimationSize, size, TWriteMode::kSilent);
  // -1 marks that no frame is shown yet. The first Update then calls ResetFrames, whatever the
  // pause.
  SetInt(TGameXML::AnimationCurrentSpriteIndex, -1, TWriteMode::kSilent);
  m_currentPicture = nullptr;
  m_stopped = false;
  SetBool(TGameXML::AnimationActive, true, TWriteMode::kSilent);
  if (m_animation.GetBool(TGameXML::AnimationLoopRandom)) {
    SetInt(TGameXML::AnimationWaitingTime, NewWaitingTime(), TWriteMode::kSilent);
    SetBool(TGameXML::AnimationWaiting, true, TWriteMode::kSilent);
  } else {
    SetBool(TGameXML::AnimationWaiting, false, TWriteMode::kSilent);
  }
  SetInt(TGameXML::FrameCount, 0, TWriteMode::kSilent);
  // The range is counted from 1 while the sprite index counts from 0, so index = frame number - 1
  // throughout.
  SetInt(TGameXML::AnimationFirstFrame, 1, TWriteMode::kSilent);
  SetInt(TGameXML::AnimationLastFrame, static_cast<int>(m_frames.size()), TWriteMode::kSilent);
  // A model that is already current keeps its running timer.
  if (m_modelAnimation) {
    if (!m_modelAnimation->IsCurrentAnimation()) {
      m_frameTimer.Start();
      m_modelAnimation->Activate();
    }
  } else {
    m_frameTimer.Start();
  }
}

bool TCAnimation::CanReleasePassedFrame() {
  return m_currentPicture && GetInt(TGameXML::AnimationLoops) == 1 &&
         GetInt(TGameXML::AnimationCurrentSpriteIndex) != -1 && m_animation.GetInt(TGameXML::AnimationReplay) != 2;
}

int TCAnimation::GetLoopsLeft() { return GetInt(TGameXML::AnimationLoops); }

void TCAnimation::Update() {
  if (!GetBool(TGameXML::AnimationActive)) return;
  const bool loopRandom = m_animation.GetBool(TGameXML::AnimationLoopRandom);
  // While waiting, nothing is shown until the frame timer passes the waiting time. Then waiting
  // ends and the timer restarts for the first frame.
  if (loopRandom && MayWaitBeforeLoop() && GetBool(TGameXML::AnimationWaiting)) {
    if (m_frameTimer.GetElapsed() < GetInt(TGameXML::AnimationWaitingTime)) {
      m_currentPicture = nullptr;
      return;
    }
    SetBool(TGameXML::AnimationWaiting, false, TWriteMode::kSilent);
    m_frameTimer.Start();
  }
  const int pause = GetFramePause();
  const int index = GetInt(TGameXML::AnimationCurrentSpriteIndex);
  // Model and skeleton animations advance in their own drawing, so Update only reports a frame
  // change here and never finishes a loop.
  if (m_modelAnimation || m_skeleton) {
    OnFrameChanged();
    return;
  }
  // A negative pause keeps frames from advancing. With pause 100 and 80 ms elapsed, this tick does
  // nothing.
  if (index != -1 && !(pause >= 0 && m_frameTimer.GetElapsed() >= pause)) return;

  const int loops = GetLoopsLeft();
  // Only on the last loop, with a frame shown and in sequential order, is the passed frame's
  // picture released, since that pass does not come back to it.
  if (CanReleasePassedFrame() && m_currentPicture) m_currentPicture->Release();
  m_frameTimer.Start();  // time beyond the pause is dropped: frames are never caught up
  if (index == -1)
    ResetFrames();
  else
    NextFrame();
  // loops was read before advancing. A value of 1 ends the animation, 0 (endless) restarts without
  // counting, and larger values count down by one.
  if (IsLoopFinished()) {
    if (loops == 1) {
      SetBool(TGameXML::AnimationActive, false, TWriteMode::kSilent);
    } else {
      if (loopRandom) {
        // A random-loop animation returns to index -1 and waits anew. The next frame after the
        // wait comes from ResetFrames.
        SetInt(TGameXML::AnimationCurrentSpriteIndex, -1, TWriteMode::kSilent);
        SetInt(TGameXML::AnimationWaitingTime, NewWaitingTime(), TWriteMode::kSilent);
        SetBool(TGameXML::AnimationWaiting, true, TWriteMode::kSilent);
        m_frameTimer.Start();
      } else {
        ResetFrames();
      }
      if (loops > 1) SetInt(TGameXML::AnimationLoops, loops - 1, TWriteMode::kSilent);
    }
  }
  // An index outside the frame range yields no picture.
  m_currentPicture =
      GetBool(TGameXML::AnimationActive) ? FrameAt(GetInt(TGameXML::AnimationCurrentSpriteIndex)) : nullptr;
}

void TCAnimation::ResetFrames() {
  if (!m_modelAnimation) {
    const int first = GetInt(TGameXML::AnimationFirstFrame);
    const int last = GetInt(TGameXML::AnimationLastFrame);
    const int low = std::min(first, last);
    int index;
    if (m_animation.GetInt(TGameXML::AnimationReplay) == 2) {
      // Random order starts in low-1..last-2, so it never starts on the last frame. For example,
      // first 1 and last 4 draw index 0, 1 or 2.
      if (m_frames.empty())
        index = -1;
      else if (low >= last)
        index = low - 1;
      else
        index = low - 1 + static_cast<int>(RandomBelow(static_cast<uint64_t>(last - low)));
      SetInt(TGameXML::FrameCount, 0, TWriteMode::kSilent);
    } else {
      // Forward play starts at low-1 and reverse play at last-1. With first 1 and last 5, that is
      // index 0 or 4.
      index = GetBool(TGameXML::PlayOppositeDirection) ? last - 1 : low - 1;
    }
    if (index < 0) index = -1;
    SetInt(TGameXML::AnimationCurrentSpriteIndex, index, TWriteMode::kSilent);
  }
  OnFrameChanged();
}

void TCAnimation::NextFrame() {
  if (!m_modelAnimation) {
    const int first = GetInt(TGameXML::AnimationFirstFrame);
    const int last = GetInt(TGameXML::AnimationLastFrame);
    const int low = std::min(first, last);
    const int current = GetInt(TGameXML::AnimationCurrentSpriteIndex);
    int index;
    if (m_animation.GetInt(TGameXML::AnimationReplay) == 2) {
      const int n = last - low + 1;
      if (n > 1) {
        do {
          // The draw repeats until it differs from the current index, so random order never shows
          // one frame twice in a row.
          index = low - 1 + static_cast<int>(RandomBelow(static_cast<uint64_t>(n)));
        } while (index == current);
      } else {
        index = low - 1;
      }
      // FrameCount counts random steps. IsLoopFinished ends the loop once it reaches last - low +
      // 1.
      SetInt(TGameXML::FrameCount, GetInt(TGameXML::FrameCount) + 1, TWriteMode::kSilent);
    } else {
      index = current + (GetBool(TGameXML::PlayOppositeDirection) ? -1 : 1);
    }
    SetInt(TGameXML::AnimationCurrentSpriteIndex, index, TWriteMode::kSilent);
  }
  OnFrameChanged();
}

bool TCAnimation::IsLoopFinished() {
  const int first = GetInt(TGameXML::AnimationFirstFrame);
  const int last = GetInt(TGameXML::AnimationLastFrame);
  const int low = std::min(first, last);
  if (m_animation.GetInt(TGameXML::AnimationReplay) == 2) return GetInt(TGameXML::FrameCount) == last - low + 1;
  const int index = GetInt(TGameXML::AnimationCurrentSpriteIndex);
  // Sequential play ends once the index leaves low-1..last-1. With first 1 and last 3, it finishes
  // at index 3 going forward or -1 going backward.
  return index >= last || index < low - 1;
}

int TCAnimation::GetFramePause() {
  if (m_animation.GetBool(TGameXML::AnimationUseIndividualPause)) {
    // A frame pause of -1 means the frame has none, so the animation's pause applies.
    if (const TPictureIO* frame = FrameAt(GetInt(TGameXML::AnimationCurrentSpriteIndex)))
      if (frame->GetPause() != -1) return frame->GetPause();
  }
  return m_animation.GetInt(TGameXML::AnimationPause);
}

TPoint TCAnimation::GetDrawPosition() {
  if (!m_currentPicture) return TPoint{0, 0};
  m_currentPicture->EnsureLoaded(false);
  const TPoint p = m_currentPicture->GetPosition();
  int x, y;
  if (m_currentPicture->IsMirrored()) {
    const TPoint c = m_animation.GetPoint(TGameXML::AnimationCenter);
    // A mirrored picture is reflected about the animation center: its offset and its width are
    // subtracted from the center's x. The model's screen position is not used in this branch.
    x = c.x - p.x - m_currentPicture->GetWidth();
    y = p.y - c.y;
  } else {
    const TPoint c =
        m_modelAnimation ? m_modelAnimation->GetScreenPosition() : m_animation.GetPoint(TGameXML::AnimationCenter);
    x = p.x - c.x;
    y = p.y - c.y;
  }
  const float size = GetFloat(TGameXML::AnimationSize);
  if (size != 100.0f) {
    // Half away from zero: an offset of -3 at 50 percent becomes -2, 3 becomes 2.
    x = static_cast<int>(std::lround(static_cast<double>(x) * size / 100.0));
    y = static_cast<int>(std::lround(static_cast<double>(y) * size / 100.0));
  }
  const TPoint& position = GetPoint(TGameXML::AnimationCurrentPosition);
  return TPoint{x + position.x, y + position.y};
}

void TCAnimation::SetPositionAndSize(const TPoint& position, float size) {
  SetPoint(TGameXML::AnimationCurrentPosition, position, TWriteMode::kSilent);
  // A size of -1 keeps the current size.
  if (size != -1.0f) SetFloat(TGameXML::AnimationSize, size, TWriteMode::kSilent);
}

void TCAnimation::SetModelFrame(int frame) {
  const int duration = m_modelAnimation ? m_modelAnimation->GetDuration() : 0;
  // Frames outside 0..duration-1 become 0. Without a model the duration is 0, so every frame
  // becomes 0.
  m_modelFrame = (frame < 0 || frame >= duration) ? 0 : frame;
}

TPictureIO* TCAnimation::FrameAt(int index) const {
  if (index < 0 || index >= static_cast<int>(m_frames.size())) return nullptr;
  return m_frames[static_cast<size_t>(index)].get();
}

bool TCAnimation::HasValidFrame() const {
  return !m_modelAnimation && !m_skeleton && FrameAt(GetInt(TGameXML::AnimationCurrentSpriteIndex)) != nullptr;
}

int TCAnimation::GetFrameIndex() const {
  return m_modelAnimation ? m_modelFrame : GetInt(TGameXML::AnimationCurrentSpriteIndex);
}

int TCAnimation::GetSpriteIndex() const { return GetInt(TGameXML::AnimationCurrentSpriteIndex); }

int TCAnimation::GetFrameCount() const {
  return m_modelAnimation ? m_modelAnimation->GetDuration() : static_cast<int>(m_frames.size());
}

float TCAnimation::GetFrameProgress() {
  const int pause = GetFramePause();
  if (pause == 0) return 0.0f;
  const int elapsed = m_frameTimer.GetElapsed();
  // Progress stops at 1 once the pause has passed. Pause 200 with 50 ms elapsed gives 0.25.
  if (pause < elapsed) return 1.0f;
  return static_cast<float>(elapsed) / static_cast<float>(pause);
}

// With zero loops left, Update never turns the animation inactive: it restarts each finished loop
// without counting.
bool TCAnimation::IsEndless() const { return GetInt(TGameXML::AnimationLoops) == 0; }
bool TCAnimation::IsInactive() const { return !GetBool(TGameXML::AnimationActive); }
bool TCAnimation::IsLoopRandom() const { return m_animation.GetBool(TGameXML::AnimationLoopRandom); }
bool TCAnimation::IsMoving() const { return m_animation.GetBool(TGameXML::AnimationMove); }
bool TCAnimation::IsRandomOrder() const { return m_animation.GetInt(TGameXML::AnimationReplay) == 2; }
bool TCAnimation::IsWaiting() const { return GetBool(TGameXML::AnimationWaiting); }

void TCAnimation::EnsureFramesLoaded() {
  for (const auto& frame : m_frames) frame->EnsureLoaded(false);
}

/*
 * Implements game characters on a scene. TMCharacter answers hit tests against the current picture
 * or model, plus the name, direction and actions. TGCharacter keeps run-time state that it mirrors
 * into database fields: an integer and an exact double position, the walk state, the animation
 * state, and a path built from the scene's way system. It picks outfit animations by direction,
 * advances walks each frame, runs area actions on entering and leaving, and handles following,
 * comments and items. The path must be built (PlaceOnScene, LoadState, RebuildWaySystem) before
 * walking, and SetOutfit fills the direction lists that GetAnimationIndex reads. THCharacter turns
 * field changes of the character and its current outfit into calls on these methods.
 */
#include "ruvarero/world/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "baselib/FileNames.h"
#include "baselib/Random.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/AnimationModels.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TextLanguage.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/walking/WaySystemReader.h"
#include "ruvarero/world/SceneActionArea.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// A follower that has not reached its leader sets its destination to the leader's position again
// at most once per this many milliseconds.
constexpr int kFollowRetargetMs = 1000;
// Marks an unset CharacterActionDestPosition, and is what GetWalkEndPoint returns when there is no
// end point.
const TPoint kNoPoint{-1, -1};

// A single script function name shared by every character; an empty name means no hook is called.
std::string& AnimationIndexHook() {
  static std::string hook;
  return hook;
}

TWorldInteraction* Interaction() {
  TWorldGameControl* control = GetWorldGameControl();
  return control ? control->GetInteractionState() : nullptr;
}

TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

// A pseudo-random integer 0..32767.
int Random15() { return static_cast<int>(RandomBelow(32768)); }

TGCharacter* FindRunningCharacter(const TKesObjRef& character) {
  TWorldCharacters* characters = GetWorldCharacters();
  return characters ? dynamic_cast<TGCharacter*>(characters->FindCharacter(character)) : nullptr;
}

// Linked objects in link order, each held by a reference.
void GetLinkedRefs(const TKesObjRef& object, TFieldId field, bool sorted, std::vector<TKesObjRef>& out) {
  out.clear();
  TObjectList links;
  if (sorted)
    object.GetSortedLinks(field, links.objects);
  else
    object.GetLinks(field, 0, links.objects);
  for (TKestruneObject* linked : links.objects)
    if (linked) out.emplace_back(linked);
}

}  // namespace

// Expects 0..359: 90 gives 270, 270 gives 90, 180 gives 0.
int GetOppositeDirection(int direction) { return direction < 180 ? direction + 180 : direction - 180; }

TPoint GetObjectStandPoint(const TKesObjRef& object) {
  const TPoint position = object.GetPoint(TGameXML::ObjectPosition);
  const TPoint offset = object.GetPoint(TGameXML::ObjectOffset);
  // For example, position (100, 200) with offset (10, -5) gives the stand point (110, 195).
  return TPoint{position.x + offset.x, position.y + offset.y};
}

// False, with nothing changed, for an invalid item or receiver. A null from only adds the item. An
// item the receiver already holds is not added twice, but it is still removed from from.
bool MoveItemToCharacter(TManagedObject* from, const TKesObjRef& to, const TKesObjRef& item) {
  if (item.IsInvalid() || to.IsInvalid()) return false;
  if (from) from->RemoveLink(TGameXML::CharacterItems, item.GetId(), TLinkNotify::kNotify);
  TKesObjRef receiver(to);
  if (!receiver.HasLinkTo(TGameXML::CharacterItems, item))
    receiver.AddLink(TGameXML::CharacterItems, item, TLinkNotify::kNotify);
  return true;
}

// ============================================================================================
// TMCharacter

bool TMCharacter::HitTest(const TPoint& point, int hitFilter) {
  if ((hitFilter & kHitCharacters) == 0) return false;
  if (hitFilter & kHitExcludeCurrentCharacter) {
    TWorldGameControl* control = GetWorldGameControl();
    // With kHitExcludeCurrentCharacter, the character the player controls never answers the hit.
    if (control && control->GetCurrentCharacterData() == static_cast<const TKesObjRef&>(*this)) return false;
  }
  return ContainsPoint(point);
}

TPoint TMCharacter::GetHitPoint(const TPoint& point) {
  TPoint mapped = point;
  // Only matrix id 1 maps the point through the inverse scene matrix; every other id uses it
  // unchanged.
  if (GetInt(TGameXML::CharacterMatrixId) == 1) MapThroughInverseSceneMatrix(mapped);
  return mapped;
}

bool TMCharacter::ContainsPoint(const TPoint& hit) {
  if (!m_active) return false;
  const TPoint point = GetHitPoint(hit);
  const TRect rect = GetModelRect();
  // The rectangle is half-open: x == rect.x + rect.width is already outside.
  if (point.x < rect.x || point.x >= rect.x + rect.width || point.y < rect.y || point.y >= rect.y + rect.height)
    return false;
  TPictureIO* picture = nullptr;
  bool model = false;
  // The running animation's model or frame picture is used when it has one; otherwise the
  // character's own current picture is used.
  if (m_currentAnimation && (m_currentAnimation->GetCurrentPicture() || m_currentAnimation->HasModel())) {
    model = m_currentAnimation->HasModel();
    picture = model ? m_currentAnimation->GetModelPicture() : m_currentAnimation->GetCurrentPicture();
  } else {
    picture = m_currentPicture;
  }
  if (model) {
    // The model answers from its picture of the last frame, in the picture's drawing rectangle.
    TAnimationModel* animation = m_currentAnimation->GetModelAnimation();
    if (!animation || !picture) return true;
    return !animation->IsTransparentAt(point.x, point.y, picture->GetDrawRect());
  }
  // An empty picture or a scale of zero or below also falls back to the rectangle alone.
  if (!picture) return true;  // no mask to ask: the rectangle decides
  if (picture->GetWidth() == 0) return true;
  const float scale = picture->GetScale() / 100.0f;
  if (scale <= 0.0f) return true;
  // The screen offset is divided by the scale to reach unscaled picture pixels. For example, at
  // scale 50, a point 10 pixels into the rectangle tests picture pixel 20.
  const TPoint offset{static_cast<int>(static_cast<float>(point.x - rect.x) / scale),
                      static_cast<int>(static_cast<float>(point.y - rect.y) / scale)};
  return !picture->IsTransparentAt(offset);
}

std::wstring TMCharacter::GetDisplayName() { return TTText(GetLink(TGameXML::CharacterName)).GetText(); }

int TMCharacter::GetDirection() { return GetInt(TGameXML::CharacterDirection); }

void TMCharacter::GetActions(std::vector<TKesObjRef>& actions) {
  GetLinkedRefs(*this, TGameXML::CharacterActions, false, actions);
}

// Setting the same pointer again keeps it without hiding it.
void TMCharacter::SetCurrentAnimation(TGAnimation* animation) {
  if (m_currentAnimation && m_currentAnimation != animation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = animation;
}

// ============================================================================================
// TGCharacter: construction, placement, per-frame update

TGCharacter::TGCharacter(const TKesObjRef& data, const TKesObjRef& scene) : TMCharacter(data) {
  m_state = kCharacterStanding;
  // Written silently so that construction raises no field-change events; the scene link is also
  // added quietly.
  SetInt(TGameXML::CharacterState, kCharacterStanding, TWriteMode::kSilent);
  if (!scene.IsInvalid()) AddLink(TGameXML::CharacterScene, scene, TLinkNotify::kQuiet);
  SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
  m_position = GetPoint(TGameXML::CharacterPosition);
  m_exactPosition = ToDoublePoint(m_position);
  m_followReachDistance = GetInt(TGameXML::CharacterFollowReachDistance);
}

TGCharacter::~TGCharacter() {
  StopWalkingSound();
  // The preloaded outfit animations go while the lists still name them; then the lists empty.
  UnloadOutfitAnimations();
  ClearOutfitAnimations();
  // The current animation and every other recorded animation are hidden before the owner is
  // removed from all running animations.
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  for (TGAnimation* animation : m_otherAnimations) TGAnimation::HideAnimation(animation, this);
  m_otherAnimations.clear();
  // Leave no running animation pointing at this owner, however it was dropped.
  for (TGAnimation* animation : TGAnimation::GetRunningAnimationList()) animation->RemoveOwner(this);
  m_interfaces.clear();
  m_commentGroups.clear();
  m_areas.clear();
}

bool TGCharacter::IsOnCurrentScene() const {
  TWorldGameControl* control = GetWorldGameControl();
  if (!control) return false;
  const TKesObjRef current = control->GetCurrentSceneData();
  // True only when the scene link equals the current scene. It is false without game control or
  // without a current scene.
  return !current.IsInvalid() && GetLink(TGameXML::CharacterScene) == current;
}

// Keeps the integer and the exact position together; walking continues from m_exactPosition, so
// every placement has to go through here.
void TGCharacter::SetPositions(const TPoint& position) {
  m_position = position;
  m_exactPosition = ToDoublePoint(position);
}

void TGCharacter::PlaceOnScene(const TKesObjRef& scene, const TPoint& position, int direction) {
  AddLink(TGameXML::CharacterScene, scene, TLinkNotify::kQuiet);
  SetPositions(position);
  SetPoint(TGameXML::CharacterPosition, position, TWriteMode::kSilent);
  // A direction of -1 keeps the stored direction and animation index.
  if (direction != -1) {
    m_animationIndex = GetAnimationIndex(direction, kAnimNone);
    SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kSilent);
  }
  // Becomes standing without restarting an animation, because the animation state is reset just
  // below.
  SetStanding(false);
  SetInt(TGameXML::CharacterState, m_state, TWriteMode::kSilent);
  const int previous = GetInt(TGameXML::CharacterAnimState);
  if (m_currentAnimation && !m_currentAnimation->GetAnimation().IsInvalid())
    TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
  m_randomTimer.Start();
  if (previous != kAnimStanding && m_state == kCharacterStanding) StartStandingAnimation();
  TWaySystem waySystem;
  ReadWaySystem(scene.GetLink(TGameXML::SceneCurrentWaySystem), waySystem);
  // An invalid way-system link reads as an empty way system, and the path is built from that.
  m_polygonMode = m_path.Build(waySystem);
  // Placement starts from no area: only entering actions run.
  m_areas.clear();
  // With m_areas emptied, every area that contains the position counts as entered, so no leaving
  // actions run.
  UpdateActionAreas();
}

void TGCharacter::LoadSettings() {
  SetOutfit(GetLink(TGameXML::CharacterCurrentOutfit));
  SetCommentSet(GetLink(TGameXML::CharacterCurrentCommentSet));
  m_walkingSound = GetPath(TGameXML::CharacterWalkingSound);
  // The walking sound is wanted only when a sound path is set.
  m_walkingSoundWanted = !m_walkingSound.empty();
  StartRandomAnimationTimer();
  m_destinationTimer.Start();
  m_stepTimer.Start();
}

// Adds the menu stopwatch's elapsed time to each timer's start, so time spent in the menu is not
// counted. A timer whose elapsed time then reads below zero starts over now.
void TGCharacter::ResumeTimers() {
  const int32_t menuTime = TGAction::GetMenuStopwatch().GetElapsed();
  for (TTimer* timer : {&m_destinationTimer, &m_stepTimer, &m_fadeTimer}) {
    timer->AddToStart(menuTime);
    if (timer->GetElapsed() < 0) timer->Start();
  }
}

TKesObjRef TGCharacter::GetCurrentAnimationObject() const {
  return m_currentAnimation ? m_currentAnimation->GetAnimation() : TKesObjRef();
}

void TGCharacter::RefreshPicture() {
  // Only on the current scene, and only for an animation that has a picture, a model or a skeleton
  // to place.
  if (!IsOnCurrentScene() || !m_currentAnimation) return;
  if (m_currentAnimation->GetCurrentPicture() || m_currentAnimation->HasModel() || m_currentAnimation->HasSkeleton())
    m_currentAnimation->SetPositionAndSize(m_position, GetFloat(TGameXML::CharacterSize));
}

void TGCharacter::Update() {
  m_currentPicture = nullptr;  // drawn only through its current animation
  if (m_currentAnimation &&
      (m_currentAnimation->GetCurrentPicture() || m_currentAnimation->HasModel() || m_currentAnimation->HasSkeleton()))
    m_currentAnimation->SetPositionAndSize(m_position, GetFloat(TGameXML::CharacterSize));
  const uint32_t tint = static_cast<uint32_t>(GetInt(TGameXML::CharacterTint));
  // A tint whose top byte is zero is used as stored, for example 0x00FF8080. Any other value takes
  // the scene light colour at the position, or white when there is no scene view.
  if ((tint >> 24) == 0) {
    m_tint = tint;
  } else {
    TWorldSceneView* view = GetWorldSceneView();
    m_tint = view ? view->GetSceneLightColor(m_position) : 0xFFFFFFFFu;
  }
  // A character without a matrix id is drawn untouched by the scripts' scene matrix.
  const TWorldDrawing::TSceneMatrixOff scope(GetWorldServices().drawing, GetInt(TGameXML::CharacterMatrixId) == 0);
  TManagedObject::Update();
}

// Order of choice: the model's screen rectangle within its picture, then the animation's frame
// picture, then the own picture, then an empty rectangle.
TRect TGCharacter::GetModelRect() {
  if (m_currentAnimation) {
    if (m_currentAnimation->HasModel() && m_currentAnimation->GetModelPicture()) {
      // Narrowed to where the projected model lies in its picture.
      const TRect drawn = m_currentAnimation->GetModelPicture()->GetDrawRect();
      TAnimationModel* model = m_currentAnimation->GetModelAnimation();
      return model ? model->GetScreenRect(drawn) : drawn;
    }
    if (TPictureIO* picture = m_currentAnimation->GetCurrentPicture()) return picture->GetDrawRect();
  }
  if (m_currentPicture) return m_currentPicture->GetDrawRect();
  return TRect{};
}

TPoint TGCharacter::GetPictureSize() const {
  TPictureIO* picture = m_currentAnimation ? m_currentAnimation->GetCurrentPicture() : nullptr;
  if (!picture) return TPoint{};
  // CharacterSize is in percent: a 200 x 400 frame at size 50 gives 100 x 200. Without a frame
  // picture the size is (0, 0).
  const float size = GetFloat(TGameXML::CharacterSize) / 100.0f;
  return TPoint{static_cast<int>(static_cast<float>(picture->GetWidth()) * size),
                static_cast<int>(static_cast<float>(picture->GetHeight()) * size)};
}

TObjectId TGCharacter::GetNearestWayPoint(const TPoint& point) const {
  return m_path.GetWayPointId(m_path.FindNearestWayPoint(point));
}

int TGCharacter::GetCurrentWalkDirection() const {
  // -1 when the animation index falls outside the walk directions, for example before an outfit is
  // loaded.
  if (m_animationIndex < 0 || m_animationIndex >= static_cast<int>(m_walkDirections.size())) return -1;
  return m_walkDirections[static_cast<size_t>(m_animationIndex)];
}

bool TGCharacter::IsStandingAt(const TPoint& point) const {
  // A character that has not been placed counts as standing at any point.
  return m_state == kCharacterNotPlaced || (m_state == kCharacterStanding && m_position == point);
}

void TGCharacter::TurnToObjectDirection(const TKesObjRef& object) {
  const int direction = object.GetInt(TGameXML::ObjectDirection);
  if (direction != -1) SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
}

// ---- managed-object operations ----

void TGCharacter::RemoveAnimation(TGAnimation* animation) {
  TWorldSavegames* savegames = GetWorldSavegames();
  const bool loading = savegames && savegames->IsLoadingSavegame();
  // Outside savegame loading, losing the current animation clears it first, so StopStateAnimation
  // does not hide it a second time. The standing animation then starts again when the state allows
  // it.
  if (!loading && animation && animation == m_currentAnimation) {
    m_currentAnimation = nullptr;
    StopStateAnimation(true);
    return;
  }
  TManagedObject::RemoveAnimation(animation);
}

bool TGCharacter::IsCharacterAtPosition(const TKesObjRef& character) { return IsNear(character, false); }

void TGCharacter::TurnCharacter(const TKesObjRef& character) {
  if (character.IsInvalid() || character == static_cast<const TKesObjRef&>(*this)) return;
  const TPoint other = character.GetPoint(TGameXML::CharacterPosition);
  // Turns the other character towards this one, using the vector from the other to this character.
  // The subtraction is done in 64 bits so that extreme coordinates cannot overflow int. For
  // example, this at (100, 0) and the other at (0, 0) gives (100, 0), straight right.
  const int direction = GetDirectionAngle(static_cast<float>(static_cast<int64_t>(m_position.x) - other.x),
                                          static_cast<float>(static_cast<int64_t>(m_position.y) - other.y));
  TKesObjRef(character).SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
}

void TGCharacter::SetDestinationObject(TManagedObject* character, int clickType) {
  // The roles are reversed: the given character walks to this one. A character that is not a
  // TGCharacter is ignored.
  if (auto* walker = dynamic_cast<TGCharacter*>(character)) walker->WalkToCharacter(*this, clickType);
}

void TGCharacter::StoreState() {
  SetInt(TGameXML::CharacterFollowReachDistance, m_followReachDistance, TWriteMode::kSilent);
  SetPoint(TGameXML::CharacterPosition, m_position, TWriteMode::kSilent);
}

void TGCharacter::StoreVisibility() {
  // Alpha 0..1 is stored as a truncated percent: 0.755 gives 75.
  SetInt(TGameXML::CharacterVisibility, static_cast<int>(m_alpha * 100.0f), TWriteMode::kSilent);
}

void TGCharacter::LoadState() {
  m_keepCount = 0;
  const TKesObjRef outfit = GetLink(TGameXML::CharacterCurrentOutfit);
  // With an unchanged outfit, only the index is recomputed and the owner's animations are
  // reattached. A different outfit goes through a full SetOutfit.
  if (outfit == m_outfit) {
    m_animationIndex = GetAnimationIndex(GetInt(TGameXML::CharacterDirection), kAnimNone);
    TGAnimation::AttachOwnerAnimations(this);
  } else {
    SetOutfit(outfit);
  }
  SetCommentSet(GetLink(TGameXML::CharacterCurrentCommentSet));
  m_active = GetBool(TGameXML::CharacterActive);
  SetPositions(GetPoint(TGameXML::CharacterPosition));
  TWaySystem waySystem;
  ReadWaySystem(GetLink(TGameXML::CharacterScene).GetLink(TGameXML::SceneCurrentWaySystem), waySystem);
  m_polygonMode = m_path.Build(waySystem);
  // The path is rebuilt before RebuildScaling, whose scale table is built from the path.
  RebuildScaling();
  m_followReachDistance = GetInt(TGameXML::CharacterFollowReachDistance);
  m_state = GetInt(TGameXML::CharacterState);
  m_walkingSound = GetPath(TGameXML::CharacterWalkingSound);
  m_walkingSoundWanted = !m_walkingSound.empty();
  m_walkingSoundPlaying = false;
  // A restored walk plans its route again to the stored destination.
  if (m_state == kCharacterWalking) SetDestination(GetPoint(TGameXML::CharacterDestination), false, false, false);
  // A random animation is not restored: the character stands.
  if (GetInt(TGameXML::CharacterAnimState) == kAnimRandom)
    SetInt(TGameXML::CharacterAnimState, kAnimStanding, TWriteMode::kNotifyOnChange);
  m_alpha = static_cast<float>(GetInt(TGameXML::CharacterVisibility)) / 100.0f;
  // The stored visibility is applied at once, and then a fade towards CharacterDestVisibility
  // starts from now.
  m_fadeTimer.Start();
  SetVisibilityFade(GetInt(TGameXML::CharacterDestVisibility), GetInt(TGameXML::CharacterTimeToDestVisibility));
  if (TWorldInterfaces* interfaces = GetWorldInterfaces())
    for (TGInterface* face : m_interfaces) interfaces->SetInterfaceItems(face, *this);
  StartRandomAnimationTimer();
}

// ============================================================================================
// Outfit and animation states

void TGCharacter::SetAnimationIndexHook(const std::string& function) { AnimationIndexHook() = function; }
const std::string& TGCharacter::GetAnimationIndexHook() { return AnimationIndexHook(); }

// Talk and standing have their own lists; every other state, including none, random and character,
// reads the walk lists.
const std::vector<int>* TGCharacter::DirectionsForState(TCharacterAnimState state) const {
  if (state == kAnimTalk) return &m_talkDirections;
  if (state == kAnimStanding) return &m_standingDirections;
  return &m_walkDirections;
}

const std::vector<TKesObjRef>* TGCharacter::AnimationsForState(TCharacterAnimState state) const {
  if (state == kAnimTalk) return &m_talkAnimations;
  if (state == kAnimStanding) return &m_standingAnimations;
  return &m_walkAnimations;
}

// Picks the animation whose direction lies nearest on the circle. The directions are expected in
// ascending order, with equal directions next to each other. CharacterAnimIndex then chooses
// within a run of equal directions.
int TGCharacter::GetAnimationIndex(int direction, TCharacterAnimState state) {
  if (state == kAnimNone) state = static_cast<TCharacterAnimState>(GetInt(TGameXML::CharacterAnimState));
  // A script hook result other than -1 wins. A failed call or -1 falls through to the table.
  if (!AnimationIndexHook().empty()) {
    TWorldScripting* scripting = GetWorldServices().scripting;
    int result = -1;
    if (scripting && scripting->CallIntFunction(AnimationIndexHook(), *this, state, direction, result) && result != -1)
      return result;
  }
  const std::vector<int>& entries = *DirectionsForState(state);
  const int n = static_cast<int>(entries.size());
  if (n == 0) return -1;
  // A negative CharacterAnimIndex counts as 0.
  const int m = std::max(GetInt(TGameXML::CharacterAnimIndex), 0);
  int i = -1;
  // i is the first entry above the direction, or -1 when none is.
  for (int k = 0; k < n; ++k) {
    if (entries[static_cast<size_t>(k)] > direction) {
      i = k;
      break;
    }
  }
  // Widened to 64 bits so the differences and the +360 cannot overflow.
  auto at = [&](int k) { return static_cast<int64_t>(entries[static_cast<size_t>(k)]); };
  const int64_t d = direction;
  int chosen = 0;
  bool forwards = true;  // the chosen entry starts its run (else it ends it)
  // Between two entries, the upper one is taken only when strictly nearer; a tie goes to the
  // lower. For example, with entries 90 and 180, direction 135 gives 90.
  if (i > 0) {
    if (at(i) - d < d - at(i - 1)) {
      chosen = i;
    } else {
      chosen = i - 1;
      forwards = false;
    }
  } else if (i == 0) {
    // Below the first entry, the last entry is reached across 0. For example, with entries 10 and
    // 180 and direction 5, the costs are 5 against 185, so entry 0 is taken.
    if (at(0) - d < d - at(n - 1) + 360) {
      chosen = 0;
    } else {
      chosen = n - 1;
      forwards = false;
    }
  } else {
    // Above the last entry, the first entry is reached across 360. For example, with entries 0,
    // 90, 180 and 270 and direction 350, the costs are 10 against 80, so entry 0 is taken.
    if (d - at(n - 1) >= at(0) - d + 360) {
      chosen = 0;
    } else {
      chosen = n - 1;
      forwards = false;
    }
  }
  // s moves back to the start of its run of equal directions, and g counts the run's length.
  int s = chosen;
  if (!forwards)
    while (s > 0 && at(s - 1) == at(chosen)) --s;
  int g = 1;
  while (s + g < n && at(s + g) == at(s)) ++g;
  // For example, entries 0, 90, 90 and 180 with direction 100 choose entry 2, which moves back to
  // s = 1 with g = 2. An anim index of 1 gives 2, while an anim index of 5 gives 1.
  return m < g ? s + m : s;
}

void TGCharacter::ClearOutfitAnimations() {
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
  m_randomTimer.Start();
  m_walkAnimations.clear();
  m_talkAnimations.clear();
  m_standingAnimations.clear();
  // The direction lists run parallel to the animation lists, one entry per animation, and are
  // emptied together with them.
  m_walkDirections.clear();
  m_talkDirections.clear();
  m_standingDirections.clear();
}

void TGCharacter::PreloadOutfitAnimations() {
  for (const auto* list : {&m_walkAnimations, &m_talkAnimations, &m_standingAnimations})
    for (const TKesObjRef& animation : *list) TGAnimation::PreloadAnimation(animation);
}

// The stored animation state reads as none only while the unloads run; the previous value is
// written back silently afterwards.
void TGCharacter::UnloadOutfitAnimations() {
  const int state = GetInt(TGameXML::CharacterAnimState);
  SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
  for (const auto* list : {&m_walkAnimations, &m_talkAnimations, &m_standingAnimations})
    for (const TKesObjRef& animation : *list) TGAnimation::UnloadAnimation(animation);
  SetInt(TGameXML::CharacterAnimState, state, TWriteMode::kSilent);
}

void TGCharacter::SetOutfit(const TKesObjRef& outfit) {
  // The same outfit again does nothing, so the running animations are kept.
  if (outfit == m_outfit) return;
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
  m_randomTimer.Start();
  if (m_animationsPreloaded) UnloadOutfitAnimations();
  m_outfit = outfit;
  ClearOutfitAnimations();
  // Each linked animation gets AnimationMove set and 0 loops written into its own data. Its
  // direction is pushed at the same index as the animation, which keeps the two lists parallel.
  auto load = [&](TFieldId field, std::vector<TKesObjRef>& animations, std::vector<int>& directions) {
    std::vector<TKesObjRef> linked;
    GetLinkedRefs(outfit, field, false, linked);
    for (TKesObjRef& animation : linked) {
      directions.push_back(animation.GetInt(TGameXML::AnimationDirection));
      animation.SetBool(TGameXML::AnimationMove, true, TWriteMode::kNotifyOnChange);
      animation.SetInt(TGameXML::AnimationNumberOfLoops, 0, TWriteMode::kNotifyOnChange);
      animations.push_back(animation);
    }
  };
  load(TGameXML::OutfitTalkAnimations, m_talkAnimations, m_talkDirections);
  load(TGameXML::OutfitStandingAnimations, m_standingAnimations, m_standingDirections);
  load(TGameXML::OutfitWalkAnimations, m_walkAnimations, m_walkDirections);
  const bool onScene = IsOnCurrentScene();
  // Off the current scene, nothing is preloaded or started, but the animation index is still
  // computed for later.
  if (onScene) PreloadOutfitAnimations();
  m_animationIndex = GetAnimationIndex(GetInt(TGameXML::CharacterDirection), kAnimNone);
  if (!onScene) return;
  if (m_state == kCharacterStanding)
    StartStateAnimationForStanding();
  else if (m_state == kCharacterWalking)
    StartWalkAnimation();
}

void TGCharacter::StartStateAnimationForStanding() {
  TWorldTexts* texts = GetWorldTexts();
  if (texts && texts->IsCharacterSpeaking(*this))
    StartTalkAnimation();
  else
    StartStandingAnimation();
}

TGAnimation* TGCharacter::PlayAnimation(const TKesObjRef& animation, TCharacterAnimState state, int flags) {
  // Off the current scene, only kAnimCharacter animations start; the others return null.
  if (!IsOnCurrentScene() && state != kAnimCharacter) return nullptr;
  if (GetInt(TGameXML::CharacterAnimState) != kAnimNone) {
    if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = nullptr;
    SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
    m_randomTimer.Start();
  }
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  // The animation's position field is set to the character's position before it starts.
  TKesObjRef(animation).SetPoint(TGameXML::AnimationPosition, m_position, TWriteMode::kNotifyOnChange);
  TGAnimation* running =
      TGAnimation::StartAnimation(animation, this, (flags & 1) != 0, GetFloat(TGameXML::CharacterSize));
  m_currentAnimation = running;
  RefreshPicture();
  // Playing an animation places a character that was not placed, as standing without an animation
  // restart.
  if (m_state == kCharacterNotPlaced) SetStanding(false);
  // When the start returns null, the state stays none and null is returned.
  if (running) SetInt(TGameXML::CharacterAnimState, state, TWriteMode::kSilent);
  return running;
}

void TGCharacter::StopStateAnimation(bool restartStanding) {
  const int previous = GetInt(TGameXML::CharacterAnimState);
  if (m_currentAnimation && !m_currentAnimation->GetAnimation().IsInvalid())
    TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  SetInt(TGameXML::CharacterAnimState, kAnimNone, TWriteMode::kSilent);
  m_randomTimer.Start();
  // A stopped standing animation is not restarted here, because its previous state was standing.
  if (restartStanding && previous != kAnimStanding && m_state == kCharacterStanding) StartStandingAnimation();
}

void TGCharacter::StartStandingAnimation() {
  if (m_state != kCharacterStanding || !IsOnCurrentScene()) return;
  const int index = GetAnimationIndex(GetInt(TGameXML::CharacterDirection), kAnimStanding);
  // This range check also guards against hook results outside the standing list.
  if (index < 0 || index >= static_cast<int>(m_standingAnimations.size())) return;
  // Started anew, also when it plays already.
  PlayAnimation(m_standingAnimations[static_cast<size_t>(index)], kAnimStanding, 0);
}

void TGCharacter::StartTalkAnimation() {
  if (GetInt(TGameXML::CharacterAnimState) == kAnimTalk) return;
  const int index = GetAnimationIndex(GetInt(TGameXML::CharacterDirection), kAnimTalk);
  if (index < 0 || index >= static_cast<int>(m_talkAnimations.size())) return;
  PlayAnimation(m_talkAnimations[static_cast<size_t>(index)], kAnimTalk, 0);
}

void TGCharacter::StartWalkAnimation() {
  const int a = GetAnimationIndex(GetInt(TGameXML::CharacterDirection), kAnimWalk);
  // A walk driven by a controller switches animation only after the same index came in the two
  // previous calls, which keeps the animation from flickering near a boundary. For example,
  // history 3, 3 with index 3 plays, while 2, 3 with index 3 waits.
  const bool settled = !m_controllerWalk || (a == m_walkIndexHistory[0] && a == m_walkIndexHistory[1]);
  if (settled && a >= 0 && a < static_cast<int>(m_walkAnimations.size())) {
    const TKesObjRef& animation = m_walkAnimations[static_cast<size_t>(a)];
    // An animation that is already playing is not restarted; a new one resets the walk-frame
    // counters.
    if (!(m_currentAnimation && m_currentAnimation->GetAnimation() == animation)) {
      StopStateAnimation(false);
      TGAnimation* running = PlayAnimation(animation, kAnimWalk, 0);
      m_walkFrames.lastWalkFrameIndex = 0;
      m_walkFrames.previousFramePause = running ? running->GetFramePause() : 0;
    }
  }
  // The history moves on at every call, also when nothing was started.
  m_walkIndexHistory[0] = m_walkIndexHistory[1];
  m_walkIndexHistory[1] = a;
}

void TGCharacter::StopStandingAnimation() {
  if (GetInt(TGameXML::CharacterAnimState) == kAnimStanding) StopStateAnimation(true);
}

void TGCharacter::StopTalkAnimation() {
  if (GetInt(TGameXML::CharacterAnimState) == kAnimTalk) StopStateAnimation(true);
}

void TGCharacter::StopWalkAnimation() {
  if (GetInt(TGameXML::CharacterAnimState) == kAnimWalk) StopStateAnimation(true);
  // The controller flag is cleared even when no walk animation was playing.
  m_controllerWalk = false;
}

void TGCharacter::RestartStateAnimation() {
  if (m_state == kCharacterStanding)
    StartStateAnimationForStanding();
  else if (m_state == kCharacterWalking)
    StartWalkAnimation();
}

bool TGCharacter::IsPlayingCharacterAnimation() const {
  return GetInt(TGameXML::CharacterAnimState) == kAnimCharacter;
}

void TGCharacter::SetDirection(int direction) {
  const int index = GetAnimationIndex(direction, kAnimNone);
  // A direction change that maps to the same animation index changes nothing.
  if (index == m_animationIndex) return;
  m_animationIndex = index;
  switch (GetInt(TGameXML::CharacterAnimState)) {
    case kAnimRandom: StopStateAnimation(true); break;
    // A walk turned from outside ends, and the walker stands.
    case kAnimWalk: SetStanding(true); break;  // turned from outside: the walk ends
    case kAnimTalk:
      StopStateAnimation(false);
      StartTalkAnimation();
      break;
    case kAnimStanding:
      StopStateAnimation(false);
      StartStandingAnimation();
      break;
    default: break;
  }
}

void TGCharacter::SetStanding(bool updateAnimation) {
  m_state = kCharacterStanding;
  SetInt(TGameXML::CharacterState, kCharacterStanding, TWriteMode::kSilent);
  // The destination becomes the current position, and the destination-object and action-character
  // links are dropped, so an interrupted walk leaves nothing to resume.
  SetPoint(TGameXML::CharacterDestination, m_position, TWriteMode::kSilent);
  ClearLink(TGameXML::CharacterDestinationObject, TLinkNotify::kQuiet);
  if (GetInt(TGameXML::CharacterAnimState) == kAnimWalk) StopStateAnimation(true);
  m_controllerWalk = false;
  StopWalkingSound();
  ClearLink(TGameXML::CharacterActionCharacter, TLinkNotify::kQuiet);
  if (updateAnimation) RestartStateAnimation();
}

void TGCharacter::StartRandomAnimationTimer() {
  int maxTime = m_outfit.GetInt(TGameXML::OutfitRandomMaxTime);
  // Non-positive bounds fall back to 30000 and 10000 ms. Equal bounds are widened by one so the
  // modulo never divides by zero. For example, 10000 and 30000 give a delay of 10000..29999. The
  // random part never exceeds 32767.
  if (maxTime <= 0) maxTime = 30000;
  int minTime = m_outfit.GetInt(TGameXML::OutfitRandomMinTime);
  if (minTime <= 0) minTime = 10000;
  if (maxTime == minTime) maxTime = maxTime + 1;
  m_randomDelay = minTime + Random15() % (maxTime - minTime);
  m_randomTimer.Start();
}

void TGCharacter::UpdateRandomAnimation() {
  const int animState = GetInt(TGameXML::CharacterAnimState);
  if (animState == kAnimRandom) return;
  TWorldTexts* texts = GetWorldTexts();
  const bool quiet = !texts || texts->HasNoTextOrDialog();
  // The countdown is held at its start while walking, while a text or dialog shows, or while an
  // animation other than standing plays.
  if (m_state == kCharacterWalking || !quiet || (animState != kAnimNone && animState != kAnimStanding)) {
    m_randomTimer.Start();
    return;
  }
  if (m_randomTimer.GetElapsed() > m_randomDelay) {
    PlayRandomAnimation();
    StartRandomAnimationTimer();
  }
}

void TGCharacter::PlayRandomAnimation() {
  const int direction = GetCurrentWalkDirection();
  std::vector<TKesObjRef> all;
  GetLinkedRefs(m_outfit, TGameXML::OutfitRandomAnimations, true, all);
  std::vector<TKesObjRef> candidates;
  for (const TKesObjRef& animation : all) {
    const int d = animation.GetInt(TGameXML::AnimationDirection);
    // Only animations without a direction (-1) or with the current walk direction qualify.
    if (d == -1 || d == direction) candidates.push_back(animation);
  }
  if (candidates.empty()) return;
  PlayAnimation(candidates[static_cast<size_t>(Random15()) % candidates.size()], kAnimRandom, 0);
}

// ============================================================================================
// Walking

void TGCharacter::SetDestination(const TPoint& destination, bool keepDestinationObject, bool standWhenRouted,
                                 bool direct) {
  // PlanDestination decides the destination to store, the direction, and whether to walk; when it
  // says not to walk, the character stands.
  if (!keepDestinationObject) ClearLink(TGameXML::CharacterDestinationObject, TLinkNotify::kQuiet);
  const int previousIndex = m_animationIndex;
  const TDestinationPlan plan =
      PlanDestination(m_path, m_polygonMode, m_position, destination, standWhenRouted, direct);
  if (plan.setDestination) SetPoint(TGameXML::CharacterDestination, plan.destination, TWriteMode::kSilent);
  if (plan.direction != -1) {
    m_animationIndex = GetAnimationIndex(plan.direction, kAnimNone);
    SetInt(TGameXML::CharacterDirection, plan.direction, TWriteMode::kSilent);
  }
  if (!plan.walk) {
    SetStanding(true);
    return;
  }
  m_destinationTimer.Start();
  // A walk already under way only switches animation when the index changed; the step timer keeps
  // running.
  if (m_state == kCharacterWalking) {
    if (m_animationIndex != previousIndex) StartWalkAnimation();
    return;
  }
  m_stepTimer.Start();
  m_state = kCharacterWalking;
  SetInt(TGameXML::CharacterState, kCharacterWalking, TWriteMode::kSilent);
  StartWalkAnimation();
  StartWalkingSound();
}

void TGCharacter::UpdateWalk() {
  if (m_state != kCharacterWalking) return;
  TWalkAnimationFrame frame;
  if (m_currentAnimation) {
    const TKesObjRef animation = m_currentAnimation->GetAnimation();
    frame.present = true;
    // The animation's walk steps are read into m_walkSteps, which frame.steps points at.
    animation.GetFloatList(TGameXML::AnimationWalkSteps, m_walkSteps);
    frame.steps = &m_walkSteps;
    frame.frameIndex = m_currentAnimation->GetFrameIndex();
    frame.framePause = m_currentAnimation->GetFramePause();
    if (TAnimationModel* model = m_currentAnimation->GetModelAnimation()) {
      frame.model = true;
      frame.modelSpeed = animation.GetInt(TGameXML::AnimationModelAnimSpeed);
      frame.defaultModelSpeed = static_cast<int>(model->GetTicksPerSecond(0));
    }
  }
  float distance = 0.0f;
  // When no distance results, the step timer keeps running, so the time of skipped frames counts
  // towards the next step.
  if (!ComputeWalkDistance(m_stepTimer.GetElapsed(), m_outfit.GetInt(TGameXML::OutfitCharacterSpeed),
                           m_outfit.GetBool(TGameXML::OutfitSlideWalkAnimation),
                           GetFloat(TGameXML::CharacterSize), frame, m_walkFrames, distance))
    return;  // a frame-driven walk whose frame did not change
  m_stepTimer.Start();
  const TWalkStep step = StepWalk(m_path, m_exactPosition, m_position, distance);
  SetPoint(TGameXML::CharacterPosition, m_position, TWriteMode::kSilent);
  if (!step.arrived) {
    if (step.direction != -1) {
      SetInt(TGameXML::CharacterDirection, step.direction, TWriteMode::kSilent);
      m_animationIndex = GetAnimationIndex(step.direction, kAnimNone);
      // StartWalkAnimation only switches when the direction maps to another animation.
      StartWalkAnimation();
    }
  } else {
    const TKesObjRef target = GetLink(TGameXML::CharacterDestinationObject);
    // On arrival at an object, the character turns to the object's direction, stands, and reports
    // the arrival before the link is cleared with notification.
    if (!target.IsInvalid()) {
      const int direction = target.GetInt(TGameXML::ObjectDirection);
      if (direction != -1) SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
      SetStanding(true);
      if (TWorldInteraction* interaction = Interaction()) interaction->OnCharacterArrived(this, target);
      ClearLink(TGameXML::CharacterDestinationObject, TLinkNotify::kNotify);
    } else {
      const TKesObjRef other = GetLink(TGameXML::CharacterActionCharacter);
      if (!other.IsInvalid() && other.GetPoint(TGameXML::CharacterActionDestPosition) == kNoPoint) {
        TGCharacter* running = FindRunningCharacter(other);
        // Nearness is judged from the other character's side when it is running, using its picture
        // and action destination.
        const bool near = running ? running->IsNear(*this, false) : IsNear(other, false);
        if (near)
          if (TWorldInteraction* interaction = Interaction()) interaction->OnCharacterArrived(this, other);
      }
      SetStanding(true);
    }
  }
  // Scale and action areas follow every step, the arriving one included.
  UpdateScale();
  UpdateActionAreas();
}

void TGCharacter::StopWalking() {
  if (m_state == kCharacterWalking) {
    const TPoint end = GetWalkEndPoint(m_path);
    // With an end point, the character jumps there; kNoPoint leaves it where it is.
    if (end != kNoPoint) {
      SetPositions(end);
      SetPoint(TGameXML::CharacterPosition, end, TWriteMode::kSilent);
    }
  }
  const TKesObjRef target = GetLink(TGameXML::CharacterDestinationObject);
  if (!target.IsInvalid()) {
    const int direction = target.GetInt(TGameXML::ObjectDirection);
    if (direction != -1) SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
    ClearLink(TGameXML::CharacterDestinationObject, TLinkNotify::kNotify);
  }
  UpdateScale();
  SetStanding(true);
}

void TGCharacter::RebuildWaySystem(const TKesObjRef& waySystem, bool rebuildScaling) {
  TWaySystem read;
  ReadWaySystem(waySystem, read);
  m_polygonMode = m_path.Build(read);
  if (rebuildScaling) {
    m_path.BuildScaleTable();
    UpdateScale();
    UpdateScale();
  }
  // A walk under way ends, since it was planned on the previous way system.
  if (m_state == kCharacterWalking) SetStanding(true);
}

void TGCharacter::UpdateScale() {
  // The size depends on the scale flag, the scale factor, the path's scale table and the y
  // position.
  const float size = ComputeCharacterSize(GetBool(TGameXML::CharacterScale), GetInt(TGameXML::CharacterScaleFactor),
                                          m_path.GetScaleTable(), m_position.y);
  SetFloat(TGameXML::CharacterSize, size, TWriteMode::kSilent);
}

void TGCharacter::RebuildScaling() {
  m_path.BuildScaleTable();
  UpdateScale();
}

void TGCharacter::StartWalkingSound() {
  if (m_state != kCharacterWalking || !m_walkingSoundWanted || m_walkingSoundPlaying || !IsOnCurrentScene()) return;
  TWorldMedia* media = GetWorldMedia();
  TSoundInterface* sound = media ? media->GetSoundInterface() : nullptr;
  if (!sound) return;
  TWorldSceneView* view = GetWorldSceneView();
  const int width = view ? view->GetScreenWidth() : 0;
  int balance = 0;
  // The balance maps the on-screen x to -100..100. For example, width 800 and screen x 200 give
  // 200 / 800 * 200 - 100 = -50. Without a view the balance is 0.
  if (width > 0) {
    const double rx = std::clamp(static_cast<double>(m_position.x) - view->GetSceneScrollPosition().x, 0.0,
                                 static_cast<double>(width));
    balance = static_cast<int>(rx / width * 200.0 - 100.0);
  }
  // The volume is the character size, clamped to 0..100.
  const int volume = static_cast<int>(std::clamp(GetFloat(TGameXML::CharacterSize), 0.0f, 100.0f));
  sound->StartSound(WideFromPath(m_walkingSound), volume, balance, true, 3, true, 0);
  m_walkingSoundPlaying = true;
}

void TGCharacter::StopWalkingSound() {
  if (!m_walkingSoundPlaying) return;
  TWorldMedia* media = GetWorldMedia();
  if (TSoundInterface* sound = media ? media->GetSoundInterface() : nullptr)
    sound->StopSoundByFile(WideFromPath(m_walkingSound));
  m_walkingSoundPlaying = false;
}

// A new sound starts at once when the character is walking on the current scene.
void TGCharacter::SetWalkingSound(const std::filesystem::path& file) {
  StopWalkingSound();
  m_walkingSound = file;
  m_walkingSoundWanted = !file.empty();
  StartWalkingSound();
}

void TGCharacter::UpdateActionAreas() {
  // Areas are compared by address. Leaving actions run before entering ones, and m_areas keeps the
  // order in which the areas were entered.
  m_areaScratch.clear();
  if (const TSceneActionAreaList* list = GetSceneActionAreas(GetLink(TGameXML::CharacterScene)))
    for (const auto& area : *list)
      if (area->AppliesToCharacter(*this) && area->ContainsPoint(m_position)) m_areaScratch.push_back(area.get());
  // Leaving first, then entering.
  for (size_t i = 0; i < m_areas.size();) {
    const TSceneActionArea* area = m_areas[i];
    if (std::find(m_areaScratch.begin(), m_areaScratch.end(), area) == m_areaScratch.end()) {
      m_areas.erase(m_areas.begin() + static_cast<std::ptrdiff_t>(i));
      StartAreaActions(*area, TExecutionType::CharacterLeavesArea);
    } else {
      ++i;
    }
  }
  for (const TSceneActionArea* area : m_areaScratch) {
    if (std::find(m_areas.begin(), m_areas.end(), area) != m_areas.end()) continue;
    m_areas.push_back(area);
    StartAreaActions(*area, TExecutionType::CharacterEntersArea);
  }
}

void TGCharacter::StartAreaActions(const TSceneActionArea& area, int executionType) {
  std::vector<TKesObjRef> areaActions;
  area.GetActions(areaActions);
  for (const TKesObjRef& areaAction : areaActions) {
    const TKesObjRef who = areaAction.GetLink(TGameXML::AreaActionCharacter);
    // An area action applies when its character link is any object, is empty, or names this
    // character.
    if (!(who.IsAnyObject() || who.IsInvalid() || who == static_cast<const TKesObjRef&>(*this))) continue;
    const TKesObjRef action = areaAction.GetLink(TGameXML::AreaActionAction);
    // Only actions whose execution type matches the event are queued.
    if (!action.IsInvalid() && action.GetInt(TGameXML::ActionExecutionType) == executionType)
      TGAction::AddRunningAction(action);
  }
}

// ============================================================================================
// Following, comments, interfaces, items

bool TGCharacter::IsNear(const TKesObjRef& other, bool useFollowDistance) const {
  if (other.IsInvalid() || GetLink(TGameXML::CharacterScene) != other.GetLink(TGameXML::CharacterScene)) return false;
  const TPoint there = other.GetPoint(TGameXML::CharacterPosition);
  // The distance is the 64-bit Manhattan distance, so extreme coordinates do not overflow.
  const int64_t d = std::llabs(static_cast<int64_t>(m_position.x) - there.x) +
                    std::llabs(static_cast<int64_t>(m_position.y) - there.y);
  int64_t threshold = 0;
  if (useFollowDistance) {
    const double sizes = static_cast<double>(GetFloat(TGameXML::CharacterSize)) +
                         static_cast<double>(other.GetFloat(TGameXML::CharacterSize));
    // The follow threshold is (size1 + size2) * reach / 200. For example, sizes 100 and 100 with
    // reach 50 give 50.
    threshold = static_cast<int64_t>(sizes * m_followReachDistance / 200.0);
  } else {
    const TPoint stop = GetPoint(TGameXML::CharacterActionDestPosition);
    // A set action destination position on this character means near only when the other stands
    // exactly there.
    if (stop != kNoPoint) return there == stop;
    const bool hasPicture = m_currentAnimation && m_currentAnimation->GetCurrentPicture();
    // Otherwise the threshold is 1.5 times this character's scaled picture width, or 50 without a
    // frame picture.
    threshold = hasPicture ? static_cast<int64_t>(1.5 * GetPictureSize().x) : 50;
  }
  return d <= threshold;
}

void TGCharacter::WalkToCharacter(const TKesObjRef& target, int clickType) {
  // The follow link goes first: its notification makes the character stand, which would also
  // forget the character it walks to.
  ClearLink(TGameXML::CharacterFollowCharacter, TLinkNotify::kNotify);
  AddLink(TGameXML::CharacterActionCharacter, target, TLinkNotify::kQuiet);
  // Only on the same scene is a destination set. The target's action destination position wins
  // over its position. The write notifies on change, which THCharacter answers by planning the
  // walk.
  if (GetLink(TGameXML::CharacterScene) == target.GetLink(TGameXML::CharacterScene)) {
    TPoint destination = target.GetPoint(TGameXML::CharacterActionDestPosition);
    if (destination == kNoPoint) destination = target.GetPoint(TGameXML::CharacterPosition);
    SetPoint(TGameXML::CharacterDestination, destination, TWriteMode::kNotifyOnChange);
    if (TWorldInteraction* interaction = Interaction()) interaction->StoreDestinationEvent(clickType);
  }
  m_followTimer.Start();
}

void TGCharacter::UpdateFollowing() {
  const TKesObjRef other = GetLink(TGameXML::CharacterActionCharacter);
  // A walk to a character with no set stop point ends as soon as the target, judged from its side,
  // is near.
  if (!other.IsInvalid() && other.GetPoint(TGameXML::CharacterActionDestPosition) == kNoPoint) {
    TGCharacter* target = FindRunningCharacter(other);
    if (target && target->IsNear(*this, false)) {
      if (TWorldInteraction* interaction = Interaction()) interaction->ExecuteDestinationEvent(target);
      SetStanding(true);
    }
  }
  const TKesObjRef leader = GetLink(TGameXML::CharacterFollowCharacter);
  // A leader on another scene is not followed.
  if (leader.IsInvalid() || leader.GetLink(TGameXML::CharacterScene) != GetLink(TGameXML::CharacterScene)) return;
  // Reaching the leader stands the follower, queues the follow action, and restarts the retarget
  // timer.
  if (IsNear(leader, true)) {
    SetStanding(true);
    const TKesObjRef action = GetLink(TGameXML::CharacterFollowAction);
    if (!action.IsInvalid()) TGAction::AddRunningAction(action);
    m_followTimer.Start();
  } else if (m_followTimer.GetElapsed() >= kFollowRetargetMs) {
    SetPoint(TGameXML::CharacterDestination, leader.GetPoint(TGameXML::CharacterPosition), TWriteMode::kNotifyOnChange);
    m_followTimer.Start();
  }
}

void TGCharacter::SetCommentSet(const TKesObjRef& commentSet) {
  m_commentGroups.clear();
  // The first group has an empty command and serves as the fallback for commands without a group
  // of their own.
  m_commentGroups.push_back(std::make_unique<TCommentGroup>());
  std::vector<TKesObjRef> entries;
  GetLinkedRefs(commentSet, TGameXML::CommentSetEntries, false, entries);
  for (const TKesObjRef& entry : entries) {
    const TKesObjRef command = entry.GetLink(TGameXML::CommentSetEntryCommand);
    const TKesObjRef text = entry.GetLink(TGameXML::CommentSetEntryText);
    TCommentGroup* group = nullptr;
    for (const auto& existing : m_commentGroups)
      if (existing->command == command) group = existing.get();
    if (!group) {
      m_commentGroups.push_back(std::make_unique<TCommentGroup>());
      group = m_commentGroups.back().get();
      group->command = command;
    }
    // Entries with the same command share one group, in link order.
    group->texts.push_back(text);
  }
}

void TGCharacter::PlayComment(const TKesObjRef& command) {
  if (m_commentGroups.empty()) return;
  TCommentGroup* chosen = nullptr;
  for (const auto& group : m_commentGroups) {
    if (group->command.IsInvalid()) continue;
    const int type = group->command.GetInt(TGameXML::ButtonType);
    // Types 5 and 6 are the command-group kinds; such a group also matches a command that it links
    // through ButtonGroup. The first match in group order wins.
    if (group->command == command ||
        ((type == 5 || type == 6) && !command.IsInvalid() && group->command.HasLinkTo(TGameXML::ButtonGroup, command))) {
      chosen = group.get();
      break;
    }
  }
  if (!chosen) chosen = m_commentGroups.front().get();
  if (chosen->texts.empty()) return;
  // One text is picked at random from the group and shown with the game's text alignment.
  const TKesObjRef& text = chosen->texts[static_cast<size_t>(Random15()) % chosen->texts.size()];
  if (TWorldTexts* texts = GetWorldTexts())
    texts->StartCurrentText(text, *this, GameObject().GetInt(TGameXML::GameTextAlignment));
}

void TGCharacter::UpdateInterfaceList() {
  m_interfaces.clear();
  TWorldInterfaces* interfaces = GetWorldInterfaces();
  if (!interfaces) return;
  std::vector<TKesObjRef> faces;
  GetLinkedRefs(*this, TGameXML::CharacterInterfaces, true, faces);
  // Only interfaces that are currently running are kept, in sorted link order.
  for (const TKesObjRef& face : faces)
    if (TGInterface* running = interfaces->FindInterface(face)) m_interfaces.push_back(running);
}

void TGCharacter::GiveAllItems(const TKesObjRef& other) {
  if (other.IsInvalid()) return;
  TKesObjRef receiver(other);
  std::vector<TKesObjRef> items;
  GetLinkedRefs(*this, TGameXML::CharacterItems, false, items);
  // Items the other character already holds are not added twice. This character's list is cleared
  // once, and only when it held items.
  for (const TKesObjRef& item : items)
    if (!receiver.HasLinkTo(TGameXML::CharacterItems, item))
      receiver.AddLink(TGameXML::CharacterItems, item, TLinkNotify::kNotify);
  if (!items.empty()) SetLinks(TGameXML::CharacterItems, TObjectVector(), TLinkNotify::kNotify);
}

bool TGCharacter::ReceiveUsedItem(const TInteractionEvent& event) {
  // A used item is refused when it comes from this character itself, or when this character has no
  // interfaces.
  if (event.character == this || GetListCount(TGameXML::CharacterInterfaces) == 0) return false;
  MoveItemToCharacter(event.character, *this, event.usedItem);
  return true;
}

// ============================================================================================
// THCharacter

THCharacter::THCharacter(const TKesObjRef& data, const TKesObjRef& scene) : TGCharacter(data, scene) {
  RegisterEventHandler(this, kEventFieldChanged);
  m_observedOutfit = GetLink(TGameXML::CharacterCurrentOutfit);
  // The current outfit is also watched, so its OutfitCharacterSpeed changes arrive here.
  if (!m_observedOutfit.IsInvalid()) m_observedOutfit.RegisterEventHandler(this, kEventFieldChanged);
}

THCharacter::~THCharacter() {
  UnregisterEventHandler(this);
  if (!m_observedOutfit.IsInvalid()) m_observedOutfit.UnregisterEventHandler(this);
}

void THCharacter::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  TWorldGameControl* control = GetWorldGameControl();
  TWorldCharacters* characters = GetWorldCharacters();
  TWorldInterfaces* interfaces = GetWorldInterfaces();
  switch (field) {
    case TGameXML::CharacterCurrentOutfit: {
      // Subscribes to the new outfit before loading it, so the watched outfit always matches
      // m_observedOutfit.
      if (!m_observedOutfit.IsInvalid()) m_observedOutfit.UnregisterEventHandler(this);
      m_observedOutfit = GetLink(TGameXML::CharacterCurrentOutfit);
      if (!m_observedOutfit.IsInvalid()) m_observedOutfit.RegisterEventHandler(this, kEventFieldChanged);
      SetOutfit(m_observedOutfit);
      break;
    }
    case TGameXML::CharacterCurrentCommentSet: SetCommentSet(GetLink(TGameXML::CharacterCurrentCommentSet)); break;
    case TGameXML::CharacterWalkingSound: SetWalkingSound(GetPath(TGameXML::CharacterWalkingSound)); break;
    case TGameXML::CharacterScale:
    case TGameXML::CharacterScaleFactor: UpdateScale(); break;
    case TGameXML::CharacterActive: SetActive(GetBool(TGameXML::CharacterActive)); break;
    case TGameXML::CharacterScene: {
      const TKesObjRef scene = GetLink(TGameXML::CharacterScene);
      // The scene control moves the character; until then it stays where it was.
      if (object)
        AddLink(TGameXML::CharacterScene, TKesObjRef(object), TLinkNotify::kQuiet);
      else
        ClearLink(TGameXML::CharacterScene, TLinkNotify::kQuiet);
      // The new scene was read before the link was set back. The character stands on the scene's
      // first object when there is one, and otherwise keeps its position.
      TPoint position = m_position;
      std::vector<TKesObjRef> objects;
      GetLinkedRefs(scene, TGameXML::SceneObjects, true, objects);
      // The scene's first object marks where a character sent to the scene stands: its place as
      // the game data gives it.
      if (!objects.empty() && !objects.front().IsInvalid())
        position = objects.front().GetPoint(TGameXML::ObjectPosition);
      const int direction = GetInt(TGameXML::CharacterDirection);
      // Without game control or characters, only the link change happens.
      if (!control || !characters) break;
      if (control->GetCurrentCharacterData() == static_cast<const TKesObjRef&>(*this))
        characters->ChangeSceneWithCharacter(*this, scene, position, direction);
      else
        characters->MoveCharacterToScene(*this, scene, position, direction);
      break;
    }
    case TGameXML::CharacterFollowCharacter: {
      const TKesObjRef leader = GetLink(TGameXML::CharacterFollowCharacter);
      if (leader.IsInvalid()) {
        SetStanding(true);
        break;
      }
      // Following a leader drops the walk to an action character; the destination is only set when
      // both are on the same scene.
      ClearLink(TGameXML::CharacterActionCharacter, TLinkNotify::kQuiet);
      if (leader.GetLink(TGameXML::CharacterScene) == GetLink(TGameXML::CharacterScene))
        SetPoint(TGameXML::CharacterDestination, leader.GetPoint(TGameXML::CharacterPosition),
                 TWriteMode::kNotifyOnChange);
      m_followTimer.Start();
      break;
    }
    case TGameXML::CharacterFollowReachDistance:
      SetFollowReachDistance(GetInt(TGameXML::CharacterFollowReachDistance));
      break;
    case TGameXML::CharacterState:
      if (GetInt(TGameXML::CharacterState) == kCharacterStanding) SetStanding(true);
      break;
    case TGameXML::CharacterPosition:
      // A position written from outside moves the character at once, stops any walk, and rescales
      // it.
      SetPositions(GetPoint(TGameXML::CharacterPosition));
      StopStandingAnimation();
      SetStanding(true);
      UpdateScale();
      if (TWorldSceneView* view = GetWorldSceneView()) view->UpdateScrollDirections(*this);
      break;
    case TGameXML::CharacterDestination:
      SetDestination(GetPoint(TGameXML::CharacterDestination), false, false, false);
      break;
    case TGameXML::CharacterDestinationObject: {
      const TKesObjRef target = GetLink(TGameXML::CharacterDestinationObject);
      if (target.IsInvalid()) break;
      const TPoint destination = GetObjectStandPoint(target);
      // The destination is written silently so that no second SetDestination comes from the
      // CharacterDestination event. The object link is kept so that arrival can face the object.
      SetPoint(TGameXML::CharacterDestination, destination, TWriteMode::kSilent);
      SetDestination(destination, true, false, false);
      break;
    }
    case TGameXML::CharacterActiveCommand:
      GameObject().AddLink(TGameXML::GameActiveCommand, GetLink(TGameXML::CharacterActiveCommand),
                           TLinkNotify::kNotify);
      break;
    case TGameXML::CharacterInterfaces: {
      UpdateInterfaceList();
      if (!interfaces) break;
      interfaces->UpdateInterfaces();
      const TKesObjRef command = GetLink(TGameXML::CharacterActiveCommand);
      // When the active command belongs to one of the new interfaces, a layout is enough.
      // Otherwise the first interface with an active command announces it again through a clear
      // and an add with notification.
      if (!command.IsInvalid() && HasLinkTo(TGameXML::CharacterInterfaces, command.GetParent())) {
        interfaces->LayoutInterfaces();
        break;
      }
      std::vector<TKesObjRef> faces;
      GetLinkedRefs(*this, TGameXML::CharacterInterfaces, true, faces);
      for (TKesObjRef& face : faces) {
        const TKesObjRef active = face.GetLink(TGameXML::InterfaceActiveCommand);
        if (active.IsInvalid()) continue;
        face.ClearLink(TGameXML::InterfaceActiveCommand, TLinkNotify::kQuiet);
        face.AddLink(TGameXML::InterfaceActiveCommand, active, TLinkNotify::kNotify);
        break;
      }
      interfaces->LayoutInterfaces();
      break;
    }
    // A direct visibility write takes effect at once (fade time 0).
    case TGameXML::CharacterVisibility: SetVisibilityFade(GetInt(TGameXML::CharacterVisibility), 0); break;
    case TGameXML::CharacterDestVisibility:
      SetVisibilityFade(GetInt(TGameXML::CharacterDestVisibility), GetInt(TGameXML::CharacterTimeToDestVisibility));
      break;
    case TGameXML::CharacterDirection: SetDirection(GetInt(TGameXML::CharacterDirection)); break;
    case TGameXML::CharacterItems:
      // Interface items are refreshed only for the character the player controls.
      if (control && interfaces && control->GetCurrentCharacterData() == static_cast<const TKesObjRef&>(*this))
        for (TGInterface* face : GetInterfaces()) interfaces->SetInterfaceItems(face, *this);
      break;
    case TGameXML::OutfitCharacterSpeed: {
      // The outfit's speed now drives every frame: its walk animations lose their own steps.
      std::vector<TKesObjRef> walks;
      GetLinkedRefs(m_observedOutfit, TGameXML::OutfitWalkAnimations, false, walks);
      // Only walk animations that have steps are rewritten.
      for (TKesObjRef& walk : walks)
        if (walk.GetListCount(TGameXML::AnimationWalkSteps) > 0)
          walk.SetFloatList(TGameXML::AnimationWalkSteps, TFloatVector(), TWriteMode::kSilent);
      break;
    }
    default: break;
  }
  (void)kind;
}

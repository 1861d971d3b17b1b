/*
 * Builds the runtime counterparts of scene objects and items from their data objects and keeps
 * them in step with that data. TMObject holds the sprite, the visibility fade and the running
 * animation, which SetActive starts or hides; TGObject adds the polygon hit test, scroll factors,
 * offset, draw parameters, its own particle system and the hint (snoop) animation. TGItem draws an
 * item centred on its item position and turns a plain left click into using or picking it.
 * THObject and THItem follow field changes of their data and reapply the affected setting;
 * THObject also watches, through TConditionWatch, every variable condition reachable from its
 * object condition and re-evaluates its active state when one changes.
 */
#include "ruvarero/world/SceneObject.h"

#include <algorithm>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/VectorMatrix.h"
#include "kstables/Condition.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TextLanguage.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/WorldServices.h"

namespace {

TKesObjRef GameObject() {
  TWorldGameControl* control = GetWorldGameControl();
  TKestrune* database = control ? control->GetKestrune() : nullptr;
  return database ? database->GetGameObject() : TKesObjRef();
}

TPoint ScrollPosition() {
  TWorldSceneView* view = GetWorldSceneView();
  return view ? view->GetSceneScrollPosition() : TPoint{};
}

// The script matrix of that name when the scripts hold one of exactly nine numbers.
bool GetScriptMatrix(const char* name, float matrix[9]) {
  TWorldScripting* scripting = GetWorldServices().scripting;
  return scripting && scripting->GetMatrix(name, matrix);
}

// The point (x, y, 1) through the scripts' 3 x 3 matrix, read as the renderer reads it: m0..m2,
// m3..m5 and m6..m8 are its columns (a translation is m6, m7).
void MultiplyVector(const float m[9], float x, float y, float& outX, float& outY) {
  TMatrix3 matrix;
  std::copy(m, m + 9, matrix.m);
  TVector3 out;
  TMatrix3::MultiplyVector(matrix, TVector3{x, y, 1.0f}, out);
  outX = out.x;
  outY = out.y;
}

// Active when the condition's truth differs from the negate flag: a true condition activates with
// negate off and deactivates with negate on.
bool IsActiveByCondition(const TKesObjRef& object) {
  return object.GetBool(TGameXML::ObjectConditionNegate) !=
         TTCondition(object.GetLink(TGameXML::ObjectCondition)).IsTrue();
}

}  // namespace

uint32_t GetBrightnessTint(float brightness) {
  // Full brightness gives opaque white so the tint leaves colours unchanged; otherwise each colour
  // channel is brightness * 255 truncated to a byte, e.g. 0.5 gives 127 and the tint 0xFF7F7F7F.
  if (brightness == 1.0f) return 0xFFFFFFFFu;
  const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(brightness * 255.0f)) & 0xFFu;
  return 0xFF000000u | v * 0x010101u;
}

// ---- conditions ----

void TConditionWatch::Register(TEventHandlerInterface* handler, const TKesObjRef& condition, const char* sourceName) {
  // Each registration from outside starts with an empty chain, so cycles are looked for per call.
  std::vector<TKesObjRef> chain;
  RegisterChain(handler, condition, chain, sourceName);
}

void TConditionWatch::RegisterChain(TEventHandlerInterface* handler, const TKesObjRef& condition,
                                    std::vector<TKesObjRef>& chain, const char* sourceName) {
  // A variable condition is a leaf: only it gets the field-change handler, and it is remembered
  // for UnregisterAll; composite conditions are never registered themselves.
  if (condition.GetBool(TGameXML::ConditionIsVariable)) {
    const_cast<TKesObjRef&>(condition).RegisterEventHandler(handler, kEventFieldChanged);
    m_registered.push_back(condition);
    return;
  }
  // The chain holds the composite conditions on the path from the root; meeting one of them again
  // is a cycle, logged with the whole path such as 'A' (id: 1) - 'B' (id: 2) - 'A' (id: 1), and
  // that branch is not followed.
  if (std::find(chain.begin(), chain.end(), condition) != chain.end()) {
    std::string text;
    for (const TKesObjRef& entry : chain)
      text += KesFormat("'%s' (id: %d) - ", entry.GetName(), entry.GetId().GetIndex());
    text += KesFormat("'%s' (id: %d)", condition.GetName(), condition.GetId().GetIndex());
    if (IsLogLevelEnabled(kLogWarning))
      LogWrite(kLogWarning, __FILE__, __LINE__, sourceName,
               KesFormat("Condition '%s' (id: %d) has a cyclic reference: %s", chain.front().GetName(),
                         chain.front().GetId().GetIndex(), text));
    return;
  }
  chain.push_back(condition);
  // Both operands are followed depth-first and an invalid one is skipped. A variable reached by
  // two paths without a cycle is registered once per path and stored twice.
  for (TFieldId field : {TGameXML::ConditionCondition1, TGameXML::ConditionCondition2}) {
    const TKesObjRef operand = condition.GetLink(field);
    if (!operand.IsInvalid()) RegisterChain(handler, operand, chain, sourceName);
  }
  // Popping after the operands keeps only the current path in the chain, so a subcondition shared
  // by both operands is not taken for a cycle.
  chain.pop_back();
}

void TConditionWatch::UnregisterAll(TEventHandlerInterface* handler) {
  for (TKesObjRef& condition : m_registered) condition.UnregisterEventHandler(handler);
  m_registered.clear();
}

// ---- TMObject ----

TMObject::TMObject(const TKesObjRef& data, bool animationAllowed) : TManagedObject(data) {
  const TKesObjRef sprite = GetLink(TGameXML::ObjectSprite);
  if (!sprite.IsInvalid()) m_sprite = sprite.GetSprite(TGameXML::SpriteSprite);
  m_spritePosition = m_sprite.GetPosition();
  SetPicture(&m_sprite);
  // Starting inactive keeps the first SetActive(true) of a subclass from being skipped as a no-op.
  m_active = false;
  // With no sprite link the sprite stays as constructed, and the object may animate even when the
  // caller forbids it.
  m_animationAllowed = animationAllowed || sprite.IsInvalid();
  // ObjectVisibility is a percentage clamped to 0..100, e.g. 150 gives alpha 1.0 and 40 gives 0.4;
  // the fade then runs from there toward ObjectDestVisibility.
  m_alpha = static_cast<float>(std::clamp(GetInt(TGameXML::ObjectVisibility), 0, 100)) / 100.0f;
  m_fadeStart = m_fadeTarget = m_alpha;
  SetVisibilityFade(GetInt(TGameXML::ObjectDestVisibility), GetInt(TGameXML::ObjectTimeToDestVisibility));
}

TMObject::~TMObject() {
  if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
  m_currentAnimation = nullptr;
  SetPicture(nullptr);
}

void TMObject::SetActive(bool active) {
  // Repeating the current state does nothing, so a running animation is not restarted.
  if (active == m_active) return;
  if (active) {
    if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
    m_currentAnimation = nullptr;
    const TKesObjRef animation = GetLink(TGameXML::ObjectAnimation);
    // The animation starts only when allowed and when ObjectAnimation is also one of the object's
    // ObjectAnimations links; otherwise only the sprite shows.
    if (m_animationAllowed && !animation.IsInvalid() && HasLinkTo(TGameXML::ObjectAnimations, animation))
      m_currentAnimation = TGAnimation::StartAnimation(animation, this, false, 100.0f);
    m_active = true;
  } else {
    if (m_currentAnimation) TGAnimation::HideAnimation(m_currentAnimation, this);
    m_sprite.Release();
    m_currentAnimation = nullptr;
    m_active = false;
  }
}

std::wstring TMObject::GetDisplayName() { return TTText(GetLink(TGameXML::ObjectName)).GetText(); }

void TMObject::StoreVisibility() {
  // Stores the current alpha as a truncated percentage with a silent write, e.g. 0.456 is stored
  // as 45.
  SetInt(TGameXML::ObjectVisibility, static_cast<int>(m_alpha * 100.0f), TWriteMode::kSilent);
}

void TMObject::GetActions(std::vector<TKesObjRef>& actions) {
  actions.clear();
  TObjectList links;
  // Object actions come in the order GetSortedLinks gives; null links are dropped.
  GetSortedLinks(TGameXML::ObjectActions, links.objects);
  for (TKestruneObject* linked : links.objects)
    if (linked) actions.emplace_back(linked);
}

void TMObject::RestartAnimation() {
  // Only an active object with an animation link and no running animation restarts, through a full
  // deactivate and reactivate, which also releases the sprite.
  if (!m_active || GetLink(TGameXML::ObjectAnimation).IsInvalid() || m_currentAnimation) return;
  SetActive(false);
  SetActive(true);
}

// ---- TGObject ----

TGObject::TGObject(const TKesObjRef& data) : TMObject(data, true) {
  TPointVector points;
  GetPointList(TGameXML::ObjectPolygon, points);
  SetPolygon(std::vector<TPoint>(points.begin(), points.end()));
  m_offScene = false;
  m_skipsCommandState = false;
  m_acceptsReversedUse = true;
  m_position = GetPoint(TGameXML::ObjectPosition);
  m_drawOrder = GetInt(TGameXML::ObjectCenter);
  // Scroll factors, draw parameters and offset reach the sprite before SetActive, which may start
  // an animation that then needs the scroll factors.
  ReadScrollFactors(false);
  ApplyDrawParameters();
  ApplyOffset();
  m_hasParticleSystem = !GetLink(TGameXML::ObjectParticleSystem).IsInvalid();
  SetActive(IsActiveByCondition(*this));
}

TGObject::~TGObject() {
  if (m_snoopAnimation) TGAnimation::HideAnimation(m_snoopAnimation, this);
  m_snoopAnimation = nullptr;
}

void TGObject::ReadScrollFactors(bool correct) {
  int x = GetInt(TGameXML::ObjectScrollFactorX);
  int y = GetInt(TGameXML::ObjectScrollFactorY);
  if (correct) {
    if (x < 0) SetInt(TGameXML::ObjectScrollFactorX, x = 0, TWriteMode::kSilent);
    if (y < 0) SetInt(TGameXML::ObjectScrollFactorY, y = 0, TWriteMode::kSilent);
  }
  // Factors are percentages where 100 on both axes means no scroll factor; the stored values are
  // the difference from 100, e.g. 50 gives -50.
  m_hasScrollFactor = !(x == 100 && y == 100);
  m_scrollFactorX = x - 100;
  m_scrollFactorY = y - 100;
  ApplyScrollOffsets();
}

void TGObject::ApplyScrollOffsets() {
  m_sprite.SetScrollFactor(m_scrollFactorX, m_scrollFactorY);
  if (m_currentAnimation)
    for (const auto& frame : m_currentAnimation->GetFrames())
      if (frame) frame->SetScrollFactor(m_scrollFactorX, m_scrollFactorY);
}

void TGObject::ApplyDrawParameters() {
  const TPoint& centre = GetPoint(TGameXML::ObjectRotationCenter);
  m_sprite.SetDrawParameters(GetFloat(TGameXML::ObjectRotation), centre.x, centre.y, GetInt(TGameXML::ObjectShaderSet),
                             GetInt(TGameXML::ObjectMatrixId), GetFloat(TGameXML::ObjectScale));
}

void TGObject::ApplyOffset() {
  const TPoint& offset = GetPoint(TGameXML::ObjectOffset);
  // The offset is always added to the sprite position read at construction, so repeated offset
  // changes do not add up.
  m_sprite.SetPosition(TPoint{m_spritePosition.x + offset.x, m_spritePosition.y + offset.y}, m_sprite.GetScale());
}

void TGObject::RemoveAnimation(TGAnimation* animation) {
  // Only the hint pointer is cleared for the hint animation; any other animation goes to the base
  // class.
  if (animation && animation == m_snoopAnimation) {
    m_snoopAnimation = nullptr;
    return;
  }
  TMObject::RemoveAnimation(animation);
}

bool TGObject::HitTest(const TPoint& point, int hitFilter) {
  if ((hitFilter & kHitObjects) == 0) return false;
  const TPoint& offset = GetPoint(TGameXML::ObjectOffset);
  // The point is brought into polygon space: offset removed, scene matrix undone when the object
  // uses one, then the scroll factor applied; e.g. scroll x 200 with stored factor -50 adds -100
  // to x.
  TPoint p{point.x - offset.x, point.y - offset.y};
  if (GetInt(TGameXML::ObjectMatrixId) != 0) MapThroughInverseSceneMatrix(p);
  const TPoint scroll = ScrollPosition();
  if (m_hasScrollFactor) {
    p.x += m_scrollFactorX * scroll.x / 100;
    p.y += scroll.y * m_scrollFactorY / 100;
  }
  return ContainsPoint(p);
}

bool TGObject::IsWalkable() { return GetBool(TGameXML::ObjectIsWalkable); }

void TGObject::TurnCharacter(const TKesObjRef& character) {
  const int direction = GetInt(TGameXML::ObjectDirection);
  // -1 in ObjectDirection leaves the character's direction as it is.
  if (direction != -1)
    const_cast<TKesObjRef&>(character).SetInt(TGameXML::CharacterDirection, direction, TWriteMode::kNotifyOnChange);
}

TPoint TGObject::GetPosition() {
  const TPoint& offset = GetPoint(TGameXML::ObjectOffset);
  return TPoint{offset.x + m_position.x, offset.y + m_position.y};
}

// Draw order and GetPosition read the offset field live, not the sprite position set by
// ApplyOffset.
int TGObject::GetDrawOrderY() { return GetPoint(TGameXML::ObjectOffset).y + m_drawOrder; }

void TGObject::SetActive(bool active) {
  if (active == m_active) return;
  // The particle system is loaded and sized to the screen at each activation, and its step clock
  // restarts so time spent inactive is not simulated; deactivation only clears the particle
  // picture.
  if (m_hasParticleSystem) {
    if (active) {
      m_particleSystem.Load(GetLink(TGameXML::ObjectParticleSystem));
      if (TWorldSceneView* view = GetWorldSceneView())
        m_particleSystem.SetViewSize(view->GetScreenWidth(), view->GetScreenHeight());
      m_lastParticleStep = static_cast<uint32_t>(TTimer::Now());
    } else {
      m_particlePicture.Clear();
    }
  }
  TMObject::SetActive(active);
  // An animation started by the base class gets the scroll factors only here.
  if (m_currentAnimation && m_hasScrollFactor) ApplyScrollOffsets();
}

void TGObject::Update() {
  TWorldSceneView* view = GetWorldSceneView();
  // The tint follows the scene brightness every frame; without a scene view it is plain white.
  SetTint(GetBrightnessTint(view ? view->GetSceneBrightness() : 1.0f));
  {
    // An object without a matrix id (its animation, picture and text) is drawn untouched by the
    // scripts' scene matrix.
    const TWorldDrawing::TSceneMatrixOff scope(GetWorldServices().drawing, GetInt(TGameXML::ObjectMatrixId) == 0);
    TMObject::Update();
  }
  if (m_active && m_hasParticleSystem) {
    // Runs the particle steps due between m_lastParticleStep and now before the system is drawn.
    m_particleSystem.RunDueSteps(m_lastParticleStep, static_cast<uint32_t>(TTimer::Now()));
    const TPoint scroll = ScrollPosition();
    m_particleSystem.SetCameraOffset(static_cast<float>(scroll.x), static_cast<float>(-scroll.y));
    if (TWorldDrawing* drawing = GetWorldServices().drawing) drawing->DrawParticleSystem(m_particleSystem);
  }
}

void TGObject::UpdateSnoopAnimation() {
  if (!m_active || !m_snoopAnimation || !m_snoopAnimation->IsDrawable()) return;
  TPoint p = GetPoint(TGameXML::ObjectSnoopAnimationPos);
  const TPoint scroll = ScrollPosition();
  float matrix[9];
  TPictureIO* picture = m_snoopAnimation->GetCurrentPicture();
  // With a scene matrix the hint's centre goes to screen space, through matrix1 and back to a
  // top-left scene position; e.g. p = (100, 50), scroll (20, 0) and a 40 x 20 picture send the
  // centre (100, 60) through the matrix and take 20 and 10 off again.
  if (picture && GetInt(TGameXML::ObjectMatrixId) != 0 && GetScriptMatrix("matrix1", matrix)) {
    picture->EnsureLoaded(false);  // its size, also in the first frame that shows it
    const int halfW = picture->GetWidth() / 2;
    const int halfH = picture->GetHeight() / 2;
    float x = 0.0f, y = 0.0f;
    MultiplyVector(matrix, static_cast<float>(halfW + p.x - scroll.x), static_cast<float>(halfH + p.y - scroll.y), x,
                   y);
    p = TPoint{scroll.x + static_cast<int>(x) - halfW, scroll.y + static_cast<int>(y) - halfH};
  }
  if (m_hasScrollFactor) {
    // The factor acts with the opposite sign from HitTest, so the hint moves with its drawn
    // object.
    p.x += scroll.x * m_scrollFactorX / -100;
    p.y += scroll.y * m_scrollFactorY / -100;
  }
  m_snoopAnimation->SetPositionAndSize(p, -1.0f);
  TWorldSceneView* view = GetWorldSceneView();
  // The hint stands where the matrix put it above: the renderer must not transform it again.
  const TWorldDrawing::TSceneMatrixOff scope(GetWorldServices().drawing, true);
  m_snoopAnimation->Draw(view ? view->GetSnoopAlpha() : 0.0f, 0xFFFFFFFFu, -1);
}

void TGObject::SetSnoop(bool snoop) {
  if (snoop) {
    const TKesObjRef animation = GetLink(TGameXML::ObjectSnoopAnimation);
    // An existing hint animation is kept rather than started twice.
    if (!animation.IsInvalid() && !m_snoopAnimation)
      m_snoopAnimation = TGAnimation::StartAnimation(animation, this, false, 100.0f);
  } else if (m_snoopAnimation) {
    TGAnimation::HideAnimation(m_snoopAnimation, this);
    m_snoopAnimation = nullptr;
  }
}

// ---- THObject ----

THObject::THObject(const TKesObjRef& data) : TGObject(data) {
  RegisterEventHandler(this, kEventFieldChanged);
  const TKesObjRef condition = GetLink(TGameXML::ObjectCondition);
  if (!condition.IsInvalid()) m_conditions.Register(this, condition, "THObject::RegisterConditions");
}

THObject::~THObject() {
  UnregisterEventHandler(this);
  m_conditions.UnregisterAll(this);
}

void THObject::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  switch (field) {
    case TGameXML::ObjectCondition: {
      // A new condition link drops every old registration before the new tree is walked, so no old
      // condition keeps calling this handler.
      m_conditions.UnregisterAll(this);
      const TKesObjRef condition = GetLink(TGameXML::ObjectCondition);
      if (!condition.IsInvalid()) m_conditions.Register(this, condition, "THObject::RegisterConditions");
      break;
    }
    case TGameXML::ConditionValue:
      // Any watched variable re-evaluates the whole condition, and the input then refreshes the
      // mouse position against the changed scene.
      SetActive(IsActiveByCondition(*this));
      if (TWorldInput* input = GetWorldInput()) input->RefreshMousePosition();
      break;
    case TGameXML::ObjectScrollFactorX:
    // Field changes clamp negative factors to 0 (correct = true); the constructor does not.
    case TGameXML::ObjectScrollFactorY: ReadScrollFactors(true); break;
    // A direct visibility change applies with zero fade time; a destination change fades over
    // ObjectTimeToDestVisibility.
    case TGameXML::ObjectVisibility: SetVisibilityFade(GetInt(TGameXML::ObjectVisibility), 0); break;
    case TGameXML::ObjectDestVisibility:
      SetVisibilityFade(GetInt(TGameXML::ObjectDestVisibility), GetInt(TGameXML::ObjectTimeToDestVisibility));
      break;
    case TGameXML::ObjectOffset: ApplyOffset(); break;
    case TGameXML::ObjectRotation:
    case TGameXML::ObjectRotationCenter:
    case TGameXML::ObjectShaderSet:
    case TGameXML::ObjectScale:
    case TGameXML::ObjectMatrixId: ApplyDrawParameters(); break;
    default: break;
  }
}

// ---- TGItem ----

TGItem::TGItem(const TKesObjRef& data, bool animationAllowed) : TMObject(data, animationAllowed) {
  m_offScene = true;
  m_skipsCommandState = false;
  m_active = false;
  TKesObjRef animation = GetLink(TGameXML::ObjectAnimation);
  // The loop count of the item's animation data is set to 0 with a silent write before it starts.
  if (!animation.IsInvalid()) animation.SetInt(TGameXML::AnimationNumberOfLoops, 0, TWriteMode::kSilent);
  // An item is activated at construction whatever its conditions, unlike a scene object.
  SetActive(true);
}

void TGItem::Update() {
  TPictureIO* frame = m_currentAnimation ? m_currentAnimation->GetCurrentPicture() : nullptr;
  if (frame && m_currentAnimation->IsDrawable()) {
    frame->EnsureLoaded(false);
    // The drawable frame, or else the sprite, is centred on m_itemPosition with halves by shift: a
    // 64 x 32 frame for (100, 100) goes to (68, 84).
    const int halfW = static_cast<int>(frame->GetScaledWidth()) >> 1;
    const int halfH = static_cast<int>(frame->GetScaledHeight()) >> 1;
    m_currentAnimation->SetPositionAndSize(TPoint{m_itemPosition.x - halfW, m_itemPosition.y - halfH}, -1.0f);
  } else {
    m_sprite.EnsureLoaded(false);
    const int halfW = static_cast<int>(m_sprite.GetScaledWidth()) >> 1;
    const int halfH = static_cast<int>(m_sprite.GetScaledHeight()) >> 1;
    m_sprite.SetPosition(TPoint{m_itemPosition.x - halfW, m_itemPosition.y - halfH}, m_sprite.GetScale());
  }
  TMObject::Update();
}

TPoint TGItem::GetAnchorPoint() {
  TPictureIO* picture = m_currentAnimation ? m_currentAnimation->GetCurrentPicture() : nullptr;
  if (!picture || !m_currentAnimation->IsDrawable()) picture = &m_sprite;
  // x is m_itemPosition.x plus half the scaled width of the frame shown or of the sprite; y is
  // m_itemPosition.y unchanged.
  return TPoint{m_itemPosition.x + static_cast<int>(picture->GetScaledWidth() / 2.0f), m_itemPosition.y};
}

void TGItem::ExecuteOnPlaceholder(const TInteractionEvent& event) {
  TWorldInterfaces* interfaces = GetWorldInterfaces();
  if (TManagedObject* placeholder = interfaces ? interfaces->FindItemPlaceholder(this) : nullptr)
    placeholder->ExecuteCommand(event);
}

void TGItem::UpdateCommandState(const TInteractionEvent& event, const TExecutionResult& result) {
  const int click = event.clickType;
  // Only a left click, double click or hold that executed nothing and used no item can make this
  // the used item.
  if (!result.executed && event.usedItem.IsInvalid() &&
      (click == kClickLeft || click == kClickLeftDouble || click == kClickLeftHold)) {
    TKesObjRef game = GameObject();
    bool picked = false;
    // Dragging needs both the game's draggable-items flag and the command's draggable flag; the
    // cursor then carries this item.
    if (game.GetBool(TGameXML::GameDraggableItems) && event.command.GetBool(TGameXML::ButtonDraggable)) {
      TWorldGameControl* control = GetWorldGameControl();
      if (TWorldCursorControl* cursor = control ? control->GetCursorControl() : nullptr) cursor->SetItemCursor(*this);
      picked = true;
    }
    const int type = event.command.GetInt(TGameXML::ButtonCommandType);
    // Command types 1 and 2, or a drag, link the item as the game's used item, store whether it
    // was picked and skip the base handling.
    if (type == 1 || type == 2 || picked) {
      game.AddLink(TGameXML::GameUsedItem, *this, TLinkNotify::kNotify);
      game.SetBool(TGameXML::GameUsedItemPicked, picked, TWriteMode::kNotifyOnChange);
      return;
    }
  }
  TMObject::UpdateCommandState(event, result);
}

// ---- THItem ----

THItem::THItem(const TKesObjRef& data, bool animationAllowed) : TGItem(data, animationAllowed) {
  RegisterEventHandler(this, kEventFieldChanged);
}

THItem::~THItem() { UnregisterEventHandler(this); }

void THItem::OnEvent(int kind, TFieldId field, TKestruneObject* object) {
  // A value outside 0..100 is clamped and written back silently; alpha and both fade ends then
  // jump to it, so -20 gives 0 and any running fade stops.
  if (field == TGameXML::ObjectVisibility) {
    const int value = GetInt(TGameXML::ObjectVisibility);
    const int clamped = std::clamp(value, 0, 100);
    if (clamped != value) SetInt(TGameXML::ObjectVisibility, clamped, TWriteMode::kSilent);
    m_alpha = m_fadeStart = m_fadeTarget = static_cast<float>(clamped) / 100.0f;
  } else if (field == TGameXML::ObjectDestVisibility) {
    SetVisibilityFade(GetInt(TGameXML::ObjectDestVisibility), GetInt(TGameXML::ObjectTimeToDestVisibility));
  }
}

// TManagedObject: the run-time side of one database object that the player shows and the user can
// point at (buttons, scene objects and items, characters, savegame slots). It holds the data
// object, its running animations and attached text, a picture, a hit-test outline, a fading alpha
// and a tint, and answers interactions: ExecuteCommand picks the object's actions that match a
// click, a hover change or a wheel step and starts them, or leaves them pending until the acting
// character has walked to the object. TAnimationOwner and TTextOwner are the callbacks by which a
// running animation or text that ends detaches itself from its owners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "baselib/Timer.h"
#include "kstables/TypedHandles.h"
#include "ruvarero/walking/PolygonGeometry.h"

class TGAnimation;
class TGText;
class TPictureIO;
class TManagedObject;

class TAnimationOwner {
 public:
  virtual void RemoveAnimation(TGAnimation* animation) = 0;
  virtual std::wstring GetName() const = 0;
  virtual TObjectId GetObjectId() const = 0;

 protected:
  virtual ~TAnimationOwner() = default;
};

class TTextOwner {
 public:
  // The running text ends; an owner forgets it if it is the attached one.
  virtual void RemoveText(TGText* text) = 0;

 protected:
  virtual ~TTextOwner() = default;
};

// Click types of an interaction.
enum TClickType : int {
  kClickNone = 0,
  kClickLeft = 1,
  kClickRight = 2,
  kClickLeftDouble = 3,
  kClickLeftHold = 4,
  kClickEnter = 5,
  kClickLeave = 6,
  kClickMiddle = 7,
  kClickWheelUp = 8,
  kClickWheelDown = 9,
};

// The hit filter of the search for the object under the cursor, as bits: objects allowed,
// characters allowed, and the current character excluded (the only character a filter excludes).
enum THitFilter : int {
  kHitObjects = 1,
  kHitCharacters = 2,
  kHitExcludeCurrentCharacter = 4,
};

// One interaction with a managed object, built by the interaction state.
struct TInteractionEvent {
  TTObject usedItem;                     // GameUsedItem; empty for hover events
  bool usedItemPicked = false;           // the item was dragged rather than selected
  int clickType = kClickNone;
  TTButton command;                      // GameActiveCommand; empty for hover events
  TManagedObject* character = nullptr;   // the acting character, null when not on the shown scene
};

// What one ExecuteCommand found and did.
struct TExecutionResult {
  int matchedType = 0;
  bool executed = false;
  bool pending = false;
  bool characterThere = false;
  bool commentOnFailure = false;
  bool itemPicked = false;
  bool commandChanged = false;
  bool anyObjectFixture = false;
  bool sendsCharacter = false;
};

class TManagedObject : public TAnimationOwner, public TTextOwner, public TKesObjRef {
 public:
  explicit TManagedObject(const TKesObjRef& data);
  ~TManagedObject() override;
  TManagedObject(const TManagedObject&) = delete;
  TManagedObject& operator=(const TManagedObject&) = delete;

  // TAnimationOwner and TTextOwner.
  void RemoveAnimation(TGAnimation* animation) override;
  std::wstring GetName() const override;
  TObjectId GetObjectId() const override { return GetId(); }
  void RemoveText(TGText* text) override;

  virtual void ExecuteCommand(const TInteractionEvent& event);
  virtual bool HitTest(const TPoint& point, int hitFilter) { return ContainsPoint(point); }
  virtual bool ContainsPoint(const TPoint& point);
  virtual bool IsWalkable() { return false; }
  virtual bool IsCharacterAtPosition(const TKesObjRef& character);
  virtual void TurnCharacter(const TKesObjRef& character) {}
  virtual void SetDestinationObject(TManagedObject* character, int clickType);
  virtual TPoint GetPosition() { return m_position; }
  virtual int GetDrawOrderY() { return m_drawOrder; }
  virtual void SetActive(bool active);
  virtual void SetHighlighted(bool highlighted) {}
  virtual void Update();
  virtual void UpdateSnoopAnimation() {}
  virtual void SetSnoop(bool snoop) {}
  virtual void FreePictures();
  virtual std::wstring GetDisplayName() { return std::wstring(); }
  virtual void SetCurrentAnimation(TGAnimation* animation);
  virtual void LoadState() {}
  virtual void StoreState() {}
  virtual void ExecuteOnPlaceholder(const TInteractionEvent& event) {}
  virtual void UpdateCommandState(const TInteractionEvent& event, const TExecutionResult& result);
  // Subclasses write the alpha back to their data object.
  virtual void StoreVisibility() {}
  virtual int GetDirection() { return -1; }
  virtual void GetActions(std::vector<TKesObjRef>& actions) {}
  virtual bool ReceiveUsedItem(const TInteractionEvent& event) { return false; }

  // Splits the point list at DIVIDING_POINT into the outline; the bounds follow.
  void SetPolygon(const std::vector<TPoint>& points);
  // Attaches a running text (null detaches) and makes this object its owner.
  void SetText(TGText* text);
  // Fades towards target percent (0..100) over duration milliseconds; 0 applies it at once.
  void SetVisibilityFade(int targetPercent, int duration);
  float GetAlpha() const { return m_alpha; }
  bool IsActive() const { return m_active; }
  const TRect& GetBoundingRect() const { return m_bounds; }
  const TPolygonList& GetPolygons() const { return m_polygons; }
  void HideAllAnimations();
  bool IsCurrentAnimationMoving();
  int GetKeepCount() const { return m_keepCount; }
  void SetKeepCount(int count) { m_keepCount = count; }
  void DecrementKeepCount() {
    if (m_keepCount > 0) --m_keepCount;
  }
  bool IsOffScene() const { return m_offScene; }
  TGAnimation* GetCurrentAnimation() const { return m_currentAnimation; }
  const std::vector<TGAnimation*>& GetOtherAnimations() const { return m_otherAnimations; }
  TGText* GetText() const { return m_text; }
  void SetPicture(TPictureIO* picture) { m_currentPicture = picture; }
  void SetTint(uint32_t tint) { m_tint = tint; }

 protected:
  // The execution types that a click looks for, in order, and the walking flags of the result.
  void BuildExecutionTypes(const TInteractionEvent& event, std::vector<int>& types, TExecutionResult& result);
  // Starts the first action that matches one of the types; see ExecuteCommand.
  void RunMatchingActions(const std::vector<TKesObjRef>& actions, const std::vector<int>& types,
                          const TInteractionEvent& event, TExecutionResult& result);
  bool IsSceneMenu() const;

  TPoint m_position;
  int m_drawOrder = -1;
  bool m_offScene = false;
  TRect m_bounds;
  bool m_active = true;
  TPictureIO* m_currentPicture = nullptr;
  uint32_t m_tint = 0xFFFFFFFFu;
  int m_keepCount = 0;
  bool m_skipsCommandState = false;
  bool m_acceptsReversedUse = true;
  TGAnimation* m_currentAnimation = nullptr;
  std::vector<TGAnimation*> m_otherAnimations;
  TGText* m_text = nullptr;
  float m_alpha = 1.0f;
  float m_fadeStart = 1.0f;
  float m_fadeTarget = 1.0f;
  int m_fadeDuration = 0;
  TTimer m_fadeTimer;
  TPolygonList m_polygons;
};

// The sort predicate of the scene's draw order: a is drawn before b.
bool CompareDrawOrder(TManagedObject* a, TManagedObject* b);

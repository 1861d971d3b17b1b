// Scene objects and items: the run-time side of the Objects table. TMObject is the managed-object
// part common to both (sprite picture, object animation, name, visibility, actions); TGObject is
// an object on a scene (scroll factor, particle system, hint animation, offset, script matrix in
// hit tests), THObject keeps it up to date with its data object and the conditions that decide
// whether it is shown; TGItem is an item shown by an interface or as the item cursor, drawn centred
// on its position, and THItem follows its visibility fields. TConditionWatch registers a handler on
// every condition that a visibility condition depends on and refuses cyclic references.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/Timer.h"
#include "datastruct/DataGroup.h"
#include "graphicslib/GParticleSystem.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/world/ManagedObject.h"

// The opaque tint of a scene brightness: 0xFFFFFFFF for 1.0, else grey from the low byte of the
// integer part of brightness x 255.
uint32_t GetBrightnessTint(float brightness);

// The conditions a visibility condition depends on, each observed by one handler.
class TConditionWatch {
 public:
  // Registers the handler on the condition and, recursively, on its operand conditions; a
  // condition met again along its own chain logs "Condition '%s' (id: %d) has a cyclic
  // reference: %s" (source `sourceName`) and is not followed further.
  void Register(TEventHandlerInterface* handler, const TKesObjRef& condition, const char* sourceName);
  void UnregisterAll(TEventHandlerInterface* handler);
  const std::vector<TKesObjRef>& GetRegistered() const { return m_registered; }

 private:
  void RegisterChain(TEventHandlerInterface* handler, const TKesObjRef& condition, std::vector<TKesObjRef>& chain,
                     const char* sourceName);
  std::vector<TKesObjRef> m_registered;
};

class TMObject : public TManagedObject {
 public:
  TMObject(const TKesObjRef& data, bool animationAllowed);
  ~TMObject() override;

  void SetActive(bool active) override;
  std::wstring GetDisplayName() override;
  void StoreVisibility() override;
  void GetActions(std::vector<TKesObjRef>& actions) override;
  // Restarts the object animation of an active object that has none running.
  void RestartAnimation();
  TPictureIO& GetSpritePicture() { return m_sprite; }
  bool IsAnimationAllowed() const { return m_animationAllowed; }

 protected:
  TPictureIO m_sprite;
  bool m_animationAllowed = true;
  TPoint m_spritePosition;
};

class TGObject : public TMObject {
 public:
  explicit TGObject(const TKesObjRef& data);
  ~TGObject() override;

  void RemoveAnimation(TGAnimation* animation) override;
  bool HitTest(const TPoint& point, int hitFilter) override;
  bool IsWalkable() override;
  void TurnCharacter(const TKesObjRef& character) override;
  TPoint GetPosition() override;
  int GetDrawOrderY() override;
  void SetActive(bool active) override;
  void Update() override;
  void UpdateSnoopAnimation() override;
  void SetSnoop(bool snoop) override;

  bool HasScrollFactor() const { return m_hasScrollFactor; }
  bool HasParticleSystem() const { return m_hasParticleSystem; }
  TGAnimation* GetSnoopAnimation() const { return m_snoopAnimation; }
  TGParticleSystem& GetParticleSystem() { return m_particleSystem; }

 protected:
  // Reads both scroll factors (a negative one becomes 0 and is written back when `correct`) and
  // gives the sprite picture and the current animation's frames their scroll offsets.
  void ReadScrollFactors(bool correct);
  void ApplyDrawParameters();
  void ApplyScrollOffsets();
  // Places the sprite picture at its own position moved by ObjectOffset: when the object is built
  // (a scene entered again, a loaded savegame) and whenever the offset changes.
  void ApplyOffset();

  bool m_hasScrollFactor = false;
  int m_scrollFactorX = 0;  // percent - 100
  int m_scrollFactorY = 0;
  TPictureIO m_particlePicture;
  bool m_hasParticleSystem = false;
  TGParticleSystem m_particleSystem;
  uint32_t m_lastParticleStep = 0;
  TGAnimation* m_snoopAnimation = nullptr;
};

class THObject : public TGObject, public TEventHandlerInterface {
 public:
  explicit THObject(const TKesObjRef& data);
  ~THObject() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
  const std::vector<TKesObjRef>& GetRegisteredConditions() const { return m_conditions.GetRegistered(); }

 private:
  TConditionWatch m_conditions;
};

class TGItem : public TMObject {
 public:
  TGItem(const TKesObjRef& data, bool animationAllowed);

  void Update() override;
  void ExecuteOnPlaceholder(const TInteractionEvent& event) override;
  void UpdateCommandState(const TInteractionEvent& event, const TExecutionResult& result) override;
  void SetPosition(const TPoint& position) { m_itemPosition = position; }
  const TPoint& GetItemPosition() const { return m_itemPosition; }
  // The item position moved right by half the scaled width of the shown picture.
  TPoint GetAnchorPoint();

 protected:
  TPoint m_itemPosition;
};

class THItem : public TGItem, public TEventHandlerInterface {
 public:
  THItem(const TKesObjRef& data, bool animationAllowed);
  ~THItem() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
};

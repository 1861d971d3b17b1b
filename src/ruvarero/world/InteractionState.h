// The interaction state: what the player points at and what the player holds. It keeps the
// managed object under the cursor (telling objects when the cursor enters and leaves them) and
// the object saved for a later interaction, writes the used item, the current object and the
// destination of a walk into the game object, sends clicks and walk arrivals to objects, builds
// the hit filter of the search for the object under the cursor and the action text shown with the
// cursor ("Use key with door"), optionally through the scripts' "getActionText" hook. The world
// reaches it through TWorldInteraction. Main thread only.
#pragma once

#include <string>

#include "ruvarero/world/ManagedObject.h"
#include "ruvarero/world/WorldServices.h"

class TInteractionState : public TWorldInteraction {
 public:
  TInteractionState() = default;
  ~TInteractionState() override = default;

  // TWorldInteraction.
  TKesObjRef GetCurrentObject() const override;
  void DropUsedItem(bool onlyIfPicked) override;
  void StoreDestinationEvent(int clickType) override;
  void ForgetObject(const TKesObjRef& object) override;
  void OnCharacterArrived(TManagedObject* character, const TKesObjRef& target) override;
  void ExecuteDestinationEvent(TManagedObject* object) override;
  std::wstring GetActionText() override;

  void SetCurrentObject(TManagedObject* object);
  TManagedObject* GetCurrentManagedObject() const { return m_current; }
  TManagedObject* GetSavedObject() const { return m_saved; }
  void ClickCurrentObject(int clickType);
  bool HasCurrentTarget() const;
  bool IsCurrentObjectEmpty() const;
  bool IsWalkClick() const;
  TKesObjRef GetCurrentObjectReference() const;
  void ClearCurrentObject();
  void SaveCurrentObject() override;
  void UpdateSavedObject();
  void RestoreSavedObject() override;
  void SetUsedItem(const TKesObjRef& item, bool picked) override;
  void ClearUsedItem();
  void ClearUsedItemIfEqual(const TKesObjRef& item) override;
  // Whether an event was sent.
  bool SendArrival(TManagedObject* character, const TKesObjRef& target);
  // The hit filter (THitFilter bits) of the active command.
  int GetHitFilter() const;
  void SetActionTextHook(const std::wstring& function) { m_actionTextHook = function; }
  // What entering a scene resets: the current object, the used item and the saved object.
  void ResetForScene();

 private:
  TInteractionEvent MakeEvent(int clickType, bool withInteraction) const;

  TManagedObject* m_current = nullptr;
  TManagedObject* m_saved = nullptr;
  std::wstring m_actionTextHook;
};

// Buttons: the run-time side of the Buttons table, the parts of an interface. TMButton shows the
// active or the inactive sprite (or the button animation) and is visible while its condition
// holds; THButton follows its condition and every variable condition that it depends on and has
// its interface re-evaluate its buttons when one changes; TGCommand makes itself the interface's
// active command when clicked, TGScrollButton scrolls the interface's items, TGActionArea and
// TGPlaceHolder answer with their own actions. Main thread only.
#pragma once

#include <vector>

#include "datastruct/DataGroup.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/world/ManagedObject.h"
#include "ruvarero/world/SceneObject.h"

// Values of ButtonType.
enum TButtonType : int {
  kButtonPlaceholder = 0,
  kButtonScrollUp = 1,
  kButtonScrollDown = 2,
  kButtonCommand = 3,
  kButtonActionArea = 4,
  kButtonCommandGroup = 5,
  kButtonCommandInGroup = 6,
};

// What a button asks of the interface that created it.
class TButtonOwner {
 public:
  // Re-evaluates the visibility of every button of the interface.
  virtual void UpdateButtons(bool force) = 0;

 protected:
  virtual ~TButtonOwner() = default;
};

class TMButton : public TManagedObject {
 public:
  explicit TMButton(const TKesObjRef& data);
  ~TMButton() override;

  void SetActive(bool active) override;
  void SetHighlighted(bool highlighted) override;
  void FreePictures() override;
  void GetActions(std::vector<TKesObjRef>& actions) override;
  void SetCurrentAnimation(TGAnimation* animation) override;
  // Restarts the button animation of an active button that has none running.
  void RestartAnimation();
  TPictureIO& GetActivePicture() { return m_activePicture; }
  TPictureIO& GetInactivePicture() { return m_inactivePicture; }
  TPictureIO* GetShownPicture() const { return m_currentPicture; }

 protected:
  TPictureIO m_activePicture;
  TPictureIO m_inactivePicture;
};

class THButton : public TMButton, public TEventHandlerInterface {
 public:
  THButton(const TKesObjRef& data, TButtonOwner* owner);
  ~THButton() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
  const std::vector<TKesObjRef>& GetRegisteredConditions() const { return m_conditions.GetRegistered(); }
  TButtonOwner* GetOwner() const { return m_owner; }

 private:
  TConditionWatch m_conditions;
  TButtonOwner* m_owner = nullptr;
};

class TGActionArea : public THButton {
 public:
  using THButton::THButton;
};

class TGPlaceHolder : public THButton {
 public:
  using THButton::THButton;
};

class TGCommand : public THButton {
 public:
  using THButton::THButton;
  void ExecuteCommand(const TInteractionEvent& event) override;
};

class TGScrollButton : public THButton {
 public:
  TGScrollButton(const TKesObjRef& data, TButtonOwner* owner);
  void ExecuteCommand(const TInteractionEvent& event) override;
  void UpdateCommandState(const TInteractionEvent& event, const TExecutionResult& result) override {}
  bool ScrollsUp() const { return m_scrollsUp; }

 private:
  bool m_scrollsUp = false;
};

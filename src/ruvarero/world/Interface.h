// Interfaces: panels drawn over the scene (the verb bar, the inventory, a menu bar). TGInterface
// owns the buttons of an Interfaces object and the items it lists, fades them with its own alpha,
// maps the active item placeholders onto the visible window of the item list, draws the action
// text, keeps the active command highlighted and answers hit tests; THInterface follows the
// interface's fields. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "baselib/Timer.h"
#include "datastruct/DataGroup.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/walking/PolygonGeometry.h"
#include "ruvarero/world/Button.h"
#include "ruvarero/world/SceneObject.h"

class TGInterface : public TPaintControl, public TKesObjRef, public TButtonOwner {
 public:
  explicit TGInterface(const TKesObjRef& face);
  ~TGInterface() override;

  void Paint() override;
  bool ContainsPoint(const TPoint& screen) const;
  TManagedObject* GetObjectAtPoint(const TPoint& screen);
  TManagedObject* FindObject(const TKesObjRef& object) const;
  TManagedObject* FindPlaceholder(const TManagedObject* item) const;
  void SetItems(const std::vector<TKesObjRef>& items);
  void ClearItems();
  void ResetButtons();
  void UpdateButtons(bool notify) override;
  void UpdateItemHolders();
  void UpdateVisibleState();
  void SetActiveCommand(const TKesObjRef& command, bool propagate);
  void SetVisibilityFade(int targetPercent, int duration);
  void UpdateFade();
  void InitFromData();

  float GetAlpha() const { return m_alpha; }
  const TRect& GetHitRect() const { return m_hitRect; }
  const std::vector<THButton*>& GetButtons() const { return m_allButtons; }
  const std::vector<std::unique_ptr<TGItem>>& GetItems() const { return m_items; }
  THButton* GetScrollUp() const { return m_scrollUp; }
  THButton* GetScrollDown() const { return m_scrollDown; }
  THButton* GetActiveCommandButton() const { return m_activeCommand; }
  int GetActivePlaceholderCount() const { return m_activePlaceholders; }

 protected:
  bool IsButtonConditionTrue(const THButton& button) const;

  float m_alpha = 1.0f;
  float m_fadeStart = 1.0f;
  float m_fadeTarget = 1.0f;
  int m_fadeDuration = 0;
  TTimer m_fadeTimer;
  TRect m_hitRect;
  TPolygonList m_border;
  TPictureIO m_background;
  std::vector<std::unique_ptr<THButton>> m_owned;  // every created button
  std::vector<THButton*> m_actionAreas;
  std::vector<THButton*> m_commands;
  std::vector<std::unique_ptr<TGItem>> m_items;
  THButton* m_scrollUp = nullptr;
  THButton* m_scrollDown = nullptr;
  std::vector<THButton*> m_placeholders;
  std::vector<THButton*> m_allButtons;
  THButton* m_activeCommand = nullptr;
  int m_activePlaceholders = 0;
};

class THInterface : public TGInterface, public TEventHandlerInterface {
 public:
  explicit THInterface(const TKesObjRef& face);
  ~THInterface() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
};

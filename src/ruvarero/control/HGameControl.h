// THGameControl: the game control that start-up creates, observing the game object so that
// changes of game-wide fields take effect at once. Registered once the game is loaded, again
// after a game was replaced, unregistered when the game control goes.
#pragma once

#include "datastruct/DataGroup.h"
#include "ruvarero/control/GameControl.h"

class THGameControl : public TGameControl, public TEventHandlerInterface {
 public:
  THGameControl() = default;
  ~THGameControl() override;

  void RegisterOnGame();
  bool IsRegistered() const { return m_registered; }
  // World seam: the reactions to the 19 game fields (scrolling, current character and scene,
  // cursor, quake, used item, languages) are applied here once the world exists.
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;

 protected:
  void RegisterGameObserver() override { RegisterOnGame(); }

 private:
  bool m_registered = false;
};

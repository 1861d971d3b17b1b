// THGameControl: the game control that start-up creates, observing the game object so that
// changes of game-wide fields (scrolling, current character and scene, cursor visibility, quake,
// used item, languages) take effect at once. Registered once the game is loaded.
#pragma once

#include "ruvarero/control/GameControl.h"

class THGameControl : public TGameControl {
 public:
  THGameControl() = default;
  ~THGameControl() override;

  // Database seam: registers the observer on the game object once the project database exists.
  void RegisterOnGame();
  bool IsRegistered() const { return m_registered; }

 private:
  bool m_registered = false;
};

// THGameControl: the game control that start-up creates, observing the game object so that
// changes of game-wide fields take effect at once. Registered once the game is loaded, again
// after a game was replaced, unregistered when the game control goes.
#pragma once

#include <optional>

#include "datastruct/DataGroup.h"
#include "ruvarero/control/GameControl.h"

class THGameControl : public TGameControl, public TEventHandlerInterface {
 public:
  THGameControl() = default;
  ~THGameControl() override;

  void RegisterOnGame();
  bool IsRegistered() const { return m_registered; }
  // Applies a change of one of the game fields at once: scroll speed and position, languages,
  // hold time, current character and scene, cursor visibility, interfaces, saved object, active
  // command, scroll character, quake and used item. Every event kind is treated alike.
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
  // Where a GameHoldTime change goes at once (the main loop's hold time); none by default.
  using THoldTimeReceiver = void (*)(int ms);
  void SetHoldTimeReceiver(THoldTimeReceiver receiver) { m_holdTimeReceiver = receiver; }
  // The hold time (ms) of the last GameHoldTime change or load; none before one.
  std::optional<int> GetHoldTime() const { return m_holdTime; }

 protected:
  void TakeHoldTime(int ms) override;
  void RegisterGameObserver() override { RegisterOnGame(); }
  void UnregisterGameObserver() override;

 private:
  bool m_registered = false;
  std::optional<int> m_holdTime;
  THoldTimeReceiver m_holdTimeReceiver = nullptr;
};

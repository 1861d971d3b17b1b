// What the player commands need of the game control, the sound system and the running
// animations. The game control implements it and installs it while a game runs; kestool and the
// tests install their own. Without a host the commands that need one fail with a warning.
// Actions are started and stopped on the world's running-action list directly.
#pragma once

#include <string>

#include "datastruct/KesObjRef.h"

class TSoundInterface;
class Tween;
struct ObjectTween;

class TPlayerCommandHost {
 public:
  virtual ~TPlayerCommandHost() = default;
  // The one sound system; null when there is none.
  virtual TSoundInterface* GetSoundInterface() = 0;
  // Starts an animation for the user: an animation that runs and whose active-animation object is
  // active is not started again. The active-animation object of the started animation, or an
  // empty object when none was started.
  virtual TKesObjRef StartAnimationByUser(const TKesObjRef& animation, bool reverse) = 0;
  // Stops an animation that the user started (nothing happens when it does not run).
  virtual void StopAnimationByUser(const TKesObjRef& animation) = 0;
  // Replace every running tween of the same variable name (object and field), then keep a copy
  // that is stepped once per frame.
  virtual void AddVariableTween(const Tween& tween, const std::string& name) = 0;
  virtual void AddObjectTween(const ObjectTween& tween) = 0;
};

// The installed host (not owned); null uninstalls.
void SetPlayerCommandHost(TPlayerCommandHost* host);
TPlayerCommandHost* GetPlayerCommandHost();

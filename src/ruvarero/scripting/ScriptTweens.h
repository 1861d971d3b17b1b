// The tweens that scripts start: object-field tweens and tweens of Lua global variables, kept in
// two lists and stepped once per frame (object tweens first). A new tween replaces every running
// one of the same variable name, or of the same object and field. The game control owns one and
// steps it on its clock before the "mainLoop" handlers, so that a tween's first step counts from
// the moment it started; kestool and the tests step it by plain frame times.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kscommon/Tween.h"
#include "ruvarero/animations/ObjectTween.h"

struct lua_State;

class TScriptTweens {
 public:
  // The start time of a tween whose first step is a whole frame's.
  static constexpr int64_t kStartedBeforeStep = std::numeric_limits<int64_t>::min();

  // startedAt: when the tween started, on the clock that UpdateAt is given (milliseconds).
  void AddVariableTween(const Tween& tween, const std::string& name, int64_t startedAt = kStartedBeforeStep);
  void AddObjectTween(const ObjectTween& tween, int64_t startedAt = kStartedBeforeStep);
  // Steps every object tween, then every variable tween, by the milliseconds since the previous
  // frame; each variable tween sets the Lua global of its name on the state (the engine's state
  // when null). Ended tweens are removed; a looping tween never ends.
  void Update(float milliseconds, lua_State* L = nullptr);
  // The same on a clock: the previous step was at `previous`, this one is at `now`; a tween that
  // started after the previous step advances only by the time since its start.
  void UpdateAt(int64_t now, int64_t previous, lua_State* L = nullptr);
  void Clear();
  size_t GetObjectTweenCount() const { return m_objectTweens.size(); }
  size_t GetVariableTweenCount() const { return m_variableTweens.size(); }

 private:
  struct VariableTween {
    Tween tween;
    std::string name;
    int64_t startedAt;
  };
  struct RunningObjectTween {
    ObjectTween tween;
    int64_t startedAt;
  };
  // One frame's step: `whole` for the tweens that ran before it; on a clock, a tween that started
  // after `previous` takes the time from its start to `now`.
  struct FrameStep {
    float whole = 0.0f;
    bool onClock = false;
    int64_t now = 0;
    int64_t previous = 0;
    float For(int64_t startedAt) const;
  };
  void Step(const FrameStep& step, lua_State* L);

  std::vector<RunningObjectTween> m_objectTweens;
  std::vector<VariableTween> m_variableTweens;
};

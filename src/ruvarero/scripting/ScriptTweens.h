// The tweens that scripts start: object-field tweens and tweens of Lua global variables, kept in
// two lists and stepped once per frame (object tweens first). A new tween replaces every running
// one of the same variable name, or of the same object and field. The game control owns one and
// steps it before the "mainLoop" handlers; kestool and the tests use it the same way.
#pragma once

#include <string>
#include <vector>

#include "kscommon/Tween.h"
#include "ruvarero/ObjectTween.h"

struct lua_State;

class TScriptTweens {
 public:
  void AddVariableTween(const Tween& tween, const std::string& name);
  void AddObjectTween(const ObjectTween& tween);
  // Steps every object tween, then every variable tween, by the milliseconds since the previous
  // frame; each variable tween sets the Lua global of its name on the state (the engine's state
  // when null). Ended tweens are removed; a looping tween never ends.
  void Update(float milliseconds, lua_State* L = nullptr);
  void Clear();
  size_t GetObjectTweenCount() const { return m_objectTweens.size(); }
  size_t GetVariableTweenCount() const { return m_variableTweens.size(); }

 private:
  struct VariableTween {
    Tween tween;
    std::string name;
  };
  std::vector<ObjectTween> m_objectTweens;
  std::vector<VariableTween> m_variableTweens;
};

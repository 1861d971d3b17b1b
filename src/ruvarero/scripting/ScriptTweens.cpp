/*
 * Keeps the two tween lists and steps them. Each addition first drops a running tween of the same
 * key. Step runs the object tweens from a detached list, so field writes may add tweens safely,
 * then updates each variable tween and writes its value to a Lua global. Update and UpdateAt
 * differ only in the FrameStep they build, which decides per tween how far it advances.
 */
#include "ruvarero/scripting/ScriptTweens.h"

#include <algorithm>

extern "C" {
#include <lua.h>
}

#include "kscommon/scripting/kesLua.h"

void TScriptTweens::AddVariableTween(const Tween& tween, const std::string& name, int64_t startedAt) {
  // The name alone is the key, so a second tween on the same global replaces the first even
  // mid-run.
  std::erase_if(m_variableTweens, [&](const VariableTween& entry) { return entry.name == name; });
  m_variableTweens.push_back({tween, name, startedAt});
}

void TScriptTweens::AddObjectTween(const ObjectTween& tween, int64_t startedAt) {
  std::erase_if(m_objectTweens, [&](const RunningObjectTween& entry) {
    // Tweens whose objects are empty never match, so they are only ever appended, never replaced.
    return entry.tween.field == tween.field && entry.tween.object.GetObject() && tween.object.GetObject() &&
           entry.tween.object.GetId() == tween.object.GetId();
  });
  m_objectTweens.push_back({tween, startedAt});
}

float TScriptTweens::FrameStep::For(int64_t startedAt) const {
  // Example: with previous 1000 and now 1016, a tween started at 1010 advances 6 ms, one started
  // at 1000 or at kStartedBeforeStep the whole 16, and one started at 1016 or later 0; without a
  // clock every tween gets whole.
  if (!onClock || startedAt <= previous) return whole;
  return startedAt >= now ? 0.0f : static_cast<float>(now - startedAt);
}

void TScriptTweens::Update(float milliseconds, lua_State* L) {
  FrameStep step;
  step.whole = milliseconds;
  Step(step, L);
}

void TScriptTweens::UpdateAt(int64_t now, int64_t previous, lua_State* L) {
  FrameStep step;
  step.whole = static_cast<float>(now - previous);
  step.onClock = true;
  step.now = now;
  step.previous = previous;
  Step(step, L);
}

void TScriptTweens::Step(const FrameStep& step, lua_State* L) {
  // A field write notifies the object's observers, which may start tweens: the list being stepped
  // is taken out first, and tweens added meanwhile replace the stepped ones of their field.
  std::vector<RunningObjectTween> stepping;
  stepping.swap(m_objectTweens);
  std::vector<RunningObjectTween> kept;
  for (RunningObjectTween& entry : stepping) {
    // A false result from Step ends the tween.
    if (entry.tween.Step(step.For(entry.startedAt))) kept.push_back(entry);
  }
  std::vector<RunningObjectTween> addedMeanwhile;
  addedMeanwhile.swap(m_objectTweens);
  m_objectTweens.swap(kept);
  // Re-adding through AddObjectTween lets a tween started during the step replace a kept tween of
  // the same object and field.
  for (const RunningObjectTween& entry : addedMeanwhile) AddObjectTween(entry.tween, entry.startedAt);
  if (!L) L = LuaGetState();
  for (size_t i = 0; i < m_variableTweens.size();) {
    VariableTween& entry = m_variableTweens[i];
    entry.tween.Update(step.For(entry.startedAt));
    if (L) {
      lua_pushnumber(L, entry.tween.GetValue());
      lua_setfield(L, LUA_GLOBALSINDEX, entry.name.c_str());
    }
    // Removal does not advance i, because the next entry shifts into slot i.
    if (entry.tween.IsFinished() && !entry.tween.IsLooping()) {
      m_variableTweens.erase(m_variableTweens.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void TScriptTweens::Clear() {
  m_objectTweens.clear();
  m_variableTweens.clear();
}

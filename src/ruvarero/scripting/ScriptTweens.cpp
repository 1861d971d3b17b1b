#include "ruvarero/scripting/ScriptTweens.h"

#include <algorithm>

extern "C" {
#include <lua.h>
}

#include "kscommon/scripting/kesLua.h"

void TScriptTweens::AddVariableTween(const Tween& tween, const std::string& name) {
  std::erase_if(m_variableTweens, [&](const VariableTween& entry) { return entry.name == name; });
  m_variableTweens.push_back({tween, name});
}

void TScriptTweens::AddObjectTween(const ObjectTween& tween) {
  std::erase_if(m_objectTweens, [&](const ObjectTween& entry) {
    return entry.field == tween.field && entry.object.GetObject() && tween.object.GetObject() &&
           entry.object.GetId() == tween.object.GetId();
  });
  m_objectTweens.push_back(tween);
}

void TScriptTweens::Update(float milliseconds, lua_State* L) {
  // A field write notifies the object's observers, which may start tweens: the list being stepped
  // is taken out first, and tweens added meanwhile replace the stepped ones of their field.
  std::vector<ObjectTween> stepping;
  stepping.swap(m_objectTweens);
  std::vector<ObjectTween> kept;
  for (ObjectTween& tween : stepping) {
    if (tween.Step(milliseconds)) kept.push_back(tween);
  }
  std::vector<ObjectTween> addedMeanwhile;
  addedMeanwhile.swap(m_objectTweens);
  m_objectTweens.swap(kept);
  for (const ObjectTween& tween : addedMeanwhile) AddObjectTween(tween);
  if (!L) L = LuaGetState();
  for (size_t i = 0; i < m_variableTweens.size();) {
    VariableTween& entry = m_variableTweens[i];
    entry.tween.Update(milliseconds);
    if (L) {
      lua_pushnumber(L, entry.tween.GetValue());
      lua_setfield(L, LUA_GLOBALSINDEX, entry.name.c_str());
    }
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

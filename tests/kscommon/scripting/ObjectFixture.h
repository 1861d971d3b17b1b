// The fixture of the object-binding tests: a small game (scenes Hall and Kitchen, scene object Door
// at index 12 of the objects table, three characters in a known order, a value, particles, a text
// with languages, an active animation), the scripting engine started on it with ScriptingInit, and
// the log captured at every level.
#pragma once

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kscommon/objAccess.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/LuaEval.h"

class ObjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogLevel(kLogInfo);
    SetRuntimeMode(true);
    TKesObjRef gameObject = game.GetGameObject();
    hall = game.CreateObject(eScenes, gameObject, TGameXML::GameSceneLinks);
    hall.SetName("Hall");
    kitchen = game.CreateObject(eScenes, gameObject, TGameXML::GameSceneLinks);
    kitchen.SetName("Kitchen");
    // Twelve kitchen objects first, so that the hall's door is object 12 of table 6.
    for (int i = 0; i < 12; ++i) {
      TKesObjRef filler = game.CreateObject(eObjects, kitchen, TGameXML::SceneObjects);
      filler.SetName(TUtf8String(("Thing" + std::to_string(i)).c_str()));
    }
    door = game.CreateObject(eObjects, hall, TGameXML::SceneObjects);
    door.SetName("Door");
    window = game.CreateObject(eObjects, hall, TGameXML::SceneObjects);
    window.SetName("Window");
    gameObject.AddLink(TGameXML::GameCurrentScene, hall, TLinkNotify::kQuiet);

    const char* names[] = {"Hero", "Sidekick", "Cat"};
    const int orders[] = {20, 30, 10};
    for (int i = 0; i < 3; ++i) {
      characters[i] = game.CreateObject(eCharacters, gameObject, TGameXML::GameCharacterLinks);
      characters[i].SetName(names[i]);
      characters[i].GetObject()->SetOrder(orders[i]);
    }
    value = game.CreateObject(eValues, hall, TGameXML::SceneValues);
    value.SetName("Counter");
    activeAnimation = game.CreateObject(eActiveAnimations, TKesObjRef(), -1);
    activeAnimation.SetName("Running");

    ScriptingInit(&game, L"", L"");
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L) {
      EXPECT_EQ(lua_gettop(L), 0) << "the engine's stack must stay balanced";
    }
    ScriptingClose();
    SetObjAccessDatabase(nullptr);
    SetRuntimeMode(false);
    SetLogLevel(kLogWarning);
  }

  // Runs the chunk and gives its first result through tostring; a Lua error gives "error: <message>".
  std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }
  void Run(const std::string& chunk) { EXPECT_EQ(Eval(chunk + "\nreturn true"), "true") << chunk; }

  TKestruneGame game;
  TKesObjRef hall, kitchen, door, window, value, activeAnimation;
  TKesObjRef characters[3];
  TLogCapture log;
  lua_State* L = nullptr;
};

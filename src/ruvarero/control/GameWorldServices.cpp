/*
 * Adapts the world's scripting and drawing services to the engine. TLuaWorldScripting packs each
 * call's arguments, and a slot typed for the expected result, into TArgValue lists for the Lua
 * helpers, checks first that a Lua state exists, and copies the result out only when the call
 * succeeds. TGameWorldDrawing forwards each request to the picture itself or to the program's
 * graphics interface. It does nothing, or returns false or null, when there is no picture or
 * interface.
 */
#include "ruvarero/control/GameWorldServices.h"

#include "ruvarero/scripting/LuaGraphics.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/kesLua.h"

void TLuaWorldScripting::RunScript(const std::string& text, const std::string& chunkName,
                                   const TKesObjRef& activeAction) {
  // With no Lua state the chunk is not run and currentAction is left as it was.
  lua_State* L = LuaGetState();
  if (!L) return;
  // The active action is the global currentAction only while the chunk runs.
  LuaPushObject(activeAction);
  lua_setglobal(L, "currentAction");
  // The chunk may close or replace the Lua state, so the state is fetched again before the global
  // is reset.
  LuaDoString(FromUtf8(text), FromUtf8(chunkName));
  if ((L = LuaGetState()) != nullptr) {
    // An empty reference clears currentAction, so later chunks do not see a stale action.
    LuaPushObject(TKesObjRef());
    lua_setglobal(L, "currentAction");
  }
}

void TLuaWorldScripting::CallFunctionWithObject(const std::string& function, const TKesObjRef& object) {
  if (!LuaGetState()) return;
  LuaExecuteFunctionWithObject(FromUtf8(function), object);
}

bool TLuaWorldScripting::CallIntFunction(const std::string& function, const TKesObjRef& object, int first, int second,
                                         int& result) {
  if (!LuaGetState()) return false;
  // The arguments go in the order object, first, second; r is reset to the int type before the
  // call so the helper knows which result type to produce.
  TArgValue a, b, c, r;
  a.SetObject(object);
  b.SetInt(first);
  c.SetInt(second);
  r.Reset(eArgInt);
  // On failure result keeps whatever value the caller passed in.
  if (!LuaExecuteFunction(FromUtf8(function), TArgValueList{&a, &b, &c}, TArgValueList{&r})) return false;
  result = r.GetInt();
  return true;
}

// Unlike the other calls, this one makes no Lua state check and passes the name on unchanged.
bool TLuaWorldScripting::GetMatrix(const std::string& name, float out[9]) {
  // graphics.matrix1 and invMatrix1 are kept by the Lua graphics module.
  return GetGraphicsModuleMatrix(name, out);
}

// The point is the only argument; the string result is copied only on success.
bool TLuaWorldScripting::CallStringFunction(const std::string& function, const TPoint& point, std::wstring& result) {
  if (!LuaGetState()) return false;
  TArgValue p, r;
  p.SetPoint(point);
  r.Reset(eArgString);
  if (!LuaExecuteFunction(FromUtf8(function), TArgValueList{&p}, TArgValueList{&r})) return false;
  result = r.GetString();
  return true;
}

bool TLuaWorldScripting::CallBoolFunction(const std::string& function, const TKesObjRef& object, bool& result) {
  if (!LuaGetState()) return false;
  TArgValue o, r;
  o.SetObject(object);
  r.Reset(eArgBool);
  if (!LuaExecuteFunction(FromUtf8(function), TArgValueList{&o}, TArgValueList{&r})) return false;
  result = r.GetBool();
  return true;
}

// Null pictures are ignored, here and in ReleasePicture.
void TGameWorldDrawing::DrawPicture(TPictureIO* picture, float alpha, uint32_t tint) {
  if (picture) picture->Draw(alpha, tint);
}

void TGameWorldDrawing::ReleasePicture(TPictureIO* picture) {
  if (picture) picture->Release();
}

bool TGameWorldDrawing::IsSceneMatrixOn() const {
  const TGraphicsInterface* g = GetGraphicsInterface();
  return g && g->IsSceneMatrixOn();
}

void TGameWorldDrawing::SetSceneMatrixOn(bool on) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->SetSceneMatrixOn(on);
}

// Begins the scene with the same arguments the master control uses for its frames; returns false
// only when there is no graphics interface.
bool TGameWorldDrawing::BeginFrame() {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return false;
  g->BeginScene(true, 0);
  return true;
}

void TGameWorldDrawing::DrawParticleSystem(TParticleSystem& system) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->DrawParticleSystem(system);
}

void TGameWorldDrawing::FillRect(const TRect& rect, uint32_t colour, float alpha) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->FillRect(rect, colour, alpha);
}

// Returns the address of the interface's own screen picture, which the interface keeps;
// ReleaseScreenPicture hands it back with false.
TPictureIO* TGameWorldDrawing::GetScreenPicture() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? &g->GetScreenPicture() : nullptr;
}

void TGameWorldDrawing::ReleaseScreenPicture() {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->ReleaseScreenPicture(false);
}

TMemoryBlock* TGameWorldDrawing::GetTextureMemoryBlock() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? g->GetTextureMemoryBlock() : nullptr;
}

TMemoryBlock* TGameWorldDrawing::GetLightMapBlock() {
  TGraphicsInterface* g = GetGraphicsInterface();
  return g ? g->GetLightMapBlock() : nullptr;
}

// Requests go to the interface's picture queue; RemovePictureRequests takes the same list form.
void TGameWorldDrawing::AddPictureRequests(const std::vector<TPictureIO*>& pictures) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->GetPictureQueue().AddRequests(pictures);
}

void TGameWorldDrawing::RemovePictureRequests(const std::vector<TPictureIO*>& pictures) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->GetPictureQueue().RemoveRequests(pictures);
}

void TGameWorldDrawing::RemoveCachedSprite(const std::wstring& key) {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->RemoveCachedSprite(key);
}

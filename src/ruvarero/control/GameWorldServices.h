// The world services that the running game control installs beside itself: the scripting engine
// as the world calls it (script chunks of action parts, the animation handlers, the typed hooks)
// on the engine's one Lua state, and the drawing of the managed objects' pictures with what the
// world asks of the renderer (the program's graphics interface). Main thread only.
#pragma once

#include "ruvarero/world/WorldServices.h"

class TLuaWorldScripting : public TWorldScripting {
 public:
  void RunScript(const std::string& text, const std::string& chunkName, const TKesObjRef& activeAction) override;
  void CallFunctionWithObject(const std::string& function, const TKesObjRef& object) override;
  bool CallIntFunction(const std::string& function, const TKesObjRef& object, int first, int second,
                       int& result) override;
  bool GetMatrix(const std::string& name, float out[9]) override;
  bool CallStringFunction(const std::string& function, const TPoint& point, std::wstring& result) override;
  bool CallBoolFunction(const std::string& function, const TKesObjRef& object, bool& result) override;
};

class TGameWorldDrawing : public TWorldDrawing {
 public:
  void DrawPicture(TPictureIO* picture, float alpha, uint32_t tint) override;
  void ReleasePicture(TPictureIO* picture) override;
  // The renderer, through GetGraphicsInterface().
  bool IsSceneMatrixOn() const override;
  void SetSceneMatrixOn(bool on) override;
  bool BeginFrame() override;
  void DrawParticleSystem(TParticleSystem& system) override;
  void FillRect(const TRect& rect, uint32_t colour, float alpha) override;
  TPictureIO* GetScreenPicture() override;
  void ReleaseScreenPicture() override;
  TMemoryBlock* GetTextureMemoryBlock() override;
  TMemoryBlock* GetLightMapBlock() override;
  void AddPictureRequests(const std::vector<TPictureIO*>& pictures) override;
  void RemovePictureRequests(const std::vector<TPictureIO*>& pictures) override;
  void RemoveCachedSprite(const std::wstring& key) override;
};

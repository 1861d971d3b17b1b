// TModelGraphics: what the 3D model code needs of the renderer and of pictures: the GL extension
// list, the GL error check, empty render textures for a picture, decoding a picture file without
// uploading it, and the wait cursor. The default answers through the program's OpenGL renderer;
// tests install their own (a renderer without an extension). Main thread only.
#pragma once

#include <string>

class TPictureIO;

class TModelGraphics {
 public:
  virtual ~TModelGraphics() = default;

  // True when the GL extension string names the extension as a whole word.
  virtual bool HasExtension(const char* name) = 0;
  // Drains the GL error queue (each error logged); true when there was one.
  virtual bool CheckLastError() = 0;
  // An empty RGBA texture of that size for the picture (unsigned bytes, no data, linear filter,
  // clamped to the edge; with bind: mipmapped minification). The texture stays bound. Returns
  // its GL name, -1 when none could be made. The default gives the picture the texture as its
  // own page of the renderer, so that the picture draws like any other.
  virtual int CreateRenderTexture(TPictureIO& picture, int width, int height, int bytesPerPixel, bool bind) = 0;
  // An empty 24-bit depth texture of that size for the picture, filtered and clamped as a render
  // texture is. It is never drawn as a picture, so it is a texture of its own, not a page of the
  // renderer, and it gets depth storage at once (no colour storage made only to be replaced). The
  // binding is left to the caller to restore. Returns its GL name, -1 when none could be made.
  virtual int CreateDepthRenderTexture(TPictureIO& picture, int width, int height);
  // Releases a texture made by CreateRenderTexture or CreateDepthRenderTexture (nothing for -1).
  virtual void DeleteRenderTexture(TPictureIO& picture, int texture) = 0;
  // Decodes the picture file (container entry or disk) into the picture's memory, no upload.
  virtual bool DecodePicture(TPictureIO& picture, const std::wstring& path) = 0;
  // The wait cursor while a model imports or reads its meshes (true), and the pointer as it was
  // before (false); the calls come in pairs. By default the window system's wait cursor over the
  // program's window (platform/WaitCursor.h), nothing without a window system.
  virtual void ShowBusyCursor(bool busy);
};

// The installed implementation, or the default one over the OpenGL renderer.
TModelGraphics& GetModelGraphics();
// Installs an implementation (not owned); null restores the default.
void SetModelGraphics(TModelGraphics* graphics);

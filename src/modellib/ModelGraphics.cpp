/*
 * Supplies the default TModelGraphics, which answers through the program's renderer when
 * GetGraphicsInterface returns one and otherwise falls back to direct GL calls, plus the
 * base-class depth texture and wait cursor. GetModelGraphics hands out whatever SetModelGraphics
 * installed, else the file-local default; the installed object is not owned and must outlive its
 * use. DeleteRenderTexture tells a picture page from a bare GL name by the picture's texture
 * sprite.
 */
#include "modellib/ModelGraphics.h"

#include <GL/glew.h>

#include "baselib/Log.h"
#include "baselib/Utf8String.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "platform/WaitCursor.h"

namespace {

class TRendererModelGraphics final : public TModelGraphics {
 public:
  bool HasExtension(const char* name) override {
    // Extension lookup exists only on the OpenGL renderer; any other renderer, or none, reports no
    // extension.
    auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
    return renderer && renderer->HasExtension(name);
  }

  bool CheckLastError() override {
    if (auto* renderer = GetGraphicsInterface()) return renderer->CheckLastError();
    bool any = false;
    // Without a renderer the queue is drained directly; the cap of 64 bounds the loop if errors
    // keep coming.
    for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) any = true;
    return any;
  }

  int CreateRenderTexture(TPictureIO& picture, int width, int height, int bytesPerPixel, bool bind) override {
    // Non-positive sizes fail before any GL object is made.
    if (width <= 0 || height <= 0) return -1;
    // With the program's renderer the texture is the picture's own page, so that the world can
    // draw the picture like any frame once the model rendered into it.
    if (dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface())) {
      const int texture = picture.CreateRenderTexture(width, height, bytesPerPixel, bind);
      // A failed page leaves the picture released.
      if (texture == -1) picture.Release();
      return texture;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A name of 0 means glGenTextures produced none, reported as -1.
    if (texture == 0) return -1;
    const TGraphicsInterface* renderer = GetGraphicsInterface();
    // The renderer's switch holds 0 (linear) or 1 (nearest), as the renderer itself reads it.
    const bool nearest = renderer && renderer->GetMagnificationFilter() != 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Storage only, no pixel data; this path always makes RGBA and does not use bytesPerPixel.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Mipmapped minification only with bind: nearest picks GL_LINEAR_MIPMAP_NEAREST, otherwise
    // GL_LINEAR_MIPMAP_LINEAR.
    if (bind)
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      nearest ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    else
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    picture.SetSize(width, height);
    if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface()))
      renderer->SetBoundTexture(static_cast<int>(texture));
    return static_cast<int>(texture);
  }

  void DeleteRenderTexture(TPictureIO& picture, int texture) override {
    // A picture with a texture sprite holds its texture as a renderer page, so release goes
    // through the picture and the GL name is not used.
    if (picture.GetTextureSprite()) {
      picture.Release();  // the page and its texture go with the picture's last use
      return;
    }
    // Both -1 and 0 name no texture, so nothing is deleted.
    if (texture <= 0) return;
    const GLuint name = static_cast<GLuint>(texture);
    glDeleteTextures(1, &name);
    // The deleted name may have been the bound one, so the renderer's cached binding is reset to
    // -1.
    if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface())) renderer->SetBoundTexture(-1);
  }

  bool DecodePicture(TPictureIO& picture, const std::wstring& path) override {
    TSprite sprite;
    sprite.SetPath(TUtf8String(path));
    // The picture takes the sprite carrying the path, and ReadPictureFile decodes from it.
    picture = sprite;
    return picture.ReadPictureFile();
  }
};

TRendererModelGraphics g_default;
TModelGraphics* g_installed = nullptr;

}  // namespace

int TModelGraphics::CreateDepthRenderTexture(TPictureIO& picture, int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return -1;
  // The filters of the renderer's switches and the edge clamp, as every render texture has them.
  const TGraphicsInterface* renderer = GetGraphicsInterface();
  // Any nonzero switch value selects nearest filtering, for minification and magnification alike.
  const bool nearestMin = renderer && renderer->GetMinificationFilter();
  const bool nearestMag = renderer && renderer->GetMagnificationFilter();
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearestMin ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearestMag ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Depth storage without data; the new texture is left bound.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
  picture.SetSize(width, height);
  return static_cast<int>(texture);
}

// Forwards to the platform wait cursor; callers pair a true call with a false one.
void TModelGraphics::ShowBusyCursor(bool busy) {
  if (busy)
    BeginWaitCursor();
  else
    EndWaitCursor();
}

TModelGraphics& GetModelGraphics() { return g_installed ? *g_installed : g_default; }

void SetModelGraphics(TModelGraphics* graphics) { g_installed = graphics; }

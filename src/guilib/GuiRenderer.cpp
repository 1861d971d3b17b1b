#include "guilib/GuiRenderer.h"

#include <GL/glew.h>

namespace {

class GlGuiRenderer : public GuiRenderer {
 public:
  void SetScissor(int x, int y, int width, int height) override {
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
  }
  void DisableScissor() override { glDisable(GL_SCISSOR_TEST); }
  void DeleteBuffer(int buffer) override {
    // Buffers exist only once the GL entry points are loaded; without them there is nothing to free.
    if (glDeleteBuffers == nullptr) return;
    GLuint name = static_cast<GLuint>(buffer);
    glDeleteBuffers(1, &name);
  }
};

GuiRenderer* g_installed = nullptr;

// Never destroyed: text-buffer caches of the global root may still free buffers during exit.
GuiRenderer* OpenGLRenderer() {
  static GuiRenderer* renderer = new GlGuiRenderer;
  return renderer;
}

}  // namespace

GuiRenderer* GetGuiRenderer() { return g_installed ? g_installed : OpenGLRenderer(); }

void SetGuiRenderer(GuiRenderer* renderer) { g_installed = renderer; }

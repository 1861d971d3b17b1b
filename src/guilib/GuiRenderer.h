// GuiRenderer: the few drawing-state operations the toolkit needs of the graphics card beyond the
// renderer's primitives: the scissor box that clips a component's drawing, and the release of the
// vertex buffers that text-buffer caches own. The default implementation calls OpenGL on the
// drawing thread; tests install a recording one.
#pragma once

class GuiRenderer {
 public:
  virtual ~GuiRenderer() = default;
  // Clips all further drawing to the box (window pixels, y growing upwards) until DisableScissor.
  virtual void SetScissor(int x, int y, int width, int height) = 0;
  virtual void DisableScissor() = 0;
  // Frees a vertex buffer that a font created for a text-buffer cache.
  virtual void DeleteBuffer(int buffer) = 0;
};

// The renderer the toolkit uses: the one installed with SetGuiRenderer, else the OpenGL one.
GuiRenderer* GetGuiRenderer();
// Installs a renderer (not owned); null goes back to the OpenGL renderer.
void SetGuiRenderer(GuiRenderer* renderer);

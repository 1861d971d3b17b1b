// The fixture of the toolkit tests that draw on a real window (Xvfb, Mesa): a 320 x 200 window
// with the OpenGL renderer, a toolkit font of the Freetype kind, a root container the test fills,
// and the frame the root draws read back as RGB pixels.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "guilib/BaseContainer.h"
#include "guilib/GuiCursor.h"
#include "guilib/GuiFont.h"
#include "guilib/GuiRenderer.h"
#include "kscommon/FreetypeFont.h"
#include "tests/support/TestVideo.h"

class TGuiWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  // Opens the window (with an alpha channel of `alphaBits` when not 0), installs the renderer and
  // the OpenGL toolkit renderer and makes the font, which the test installs where it needs it.
  void OpenWindow(const char* title, int alphaBits = 0) {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (alphaBits != 0) SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alphaBits);
    m_window = SDL_CreateWindow(title, 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, kWidth,
                                                kHeight, kWidth, kHeight);
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(kWidth, kHeight, kWidth, kHeight, viewport));
    SetGraphicsInterface(m_renderer.get());
    SetGuiRenderer(nullptr);
    // The font lives (and frees its glyph texture) while the context does.
    m_font = std::make_unique<TFreetypeFont>();
    m_guiFont = std::make_unique<GuiFreetypeFont>(*m_font);
  }

  // Undoes OpenWindow; the test has taken its font out of service and dropped the root before.
  void CloseWindow() {
    m_guiFont.reset();
    m_font.reset();
    FreeFreetypeDrawBuffers();
    SetGraphicsInterface(nullptr);
    m_renderer.reset();
    SetGLWindow(nullptr);
    GetSdlCursorSystem()->ForgetCursors();
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  // Draws the root on black and reads the frame back into m_px (row 0 at the bottom).
  void DrawRoot() {
    m_renderer->SetClearColor(0);
    m_renderer->BeginScene(true, 0);
    m_root->Draw();
    m_px.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, m_px.data());
    m_renderer->EndScene(false, true);
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  std::unique_ptr<TFreetypeFont> m_font;
  std::unique_ptr<GuiFreetypeFont> m_guiFont;
  std::unique_ptr<BaseContainer> m_root;
  std::vector<uint8_t> m_px;
};

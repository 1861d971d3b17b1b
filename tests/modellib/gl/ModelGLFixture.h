// The window, GL context and renderer that the model GL tests draw with (Xvfb, Mesa llvmpipe),
// and a small off-screen target to read drawn pixels back from.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/Shader.h"
#include "modellib/Shader.h"
#include "tests/support/TestVideo.h"

// The full-target quad of the model passes.
inline const float kQuad[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
inline const float kQuadUV[] = {0, 0, 1, 0, 1, 1, 0, 1};
inline const GLuint kQuadIndices[] = {1, 2, 0, 2, 3, 0};
inline const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline void SetAttribute(Shader& s, const char* name, int size, const float* data) {
  const int location = s.GetAttribLocation(name);
  ASSERT_GE(location, 0) << name;
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, 0, data);
}

inline void SetMatrix(Shader& s, const char* name, const float* m, int count = 1) {
  glUniformMatrix4fv(s.GetUniformLocation(name), count, GL_FALSE, m);
}

// Draws the full-target quad and disables the attribute arrays again.
inline void DrawQuad() {
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
  for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
}

class ModelGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    m_window = SDL_CreateWindow("model test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    const GLenum err = glewInit();
    ASSERT_TRUE(err == GLEW_OK || err == GLEW_ERROR_NO_GLX_DISPLAY);
    m_renderer =
        std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 64, 64, 64, 64);
    // Initialised as the player's renderer is: it deletes the textures of the pictures it releases.
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(64, 64, 64, 64, viewport));
    SetGraphicsInterface(m_renderer.get());
    SetCurrentShaderProgram(-1);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  void TearDown() override {
    if (m_frameBuffer) glDeleteFramebuffers(1, &m_frameBuffer);
    if (m_target) glDeleteTextures(1, &m_target);
    m_renderer.reset();
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  // A size x size RGBA target, bound and cleared to (0, 0, 0, 0).
  void BindTarget(int size) {
    m_size = size;
    glGenTextures(1, &m_target);
    glBindTexture(GL_TEXTURE_2D, m_target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &m_frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, size, size);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // RGBA bytes of the target pixel (x, y), y counted from the bottom row.
  std::vector<int> Pixel(int x, int y) {
    unsigned char p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  GLuint m_target = 0;
  GLuint m_frameBuffer = 0;
  int m_size = 0;
};

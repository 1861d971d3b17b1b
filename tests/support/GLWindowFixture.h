// A window with an OpenGL context (Xvfb, Mesa llvmpipe) and the renderer drawing into it,
// installed as the graphics interface, for the GL tests that draw through the renderer.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/Shader.h"
#include "tests/support/TestVideo.h"

struct TTestGLWindow {
  // Opens a size x size window cleared to black; a failure fails the calling test.
  void Open(const char* title, int size) {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    window = SDL_CreateWindow(title, 0, 0, size, size, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    SetGLWindow(window);
    renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, size, size,
                                              size, size);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(size, size, size, size, viewport));
    SetGraphicsInterface(renderer.get());
    SetCurrentShaderProgram(-1);
    renderer->SetClearColor(0x000000);
  }
  // The renderer goes first, then the context and the window.
  void Close() {
    renderer.reset();
    SetGraphicsInterface(nullptr);
    SetGLWindow(nullptr);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    SDL_Quit();
  }

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<TGraphicsOGL> renderer;
};

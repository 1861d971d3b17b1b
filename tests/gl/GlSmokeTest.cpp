// Proves that the test machine can do what the renderer and the sound system need: an SDL
// window with an OpenGL 2.0 context (GLEW loaded), drawing into a framebuffer object with a
// read-back, and an OpenAL device on the null driver.
#include <GL/glew.h>
#include <SDL.h>
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TestVideo.h"

TEST(GlSmoke, WindowContextFramebufferReadBack) {
  ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  ASSERT_NE(context, nullptr) << SDL_GetError();

  GLenum err = glewInit();
  // Debian's GLEW answers "no GLX display" on an EGL context although every function loaded.
  ASSERT_TRUE(err == GLEW_OK || err == 4) << "glewInit: " << err;
  EXPECT_TRUE(GLEW_VERSION_2_0);
  ASSERT_NE(glGenFramebuffers, nullptr);

  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

  glViewport(0, 0, 32, 16);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A red quad over the left half.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 16, 16);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  std::vector<unsigned char> px(32 * 16 * 4);
  glReadPixels(0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Left half red, right half blue.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  const size_t right = (5 * 32 + 20) * 4;
  EXPECT_EQ(px[right + 0], 0);
  EXPECT_EQ(px[right + 2], 255);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

TEST(GlSmoke, OpenAlNullDevice) {
  ALCdevice* device = alcOpenDevice(nullptr);
  ASSERT_NE(device, nullptr) << "no OpenAL device (ALSOFT_DRIVERS=null expected)";
  ALCcontext* context = alcCreateContext(device, nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(alcMakeContextCurrent(context));
  ALuint source = 0, buffer = 0;
  alGenSources(1, &source);
  alGenBuffers(1, &buffer);
  std::vector<short> samples(4800, 0);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), 48000);
  alSourceQueueBuffers(source, 1, &buffer);
  alSourcePlay(source);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alSourceStop(source);
  alSourceUnqueueBuffers(source, 1, &buffer);
  alDeleteSources(1, &source);
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

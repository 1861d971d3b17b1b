// Every shader text of the renderer compiles and links on Mesa; the GLShader wrapper's caches
// and its current-program bookkeeping.
#include "graphicslib/Shader.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "tests/support/TestVideo.h"

namespace {

class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    m_window = SDL_CreateWindow("shader test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr);
    // glewInit may also return GLEW_ERROR_NO_GLX_DISPLAY; that result is accepted as well, so the
    // tests still run when GLEW finds no GLX display.
    GLenum err = glewInit();
    ASSERT_TRUE(err == GLEW_OK || err == GLEW_ERROR_NO_GLX_DISPLAY);
    // Resets the recorded current program to -1 so that a value left over from an earlier test
    // cannot make Use skip its glUseProgram call.
    SetCurrentShaderProgram(-1);
  }
  // The context is deleted before the window it was made on, and SDL is shut down, so the next
  // SetUp starts again from SDL_Init.
  void TearDown() override {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
};

}  // namespace

// Each program is checked both by Compile's own result and by GL's link and per-shader compile
// status, because Compile can return true for text that does not compile.
TEST_F(ShaderTest, EveryRendererProgramCompilesAndLinks) {
  using namespace ShaderText;
  struct Program {
    const char* name;
    const char* vertex;
    const char* fragment;
  } programs[] = {
      {"sprite", kSpriteVertex, kTexturedFragment},
      {"depth texture", kDepthTextureVertex, kTexturedFragment},
      {"depth mask", kDepthMaskVertex, kWhiteFragment},
      {"solid colour", kPlainVertex, kSolidColorFragment},
      {"vertex colour", kVertexColorVertex, kVertexColorFragment},
      {"particle", kParticleVertex, kParticleFragment},
      {"text with background", kTextVertex, kTextBackgroundFragment},
      {"slide", kSlideVertex, kSlideFragment},
      {"depth sprite", kDepthSpriteVertex, kPlainTextureFragment},
      {"light map", kLightMapVertex, kLightMapFragment},
  };
  for (const auto& p : programs) {
    GLShader shader;
    EXPECT_TRUE(shader.Compile(p.fragment, p.vertex)) << p.name;
    ASSERT_TRUE(shader.IsCompiled()) << p.name;
    GLint linked = 0, vs = 0, fs = 0;
    glGetProgramiv(static_cast<GLuint>(shader.GetProgram()), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << p.name;
    GLuint shaders[2];
    GLsizei count = 0;
    // Both attached shaders are checked against GL_TRUE, so the order in which GL returns them
    // does not matter.
    glGetAttachedShaders(static_cast<GLuint>(shader.GetProgram()), 2, &count, shaders);
    ASSERT_EQ(count, 2) << p.name;
    glGetShaderiv(shaders[0], GL_COMPILE_STATUS, &vs);
    glGetShaderiv(shaders[1], GL_COMPILE_STATUS, &fs);
    EXPECT_EQ(vs, GL_TRUE) << p.name;
    EXPECT_EQ(fs, GL_TRUE) << p.name;
  }
  // The composition relies on "position" at location 0 and "uv" at location 1.
  GLShader sprite;
  sprite.Compile(kTexturedFragment, kSpriteVertex);
  EXPECT_EQ(sprite.GetAttrib("position"), 0);
  EXPECT_EQ(sprite.GetAttrib("uv"), 1);
}

// A GLShader takes one Compile only; a second call returns false and keeps the first program.
TEST_F(ShaderTest, SecondCompileIsRefused) {
  GLShader s;
  ASSERT_TRUE(s.Compile(ShaderText::kSolidColorFragment, ShaderText::kPlainVertex));
  const int program = s.GetProgram();
  EXPECT_FALSE(s.Compile(ShaderText::kWhiteFragment, ShaderText::kPlainVertex));
  EXPECT_EQ(s.GetProgram(), program);
}

// With no fragment text, Compile still succeeds and links the vertex shader on its own; the logged
// error is expected on this path.
TEST_F(ShaderTest, MissingFragmentTextLinksTheVertexShaderAlone) {
  TLogCapture cap;
  GLShader s;
  EXPECT_TRUE(s.Compile(nullptr, ShaderText::kPlainVertex));
  EXPECT_TRUE(s.IsCompiled());
  EXPECT_TRUE(cap.Contains(kLogError, "printlog: Not a shader or a program"));
}

// Text that is not GLSL still yields true from Compile; the compiler's message shows up only as an
// info record starting with "log: ".
TEST_F(ShaderTest, BrokenTextIsLoggedButStillCompiled) {
  TLogCapture cap;
  GLShader s;
  EXPECT_TRUE(s.Compile("void main() { this is not glsl }", ShaderText::kPlainVertex));
  EXPECT_TRUE(s.IsCompiled());
  EXPECT_TRUE(cap.Contains(kLogInfo, "log: "));
}

TEST_F(ShaderTest, MissingUniformIsLoggedOnceAndSettersDoNothing) {
  GLShader s;
  s.Compile(ShaderText::kSolidColorFragment, ShaderText::kPlainVertex);
  s.Use();
  // Capture starts after Use, so only the records from the lookups and the setter are counted.
  TLogCapture cap;
  EXPECT_EQ(s.GetUniform("nosuch"), -1);
  EXPECT_EQ(s.GetUniform("nosuch"), -1);
  s.SetUniform4f("nosuch", 1, 2, 3, 4);
  size_t count = 0;
  for (const auto& r : cap.Records()) count += r.message == "no uniform nosuch in shader" ? 1 : 0;
  // The two lookups and the setter together log the missing name once, and setting through
  // location -1 raises no GL error.
  EXPECT_EQ(count, 1u);
  EXPECT_GE(s.GetUniform("color"), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Use compares against the recorded current program, not GL's actual binding, so a program
// switched directly with glUseProgram goes unnoticed.
TEST_F(ShaderTest, UseSkipsTheSwitchWhenTheProgramIsCurrent) {
  GLShader a, b;
  a.Compile(ShaderText::kSolidColorFragment, ShaderText::kPlainVertex);
  b.Compile(ShaderText::kWhiteFragment, ShaderText::kPlainVertex);
  a.Use();
  EXPECT_EQ(GetCurrentShaderProgram(), a.GetProgram());
  glUseProgram(static_cast<GLuint>(b.GetProgram()));  // changed behind the bookkeeping
  a.Use();                                              // skipped: a counts as current
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, b.GetProgram());
  // Once the record says b is current, a no longer matches, and Use really switches to a.
  SetCurrentShaderProgram(b.GetProgram());
  a.Use();
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, a.GetProgram());
}

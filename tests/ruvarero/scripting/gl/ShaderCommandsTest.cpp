// The shader commands and the graphics module on a real renderer under Xvfb: user shader numbers,
// configuration 1 after the first composed frame, uniforms read back from the program, a
// configuration-0 pass that paints the game area, a shader set on a script sprite, and script
// sprites loaded from a file and from memory drawn at their position by the per-frame draw chunk,
// texts with the selected font, and the demo game's vignette script.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/ShaderPasses.h"
#include "kscommon/FontManager.h"
#include "kscommon/scripting/LuaBindings.h"
#include "kscommon/scripting/kesLua.h"
#include "ruvarero/scripting/LuaGraphics.h"
#include "ruvarero/scripting/playercommands.h"
#include "tests/kscommon/FontTestSupport.h"
#include "tests/support/LuaEval.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestVideo.h"
#include "tests/support/WorldHarness.h"

namespace {

struct TPixel {
  int r, g, b;
  bool operator==(const TPixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TPixel& p) { return os << "(" << p.r << "," << p.g << "," << p.b << ")"; }

const TPixel kBackground{0, 0, 255};  // clear colour 0xFF0000
const TPixel kRed{255, 0, 0};
const TPixel kGreen{0, 255, 0};

constexpr const char* kVertex = R"(
attribute vec2 position;
attribute vec2 uv;
uniform mat4 mvp_mat;
varying vec2 texCoord;
void main() {
  texCoord = uv;
  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);
})";

constexpr const char* kRedFragment = R"(
uniform sampler2D composite;
varying vec2 texCoord;
void main() {
  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0) + 0.0 * texture2D(composite, texCoord);
})";

// Every uniform kind of shaderUniform, each one used so that the linker keeps it.
constexpr const char* kUniformFragment = R"(
uniform int count;
uniform float level;
uniform vec2 pair;
uniform vec3 triple;
uniform vec4 quad;
uniform mat3 rot;
uniform mat4 full;
void main() {
  gl_FragColor = vec4(float(count) * level, pair.x + triple.y, quad.z + rot[1][1], full[3][2]);
})";

class ShaderCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetShaderPassTables().Clear();
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("shader commands", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    g = std::make_unique<TGraphicsOGL>(nullptr, true, true, 64 * 1024, 1, 64, false, false, false, true, kWidth,
                                       kHeight, kWidth, kHeight);
    SetGraphicsInterface(g.get());
    TRect viewport;
    ASSERT_TRUE(g->Init(kWidth, kHeight, kWidth, kHeight, viewport));
    g->SetTextureFilters(1, 1);
    g->SetClearColor(0xFF0000);
    m_control.ResetArea(kWidth, kHeight);
    m_control.MakeCurrent();
    PlayerScriptingInit(&world.database, L"", L"", L"");
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L) {
      EXPECT_EQ(lua_gettop(L), 0);
      PlayerScriptingClose();
    }
    g.reset();
    GetShaderPassTables().Clear();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }
  std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }

  // One frame as the frame paint makes it: the scene layer, then the script draw chunk, then the
  // composition; the window's pixels read back before the present.
  std::vector<uint8_t> Frame() {
    g->BeginScene(true, 0);
    RunGraphicsDrawChunk();
    g->EndScene(false, true);
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    g->Present();
    return px;
  }
  TPixel At(const std::vector<uint8_t>& px, int x, int y) const {
    const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
  }
  // A 4 x 4 green PNG file with a faint checker in blue (a picture of one colour would be trimmed
  // away to its corner colour); its path. The even pixels are exactly kGreen.
  std::string GreenPng() {
    TPictureIO picture;
    picture.SetSize(4, 4);
    EXPECT_TRUE(picture.InitMemory(true));
    for (int y = 0; y < 4; ++y) {
      uint8_t* p = picture.GetRow(y);
      for (int x = 0; x < 4; ++x) p = picture.WritePixel(p, 0, 255, static_cast<uint8_t>((x + y) % 2 * 30), 255);
    }
    picture.SetHasAlpha(true);
    const std::string path = m_temp.File("green.png");
    EXPECT_TRUE(picture.WriteFile(path, false));
    return path;
  }
  int UniformInt(int program, const char* name) {
    GLint value = -1;
    glGetUniformiv(static_cast<GLuint>(program), glGetUniformLocation(static_cast<GLuint>(program), name), &value);
    return value;
  }
  std::vector<float> UniformFloats(int program, const char* name, int count) {
    std::vector<float> values(16, -1.0f);
    glGetUniformfv(static_cast<GLuint>(program), glGetUniformLocation(static_cast<GLuint>(program), name),
                   values.data());
    values.resize(static_cast<size_t>(count));
    return values;
  }
  std::string Compile(const char* fragment) {
    lua_pushstring(L, kVertex);
    lua_setglobal(L, "vsh");
    lua_pushstring(L, fragment);
    lua_setglobal(L, "fsh");
    return Eval("return shaderCompile(vsh, fsh)");
  }

  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  std::unique_ptr<TGraphicsOGL> g;
  TPaintControl m_control;
  TWorldHarness world;
  TTempDir m_temp;
  TLogCapture log{kLogInfo};
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  lua_State* L = nullptr;
};

}  // namespace

TEST_F(ShaderCommandsTest, ShadersAreNumberedAndSetsFollowTheFirstFrame) {
  EXPECT_EQ(Compile(kRedFragment), "1");
  EXPECT_EQ(Compile("void main() { this is not glsl }"), "2");  // numbered all the same
  ASSERT_EQ(GetShaderPassTables().shaders.size(), 2u);
  EXPECT_TRUE(log.Contains(kLogInfo, "log: "));

  log.Clear();
  EXPECT_NE(Eval("shaderSetOptions({{shader=1}}, 1)").find("Failed to execute command shaderSetOptions"),
            std::string::npos);
  EXPECT_TRUE(log.Contains(kLogError, "invalid pass number 1")) << log.Dump();
  const std::vector<uint8_t> first = Frame();
  EXPECT_EQ(At(first, 80, 60), kBackground);  // the default pass copies the scene
  ASSERT_EQ(GetShaderPassTables().passLists.size(), 1u);
  EXPECT_EQ(Eval("shaderSetOptions({{shader=1, comp_src=4}}, 1) return 'ok'"), "ok");
  ASSERT_EQ(GetShaderPassTables().passLists.size(), 2u);
  EXPECT_EQ(GetShaderPassTables().passLists[1].front().shader, 1);
  EXPECT_EQ(GetShaderPassTables().passLists[1].front().blendSource, GL_SRC_ALPHA);
}

TEST_F(ShaderCommandsTest, UniformsReachTheProgram) {
  ASSERT_EQ(Compile(kUniformFragment), "1");
  const int program = GetShaderPassTables().shaders.front()->GetProgram();
  EXPECT_EQ(Eval("shaderUniform(1, '_i_count', 3.7) return 'ok'"), "ok");
  EXPECT_EQ(UniformInt(program, "count"), 3);
  EXPECT_EQ(Eval("shaderUniform(1, '_i_count', -2.9) return 'ok'"), "ok");
  EXPECT_EQ(UniformInt(program, "count"), -2);
  Eval("shaderUniform(1, 'level', 0.25)");
  EXPECT_EQ(UniformFloats(program, "level", 1), (std::vector<float>{0.25f}));
  Eval("shaderUniform(1, 'pair', {1, 2}) shaderUniform(1, 'triple', {3, 4, 5}) shaderUniform(1, 'quad', {6, 7, 8, 9})");
  EXPECT_EQ(UniformFloats(program, "pair", 2), (std::vector<float>{1, 2}));
  EXPECT_EQ(UniformFloats(program, "triple", 3), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(UniformFloats(program, "quad", 4), (std::vector<float>{6, 7, 8, 9}));
  Eval("shaderUniform(1, 'rot', {1,2,3,4,5,6,7,8,9})");
  EXPECT_EQ(UniformFloats(program, "rot", 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Eval("shaderUniform(1, 'full', {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16})");
  EXPECT_EQ(UniformFloats(program, "full", 16)[14], 15.0f);
  // Five numbers fit no uniform: nothing changes, and the command succeeds.
  EXPECT_EQ(Eval("shaderUniform(1, 'quad', {1, 1, 1, 1, 1}) return 'ok'"), "ok");
  EXPECT_EQ(UniformFloats(program, "quad", 4), (std::vector<float>{6, 7, 8, 9}));
  // A string without the picture prefix does nothing; a missing uniform is skipped.
  EXPECT_EQ(Eval("shaderUniform(1, 'quad', 'text') shaderUniform(1, 'absent', 1) return 'ok'"), "ok");
  EXPECT_TRUE(log.Contains(kLogInfo, "no uniform absent in shader"));
  // A boolean or a point is not a uniform value.
  EXPECT_NE(Eval("shaderUniform(1, 'level', true)").find("Failed to execute command shaderUniform"),
            std::string::npos);
  EXPECT_NE(Eval("shaderUniform(1, 'pair', {x=1, y=2})").find("Failed to execute command shaderUniform"),
            std::string::npos);
  EXPECT_EQ(UniformFloats(program, "level", 1), (std::vector<float>{0.25f}));
  // The shader stays current after the command.
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderCommandsTest, PictureUniformBindsTheFileToTheSampler) {
  const std::string path = GreenPng();
  ASSERT_EQ(Compile(R"(
uniform sampler2D composite;
uniform sampler2D overlay;
varying vec2 texCoord;
void main() {
  gl_FragColor = texture2D(overlay, texCoord) + texture2D(composite, texCoord);
})"),
            "1");
  lua_pushstring(L, path.c_str());
  lua_setglobal(L, "picturePath");
  EXPECT_EQ(Eval("shaderUniform(1, '_t_overlay', 'kespath:' .. picturePath) shaderSetOptions({{shader=1}}) "
                 "return 'ok'"),
            "ok");
  GLShader& shader = *GetShaderPassTables().shaders.front();
  EXPECT_EQ(shader.GetTextureInputCount(), 1);
  // A second picture for the same sampler replaces the first.
  EXPECT_EQ(Eval("shaderUniform(1, '_t_overlay', picturePath) return 'ok'"), "ok");
  EXPECT_EQ(shader.GetTextureInputCount(), 1);
  Frame();
  // The composition binds the picture's texture on the unit after the scene picture's.
  EXPECT_EQ(UniformInt(shader.GetProgram(), "overlay"), 1);
  EXPECT_EQ(UniformInt(shader.GetProgram(), "composite"), 0);
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_NE(bound, 0);
}

TEST_F(ShaderCommandsTest, ScreenPassWithAUserShaderPaintsTheGameArea) {
  ASSERT_EQ(Compile(kRedFragment), "1");
  EXPECT_EQ(At(Frame(), 80, 60), kBackground);
  ASSERT_EQ(Eval("shaderSetOptions({{shader=1}}) return 'ok'"), "ok");
  const std::vector<uint8_t> px = Frame();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {80, 60}, {159, 119}})
    EXPECT_EQ(At(px, x, y), kRed) << x << "," << y;
  // Back to the plain copy.
  ASSERT_EQ(Eval("shaderSetOptions({{shader=0, comp_src=4, comp_dst=5}}) return 'ok'"), "ok");
  EXPECT_EQ(At(Frame(), 80, 60), kBackground);
}

TEST_F(ShaderCommandsTest, RenderBuffersFeedLaterPasses) {
  ASSERT_EQ(Compile(kRedFragment), "1");
  // The red pass writes render buffer 1; the plain second pass copies buffer 1 onto the window.
  ASSERT_EQ(Eval("shaderSetOptions({renderbuffers=9, {shader=1, target=1}, {source=1}}) return 'ok'"), "ok");
  EXPECT_EQ(GetShaderPassTables().renderTargetCount, 8);
  EXPECT_EQ(At(Frame(), 80, 60), kRed);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderCommandsTest, ScriptSpritesDrawAtTheirPosition) {
  const std::string path = GreenPng();
  lua_pushstring(L, path.c_str());
  lua_setglobal(L, "picturePath");
  ASSERT_EQ(Eval("fromFile = graphics.loadFromFile(picturePath) return type(fromFile)"), "userdata");
  ASSERT_EQ(Eval("local f = io.open(picturePath, 'rb') local bytes = f:read('*a') f:close() "
                 "fromMemory = graphics.loadMemoryPNG(bytes) broken = graphics.loadMemoryPNG('xyz') return 'ok'"),
            "ok");
  Eval("fromFile.position = {x = 10, y = 20} fromMemory.position = {x = 100, y = 50} broken.position = {x = 60, y = 60}"
       " graphics.setDrawFunc('graphics.drawSprite(fromFile) graphics.drawSprite(fromMemory) "
       "graphics.drawSprite(broken)')");
  const std::vector<uint8_t> px = Frame();
  EXPECT_EQ(At(px, 10, 20), kGreen);
  EXPECT_EQ(At(px, 13, 23), kGreen);
  EXPECT_EQ(At(px, 9, 20), kBackground);
  EXPECT_EQ(At(px, 10, 19), kBackground);
  EXPECT_EQ(At(px, 14, 23), kBackground);
  EXPECT_EQ(At(px, 100, 50), kGreen);
  EXPECT_EQ(At(px, 103, 53), kGreen);
  // The broken bytes gave an empty sprite: nothing around its position.
  for (int y = 56; y < 68; ++y)
    for (int x = 56; x < 68; ++x) ASSERT_EQ(At(px, x, y), kBackground) << x << "," << y;
  // Two memory pictures keep their own textures.
  ASSERT_EQ(Eval("other = graphics.loadMemoryPNG(io.open(picturePath, 'rb'):read('*a')) "
                 "other.position = {x = 30, y = 30} graphics.setDrawFunc('graphics.drawSprite(other)') return 'ok'"),
            "ok");
  EXPECT_EQ(At(Frame(), 31, 31), kGreen);
  Eval("graphics.setDrawFunc('') fromFile, fromMemory, broken, other = nil collectgarbage()");
}

TEST_F(ShaderCommandsTest, SpriteShaderSetDrawsWithItsPassShader) {
  ASSERT_EQ(Compile(R"(
uniform sampler2D texel;
varying vec2 texCoord;
void main() {
  gl_FragColor = vec4(1.0, 0.0, 0.0, texture2D(texel, texCoord).a);
})"),
            "1");
  Frame();  // configuration 0 exists from here on
  ASSERT_EQ(Eval("shaderSetOptions({{shader=1, comp_src=4, comp_dst=5}}, 1) return 'ok'"), "ok");
  const std::string path = GreenPng();
  lua_pushstring(L, path.c_str());
  lua_setglobal(L, "picturePath");
  Eval("s = graphics.loadFromFile(picturePath) s.position = {x = 40, y = 40} s.shaderSet = 1.9 "
       "graphics.setDrawFunc('graphics.drawSprite(s)')");
  std::vector<uint8_t> px = Frame();
  EXPECT_EQ(At(px, 41, 41), kRed);
  Eval("s.shaderSet = 0");
  px = Frame();
  EXPECT_EQ(At(px, 41, 41), kGreen);
  Eval("graphics.setDrawFunc('') s = nil collectgarbage()");
}

TEST_F(ShaderCommandsTest, DrawFontWritesWithTheSelectedFont) {
  fonttest::TFontDatabase fonts;
  const TKesObjRef font = fonts.NewTrueTypeFont("Script", fonttest::DejaVuSansFile(), 24.0f);
  const TKesObjRef unloaded = fonts.NewFont("Unloaded");
  TFontManager manager;
  manager.LoadFonts(std::vector<TKesObjRef>{font});
  world.control.fonts = &manager;
  LuaPushObjectRef(L, font);
  lua_setglobal(L, "scriptFont");
  LuaPushObjectRef(L, unloaded);
  lua_setglobal(L, "otherFont");
  auto inked = [&](const std::vector<uint8_t>& px) {
    int count = 0;
    for (int y = 10; y < 70; ++y)
      for (int x = 10; x < 120; ++x) count += At(px, x, y) == kBackground ? 0 : 1;
    return count;
  };
  // A font object that the manager does not have leaves no font current: nothing is drawn.
  Eval("graphics.font = otherFont graphics.setDrawFunc('graphics.drawFont(\"HHH\", 20, 30)')");
  EXPECT_EQ(inked(Frame()), 0);
  Eval("graphics.font = scriptFont");
  EXPECT_GT(inked(Frame()), 20);
  Eval("graphics.setDrawFunc('graphics.drawFont(\"\", 20, 30)')");
  EXPECT_EQ(inked(Frame()), 0);
  Eval("graphics.setDrawFunc('')");
  world.control.fonts = nullptr;
}

TEST_F(ShaderCommandsTest, DemoVignetteLinksAndDarkensTheCorners) {
  // The event-handler command is stood in for: the script only registers its handler name.
  Eval("registered = {} function registerEventHandler(kind, name) registered[#registered + 1] = kind .. ' ' .. name end");
  const std::string script = TestDataPath("../../games/demo/vignette.lua");
  ASSERT_EQ(luaL_dofile(L, script.c_str()), 0) << lua_tostring(L, -1);
  lua_settop(L, 0);
  EXPECT_EQ(Eval("return tavernVignette"), "1");
  EXPECT_EQ(Eval("return registered[1]"), "mainLoop updateTavernVignette");
  GLint linked = 0;
  glGetProgramiv(static_cast<GLuint>(GetShaderPassTables().shaders.front()->GetProgram()), GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  // Outside the Tavern the handler leaves the plain screen pass, and its state is the script's own
  // (a local: savegames keep globals, not the renderer's composition).
  EXPECT_EQ(Eval("updateTavernVignette() return tostring(tavernVignetteShown)"), "nil");
  g->SetClearColor(0xFFFFFF);
  EXPECT_EQ(At(Frame(), 0, 0), (TPixel{255, 255, 255}));
  ASSERT_EQ(Eval("shaderSetOptions({{shader = tavernVignette}}) return 'ok'"), "ok");
  const std::vector<uint8_t> px = Frame();
  EXPECT_GT(At(px, 80, 60).r, 240);
  EXPECT_LT(At(px, 0, 0).r, 140);
  EXPECT_LT(At(px, 159, 119).g, 140);
}

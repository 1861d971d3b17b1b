// The shader commands' shared state without a window: shader-set configurations from
// shaderSetOptions (options, blend codes, render-buffer limit, malformed entries), shaderUniform
// without a matching shader, and the graphics module's fields, matrices and sprites.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/ShaderPasses.h"
#include "kscommon/CFont.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/kesLua.h"
#include "ruvarero/scripting/LuaGraphics.h"
#include "ruvarero/scripting/ShaderCommands.h"
#include "ruvarero/scripting/playercommands.h"
#include "tests/support/LuaEval.h"
#include "tests/support/WorldHarness.h"

namespace {

// Every test starts and ends with empty shader-pass tables and a freshly initialised scripting
// state, and no window or OpenGL context is made. The tables are process-wide, so clearing them on
// both sides keeps one test's configurations out of the next test's size checks.
class ShaderOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetShaderPassTables().Clear();
    PlayerScriptingInit(&world.database, L"", L"", L"");
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    // Every Eval and every direct C call in a test must leave the Lua stack as it found it, so a
    // leftover value shows up here as a failure of that test.
    EXPECT_EQ(lua_gettop(L), 0) << "the engine's stack must stay balanced";
    PlayerScriptingClose();
    GetShaderPassTables().Clear();
  }
  std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }
  // Configuration 0 as the renderer makes it at the end of its first frame.
  void MakeScreenConfiguration() { GetShaderPassTables().passLists.push_back({TShaderPass{}}); }
  // at() throws for an id that was never made, so a missing configuration fails the test instead
  // of reading past the vector.
  const std::vector<TShaderPass>& Configuration(size_t id) { return GetShaderPassTables().passLists.at(id); }

  TWorldHarness world;
  TLogCapture log{kLogInfo};
  lua_State* L = nullptr;
};

}  // namespace

TEST_F(ShaderOptionsTest, CommandsAndModuleArePredefinedGlobals) {
  for (const char* name : {"shaderCompile", "shaderSetOptions", "shaderUniform"}) {
    EXPECT_EQ(Eval(std::string("return type(") + name + ")"), "function") << name;
    EXPECT_TRUE(LuaIsPredefinedGlobal(FromUtf8(name))) << name;
    EXPECT_NE(FindCommandSyntax(FromUtf8(name)), nullptr) << name;
  }
  // The registered syntax is checked as well as the globals: shaderSetOptions takes a raw table
  // first, and shaderUniform takes a value of any type third.
  EXPECT_EQ(FindCommandSyntax(L"shaderSetOptions")->GetVersion(), L"4.0.2");
  EXPECT_EQ(FindCommandSyntax(L"shaderSetOptions")->GetArgType(0), eArgRawTable);
  EXPECT_EQ(FindCommandSyntax(L"shaderUniform")->GetArgType(2), eArgVariant);
  EXPECT_EQ(Eval("return type(graphics)"), "table");
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"graphics"));
}

// An id is accepted only if it replaces an existing configuration or appends the next one. With
// none made, id 1 is refused; once 0 exists, 1 appends; with two made, 3 is refused because it
// would skip 2.
TEST_F(ShaderOptionsTest, FirstConfigurationIsTheNextFreeNumberOnly) {
  log.Clear();
  EXPECT_NE(Eval("shaderSetOptions({{shader=1}}, 1)").find("Failed to execute command shaderSetOptions"),
            std::string::npos);
  EXPECT_TRUE(log.Contains(kLogError, "invalid pass number 1")) << log.Dump();
  EXPECT_TRUE(GetShaderPassTables().passLists.empty());
  // Configuration 0 may be made by the script itself; a negative id counts as 0.
  EXPECT_EQ(Eval("shaderSetOptions({{target=0}}, -4) return 'ok'"), "ok");
  ASSERT_EQ(GetShaderPassTables().passLists.size(), 1u);
  EXPECT_EQ(Eval("shaderSetOptions({{shader=1},{shader=2}}, 1) return 'ok'"), "ok");
  ASSERT_EQ(GetShaderPassTables().passLists.size(), 2u);
  EXPECT_EQ(Configuration(1).size(), 2u);
  // Two configurations exist here, so 2 would append, but 3 leaves a gap and is refused even with
  // an empty pass list.
  EXPECT_NE(Eval("shaderSetOptions({}, 3)").find("Failed to execute"), std::string::npos);
  EXPECT_TRUE(log.Contains(kLogError, "invalid pass number 3"));
  // A later call for the same id replaces the configuration.
  EXPECT_EQ(Eval("shaderSetOptions({{shader=5}}, 1) return 'ok'"), "ok");
  ASSERT_EQ(Configuration(1).size(), 1u);
  EXPECT_EQ(Configuration(1)[0].shader, 5);
}

TEST_F(ShaderOptionsTest, PassOptionsStartFromTheCommandDefaults) {
  MakeScreenConfiguration();
  ASSERT_EQ(Eval("shaderSetOptions({{}, {shader=2.9, source=-1.5, target=3.99, downsize=0.25, clear=0.7}}, 1) "
                 "return 'ok'"),
            "ok");
  const std::vector<TShaderPass>& passes = Configuration(1);
  ASSERT_EQ(passes.size(), 2u);
  const TShaderPass& plain = passes[0];
  EXPECT_EQ(plain.source, 0);
  EXPECT_EQ(plain.target, 0);
  EXPECT_EQ(plain.shader, 0);
  EXPECT_FLOAT_EQ(plain.downsize, 1.0f);
  EXPECT_EQ(plain.blendSource, GL_ONE);
  EXPECT_EQ(plain.blendDestination, GL_ZERO);
  EXPECT_EQ(plain.clear, 1);
  const TShaderPass& set = passes[1];
  EXPECT_EQ(set.shader, 2);
  EXPECT_EQ(set.source, -1);
  EXPECT_EQ(set.target, 3);
  EXPECT_FLOAT_EQ(set.downsize, 0.25f);
  EXPECT_EQ(set.clear, 0);
}

// Codes 0 to 10 select the factors in this order, and a fraction is truncated, so 4.8 acts as 4.
// Codes outside that range, here 11 and -3, fall back to GL_ONE for both source and destination.
TEST_F(ShaderOptionsTest, BlendCodesMapToTheirFactors) {
  const struct {
    double code;
    int factor;
  } cases[] = {{0, GL_ZERO},
               {1, GL_ONE},
               {2, GL_SRC_COLOR},
               {3, GL_ONE_MINUS_SRC_COLOR},
               {4, GL_SRC_ALPHA},
               {4.8, GL_SRC_ALPHA},
               {5, GL_ONE_MINUS_SRC_ALPHA},
               {6, GL_DST_ALPHA},
               {7, GL_ONE_MINUS_DST_ALPHA},
               {8, GL_DST_COLOR},
               {9, GL_ONE_MINUS_DST_COLOR},
               {10, GL_SRC_ALPHA_SATURATE},
               {11, GL_ONE},
               {-3, GL_ONE}};
  MakeScreenConfiguration();
  for (const auto& c : cases) {
    // std::to_string writes six decimals, for example "4.800000" or "-3.000000", which Lua still
    // reads as the intended number.
    const std::string code = std::to_string(c.code);
    // Each case replaces configuration 1, so it always holds exactly the one pass just set.
    ASSERT_EQ(Eval("shaderSetOptions({{comp_src=" + code + ", comp_dst=" + code + "}}, 1) return 'ok'"), "ok");
    ASSERT_EQ(Configuration(1).size(), 1u);
    EXPECT_EQ(Configuration(1)[0].blendSource, c.factor) << c.code;
    EXPECT_EQ(Configuration(1)[0].blendDestination, c.factor) << c.code;
  }
}

// The value is truncated and then clamped to 0..8, with an error logged only when clamping
// happens: 9 and 1000 become 8, -2 becomes 0, and 3.7 becomes 3 silently. The command still
// succeeds when it clamps.
TEST_F(ShaderOptionsTest, RenderBufferCountIsLimitedToEight) {
  const struct {
    const char* value;
    int count;
    bool error;
  } cases[] = {{"2", 2, false}, {"8", 8, false}, {"0", 0, false}, {"9", 8, true}, {"1000", 8, true}, {"-2", 0, true},
               {"3.7", 3, false}};
  for (const auto& c : cases) {
    log.Clear();
    // No id argument is passed; the table holds only the top-level renderbuffers entry, so only
    // renderTargetCount is checked.
    ASSERT_EQ(Eval(std::string("shaderSetOptions({renderbuffers=") + c.value + "}) return 'ok'"), "ok");
    EXPECT_EQ(GetShaderPassTables().renderTargetCount, c.count) << c.value;
    EXPECT_EQ(log.Contains(kLogError, "renderbuffers"), c.error) << c.value << "\n" << log.Dump();
  }
  // transition is truncated like the other numbers: 2.5 stores 2.
  ASSERT_EQ(Eval("shaderSetOptions({transition=2.5}) return 'ok'"), "ok");
  EXPECT_EQ(GetShaderPassTables().transitionShader, 2);
}

// Bad entries are logged one by one and the command still succeeds. Each pass table is appended
// even when some of its options are refused, and the unknown top-level name blur=3 produces no log
// line.
TEST_F(ShaderOptionsTest, MalformedEntriesAreLoggedAndSkipped) {
  MakeScreenConfiguration();
  log.Clear();
  // A number key without a pass table, an unknown pass option, a pass entry that is not
  // string = number, a string-valued top-level entry, and an unknown top-level name (silent).
  ASSERT_EQ(Eval("shaderSetOptions({5, 'x', {shader=1, blur=2, [3]=4, clear='no'}, mode='fast', blur=3, "
                 "{shader=2}}, 1) return 'ok'"),
            "ok");
  const std::vector<TShaderPass>& passes = Configuration(1);
  ASSERT_EQ(passes.size(), 2u);  // the two tables, each appended despite refused options
  EXPECT_EQ(passes[0].shader, 1);
  // clear='no' is refused as a format error, so this pass keeps the default clear of 1.
  EXPECT_EQ(passes[0].clear, 1);
  EXPECT_EQ(passes[1].shader, 2);
  EXPECT_TRUE(log.Contains(kLogError, "ShaderSetOptions: blur option not recognized")) << log.Dump();
  size_t formatErrors = 0;
  for (const auto& r : log.Records()) {
    formatErrors += r.message == "ShaderSetOptions: An option has not the format string=integer" ? 1 : 0;
    // Every record captured here must come from the command itself, so the wrapper logs nothing
    // extra for these entries.
    EXPECT_EQ(r.function, "CmdShaderSetOptions::Do") << r.message;
  }
  // 5, 'x', [3]=4, clear='no', mode='fast'.
  EXPECT_EQ(formatErrors, 5u) << log.Dump();
  // No renderbuffers entry was given, so the count stays at its cleared value of 0.
  EXPECT_EQ(GetShaderPassTables().renderTargetCount, 0);
}

// These calls are refused before the command runs: a number where the table belongs, no arguments
// at all, a missing third argument, and one source string where shaderCompile takes two.
TEST_F(ShaderOptionsTest, ArgumentsAreCheckedAgainstTheSyntax) {
  EXPECT_NE(Eval("shaderSetOptions(3)").find("Invalid syntax for command shaderSetOptions"), std::string::npos);
  EXPECT_NE(Eval("shaderSetOptions()").find("Invalid syntax for command shaderSetOptions"), std::string::npos);
  EXPECT_NE(Eval("shaderUniform(1, 'x')").find("Invalid syntax for command shaderUniform"), std::string::npos);
  EXPECT_NE(Eval("return shaderCompile('v')").find("Invalid syntax for command shaderCompile"), std::string::npos);
}

// No shader was ever compiled here, so ids 1, 0 and -1 all miss. Even a boolean value, which fails
// against a real shader in the OpenGL tests, passes silently, so the missing shader ends the
// command before the value is checked.
TEST_F(ShaderOptionsTest, UniformForAMissingShaderDoesNothing) {
  for (const char* chunk : {"shaderUniform(1, 'x', 2)", "shaderUniform(0, 'x', true)", "shaderUniform(-1, 'x', {1,2})"})
    EXPECT_EQ(Eval(std::string(chunk) + " return 'ok'"), "ok") << chunk;
}

// With no OpenGL context the command fails and logs an error, and no shader number is used up,
// because the list stays empty.
TEST_F(ShaderOptionsTest, CompileWithoutAContextFailsCleanly) {
  log.Clear();
  EXPECT_NE(Eval("return shaderCompile('void main(){}', 'void main(){}')").find("Failed to execute command shaderCompile"),
            std::string::npos);
  EXPECT_TRUE(log.Contains(kLogError, "no OpenGL context"));
  EXPECT_TRUE(GetShaderPassTables().shaders.empty());
}

// ---- the graphics module ----

TEST_F(ShaderOptionsTest, MatricesAreStoredButNeverReadBack) {
  // GetGraphicsModuleMatrix fills this buffer only when the stored matrix has nine floats.
  float m[9];
  // Assignment goes through the module's __newindex, which stores the values outside the table, so
  // reading the field back gives nil.
  ASSERT_EQ(Eval("graphics.matrix1 = {1,0,0, 0,1,0, 0,0,1} return graphics.matrix1"), "nil");
  EXPECT_EQ(GetScriptWorldTransform(), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_TRUE(GetGraphicsModuleMatrix("matrix1", m));
  // Conversion stops at the first value that is not a number: {1, 2, 'a', 4} stores {1, 2}. The
  // matrix then has two floats, not nine, so the getter reports false.
  ASSERT_EQ(Eval("graphics.matrix1 = {1, 2, 'a', 4} return graphics.matrix1"), "nil");
  EXPECT_EQ(GetScriptWorldTransform(), (std::vector<float>{1, 2}));
  EXPECT_FALSE(GetGraphicsModuleMatrix("matrix1", m));
  // An empty table clears the stored transform.
  Eval("graphics.matrix1 = {}");
  EXPECT_TRUE(GetScriptWorldTransform().empty());

  Eval("graphics.textMatrix = {1,0,0, 0,1,0, 30,5,1}");
  EXPECT_EQ(GetTextMatrix().size(), 9u);
  Eval("graphics.invMatrix1 = {2,0,0, 0,2,0, 0,0,1}");
  ASSERT_TRUE(GetGraphicsModuleMatrix("invMatrix1", m));
  EXPECT_FLOAT_EQ(m[0], 2.0f);
  // Three numbers are stored but are not a 3 x 3 matrix, so the getter refuses matrix2. matrix3
  // was never assigned.
  Eval("graphics.matrix2 = {1,2,3}");
  EXPECT_FALSE(GetGraphicsModuleMatrix("matrix2", m));
  EXPECT_FALSE(GetGraphicsModuleMatrix("matrix3", m));
  // A value that is not a table, and any other name, are ignored; nothing lands in the table.
  Eval("graphics.invMatrix1 = 5 graphics.other = {1}");
  EXPECT_TRUE(GetGraphicsModuleMatrix("invMatrix1", m));
  EXPECT_EQ(Eval("return rawget(graphics, 'other')"), "nil");
  EXPECT_EQ(Eval("return graphics.font"), "nil");
  EXPECT_EQ(Eval("return type(graphics.drawSprite)"), "function");
  EXPECT_EQ(Eval("return type(graphics.__newindex)"), "function");
  EXPECT_EQ(Eval("return graphics[1]"), "nil");
  // The scripting shutdown forgets them all.
  PlayerScriptingClose();
  EXPECT_TRUE(GetScriptWorldTransform().empty());
  EXPECT_TRUE(GetTextMatrix().empty());
  EXPECT_FALSE(GetGraphicsModuleMatrix("invMatrix1", m));
  // The state is opened again so that TearDown's stack check and close run on a live state. L is
  // reloaded because the new state may not be the old pointer.
  PlayerScriptingInit(&world.database, L"", L"", L"");
  L = LuaGetState();
}

// The renderer draws with a copy of matrix1 that each assignment and the shutdown hand it.
TEST_F(ShaderOptionsTest, TheRendererGetsMatrix1AsItsWorldTransform) {
  TRecordingRenderer renderer;
  Eval("graphics.matrix1 = {1,0,0, 0,1,0, 50,30,1}");
  // Each assignment to matrix1 is passed on to the renderer at once, not at the next frame.
  EXPECT_EQ(renderer.GetWorldTransform(), (std::vector<float>{1, 0, 0, 0, 1, 0, 50, 30, 1}));
  Eval("graphics.matrix1 = {1, 2, 'a', 4}");
  EXPECT_EQ(renderer.GetWorldTransform(), (std::vector<float>{1, 2}));
  Eval("graphics.matrix2 = {1,0,0, 0,1,0, 0,0,1} graphics.matrix1 = 7");
  EXPECT_EQ(renderer.GetWorldTransform(), (std::vector<float>{1, 2})) << "other names and non-tables change nothing";
  Eval("graphics.matrix1 = {1,0,0, 0,1,0, 0,0,1}");
  PlayerScriptingClose();
  // The shutdown hands the renderer an empty transform.
  EXPECT_EQ(renderer.GetWorldTransform(), std::vector<float>{});
  PlayerScriptingInit(&world.database, L"", L"", L"");
  L = LuaGetState();
}

// Assigning a plain Lua userdata such as io.stdout raises an error naming KestruneObject. A string
// and the game object are both accepted without error.
TEST_F(ShaderOptionsTest, FontMustBeAnEngineObject) {
  EXPECT_NE(Eval("graphics.font = io.stdout").find("KestruneObject"), std::string::npos);
  EXPECT_EQ(Eval("graphics.font = 'Fonts[none]' graphics.font = game return 'ok'"), "ok");
  // The coordinates must be numbers, but with numbers the call succeeds even without a renderer or
  // a loaded font.
  EXPECT_NE(Eval("graphics.drawFont('text', 'x', 2)").find("number expected"), std::string::npos);
  EXPECT_EQ(Eval("graphics.drawFont('text', 1, 2) return 'ok'"), "ok");
}

// The chunk set by setDrawFunc runs once for each RunGraphicsDrawChunk call, in the global
// environment of the script state.
TEST_F(ShaderOptionsTest, DrawChunkIsSetAndSwitchedOff) {
  EXPECT_EQ(Eval("graphics.setDrawFunc('frames = (frames or 0) + 1') return 'ok'"), "ok");
  RunGraphicsDrawChunk();
  RunGraphicsDrawChunk();
  // Two runs from an unset global: nil becomes 0, then 1, then 2.
  EXPECT_EQ(Eval("return frames"), "2");
  // An error in the chunk, or a chunk that does not compile, leaves the stack balanced.
  Eval("graphics.setDrawFunc('error(\"boom\")')");
  RunGraphicsDrawChunk();
  Eval("graphics.setDrawFunc('this is not lua')");
  RunGraphicsDrawChunk();
  // The empty string switches the chunk off before it runs, so the pending increment never happens
  // and frames stays 2.
  Eval("graphics.setDrawFunc('frames = frames + 1') graphics.setDrawFunc('')");
  RunGraphicsDrawChunk();
  EXPECT_EQ(Eval("return frames"), "2");
  EXPECT_TRUE(GetGraphicsDrawChunk().empty());
  // nil is not a chunk; only a string is accepted, and the empty string is the way to switch the
  // chunk off.
  EXPECT_NE(Eval("graphics.setDrawFunc(nil)").find("string expected"), std::string::npos);
  // Drawing with wrong or missing arguments and no renderer still returns without an error.
  EXPECT_EQ(Eval("graphics.drawBox(1, {}, 'x') graphics.drawLine() return 'ok'"), "ok");
  EXPECT_EQ(Eval("return type(graphics.clipboard())"), "string");
}

// A sprite made from bytes that do not decode is still a sprite userdata, with shaderSet -1, size
// 100 and scale 1.
TEST_F(ShaderOptionsTest, SpriteFieldsReadBackAsStored) {
  ASSERT_EQ(Eval("s = graphics.loadMemoryPNG('xyz') return type(s)"), "userdata");
  EXPECT_EQ(Eval("return s.shaderSet"), "-1");
  EXPECT_EQ(Eval("return s.size"), "100");
  EXPECT_EQ(Eval("return s.scale"), "1");
  EXPECT_EQ(Eval("s.rotation = 0.5 return s.rotation"), "0.5");
  // shaderSet is truncated: 2.7 reads back as 2.
  EXPECT_EQ(Eval("s.shaderSet = 2.7 return s.shaderSet"), "2");
  EXPECT_EQ(Eval("s.scale = 1.5 return s.scale"), "1.5");
  // size cannot be written; it stays 100.
  EXPECT_EQ(Eval("s.size = 50 return s.size"), "100");
  EXPECT_EQ(Eval("s.position = {x = 10, y = 20} local p = s.position return p.x .. ',' .. p.y"), "10,20");
  // A position table without y is ignored as a whole, so neither coordinate changes from 10,20.
  EXPECT_EQ(Eval("s.position = {x = 99} local p = s.position return p.x .. ',' .. p.y"), "10,20");
  EXPECT_EQ(Eval("s.rotationCenter = {x = 3, y = 4} local p = s.rotationCenter return p.x .. ',' .. p.y"), "3,4");
  // The other settings survive a change of one of them.
  EXPECT_EQ(Eval("return s.rotation .. ' ' .. s.shaderSet .. ' ' .. s.scale"), "0.5 2 1.5");
  // An unknown field is not stored and reads as nil, and a string given for rotation raises no
  // error.
  EXPECT_EQ(Eval("s.colour = 3 s.rotation = 'x' return s.colour"), "nil");
  EXPECT_EQ(Eval("return type(s.new)"), "function");
  // new() returns a separate sprite with the defaults, whatever settings this one holds.
  EXPECT_EQ(Eval("local n = s.new() return n.shaderSet .. ' ' .. n.position.x"), "-1 0");
  // Calling a sprite is allowed and returns no values.
  EXPECT_EQ(Eval("return select('#', s())"), "0");
  // drawSprite checks that its argument is Kestrune.Sprite userdata, so a plain table is refused.
  EXPECT_NE(Eval("graphics.drawSprite({})").find("Kestrune.Sprite"), std::string::npos);
  EXPECT_NE(Eval("graphics.loadMemoryPNG()").find("string expected"), std::string::npos);
  Eval("s = nil collectgarbage()");
}

// A missing file gives nil, but bytes that fail to decode, even an empty string, still give an
// empty sprite from each loader.
TEST_F(ShaderOptionsTest, MissingFilesAndBrokenBytesGiveNoPicture) {
  EXPECT_EQ(Eval("return graphics.loadFromFile('/no/such/picture.png')"), "nil");
  for (const char* loader : {"loadMemoryPNG", "loadMemoryWEBP", "loadMemoryJPG"}) {
    EXPECT_EQ(Eval(std::string("return type(graphics.") + loader + "('xyz'))"), "userdata") << loader;
    EXPECT_EQ(Eval(std::string("return type(graphics.") + loader + "(''))"), "userdata") << loader;
  }
  // Drawing an empty sprite draws nothing and fails nothing, with or without a renderer.
  EXPECT_EQ(Eval("graphics.drawSprite(graphics.loadMemoryPNG('xyz')) return 'ok'"), "ok");
  // A collection is forced so that the sprites made here are freed before TearDown closes the
  // state.
  Eval("collectgarbage()");
}

/*
 * Defines three script commands that share the tables from GetShaderPassTables. shaderCompile
 * appends a compiled GL shader and returns its 1-based number. shaderSetOptions rebuilds one
 * numbered pass list and the render settings from a Lua table, and shaderUniform sets a uniform on
 * a shader picked by that number, so uniforms apply only to shaders compiled earlier. Each Do
 * reads its arguments and then calls Redo, which carries the effect for shaderCompile and only
 * returns true for the other two.
 */
#include "ruvarero/scripting/ShaderCommands.h"

#include <GL/glew.h>
#include <SDL.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <memory>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/ShaderPasses.h"
#include "kscommon/scripting/LuaConvert.h"

namespace {

constexpr const wchar_t* kGroup = L"KesPlayerCmds";
constexpr const char* kFormatError = "ShaderSetOptions: An option has not the format string=integer";

// "prefix" followed by at least one more character.
bool StripPrefix(std::string& name, const char* prefix) {
  // Example: "_i_count" becomes "count" and returns true; "_i_" alone or "count" returns false and
  // leaves the name unchanged.
  const std::string_view p(prefix);
  if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) return false;
  name.erase(0, p.size());
  return true;
}

// A pass as the command makes it before reading its options.
TShaderPass DefaultPass() {
  TShaderPass pass;
  pass.source = 0;
  pass.target = 0;
  pass.shader = 0;
  pass.downsize = 1.0f;
  // Blending with ONE and ZERO writes the pass output over the target unchanged.
  pass.blendSource = static_cast<int16_t>(GL_ONE);
  pass.blendDestination = static_cast<int16_t>(GL_ZERO);
  pass.clear = 1;
  return pass;
}

}  // namespace

int ShaderBlendFactorFromCode(int code) {
  // Maps the scripts' numbers to GL blend factors; 1 and every unlisted code give GL_ONE. Example:
  // comp_src=4 and comp_dst=5 give SRC_ALPHA and ONE_MINUS_SRC_ALPHA, standard alpha blending.
  switch (code) {
    case 0: return GL_ZERO;
    case 2: return GL_SRC_COLOR;
    case 3: return GL_ONE_MINUS_SRC_COLOR;
    case 4: return GL_SRC_ALPHA;
    case 5: return GL_ONE_MINUS_SRC_ALPHA;
    case 6: return GL_DST_ALPHA;
    case 7: return GL_ONE_MINUS_DST_ALPHA;
    case 8: return GL_DST_COLOR;
    case 9: return GL_ONE_MINUS_DST_COLOR;
    case 10: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// ---- shaderCompile ----

bool CmdShaderCompile::Do() {
  // A missing argument compiles as an empty source rather than failing here.
  TArgValue* value = Argument(0);
  m_vertex = value ? ToUtf8(value->GetString()) : std::string();
  value = Argument(1);
  m_fragment = value ? ToUtf8(value->GetString()) : std::string();
  // Compiling needs the renderer's GL context; without one (kestool, a game without a window) the
  // command fails instead of calling into a driver that is not there.
  if (!SDL_GL_GetCurrentContext() || !glCreateShader) {
    KES_LOG_ERROR("shaderCompile: no OpenGL context, the shader is not compiled");
    return false;
  }
  return Redo();
}

bool CmdShaderCompile::Redo() {
  TShaderPassTables& tables = GetShaderPassTables();
  // The shader keeps its number whatever the compiler says; its log tells what went wrong.
  tables.shaders.push_back(std::make_unique<GLShader>());
  // Compile takes the fragment source first and the vertex source second, the reverse of the
  // script's argument order.
  tables.shaders.back()->Compile(m_fragment.c_str(), m_vertex.c_str(), nullptr, nullptr);
  // The list size after the push is a 1-based number: the first shader compiled gives 1, and
  // shaderUniform subtracts one to index the list.
  CommandResult.SetInt(static_cast<int32_t>(tables.shaders.size()));
  PushResult();
  return true;
}

void CmdShaderCompile::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Compile shader");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"vsh", L"vertex shader");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"fsh", L"fragment shader");
  syntax.AddExample(L"minimal shader",
                    L"local vsh = [[\n"
                    L"attribute vec2 position;\n"
                    L"attribute vec2 uv;\n"
                    L"uniform mat4 mvp_mat;\n"
                    L"varying vec2 texCoord;\n"
                    L"void main() {\n"
                    L"  texCoord = uv;\n"
                    L"  gl_Position = mvp_mat * vec4(position, 0.0, 1.0);\n"
                    L"}]]\n"
                    L"local fsh = [[\n"
                    L"uniform sampler2D composite;\n"
                    L"varying vec2 texCoord;\n"
                    L"void main() {\n"
                    L"  gl_FragColor = texture2D(composite, texCoord);\n"
                    L"}]]\n"
                    L"shaders = {}\n"
                    L"shaders.minimal = shaderCompile(vsh, fsh)\n"
                    L"shaderSetOptions({{shader = shaders.minimal}})");
  AddCommandToGroup(L"shaderCompile", kGroup);
}

// ---- shaderSetOptions ----

bool CmdShaderSetOptions::Do() {
  lua_State* L = GetLuaState();
  int id = 0;
  if (TArgValue* value = Argument(1)) {
    // Negative ids fall back to configuration 0.
    id = value->GetInt() < 0 ? 0 : value->GetInt();
    // Removes the id so the options table sits alone at index 1 for the lua_next loop.
    lua_remove(L, 2);
  }
  TShaderPassTables& tables = GetShaderPassTables();
  // An id equal to the count appends a fresh list. Example: with two lists, id 2 creates the third
  // and id 3 is refused.
  if (id == static_cast<int>(tables.passLists.size())) tables.passLists.emplace_back();
  if (id >= static_cast<int>(tables.passLists.size())) {
    KES_LOG_ERROR("%s %d", "invalid pass number", id);
    return false;
  }
  std::vector<TShaderPass>& configuration = tables.passLists[static_cast<size_t>(id)];
  // The call replaces the whole pass list rather than merging into it.
  configuration.clear();
  lua_pushnil(L);
  // Passes are appended in the order lua_next visits the table, and that becomes the
  // configuration's pass order.
  while (lua_next(L, 1) != 0) {
    const int keyType = lua_type(L, -2);
    const int valueType = lua_type(L, -1);
    if (keyType == LUA_TNUMBER && valueType == LUA_TTABLE) {
      // A pass: its options over the defaults; appended even when some option was refused.
      const int passIndex = lua_gettop(L);
      TShaderPass pass = DefaultPass();
      lua_pushnil(L);
      while (lua_next(L, passIndex) != 0) {
        // Non-string keys are refused before lua_tostring, which would convert a number key in
        // place and break lua_next.
        if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TNUMBER) {
          KES_LOG_ERROR("%s", kFormatError);
          // Popping only the value keeps the key that the next lua_next needs.
          lua_pop(L, 1);
          continue;
        }
        const std::string option = lua_tostring(L, -2);
        const double number = lua_tonumber(L, -1);
        // Integer options take TruncateToInt32's result; downsize keeps the full number.
        const int32_t whole = TruncateToInt32(number);
        if (option == "shader") {
          pass.shader = whole;
        } else if (option == "source") {
          pass.source = whole;
        } else if (option == "target") {
          pass.target = whole;
        } else if (option == "downsize") {
          pass.downsize = static_cast<float>(number);
        } else if (option == "comp_src") {
          pass.blendSource = static_cast<int16_t>(ShaderBlendFactorFromCode(whole));
        } else if (option == "comp_dst") {
          pass.blendDestination = static_cast<int16_t>(ShaderBlendFactorFromCode(whole));
        } else if (option == "clear") {
          pass.clear = static_cast<int16_t>(whole);
        } else {
          KES_LOG_ERROR("ShaderSetOptions: %s option not recognized", option);
        }
        lua_pop(L, 1);
      }
      configuration.push_back(pass);
    } else if (keyType == LUA_TSTRING && valueType == LUA_TNUMBER) {
      const std::string name = lua_tostring(L, -2);
      const int32_t number = TruncateToInt32(lua_tonumber(L, -1));
      if (name == "renderbuffers") {
        // The renderer has room for eight render buffers.
        int count = number;
        if (count < 0 || count > kMaxRenderBuffers) {
          // Example: 12 becomes kMaxRenderBuffers and -3 becomes 0, each logged together with the
          // value used.
          count = count < 0 ? 0 : kMaxRenderBuffers;
          KES_LOG_ERROR("ShaderSetOptions: renderbuffers %d out of range 0 to %d, %d used", number, kMaxRenderBuffers,
                        count);
        }
        tables.renderTargetCount = count;
      } else if (name == "transition") {
        // Other string keys with number values are skipped without a message.
        tables.transitionShader = number;
      }
    } else {
      // A number key with anything but a pass table, or any other shape of entry.
      KES_LOG_ERROR("%s", kFormatError);
    }
    lua_pop(L, 1);
  }
  return Redo();
}

bool CmdShaderSetOptions::Redo() { return true; }

void CmdShaderSetOptions::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0.2");
  syntax.SetDescription(L"Set renderpasses for shader");
  syntax.AddArg(eArgRawTable, true);
  syntax.AddArgDoc(L"value", L"value - table of renderpasses");
  syntax.AddArg(eArgInt, false);
  syntax.AddArgDoc(L"id", L"configuration id");
  syntax.AddExample(L"set transparent draw style for an object",
                    L"shaderSetOptions({{shader = 0, comp_dst=1, comp_src=4 }}, 1)Objects.turning_object.ShaderSet = 1");
  syntax.AddExample(L"set shader options",
                    L"shaderSetOptions({ renderbuffers=2,{ shader = shaders.num(), source=0, target = 1, clear = 0 },"
                    L"{ shader = shaders.num(), source=0, target = 0, clear = 0 },"
                    L"{ shader = shaders.bnum(), source=1, target = 0, clear = 0, comp_dst=0 }})");
  AddCommandToGroup(L"shaderSetOptions", kGroup);
}

// ---- shaderUniform ----

bool CmdShaderUniform::Do() {
  TArgValue* value = Argument(0);
  // Script shader numbers are 1-based as shaderCompile returns them: shaderUniform(1, ...)
  // addresses the first compiled shader.
  const int index = (value ? value->GetInt() : 0) - 1;
  value = Argument(1);
  std::string name = value ? ToUtf8(value->GetString()) : std::string();
  const bool integer = StripPrefix(name, "_i_");
  TArgValue* uniform = Argument(2);
  TShaderPassTables& tables = GetShaderPassTables();
  // An unknown shader number or a missing value returns success without setting any uniform.
  if (index < 0 || index >= static_cast<int>(tables.shaders.size()) || !uniform) return Redo();
  GLShader& shader = *tables.shaders[static_cast<size_t>(index)];
  // GL uniform calls apply to the program in use, so the shader is bound first.
  shader.Use();
  switch (uniform->GetType()) {
    case eArgFloat:
      // The _i_ prefix lets a Lua number reach an integer uniform: "_i_steps" with 3.7 sets the
      // int uniform steps through TruncateToInt32.
      if (integer) shader.SetUniform1i(name, TruncateToInt32(uniform->GetDouble()));
      else shader.SetUniform1f(name, uniform->GetFloat());
      break;
    case eArgFloats: {
      const TFloatVector& v = uniform->GetFloats();
      switch (v.size()) {
        case 2: shader.SetUniform2f(name, v[0], v[1]); break;
        case 3: shader.SetUniform3f(name, v[0], v[1], v[2]); break;
        case 4: shader.SetUniform4f(name, v[0], v[1], v[2], v[3]); break;
        // Nine floats go as a 3x3 matrix and sixteen as a 4x4; any other count sets nothing.
        case 9: shader.SetUniformMatrix3(name, v.data()); break;
        case 16: shader.SetUniformMatrix4(name, v.data()); break;
        default: break;  // no uniform of another size
      }
      break;
    }
    case eArgString: {
      // String values need the _t_ prefix, which is removed to give the uniform name; a path
      // starting with kKesPathPrefix loses that prefix before SetUniformTexture.
      if (!StripPrefix(name, "_t_")) break;
      std::wstring path = uniform->GetString();
      const std::wstring prefix = kKesPathPrefix;
      if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
      shader.SetUniformTexture(name, ToUtf8(path));
      break;
    }
    default:
      // Any other value type makes the command fail.
      return false;
  }
  return Redo();
}

bool CmdShaderUniform::Redo() { return true; }

void CmdShaderUniform::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Set uniforms for shader");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"shader_number", L"");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"name", L"option name, use _i_ prefix to set integer values as lua has only numbers");
  syntax.AddArg(eArgVariant, true);
  syntax.AddArgDoc(L"value", L"value, supports integer, float, vec2, vec3, vec4, mat4");
  syntax.AddExample(L"set uniforms", L"shaderUniform(shaders.minimal, \"iTime\", getTime() / 1000)\n"
                                     L"shaderUniform(shaders.minimal, \"shader_coeff\", {0.2, 0.4, 0.6, 1.0})");
  AddCommandToGroup(L"shaderUniform", kGroup);
}

// ---- registration ----

void CmdShaderCompile::Register(lua_State* L) {
  RegisterCommandFunction(L, "shaderCompile", lua_CmdShaderCompile, DefineSyntax);
}
int lua_CmdShaderCompile(lua_State* L) { return RunCommandEntry<CmdShaderCompile>(L, L"shaderCompile"); }

void CmdShaderSetOptions::Register(lua_State* L) {
  RegisterCommandFunction(L, "shaderSetOptions", lua_CmdShaderSetOptions, DefineSyntax);
}
int lua_CmdShaderSetOptions(lua_State* L) { return RunCommandEntry<CmdShaderSetOptions>(L, L"shaderSetOptions"); }

void CmdShaderUniform::Register(lua_State* L) {
  RegisterCommandFunction(L, "shaderUniform", lua_CmdShaderUniform, DefineSyntax);
}
int lua_CmdShaderUniform(lua_State* L) { return RunCommandEntry<CmdShaderUniform>(L, L"shaderUniform"); }

void RegisterShaderCommands(lua_State* L) {
  // Makes all three commands callable from Lua, each under its name with its syntax definer.
  CmdShaderCompile::Register(L);
  CmdShaderSetOptions::Register(L);
  CmdShaderUniform::Register(L);
}

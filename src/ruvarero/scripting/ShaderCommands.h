// The script shader commands: `shaderCompile` adds a GLSL program of the game's own to the user
// shaders, `shaderSetOptions` defines a shader-set configuration (its render passes: source,
// target, shader, blending, clearing) and the render-buffer count and transition shader, and
// `shaderUniform` sets uniforms of a user shader (ints, floats, vectors, matrices, pictures bound
// to samplers). They only write the shared shader-pass tables (graphicslib/ShaderPasses.h); the
// renderer reads them when it composes the frame (configuration 0) and draws pictures with a
// shader set (configurations 1 and up). Main thread only, with the renderer's GL context current.
#pragma once

#include <string>

#include "kscommon/scripting/command.h"

struct lua_State;

class CmdShaderCompile : public TCommand {
 public:
  bool Do() override;
  bool Redo() override;
  static void DefineSyntax(TArgSyntax& syntax);
  static void Register(lua_State* L);

 private:
  std::string m_vertex;
  std::string m_fragment;
};
int lua_CmdShaderCompile(lua_State* L);

class CmdShaderSetOptions : public TCommand {
 public:
  bool Do() override;
  bool Redo() override;
  static void DefineSyntax(TArgSyntax& syntax);
  static void Register(lua_State* L);
};
int lua_CmdShaderSetOptions(lua_State* L);

class CmdShaderUniform : public TCommand {
 public:
  bool Do() override;
  bool Redo() override;
  static void DefineSyntax(TArgSyntax& syntax);
  static void Register(lua_State* L);
};
int lua_CmdShaderUniform(lua_State* L);

// The render buffers the renderer has room for; "renderbuffers" is limited to 0 .. this.
inline constexpr int kMaxRenderBuffers = 8;

// The OpenGL blend factor of a "comp_src" / "comp_dst" code (0 to 10; GL_ONE for any other).
int ShaderBlendFactorFromCode(int code);

// Registers the three commands (shaderCompile, shaderSetOptions, shaderUniform) in this order.
void RegisterShaderCommands(lua_State* L);

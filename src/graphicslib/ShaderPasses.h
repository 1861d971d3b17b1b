// The shader-pass tables: the script shader list, the pass lists and the transition shader
// index. The script shader commands write them; the renderer's frame composition and sprite
// drawing read them (the composition only adds pass list 0 with the default pass when no pass
// list exists yet). Process-wide, main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphicslib/Shader.h"

struct TShaderPass {
  int32_t source = 0;      // render target read (1..n); anything else reads the main target
  int32_t target = 0;      // render target written (1..n); anything else writes the window
  int32_t shader = 0;      // script shader index (1..count), 0 none
  float downsize = 1.0f;   // not read by the renderer
  int16_t blendSource = 0x0302;       // GL_SRC_ALPHA
  int16_t blendDestination = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
  int16_t clear = 1;
};

struct TShaderPassTables {
  std::vector<std::unique_ptr<GLShader>> shaders;  // index k (1-based) names shaders[k - 1]
  std::vector<std::vector<TShaderPass>> passLists;
  int renderTargetCount = 0;  // render targets 1..n in use, 0 to 8
  int transitionShader = 0;

  // Back to no script shaders, pass lists, render targets or transition shader.
  void Clear() {
    shaders.clear();
    passLists.clear();
    renderTargetCount = 0;
    transitionShader = 0;
  }

  // The compiled script program of index k, or null.
  GLShader* FindShader(int index) const {
    if (index < 1 || index > static_cast<int>(shaders.size())) return nullptr;
    GLShader* s = shaders[static_cast<size_t>(index - 1)].get();
    return s && s->IsCompiled() ? s : nullptr;
  }
};

TShaderPassTables& GetShaderPassTables();

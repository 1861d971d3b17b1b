// Shader: one GLSL program of the 3D model renderer, compiled and linked from a vertex and a
// fragment text at construction, with its attribute and uniform locations cached by name. A stage
// that does not compile or a program that does not link leaves it invalid, with the driver's info
// log in the log. Main thread only, with the GL context current.
#pragma once

#include <string>
#include <unordered_map>

class Shader {
 public:
  Shader(const char* vertexSource, const char* fragmentSource);
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  bool IsValid() const { return m_valid; }
  unsigned GetProgram() const { return m_program; }

  // Makes the program current and records it as the renderer's current program (never skipped).
  void Use();
  // Records and makes no program current.
  void Unuse();

  // Cached per name, -1 results included.
  int GetAttribLocation(const std::string& name);
  int GetUniformLocation(const std::string& name);

  // True when the stage did not compile / the program did not link (logged with the info log).
  bool CheckShaderCompileErrors(unsigned shader);
  bool CheckShaderLinkErrors(unsigned program);

 private:
  bool m_valid = false;
  unsigned m_vertexShader = 0;
  unsigned m_fragmentShader = 0;
  unsigned m_program = 0;
  std::unordered_map<std::string, int> m_attributeLocations;
  std::unordered_map<std::string, int> m_uniformLocations;
};

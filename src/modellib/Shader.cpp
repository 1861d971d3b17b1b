/*
 * Compiles a vertex and a fragment stage, links them into one program, and sets m_valid only when
 * every step has passed; each check logs the driver's info log on failure and the constructor
 * returns early. Use and Unuse switch GL's current program and also record it through
 * SetCurrentShaderProgram, which the destructor reads before deleting the program. Location
 * lookups ask the driver once per name and answer later calls from the per-name maps.
 */
#include "modellib/Shader.h"

#include <GL/glew.h>

#include <vector>

#include "baselib/Log.h"
#include "graphicslib/Shader.h"

Shader::Shader(const char* vertexSource, const char* fragmentSource) {
  m_vertexShader = glCreateShader(GL_VERTEX_SHADER);
  m_fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
  // A null source is handed to GL as empty text, never as a null pointer.
  const char* vertexText = vertexSource ? vertexSource : "";
  const char* fragmentText = fragmentSource ? fragmentSource : "";
  glShaderSource(m_vertexShader, 1, &vertexText, nullptr);
  glShaderSource(m_fragmentShader, 1, &fragmentText, nullptr);

  glCompileShader(m_vertexShader);
  // An early return leaves m_valid false and m_program 0; the shader objects already created are
  // still freed by the destructor.
  if (CheckShaderCompileErrors(m_vertexShader)) return;
  glCompileShader(m_fragmentShader);
  if (CheckShaderCompileErrors(m_fragmentShader)) return;

  m_program = glCreateProgram();
  glAttachShader(m_program, m_vertexShader);
  glAttachShader(m_program, m_fragmentShader);
  glLinkProgram(m_program);
  if (CheckShaderLinkErrors(m_program)) return;

  Use();
  Unuse();
  m_valid = true;
}

Shader::~Shader() {
  if (m_program != 0) {
    // Unbinds only when the recorded current program is this one, so another shader's binding
    // survives this deletion.
    if (GetCurrentShaderProgram() == static_cast<int>(m_program)) Unuse();
    glDeleteProgram(m_program);
  }
  if (m_vertexShader != 0) glDeleteShader(m_vertexShader);
  if (m_fragmentShader != 0) glDeleteShader(m_fragmentShader);
}

void Shader::Use() {
  SetCurrentShaderProgram(static_cast<int>(m_program));
  glUseProgram(m_program);
}

void Shader::Unuse() {
  SetCurrentShaderProgram(0);
  glUseProgram(0);
}

int Shader::GetAttribLocation(const std::string& name) {
  auto it = m_attributeLocations.find(name);
  if (it != m_attributeLocations.end()) return it->second;
  // Without a linked program the answer is -1 without a driver call; that -1 is cached too, so a
  // missing name costs at most one query.
  const int location = m_program != 0 ? glGetAttribLocation(m_program, name.c_str()) : -1;
  m_attributeLocations.emplace(name, location);
  return location;
}

int Shader::GetUniformLocation(const std::string& name) {
  auto it = m_uniformLocations.find(name);
  if (it != m_uniformLocations.end()) return it->second;
  const int location = m_program != 0 ? glGetUniformLocation(m_program, name.c_str()) : -1;
  m_uniformLocations.emplace(name, location);
  return location;
}

bool Shader::CheckShaderCompileErrors(unsigned shader) {
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != 0) return false;
  KES_LOG_WARNING("Shader not compiled (status: %i)", static_cast<int>(status));
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating null, so a length of 1 is an empty log and is not
  // printed.
  if (length > 1) {
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    KES_LOG_WARNING("%s", text.data());
  }
  return true;
}

bool Shader::CheckShaderLinkErrors(unsigned program) {
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status != 0) return false;
  KES_LOG_WARNING("Shader not linked (status: %i)", static_cast<int>(status));
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length > 1) {
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    KES_LOG_WARNING("%s", text.data());
  }
  return true;
}

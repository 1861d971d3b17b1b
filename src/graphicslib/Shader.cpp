/*
 * Implements GLShader on top of OpenGL. Compile builds fragment, vertex and optional geometry
 * shader objects, logs their info logs, and links them into one program with "position" and "uv"
 * bound to attribute locations 0 and 1. Use and the destructor share a file-wide record of the
 * current program, so glUseProgram is called only when the program really changes. Attribute and
 * uniform lookups go through per-object name caches that also remember misses, so a lookup made
 * before Compile keeps -1 for that name. Texture inputs pair a sampler location with a loaded
 * picture, and BindTextureInputs binds them on consecutive units.
 */
#include "graphicslib/Shader.h"

#include <GL/glew.h>

#include <cstring>
#include <memory>
#include <new>

#include "baselib/Log.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"

namespace {
// -1 means no program is recorded; every GLShader shares this value, and outside code updates it
// through SetCurrentShaderProgram.
int g_currentProgram = -1;
}

int GetCurrentShaderProgram() { return g_currentProgram; }
void SetCurrentShaderProgram(int program) { g_currentProgram = program; }

GLShader::GLShader() = default;

// Texture inputs are cleared first, so their pictures go before the GL objects. Shader objects are
// deleted only for positive names: 0 comes from a null text and -1 from no Compile. If this
// program was the recorded one, the record falls back to -1, so a later program that reuses the
// same GL name still gets its glUseProgram call.
GLShader::~GLShader() {
  m_textureInputs.clear();
  if (m_program != -1) glDeleteProgram(static_cast<GLuint>(m_program));
  if (m_fragment != -1 && m_fragment != 0) glDeleteShader(static_cast<GLuint>(m_fragment));
  if (m_vertex != -1 && m_vertex != 0) glDeleteShader(static_cast<GLuint>(m_vertex));
  if (m_program != -1 && g_currentProgram == m_program) g_currentProgram = -1;
}

// A null text gives 0, which Compile reads as "no shader to attach". The compile status is not
// checked here; failures show only through PrintLog.
int GLShader::CompileShader(const char* text, unsigned type) {
  if (!text) return 0;
  GLuint shader = glCreateShader(type);
  const GLint length = static_cast<GLint>(std::strlen(text));
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  return static_cast<int>(shader);
}

void GLShader::PrintLog(int object) {
  GLint length = 0;
  const auto name = static_cast<GLuint>(object);
  // Names 0 and -1 fail both tests and log the "not a shader or a program" error.
  bool isShader = object > 0 && glIsShader(name);
  bool isProgram = !isShader && object > 0 && glIsProgram(name);
  if (isShader) {
    glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
  } else if (isProgram) {
    glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
  } else {
    KES_LOG_ERROR("printlog: Not a shader or a program\n");
    return;
  }
  if (length <= 0) return;
  // One extra byte holds the terminator. A negative count from the driver is clamped to 0 before
  // writing it.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  if (!buffer) return;
  GLsizei written = 0;
  if (isShader) glGetShaderInfoLog(name, length, &written, buffer.get());
  else glGetProgramInfoLog(name, length, &written, buffer.get());
  buffer[written > 0 ? written : 0] = 0;
  if (buffer[0]) KES_LOG_INFO("log: %s", buffer.get());
}

bool GLShader::Compile(const char* fragmentText, const char* vertexText, const char* geometryText,
                       const char* feedbackVarying) {
  // Only the first call compiles; m_program stays -1 until then.
  if (m_program != -1) return false;
  m_fragment = CompileShader(fragmentText, GL_FRAGMENT_SHADER);
  m_vertex = CompileShader(vertexText, GL_VERTEX_SHADER);
  if (geometryText) m_geometry = CompileShader(geometryText, GL_GEOMETRY_SHADER);
  PrintLog(m_fragment);
  PrintLog(m_vertex);
  if (geometryText) PrintLog(m_geometry);

  // The program is created and recorded even when some shaders failed, so IsCompiled is true after
  // any first Compile.
  GLuint program = glCreateProgram();
  m_program = static_cast<int>(program);
  if (m_vertex > 0) glAttachShader(program, static_cast<GLuint>(m_vertex));
  if (m_fragment > 0) glAttachShader(program, static_cast<GLuint>(m_fragment));
  if (geometryText && m_geometry > 0) glAttachShader(program, static_cast<GLuint>(m_geometry));
  // glTransformFeedbackVaryings is a GLEW function pointer, null when the driver lacks it. The
  // varying has to be set before linking to take effect.
  if (feedbackVarying && glTransformFeedbackVaryings) {
    const char* varyings[] = {feedbackVarying};
    glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
  }
  // The frame composition feeds positions and texture coordinates at the fixed locations 0 and 1.
  glBindAttribLocation(program, 0, "position");
  // Attribute bindings take effect only at link time, so they must come before glLinkProgram.
  glBindAttribLocation(program, 1, "uv");
  glLinkProgram(program);
  PrintLog(m_program);
  return true;
}

// -1 maps to program 0, which leaves no program in use.
void GLShader::Use() {
  if (g_currentProgram != m_program) {
    g_currentProgram = m_program;
    glUseProgram(m_program == -1 ? 0 : static_cast<GLuint>(m_program));
  }
}

// The lookup is linear. A miss is cached as -1, so the log line appears once per name.
int GLShader::GetAttrib(const std::string& name) {
  for (const auto& a : m_attributes)
    if (a.name == name) return a.location;
  int location = m_program == -1 ? -1 : glGetAttribLocation(static_cast<GLuint>(m_program), name.c_str());
  if (location == -1) KES_LOG_INFO("no attrib %s in shader", name);
  m_attributes.push_back({name, location});
  return location;
}

int GLShader::GetUniform(const std::string& name) {
  for (const auto& u : m_uniforms)
    if (u.name == name) return u.location;
  int location = m_program == -1 ? -1 : glGetUniformLocation(static_cast<GLuint>(m_program), name.c_str());
  if (location == -1) KES_LOG_INFO("no uniform %s in shader", name);
  m_uniforms.push_back({name, location});
  return location;
}

// glUniform applies to the program in use, so Use must come first. A missing uniform is skipped.
void GLShader::SetUniform1i(const std::string& name, int value) {
  int l = GetUniform(name);
  if (l != -1) glUniform1i(l, value);
}

// This overload skips the cache and the -1 check; GL ignores location -1.
void GLShader::SetUniform1i(int location, int value) { glUniform1i(location, value); }

void GLShader::SetUniform1f(const std::string& name, float value) {
  int l = GetUniform(name);
  if (l != -1) glUniform1f(l, value);
}

void GLShader::SetUniform2f(const std::string& name, float x, float y) {
  int l = GetUniform(name);
  if (l != -1) glUniform2f(l, x, y);
}

void GLShader::SetUniform3f(const std::string& name, float x, float y, float z) {
  int l = GetUniform(name);
  if (l != -1) glUniform3f(l, x, y, z);
}

void GLShader::SetUniform4f(const std::string& name, float x, float y, float z, float w) {
  int l = GetUniform(name);
  if (l != -1) glUniform4f(l, x, y, z, w);
}

void GLShader::SetUniformMatrix3(const std::string& name, const float* m) {
  int l = GetUniform(name);
  if (l != -1) glUniformMatrix3fv(l, 1, GL_FALSE, m);
}

void GLShader::SetUniformMatrix4(const std::string& name, const float* m) {
  int l = GetUniform(name);
  if (l != -1) glUniformMatrix4fv(l, 1, GL_FALSE, m);
}

// Each sampler location keeps one input. A second call, for example "mask" with a.png and then
// b.png, releases the first picture and loads the new file into the same object. A location not
// seen before appends an input. The load result is not checked.
void GLShader::SetUniformTexture(const std::string& name, const std::string& path) {
  const int location = GetUniform(name);
  if (location == -1) return;
  TPictureIO* picture = nullptr;
  for (TTextureInput& input : m_textureInputs) {
    if (input.location != location) continue;
    picture = input.picture.get();
    if (picture) picture->Release();
    else input.picture = std::make_unique<TPictureIO>();
    picture = input.picture.get();
    break;
  }
  if (!picture) {
    m_textureInputs.push_back({location, std::make_unique<TPictureIO>()});
    picture = m_textureInputs.back().picture.get();
  }
  picture->Load(std::filesystem::path(path), 0);
}

// Input k always takes unit firstUnit + k, and gets texture 0 when its picture cannot be loaded.
// For example, firstUnit 1 with three inputs uses units 1, 2 and 3 and returns 3. The sampler
// values go to the program in use.
int GLShader::BindTextureInputs(int firstUnit) {
  TGraphicsInterface* g = GetGraphicsInterface();
  int unit = firstUnit;
  for (TTextureInput& input : m_textureInputs) {
    int id = -1;
    if (input.picture && g && input.picture->EnsureLoaded(false)) id = g->GetTextureId(input.picture->GetTextureSprite());
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, id < 0 ? 0u : static_cast<GLuint>(id));
    SetUniform1i(input.location, unit);
    ++unit;
  }
  glActiveTexture(GL_TEXTURE0);
  return static_cast<int>(m_textureInputs.size());
}

// GLShader: one GLSL program. It compiles and links from source texts, makes itself current with
// as few state changes as possible (one process-wide "current program" shared by every kind of
// program), and looks attribute and uniform locations up by name with a cache per program.
// Main thread only, with the GL context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPictureIO;

class GLShader {
 public:
  GLShader();
  ~GLShader();
  GLShader(const GLShader&) = delete;
  GLShader& operator=(const GLShader&) = delete;

  // Compiles and links once; false when the program was compiled before. Compile and link
  // errors do not change the result: they reach the log through PrintLog.
  bool Compile(const char* fragmentText, const char* vertexText, const char* geometryText = nullptr,
               const char* feedbackVarying = nullptr);
  static int CompileShader(const char* text, unsigned type);
  static void PrintLog(int object);

  void Use();
  int GetAttrib(const std::string& name);
  int GetUniform(const std::string& name);

  void SetUniform1i(const std::string& name, int value);
  void SetUniform1i(int location, int value);
  void SetUniform1f(const std::string& name, float value);
  void SetUniform2f(const std::string& name, float x, float y);
  void SetUniform3f(const std::string& name, float x, float y, float z);
  void SetUniform4f(const std::string& name, float x, float y, float z, float w);
  void SetUniformMatrix3(const std::string& name, const float* m);
  void SetUniformMatrix4(const std::string& name, const float* m);

  // Binds the picture of the path to the sampler uniform (the program owns the picture; a second
  // call for the same uniform replaces the picture's file). Nothing when the uniform is missing.
  void SetUniformTexture(const std::string& name, const std::string& path);
  // Binds every texture input's picture on its own unit from firstUnit on and sets its uniform to
  // the unit number; unit 0 is active again afterwards. The number of inputs.
  int BindTextureInputs(int firstUnit);
  int GetTextureInputCount() const { return static_cast<int>(m_textureInputs.size()); }

  int GetProgram() const { return m_program; }
  bool IsCompiled() const { return m_program != -1; }

 private:
  struct TLocation {
    std::string name;
    int location;
  };
  int m_program = -1;
  int m_fragment = -1;
  int m_vertex = -1;
  int m_geometry = -1;
  struct TTextureInput {
    int location;
    std::unique_ptr<TPictureIO> picture;
  };
  std::vector<TTextureInput> m_textureInputs;
  std::vector<TLocation> m_uniforms;
  std::vector<TLocation> m_attributes;
};

// The GL name of the program last made current through GLShader::Use (or by the 3D model
// shaders); -1 at start. Code that changes the current program by other means must update it.
int GetCurrentShaderProgram();
void SetCurrentShaderProgram(int program);

// The renderer's shader texts.
namespace ShaderText {
extern const char* const kSpriteVertex;
extern const char* const kDepthTextureVertex;
extern const char* const kDepthMaskVertex;
extern const char* const kPlainVertex;
extern const char* const kVertexColorVertex;
extern const char* const kParticleVertex;
extern const char* const kTextVertex;
extern const char* const kSlideVertex;
extern const char* const kDepthSpriteVertex;
extern const char* const kLightMapVertex;
extern const char* const kTexturedFragment;
extern const char* const kWhiteFragment;
extern const char* const kSolidColorFragment;
extern const char* const kVertexColorFragment;
extern const char* const kSlideFragment;
extern const char* const kPlainTextureFragment;
extern const char* const kLightMapFragment;
extern const char* const kParticleFragment;
extern const char* const kTextBackgroundFragment;
}  // namespace ShaderText

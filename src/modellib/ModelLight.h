// ModelLight: the one light of a 3D model: its position (kept with y negated, as the model's
// programs expect it) and its ambient and diffuse colours.
#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class ModelLight {
 public:
  ModelLight(float x, float y, float z, float ambientR, float ambientG, float ambientB, float ambientA, float diffuseR,
             float diffuseG, float diffuseB, float diffuseA)
      : m_position(x, -y, z),
        m_ambient(ambientR, ambientG, ambientB, ambientA),
        m_diffuse(diffuseR, diffuseG, diffuseB, diffuseA) {}
  ~ModelLight() = default;

  void SetPosition(float x, float y, float z) { m_position = glm::vec3(x, -y, z); }
  void SetAmbient(float r, float g, float b, float a) { m_ambient = glm::vec4(r, g, b, a); }
  void SetDiffuse(float r, float g, float b, float a) { m_diffuse = glm::vec4(r, g, b, a); }

  glm::vec3 GetPosition() const { return m_position; }
  glm::vec4 GetAmbient() const { return m_ambient; }
  glm::vec4 GetDiffuse() const { return m_diffuse; }

 private:
  glm::vec3 m_position;
  glm::vec4 m_ambient;
  glm::vec4 m_diffuse;
};

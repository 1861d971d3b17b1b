// ModelCamera: the fixed perspective and the orbiting view through which a 3D model is drawn into
// its picture. The camera circles at distance 2 around the point (0, height, 0) in the y-z plane;
// its elevation angle is clamped short of straight up and down when the view is computed.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class ModelCamera {
 public:
  ModelCamera(float height, float angle);
  ~ModelCamera() = default;

  // Store the value; a different value (any inequality, NaN included) sets its changed mark.
  void SetAngle(float degrees);
  void SetHeight(float height);
  // True when either mark is set; clears both.
  bool TakeChanged();
  // Recomputes the eye and the view matrix from the angle and the height.
  void UpdateView();

  glm::mat4 GetProjection() const { return m_projection; }
  glm::mat4 GetView() const { return m_view; }
  glm::vec3 GetEye() const { return m_eye; }
  glm::vec3 GetUp() const { return m_up; }
  float GetHeight() const { return m_height; }
  float GetAngle() const { return m_angle; }

 private:
  glm::vec3 m_eye{0.0f, 0.0f, 0.0f};
  glm::vec3 m_up{0.0f, 1.0f, 0.0f};
  glm::mat4 m_projection;
  glm::mat4 m_view{1.0f};
  float m_height = 0.0f;
  float m_angle = 0.0f;
  bool m_angleChanged = true;
  bool m_heightChanged = true;
};

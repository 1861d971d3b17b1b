/*
 * Holds the fixed projection and rebuilds the orbit view from the stored angle and height; the
 * setters only mark changes, which TakeChanged reports and clears.
 */
#include "modellib/ModelCamera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

ModelCamera::ModelCamera(float height, float angle) : m_height(height), m_angle(angle) {
  // Vertical field of view 45 degrees, aspect 1, near 1, far 3 (right-handed, depth -1..1).
  m_projection = glm::perspectiveRH_NO(glm::radians(45.0f), 1.0f, 1.0f, 3.0f);
}

void ModelCamera::SetAngle(float degrees) {
  if (degrees != m_angle || std::isnan(degrees)) m_angleChanged = true;
  m_angle = degrees;
}

void ModelCamera::SetHeight(float height) {
  if (height != m_height || std::isnan(height)) m_heightChanged = true;
  m_height = height;
}

bool ModelCamera::TakeChanged() {
  const bool changed = m_angleChanged || m_heightChanged;
  m_angleChanged = false;
  m_heightChanged = false;
  return changed;
}

void ModelCamera::UpdateView() {
  float a = m_angle;
  // Clamped to 89 degrees so the eye never lies straight above or below the target, where the view
  // direction would be parallel to up.
  if (a >= 90.0f)
    a = 89.0f;
  else if (a <= -90.0f)
    a = -89.0f;
  const float b = -a * 3.1415927f / 180.0f;
  // With an angle of 30 and height h, b is -30 degrees and the eye lies at (0, h - 1, 1.732).
  m_eye = glm::vec3(0.0f, 2.0f * std::sin(b) + m_height, 2.0f * std::cos(b));
  m_view = glm::lookAtRH(m_eye, glm::vec3(0.0f, m_height, 0.0f), m_up);
}

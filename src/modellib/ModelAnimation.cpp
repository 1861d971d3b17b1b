/*
 * Passes a shared animation's drawing, update, activation and hit tests on to its model, answering
 * neutrally without one (origin, the given rectangle, transparent), and keeps the last two frame
 * numbers.
 */
#include "modellib/ModelAnimation.h"

#include "modellib/Model.h"

void ModelAnimation::Draw(int timeMs, double speed, int& frame) {
  if (!m_model) return;
  // Starting from the caller's value keeps frame unchanged when the model has no animator to
  // report one.
  int reported = frame;
  m_model->Draw(m_animationIndex < 0 ? 0 : timeMs, speed, &reported);
  frame = reported;
  m_previousFrame = m_currentFrame;
  m_currentFrame = reported;
}

void ModelAnimation::Update(int direction) {
  if (m_model) m_model->Update(direction);
}

void ModelAnimation::Activate() {
  if (m_model) m_model->SetAnimation(m_animationIndex);
}

bool ModelAnimation::IsCurrentAnimation() const { return m_model && m_model->IsCurrentAnimation(m_animationIndex); }

TPoint ModelAnimation::GetScreenPosition() const { return m_model ? m_model->GetScreenPosition() : TPoint{}; }

TRect ModelAnimation::GetScreenRect(const TRect& rect) const { return m_model ? m_model->GetScreenRect(rect) : rect; }

bool ModelAnimation::IsTransparentAt(int x, int y, const TRect& rect) const {
  return !m_model || m_model->IsTransparentAt(x, y, rect.x, rect.y, rect.width, rect.height);
}

double ModelAnimation::GetTicksPerSecond(double speed) const {
  if (speed > 0.0) return speed;
  if (m_ticksPerSecond != 0.0) return m_ticksPerSecond;
  return 15.0;
}

int ModelAnimation::GetDurationMs(double speed) const {
  // Rounded to whole milliseconds: 30 ticks at the default 15 per second give 2000.5, so 2000.
  return static_cast<int>(m_duration / GetTicksPerSecond(speed) * 1000.0 + 0.5);
}

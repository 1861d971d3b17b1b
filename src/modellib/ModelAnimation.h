// ModelAnimation: one animation of a model, shared by every animation of the game that shows the
// model with that animation index, and counted by its holders. The model creates and deletes it
// (Model::CreateAnimation, Model::ReleaseAnimation).
#pragma once

#include <string>

#include "baselib/Geometry.h"

class Model;
class TPictureIO;

class ModelAnimation {
 public:
  ModelAnimation(Model* model, TPictureIO* picture, int animationIndex, std::wstring name, double duration,
                 double ticksPerSecond, std::wstring fileName)
      : m_picture(picture),
        m_animationIndex(animationIndex),
        m_duration(duration),
        m_ticksPerSecond(ticksPerSecond),
        m_name(std::move(name)),
        m_fileName(std::move(fileName)),
        m_model(model) {}

  int GetAnimationIndex() const { return m_animationIndex; }
  const std::wstring& GetName() const { return m_name; }
  double GetDurationTicks() const { return m_duration; }
  double GetSceneTicksPerSecond() const { return m_ticksPerSecond; }
  std::wstring GetFileName() const { return m_fileName; }
  Model* GetModel() const { return m_model; }
  // The model's render picture, drawn in place of a frame picture.
  TPictureIO* GetModelData() const { return m_picture; }

  int GetUseCount() const { return m_useCount; }
  int AddUse() { return ++m_useCount; }
  int RemoveUse() { return --m_useCount; }

  // Renders the model at the time (time 0 for an index the scene lacks) and speed; `frame` gets
  // the frame number reached (left as it is for a model without bone animation), which becomes
  // the current frame, the current one the previous.
  void Draw(int timeMs, double speed, int& frame);
  // The owner's facing direction, in degrees, for the model's per-frame settings.
  void Update(int direction);
  // Makes this the model's current animation.
  void Activate();
  bool IsCurrentAnimation() const;
  TPoint GetScreenPosition() const;
  TRect GetScreenRect(const TRect& rect) const;
  // Whether the model picture is transparent at (x, y) of the drawing rectangle; true without a
  // model.
  bool IsTransparentAt(int x, int y, const TRect& rect) const;
  int GetCurrentFrame() const { return m_currentFrame; }
  int GetPreviousFrame() const { return m_previousFrame; }
  // The duration in ticks, truncated.
  int GetDuration() const { return static_cast<int>(m_duration); }
  // The speed when above 0, else the scene's ticks per second when not 0, else 15.
  double GetTicksPerSecond(double speed) const;
  // The duration in milliseconds at that speed, rounded.
  int GetDurationMs(double speed) const;

 private:
  TPictureIO* m_picture = nullptr;
  int m_animationIndex = -1;
  double m_duration = 0.0;
  int m_useCount = 0;
  int m_currentFrame = 0;
  int m_previousFrame = 0;
  double m_ticksPerSecond = 15.0;
  std::wstring m_name;
  std::wstring m_fileName;
  Model* m_model = nullptr;
};

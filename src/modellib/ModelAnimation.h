// ModelAnimation: one animation of a model, shared by every animation of the game that shows the
// model with that animation index, and counted by its holders. The model creates and deletes it
// (Model::CreateAnimation, Model::ReleaseAnimation).
#pragma once

#include <string>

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

  // Seam: the per-frame forwarding to the model (Draw, Update, Activate, the screen queries) and the
  // frame and duration helpers belong here with the model cache.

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

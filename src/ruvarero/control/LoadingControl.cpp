#include "ruvarero/control/LoadingControl.h"

#include "baselib/FileNames.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/control/GameControl.h"

TLoadingControl::TLoadingControl() = default;

TLoadingControl::~TLoadingControl() = default;

void TLoadingControl::Setup(const LoadingScreenSettings& settings, TSoundInterface* sound) {
  m_background.Load(settings.backgroundSprite.GetFileName(), 0);
  // Arithmetic shifts: a background larger than the screen gets a negative offset.
  const int offsetX = (settings.screenWidth - m_background.GetWidth()) >> 1;
  const int offsetY = (settings.screenHeight - m_background.GetHeight()) >> 1;
  m_background.SetPosition(TPoint{offsetX, offsetY}, -1.0f);

  if (sound) {
    m_music = settings.music;
    if (!m_music.empty())
      sound->StartSound(WideFromPath(m_music), 100, 0, true, kSoundTypeMusic, true, 0);
  }

  m_uncover = settings.uncover;

  m_status.Load(settings.statusSprite.GetFileName(), 0);
  m_statusSize = TPoint{m_status.GetWidth(), m_status.GetHeight()};
  m_statusPosition = TPoint{settings.statusX, settings.statusY};
  m_statusScreenPosition = TPoint{m_statusPosition.x + offsetX, m_statusPosition.y + offsetY};
  m_status.SetPosition(m_statusScreenPosition, -1.0f);

  m_visiblePart = TRect{0, 0, m_uncover ? 0 : m_statusSize.x, m_statusSize.y};
}

void TLoadingControl::SetProgress(int current, int steps) {
  // The last step (and a load of no steps at all) shows the bar's end exactly: the step width is
  // rounded, and n steps of it may fall a pixel short of the whole picture.
  if (steps <= 0 || current >= steps) {
    if (m_uncover) {
      m_visiblePart.width = m_statusSize.x;
    } else {
      m_status.SetPosition(TPoint{m_statusScreenPosition.x + m_statusSize.x, m_statusScreenPosition.y}, -1.0f);
      m_visiblePart.width = 0;
    }
    return;
  }
  const float stepWidth = static_cast<float>(m_statusSize.x) / static_cast<float>(steps);
  if (m_uncover) {
    m_visiblePart.width = static_cast<int>(stepWidth * static_cast<float>(current));
    return;
  }
  const int x =
      static_cast<int>(static_cast<float>(current) * stepWidth + static_cast<float>(m_statusScreenPosition.x));
  m_status.SetPosition(TPoint{x, m_statusScreenPosition.y}, -1.0f);
  m_visiblePart.width = static_cast<int>(static_cast<float>(steps - current) * stepWidth);
}

void TLoadingControl::Paint() {
  MakeCurrent();
  m_background.Draw(1.0f, 0xFFFFFFFFu);
  m_status.DrawPart(m_visiblePart, 1.0f, 0xFFFFFFFFu);
}

void TLoadingControl::StopMusic(TSoundInterface* sound) {
  if (sound && !m_music.empty()) sound->StopSoundByFile(WideFromPath(m_music));
}

// TLoadingControl: the loading screen shown while a game's project data is read: a background
// picture centred on the screen, a status picture that serves as the progress bar (revealed from
// the left, or a cover that shrinks towards the bar's right end) and looping music. The master
// control owns the one instance, sets it up from the game's loading-screen settings and paints it
// whenever the project reader signals progress; the music stops once the game runs. Main thread
// only.
#pragma once

#include <filesystem>

#include "baselib/Geometry.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"

struct LoadingScreenSettings;
class TSoundInterface;

class TLoadingControl : public TPaintControl {
 public:
  TLoadingControl();
  ~TLoadingControl() override;

  // Loads the pictures (the background centred on the settings' screen size, the status picture
  // at its position relative to the background) and starts the music when a sound system is given.
  void Setup(const LoadingScreenSettings& settings, TSoundInterface* sound);
  // Moves the progress bar to the current step of the number of steps. The last step (or beyond)
  // and a load of no steps show the bar's end: the whole picture, or the cover at the right end.
  void SetProgress(int current, int steps);
  // Draws the background and the visible part of the status picture.
  void Paint() override;
  // Stops every sound of the loading music (when there is a sound system and a music).
  void StopMusic(TSoundInterface* sound);

  const TPoint& GetStatusPosition() const { return m_statusPosition; }
  const TPoint& GetStatusSize() const { return m_statusSize; }
  const TRect& GetVisiblePart() const { return m_visiblePart; }
  const TPoint& GetStatusScreenPosition() const { return m_statusScreenPosition; }
  bool IsUncovering() const { return m_uncover; }
  const TPictureIO& GetStatusPicture() const { return m_status; }
  const TPictureIO& GetBackgroundPicture() const { return m_background; }
  const std::filesystem::path& GetMusic() const { return m_music; }

 private:
  TPoint m_statusPosition;        // relative to the background's top left corner
  TPoint m_statusSize;            // x = width, y = height of the loaded status picture
  TRect m_visiblePart;            // the part of the status picture that is drawn
  TPoint m_statusScreenPosition;  // where the status picture is drawn
  bool m_uncover = true;
  TPictureIO m_status;
  TPictureIO m_background;
  std::filesystem::path m_music;
};

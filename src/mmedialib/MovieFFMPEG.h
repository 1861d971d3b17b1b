// TMovie: the cut-scene video player. It plays one movie at a time over the game window through
// the renderer's video texture, with its sound on an OpenAL source of its own, subtitles drawn by
// the font manager, pause (Space) and skipping (Escape, a controller button, closing the window).
// While a movie plays it owns the main loop: TMovie::Update runs its event loop and returns after
// one presented frame, or false once the movie has ended and the player has closed.
// Test hook: a movie started while a scripted run's frame clock is on (PlatformUseFrameClock) is
// stepped by it: each Update presents the picture due at the clock's time, waiting for the
// decoders as long as they need, its sound is taken off in step and not played, and it ends in
// the first Update past its pictures and sound. Test hook: KES_TEST_MOVIE_BAND_PAUSE_US=N makes the
// picture decoder pause at random (up to N microseconds) after each band of a picture it draws.
//
// Movie files are read by FFmpeg: a container entry of the game data, a loose movie part file
// (its first 300 bytes scrambled when the game's videos are encrypted; they are made plain while
// reading, the file on disk is never written) or a plain path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TPictureIO;
class TSignalSlot;
class TSoundInterface;
struct MovieState;
union SDL_Event;

struct TMovieSettings {
  std::wstring movieName;              // a container entry name or a path
  TSoundInterface* sound = nullptr;    // volumes and the mute state; may be null
  TSignalSlot* fontManager = nullptr;  // draws the subtitles (kSignalDrawTextLines); may be null
  int subtitleX = -1;                  // (-1, -1): centred, 100 pixels above the bottom
  int subtitleY = -1;
  std::wstring subtitleLanguage;  // empty: no subtitles
  std::wstring audioLanguage;     // empty: FFmpeg's best audio stream
  bool videosEncrypted = false;
  bool fullScreen = false;
  bool blackScreenAfterVideo = false;
  TPictureIO* pauseScreen = nullptr;  // drawn over the picture while paused; kept by the caller
};

class TMovie {
 public:
  TMovie();
  ~TMovie();
  TMovie(const TMovie&) = delete;
  TMovie& operator=(const TMovie&) = delete;

  // Prepares FFmpeg (and, when asked, SDL's timer and video) before each movie; always true.
  bool Initialize(bool initSDL);
  // Starts a movie; always true: a movie that cannot be played ends in the first Update.
  bool PlayCutScene(const TMovieSettings& settings);
  // One main-loop step: true while the movie goes on; false (after closing) once it has ended.
  // After a start that could not make the player (no FFmpeg, no player state) the first Update
  // closes; without a started movie it does nothing.
  bool Update();
  // Ends playback, deletes a temporary file, releases the video texture, shows the black frame.
  void Close();
  // Playback position / duration x 1000; 0 without a movie or duration.
  float GetProgress() const;
  bool IsPlaying() const { return m_state != nullptr; }

 private:
  bool m_ownSDL = false;
  bool m_blackScreenAfterVideo = false;
  bool m_temporaryFile = false;
  bool m_closePending = false;  // a start without a player state: the next Update closes
  std::string m_moviePath;  // the path's bytes, as handed to the demultiplexer
  std::wstring m_movieName;
  MovieState* m_state = nullptr;
};

// The application's window state while a movie owns the main loop: the movie's event loop takes
// SDL's events itself, and keeps the application's window-shown, mouse-inside and focus flags up
// to date from the window events as the main loop would. It hands on the mouse's movements as
// well, so that the game's cursor stands where the mouse is once the movie has ended. The
// application shell implements it; it may also call events foreign (a scripted run's stray
// input), which the movie then drops unseen.
class TMovieWindowState {
 public:
  virtual ~TMovieWindowState() = default;
  virtual bool IsForeignEvent(const SDL_Event& event) = 0;
  virtual void SetWindowShown(bool shown) = 0;
  virtual void SetMouseInside(bool inside) = 0;
  virtual void SetFocus(bool focus) = 0;
  // A mouse-motion event (SDL_MOUSEMOTION) that the movie took.
  virtual void TakeMouseMotion(const SDL_Event& event) = 0;
};
// Null: nobody is told (and nothing is foreign).
void SetMovieWindowState(TMovieWindowState* state);

// The movie sound level 0..128 computed from the sound system's movie and global volumes at the
// last movie start (128 before the first movie).
int GetMovieSoundLevel();

// Test and measurement hooks. The observer sees every presented picture (24-bit RGB, top row
// first) with its presentation time and the master clock at that moment; it runs on the main
// thread. Null removes it.
struct TMovieFrameInfo {
  const uint8_t* rgb = nullptr;
  int width = 0;
  int height = 0;
  double time = 0.0;
  double masterClock = 0.0;
};
void SetMovieFrameObserver(std::function<void(const TMovieFrameInfo&)> observer);
// The gain last given to the movie's OpenAL source (-1 before any).
float GetMovieSourceGain();
// Whether the movie's OpenAL source reported playing at the output thread's last pass (false
// before and after a movie).
bool IsMovieSourcePlaying();
// Counts of the last closed movie: pictures presented, dropped before conversion (late against
// the master clock) and dropped at display (late: a busy machine drops rather than lags).
struct TMovieStatistics {
  int presented = 0;
  int droppedEarly = 0;
  int droppedLate = 0;
};
TMovieStatistics GetLastMovieStatistics();

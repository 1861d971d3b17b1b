#include "mmedialib/MovieFFMPEG.h"

#include <SDL.h>

#include <filesystem>
#include <mutex>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/Signal.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "mmedialib/AudioDevice.h"
#include "mmedialib/MovieState.h"
#include "mmedialib/SoundInterface.h"

MovieSettingsShared& MovieSettingsGlobal() {
  static MovieSettingsShared settings;
  return settings;
}

int GetMovieSoundLevel() { return MovieSettingsGlobal().soundLevel.load(); }

namespace {

int AskVolume(TSoundInterface* sound, int32_t code) {
  TSignal request(code), reply;
  sound->OnSignal(request, reply);
  return reply.values[0];
}

}  // namespace

TMovie::TMovie() = default;

TMovie::~TMovie() {
  if (m_state) Close();
}

bool TMovie::Initialize(bool initSDL) {
  // FFmpeg's libraries (and their network layer) open with the first movie.
  MovieSettingsGlobal().standalone = false;
  if (initSDL) {
    if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
      KES_LOG_ERROR("Unable to open SDL: %s", std::string(SDL_GetError()));
    } else {
      MovieSettingsGlobal().standalone = true;
      m_ownSDL = true;
    }
  }
  return true;
}

bool TMovie::PlayCutScene(const TMovieSettings& settings) {
  MovieSettingsShared& s = MovieSettingsGlobal();
  if (m_state) Close();  // one movie at a time
  m_blackScreenAfterVideo = settings.blackScreenAfterVideo;
  m_temporaryFile = false;
  m_closePending = false;

  if (settings.sound) {
    s.sound = settings.sound;
    const int movie = AskVolume(settings.sound, kSoundSignalMovieVolume);
    const int global = AskVolume(settings.sound, kSoundSignalGlobalVolume);
    s.soundLevel = static_cast<int>(static_cast<double>(std::min(movie, global)) / 100.0 * 128.0);
  }
  s.fontManager = settings.fontManager;
  s.pauseScreen = settings.pauseScreen;
  s.subtitleX = settings.subtitleX;
  s.subtitleY = settings.subtitleY;
  s.subtitleLanguage = settings.subtitleLanguage;
  s.audioLanguage = settings.audioLanguage;

  // FFmpeg's libraries open with the first movie; without them it ends at once, as an unreadable
  // one does (the reason is logged when they fail to open).
  if (!FfmpegLoadLibraries(TFfmpegUse::Everything)) {
    KES_LOG_ERROR("FFmpeg is not available to play the movie %s", settings.movieName);
    m_movieName = settings.movieName;
    m_closePending = true;
    return true;
  }
  static std::once_flag networkReady;
  std::call_once(networkReady, [] { Ff().avformat_network_init(); });
  Ff().av_log_set_flags(AV_LOG_SKIP_REPEATED);
  s.endOfPlayback = false;

  // The file to play. A loose movie part file is read through the program's own I/O, its header
  // made plain in memory when the game's videos are encrypted; another container entry is copied
  // into the private temporary folder and read through the program's own I/O from the folder the
  // process holds; anything else is a path.
  std::wstring entryName;
  std::filesystem::path fileName;
  if (TComposedFileManager::GetMovieFileName(settings.movieName, fileName)) {
    entryName = settings.movieName;
    m_moviePath = fileName.native();
  } else if (TComposedFileManager::ExtractToFile(settings.movieName,
                                                 settings.movieName.substr(0, settings.movieName.find(L'#')),
                                                 fileName)) {
    m_temporaryFile = true;
    m_moviePath = fileName.native();
  } else {
    m_moviePath = PathBytesFromWide(settings.movieName);
  }

  SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
  SDL_FlushEvents(kMovieEventAllocate, kMovieEventQuit);

  m_state = open_movie_stream(m_moviePath, entryName, settings.videosEncrypted, m_temporaryFile);
  m_movieName = settings.movieName;
  m_closePending = m_state == nullptr;  // the first Update closes (a temporary file is deleted)
  if (m_state && m_state->stepped)
    KES_LOG_MESSAGE("Test hook: the movie follows the frame clock, a picture a frame, without its sound");
  if (m_state && movie_band_pause_for_tests() > 0)
    KES_LOG_MESSAGE("Test hook: the picture decoder pauses up to %d microseconds after each band it draws",
                    movie_band_pause_for_tests());
  if (m_state) soundengine::GetAudioDevice();
  return true;
}

bool TMovie::Update() {
  if (!m_state) {
    if (m_closePending) Close();
    return false;
  }
  if (event_loop(m_state)) return true;
  m_state = nullptr;  // the event loop has shut it down
  Close();
  return false;
}

void TMovie::Close() {
  MovieSettingsShared& s = MovieSettingsGlobal();
  m_closePending = false;
  if (m_state) {
    shutdown_movie(m_state);
    m_state = nullptr;
  }
  // The copy goes from the folder the process holds, wherever that stands now: never through the
  // folder's name, nor anything but that regular file.
  if (m_temporaryFile) RemoveTempFile(std::filesystem::path(m_moviePath));
  forget_movie_video_texture();
  if (m_blackScreenAfterVideo) {
    if (TGraphicsInterface* g = GetGraphicsInterface()) {
      g->BeginScene(true, 0);
      g->EndScene(true, true);
    }
  }
  s.sound = nullptr;
  s.fontManager = nullptr;
  if (m_ownSDL) {
    SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_VIDEO);
    m_ownSDL = false;
  }
}

float TMovie::GetProgress() const {
  if (!m_state || m_state->duration <= 0) return 0.0f;
  const double position = movie_master_clock(m_state);
  if (std::isnan(position)) return 0.0f;
  return static_cast<float>(position / m_state->duration * 1000.0);
}

// The cut-scene player's main-thread side: the event loop that owns the main loop while a movie
// plays, the timing of pictures against the master clock, the drawing of a frame through the
// renderer's video texture, and the subtitles.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "baselib/Signal.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "mmedialib/MovieFFMPEG.h"
#include "mmedialib/MovieState.h"
#include "mmedialib/SoundInterface.h"
#include "platform/Clock.h"

namespace {

int g_lastRenderWidth = 0;
int g_lastRenderHeight = 0;
int g_textureWidth = 0;  // the size the renderer's video texture was made for
int g_textureHeight = 0;
std::function<void(const TMovieFrameInfo&)> g_frameObserver;
TMovieWindowState* g_windowState = nullptr;

// While paused the last picture is presented again at this pace, not as fast as possible.
constexpr double kPausedRedisplay = 0.1;
// A movie without pictures still presents a frame (subtitles, pause screen) at this pace.
constexpr double kNoPictureFrame = 1.0 / 25.0;

void SendMuteSignal(int value) {
  MovieSettingsShared& s = MovieSettingsGlobal();
  if (!s.sound) return;
  TSignal request(kSoundSignalSetMute), reply;
  request.values[0] = value;
  s.sound->OnSignal(request, reply);
}

// False when the event ends the movie.
bool HandleEvent(MovieState* is, const SDL_Event& e) {
  if (g_windowState && g_windowState->IsForeignEvent(e)) return true;
  switch (e.type) {
    case SDL_QUIT:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return false;
    case SDL_MOUSEMOTION:
      if (g_windowState) g_windowState->TakeMouseMotion(e);
      return true;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_ESCAPE) return false;
      if (e.key.keysym.sym == SDLK_SPACE) toggle_movie_pause(is);
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
          if (TGraphicsInterface* g = GetGraphicsInterface()) {
            TRect viewport{0, 0, 0, 0};
            g->ResizeScene(e.window.data1, e.window.data2, g->GetRenderWidth(), g->GetRenderHeight(), viewport);
          }
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
          if (g_windowState) g_windowState->SetWindowShown(e.window.event == SDL_WINDOWEVENT_SHOWN);
          break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
          if (g_windowState) g_windowState->SetMouseInside(e.window.event == SDL_WINDOWEVENT_ENTER);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (g_windowState) g_windowState->SetFocus(true);
          SendMuteSignal(0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (g_windowState) g_windowState->SetFocus(false);
          SendMuteSignal(1);
          break;
        default:
          break;
      }
      return true;
    default:
      if (e.type == kMovieEventQuit) return e.user.data1 != is;  // a late event of an earlier movie is ignored
      if (e.type == kMovieEventAllocate) {
        start_movie_audio_output(is);
        if (e.user.data1 == is) allocate_movie_picture(is);
      }
      return true;
  }
}

bool End(MovieState* is) {
  shutdown_movie(is);
  MovieSettingsGlobal().endOfPlayback = true;
  return false;
}

// Pumps SDL and hands each waiting event to the movie; false when the movie is to end (a failed
// picture conversion ends it from the video thread, an event can end it too).
bool PumpMovieEvents(MovieState* is) {
  if (MovieSettingsGlobal().endOfPlayback) return false;
  SDL_Event e;
  SDL_PumpEvents();
  while (SDL_PollEvent(&e))
    if (!HandleEvent(is, e)) return false;
  return true;
}

}  // namespace

void SetMovieWindowState(TMovieWindowState* state) { g_windowState = state; }

void SetMovieFrameObserver(std::function<void(const TMovieFrameInfo&)> observer) {
  g_frameObserver = std::move(observer);
}

void forget_movie_video_texture() {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->DeleteVideoTexture();
  g_textureWidth = g_textureHeight = 0;
}

bool event_loop(MovieState* is) {
  if (is->stepped) return stepped_event_loop(is);
  MovieSettingsShared& s = MovieSettingsGlobal();
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    if (g->GetRenderWidth() != g_lastRenderWidth || g->GetRenderHeight() != g_lastRenderHeight) {
      g_lastRenderWidth = g->GetRenderWidth();
      g_lastRenderHeight = g->GetRenderHeight();
      is->forceRefresh = 1;
    }
  }
  s.frameShown = false;
  for (;;) {
    if (!PumpMovieEvents(is)) return End(is);
    // A movie with pictures starts its sound with the first picture's allocation, so that the
    // sound does not run ahead while the picture decoder starts; one without pictures at once.
    const bool soundOnly = is->streamsOpened && is->videoStream < 0 && is->audioStream >= 0;
    if (soundOnly) start_movie_audio_output(is);

    double now = movie_now();
    if (is->paused && now - is->lastPresentTime >= kPausedRedisplay) is->forceRefresh = 1;
    double remaining = 0.01;
    update_movie_external_clock_speed(is);
    if (!is->paused || is->forceRefresh) refresh_movie_video(is, &remaining);
    if (soundOnly && now - is->lastPresentTime >= kNoPictureFrame) display_movie_frame(is);
    if (s.frameShown) return true;

    // Nothing due yet: wait for an event or for the next picture's time.
    now = movie_now();
    if (is->paused) remaining = std::min(remaining, is->lastPresentTime + kPausedRedisplay - now);
    if (soundOnly) remaining = std::min(remaining, is->lastPresentTime + kNoPictureFrame - now);
    const int ms = std::max(1, static_cast<int>(remaining * 1000.0));
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms) && !HandleEvent(is, e)) return End(is);
  }
}

namespace {

// Times of a stepped movie are compared with this margin: a picture's time and the sum of the
// frame clock's steps may differ in their last bits.
constexpr double kSteppedMargin = 1e-6;

bool Finished(const MovieDecoder& d, MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  return d.finished == q.serial;
}

// Takes off the pictures that time t has passed over; true once the picture of time t is known:
// the first one not due yet has been decoded, or the decoder has given all it has.
bool SettleSteppedVideo(MovieState* is, double t) {
  if (!is->videoSt) return true;
  MovieFrameQueue& q = is->pictq;
  for (;;) {
    const int n = frame_queue_nb_remaining(q);
    if (n == 0) return Finished(is->viddec, is->videoq);
    MovieFrame* vp = frame_queue_peek(q);
    if (vp->serial != is->videoq.serial) {
      frame_queue_next(q);
      continue;
    }
    if (vp->pts > t + kSteppedMargin) return true;
    if (n == 1) return Finished(is->viddec, is->videoq);
    if (frame_queue_peek_next(q)->pts > t + kSteppedMargin) return true;
    is->frameDropsLate++;
    frame_queue_next(q);
  }
}

// Takes off the sound that time t has passed over; true once the sound goes on past t or has all
// been decoded.
bool SettleSteppedAudio(MovieState* is, double t) {
  if (!is->audioSt) return true;
  MovieFrameQueue& q = is->sampq;
  for (;;) {
    if (frame_queue_nb_remaining(q) == 0) return Finished(is->auddec, is->audioq);
    const MovieFrame* af = frame_queue_peek(q);
    const double end = af->pts + af->duration;
    if (af->serial == is->audioq.serial && end > t + kSteppedMargin) return true;
    if (af->serial == is->audioq.serial && !std::isnan(end)) is->steppedAudioEnd = std::max(is->steppedAudioEnd, end);
    frame_queue_next(q);
  }
}

// True once the subtitles of time t are decoded: the decoder has given all it has, one after t is
// waiting, the queue is full, or the decoder has handled every packet read and waits for more
// (those before t were read before the picture after t, which SettleSteppedVideo waits for).
bool SettleSteppedSubtitles(MovieState* is, double t) {
  if (!is->subtitleSt || Finished(is->subdec, is->subtitleq)) return true;
  {
    std::lock_guard lock(is->subtitleq.mutex);
    if (is->subtitleq.packets.empty() && is->subtitleq.waiting) return true;
  }
  MovieFrameQueue& q = is->subpq;
  std::lock_guard lock(q.mutex);
  if (q.size - q.rindexShown >= q.maxSize) return true;
  if (q.size - q.rindexShown <= 0) return false;
  const MovieFrame& newest = q.queue[(q.rindex + q.size - 1) % q.maxSize];
  return newest.pts > t + kSteppedMargin;
}

// Takes off the subtitles that have ended at time t, as refresh_movie_video does.
void DropEndedSubtitles(MovieState* is, double t) {
  if (!is->subtitleSt) return;
  while (frame_queue_nb_remaining(is->subpq) > 0) {
    MovieFrame* sp = frame_queue_peek(is->subpq);
    MovieFrame* sp2 = frame_queue_nb_remaining(is->subpq) > 1 ? frame_queue_peek_next(is->subpq) : nullptr;
    if (sp->serial != is->subtitleq.serial || t > sp->pts + static_cast<float>(sp->sub.end_display_time) / 1000.0f ||
        (sp2 && t > sp2->pts + static_cast<float>(sp2->sub.start_display_time) / 1000.0f))
      frame_queue_next(is->subpq);
    else
      break;
  }
}

// The time of the first picture (0 without pictures) once the streams are open and the first
// picture is decoded; NaN before.
double SteppedStartTime(MovieState* is) {
  if (!is->streamsOpened) return NAN;
  if (!is->videoSt) return 0.0;
  if (frame_queue_nb_remaining(is->pictq) > 0) {
    const double pts = frame_queue_peek(is->pictq)->pts;
    return std::isnan(pts) ? 0.0 : pts;
  }
  return Finished(is->viddec, is->videoq) ? 0.0 : NAN;
}

}  // namespace

bool stepped_event_loop(MovieState* is) {
  MovieSettingsShared& s = MovieSettingsGlobal();
  s.frameShown = false;
  // The movie's time of this pass: the first picture's time at the first pass, then moved on by
  // the frame clock's steps, except while paused.
  const int64_t now = PlatformPerformanceCounter();
  if (!std::isnan(is->steppedTime.load())) {
    if (!is->paused) is->steppedTime = is->steppedTime.load() + static_cast<double>(now - is->steppedLastNs) / 1e9;
    is->steppedLastNs = now;
  }
  for (;;) {
    if (!PumpMovieEvents(is)) return End(is);
    if (std::isnan(is->steppedTime.load())) {
      const double start = SteppedStartTime(is);
      if (!std::isnan(start)) {
        is->steppedTime = start;
        is->steppedLastNs = now;
      }
    }
    // The decoders run on their own threads: the pass waits for what its time needs, polling
    // events meanwhile (a picture's slot is made on this thread).
    const double t = is->steppedTime.load();
    if (!std::isnan(t) && SettleSteppedVideo(is, t) && SettleSteppedAudio(is, t) && SettleSteppedSubtitles(is, t))
      break;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 1) && !HandleEvent(is, e)) return End(is);
  }
  const double t = is->steppedTime.load();
  DropEndedSubtitles(is, t);
  MovieFrameQueue& q = is->pictq;
  const bool picture = is->videoSt && frame_queue_nb_remaining(q) > 0 && !(frame_queue_peek(q)->pts > t + kSteppedMargin);
  const bool videoDone = !is->videoSt || (!picture && frame_queue_nb_remaining(q) == 0 &&
                                          Finished(is->viddec, is->videoq) && t + kSteppedMargin >= is->steppedVideoEnd);
  const bool audioDone = !is->audioSt || (frame_queue_nb_remaining(is->sampq) == 0 &&
                                          Finished(is->auddec, is->audioq) && t + kSteppedMargin >= is->steppedAudioEnd);
  if (videoDone && audioDone) return End(is);
  if (picture) {
    MovieFrame* vp = frame_queue_peek(q);
    const double duration =
        frame_queue_nb_remaining(q) > 1 ? movie_frame_duration(is, vp, frame_queue_peek_next(q)) : vp->duration;
    set_clock(is->vidclk, vp->pts, vp->serial);
    if (!std::isnan(vp->pts)) is->steppedVideoEnd = vp->pts + duration;
  } else if (is->videoSt) {
    // Nothing new is due: the last picture again.
    std::lock_guard lock(q.mutex);
    if (q.rindexShown == 0) return true;  // none shown yet (cannot happen: the first is due at once)
    q.rindexShown = 0;
  }
  display_movie_frame(is);
  if (is->videoSt) frame_queue_next(q);
  return true;
}

void refresh_movie_video(MovieState* is, double* remainingTime) {
  if (!is->videoSt) return;
  MovieFrameQueue& q = is->pictq;
  int redisplay = 0;
  if (is->forceRefresh) {
    std::lock_guard lock(q.mutex);
    redisplay = q.rindexShown;
    q.rindexShown = 0;
  }
  for (;;) {
    if (frame_queue_nb_remaining(q) == 0) break;
    MovieFrame* lastvp = frame_queue_peek_last(q);
    MovieFrame* vp = frame_queue_peek(q);
    if (vp->serial != is->videoq.serial) {
      frame_queue_next(q);
      redisplay = 0;
      continue;
    }
    if (lastvp->serial != vp->serial && !redisplay) is->frameTimer = movie_now();
    if (!is->paused) {
      const double delay = redisplay ? 0.0 : compute_movie_frame_delay(movie_frame_duration(is, lastvp, vp), is);
      const double time = movie_now();
      if (time < is->frameTimer + delay && !redisplay) {
        *remainingTime = std::min(is->frameTimer + delay - time, *remainingTime);
        return;
      }
      is->frameTimer += delay;
      if (delay > 0 && time - is->frameTimer > 0.1) is->frameTimer = time;
      {
        std::lock_guard lock(q.mutex);
        if (!redisplay && !std::isnan(vp->pts)) {
          set_clock(is->vidclk, vp->pts, vp->serial);
          sync_clock_to_slave(is->extclk, is->vidclk);
        }
      }
      if (frame_queue_nb_remaining(q) > 1) {
        MovieFrame* nextvp = frame_queue_peek_next(q);
        if (time > is->frameTimer + movie_frame_duration(is, vp, nextvp)) {
          if (!redisplay) is->frameDropsLate++;
          frame_queue_next(q);
          redisplay = 0;
          continue;
        }
      }
      if (is->subtitleSt) {
        const double clock = get_clock(is->vidclk);
        while (frame_queue_nb_remaining(is->subpq) > 0) {
          MovieFrame* sp = frame_queue_peek(is->subpq);
          MovieFrame* sp2 = frame_queue_nb_remaining(is->subpq) > 1 ? frame_queue_peek_next(is->subpq) : nullptr;
          if (sp->serial != is->subtitleq.serial ||
              clock > sp->pts + static_cast<float>(sp->sub.end_display_time) / 1000.0f ||
              (sp2 && clock > sp2->pts + static_cast<float>(sp2->sub.start_display_time) / 1000.0f)) {
            frame_queue_next(is->subpq);
          } else {
            break;
          }
        }
      }
    }
    display_movie_frame(is);
    frame_queue_next(q);
    break;
  }
  is->forceRefresh = 0;
}

void display_movie_frame(MovieState* is) {
  MovieSettingsShared& s = MovieSettingsGlobal();
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  const MovieFrame* vp = nullptr;
  if (is->videoSt) {
    vp = frame_queue_peek(is->pictq);
    if (vp->rgb.empty() || static_cast<size_t>(vp->width) * vp->height * 3 != vp->rgb.size()) return;
  }
  g->BeginScene(true, 0);
  s.frameShown = true;
  if (vp) {
    if (vp->width != g_textureWidth || vp->height != g_textureHeight) {
      // First picture, or the picture size changed mid-stream: the texture follows the picture.
      g->CreateVideoTexture(vp->width, vp->height, true);
      g_textureWidth = vp->width;
      g_textureHeight = vp->height;
    }
    g->DrawVideoFrame(vp->rgb.data());
  }
  if (is->paused && s.pauseScreen) s.pauseScreen->Draw(1.0f, 0xFFFFFFFFu);
  if (is->subtitleSt && frame_queue_nb_remaining(is->subpq) > 0) {
    const MovieFrame* sp = frame_queue_peek(is->subpq);
    const double time = vp ? vp->pts : movie_master_clock(is);
    if (sp->hasSub && time >= sp->pts + static_cast<float>(sp->sub.start_display_time) / 1000.0f)
      for (unsigned i = 0; i < sp->sub.num_rects; ++i) draw_movie_subtitle(sp->sub.rects[i]);
  }
  g->EndScene(true, true);
  is->framesPresented++;
  is->lastPresentTime = movie_now();
  if (g_frameObserver && vp) {
    TMovieFrameInfo info;
    info.rgb = vp->rgb.data();
    info.width = vp->width;
    info.height = vp->height;
    info.time = vp->pts;
    info.masterClock = movie_master_clock(is);
    g_frameObserver(info);
  }
}

void movie_subtitle_position(int settingX, int settingY, int renderWidth, int renderHeight, int& x, int& y) {
  x = settingX;
  y = settingY;
  if (settingX == -1 && settingY == -1) {
    x = renderWidth / 2;
    y = renderHeight - 100;
  }
}

void draw_movie_subtitle(const AVSubtitleRect* rect) {
  MovieSettingsShared& s = MovieSettingsGlobal();
  std::string text;
  if (rect->text && *rect->text) {
    text = rect->text;
  } else if (rect->ass) {
    // FFmpeg hands an event line without "Dialogue:" and start and end times ("ReadOrder, Layer,
    // Style, ..., Text"): given that form, it is read as a dialogue line with one field more.
    std::string line = rect->ass;
    if (line.find("Dialogue:") == std::string::npos) line = "Dialogue: 0," + line;
    if (!extract_subtitle_text(line.c_str(), text)) return;
  } else {
    return;
  }
  const std::wstring wide = FromUtf8(text);
  TGraphicsInterface* g = GetGraphicsInterface();
  if (wide.empty() || !s.fontManager || !g) return;
  int x, y;
  movie_subtitle_position(s.subtitleX, s.subtitleY, g->GetRenderWidth(), g->GetRenderHeight(), x, y);
  TSignal request(kSignalDrawTextLines), reply;
  request.text = wide;
  request.values[0] = x;
  request.values[1] = y;
  s.fontManager->OnSignal(request, reply);
}

bool extract_subtitle_text(const char* ass, std::string& out) {
  out.clear();
  if (!ass) return false;
  bool any = false;
  const char* p = ass;
  for (;;) {
    const char* dialogue = std::strstr(p, "Dialogue:");
    if (!dialogue) return any;
    p = dialogue;
    for (int commas = 0; commas < 9; ++p) {
      if (!*p) {
        out.clear();
        return false;
      }
      if (*p == ',') ++commas;
    }
    std::string line;
    int depth = 0;
    for (; *p && *p != '\n'; ++p) {
      const char c = *p;
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth > 0) --depth;
      } else if (depth > 0) {
        continue;
      } else if (c == '\\') {
        const char n = p[1];
        if (!n) break;
        ++p;
        if (n == 'N' || n == 'n')
          line += '\n';
        else if (n == 'h')
          line += ' ';
      } else {
        line += c;
      }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (any) out += '\n';
    out += line;
    any = true;
  }
}

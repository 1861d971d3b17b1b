// The cut-scene player on a real window (Xvfb, Mesa) with the OpenGL renderer and OpenAL (null
// driver): clips made with the ffmpeg command line are played to their end, skipped, paused,
// read from scrambled movie part files; pictures are checked against frames ffmpeg extracts.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FfmpegLibraries.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Passwords.h"
#include "baselib/Signal.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/ShaderPasses.h"
#include "mmedialib/MovieFFMPEG.h"
#include "mmedialib/SoundFFMPEG.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestVideo.h"

namespace {

class TClips {
 public:
  static TClips& Get() {
    static TClips clips;
    return clips;
  }
  // name -> ffmpeg arguments between the input options and the output name ("$1"); the files they
  // read are `inputs`, which they name "$2", "$3", ...
  std::string Make(const std::string& name, const std::string& arguments, const std::vector<std::string>& inputs = {}) {
    auto it = m_made.find(name);
    if (it != m_made.end()) return it->second;
    const std::string out = m_dir.File(name);
    EXPECT_EQ(RunFfmpeg(arguments, out, inputs), 0) << "ffmpeg " << arguments << " " << out;
    m_made[name] = out;
    return out;
  }
  // 2 s, 320x240, 25 fps, a moving test picture and a 440 Hz Vorbis track.
  std::string Standard() {
    return Make("clip.mkv",
                "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
                "-c:v mpeg4 -q:v 2 -c:a libvorbis -shortest");
  }
  std::string Dir() const { return m_dir.Path().string(); }

 private:
  TTempDir m_dir;
  std::map<std::string, std::string> m_made;
};

// One frame of the clip as ffmpeg decodes it, 24-bit RGB, by way of a PNG.
std::vector<uint8_t> ExtractFrame(const std::string& clip, int index, const std::string& name) {
  TClips& c = TClips::Get();
  const std::string png =
      c.Make(name + ".png", "-i \"$2\" -vf 'select=eq(n\\," + std::to_string(index) + ")' -vframes 1", {clip});
  const std::string raw = c.Make(name + ".rgb", "-i \"$2\" -f rawvideo -pix_fmt rgb24", {png});
  return ReadAllBytes(raw);
}

struct TRecordedFrame {
  double time;
  double masterClock;
};

// Receives the subtitles the player hands to the font manager.
class TSubtitleRecorder : public TSignalSlot {
 public:
  void OnSignal(const TSignal& request, TSignal& reply) override {
    reply.code = 0;
    if (request.code == kSignalDrawTextLines)
      calls.push_back({ToUtf8(request.text), request.values[0], request.values[1]});
  }
  struct TCall {
    std::string text;
    int x, y;
  };
  std::vector<TCall> calls;
};

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("movie test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 1280, 720,
                                                kWidth, kHeight);
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(kWidth, kHeight, 1280, 720, viewport));
    SetGraphicsInterface(m_renderer.get());
    SetMovieFrameObserver([this](const TMovieFrameInfo& f) {
      frames.push_back({f.time, f.masterClock});
      last.assign(f.rgb, f.rgb + static_cast<size_t>(f.width) * f.height * 3);
      lastWidth = f.width;
      lastHeight = f.height;
    });
  }

  // Writes dir/game.kes holding clip as its one entry and opens it as the game's container (password
  // "pw"); entry receives the entry's name.
  static void OpenGameContainerOf(const std::string& clip, TTempDir& dir, std::wstring& entry) {
    TComposedFile container;
    container.Reset(-1, kContainerMain, true);
    TComposedNameMap names;
    ASSERT_TRUE(container.AddFile(FromUtf8(clip), entry, names, 0));
    ASSERT_TRUE(container.WriteToDisk(dir.File("game.kes"), L"pw"));
    ASSERT_TRUE(TComposedFileManager::OpenGameContainer(dir.File("game.kes"), L"pw"));
  }

  void TearDown() override {
    SetMovieFrameObserver(nullptr);
    m_renderer.reset();
    GetShaderPassTables().passLists.clear();
    GetShaderPassTables().renderTargetCount = 0;
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  TMovieSettings Settings(const std::string& file) {
    TMovieSettings s;
    s.movieName = FromUtf8(file);
    return s;
  }

  // Steps the player until Update answers false; the number of true answers. However long a busy
  // machine takes (the test's own time limit ends a movie that never ends).
  int PlayToEnd(TMovie& movie) {
    int steps = 0;
    while (movie.Update()) ++steps;
    return steps;
  }

  static void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }

  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  std::vector<TRecordedFrame> frames;
  std::vector<uint8_t> last;
  int lastWidth = 0, lastHeight = 0;
};

// Every picture of a clip is either presented or dropped (how many are dropped as late depends on
// how busy the machine is; bench/movie.cpp measures that), and the presented ones come in order,
// each once.
void ExpectEveryPictureAccountedFor(const std::vector<TRecordedFrame>& frames, int pictures) {
  const TMovieStatistics st = GetLastMovieStatistics();
  EXPECT_EQ(st.presented, static_cast<int>(frames.size()));
  EXPECT_NEAR(st.presented + st.droppedEarly + st.droppedLate, pictures, 2)
      << st.droppedEarly << " dropped early, " << st.droppedLate << " late";
  EXPECT_GE(frames.size(), 1u);
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_GT(frames[i].time, frames[i - 1].time) << "picture " << i << " is not after the one before";
}

double MeanAbsoluteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return sum / static_cast<double>(a.size());
}

}  // namespace

TEST_F(MoviePlayerTest, TwoSecondClipPlaysEveryPictureToTheEnd) {
  const std::string clip = TClips::Get().Standard();
  TSoundFFMPEG sound;
  TMovie movie;
  movie.Initialize(false);
  TMovieSettings s = Settings(clip);
  s.sound = &sound;
  ASSERT_TRUE(movie.PlayCutScene(s));
  EXPECT_TRUE(movie.IsPlaying());
  const int steps = PlayToEnd(movie);
  EXPECT_FALSE(movie.IsPlaying());
  EXPECT_FALSE(movie.Update());  // ended for good
  ExpectEveryPictureAccountedFor(frames, 50);
  EXPECT_EQ(steps, static_cast<int>(frames.size()));  // each true answer presented one picture
  ASSERT_EQ(lastWidth, 320);
  ASSERT_EQ(lastHeight, 240);
  // The last presented picture is the clip's last frame; an earlier frame differs clearly.
  const std::vector<uint8_t> lastFrame = ExtractFrame(clip, 49, "frame49");
  const std::vector<uint8_t> earlyFrame = ExtractFrame(clip, 10, "frame10");
  EXPECT_LT(MeanAbsoluteDifference(last, lastFrame), 3.0);
  EXPECT_GT(MeanAbsoluteDifference(last, earlyFrame), 3.0);
  // How closely the pictures follow the audio clock depends on the machine's load: bench/movie.cpp
  // measures the offset.
}

TEST_F(MoviePlayerTest, VolumesGiveTheSourceGainAndMutingSilencesIt) {
  const std::string clip = TClips::Get().Standard();
  TSoundFFMPEG sound;
  sound.SetVolumes(100, 100, 100, 30, 80);
  TMovie movie;
  movie.Initialize(false);
  TMovieSettings s = Settings(clip);
  s.sound = &sound;
  movie.PlayCutScene(s);
  EXPECT_EQ(GetMovieSoundLevel(), 38);
  for (int i = 0; i < 10 && movie.Update(); ++i) {
  }
  ASSERT_TRUE(movie.IsPlaying());
  // Other test programs' windows on the same display may have taken the focus, which mutes the
  // sound system: unmuted, the source takes the movie level at its next pass (waited for as long
  // as the output thread takes; the test's own time limit ends a wait for a gain that never comes).
  sound.SetMute(false);
  while (std::fabs(GetMovieSourceGain() - 0.38f) > 1e-5f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sound.SetMute(true);
  while (GetMovieSourceGain() != 0.0f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sound.SetMute(false);
  movie.Close();

  sound.SetVolumes(100, 100, 100, 100, 100);
  movie.PlayCutScene(s);
  EXPECT_EQ(GetMovieSoundLevel(), 128);
  movie.Close();
}

TEST_F(MoviePlayerTest, EscapeControllerButtonAndQuitEndTheMovieAtOnce) {
  const std::string clip = TClips::Get().Standard();
  const std::vector<std::pair<std::string, SDL_Event>> cases = [] {
    std::vector<std::pair<std::string, SDL_Event>> v;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    v.push_back({"escape", e});
    e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    v.push_back({"controller button", e});
    e = {};
    e.type = SDL_QUIT;
    v.push_back({"quit", e});
    return v;
  }();
  for (const auto& [name, event] : cases) {
    SCOPED_TRACE(name);
    TMovie movie;
    movie.Initialize(false);
    movie.PlayCutScene(Settings(clip));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(movie.Update());
    SDL_Event e = event;
    SDL_PushEvent(&e);
    EXPECT_FALSE(movie.Update());
    EXPECT_FALSE(movie.IsPlaying());
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0) << "the movie consumes the quit";
  }
  // Other keys do nothing.
  TMovie movie;
  movie.Initialize(false);
  movie.PlayCutScene(Settings(clip));
  ASSERT_TRUE(movie.Update());
  PushKey(SDLK_a);
  EXPECT_TRUE(movie.Update());
  movie.Close();
}

// The application's side of the movie's window events. The test's own events carry kOurs in
// data2 (a motion as its mouse instance); every other window or motion event (the display's own,
// those marked kForeign) is foreign.
class TWindowStateRecorder : public TMovieWindowState {
 public:
  static constexpr int kOurs = 5;
  static constexpr int kForeign = 7;
  bool IsForeignEvent(const SDL_Event& e) override {
    return (e.type == SDL_WINDOWEVENT && e.window.data2 != kOurs) ||
           (e.type == SDL_MOUSEMOTION && e.motion.which != static_cast<Uint32>(kOurs));
  }
  void SetWindowShown(bool shown) override { told.push_back(shown ? "shown" : "hidden"); }
  void SetMouseInside(bool inside) override { told.push_back(inside ? "mouse inside" : "mouse outside"); }
  void SetFocus(bool focus) override { told.push_back(focus ? "focus" : "no focus"); }
  void TakeMouseMotion(const SDL_Event& e) override {
    told.push_back("mouse at " + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y));
  }
  std::vector<std::string> told;
};

// While the movie owns the main loop, its event loop keeps the application's window flags from the
// window events (shown and hidden, the mouse entering and leaving, the focus) and mutes the sound
// without the focus, and hands on the mouse's movements; events that the application calls foreign
// are dropped unseen.
TEST_F(MoviePlayerTest, WindowEventsKeepTheApplicationsWindowState) {
  const std::string clip = TClips::Get().Standard();
  TSoundFFMPEG sound;
  TWindowStateRecorder recorder;
  SetMovieWindowState(&recorder);
  struct TForget {
    ~TForget() { SetMovieWindowState(nullptr); }
  } forget;  // also when an assertion ends the test early
  TMovie movie;
  movie.Initialize(false);
  TMovieSettings s = Settings(clip);
  s.sound = &sound;
  movie.PlayCutScene(s);
  ASSERT_TRUE(movie.Update());
  auto push = [](SDL_WindowEventID id, int mark) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<uint8_t>(id);
    e.window.data2 = mark;
    SDL_PushEvent(&e);
  };
  const int ours = TWindowStateRecorder::kOurs, foreign = TWindowStateRecorder::kForeign;
  push(SDL_WINDOWEVENT_HIDDEN, ours);
  push(SDL_WINDOWEVENT_SHOWN, ours);
  push(SDL_WINDOWEVENT_ENTER, ours);
  push(SDL_WINDOWEVENT_LEAVE, ours);
  push(SDL_WINDOWEVENT_FOCUS_GAINED, ours);
  push(SDL_WINDOWEVENT_FOCUS_LOST, ours);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.which = ours;
  motion.motion.x = 640;
  motion.motion.y = 300;
  SDL_PushEvent(&motion);
  ASSERT_TRUE(movie.Update());
  EXPECT_EQ(recorder.told, (std::vector<std::string>{"hidden", "shown", "mouse inside", "mouse outside", "focus",
                                                      "no focus", "mouse at 640,300"}));
  EXPECT_TRUE(sound.IsMuted()) << "no focus: muted";
  recorder.told.clear();
  push(SDL_WINDOWEVENT_FOCUS_GAINED, foreign);
  push(SDL_WINDOWEVENT_HIDDEN, foreign);
  ASSERT_TRUE(movie.Update());
  EXPECT_EQ(recorder.told, std::vector<std::string>{});
  EXPECT_TRUE(sound.IsMuted()) << "a foreign focus does not unmute";
  push(SDL_WINDOWEVENT_FOCUS_GAINED, ours);
  ASSERT_TRUE(movie.Update());
  EXPECT_EQ(recorder.told, std::vector<std::string>{"focus"});
  EXPECT_FALSE(sound.IsMuted());
  movie.Close();
}

TEST_F(MoviePlayerTest, SpacePausesWithoutDroppingPictures) {
  const std::string clip = TClips::Get().Standard();
  TSoundFFMPEG sound;
  TMovie movie;
  movie.Initialize(false);
  TMovieSettings s = Settings(clip);
  s.sound = &sound;
  movie.PlayCutScene(s);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(movie.Update());
  // The waits for the output thread below take as long as a busy machine makes them (the test's own
  // time limit ends one for what never comes).
  while (!IsMovieSourcePlaying()) ASSERT_TRUE(movie.Update()) << "the sound plays before the movie ends";
  PushKey(SDLK_SPACE);
  ASSERT_TRUE(movie.Update());
  const double pausedAt = frames.back().time;
  const size_t before = frames.size();
  // The output thread pauses the source at its next pass.
  while (IsMovieSourcePlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Three seconds of the pause, and at least one pass in them however busy the machine is.
  int heard = 0;
  const auto pausedFor = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - pausedFor < std::chrono::seconds(3) || frames.size() == before) {
    ASSERT_TRUE(movie.Update());
    if (IsMovieSourcePlaying()) ++heard;
  }
  EXPECT_EQ(heard, 0) << "the source stays paused while the movie is";
  // The same picture was presented again, at a moderate pace (about ten a second; a busy machine
  // presents fewer).
  const size_t during = frames.size() - before;
  EXPECT_GE(during, 1u);
  EXPECT_LT(during, 45u);
  for (size_t i = before; i < frames.size(); ++i) EXPECT_EQ(frames[i].time, pausedAt);
  PushKey(SDLK_SPACE);
  ASSERT_TRUE(movie.Update());
  while (!IsMovieSourcePlaying()) ASSERT_TRUE(movie.Update()) << "the sound goes on with the movie";
  PlayToEnd(movie);
  // The picture after the paused one follows it: the pause did not make pictures late.
  size_t next = before;
  while (next < frames.size() && frames[next].time == pausedAt) ++next;
  ASSERT_LT(next, frames.size());
  EXPECT_NEAR(frames[next].time, pausedAt + 0.04, 0.005);
  std::set<double> shown;
  for (const auto& f : frames) shown.insert(f.time);
  const TMovieStatistics st = GetLastMovieStatistics();
  EXPECT_NEAR(static_cast<int>(shown.size()) + st.droppedEarly + st.droppedLate, 50, 2);
  EXPECT_NEAR(*shown.rbegin(), 1.96, 0.01);
}

TEST_F(MoviePlayerTest, AudioOnlyAndVideoOnlyMoviesPlayAndEnd) {
  const std::string audioOnly =
      TClips::Get().Make("audio.ogg", "-f lavfi -i sine=frequency=440:duration=1 -c:a libvorbis");
  const std::string videoOnly =
      TClips::Get().Make("video.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v mpeg4");
  TSoundFFMPEG sound;
  for (const std::string& clip : {audioOnly, videoOnly}) {
    SCOPED_TRACE(clip);
    frames.clear();
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s = Settings(clip);
    s.sound = &sound;
    movie.PlayCutScene(s);
    const auto start = std::chrono::steady_clock::now();
    PlayToEnd(movie);
    // The clip is played in time, never faster: a busy machine can only make it take longer.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 0.8);
    EXPECT_FALSE(movie.IsPlaying());
    if (clip == videoOnly)
      ExpectEveryPictureAccountedFor(frames, 25);
    else
      EXPECT_TRUE(frames.empty()) << "a movie without pictures presents none";
  }
}

TEST_F(MoviePlayerTest, SubtitlesOfTheChosenLanguageAreHandedToTheFontManager) {
  TClips& c = TClips::Get();
  const std::string srt = c.Dir() + "/text.srt";
  WriteAllBytes(srt, std::vector<uint8_t>({}));
  {
    const std::string text = "1\n00:00:00,200 --> 00:00:01,500\n{\\i1}Hello\\Nworld\n\n";
    WriteAllBytes(srt, std::vector<uint8_t>(text.begin(), text.end()));
  }
  const std::string clip = c.Make("subtitled.mkv",
                                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                                  "-i \"$2\" -map 0:v -map 1:a -map 2:s -c:v mpeg4 -c:a libvorbis -c:s ass "
                                  "-metadata:s:s:0 language=eng",
                                  {srt});
  TSubtitleRecorder fonts;
  for (const std::wstring language : {L"", L"en"}) {
    fonts.calls.clear();
    frames.clear();
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s = Settings(clip);
    s.fontManager = &fonts;
    s.subtitleLanguage = language;
    movie.PlayCutScene(s);
    PlayToEnd(movie);
    if (language.empty()) {
      EXPECT_TRUE(fonts.calls.empty());
      continue;
    }
    ASSERT_FALSE(fonts.calls.empty());
    EXPECT_EQ(fonts.calls[0].text, "Hello\nworld");
    EXPECT_EQ(fonts.calls[0].x, 640);
    EXPECT_EQ(fonts.calls[0].y, 620);
    // Shown from 0.2 s to 1.5 s: on every presented picture of that time (33 of the 50 pictures,
    // fewer where a busy machine dropped some as late) and on no other.
    const auto shown = std::count_if(frames.begin(), frames.end(),
                                     [](const TRecordedFrame& f) { return f.time > 0.19 && f.time < 1.49; });
    EXPECT_GE(shown, 1);
    EXPECT_NEAR(static_cast<int>(fonts.calls.size()), static_cast<int>(shown), 1);
  }
}

// Under a scripted run's frame clock a movie is stepped: each Update presents the picture due at
// the movie's time, which moves on by the clock's step from one Update to the next, however slowly
// the decoders run; the subtitles of that time are drawn on it, and the movie ends in the first
// Update past its pictures and sound. The same clip and step give the same presentation every time.
TEST_F(MoviePlayerTest, UnderTheFrameClockEachUpdatePresentsThePictureOfItsTime) {
  TClips& c = TClips::Get();
  const std::string srt = c.Dir() + "/stepped.srt";
  const std::string text = "1\n00:00:00,200 --> 00:00:01,500\nStepped\n\n";
  WriteAllBytes(srt, std::vector<uint8_t>(text.begin(), text.end()));
  const std::string clip = c.Make("stepped.mkv",
                                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                                  "-i \"$2\" -map 0:v -map 1:a -map 2:s -c:v mpeg4 -c:a libvorbis -c:s srt "
                                  "-metadata:s:s:0 language=eng",
                                  {srt});
  struct TFrameClockOff {
    ~TFrameClockOff() { PlatformUseFrameClock(0); }
  } off;
  TSubtitleRecorder fonts;
  TSoundFFMPEG sound;
  // Plays the clip with the frame clock at stepMs a step; the number of true answers.
  auto play = [&](int stepMs) {
    fonts.calls.clear();
    frames.clear();
    PlatformUseFrameClock(stepMs);
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s = Settings(clip);
    s.fontManager = &fonts;
    s.sound = &sound;
    s.subtitleLanguage = L"en";
    movie.PlayCutScene(s);
    int steps = 0;
    while (movie.Update()) {
      ++steps;
      PlatformAdvanceFrameClock();
      if (steps > 1000) {
        ADD_FAILURE() << "the stepped movie did not end";
        movie.Close();
        break;
      }
    }
    PlatformUseFrameClock(0);
    return steps;
  };
  // The pictures' times in ms from the first one's (the clip's pictures start at 3 ms).
  auto shownTimes = [&] {
    std::vector<long> times;
    for (const TRecordedFrame& f : frames) times.push_back(std::lround((f.time - frames.front().time) * 1000));
    return times;
  };
  auto subtitled = [&] {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                          [](const TRecordedFrame& f) { return f.time > 0.19 && f.time < 1.49; }));
  };

  // 40 ms a step, the clip's own rate: the 50 pictures one an Update, in order, none dropped; the
  // sound (a little longer than the pictures, as Vorbis ends) may hold the last picture a step or two.
  const int steps = play(40);
  EXPECT_FALSE(IsMovieSourcePlaying()) << "a stepped movie's sound is not played";
  ASSERT_EQ(steps, static_cast<int>(frames.size())) << "each Update presents one picture";
  ASSERT_GE(steps, 50);
  EXPECT_LE(steps, 53);
  const std::vector<long> times40 = shownTimes();
  for (int i = 0; i < steps; ++i) EXPECT_EQ(times40[i], std::min(i, 49) * 40) << "Update " << i;
  const TMovieStatistics st = GetLastMovieStatistics();
  EXPECT_EQ(st.droppedEarly + st.droppedLate, 0);
  // The subtitle on exactly the pictures of its time, 0.2 s to 1.5 s.
  EXPECT_EQ(static_cast<int>(fonts.calls.size()), subtitled());
  EXPECT_EQ(subtitled(), 33);
  ASSERT_FALSE(fonts.calls.empty());
  EXPECT_EQ(fonts.calls[0].text, "Stepped");
  const std::vector<uint8_t> lastFrame = ExtractFrame(clip, 49, "stepped49");
  EXPECT_LT(MeanAbsoluteDifference(last, lastFrame), 3.0) << "the last picture presented is the clip's last";

  // Again: the same Updates, pictures and subtitles.
  EXPECT_EQ(play(40), steps);
  EXPECT_EQ(shownTimes(), times40);
  EXPECT_EQ(static_cast<int>(fonts.calls.size()), 33);

  // 20 ms a step: each picture twice (the second time presented again); 100 ms: every picture of
  // a step's time, those in between passed over.
  const int steps20 = play(20);
  ASSERT_EQ(steps20, static_cast<int>(frames.size()));
  EXPECT_GE(steps20, 100);
  const std::vector<long> times20 = shownTimes();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(times20[i], i / 2 * 40) << "Update " << i;
  const int steps100 = play(100);
  ASSERT_EQ(steps100, static_cast<int>(frames.size()));
  EXPECT_GE(steps100, 21);
  EXPECT_LE(steps100, 22);
  const std::vector<long> times100 = shownTimes();
  for (int i = 0; i < 21; ++i) EXPECT_EQ(times100[i], std::min(i * 100 / 40 * 40, 1960)) << "Update " << i;
  const std::set<long> distinct(times100.begin(), times100.end());
  EXPECT_EQ(static_cast<int>(distinct.size()), 21);
  EXPECT_EQ(GetLastMovieStatistics().droppedLate, 50 - 21) << "the pictures passed over are counted as late";
}

TEST_F(MoviePlayerTest, ScrambledMoviePartPlaysAndStaysAsStored) {
  const std::string clip = TClips::Get().Standard();
  TTempDir dir;
  // A game container holding the clip as an entry, and the scrambled clip as movie part 0.
  std::wstring clipEntry;
  ASSERT_NO_FATAL_FAILURE(OpenGameContainerOf(clip, dir, clipEntry));
  std::vector<uint8_t> bytes = ReadAllBytes(clip);
  ASSERT_GT(bytes.size(), 300u);
  ScrambleBytes(bytes.data(), 300, GetMoviePassword(), nullptr);
  const std::string part = dir.File("movies.kv000");
  ASSERT_TRUE(WriteAllBytes(part, bytes));
  ::chmod(part.c_str(), 0444);  // a read-only install
  TComposedFileManager::OpenPartContainers(L"pw", 0, "", 0, "", 0, "", 0, "", 1, dir.File("movies.kv"));

  struct TCase {
    const char* what;
    std::wstring name;
    bool encrypted;
  };
  const TCase cases[] = {
      {"encrypted part file", L"intro.mkv#m#-01#00000#", true},
      {"container entry, copied into the private temporary folder", clipEntry, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    frames.clear();
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s = Settings("");
    s.movieName = c.name;
    s.videosEncrypted = c.encrypted;
    movie.PlayCutScene(s);
    PlayToEnd(movie);
    ExpectEveryPictureAccountedFor(frames, 50);
    EXPECT_EQ(ReadAllBytes(part), bytes) << "the part file was changed";
  }
  // Nothing is left in the private temporary folder but the folder's own marker.
  std::filesystem::path extracted;
  ASSERT_TRUE(MakeTempFileName(extracted, L"probe", L"x"));
  size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(extracted.parent_path()))
    left += entry.path().filename() != kTempFolderMarkerName ? 1 : 0;
  EXPECT_EQ(left, 0u);
  TComposedFileManager::Shutdown();
}

// A container entry is copied into the process's private temporary folder and played from there.
// Someone who may write the system's temporary folder can move that folder away and put a link
// under its name to a folder holding a file of the copy's name, also between the copy and its
// opening: the player reads its own copy all the same, removes that copy at the end, wherever its
// folder stands now, and leaves the other file as it was.
TEST_F(MoviePlayerTest, AnEntryCopiedIntoTheTemporaryFolderIsReadAndRemovedThroughTheFolderItHolds) {
  namespace fs = std::filesystem;
  const std::string clip = TClips::Get().Standard();
  TTempDir dir;
  std::wstring clipEntry;
  ASSERT_NO_FATAL_FAILURE(OpenGameContainerOf(clip, dir, clipEntry));
  // The copy is named after the entry's file name.
  const std::string copyName = fs::path(ToUtf8(clipEntry.substr(0, clipEntry.find(L'#')))).filename().string();
  ASSERT_EQ(copyName, "clip.mkv");

  const fs::path folder = PlatformPrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  const fs::path moved = folder.parent_path() / (folder.filename().native() + "-moved");
  std::error_code ec;
  fs::rename(folder, moved, ec);
  ASSERT_FALSE(ec) << ec.message();
  fs::create_directory(dir.Path() / "users");
  const std::vector<uint8_t> usersBytes = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'};
  ASSERT_TRUE(WriteAllBytes((dir.Path() / "users" / copyName).string(), usersBytes));
  fs::create_directory_symlink(dir.Path() / "users", folder);

  TMovie movie;
  movie.Initialize(false);
  TMovieSettings s = Settings("");
  s.movieName = clipEntry;
  movie.PlayCutScene(s);
  PlayToEnd(movie);
  ExpectEveryPictureAccountedFor(frames, 50);
  EXPECT_EQ(ReadAllBytes((dir.Path() / "users" / copyName).string()), usersBytes)
      << "the file under the link was changed";
  EXPECT_FALSE(fs::exists(moved / copyName)) << "the player's own copy was left";

  fs::remove(folder);
  fs::rename(moved, folder, ec);
  EXPECT_FALSE(ec) << ec.message();
  TComposedFileManager::Shutdown();
}

TEST_F(MoviePlayerTest, UnopenableFileEndsOnTheFirstUpdate) {
  TLogCapture log;
  TMovie movie;
  movie.Initialize(false);
  TMovieSettings s = Settings(TClips::Get().Dir() + "/missing.mkv");
  s.blackScreenAfterVideo = true;
  movie.PlayCutScene(s);
  EXPECT_FALSE(movie.Update());
  EXPECT_TRUE(log.Contains(kLogWarning, "Could not open video file '" + TClips::Get().Dir() + "/missing.mkv'"))
      << log.Dump();
  EXPECT_TRUE(frames.empty());
  EXPECT_FALSE(movie.Update());
}

// FFmpeg's libraries open with the first movie; when one cannot be opened the movie ends on its
// first update as an unreadable one does, with the library and the reason in the log.
TEST_F(MoviePlayerTest, AMissingFFmpegLibraryEndsTheMovieOnTheFirstUpdate) {
  const std::string clip = TClips::Get().Standard();
  FfmpegUseLibraryFileNameForTests("avcodec", "libkes-missing-avcodec.so.0");
  FfmpegForgetLibrariesForTests();
  {
    TLogCapture log;
    TMovie movie;
    movie.Initialize(false);
    EXPECT_FALSE(FfmpegLibrariesLoaded()) << "the movie player opened FFmpeg before a movie";
    EXPECT_TRUE(movie.PlayCutScene(Settings(clip)));
    EXPECT_FALSE(movie.IsPlaying());
    EXPECT_FALSE(movie.Update());
    EXPECT_TRUE(log.Contains(kLogError, "Cannot open the FFmpeg library libkes-missing-avcodec.so.0: ")) << log.Dump();
    EXPECT_TRUE(log.Contains(kLogError, "FFmpeg is not available to play the movie")) << log.Dump();
    EXPECT_TRUE(frames.empty());
  }
  FfmpegUseLibraryFileNameForTests("avcodec", "");
  FfmpegForgetLibrariesForTests();
  TMovie movie;
  movie.Initialize(false);
  ASSERT_TRUE(movie.PlayCutScene(Settings(clip)));
  EXPECT_TRUE(movie.IsPlaying()) << "the installed library opens again";
  movie.Close();
}

TEST_F(MoviePlayerTest, PictureSizeChangeMidStreamRenewsSlotsAndTexture) {
  TClips& c = TClips::Get();
  const std::string first = c.Make("large.ts", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.6 -c:v mpeg2video");
  const std::string second = c.Make(
      "small.ts", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.6 -c:v mpeg2video -output_ts_offset 0.6");
  std::vector<uint8_t> joined = ReadAllBytes(first);
  const std::vector<uint8_t> tail = ReadAllBytes(second);
  joined.insert(joined.end(), tail.begin(), tail.end());
  const std::string clip = c.Dir() + "/joined.ts";
  ASSERT_TRUE(WriteAllBytes(clip, joined));

  std::vector<std::pair<int, int>> sizes;
  SetMovieFrameObserver([&](const TMovieFrameInfo& f) {
    if (sizes.empty() || sizes.back() != std::make_pair(f.width, f.height)) sizes.emplace_back(f.width, f.height);
    frames.push_back({f.time, f.masterClock});
  });
  TMovie movie;
  movie.Initialize(false);
  movie.PlayCutScene(Settings(clip));
  PlayToEnd(movie);
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{320, 240}, {160, 120}}));
  ExpectEveryPictureAccountedFor(frames, 30);
}

namespace {

// Every picture of a clip as libavcodec decodes it on one thread, converted into 24-bit RGB as the
// player converts it (at its own size, with the scaler mode of a render area wider than the
// picture), by presentation time in seconds; empty when the clip cannot be decoded.
std::map<double, std::vector<uint8_t>> DecodeOnOneThread(const std::string& clip, int& width, int& height) {
  std::map<double, std::vector<uint8_t>> pictures;
  if (!FfmpegLoadLibraries(TFfmpegUse::Everything)) return pictures;
  const TFfmpegFunctions& ff = Ff();
  AVFormatContext* ic = nullptr;
  if (ff.avformat_open_input(&ic, clip.c_str(), nullptr, nullptr) < 0) return pictures;
  const int stream = ff.avformat_find_stream_info(ic, nullptr) < 0
                         ? -1
                         : ff.av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = stream < 0 ? nullptr : ff.avcodec_find_decoder(ic->streams[stream]->codecpar->codec_id);
  AVCodecContext* avctx = codec ? ff.avcodec_alloc_context3(codec) : nullptr;
  AVPacket* pkt = ff.av_packet_alloc();
  AVFrame* frame = ff.av_frame_alloc();
  SwsContext* sws = nullptr;
  bool ok = avctx && pkt && frame && ff.avcodec_parameters_to_context(avctx, ic->streams[stream]->codecpar) >= 0;
  if (ok) {
    avctx->pkt_timebase = ic->streams[stream]->time_base;
    avctx->thread_count = 1;
    ok = ff.avcodec_open2(avctx, codec, nullptr) >= 0;
  }
  auto receive = [&] {
    while (ok && ff.avcodec_receive_frame(avctx, frame) >= 0) {
      width = frame->width;
      height = frame->height;
      sws = ff.sws_getCachedContext(sws, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                    AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
      std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
      uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
      int dstLinesize[4] = {width * 3, 0, 0, 0};
      ok = sws && ff.sws_scale(sws, frame->data, frame->linesize, 0, height, dst, dstLinesize) == height;
      pictures[static_cast<double>(frame->best_effort_timestamp) * av_q2d(ic->streams[stream]->time_base)] =
          std::move(rgb);
      ff.av_frame_unref(frame);
    }
  };
  while (ok && ff.av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == stream && ff.avcodec_send_packet(avctx, pkt) >= 0) receive();
    ff.av_packet_unref(pkt);
  }
  if (ok && ff.avcodec_send_packet(avctx, nullptr) >= 0) receive();
  ff.sws_freeContext(sws);
  ff.av_frame_free(&frame);
  ff.av_packet_free(&pkt);
  ff.avcodec_free_context(&avctx);
  ff.avformat_close_input(&ic);
  if (!ok) pictures.clear();
  return pictures;
}

// Keeps every core of the machine busy while it lives (a spinning thread a core), so that the
// player's and the decoder's threads are set aside at any point; each thread gives up after two
// minutes at most, should the test never end.
class TBusyMachine {
 public:
  TBusyMachine() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      m_threads.emplace_back([this] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (uint64_t spin = 0; !m_stop.load(std::memory_order_relaxed); ++spin)
          if (spin % 4096 == 0 && std::chrono::steady_clock::now() > end) break;
      });
  }
  ~TBusyMachine() {
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
  }
  TBusyMachine(const TBusyMachine&) = delete;
  TBusyMachine& operator=(const TBusyMachine&) = delete;

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

}  // namespace

// The demo's ending clip (made by the demo's own script), played again and again while every core
// is kept busy, stepped by the frame clock so that each Update presents the picture of its time:
// every picture presented is exactly the clip's picture of that time as libavcodec decodes it on
// one thread. Most plays stop after the first second, the fade-in: there a Theora picture decoded
// on several threads at once could take rows of its reference picture that were not drawn yet (a
// band of solid green), and the pictures after it carried the fault up to the next key picture.
TEST_F(MoviePlayerTest, EveryPresentedPictureOfTheEndingIsTheDecodedPictureOfItsTime) {
  const std::string dir = TClips::Get().Dir();
  ASSERT_EQ(RunShell("bash \"$1\" \"$2\"", {KES_DEMO_ENDING_SCRIPT, dir}), 0);
  const std::string clip = dir + "/ending.mkv";
  int width = 0, height = 0;
  const std::map<double, std::vector<uint8_t>> reference = DecodeOnOneThread(clip, width, height);
  // The plays below present the first 25 pictures; the whole clip is checked to its last one.
  ASSERT_GE(reference.size(), 25u);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 360);
  std::vector<double> times;
  for (const auto& [time, rgb] : reference) times.push_back(time);

  // What the plays presented: the picture of each time, how many of them were not the decoded
  // picture of their time and the first of those.
  std::vector<double> shown;
  int wrong = 0;
  std::string firstWrong;
  int play = 0;
  SetMovieFrameObserver([&](const TMovieFrameInfo& f) {
    auto it = reference.lower_bound(f.time - 1e-6);
    if (it == reference.end() || it->first > f.time + 1e-6) {
      shown.push_back(NAN);
      return;
    }
    shown.push_back(it->first);
    if (f.width != width || f.height != height) {
      if (!wrong++) firstWrong = "play " + std::to_string(play) + ": a picture of another size";
      return;
    }
    const size_t row = static_cast<size_t>(width) * 3;
    int rows = 0, first = -1;
    for (int y = 0; y < height; ++y)
      if (std::memcmp(f.rgb + y * row, it->second.data() + y * row, row) != 0 && rows++ == 0) first = y;
    if (rows && !wrong++)
      firstWrong = "play " + std::to_string(play) + ", picture at " + std::to_string(f.time) + " s: " +
                   std::to_string(rows) + " rows differ from row " + std::to_string(first) + " on, its first pixel " +
                   std::to_string(f.rgb[first * row]) + "," + std::to_string(f.rgb[first * row + 1]) + "," +
                   std::to_string(f.rgb[first * row + 2]);
  });
  struct TFrameClockOff {
    ~TFrameClockOff() { PlatformUseFrameClock(0); }
  } off;
  // Plays the clip with the frame clock at stepMs a step, up to `pictures` presented (0: to its end).
  auto playClip = [&](int stepMs, size_t pictures) {
    shown.clear();
    PlatformUseFrameClock(stepMs);
    TMovie movie;
    movie.Initialize(false);
    movie.PlayCutScene(Settings(clip));
    for (int steps = 0; movie.Update(); ++steps) {
      PlatformAdvanceFrameClock();
      if (steps > 1000) ADD_FAILURE() << "the stepped movie did not end";
      if (steps > 1000 || (pictures && shown.size() >= pictures)) {
        movie.Close();
        break;
      }
    }
    PlatformUseFrameClock(0);
  };

  // The decoder pauses at random after each band it draws (up to 2 ms), so that pictures decoded
  // at once meet at other moments in every play.
  struct TBandPause {
    TBandPause() { setenv("KES_TEST_MOVIE_BAND_PAUSE_US", "2000", 1); }
    ~TBandPause() { unsetenv("KES_TEST_MOVIE_BAND_PAUSE_US"); }
  } pause;
  // 12 plays of the first 25 Updates, every fourth at twice the clip's rate (each picture twice),
  // then one play to the end.
  TBusyMachine busy;
  for (play = 0; play < 12; ++play) {
    const bool twice = play % 4 == 3;
    playClip(twice ? 20 : 40, 25);
    std::vector<double> due;
    for (size_t i = 0; i < 25; ++i) due.push_back(times[twice ? i / 2 : i]);
    EXPECT_EQ(shown, due) << "play " << play;
  }
  playClip(40, 0);
  // Each Update presents the newest picture due at its time: where the encoder left out a picture
  // that repeated the one before (the still title at the end), that one stays on the screen. The
  // last picture is presented once more while the sound ends.
  std::vector<double> due;
  for (double t = times.front(); t <= times.back() + 1e-6; t += 0.040)
    due.push_back(*std::prev(std::upper_bound(times.begin(), times.end(), t + 1e-6)));
  ASSERT_GE(shown.size(), due.size());
  EXPECT_EQ(std::vector<double>(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(due.size())), due);
  EXPECT_EQ(wrong, 0) << firstWrong;
}

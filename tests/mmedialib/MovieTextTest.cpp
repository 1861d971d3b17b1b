// The cut-scene player without a window: subtitle text and placement, the choice of streams by
// language on clips made with the ffmpeg command line, the movie sound level, resampler failures
// (through a stand-in resampling library), the external clock of real-time sources, and the end
// of a movie that cannot be opened or started (with the black frame, through a recording
// renderer), also from a loose movie part file, which leaves nothing allocated behind
// (LeakSanitizer asked in the test).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FfmpegLibraries.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "mmedialib/MovieFFMPEG.h"
#include "mmedialib/MovieState.h"
#include "mmedialib/SoundFFMPEG.h"
#include "tests/graphicslib/FakeRenderer.h"
#include "tests/mmedialib/SoundTestSupport.h"
#include "tests/support/TestUtil.h"

namespace {

std::string Extract(const char* ass, bool* ok = nullptr) {
  std::string out;
  const bool r = extract_subtitle_text(ass, out);
  if (ok) *ok = r;
  return r ? out : "<none>";
}

}  // namespace

TEST(MovieSubtitleText, DialogueLinesGiveTheirTextWithoutOverrides) {
  const struct {
    const char* ass;
    const char* expected;
  } cases[] = {
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}Hello\\Nworld", "Hello\nworld"},
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello, world", "Hello, world"},  // commas in the text stay
      {"Dialogue: 0,0,0,Default,,0,0,0,,a{\\b1{nested}still}b\\hc\\xd\\n", "ab cd"},
      {"Dialogue: 0,0,0,Default,,0,0,0,,one\r\nDialogue: 0,0,0,Default,,0,0,0,,two\n", "one\ntwo"},
      {"Dialogue: 0,0,0,Default,,0,0,0,,kept\nDialogue: 0,0,0,too few", "<none>"},  // drops what was gathered
      {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0", "<none>"},                   // eight commas
      {"Comment: nothing here", "<none>"},
      {"", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Extract(c.ass), c.expected) << c.ass;
  EXPECT_EQ(Extract(nullptr), "<none>");
}

TEST(MovieSubtitleText, DefaultPositionIsCentredAHundredPixelsAboveTheBottom) {
  int x = 0, y = 0;
  movie_subtitle_position(-1, -1, 1280, 720, x, y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 620);
  movie_subtitle_position(-1, -1, 801, 601, x, y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 501);
  movie_subtitle_position(100, 50, 1280, 720, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  movie_subtitle_position(-1, 300, 1280, 720, x, y);  // only (-1, -1) means the default
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 300);
}

TEST(MovieLanguages, CodesAndNamesOfOneLanguageMatch) {
  for (const char* code : {"de", "deu", "ger", "German"}) EXPECT_EQ(normalise_movie_language(code), "German") << code;
  for (const char* code : {"en", "eng", "English"}) EXPECT_EQ(normalise_movie_language(code), "English") << code;
  EXPECT_EQ(normalise_movie_language("xyz"), "xyz");  // unknown tags are compared as they are
  EXPECT_EQ(normalise_movie_language("DE"), "DE");    // exactly, case and all
  EXPECT_EQ(normalise_movie_language(""), "");
}

namespace {

class MovieStreamChoice : public ::testing::Test {
 protected:
  // Streams: 0 video, 1 audio "ger", 2 audio "eng", 3 audio "ger", 4 subtitles "eng", 5 subtitles "ger".
  static std::string Clip() {
    soundtest::TSoundFiles& files = soundtest::TSoundFiles::Get();
    const std::string srt = files.Dir() + "/lines.srt";
    const std::string text = "1\n00:00:00,000 --> 00:00:00,500\nline\n\n";
    WriteAllBytes(srt, std::vector<uint8_t>(text.begin(), text.end()));
    return files.Make("languages.mkv",
                      "-f lavfi -i testsrc2=size=64x48:rate=5:duration=1 -f lavfi -i sine=frequency=300:duration=1 "
                      "-f lavfi -i sine=frequency=600:duration=1 -f lavfi -i sine=frequency=900:duration=1 "
                      "-i \"$2\" -i \"$2\" -map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -c:v mpeg4 -c:a libvorbis "
                      "-c:s ass -metadata:s:a:0 language=ger -metadata:s:a:1 language=eng "
                      "-metadata:s:a:2 language=ger -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger",
                      {srt});
  }

  void SetUp() override {
    ASSERT_TRUE(FfmpegLoadLibraries(TFfmpegUse::Everything));
    ASSERT_EQ(Ff().avformat_open_input(&m_ic, Clip().c_str(), nullptr, nullptr), 0);
    ASSERT_GE(Ff().avformat_find_stream_info(m_ic, nullptr), 0);
  }
  void TearDown() override {
    if (m_ic) Ff().avformat_close_input(&m_ic);
  }

  AVFormatContext* m_ic = nullptr;
};

}  // namespace

TEST_F(MovieStreamChoice, LanguagesPickTheLastMatchingStream) {
  const struct {
    const char* audio;
    const char* subtitles;
    int expectedAudio;
    int expectedSubtitles;
  } cases[] = {
      {"de", "", 3, -1},  // two German streams: the later wins; no subtitle language, no subtitles
      {"deu", "en", 3, 4},
      {"German", "ger", 3, 5},
      {"eng", "English", 2, 4},
      {"fr", "fr", -2, -1},  // no match: FFmpeg's best audio stream, no subtitles
      {"", "", -2, -1},
  };
  for (const auto& c : cases) {
    int video, audio, subtitle;
    choose_movie_streams(m_ic, c.audio, c.subtitles, video, audio, subtitle);
    EXPECT_EQ(video, 0) << c.audio;
    const int best = Ff().av_find_best_stream(m_ic, AVMEDIA_TYPE_AUDIO, -1, 0, nullptr, 0);
    EXPECT_EQ(audio, c.expectedAudio == -2 ? best : c.expectedAudio) << c.audio;
    EXPECT_EQ(subtitle, c.expectedSubtitles) << c.subtitles;
  }
}

TEST(MovieSoundLevel, FollowsTheSmallerOfMovieAndGlobalVolume) {
  ASSERT_NO_FATAL_FAILURE(soundtest::UseLoopbackAudio());
  TSoundFFMPEG sound;
  const struct {
    int movie, global, level;
  } cases[] = {{100, 100, 128}, {30, 80, 38}, {100, 50, 64}, {0, 100, 0}, {80, 30, 38}};
  for (const auto& c : cases) {
    sound.SetVolumes(100, 100, 100, c.movie, c.global);
    TMovie movie;
    TMovieSettings s;
    s.movieName = L"/nonexistent/movie.mkv";
    s.sound = &sound;
    movie.PlayCutScene(s);
    EXPECT_EQ(GetMovieSoundLevel(), c.level) << c.movie << "/" << c.global;
    movie.Close();
  }
  // Without a sound system the level of the previous movie stays.
  TMovie movie;
  TMovieSettings s;
  s.movieName = L"/nonexistent/movie.mkv";
  movie.PlayCutScene(s);
  EXPECT_EQ(GetMovieSoundLevel(), 38);
  movie.Close();
}

// A sample frame that the movie's resampler cannot take (a stand-in library in place of FFmpeg's)
// gives no sound, with FFmpeg's error naming the step that failed.
TEST(MovieAudio, ResamplerFailuresNameTheirStep) {
  FfmpegUseLibraryFileNameForTests("swresample", KES_STANDIN_DIR "/swresample/libkes-swresample.so");
  FfmpegForgetLibrariesForTests();
  ASSERT_TRUE(FfmpegLoadLibraries(TFfmpegUse::Everything));
  const struct {
    const char* failing;  // the stand-in's step that answers an error
    const char* message;
  } cases[] = {
      {"outsamples", "av_samples_get_buffer_size() failed"},
      {"convert", "swr_convert() failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    setenv("KES_SWR_STANDIN_FAIL", c.failing, 1);
    auto state = std::make_unique<MovieState>();
    MovieState* is = state.get();
    ASSERT_EQ(frame_queue_init(is->sampq, &is->audioq, 9, 1), 0);
    is->audioq.abortRequest = 0;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    ASSERT_EQ(audio_open(&stereo, 44100, is->audioTgt), 1024);
    // 64 silent stereo samples at 44,100 Hz.
    std::vector<int16_t> samples(2 * 64, 0);
    MovieFrame* af = frame_queue_peek_writable(is->sampq);
    ASSERT_NE(af, nullptr);
    af->frame->format = AV_SAMPLE_FMT_S16;
    af->frame->sample_rate = 44100;
    af->frame->nb_samples = 64;
    Ff().av_channel_layout_default(&af->frame->ch_layout, 2);
    af->frame->data[0] = reinterpret_cast<uint8_t*>(samples.data());
    af->frame->extended_data = af->frame->data;
    af->serial = is->audioq.serial;
    af->pts = 0.0;
    frame_queue_push(is->sampq);

    testing::internal::CaptureStderr();
    EXPECT_EQ(decode_movie_audio(is), -1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(soundtest::HasLine(errors, c.message)) << errors;
    EXPECT_EQ(errors.find("Ff()"), std::string::npos) << errors;

    Ff().swr_free(&is->swrCtx);
    Ff().av_freep(&is->audioBuf1);
    frame_queue_destroy(is->sampq);
    Ff().av_channel_layout_uninit(&is->audioTgt.layout);
    Ff().av_channel_layout_uninit(&is->audioSrc.layout);
  }
  unsetenv("KES_SWR_STANDIN_FAIL");
  FfmpegUseLibraryFileNameForTests("swresample", "");
  FfmpegForgetLibrariesForTests();
}

TEST(MovieRealTime, RtpRtspAndSdpFormatsAndRtpOrUdpNamesWithTheirOwnInputAreRealTime) {
  const struct {
    const char* format;
    bool ownIo;
    const char* name;
    bool realtime;
  } rows[] = {
      {"rtp", false, "x", true},
      {"rtsp", false, "rtsp://host/stream", true},
      {"sdp", true, "/movies/session.sdp", true},
      {"mpegts", true, "udp://239.0.0.1:1234", true},
      {"mpegts", true, "rtp://239.0.0.1:5004", true},
      {"mpegts", false, "udp://239.0.0.1:1234", false},
      {"mpegts", true, "/movies/udp:clip.ts", false},
      {"mpegts", true, "UDP://239.0.0.1:1234", false},
      {"matroska,webm", true, "/movies/intro.mkv", false},
      {"rtpx", true, "http://host/rtp:", false},
      {nullptr, true, "tcp://host:1", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(movie_source_is_realtime(r.format, r.ownIo, r.name), r.realtime)
        << (r.format ? r.format : "(none)") << " " << r.ownIo << " " << r.name;
}

TEST(MovieRealTime, ExternalClockSpeedFollowsTheQueuesOfARealTimeSourceWithoutSound) {
  ASSERT_TRUE(FfmpegLoadLibraries(TFfmpegUse::Everything));
  auto state = std::make_unique<MovieState>();
  MovieState* is = state.get();
  init_clock(is->extclk, &is->extclk.serial);
  set_clock(is->extclk, 5.0, is->extclk.serial);
  is->realtime = 1;
  is->videoStream = 0;
  auto speedAfter = [is](int calls, double start, int videoPackets, int audioPackets = -1) {
    is->extclk.speed = start;
    is->videoq.count = videoPackets;
    is->audioStream = audioPackets < 0 ? -1 : 1;
    is->audioq.count = std::max(audioPackets, 0);
    for (int i = 0; i < calls; ++i) update_movie_external_clock_speed(is);
    return is->extclk.speed;
  };
  const struct {
    const char* what;
    int calls;
    double start;
    int video, audio;  // packets queued; audio -1: no audio stream
    double speed;
  } rows[] = {
      {"few packets slow down", 1, 1.0, 2, -1, 0.999},
      {"down to 0.9 at most", 200, 1.0, 0, -1, 0.9},
      {"many packets speed up", 1, 1.0, 11, -1, 1.001},
      {"up to 1.01 at most", 200, 1.0, 11, -1, 1.01},
      {"ten packets are not many", 1, 1.0, 10, -1, 1.0},
      {"between, back up to 1.0", 1, 0.95, 5, -1, 0.951},
      {"between, back down to 1.0", 1, 1.005, 3, -1, 1.004},
      {"back to 1.0 and no further", 100, 0.95, 5, -1, 1.0},
      {"a present stream short of packets slows down", 1, 1.0, 20, 1, 0.999},
      {"every present stream has many", 1, 1.0, 20, 11, 1.001},
      {"not every present stream has many", 1, 1.0, 20, 6, 1.0},
  };
  for (const auto& r : rows) EXPECT_NEAR(speedAfter(r.calls, r.start, r.video, r.audio), r.speed, 1e-9) << r.what;

  // The speed changes at the clock's current value: set 1000 s ago to 5 s at the speed 1.0, the
  // clock goes on from 1005 s at the new speed (not from 5 s at it, which would read 1004 s).
  set_clock_at(is->extclk, 5.0, is->extclk.serial, movie_now() - 1000.0);
  is->videoq.count = 0;
  update_movie_external_clock_speed(is);
  EXPECT_NEAR(is->extclk.speed, 0.999, 1e-9);
  EXPECT_GE(get_clock(is->extclk), 1005.0);

  // Left alone: a source that is not real-time, a paused movie, a movie timed by its sound.
  is->realtime = 0;
  EXPECT_EQ(speedAfter(1, 1.0, 0), 1.0) << "not real-time";
  is->realtime = 1;
  is->paused = 1;
  EXPECT_EQ(speedAfter(1, 1.0, 0), 1.0) << "paused";
  is->paused = 0;
  AVStream sound{};
  is->audioSt = &sound;
  EXPECT_EQ(speedAfter(1, 1.0, 0, 0), 1.0) << "the audio clock is the master";
  is->audioSt = nullptr;
}

namespace {

class TFrameCounter : public TFakeRenderer {
 public:
  void BeginScene(bool, int) override { ++begun; }
  void EndScene(bool present, bool) override { presented += present ? 1 : 0; }
  void DeleteVideoTexture() override { ++textureReleases; }
  int begun = 0, presented = 0, textureReleases = 0;
};

}  // namespace

TEST(MovieEnd, UnopenableMovieEndsOnTheFirstUpdateWithOneBlackFrame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  TFrameCounter renderer;
  TMovie idle;
  EXPECT_FALSE(idle.Update());  // nothing started: nothing happens
  EXPECT_EQ(renderer.begun, 0);

  for (const bool black : {false, true}) {
    renderer.begun = renderer.presented = 0;
    TLogCapture log;
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s;
    s.movieName = L"/nonexistent/intro.ogv";
    s.blackScreenAfterVideo = black;
    EXPECT_TRUE(movie.PlayCutScene(s));
    EXPECT_FALSE(movie.Update());
    EXPECT_TRUE(log.Contains(kLogWarning, "Could not open video file '/nonexistent/intro.ogv'")) << log.Dump();
    EXPECT_EQ(renderer.presented, black ? 1 : 0);
    EXPECT_EQ(renderer.begun, black ? 1 : 0);
    EXPECT_GE(renderer.textureReleases, 1);
    EXPECT_FALSE(movie.Update());
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A start that could not make the player (FFmpeg's libraries missing, or no player state) is closed
// by the first update as an unplayable movie is: the black frame is presented and a container
// entry extracted into the private temporary folder is deleted.
TEST(MovieEnd, AStartWithoutAPlayerIsClosedByTheFirstUpdate) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  TFrameCounter renderer;
  TTempDir dir;
  ASSERT_TRUE(WriteAllBytes(dir.File("intro.ogv"), std::vector<uint8_t>{'k', 'e', 's'}));
  TComposedFile container;
  container.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entry;
  ASSERT_TRUE(container.AddFile(FromUtf8(dir.File("intro.ogv")), entry, names, 0));
  ASSERT_TRUE(container.WriteToDisk(dir.File("game.kes"), L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(dir.File("game.kes"), L"pw"));
  std::filesystem::path probe;
  ASSERT_TRUE(MakeTempFileName(probe, L"probe", L"x"));
  const std::filesystem::path temporary = probe.parent_path();
  auto filesIn = [](const std::filesystem::path& folder) {
    size_t count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) count += file.is_regular_file() ? 1 : 0;
    return count;
  };

  const struct {
    const char* what;
    bool libraryMissing;  // else the player state cannot be made
    size_t extracted;     // files the movie adds to the temporary folder while it is started
  } cases[] = {
      {"FFmpeg missing", true, 0},
      {"no player state", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.libraryMissing) {
      FfmpegUseLibraryFileNameForTests("avformat", "libkes-missing-avformat.so.0");
      FfmpegForgetLibrariesForTests();
    } else {
      movie_fail_next_state_for_tests();
    }
    renderer.begun = renderer.presented = renderer.textureReleases = 0;
    // What the folder holds of its own (the player's marker) stays; the movie's file comes and goes.
    const size_t before = filesIn(temporary);
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s;
    s.movieName = entry;
    s.blackScreenAfterVideo = true;
    EXPECT_TRUE(movie.PlayCutScene(s));
    EXPECT_FALSE(movie.IsPlaying());
    EXPECT_EQ(filesIn(temporary), before + c.extracted);
    EXPECT_EQ(renderer.presented, 0);
    EXPECT_FALSE(movie.Update());
    EXPECT_EQ(renderer.begun, 1);
    EXPECT_EQ(renderer.presented, 1) << "the black frame";
    EXPECT_GE(renderer.textureReleases, 1);
    EXPECT_EQ(filesIn(temporary), before) << "the extracted file is deleted";
    EXPECT_FALSE(movie.Update());
    EXPECT_EQ(renderer.presented, 1) << "closed once";
    if (c.libraryMissing) {
      FfmpegUseLibraryFileNameForTests("avformat", "");
      FfmpegForgetLibrariesForTests();
    }
  }
  TComposedFileManager::Shutdown();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// A movie part file beside the game that is missing, or that holds no movie, ends the movie on
// the first update, after both ways of reading it (header as stored, header scrambled) were tried;
// the demultiplexer contexts of both tries are freed on every one of these paths.
TEST(MovieEnd, UnreadableMoviePartFileEndsTheMovieAndFreesItsReaders) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  TTempDir dir;
  // A game container (movie part files are the game's), holding one small file.
  ASSERT_TRUE(WriteAllBytes(dir.File("note.txt"), std::vector<uint8_t>{'k', 'e', 's'}));
  TComposedFile container;
  container.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entry;
  ASSERT_TRUE(container.AddFile(FromUtf8(dir.File("note.txt")), entry, names, 0));
  ASSERT_TRUE(container.WriteToDisk(dir.File("game.kes"), L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(dir.File("game.kes"), L"pw"));
  TComposedFileManager::OpenPartContainers(L"pw", 0, "", 0, "", 0, "", 0, "", 1, dir.File("movies.kv"));
  const std::string part = dir.File("movies.kv000");
  const struct {
    const char* what;
    const char* content;  // null: no file
    bool encrypted;
  } cases[] = {
      {"missing, stored plain", nullptr, false},
      {"missing, stored scrambled", nullptr, true},
      {"no movie, stored plain", "this is no movie at all, only a few words of text", false},
      {"no movie, stored scrambled", "this is no movie at all, only a few words of text", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(part);
    if (c.content) ASSERT_TRUE(WriteAllBytes(part, std::vector<uint8_t>(c.content, c.content + std::strlen(c.content))));
    TLogCapture log;
    TMovie movie;
    movie.Initialize(false);
    TMovieSettings s;
    s.movieName = L"intro.ogv#m#-01#00000#";
    s.videosEncrypted = c.encrypted;
    EXPECT_TRUE(movie.PlayCutScene(s));
    EXPECT_FALSE(movie.Update());
    EXPECT_TRUE(log.Contains(kLogWarning, "Could not open video file '" + part + "'")) << log.Dump();
    EXPECT_FALSE(movie.IsPlaying());
  }
  TComposedFileManager::Shutdown();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks: see its report above";
#endif
}

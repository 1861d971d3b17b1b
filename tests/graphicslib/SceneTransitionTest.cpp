// The scene transitions through a renderer that records its frames: the overlay alphas of the fades,
// the progress of the cross-fade and the slides, the iris mask and its square, the signals to the
// game control and the sound system, and the events dropped or left queued.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "platform/Clock.h"
#include "tests/support/NullRenderer.h"

namespace {

// The fake counter's value in nanoseconds. EndScene moves it on by frameMs, and g_stepPerReadNs
// adds a further step on every read, so time can also pass between two readings inside one frame.
int64_t g_nowNs = 0;
int64_t g_stepPerReadNs = 0;
// Each call first adds the per-read step and then returns the new value. With a step of 0 the
// value stays put between frames, so only ended frames move time on.
int64_t Counter() { return g_nowNs += g_stepPerReadNs; }

// The clock behind the stopwatch moves on by `frameMs` with every frame ended.
class TTransitionRenderer : public TNullRenderer {
 public:
  // Sets the surface size that the transitions measure against and starts the counter at one
  // second. It then installs Counter as the platform counter; the destructor puts nullptr back.
  // The counter is process-wide, so each test makes its renderers one after another.
  explicit TTransitionRenderer(int width = 1280, int height = 720) : TNullRenderer(1024, 1, 1024) {
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    g_nowNs = 1000000000LL;
    PlatformSetCounterForTesting(&Counter);
  }
  ~TTransitionRenderer() override { PlatformSetCounterForTesting(nullptr); }

  // Holds what one BeginScene/EndScene pair recorded. progress and mode are copied from the
  // renderer's transition state in EndScene, so they hold the values that frame was drawn with.
  struct Frame {
    std::vector<std::string> calls;
    std::vector<float> fillAlphas;
    std::vector<TRect> fills;
    std::vector<TRectF> sprites;
    float progress = 0.0f;
    int mode = 0;
    bool present = false;
    bool passes = false;
  };
  // Opens a new Frame. Every later call, including signals from TSignalLog, is logged into
  // frames.back() until the next BeginScene.
  void BeginScene(bool clear, int target) override {
    frames.emplace_back();
    Log(std::string("begin ") + (clear ? "1 " : "0 ") + std::to_string(target));
  }
  // Records present and passes together with the transition state, then advances the clock. With
  // frameMs 100, for example, frames are read 100 ms apart, so a transition draws about its
  // duration divided by frameMs frames, plus the edge frames that the tests count.
  void EndScene(bool present, bool passes) override {
    Frame& f = frames.back();
    f.present = present;
    f.passes = passes;
    f.progress = m_transitionProgress;
    f.mode = m_transitionMode;
    Log("end");
    g_nowNs += static_cast<int64_t>(frameMs) * 1000000;
  }
  void FlushDepthQueue() override { Log("flush"); }
  void FillRect(const TRect& rect, uint32_t colour, float alpha) override {
    Log("fill");
    frames.back().fills.push_back(rect);
    frames.back().fillAlphas.push_back(alpha);
  }
  // Always creates a sprite, even when it reports failure, so the caller has to release it either
  // way. mask copies height × pitch bytes, which is 256 × 1024 = 262144 for the iris.
  bool UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height, int bpp, int pitch,
                    bool untrimmed) override {
    out = new TTextureSprite();
    out->SetDimensions(width, height);
    mask.assign(pixels, pixels + static_cast<size_t>(height) * pitch);
    // The order is width, height, bpp, pitch, then untrimmed as 0 or 1, as
    // IrisMaskIsACircleOfTransparency compares it.
    uploadArgs = {width, height, bpp, pitch, untrimmed ? 1 : 0};
    ++uploads;
    return uploadSucceeds;
  }
  void ReleaseSprite(TTextureSprite* sprite) override {
    ++releases;
    TNullRenderer::ReleaseSprite(sprite);
  }
  // Records the destination rectangle. The checks pin down how the iris square is drawn: a full
  // 256-wide source, alpha 1, pass -1, a pivot whose first value is -1, and world coordinates.
  void DrawSprite(const TTextureSprite*, const TRect& source, const TRectF& dest, float alpha, bool mirrored,
                  const uint32_t* colour, int pass, float rotation, const int* pivot, float scale,
                  bool world) override {
    Log("sprite");
    frames.back().sprites.push_back(dest);
    EXPECT_EQ(source.width, 256);
    EXPECT_FLOAT_EQ(alpha, 1.0f);
    EXPECT_EQ(pass, -1);
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot[0], -1);
    EXPECT_TRUE(world);
  }
  // Creates a frame when none exists yet, so calls made before the first BeginScene still have a
  // frame to land in.
  void Log(const std::string& what) {
    if (frames.empty()) frames.emplace_back();
    frames.back().calls.push_back(what);
  }
  // Sets the base renderer's composed flag; CrossFadeProgressMayPassOneAndDropsQueuedEvents
  // expects composed frames to end with passes false.
  void SetComposed(bool composed) { m_frameComposed = composed; }

  // The milliseconds that each ended frame adds to the clock.
  int frameMs = 100;
  std::vector<Frame> frames;
  std::vector<uint8_t> mask;
  std::vector<int> uploadArgs;
  int uploads = 0;
  int releases = 0;
  // The value that UploadSprite returns; FailedMaskUploadSkipsTheIris sets it to false.
  bool uploadSucceeds = true;
};

// A receiver that writes each signal into the current frame of the renderer.
class TSignalLog : public TSignalSlot {
 public:
  TSignalLog(TTransitionRenderer& renderer, const char* who) : m_renderer(renderer), m_who(who) {}
  // Writes "who code" into the renderer's current frame and into all. Only for
  // kSoundSignalUpdateFade does it append "/" and values[0]. The reply is left untouched.
  void OnSignal(const TSignal& request, TSignal& reply) override {
    std::string line = m_who + " " + std::to_string(request.code);
    if (request.code == kSoundSignalUpdateFade) line += "/" + std::to_string(request.values[0]);
    if (m_renderer.frames.empty()) m_renderer.frames.emplace_back();
    m_renderer.frames.back().calls.push_back(line);
    all.push_back(line);
  }
  // Every line this receiver logged, in order, across all frames.
  std::vector<std::string> all;

 private:
  TTransitionRenderer& m_renderer;
  std::string m_who;
};

using Calls = std::vector<std::string>;

// Formats a rectangle as "x,y WxH"; {0, 0, 1280, 720} becomes "0,0 1280x720".
std::string Rect(const TRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}
std::vector<std::string> Rects(const std::vector<TRect>& rects) {
  std::vector<std::string> out;
  for (const TRect& r : rects) out.push_back(Rect(r));
  return out;
}

// Type 1 over 500 ms with 100 ms frames gives 7 frames: an empty one, then full-screen fills. The
// first two fills are fully black, and after that alpha falls by 100 / 500 = 0.2 per frame. No
// fill reaches 0.
TEST(SceneTransitionTest, FromBlackFadesTheOverlayOutLinearly) {
  TTransitionRenderer r;
  TSignalLog game(r, "game"), sound(r, "sound");
  r.PlayTransition(1, 500, nullptr, nullptr, &sound, &game);
  ASSERT_EQ(r.frames.size(), 7u);
  EXPECT_EQ(r.frames[0].calls, (Calls{"begin 1 0", "end"})) << "one empty frame first";
  EXPECT_EQ(r.frames[1].calls,
            (Calls{"begin 1 0", "game 4113", "game 8194", "flush", "fill", "end"}));
  const std::vector<float> expected = {1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
  for (size_t i = 1; i < r.frames.size(); ++i) {
    ASSERT_EQ(r.frames[i].fillAlphas.size(), 1u);
    EXPECT_NEAR(r.frames[i].fillAlphas[0], expected[i - 1], 1e-6) << "frame " << i;
    EXPECT_EQ(Rect(r.frames[i].fills[0]), "0,0 1280x720");
    EXPECT_TRUE(r.frames[i].present);
    EXPECT_TRUE(r.frames[i].passes);
  }
  EXPECT_EQ(r.frames.back().calls.back(), "sound 4112/1") << "the last frame still shows a little black";
  // The sound receiver gets exactly one signal, the closing one with value 1. The game signals
  // appear only in the first drawn frame.
  EXPECT_EQ(sound.all, (Calls{"sound 4112/1"}));
}

// With 125 ms frames, the four fading frames sit at 0, 125, 250 and 375 ms, giving alpha = elapsed
// / 500 = 0, 0.25, 0.5, 0.75, each with passes false. A fifth frame then fills at 1 with passes
// true and sends no signals.
TEST(SceneTransitionTest, ToBlackEndsOnABlackFrame) {
  TTransitionRenderer r;
  TSignalLog game(r, "game");
  r.frameMs = 125;
  r.PlayTransition(2, 500, nullptr, nullptr, nullptr, &game);
  ASSERT_EQ(r.frames.size(), 5u);
  const std::vector<float> expected = {0.0f, 0.25f, 0.5f, 0.75f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.frames[i].calls, (Calls{"begin 1 0", "game 4113", "game 8194", "flush", "fill", "end"}));
    EXPECT_NEAR(r.frames[i].fillAlphas[0], expected[i], 1e-6);
    EXPECT_FALSE(r.frames[i].passes);
  }
  EXPECT_EQ(r.frames[4].calls, (Calls{"begin 1 0", "fill", "end"}));
  EXPECT_FLOAT_EQ(r.frames[4].fillAlphas[0], 1.0f);
  EXPECT_TRUE(r.frames[4].passes);
}

TEST(SceneTransitionTest, CrossFadeProgressMayPassOneAndDropsQueuedEvents) {
  // SDL's event subsystem has to be running for SDL_PushEvent and SDL_PollEvent to have a queue;
  // SDL_Quit closes it at the end.
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  for (int type : {4, 11}) {
    TTransitionRenderer r;
    TSignalLog game(r, "game"), sound(r, "sound");
    // With 300 ms frames and a 500 ms cross-fade, frame 0 reads progress 0 and frame 1 reads 300 /
    // 500 = 0.6. After that 600 ms have passed, so the loop stops at 2 frames.
    r.frameMs = 300;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    // Set before playing, so every frame of the transition is a composed one.
    r.SetComposed(true);
    r.PlayTransition(type, 500, nullptr, nullptr, &sound, &game);
    ASSERT_EQ(r.frames.size(), 2u) << "type " << type;
    EXPECT_EQ(r.frames[0].calls, (Calls{"begin 1 0", "game 4113", "game 8194", "sound 4112/0", "end"}));
    EXPECT_EQ(r.frames[0].mode, type);
    EXPECT_FLOAT_EQ(r.frames[0].progress, 0.0f);
    EXPECT_FLOAT_EQ(r.frames[1].progress, 0.6f);
    EXPECT_FALSE(r.frames[0].passes) << "a composed frame gets no passes";
    EXPECT_EQ(SDL_PollEvent(&e), 0) << "the click during the transition is dropped";
  }
  // Time passes between the loop's test and the next frame's reading: that frame's progress is
  // above 1 (here every reading of the clock takes 4 ms).
  TTransitionRenderer r;
  // With frameMs 0, only the 4 ms per read moves time. Frame 0 sees 4 of 10 ms (0.4) and frame 1
  // sees 12 of 10 ms (1.2).
  r.frameMs = 0;
  g_stepPerReadNs = 4000000;
  r.PlayTransition(4, 10, nullptr, nullptr, nullptr, nullptr);
  // Reset so that later renderers get a clock that moves only with frames.
  g_stepPerReadNs = 0;
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_FLOAT_EQ(r.frames[0].progress, 0.4f);
  EXPECT_FLOAT_EQ(r.frames[1].progress, 1.2f);
  SDL_Quit();
}

// Types 5 and 6 over 400 ms with 100 ms frames give raw progress 0, 0.25, 0.5, 0.75. The ease
// turns these into 0, 2 × 0.0625 = 0.125, 0.5 and 1 − 2 × 0.0625 = 0.875. The game gets a third
// signal in frame 0.
TEST(SceneTransitionTest, SlidesEaseAndRepaintTheInterfaces) {
  for (int type : {5, 6}) {
    TTransitionRenderer r;
    TSignalLog game(r, "game"), sound(r, "sound");
    r.PlayTransition(type, 400, nullptr, nullptr, &sound, &game);
    ASSERT_EQ(r.frames.size(), 4u);
    EXPECT_EQ(r.frames[0].calls,
              (Calls{"begin 1 0", "game 4113", "game 8194", "game 8193", "sound 4112/0", "end"}));
    const std::vector<float> eased = {0.0f, 0.125f, 0.5f, 0.875f};  // 2x², then 1 - 2(1 - x)²
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(r.frames[i].progress, eased[i], 1e-6) << "type " << type << " frame " << i;
      EXPECT_EQ(r.frames[i].mode, type);
      EXPECT_TRUE(r.frames[i].passes);
    }
    EXPECT_EQ(sound.all.back(), "sound 4112/1");
  }
}

// The mask is 256 × 256 RGBA with a pitch of 256 × 4 = 1024. Texels within a squared distance of
// 16128 from the centre (128, 128) are transparent, and those beyond it are opaque black. The one
// upload is released once the transition ends.
TEST(SceneTransitionTest, IrisMaskIsACircleOfTransparency) {
  TTransitionRenderer r;
  r.PlayTransition(9, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(r.uploads, 1);
  EXPECT_EQ(r.uploadArgs, (std::vector<int>{256, 256, 4, 1024, 1}));
  ASSERT_EQ(r.mask.size(), 256u * 256u * 4u);
  // Maps an offset from the centre to a byte index: row j + 128, column i + 128, 4 bytes each. For
  // example, (0, 0) lands at (128 × 256 + 128) × 4 = 131584.
  auto texel = [&](int i, int j) {  // offsets from the centre
    const size_t at = (static_cast<size_t>(j + 128) * 256 + (i + 128)) * 4;
    return std::vector<int>{r.mask[at], r.mask[at + 1], r.mask[at + 2], r.mask[at + 3]};
  };
  const std::vector<int> black = {0, 0, 0, 255}, clear = {0, 0, 0, 0};
  EXPECT_EQ(texel(0, 0), clear);
  EXPECT_EQ(texel(-128, -128), black);
  EXPECT_EQ(texel(127, 0), black);  // 16129 > 16128
  EXPECT_EQ(texel(126, 0), clear);
  EXPECT_EQ(texel(0, -127), black);
  EXPECT_EQ(texel(-120, -42), black);  // 14400 + 1764 = 16164
  EXPECT_EQ(texel(-120, -41), clear);  // 14400 + 1681 = 16081
  EXPECT_EQ(r.releases, 1) << "the mask is released at the end";
}

// Type 9 over 1000 ms with 50 ms frames gives 20 frames. The square grows from 0 towards 1536 =
// 1.2 × 1280 wide, always centred on the screen. Black bars fill whatever it leaves uncovered.
TEST(SceneTransitionTest, IrisOpensFromNothingTo1536PixelsAt1280) {
  TTransitionRenderer r;
  r.frameMs = 50;
  TSignalLog game(r, "game");
  r.PlayTransition(9, 1000, nullptr, nullptr, nullptr, &game);
  ASSERT_EQ(r.frames.size(), 20u);
  EXPECT_EQ(r.frames[0].calls,
            (Calls{"begin 1 0", "game 4113", "game 8194", "sprite", "fill", "fill", "fill", "fill", "end"}));
  std::vector<float> sizes;
  for (const auto& f : r.frames) {
    ASSERT_EQ(f.sprites.size(), 1u);
    sizes.push_back(f.sprites[0].width);
    EXPECT_EQ(f.sprites[0].width, f.sprites[0].height);
    // An even width keeps both halves whole pixels, so the centre check below holds exactly.
    EXPECT_EQ(static_cast<int>(f.sprites[0].width) % 2, 0);
    // Centred on (640, 360).
    EXPECT_FLOAT_EQ(f.sprites[0].x + f.sprites[0].width / 2, 640.0f);
  }
  EXPECT_FLOAT_EQ(sizes.front(), 0.0f);
  // At frame 10, half the time has passed: 0.5 × 1536 = 768.
  EXPECT_FLOAT_EQ(sizes[10], 768.0f);
  EXPECT_FLOAT_EQ(sizes.back(), 1458.0f);  // 0.95 × 1536 = 1459.2, even: almost no black left
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_GT(sizes[i], sizes[i - 1]);
  // Half open (768 at 640, 360): the square reaches from y -24 and x 256; bars only at the sides.
  const auto& half = r.frames[10];
  // The square spans x 640 − 384 = 256 to 1024. The left bar ends at 256, and the right bar starts
  // one pixel inside it, at 1023, reaching 1280. The top of the square is at 360 − 384 = −24, so
  // there are no top or bottom bars.
  EXPECT_EQ(Rects(half.fills), (Calls{"0,0 256x720", "1023,0 257x720"}));
  // Nothing open: all four bars.
  EXPECT_EQ(Rects(r.frames[0].fills), (Calls{"0,0 1280x360", "0,359 1280x361", "0,0 640x720", "639,0 641x720"}));
}

// Type 8 over 1000 ms with 250 ms frames shrinks the square as 1536 × (1 − t): 1536, 1152, 768,
// 384. A fifth frame only begins and ends.
TEST(SceneTransitionTest, IrisClosesFrom1536AndEndsWithAnEmptyFrame) {
  TTransitionRenderer r;
  r.frameMs = 250;
  r.PlayTransition(8, 1000, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(r.frames.size(), 5u);
  std::vector<float> sizes;
  for (size_t i = 0; i < 4; ++i) sizes.push_back(r.frames[i].sprites.at(0).width);
  EXPECT_EQ(sizes, (std::vector<float>{1536.0f, 1152.0f, 768.0f, 384.0f}));
  // Half of 1536 is 768, which is more than both 640 and 360, so the square reaches past every
  // screen edge and needs no bars.
  EXPECT_TRUE(r.frames[0].fills.empty()) << "the full square covers the screen";
  EXPECT_EQ(r.frames[4].calls, (Calls{"begin 1 0", "end"}));
}

// When the mask fails to upload, no iris frames are drawn and the game gets no signals. The sound
// system still gets the closing signal with value 1.
TEST(SceneTransitionTest, FailedMaskUploadSkipsTheIris) {
  TTransitionRenderer r;
  r.uploadSucceeds = false;
  TSignalLog game(r, "game"), sound(r, "sound");
  r.PlayTransition(8, 500, nullptr, nullptr, &sound, &game);
  EXPECT_TRUE(game.all.empty());
  EXPECT_EQ(sound.all, (Calls{"sound 4112/1"}));
  EXPECT_EQ(r.releases, 1) << "the sprite of the failed upload is not leaked";
}

// None of these types draws anything. At most a frame made by the sound signal exists. The two
// sprites handed in are released in every case.
TEST(SceneTransitionTest, OtherTypesOnlyEndTheFadeAndReleaseTheSprites) {
  for (int type : {0, 3, 7, 10, 12, -1}) {
    TTransitionRenderer r;
    TSignalLog game(r, "game"), sound(r, "sound");
    r.PlayTransition(type, 500, new TTextureSprite(), new TTextureSprite(), &sound, &game);
    // Log only makes a frame when a signal arrives, so frames may be empty or hold just that one
    // line.
    EXPECT_TRUE(r.frames.empty() || r.frames[0].calls == Calls{"sound 4112/1"}) << "type " << type;
    EXPECT_TRUE(game.all.empty());
    EXPECT_EQ(sound.all, (Calls{"sound 4112/1"}));
    EXPECT_EQ(r.releases, 2);
  }
}

// Unlike the cross-fade types 4 and 11, the fade of type 1 leaves the click pushed before it in
// SDL's queue.
TEST(SceneTransitionTest, NonSlideTypesLeaveEventsQueued) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  TTransitionRenderer r;
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  r.PlayTransition(1, 300, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(SDL_PollEvent(&e), 1);
  SDL_Quit();
}

}  // namespace

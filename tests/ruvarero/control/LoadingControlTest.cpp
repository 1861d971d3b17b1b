// The loading display: pictures placed on the screen (also a background larger than the screen),
// the progress bar revealed or covered step by step up to the bar's end, the loading music, and
// the picture parts it draws.
#include "ruvarero/control/LoadingControl.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "ruvarero/control/GameControl.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// A w x h PNG in the folder.
std::string WritePng(const TTempDir& dir, const std::string& name, int w, int h) {
  TPictureIO picture;
  picture.SetSize(w, h);
  EXPECT_TRUE(picture.InitMemory(true));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = picture.GetRow(y);
    // Four bytes per pixel, matching the alpha set below. The x + y values wrap modulo 256 and
    // only give the file some content; the tests rely on the picture's size alone.
    for (int x = 0; x < 4 * w; ++x) row[x] = static_cast<uint8_t>(x + y);
  }
  picture.SetHasAlpha(true);
  const std::string path = dir.File(name);
  // A failed write is reported through EXPECT, but the path is still returned, so the test carries
  // on and fails later.
  EXPECT_TRUE(picture.WriteFile(path, false));
  return path;
}

// x, y, width, height as text, so that rectangles compare with a readable message.
std::string Str(const TRect& r) { return KesFormat("%d,%d %dx%d", r.x, r.y, r.width, r.height); }

TSprite SpriteOf(const std::string& path) {
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  return sprite;
}

class LoadingControlTest : public ::testing::Test {
 protected:
  // A 640 x 480 screen; the background is w x h, the status bar 120 x 20 at (10, 200) on it.
  LoadingScreenSettings Settings(int backgroundWidth, int backgroundHeight, bool uncover, const char* music = "",
                                 int screenWidth = 640, int screenHeight = 480) {
    LoadingScreenSettings settings;
    // Each background file is named after its width, so backgrounds of different widths in the
    // same folder do not overwrite each other.
    settings.backgroundSprite = SpriteOf(WritePng(dir, "bg" + std::to_string(backgroundWidth) + ".png",
                                                  backgroundWidth, backgroundHeight));
    settings.statusSprite = SpriteOf(WritePng(dir, "bar.png", 120, 20));
    settings.uncover = uncover;
    settings.music = music;
    settings.statusX = 10;
    settings.statusY = 200;
    settings.screenWidth = screenWidth;
    settings.screenHeight = screenHeight;
    return settings;
  }

  // Members are built in declaration order, so the renderer and sound exist before the loading
  // control and outlive it.
  TTempDir dir;
  TRecordingRenderer renderer;
  TRecordingSound sound;
  TLoadingControl loading;
};

TEST_F(LoadingControlTest, TheBackgroundIsCentredAndTheBarPlacedOnIt) {
  loading.Setup(Settings(400, 300, true), &sound);
  // Centring on a 640 x 480 screen: (640 - 400) / 2 = 120 and (480 - 300) / 2 = 90. The bar's
  // screen position adds its offset to this: 120 + 10 = 130 and 90 + 200 = 290.
  EXPECT_EQ(loading.GetBackgroundPicture().GetPosition(), (TPoint{120, 90}));
  EXPECT_EQ(loading.GetStatusPosition(), (TPoint{10, 200}));
  EXPECT_EQ(loading.GetStatusSize(), (TPoint{120, 20}));
  EXPECT_EQ(loading.GetStatusScreenPosition(), (TPoint{130, 290}));
  EXPECT_EQ(loading.GetStatusPicture().GetPosition(), (TPoint{130, 290}));
  EXPECT_EQ(Str(loading.GetVisiblePart()), Str(TRect{0, 0, 0, 20})) << "an uncovering bar starts empty";
}

TEST_F(LoadingControlTest, ABackgroundLargerThanTheScreenTakesTheBarAlong) {
  loading.Setup(Settings(401, 300, false, "", 200, 150), &sound);
  // The shift rounds towards minus infinity, giving -101 for -201; a division would truncate to
  // -100. The height gives (150 - 300) >> 1 = -75.
  EXPECT_EQ(loading.GetBackgroundPicture().GetPosition(), (TPoint{-101, -75})) << "(200 - 401) >> 1 is -101";
  EXPECT_EQ(loading.GetStatusScreenPosition(), (TPoint{10 - 101, 200 - 75}));
  EXPECT_EQ(loading.GetStatusPicture().GetPosition(), (TPoint{10 - 101, 200 - 75}));
  EXPECT_EQ(Str(loading.GetVisiblePart()), Str(TRect{0, 0, 120, 20})) << "a cover starts whole";
}

TEST_F(LoadingControlTest, UncoveringRevealsTheBarFromTheLeft) {
  loading.Setup(Settings(400, 300, true), &sound);
  // Each step is 120 / 12 = 10 pixels wide. A current past the total (13 of 12) is held at the
  // full 120.
  const std::pair<int, int> steps[] = {{0, 0}, {1, 10}, {6, 60}, {11, 110}, {12, 120}, {13, 120}};
  for (const auto& [current, width] : steps) {
    loading.SetProgress(current, 12);
    EXPECT_EQ(Str(loading.GetVisiblePart()), Str(TRect{0, 0, width, 20})) << current << " of 12";
    EXPECT_EQ(loading.GetStatusPicture().GetPosition(), (TPoint{130, 290})) << "the bar itself does not move";
  }
}

TEST_F(LoadingControlTest, ACoverShrinksTowardsTheRightEnd) {
  loading.Setup(Settings(400, 300, false), &sound);
  struct Step {
    int current, x, width;
  };
  // The cover moves right by 10 pixels a step while losing the same width. At 3 of 12 it sits at
  // 130 + 30 = 160 and is 120 - 30 = 90 wide; at 12 it sits at 250 with width 0.
  const Step steps[] = {{0, 130, 120}, {3, 160, 90}, {11, 240, 10}, {12, 250, 0}};
  for (const Step& s : steps) {
    loading.SetProgress(s.current, 12);
    EXPECT_EQ(loading.GetStatusPicture().GetPosition(), (TPoint{s.x, 290})) << s.current << " of 12";
    EXPECT_EQ(Str(loading.GetVisiblePart()), Str(TRect{0, 0, s.width, 20})) << "the cover's left part is drawn";
  }
}

TEST_F(LoadingControlTest, TheLastStepShowsTheBarsEndExactly) {
  // 120 / 7 in single precision, times 7, falls short of 120 for some widths; the end never does.
  for (int steps : {7, 11, 13, 37}) {
    SCOPED_TRACE(steps);
    // Fresh controls are built for each step count and given no sound, so no music is involved.
    // The full bar must be exactly 120 wide, and the finished cover must sit at 130 + 120 = 250.
    TLoadingControl uncover, cover;
    uncover.Setup(Settings(400, 300, true), nullptr);
    cover.Setup(Settings(400, 300, false), nullptr);
    uncover.SetProgress(steps, steps);
    cover.SetProgress(steps, steps);
    EXPECT_EQ(uncover.GetVisiblePart().width, 120);
    EXPECT_EQ(cover.GetVisiblePart().width, 0);
    EXPECT_EQ(cover.GetStatusPicture().GetPosition(), (TPoint{250, 290}));
  }
}

TEST_F(LoadingControlTest, NoStepsCountsAsFinished) {
  loading.Setup(Settings(400, 300, true), &sound);
  // A total of 0 is taken as finished rather than divided by: an uncovering bar shows all 120
  // pixels, and a cover ends at 250 with no width.
  loading.SetProgress(0, 0);
  EXPECT_EQ(loading.GetVisiblePart().width, 120);
  TLoadingControl cover;
  cover.Setup(Settings(400, 300, false), nullptr);
  cover.SetProgress(0, 0);
  EXPECT_EQ(cover.GetVisiblePart().width, 0);
  EXPECT_EQ(cover.GetStatusPicture().GetPosition(), (TPoint{250, 290}));
}

TEST_F(LoadingControlTest, PaintDrawsTheBackgroundAndTheVisiblePartOfTheBar) {
  loading.Setup(Settings(400, 300, true), &sound);
  // At 3 of 12 the bar is 30 pixels wide. Paint is expected to draw exactly two sprites: the
  // background first, then the bar at 130, 290.
  loading.SetProgress(3, 12);
  loading.Paint();
  EXPECT_EQ(TPaintControl::GetCurrent(), &loading);
  ASSERT_EQ(renderer.draws.size(), 2u);
  const TRecordingRenderer::SpriteDraw& background = renderer.draws[0];
  EXPECT_FLOAT_EQ(background.dest.x, 120.0f);
  EXPECT_FLOAT_EQ(background.dest.y, 90.0f);
  EXPECT_FLOAT_EQ(background.dest.width, 400.0f);
  EXPECT_FLOAT_EQ(background.alpha, 1.0f);
  EXPECT_EQ(background.colour, 0xFFFFFFFFu);
  const TRecordingRenderer::SpriteDraw& bar = renderer.draws[1];
  EXPECT_FLOAT_EQ(bar.dest.x, 130.0f);
  EXPECT_FLOAT_EQ(bar.dest.y, 290.0f);
  EXPECT_FLOAT_EQ(bar.dest.width, 30.0f);
  EXPECT_FLOAT_EQ(bar.dest.height, 20.0f);
  EXPECT_EQ(bar.passIndex, -1);
}

TEST_F(LoadingControlTest, TheMusicLoopsWhileLoadingAndStopsAfterwards) {
  loading.Setup(Settings(400, 300, true, "loading.ogg"), &sound);
  EXPECT_EQ(sound.played, (std::vector<std::wstring>{L"loading.ogg 100 0 0"})) << "volume 100, balance 0, music";
  EXPECT_EQ(sound.GetBackgroundMusic(), L"loading.ogg");
  // The entry is added to the playing set by hand, so that its removal by StopMusic can be seen.
  sound.playing.insert(L"loading.ogg");
  loading.StopMusic(&sound);
  EXPECT_TRUE(sound.playing.empty());
}

TEST_F(LoadingControlTest, WithoutSoundSystemOrMusicNoSoundIsTouched) {
  TLoadingControl silent;
  // Without a sound system the music name is not kept, so a later StopMusic, even with a real
  // sound system, has nothing to stop.
  silent.Setup(Settings(400, 300, true, "loading.ogg"), nullptr);
  EXPECT_TRUE(silent.GetMusic().empty()) << "the music is not remembered";
  sound.playing.insert(L"loading.ogg");
  silent.StopMusic(&sound);
  EXPECT_EQ(sound.playing.size(), 1u) << "StopMusic does nothing";

  // This reuses the fixture's control, now without music. StopMusic leaves the hand-added entry
  // alone and also accepts a null sound system.
  loading.Setup(Settings(400, 300, true), &sound);
  EXPECT_TRUE(sound.played.empty()) << "a game without loading music starts no sound";
  loading.StopMusic(&sound);
  EXPECT_EQ(sound.playing.size(), 1u);
  loading.StopMusic(nullptr);
}

}  // namespace

namespace {

TEST_F(LoadingControlTest, AGameWithoutLoadingPicturesShowsNothingAndDoesNotFail) {
  LoadingScreenSettings settings;  // no Loadings object: empty sprites and music
  settings.screenWidth = 640;
  settings.screenHeight = 480;
  loading.Setup(settings, &sound);
  // With empty sprites the bar has no size; the progress and Paint calls below must then draw
  // nothing and not fail.
  EXPECT_EQ(loading.GetStatusSize(), (TPoint{0, 0}));
  loading.SetProgress(0, 12);
  loading.SetProgress(12, 12);
  loading.Paint();
  EXPECT_TRUE(renderer.draws.empty());
  EXPECT_TRUE(sound.played.empty());
}

}  // namespace

// The shared model animation's own answers (ticks per second, durations, frames) without a
// model, and the model library's path and list helpers.
#include <gtest/gtest.h>

#include "modellib/ModelAnimation.h"
#include "modellib/ModelCache.h"

TEST(ModelAnimationTest, TicksPerSecondAndDurations) {
  struct Case {
    double duration, sceneTicks, speed;
    double ticks;
    int ms;
  };
  // Each case gives the duration, the scene's ticks per second and the speed, then the expected
  // rate and length. With neither a scene rate nor a positive speed the rate is 15, and a negative
  // speed is ignored. The length is duration ÷ rate in rounded milliseconds, so 20 ticks at 3 per
  // second give 6666.7, reported as 6667.
  for (const Case& c : {Case{30, 0, 0, 15, 2000},
                        {30, 0, 60, 60, 500},
                        {30, 25, 0, 25, 1200},
                        {30, 25, -5, 25, 1200},
                        {10, 3, 0, 3, 3333},
                        {20, 3, 0, 3, 6667},
                        {0, 15, 0, 15, 0}}) {
    ModelAnimation a(nullptr, nullptr, 0, L"walk", c.duration, c.sceneTicks, L"hero.fbx");
    EXPECT_DOUBLE_EQ(a.GetTicksPerSecond(c.speed), c.ticks) << c.duration << " " << c.sceneTicks << " " << c.speed;
    EXPECT_EQ(a.GetDurationMs(c.speed), c.ms) << c.duration << " " << c.sceneTicks << " " << c.speed;
  }
  ModelAnimation a(nullptr, nullptr, 0, L"walk", 30.7, 0, L"hero.fbx");
  // 30.7 ticks report as 30: the whole-tick duration drops the fraction.
  EXPECT_EQ(a.GetDuration(), 30);
  // Without a model nothing is drawn and nothing is hit.
  int frame = 9;
  a.Draw(100, 0, frame);
  EXPECT_EQ(frame, 9);
  EXPECT_EQ(a.GetCurrentFrame(), 0);
  EXPECT_EQ(a.GetPreviousFrame(), 0);
  // With no model, every point counts as transparent.
  EXPECT_TRUE(a.IsTransparentAt(1, 1, TRect{0, 0, 10, 10}));
  EXPECT_FALSE(a.IsCurrentAnimation());
  const TRect r{1, 2, 3, 4};
  EXPECT_EQ(a.GetScreenRect(r).width, 3);
  a.Update(0);
  a.Activate();
  ReleaseModelAnimation(&a);  // no model: nothing happens
}

TEST(ModelAnimationTest, TexturePathNextToTheModelAndQuotedLists) {
  struct Case {
    std::wstring model;
    std::string texture;
    std::wstring path;
  };
  // The texture sits in the model's folder, with backslashes turned into slashes. A model path
  // with only slashes yields the bare texture name, and UTF-8 texture names become wide
  // characters.
  for (const Case& c : {Case{L"C:\\game\\models\\hero.fbx", "skin.png", L"C:/game/models/skin.png"},
                        {L"models\\hero.fbx", "tex\\skin.png", L"models/tex/skin.png"},
                        {L"models/hero.fbx", "skin.png", L"skin.png"},
                        {L"hero.fbx", "h\xc3\xa4ut.png", L"h\u00e4ut.png"}})
    EXPECT_EQ(GetModelTexturePath(c.model, c.texture), c.path) << c.texture;
  // Each name is put in single quotes and joined by commas, with each doubled backslash made
  // single.
  EXPECT_EQ(QuoteModelList({"a", "b\\\\c", "d\\\\\\\\e"}), L"'a','b\\c','d\\\\e'");
  EXPECT_EQ(QuoteModelList({}), L"");
}

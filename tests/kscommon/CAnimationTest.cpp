// The animation player: frame steps and loops, directions, pauses, random order and random waits,
// frame ranges, draw positions, the kinds of animation (frames, model, skeleton, neither) and
// their fall-backs.
#include "kscommon/CAnimation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/Random.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/AnimationModels.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "platform/Clock.h"
#include "tests/support/TestUtil.h"

namespace {

// The fake clock, in nanoseconds; Counter hands it to the platform, so the player's time moves
// only when a test calls Advance and never by itself between updates.
int64_t g_nowNs = 0;
int64_t Counter() { return g_nowNs; }

// The player with its frame hook counted.
class TPlayer : public TCAnimation {
 public:
  using TCAnimation::TCAnimation;
  // Counts every frame change the player reports; the first test expects 4 for three frames: the
  // first shown frame, two steps, and the step that ends the animation.
  void OnFrameChanged() override { ++frameChanges; }
  int frameChanges = 0;
};

// Google Test builds a new fixture for each test, so every test starts from the same clock value,
// the same random seed and a fresh game with one scene object.
class CAnimationTest : public ::testing::Test {
 protected:
  CAnimationTest() {
    // Starts the clock at 10^12 ns (1000 seconds) rather than 0; each test then measures only the
    // steps it adds.
    g_nowNs = 1000000LL * 1000000;
    PlatformSetCounterForTesting(&Counter);
    // A fixed seed makes random frame order and random waits repeat from run to run; the
    // loop-random test reseeds per case.
    SeedRandom(7);
    // The scene hangs under the game object and the object under the scene; Definition puts
    // animations on this object unless it is given another owner.
    TKesObjRef scene = db.CreateObject(eScenes, db.GetGameObject(), TGameXML::GameSceneLinks);
    object = db.CreateObject(eObjects, scene, TGameXML::SceneObjects);
  }
  // Takes the hook out again with nullptr, so g_nowNs is no longer read once the fixture is gone.
  ~CAnimationTest() override { PlatformSetCounterForTesting(nullptr); }

  // Converts milliseconds to nanoseconds: Advance(100) adds 100,000,000. The cast comes before the
  // multiply because Advance(100000) would give 10^11, past the range of int.
  static void Advance(int ms) { g_nowNs += static_cast<int64_t>(ms) * 1000000; }

  // Builds an animation definition with `frames` sprites named gull_0.png, gull_1.png and so on,
  // one pause for all frames and a loop count. An empty owner (GetObject() null) means the
  // fixture's object; `field` picks the owner's list it joins.
  TKesObjRef Definition(int frames, int pause, int loops, const TKesObjRef& owner = {},
                        TFieldId field = TGameXML::ObjectAnimations) {
    TKesObjRef animation = db.CreateObject(eAnimations, owner.GetObject() ? owner : object, field);
    // The name "Gulls" is what the player takes over and what the warning for a bad loop count
    // quotes.
    animation.SetName(TUtf8String("Gulls"));
    TSpriteVector sprites;
    for (int i = 0; i < frames; ++i) {
      TSprite sprite;
      sprite.SetPath(TUtf8String(("gull_" + std::to_string(i) + ".png").c_str()));
      sprites.push_back(sprite);
    }
    animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
    animation.SetInt(TGameXML::AnimationPause, pause, TWriteMode::kSilent);
    animation.SetInt(TGameXML::AnimationNumberOfLoops, loops, TWriteMode::kSilent);
    return animation;
  }

  // Each call makes a new active object from the definition, so players built from one definition
  // keep separate state.
  std::unique_ptr<TPlayer> Player(const TKesObjRef& animation) {
    return std::make_unique<TPlayer>(db.CreateActiveObject(eActiveAnimations, animation), animation);
  }

  // -1 means no frame is shown: before the first Update, during a wait, or when there are no
  // frames.
  static int Index(const TCAnimation& player) { return player.GetSpriteIndex(); }

  TKestruneGame db;
  TKesObjRef object;
};

// Start alone shows nothing; the first Update shows frame 0, and each further frame arrives
// exactly when its pause has run out, not a millisecond before.
TEST_F(CAnimationTest, OneLoopOfThreeFramesStepsOnItsPauseAndEnds) {
  TKesObjRef animation = Definition(3, 100, 1);
  auto player = Player(animation);
  EXPECT_TRUE(player->IsStopped());
  EXPECT_EQ(player->GetName().View(), "Gulls");  // the active object takes the animation's name
  player->Start(false, 100.0f);
  EXPECT_FALSE(player->IsStopped());
  EXPECT_EQ(Index(*player), -1);
  EXPECT_EQ(player->GetCurrentPicture(), nullptr);
  // Frame numbers run from 1, so the last frame of three is 3 while its index is 2.
  EXPECT_EQ(player->GetInt(TGameXML::AnimationLastFrame), 3);
  player->Update();
  EXPECT_EQ(Index(*player), 0);
  EXPECT_EQ(player->GetCurrentPicture(), player->GetFrames()[0].get());

  Advance(99);
  player->Update();
  EXPECT_EQ(Index(*player), 0) << "a frame stays for its whole pause";
  Advance(1);
  player->Update();
  EXPECT_EQ(Index(*player), 1);
  Advance(100);
  player->Update();
  EXPECT_EQ(Index(*player), 2);
  EXPECT_TRUE(player->GetBool(TGameXML::AnimationActive));
  Advance(100);
  player->Update();
  EXPECT_FALSE(player->GetBool(TGameXML::AnimationActive));
  EXPECT_EQ(player->GetCurrentPicture(), nullptr);
  // Three frames shown plus the update that ended the single loop.
  EXPECT_EQ(player->frameChanges, 4);
  Advance(500);
  player->Update();  // an ended animation does nothing
  EXPECT_EQ(player->frameChanges, 4);
}

// loopsLeft is AnimationLoops after each step. With 2 loops: step 1 shows index 1 (2 left), step 2
// wraps to 0 and counts a loop (1 left), step 3 shows 1, step 4 ends it. With 0 loops the
// animation wraps forever and the count stays 0.
TEST_F(CAnimationTest, EndlessAndCountedLoopsGoFromTheLastFrameStraightToTheFirst) {
  struct Case {
    int loops;
    std::vector<int> indices;  // after each further 100 ms
    std::vector<int> loopsLeft;
  };
  const Case cases[] = {
      {0, {1, 0, 1, 0}, {0, 0, 0, 0}},
      {2, {1, 0, 1, -1}, {2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    auto player = Player(Definition(2, 100, c.loops));
    player->Start(false, 100.0f);
    player->Update();
    for (size_t i = 0; i < c.indices.size(); ++i) {
      Advance(100);
      player->Update();
      // A negative expected index skips the index check for a step whose index is not of interest,
      // here the step that ends the animation.
      if (c.indices[i] >= 0) {
        EXPECT_EQ(Index(*player), c.indices[i]) << "loops " << c.loops << " step " << i;
      }
      EXPECT_EQ(player->GetInt(TGameXML::AnimationLoops), c.loopsLeft[i]) << "loops " << c.loops << " step " << i;
    }
    EXPECT_EQ(player->IsInactive(), c.loops == 2);
  }
}

// Replay 0 plays forward and 1 backward; starting in reverse flips whichever direction the
// definition gives.
TEST_F(CAnimationTest, DirectionsFollowReplayAndReverse) {
  struct Case {
    int replay;
    bool reverse;
    std::vector<int> indices;
  };
  const Case cases[] = {
      {0, false, {0, 1, 2}},
      {0, true, {2, 1, 0}},
      {1, false, {2, 1, 0}},
      {1, true, {0, 1, 2}},  // a backward animation started in reverse plays forward
  };
  for (const Case& c : cases) {
    TKesObjRef animation = Definition(3, 10, 1);
    animation.SetInt(TGameXML::AnimationReplay, c.replay, TWriteMode::kSilent);
    auto player = Player(animation);
    player->Start(c.reverse, 100.0f);
    std::vector<int> seen;
    player->Update();
    // Each 10 ms step equals the pause, so every Update moves one frame and the seen list holds
    // each frame once.
    while (!player->IsInactive()) {
      seen.push_back(Index(*player));
      Advance(10);
      player->Update();
    }
    EXPECT_EQ(seen, c.indices) << "replay " << c.replay << " reverse " << c.reverse;
  }
}

TEST_F(CAnimationTest, PausesOfZeroNegativeAndIndividualFrames) {
  // Pause 0 steps on every update without time passing.
  auto zero = Player(Definition(3, 0, 0));
  zero->Start(false, 100.0f);
  zero->Update();
  zero->Update();
  zero->Update();
  EXPECT_EQ(Index(*zero), 2);

  // A negative pause holds the frame for good.
  auto held = Player(Definition(3, -1, 0));
  held->Start(false, 100.0f);
  held->Update();
  Advance(100000);
  held->Update();
  EXPECT_EQ(Index(*held), 0);

  // Individual pauses: frame 1 has 300 ms, frame 2 none (-1: AnimationPause 50).
  TKesObjRef animation = Definition(3, 50, 0);
  TSpriteVector sprites;
  animation.GetSpriteList(TGameXML::AnimationSprites, sprites);
  sprites[0].SetPause(300);
  sprites[1].SetPause(-1);
  animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
  animation.SetBool(TGameXML::AnimationUseIndividualPause, true, TWriteMode::kSilent);
  auto own = Player(animation);
  own->Start(false, 100.0f);
  own->Update();
  EXPECT_EQ(own->GetFramePause(), 300);
  Advance(299);
  own->Update();
  EXPECT_EQ(Index(*own), 0);
  Advance(1);
  own->Update();
  EXPECT_EQ(Index(*own), 1);
  EXPECT_EQ(own->GetFramePause(), 50);
  // GetFrameProgress reads the clock directly, so it changes without an Update: 25 of 50 ms gives
  // 0.5.
  EXPECT_FLOAT_EQ(own->GetFrameProgress(), 0.0f);
  Advance(25);
  EXPECT_FLOAT_EQ(own->GetFrameProgress(), 0.5f);
  Advance(50);
  // 75 ms into a 50 ms pause still reads 1.0, not 1.5.
  EXPECT_FLOAT_EQ(own->GetFrameProgress(), 1.0f);
}

// After a 5000 ms gap one Update moves only from frame 0 to 1, not 50 frames on, and the new
// frame's 100 ms are timed from that Update.
TEST_F(CAnimationTest, ALongGapStepsExactlyOneFrameAndTheNextGetsItsFullPause) {
  auto player = Player(Definition(5, 100, 0));
  player->Start(false, 100.0f);
  player->Update();
  Advance(5000);
  player->Update();
  EXPECT_EQ(Index(*player), 1);
  Advance(99);
  player->Update();
  EXPECT_EQ(Index(*player), 1);
  Advance(1);
  player->Update();
  EXPECT_EQ(Index(*player), 2);
}

// Replay 2 picks frames at random; with two frames no repeat means the 200 steps must alternate 0
// and 1, and the loop still begins on frame 0.
TEST_F(CAnimationTest, RandomOrderOverTwoFramesStartsEachLoopOnTheFirstAndNeverRepeats) {
  TKesObjRef animation = Definition(2, 10, 0);
  animation.SetInt(TGameXML::AnimationReplay, 2, TWriteMode::kSilent);
  auto player = Player(animation);
  player->Start(false, 100.0f);
  player->Update();
  EXPECT_EQ(Index(*player), 0);
  int previous = Index(*player);
  for (int i = 0; i < 200; ++i) {
    Advance(10);
    player->Update();
    const int index = Index(*player);
    EXPECT_NE(index, previous) << "step " << i;
    EXPECT_TRUE(index == 0 || index == 1);
    previous = index;
  }

  // Over five frames: each loop shows five frames; the last frame never begins a loop.
  TKesObjRef wide = Definition(5, 10, 3);
  wide.SetInt(TGameXML::AnimationReplay, 2, TWriteMode::kSilent);
  auto many = Player(wide);
  many->Start(false, 100.0f);
  many->Update();
  // Counts the first Update before the loop as step 1.
  int steps = 1;
  while (!many->IsInactive()) {
    // A FrameCount of 0 is taken as the first frame of a loop, where index 4 (the last frame) must
    // not appear.
    if (many->GetInt(TGameXML::FrameCount) == 0) {
      EXPECT_NE(Index(*many), 4) << "step " << steps;
    }
    Advance(10);
    many->Update();
    ++steps;
  }
  EXPECT_EQ(steps, 15 + 1) << "three loops of five frames shown, then the step that ends the last loop";
}

// With AnimationLoopRandom each loop waits 5000 to 19999 ms first; during the wait nothing is
// drawn and the index stays -1, and frame 0 appears at exactly the waiting time.
TEST_F(CAnimationTest, LoopRandomWaitsBeforeEveryLoopWithNothingToDraw) {
  // Five seeds give five different waits, so the bounds are checked on more than one draw.
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SeedRandom(seed);
    TKesObjRef animation = Definition(2, 100, 2);
    animation.SetBool(TGameXML::AnimationLoopRandom, true, TWriteMode::kSilent);
    auto player = Player(animation);
    player->Start(false, 100.0f);
    const int wait = player->GetInt(TGameXML::AnimationWaitingTime);
    EXPECT_GE(wait, 5000);
    EXPECT_LE(wait, 19999);
    EXPECT_TRUE(player->IsWaiting());
    player->Update();
    EXPECT_EQ(player->GetCurrentPicture(), nullptr);
    Advance(wait - 1);
    player->Update();
    EXPECT_EQ(player->GetCurrentPicture(), nullptr);
    EXPECT_EQ(Index(*player), -1);
    Advance(1);
    player->Update();
    EXPECT_FALSE(player->IsWaiting());
    EXPECT_EQ(Index(*player), 0);
    Advance(100);
    player->Update();
    EXPECT_EQ(Index(*player), 1);
    Advance(100);
    player->Update();  // the first loop ends: a new wait before the second
    EXPECT_TRUE(player->IsWaiting());
    EXPECT_EQ(player->GetCurrentPicture(), nullptr);
    const int second = player->GetInt(TGameXML::AnimationWaitingTime);
    EXPECT_GE(second, 5000);
    EXPECT_LE(second, 19999);
    Advance(second);
    player->Update();
    EXPECT_EQ(Index(*player), 0);
    Advance(100);
    player->Update();
    Advance(100);
    player->Update();
    EXPECT_TRUE(player->IsInactive()) << "two loops, each after its wait, then the end";
  }
}

// Frame numbers 2 to 4 of six frames are indices 1 to 3, both ends included; the range is set
// after Start and before the first Update.
TEST_F(CAnimationTest, FrameRangesLimitTheFramesOfALoop) {
  auto player = Player(Definition(6, 10, 1));
  player->Start(false, 100.0f);
  player->SetInt(TGameXML::AnimationFirstFrame, 2, TWriteMode::kSilent);
  player->SetInt(TGameXML::AnimationLastFrame, 4, TWriteMode::kSilent);
  std::vector<int> seen;
  player->Update();
  while (!player->IsInactive()) {
    seen.push_back(Index(*player));
    Advance(10);
    player->Update();
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// Centre (10,10) and sprite position (7,13) give the offset (-3,3). At size 50 it becomes
// (-1.5,1.5), which rounds away from zero to (-2,2): draw position (98,202). At size 100 it is
// (97,203).
TEST_F(CAnimationTest, DrawPositionsRoundHalfAwayFromZeroAndMirrorAroundTheCentre) {
  TKesObjRef animation = Definition(1, 100, 0);
  animation.SetPoint(TGameXML::AnimationCenter, TPoint{10, 10}, TWriteMode::kSilent);
  TSpriteVector sprites;
  animation.GetSpriteList(TGameXML::AnimationSprites, sprites);
  sprites[0].SetPosition(TPoint{7, 13}, -1.0f);  // offset (-3, 3) from the centre
  animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
  auto player = Player(animation);
  EXPECT_EQ(player->GetDrawPosition(), (TPoint{0, 0})) << "no picture yet";
  player->Start(false, 50.0f);
  player->Update();
  // A size of -1 keeps the 50 given to Start, as the next check shows.
  player->SetPositionAndSize(TPoint{100, 200}, -1.0f);
  EXPECT_FLOAT_EQ(player->GetFloat(TGameXML::AnimationSize), 50.0f);
  EXPECT_EQ(player->GetDrawPosition(), (TPoint{100 - 2, 200 + 2}));
  player->SetPositionAndSize(TPoint{100, 200}, 100.0f);
  EXPECT_EQ(player->GetDrawPosition(), (TPoint{100 - 3, 200 + 3}));

  // A mirrored frame: its left edge at centre.x - p.x - width (the fixture is 29 pixels wide).
  TKesObjRef mirrored = Definition(1, 100, 0);
  mirrored.SetPoint(TGameXML::AnimationCenter, TPoint{50, 10}, TWriteMode::kSilent);
  TSpriteVector pictures(1);
  pictures[0].SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
  pictures[0].SetPosition(TPoint{20, 30}, -1.0f);
  pictures[0].SetMirrored(true);
  mirrored.SetSpriteList(TGameXML::AnimationSprites, pictures, TWriteMode::kSilent);
  auto mirror = Player(mirrored);
  mirror->Start(false, 100.0f);
  mirror->Update();
  ASSERT_NE(mirror->GetCurrentPicture(), nullptr);
  const TPoint position = mirror->GetDrawPosition();
  EXPECT_EQ(mirror->GetCurrentPicture()->GetWidth(), 29);
  EXPECT_EQ(position, (TPoint{50 - 20 - 29, 30 - 10}));
}

// A loop count of -4 is logged as a warning naming the animation and its data id, and the player
// then behaves as if endless.
TEST_F(CAnimationTest, ANegativeLoopCountWarnsAndPlaysEndlessly) {
  TLogCapture log(kLogWarning);
  auto player = Player(Definition(2, 10, -4));
  player->Start(false, 100.0f);
  EXPECT_TRUE(player->IsEndless());
  EXPECT_TRUE(log.Contains(kLogWarning, "Animation \"Gulls\" (data id: ")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogWarning, "has an invalid number of loops (-4).")) << log.Dump();
}

// With no frames nothing is ever shown, and the animation never ends even after 200 ms with one
// loop.
TEST_F(CAnimationTest, AnAnimationWithoutFramesNeverEndsAndDrawsNothing) {
  auto player = Player(Definition(0, 10, 1));
  player->Start(false, 100.0f);
  for (int i = 0; i < 20; ++i) {
    Advance(10);
    player->Update();
    EXPECT_EQ(Index(*player), -1);
  }
  EXPECT_FALSE(player->IsInactive());
  EXPECT_EQ(player->GetCurrentPicture(), nullptr);
  EXPECT_FALSE(player->HasValidFrame());
}

// ---- model and skeleton animations ----

class TFakeModelAnimation : public TAnimationModel {
 public:
  // Reports frame timeMs / 100, so 700 ms gives frame 7. GetDuration (10) becomes the player's
  // frame count, and Activate records that Start made this the current animation.
  void Draw(int timeMs, int speed, int& frame) override { frame = timeMs / 100; }
  int GetCurrentFrame() const override { return 0; }
  int GetPreviousFrame() const override { return 0; }
  int GetDurationMs(int speed) const override { return 1000; }
  int GetDuration() const override { return 10; }
  TPictureIO* GetModelData() override { return &picture; }
  TPoint GetScreenPosition() const override { return TPoint{0, 0}; }
  // With no speed of its own the model gives 24.5 ticks a second, which the player stores
  // truncated as 24.
  float GetTicksPerSecond(int speed) const override { return speed > 0 ? static_cast<float>(speed) : 24.5f; }
  bool IsCurrentAnimation() const override { return current; }
  void Activate() override { current = true; }
  void Update(int direction) override {}
  TPictureIO picture;
  bool current = false;
};

// Records each animation id it is asked for and always returns track 3, which the player then
// reports as its skeleton track.
class TFakeSkeleton : public TAnimationSkeleton {
 public:
  int SetAnimation(int id, bool loop) override {
    ids.push_back(id);
    return 3;
  }
  void SetAnimationTime(int slot, float seconds) override {}
  float GetAnimationTime(int slot) const override { return 0.0f; }
  void Draw(int slot) override {}
  bool HasCurrentSkeleton() const override { return false; }
  void SetPosition(float x, float y) override {}
  void GetRootScale(float& x, float& y) const override {}
  void SetRootScale(float x, float y) override {}
  std::vector<int> ids;
};

// Stands in for the model and skeleton services: a model exists only for animation index 0, a
// skeleton only for "bird.json", and the counters show how often each is released.
class TFakeModels : public TAnimationModelServices {
 public:
  bool HasModelCache() override { return true; }
  bool HasCachedModel(const std::filesystem::path& file) override { return cached.count(file.string()) != 0; }
  bool LoadCachedModel(const std::filesystem::path& file, const TKesObjRef& outfit,
                       const TStringVector& textures) override {
    loads.push_back(file.string());
    loadOutfit = outfit;
    textureCount = textures.size();
    // Only a successful load enters the cache, so with loadable false the file stays uncached.
    if (loadable) cached.insert(file.string());
    return loadable;
  }
  void ReadCachedModel(const std::filesystem::path& file) override {}
  TAnimationModel* CreateModelAnimation(const std::filesystem::path& file, int index) override {
    return index == 0 ? &model : nullptr;
  }
  void ReleaseModelAnimation(TAnimationModel* animation) override { ++modelReleases; }
  bool HasSkeletonCache() override { return skeletons; }
  TAnimationSkeleton* AcquireSpineSkeleton(const std::filesystem::path& file) override {
    return file.string() == "bird.json" ? &skeleton : nullptr;
  }
  void ReleaseSpineSkeleton(TAnimationSkeleton* s) override { ++skeletonReleases; }

  std::set<std::string> cached;
  std::vector<std::string> loads;
  TKesObjRef loadOutfit;  // the outfit whose model settings the last load reads
  size_t textureCount = 0;
  bool loadable = true;
  bool skeletons = true;
  TFakeModelAnimation model;
  TFakeSkeleton skeleton;
  int modelReleases = 0;
  int skeletonReleases = 0;
};

// The fake services are installed before any player is made and removed in the destructor, which
// runs before `models` itself is destroyed.
class CAnimationModelTest : public CAnimationTest {
 protected:
  CAnimationModelTest() { SetAnimationModelServices(&models); }
  ~CAnimationModelTest() override { SetAnimationModelServices(nullptr); }

  // Builds a character with one outfit naming `modelFile` and one texture, then a two-frame walk
  // animation of that outfit whose model animation index is `index`.
  TKesObjRef OutfitAnimation(const char* modelFile, int index) {
    TKesObjRef character = db.CreateObject(eCharacters, db.GetGameObject(), TGameXML::GameCharacterLinks);
    TKesObjRef outfit = db.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
    outfit.SetPath(TGameXML::OutfitModel, modelFile, TWriteMode::kSilent);
    outfit.SetPathList(TGameXML::OutfitModelTextures, TStringVector{TUtf8String("skin.png")}, TWriteMode::kSilent);
    TKesObjRef animation = Definition(2, 10, 1, outfit, TGameXML::OutfitWalkAnimations);
    animation.SetInt(TGameXML::AnimationModelAnimIndex, index, TWriteMode::kSilent);
    return animation;
  }

  TFakeModels models;
};

// The inner block bounds the player's life, so the release count after it shows the model is given
// back once when the player goes.
TEST_F(CAnimationModelTest, AModelAnimationPlaysTheSharedModelUntilHidden) {
  TKesObjRef animation = OutfitAnimation("boat.glb", 0);
  {
    auto player = Player(animation);
    EXPECT_TRUE(player->HasModel());
    EXPECT_FALSE(player->HasSkeleton());
    EXPECT_TRUE(player->GetFrames().empty());
    EXPECT_TRUE(player->IsOutfitAnimation());
    EXPECT_EQ(models.loads, (std::vector<std::string>{"boat.glb"}));
    EXPECT_EQ(models.textureCount, 1u);
    EXPECT_TRUE(models.loadOutfit == animation.GetParent()) << "the model reads the outfit's settings";
    EXPECT_EQ(animation.GetInt(TGameXML::AnimationModelAnimSpeed), 24) << "the model's own speed, truncated";
    // Ten frames come from the model's GetDuration, not from the two sprites.
    EXPECT_EQ(player->GetFrameCount(), 10);
    player->Start(false, 100.0f);
    EXPECT_TRUE(models.model.current);
    for (int i = 0; i < 5; ++i) {
      Advance(100);
      player->Update();
    }
    // Five updates of 100 ms give five changes, one per Update.
    EXPECT_EQ(player->frameChanges, 5) << "a model animation only reports its updates";
    EXPECT_FALSE(player->IsInactive());
    // 12 is past the model's 10 frames; the model frame reads 0 afterwards, while 7 is kept.
    player->SetModelFrame(12);
    EXPECT_EQ(player->GetModelFrame(), 0);
    player->SetModelFrame(7);
    EXPECT_EQ(player->GetFrameIndex(), 7);
  }
  EXPECT_EQ(models.modelReleases, 1);
}

// Two ways to end up with no model: a loadable file whose index 5 has no animation, and a file
// that fails to load. Clearing the cache makes each case load again.
TEST_F(CAnimationModelTest, AModelWithoutThatAnimationOrWithoutFileIsNeitherModelNorFrames) {
  for (bool loadable : {true, false}) {
    models.loadable = loadable;
    models.cached.clear();
    TKesObjRef animation = OutfitAnimation("boat.glb", loadable ? 5 : 0);  // index 5: no such animation
    auto player = Player(animation);
    EXPECT_FALSE(player->HasModel());
    EXPECT_FALSE(player->HasSkeleton());
    EXPECT_TRUE(player->GetFrames().empty()) << "the sprites are not used for a model animation";
    player->Start(false, 100.0f);
    for (int i = 0; i < 10; ++i) {
      Advance(10);
      player->Update();
    }
    EXPECT_FALSE(player->IsInactive());
    EXPECT_EQ(player->GetCurrentPicture(), nullptr);
    EXPECT_EQ(player->GetDrawPosition(), (TPoint{0, 0}));
  }
  // No model was ever handed out, so none is released.
  EXPECT_EQ(models.modelReleases, 0);
}

// "bird.json" gets the shared skeleton with id 2003 on track 3; "missing.json" gets no skeleton
// and falls back to its two sprite frames, as does "bird.json" when the skeleton cache is switched
// off.
TEST_F(CAnimationModelTest, SkeletonAnimationsShareTheSkeletonOrFallBackToFrames) {
  TKesObjRef animation = OutfitAnimation("bird.json", 2003);
  {
    auto player = Player(animation);
    EXPECT_TRUE(player->HasSkeleton());
    EXPECT_EQ(player->GetSkeletonTrack(), 3);
    EXPECT_EQ(models.skeleton.ids, (std::vector<int>{2003}));
    EXPECT_TRUE(player->GetFrames().empty());
  }
  EXPECT_EQ(models.skeletonReleases, 1);

  TKesObjRef missing = OutfitAnimation("missing.json", 1);
  auto fallback = Player(missing);
  EXPECT_FALSE(fallback->HasSkeleton());
  EXPECT_EQ(fallback->GetFrames().size(), 2u);

  models.skeletons = false;
  auto noCache = Player(animation);
  EXPECT_FALSE(noCache->HasSkeleton());
  EXPECT_EQ(noCache->GetFrames().size(), 2u);
}

}  // namespace

namespace {

// With one loop there is one wait, one loop of two frames, and then the end with no further wait.
TEST_F(CAnimationTest, LoopRandomWithOneLoopWaitsOncePlaysOnceAndEnds) {
  TKesObjRef animation = Definition(2, 100, 1);
  animation.SetBool(TGameXML::AnimationLoopRandom, true, TWriteMode::kSilent);
  auto player = Player(animation);
  player->Start(false, 100.0f);
  Advance(player->GetInt(TGameXML::AnimationWaitingTime));
  player->Update();
  EXPECT_EQ(Index(*player), 0);
  Advance(100);
  player->Update();
  EXPECT_EQ(Index(*player), 1);
  Advance(100);
  player->Update();
  EXPECT_TRUE(player->IsInactive());
  EXPECT_FALSE(player->IsWaiting());
}

// A model waits like frames do but only its frame events are held back: none at wait - 1, one when
// the wait ends, and its elapsed time starts again at 0.
TEST_F(CAnimationModelTest, AModelWithLoopRandomHoldsBackOnlyItsFrameEventsDuringTheWait) {
  TKesObjRef animation = OutfitAnimation("boat.glb", 0);
  animation.SetBool(TGameXML::AnimationLoopRandom, true, TWriteMode::kSilent);
  auto player = Player(animation);
  player->Start(false, 100.0f);
  const int wait = player->GetInt(TGameXML::AnimationWaitingTime);
  Advance(wait - 1);
  player->Update();
  EXPECT_EQ(player->frameChanges, 0);
  Advance(1);
  player->Update();
  EXPECT_EQ(player->frameChanges, 1);
  EXPECT_EQ(player->GetElapsedTime(), 0) << "its time starts again from 0 when the wait ends";
  Advance(100);
  player->Update();
  EXPECT_EQ(player->frameChanges, 2) << "no further wait: a model has no loops of its own";
}

}  // namespace

// Run-time characters in the headless world: placement, the animation state machine, walking
// along the path with its animations and sound, arrival, action areas, following, comments, items.
#include "ruvarero/world/Character.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/SceneActionArea.h"
#include "tests/ruvarero/walking/WalkTestSupport.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// A 400 by 300 room with a 40 by 200 hole in its middle. The hole's top edge at y 50 leaves a gap
// above it, which the way point (200, 25) uses.
const TPolygon kRoom = Box(0, 0, 400, 300);
const TPolygon kHole = Box(180, 50, 220, 250);

// The fixture runs a headless world with one scene, "yard", set as the game control's current
// scene. The characters it adds are owned by the fixture and also listed in the game control.
class CharacterTest : public ::testing::Test {
 protected:
  CharacterTest() {
    scene = h.Scene("yard");
    h.control.currentScene = scene;
  }

  // A way system of the scene, made current: the border and way points related both ways in a chain.
  TKesObjRef WaySystem(const TKesObjRef& owner, const std::vector<TPoint>& border, const std::vector<TPoint>& points) {
    TKesObjRef ws = h.database.CreateObject(eWaySystems, owner, TGameXML::SceneWaySystems);
    ws.SetPointList(TGameXML::WaySystemBorder, border, TWriteMode::kSilent);
    // Each point gets size -1. Only points after the first have a previous point to relate to.
    TKesObjRef previous;
    for (const TPoint& at : points) {
      TKesObjRef p = h.database.CreateObject(ePoints, ws, TGameXML::WaySystemPoints);
      p.SetPoint(TGameXML::PointPosition, at, TWriteMode::kSilent);
      p.SetInt(TGameXML::PointSize, -1, TWriteMode::kSilent);
      if (previous.GetObject()) {
        p.AddLink(TGameXML::PointRelations, previous, TLinkNotify::kQuiet);
        previous.AddLink(TGameXML::PointRelations, p, TLinkNotify::kQuiet);
      }
      previous = p;
    }
    // The owner handle is copied into a non-const one so the current-way-system link can be added.
    TKesObjRef(owner).AddLink(TGameXML::SceneCurrentWaySystem, ws, TLinkNotify::kQuiet);
    return ws;
  }

  // A character as the game starts it: the run-time values reset, an outfit without animations.
  TKesObjRef NewCharacter(const char* name) {
    // The tests later halve size 100 to halve a walk. Scaling is off, so the way points' sizes do
    // not change it.
    TKesObjRef data = h.Character(name);
    data.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
    data.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterTint, -1, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterVisibility, 100, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterDestVisibility, 100, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterFollowReachDistance, -1, TWriteMode::kSilent);
    data.SetBool(TGameXML::CharacterScale, false, TWriteMode::kSilent);
    // The outfit starts with empty walk and standing animation lists, so the character starts
    // without animations.
    data.AddLink(TGameXML::CharacterCurrentOutfit, EmptyOutfit(data), TLinkNotify::kQuiet);
    return data;
  }

  // Creates an outfit owned by the character without making it current. Tests switch to it by
  // linking it.
  TKesObjRef EmptyOutfit(const TKesObjRef& character) {
    TKesObjRef outfit = h.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
    outfit.SetLinks(TGameXML::OutfitWalkAnimations, TObjectVector(), TLinkNotify::kQuiet);
    outfit.SetLinks(TGameXML::OutfitStandingAnimations, TObjectVector(), TLinkNotify::kQuiet);
    outfit.SetBool(TGameXML::OutfitSlideWalkAnimation, false, TWriteMode::kSilent);
    return outfit;
  }

  // Creates the character, lists it in the game control, places it, loads its settings and
  // rebuilds its scaling, in that order. The reference stays valid because the object sits in a
  // unique_ptr.
  THCharacter& Add(const TKesObjRef& data, const TKesObjRef& on, TPoint at, int direction = 0) {
    characters.push_back(std::make_unique<THCharacter>(data, on));
    THCharacter& c = *characters.back();
    h.control.characters.push_back(&c);
    c.PlaceOnScene(on, at, direction);
    c.LoadSettings();
    c.RebuildScaling();
    return c;
  }

  THCharacter& Make(const char* name, const TKesObjRef& on, TPoint at, int direction = 0) {
    return Add(NewCharacter(name), on, at, direction);
  }

  static TKesObjRef Outfit(const TKesObjRef& character) { return character.GetLink(TGameXML::CharacterCurrentOutfit); }

  // An outfit animation of a direction (frames of 100 ms).
  TKesObjRef OutfitAnimation(const TKesObjRef& outfit, TFieldId list, const char* name, int direction, int frames = 2) {
    // The animation has the given number of frames at 100 ms each.
    TKesObjRef a = h.Animation(outfit, list, name, frames, 100, 0);
    a.SetInt(TGameXML::AnimationDirection, direction, TWriteMode::kSilent);
    return a;
  }

  // One frame in the game control's order: the characters, the running animations, the steps,
  // then the running actions.
  void Frame(int ms) {
    // The clock advances first, so every update in the frame sees the new time.
    h.clock.Advance(ms);
    for (auto& c : characters) {
      c->UpdateRandomAnimation();
      c->UpdateFollowing();
    }
    TGAnimation::UpdateRunningAnimations();
    for (auto& c : characters) c->UpdateWalk();
    TGAction::ExecuteRunningActions();
    TGAction::RemoveFinishedActions();
  }

  // Collects the names of the running actions in list order, for comparison with expected vectors.
  static std::vector<std::string> RunningActionNames() {
    std::vector<std::string> names;
    for (THAction* a : TGAction::GetRunningActionList())
      names.emplace_back(a->GetActionDefinition().GetName().View());
    return names;
  }

  TWorldHarness h;
  TKesObjRef scene;
  std::vector<std::unique_ptr<THCharacter>> characters;  // go before the harness
};

// Directions are in degrees, and 360 counts as 0, so its opposite is 180.
TEST(CharacterDirections, OppositeDirection) {
  EXPECT_EQ(GetOppositeDirection(270), 90);
  EXPECT_EQ(GetOppositeDirection(90), 270);
  EXPECT_EQ(GetOppositeDirection(0), 180);
  EXPECT_EQ(GetOppositeDirection(180), 0);
  EXPECT_EQ(GetOppositeDirection(360), 180);
}

TEST_F(CharacterTest, WalksAroundAHoleThroughTheWayPointWithItsAnimations) {
  // Border joins the room and the hole into one list with a dividing point. The single way point
  // sits above the hole.
  WaySystem(scene, Border({kRoom, kHole}), {{200, 25}});
  TKesObjRef data = NewCharacter("hero");
  TKesObjRef outfit = Outfit(data);
  outfit.SetInt(TGameXML::OutfitCharacterSpeed, 100, TWriteMode::kSilent);
  outfit.SetBool(TGameXML::OutfitSlideWalkAnimation, true, TWriteMode::kSilent);
  for (int d : {0, 90, 180, 270}) {
    OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, ("walk" + std::to_string(d)).c_str(), d);
    OutfitAnimation(outfit, TGameXML::OutfitStandingAnimations, ("stand" + std::to_string(d)).c_str(), d);
  }
  // Placed at (50, 150), left of the hole and facing 180, the character starts with the standing
  // animation for 180.
  THCharacter& hero = Add(data, scene, {50, 150}, 180);
  EXPECT_EQ(data.GetInt(TGameXML::CharacterAnimState), kAnimStanding);
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand180");

  // Setting the destination with notification starts the walk from (50, 150) to (350, 150). The
  // hole blocks the straight line between them.
  data.SetPoint(TGameXML::CharacterDestination, {350, 150}, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(hero.GetState(), kCharacterWalking);
  EXPECT_EQ(data.GetInt(TGameXML::CharacterState), kCharacterWalking);
  EXPECT_EQ(data.GetPoint(TGameXML::CharacterDestination), (TPoint{350, 150})) << "where the walk ends";
  // The path holds only the way point; the destination itself is not one of the path points.
  EXPECT_EQ(hero.GetWalkPath().GetPathPoints(), (std::vector<TPoint>{{200, 25}}));
  // The first leg runs from (50, 150) to (200, 25), which is dx 150 and dy -125.
  const int towardsWayPoint = GetDirectionAngle(150, -125);
  EXPECT_EQ(data.GetInt(TGameXML::CharacterDirection), towardsWayPoint) << "turned towards the first point";
  EXPECT_EQ(data.GetInt(TGameXML::CharacterAnimState), kAnimWalk);
  // For this heading the chosen walk animation is walk0, the one for direction 0.
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "walk0");

  // Each new direction is recorded, so a list of two entries means exactly one turn.
  std::vector<int> directions{data.GetInt(TGameXML::CharacterDirection)};
  bool passedWayPoint = false;
  // The loop runs at most 200 frames of 50 ms and ends early once the character stands.
  for (int i = 0; i < 200 && hero.GetState() == kCharacterWalking; ++i) {
    Frame(50);
    const int d = data.GetInt(TGameXML::CharacterDirection);
    if (d != directions.back()) directions.push_back(d);
    if (hero.GetState() == kCharacterWalking) {
      EXPECT_EQ(data.GetInt(TGameXML::CharacterAnimState), kAnimWalk);
      const TPoint p = data.GetPoint(TGameXML::CharacterPosition);
      // While walking, the position is never strictly inside the hole's box (180..220, 50..250).
      EXPECT_FALSE(p.x > 180 && p.x < 220 && p.y > 50 && p.y < 250) << "inside the hole at " << p.x << "," << p.y;
      // The test needs exact equality, so a step has to land on the way point itself.
      if (p == TPoint{200, 25}) passedWayPoint = true;
    }
  }
  EXPECT_TRUE(passedWayPoint);
  // The second leg runs from (200, 25) to (350, 150), which is dx 150 and dy 125.
  EXPECT_EQ(directions, (std::vector<int>{towardsWayPoint, GetDirectionAngle(150, 125)})) << "one turn per segment";
  EXPECT_EQ(hero.GetState(), kCharacterStanding);
  EXPECT_EQ(data.GetInt(TGameXML::CharacterState), kCharacterStanding);
  EXPECT_EQ(data.GetPoint(TGameXML::CharacterPosition), (TPoint{350, 150}));
  EXPECT_EQ(data.GetInt(TGameXML::CharacterAnimState), kAnimStanding);
  // After arriving, the character stands and plays the standing animation for direction 0.
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand0");
}

// At speed 100 and size 100, a single update after a 2000 ms gap moves the character only 50
// pixels, from x 50 to 100. That is 100 pixels per second times 0.5 s.
TEST_F(CharacterTest, ALongStallMovesAtMostHalfASecondsWorth) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& hero = Make("hero", scene, {50, 150});
  Outfit(hero).SetInt(TGameXML::OutfitCharacterSpeed, 100, TWriteMode::kSilent);
  ASSERT_FLOAT_EQ(hero.GetFloat(TGameXML::CharacterSize), 100.0f);
  hero.SetPoint(TGameXML::CharacterDestination, {350, 150}, TWriteMode::kNotifyOnChange);
  ASSERT_EQ(hero.GetState(), kCharacterWalking);
  h.clock.Advance(2000);
  hero.UpdateWalk();
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{100, 150}));
  // The exact double position is also 100, with no fraction left over.
  EXPECT_DOUBLE_EQ(hero.GetExactPosition().x, 100.0);
  // Half the size walks half as far.
  hero.SetFloat(TGameXML::CharacterSize, 50.0f, TWriteMode::kSilent);
  h.clock.Advance(200);
  hero.UpdateWalk();
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{110, 150}));
}

// Walk animations exist only for 0 and 180, so they are indices 0 and 1.
TEST_F(CharacterTest, ChoosesTheAnimationOfTheNearestDirection) {
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef outfit = EmptyOutfit(hero);
  OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "right", 0);
  OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "left", 180);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kNotify);
  // The outfit is linked with notification, so the character reads the directions of the new
  // outfit.
  ASSERT_EQ(hero.GetWalkDirections(), (std::vector<int>{0, 180}));
  struct Case {
    int direction, index;
  };
  // 90 and 270 are equally far from 0 and 180 and pick index 0. 100 and 200 are nearer 180 and
  // pick 1. 350 and 360 wrap around to 0.
  for (Case c : {Case{350, 0}, Case{90, 0}, Case{270, 0}, Case{200, 1}, Case{0, 0}, Case{360, 0}, Case{100, 1}})
    EXPECT_EQ(hero.GetAnimationIndex(c.direction, kAnimWalk), c.index) << c.direction;
  // A state for which the outfit has no animation gives -1.
  EXPECT_EQ(hero.GetAnimationIndex(90, kAnimTalk), -1) << "no talk animation";

  // Two walk animations share direction 90, and the character's anim index chooses between them.
  TKesObjRef twins = EmptyOutfit(hero);
  OutfitAnimation(twins, TGameXML::OutfitWalkAnimations, "up a", 90);
  OutfitAnimation(twins, TGameXML::OutfitWalkAnimations, "up b", 90);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, twins, TLinkNotify::kNotify);
  hero.SetInt(TGameXML::CharacterAnimIndex, 1, TWriteMode::kSilent);
  EXPECT_EQ(hero.GetAnimationIndex(90, kAnimWalk), 1);
  // Index 5 lies past the two animations, so the first one is used.
  hero.SetInt(TGameXML::CharacterAnimIndex, 5, TWriteMode::kSilent);
  EXPECT_EQ(hero.GetAnimationIndex(90, kAnimWalk), 0);

  // The scripts' hook comes first; -1 or a failing call falls back.
  TGCharacter::SetAnimationIndexHook("getCharacterAnimationIndex");
  int answer = -1;
  bool ok = true;
  h.scripting.intHook = [&](int state, int direction, int& result) {
    result = answer;
    return ok;
  };
  hero.SetInt(TGameXML::CharacterAnimIndex, 1, TWriteMode::kSilent);
  // The hook succeeds but returns -1, so the stored index 1 is used.
  EXPECT_EQ(hero.GetAnimationIndex(90, kAnimWalk), 1);
  answer = 7;
  // The hook's 7 is returned as it is, even though there are only two animations.
  EXPECT_EQ(hero.GetAnimationIndex(90, kAnimWalk), 7);
  ok = false;
  // The call fails, so its 7 is ignored and the stored index 1 is used again.
  EXPECT_EQ(hero.GetAnimationIndex(90, kAnimWalk), 1);
  EXPECT_EQ(h.scripting.calls.back(), "getCharacterAnimationIndex(hero, 1, 90)");
}

TEST_F(CharacterTest, RandomAnimationDelays) {
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef outfit = Outfit(hero);
  // With a min and max of 0, the delay comes from a range of its own.
  outfit.SetInt(TGameXML::OutfitRandomMinTime, 0, TWriteMode::kSilent);
  outfit.SetInt(TGameXML::OutfitRandomMaxTime, 0, TWriteMode::kSilent);
  int low = 1 << 30, high = 0;
  // Over 2000 draws every delay lies in 10000..29999 ms. The checks against 11000 and 29000 show
  // that the draws reach both ends of that range.
  for (int i = 0; i < 2000; ++i) {
    hero.StartRandomAnimationTimer();
    low = std::min(low, hero.GetRandomDelay());
    high = std::max(high, hero.GetRandomDelay());
  }
  EXPECT_GE(low, 10000);
  EXPECT_LE(high, 29999);
  EXPECT_LT(low, 11000);
  EXPECT_GT(high, 29000);
  // Equal min and max of 4000 give exactly 4000 every time.
  outfit.SetInt(TGameXML::OutfitRandomMinTime, 4000, TWriteMode::kSilent);
  outfit.SetInt(TGameXML::OutfitRandomMaxTime, 4000, TWriteMode::kSilent);
  for (int i = 0; i < 20; ++i) {
    hero.StartRandomAnimationTimer();
    EXPECT_EQ(hero.GetRandomDelay(), 4000);
  }
  // Past the delay a standing character plays a random animation; it is not restored by a
  // savegame: state 5 comes back as 3.
  OutfitAnimation(outfit, TGameXML::OutfitRandomAnimations, "yawn", -1);
  // 4001 ms is just past the 4000 ms delay started last.
  Frame(4001);
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimRandom);
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "yawn");
  hero.LoadState();
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimStanding);
}

TEST_F(CharacterTest, RandomAnimationWaitsWhileTextsShowOrTheCharacterWalks) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef outfit = Outfit(hero);
  // The random delay is a fixed 1000 ms.
  outfit.SetInt(TGameXML::OutfitRandomMinTime, 1000, TWriteMode::kSilent);
  outfit.SetInt(TGameXML::OutfitRandomMaxTime, 1000, TWriteMode::kSilent);
  OutfitAnimation(outfit, TGameXML::OutfitRandomAnimations, "yawn", -1);
  hero.StartRandomAnimationTimer();
  // While a text or dialog shows, 5000 ms pass without a random animation.
  h.control.noTextOrDialog = false;
  Frame(5000);
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimNone);
  h.control.noTextOrDialog = true;
  Frame(500);
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimNone) << "the timer restarted while the text showed";
  // 500 + 600 = 1100 ms after the text ended passes the 1000 ms delay counted from then.
  Frame(600);
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimRandom);
}

TEST_F(CharacterTest, ControllerWalkSwitchesAfterThreeEqualIndices) {
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef outfit = Outfit(hero);
  OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "right", 0);
  OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "left", 180);
  // Setting the same outfit again changes nothing, so it is cleared first. That makes the
  // character take up the walk animations just added.
  hero.SetOutfit(TKesObjRef());
  hero.SetOutfit(outfit);
  hero.StartWalkAnimation();
  ASSERT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "right");
  // With controller walk on, a changed index must come up on three calls in a row before the
  // animation switches.
  hero.SetControllerWalk(true);
  hero.SetInt(TGameXML::CharacterDirection, 180, TWriteMode::kSilent);
  hero.StartWalkAnimation();
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "right");
  hero.StartWalkAnimation();
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "right");
  // Direction 180 has asked for index 1 three times now.
  hero.StartWalkAnimation();
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "left") << "the third equal index switches";
  // Without the controller the switch is immediate.
  hero.SetControllerWalk(false);
  hero.SetInt(TGameXML::CharacterDirection, 0, TWriteMode::kSilent);
  hero.StartWalkAnimation();
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "right");
}

TEST_F(CharacterTest, AnimationStatesAndOutsideChanges) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& hero = Make("hero", scene, {50, 50}, 0);
  TKesObjRef outfit = Outfit(hero);
  OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "walk right", 0);
  OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "walk left", 180);
  OutfitAnimation(outfit, TGameXML::OutfitStandingAnimations, "stand right", 0);
  OutfitAnimation(outfit, TGameXML::OutfitStandingAnimations, "stand left", 180);
  OutfitAnimation(outfit, TGameXML::OutfitTalkAnimations, "talk", -1);
  // Linking another outfit and then this one again makes the character read this outfit with its
  // new animations.
  TKesObjRef other = EmptyOutfit(hero);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, other, TLinkNotify::kNotify);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kNotify);
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand right");
  // The test expects the first walk animation to be set to move, with 0 loops.
  EXPECT_TRUE(hero.GetWalkAnimations()[0].GetBool(TGameXML::AnimationMove));
  EXPECT_EQ(hero.GetWalkAnimations()[0].GetInt(TGameXML::AnimationNumberOfLoops), 0);

  // Setting the same outfit again changes nothing.
  TGAnimation* playing = hero.GetCurrentAnimation();
  hero.SetOutfit(outfit);
  EXPECT_EQ(hero.GetCurrentAnimation(), playing);

  // A script turns the standing character: the standing animation follows.
  hero.SetInt(TGameXML::CharacterDirection, 180, TWriteMode::kNotifyOnChange);
  // Turning in notify-on-change mode picks the standing animation of the new direction.
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand left");

  // Talking and its end.
  hero.StartTalkAnimation();
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimTalk);
  hero.StopTalkAnimation();
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand left");

  // A script's turn stops a walk.
  hero.SetPoint(TGameXML::CharacterDestination, {300, 50}, TWriteMode::kNotifyOnChange);
  ASSERT_EQ(hero.GetState(), kCharacterWalking);
  ASSERT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "walk right");
  // The turn comes while the walk to (300, 50) is running.
  hero.SetInt(TGameXML::CharacterDirection, 180, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(hero.GetState(), kCharacterStanding);
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand left");

  // A character animation plays on another scene too; the others only on the shown one.
  TKesObjRef elsewhere = h.Scene("elsewhere");
  THCharacter& away = Make("away", elsewhere, {5, 5});
  TKesObjRef wave = OutfitAnimation(Outfit(away), TGameXML::OutfitWalkAnimations, "wave", 0);
  // On a scene that is not shown, a walk animation gives no running animation, but the same object
  // played as a character animation does.
  EXPECT_EQ(away.PlayAnimation(wave, kAnimWalk, 0), nullptr);
  EXPECT_NE(away.PlayAnimation(wave, kAnimCharacter, 0), nullptr);
  EXPECT_TRUE(away.IsPlayingCharacterAnimation());
}

// Starting the standing animation starts it anew, also when it is the one that plays: a scene's
// character list, a skipped cut-scene and a finished character animation all restart it.
TEST_F(CharacterTest, TheStandingAnimationStartsAnew) {
  THCharacter& hero = Make("hero", scene, {50, 50}, 0);
  TKesObjRef outfit = Outfit(hero);
  // The animation has three frames of 100 ms, so at 150 ms the second frame, index 1, shows.
  OutfitAnimation(outfit, TGameXML::OutfitStandingAnimations, "stand", 0, 3);
  TKesObjRef other = EmptyOutfit(hero);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, other, TLinkNotify::kNotify);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kNotify);
  ASSERT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand");
  // This frame advances the clock and the running animations.
  Frame(150);
  ASSERT_NE(hero.GetCurrentAnimation(), nullptr);
  ASSERT_EQ(hero.GetCurrentAnimation()->GetSpriteIndex(), 1);
  // Starting it again while it plays resets it to frame 0.
  hero.StartStandingAnimation();
  ASSERT_NE(hero.GetCurrentAnimation(), nullptr);
  EXPECT_EQ(hero.GetCurrentAnimationObject().GetName().View(), "stand");
  EXPECT_EQ(hero.GetCurrentAnimation()->GetSpriteIndex(), 0) << "from its first frame";
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimState), kAnimStanding);
  Frame(150);
  EXPECT_EQ(hero.GetCurrentAnimation()->GetSpriteIndex(), 1) << "and it plays on";
}

TEST_F(CharacterTest, FollowerStandsNearItsLeaderAndRetargetsOncePerSecond) {
  WaySystem(scene, Border({kRoom}), {});
  // The leader and follower stand 50 pixels apart, exactly at the reach distance of 50.
  THCharacter& leader = Make("leader", scene, {100, 100});
  THCharacter& follower = Make("follower", scene, {150, 100});
  TKesObjRef greet = h.Action("greet", {});
  follower.AddLink(TGameXML::CharacterFollowAction, greet, TLinkNotify::kQuiet);
  follower.SetInt(TGameXML::CharacterFollowReachDistance, 50,
                  TWriteMode::kNotifyOnChange);  // (100 + 100) x 50 / 200 = 50
  follower.AddLink(TGameXML::CharacterFollowCharacter, leader, TLinkNotify::kNotify);
  // Near enough, the follower stays standing and starts its follow action.
  follower.UpdateFollowing();
  EXPECT_EQ(follower.GetState(), kCharacterStanding);
  EXPECT_EQ(RunningActionNames(), (std::vector<std::string>{"greet"}));
  follower.UpdateFollowing();
  EXPECT_EQ(RunningActionNames().size(), 1u) << "a running follow action is not started twice";
  Frame(16);  // the empty action runs and ends
  EXPECT_TRUE(RunningActionNames().empty());
  follower.UpdateFollowing();  // still near: requested again
  EXPECT_EQ(RunningActionNames(), (std::vector<std::string>{"greet"}));

  // Out of reach: the follower walks to the leader's position, re-targeting at most once a second.
  leader.SetPoint(TGameXML::CharacterPosition, {300, 100}, TWriteMode::kNotifyOnChange);
  // A full second after setting up, the follower takes the leader's new position as its
  // destination.
  h.clock.Advance(1000);
  follower.UpdateFollowing();
  EXPECT_EQ(follower.GetState(), kCharacterWalking);
  EXPECT_EQ(follower.GetPoint(TGameXML::CharacterDestination), (TPoint{300, 100}));
  leader.SetPoint(TGameXML::CharacterPosition, {300, 200}, TWriteMode::kNotifyOnChange);
  // 999 ms after the last retarget the leader's move is not taken up yet. One more millisecond
  // makes 1000 and it is.
  h.clock.Advance(999);
  follower.UpdateFollowing();
  EXPECT_EQ(follower.GetPoint(TGameXML::CharacterDestination), (TPoint{300, 100}));
  h.clock.Advance(1);
  follower.UpdateFollowing();
  EXPECT_EQ(follower.GetPoint(TGameXML::CharacterDestination), (TPoint{300, 200}));
}

TEST_F(CharacterTest, WalkingUpToAnotherCharacter) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& target = Make("target", scene, {300, 100});
  THCharacter& walker = Make("walker", scene, {50, 100});
  // Without a stop point the interaction fires within 50 pixels of a target without a picture.
  target.SetDestinationObject(&walker, kClickLeft);
  // The target sends the walker passed to it towards its own position and reports the click to the
  // game control.
  EXPECT_EQ(walker.GetState(), kCharacterWalking);
  EXPECT_EQ(walker.GetPoint(TGameXML::CharacterDestination), (TPoint{300, 100}));
  EXPECT_EQ(h.control.destinationEvents, (std::vector<int>{kClickLeft}));
  // Frames of 100 ms run until the interaction is executed, at most 100 of them.
  for (int i = 0; i < 100 && h.control.destinationExecutions.empty(); ++i) Frame(100);
  ASSERT_EQ(h.control.destinationExecutions.size(), 1u);
  EXPECT_EQ(h.control.destinationExecutions[0], &target);
  EXPECT_EQ(walker.GetState(), kCharacterStanding);
  const TPoint stop = walker.GetPoint(TGameXML::CharacterPosition);
  // The stop point's distance to the target, |dx| + |dy|, is at most 50.
  EXPECT_LE(std::abs(stop.x - 300) + std::abs(stop.y - 100), 50);
  EXPECT_NE(stop, (TPoint{300, 100})) << "stopped on reaching the distance, not at the target";

  // With a stop point the walker goes exactly there.
  target.SetPoint(TGameXML::CharacterActionDestPosition, {250, 150}, TWriteMode::kSilent);
  // With a stop point set on the target, the walker's destination becomes that point.
  target.SetDestinationObject(&walker, kClickLeft);
  EXPECT_EQ(walker.GetPoint(TGameXML::CharacterDestination), (TPoint{250, 150}));
  // With a stop point, nearness means standing on it: false while the walker is away, true once it
  // is placed there.
  EXPECT_FALSE(target.IsNear(walker, false));
  walker.SetPoint(TGameXML::CharacterPosition, {250, 150}, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(target.IsNear(walker, false));
  // Different scenes are never near.
  TKesObjRef elsewhere = h.Scene("elsewhere");
  THCharacter& away = Make("away", elsewhere, {250, 150});
  EXPECT_FALSE(target.IsNear(away, false));
}

TEST_F(CharacterTest, AreaActionsLeaveFirstThenEnter) {
  WaySystem(scene, Border({kRoom}), {});
  auto area = [&](const char* name, const TPolygon& polygon) {
    TKesObjRef a = h.database.CreateObject(eActionAreas, scene, TGameXML::SceneActionAreas);
    a.SetName(TUtf8String(name));
    a.SetPointList(TGameXML::ActionAreaPolygon, polygon, TWriteMode::kSilent);
    // Each area gets two area actions, named by type: 29 gets the " enter" name and 30 the "
    // leave" one.
    for (int type : {29, 30}) {
      TKesObjRef entry = h.database.CreateObject(eAreaActions, a, TGameXML::ActionAreaActions);
      entry.AddLink(TGameXML::AreaActionAction,
                    h.Action((std::string(name) + (type == 29 ? " enter" : " leave")).c_str(), {}, type),
                    TLinkNotify::kQuiet);
    }
    return a;
  };
  area("west", Box(100, 100, 200, 200));
  area("east", Box(250, 100, 350, 200));
  // The areas are read into the scene's list only here, after they exist.
  InitSceneActionAreas(h.database);

  THCharacter& hero = Make("hero", scene, {150, 150});
  EXPECT_EQ(RunningActionNames(), (std::vector<std::string>{"west enter"})) << "placement only enters";
  TGAction::ClearRunningActions();
  ASSERT_EQ(hero.GetAreas().size(), 1u);

  // At speed 1000, a 500 ms step covers 500 pixels, more than the 150 to (300, 150), so one update
  // arrives.
  Outfit(hero).SetInt(TGameXML::OutfitCharacterSpeed, 1000, TWriteMode::kSilent);
  hero.SetPoint(TGameXML::CharacterDestination, {300, 150}, TWriteMode::kNotifyOnChange);
  h.clock.Advance(500);
  hero.UpdateWalk();  // one step from the west area into the east one
  ASSERT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{300, 150}));
  // In a single step, the old area's leave action runs before the new area's enter action.
  EXPECT_EQ(RunningActionNames(), (std::vector<std::string>{"west leave", "east enter"}));
  EXPECT_EQ(hero.GetAreas().size(), 1u);
}

TEST_F(CharacterTest, AlwaysExecutedAreaActionAppliesOnAnotherScene) {
  TKesObjRef elsewhere = h.Scene("elsewhere");
  // One area action has the always flag and one does not; both are of type 29 on the same box on a
  // scene that is not shown.
  auto area = [&](bool always) {
    TKesObjRef a = h.database.CreateObject(eActionAreas, elsewhere, TGameXML::SceneActionAreas);
    a.SetPointList(TGameXML::ActionAreaPolygon, Box(0, 0, 100, 100), TWriteMode::kSilent);
    TKesObjRef entry = h.database.CreateObject(eAreaActions, a, TGameXML::ActionAreaActions);
    entry.SetBool(TGameXML::AreaActionExecuteAlways, always, TWriteMode::kSilent);
    entry.AddLink(TGameXML::AreaActionAction, h.Action(always ? "always" : "shown only", {}, 29), TLinkNotify::kQuiet);
  };
  area(true);
  area(false);
  InitSceneActionAreas(h.database);
  Make("away", elsewhere, {50, 50});
  // Placing a character on the other scene runs only the action with the always flag.
  EXPECT_EQ(RunningActionNames(), (std::vector<std::string>{"always"}));
}

TEST_F(CharacterTest, SceneActionAreaTests) {
  TKesObjRef hero = NewCharacter("hero");
  hero.AddLink(TGameXML::CharacterScene, scene, TLinkNotify::kQuiet);
  TKesObjRef somebody = NewCharacter("somebody");
  auto make = [&](const std::vector<TPoint>& polygon) {
    TKesObjRef a = h.database.CreateObject(eActionAreas, scene, TGameXML::SceneActionAreas);
    a.SetPointList(TGameXML::ActionAreaPolygon, polygon, TWriteMode::kSilent);
    return a;
  };
  // A triangle: a point of its bounding box outside it is not inside.
  TKesObjRef triangle = make({{0, 0}, {100, 0}, {0, 100}});
  TSceneActionArea noActions(triangle);
  // (10, 10) is inside. (90, 90) is in the bounding box but beyond the edge x + y = 100.
  EXPECT_TRUE(noActions.ContainsPoint({10, 10}));
  EXPECT_FALSE(noActions.ContainsPoint({90, 90}));
  EXPECT_FALSE(noActions.AppliesToCharacter(hero)) << "an area without actions applies to nobody";

  TKesObjRef entry = h.database.CreateObject(eAreaActions, triangle, TGameXML::ActionAreaActions);
  // This area is built after the entry exists. An entry that names no character applies to any
  // character.
  TSceneActionArea anyone(triangle);
  EXPECT_TRUE(anyone.AppliesToCharacter(hero));
  // Once the entry names somebody, hero no longer applies.
  entry.AddLink(TGameXML::AreaActionCharacter, somebody, TLinkNotify::kQuiet);
  TSceneActionArea onlySomebody(triangle);
  EXPECT_FALSE(onlySomebody.AppliesToCharacter(hero));
  // The hero's scene, yard, is no longer current, so the area applies to nobody there.
  h.control.currentScene = h.Scene("other");
  EXPECT_FALSE(anyone.AppliesToCharacter(hero)) << "not on the shown scene";

  // A border with a two-point sub-polygon is logged and kept as split.
  TSceneActionArea illegal(make({{0, 0}, {10, 0}, {10, 10}, DIVIDING_POINT, {1, 1}, {2, 2}}));
  // The three-point part and the two-point part {1,1},{2,2} are both kept, giving two polygons.
  EXPECT_EQ(illegal.GetPolygons().size(), 2u);
  InitSceneActionAreas(h.database);
  ASSERT_NE(GetSceneActionAreas(scene), nullptr);
  // Both areas made on yard, the triangle and the split one, are in its list. The new current
  // scene has no list.
  EXPECT_EQ(GetSceneActionAreas(scene)->size(), 2u);
  EXPECT_EQ(GetSceneActionAreas(h.control.currentScene), nullptr);
  // After freeing, no scene has a list.
  FreeSceneActionAreas();
  EXPECT_EQ(GetSceneActionAreas(scene), nullptr);
}

// Only the polygon is taken when the area is built: its actions are read from its links whenever
// it is asked, so an area action linked or unlinked while the game runs counts at once.
TEST_F(CharacterTest, AreaActionsLinkedOrUnlinkedWhileTheGameRunsCountAtOnce) {
  WaySystem(scene, Border({kRoom}), {});
  TKesObjRef data = h.database.CreateObject(eActionAreas, scene, TGameXML::SceneActionAreas);
  data.SetPointList(TGameXML::ActionAreaPolygon, Box(250, 100, 350, 200), TWriteMode::kSilent);
  InitSceneActionAreas(h.database);
  ASSERT_NE(GetSceneActionAreas(scene), nullptr);
  // A reference into the list built by InitSceneActionAreas, used for the rest of the test.
  const TSceneActionArea& area = *GetSceneActionAreas(scene)->front();
  THCharacter& hero = Make("hero", scene, {150, 150});
  EXPECT_FALSE(area.AppliesToCharacter(hero)) << "no actions yet";

  // The entry is linked after the area was built.
  TKesObjRef entry = h.database.CreateObject(eAreaActions, data, TGameXML::ActionAreaActions);
  entry.AddLink(TGameXML::AreaActionAction, h.Action("late enter", {}, 29), TLinkNotify::kQuiet);
  EXPECT_TRUE(area.AppliesToCharacter(hero)) << "the action linked after the area was built";
  // Speed 1000 for 500 ms covers the 150 pixels in one update, so the character enters the box at
  // (300, 150).
  Outfit(hero).SetInt(TGameXML::OutfitCharacterSpeed, 1000, TWriteMode::kSilent);
  hero.SetPoint(TGameXML::CharacterDestination, {300, 150}, TWriteMode::kNotifyOnChange);
  h.clock.Advance(500);
  hero.UpdateWalk();
  ASSERT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{300, 150}));
  EXPECT_EQ(RunningActionNames(), (std::vector<std::string>{"late enter"}));
  EXPECT_EQ(hero.GetAreas().size(), 1u);
  TGAction::ClearRunningActions();

  // Unlinked with notification while the character stands inside the area.
  data.RemoveLink(TGameXML::ActionAreaActions, entry.GetId(), TLinkNotify::kNotify);
  EXPECT_FALSE(area.AppliesToCharacter(hero)) << "the action unlinked";
  // The next step moves 20 pixels further, still inside the box, so only the area's actions decide
  // whether it counts.
  hero.SetPoint(TGameXML::CharacterDestination, {320, 150}, TWriteMode::kNotifyOnChange);
  h.clock.Advance(500);
  hero.UpdateWalk();
  ASSERT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{320, 150}));
  EXPECT_TRUE(hero.GetAreas().empty()) << "the area concerns the character no more";
  EXPECT_TRUE(RunningActionNames().empty());
}

TEST_F(CharacterTest, AWalkToAnObjectCountsItsOffsetASceneChangeItsPosition) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& hero = Make("hero", scene, {50, 50});
  TKesObjRef chest = h.Object(scene, "chest");
  chest.SetPoint(TGameXML::ObjectPosition, {100, 100}, TWriteMode::kSilent);
  chest.SetPoint(TGameXML::ObjectOffset, {10, 5}, TWriteMode::kSilent);
  chest.SetInt(TGameXML::ObjectDirection, 90, TWriteMode::kSilent);
  hero.AddLink(TGameXML::CharacterDestinationObject, chest, TLinkNotify::kNotify);
  // The destination is the object's position plus its offset: (100 + 10, 100 + 5).
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterDestination), (TPoint{110, 105}));
  // Frames of 100 ms run until the walk ends, at most 100 of them.
  for (int i = 0; i < 100 && hero.GetState() == kCharacterWalking; ++i) Frame(100);
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{110, 105}));
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), 90) << "turned to the object's direction";
  ASSERT_EQ(h.control.arrivals.size(), 1u);
  EXPECT_EQ(h.control.arrivals[0], chest);
  // On arrival the chest is reported once and the destination object link is cleared.
  EXPECT_TRUE(hero.GetLink(TGameXML::CharacterDestinationObject).IsInvalid());

  // Sent to another scene: placed at the position of its first object, as the data gives it.
  TKesObjRef cellar = h.Scene("cellar");
  TKesObjRef stairs = h.Object(cellar, "stairs");
  stairs.SetPoint(TGameXML::ObjectPosition, {20, 30}, TWriteMode::kSilent);
  stairs.SetPoint(TGameXML::ObjectOffset, {10, 5}, TWriteMode::kSilent);
  hero.AddLink(TGameXML::CharacterScene, cellar, TLinkNotify::kNotify);
  ASSERT_EQ(h.control.sceneMoves.size(), 1u);
  EXPECT_EQ(h.control.sceneMoves[0].kind, "move");
  EXPECT_EQ(h.control.sceneMoves[0].position, (TPoint{20, 30})) << "without the object's offset";
  EXPECT_EQ(hero.GetLink(TGameXML::CharacterScene), scene) << "the scene control moves it";
  // Once the hero is the game's current character, the same link is reported as a scene change
  // rather than a move.
  h.control.currentCharacterData = hero;
  hero.AddLink(TGameXML::CharacterScene, cellar, TLinkNotify::kNotify);
  EXPECT_EQ(h.control.sceneMoves.back().kind, "change");
}

TEST_F(CharacterTest, CommentsPickTheCommandsGroup) {
  THCharacter& hero = Make("hero", scene, {50, 50});
  TKesObjRef face = h.Interface("verbs");
  TKesObjRef look = h.CommandButton(face, "look");
  TKesObjRef take = h.CommandButton(face, "take");
  TKesObjRef set = h.database.CreateObject(eCommentSets, hero, TGameXML::CharacterCommentSets);
  // Each entry links a new text named as given, plus a command when one is given.
  auto entry = [&](const TKesObjRef& command, const char* name) {
    TKesObjRef e = h.database.CreateObject(eCommentSetEntries, set, TGameXML::CommentSetEntries);
    TKesObjRef text = h.database.CreateObject(eTexts, TKesObjRef(), -1);
    text.SetName(TUtf8String(name));
    e.AddLink(TGameXML::CommentSetEntryText, text, TLinkNotify::kQuiet);
    if (command.GetObject()) e.AddLink(TGameXML::CommentSetEntryCommand, command, TLinkNotify::kQuiet);
  };
  entry(TKesObjRef(), "general");
  entry(look, "looked");
  hero.AddLink(TGameXML::CharacterCurrentCommentSet, set, TLinkNotify::kNotify);
  // The entry for look answers look. take has no entry of its own and gets the entry without a
  // command, "general".
  hero.PlayComment(look);
  hero.PlayComment(take);
  ASSERT_EQ(h.control.startedTexts.size(), 2u);
  EXPECT_EQ(h.control.startedTexts[0].GetName().View(), "looked");
  EXPECT_EQ(h.control.startedTexts[1].GetName().View(), "general");
}

TEST_F(CharacterTest, ItemsChangeHands) {
  THCharacter& giver = Make("giver", scene, {50, 50});
  THCharacter& taker = Make("taker", scene, {60, 50});
  TKesObjRef coin = h.Item("coin");
  TKesObjRef key = h.Item("key");
  giver.AddLink(TGameXML::CharacterItems, coin, TLinkNotify::kQuiet);
  giver.AddLink(TGameXML::CharacterItems, key, TLinkNotify::kQuiet);
  TInteractionEvent event;
  event.character = &giver;
  // The item is offered as used by giver on taker.
  event.usedItem = TTObject(coin);
  EXPECT_FALSE(taker.ReceiveUsedItem(event)) << "a character without interfaces refuses";
  taker.AddLink(TGameXML::CharacterInterfaces, h.Interface("pockets"), TLinkNotify::kQuiet);
  EXPECT_TRUE(taker.ReceiveUsedItem(event));
  EXPECT_TRUE(taker.HasLinkTo(TGameXML::CharacterItems, coin));
  EXPECT_FALSE(giver.HasLinkTo(TGameXML::CharacterItems, coin));
  event.character = &taker;
  EXPECT_FALSE(taker.ReceiveUsedItem(event)) << "not from itself";

  // taker already holds key, so giving all items must not add it a second time: coin and key make
  // two.
  taker.AddLink(TGameXML::CharacterItems, key, TLinkNotify::kQuiet);
  giver.GiveAllItems(taker);
  EXPECT_EQ(giver.GetListCount(TGameXML::CharacterItems), 0);
  EXPECT_EQ(taker.GetListCount(TGameXML::CharacterItems), 2) << "no item twice";
}

TEST_F(CharacterTest, WalkingSoundPlaysWhileWalking) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& hero = Make("hero", scene, {320, 50});
  // Setting the sound path alone plays nothing.
  hero.SetPath(TGameXML::CharacterWalkingSound, "steps.ogg", TWriteMode::kNotifyOnChange);
  EXPECT_FALSE(hero.IsWalkingSoundPlaying());
  // The walk from x 320 to 380 starts the walking sound at once.
  hero.SetPoint(TGameXML::CharacterDestination, {380, 50}, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(hero.IsWalkingSoundPlaying());
  // Half-way across the 640-pixel screen is the middle; the volume is the size.
  EXPECT_EQ(h.sound.played, (std::vector<std::wstring>{L"steps.ogg 100 0 3"}));
  for (int i = 0; i < 100 && hero.GetState() == kCharacterWalking; ++i) Frame(100);
  // Arriving stops the sound.
  EXPECT_FALSE(hero.IsWalkingSoundPlaying());
}

TEST_F(CharacterTest, ScriptedPositionStandsAndRescales) {
  TKesObjRef ws = WaySystem(scene, Border({kRoom}), {{10, 100}, {10, 300}});
  TObjectList points;
  ws.GetLinks(TGameXML::WaySystemPoints, 0, points.objects);
  // The way point at y 100 has size 50 and the one at y 300 has size 100.
  TKesObjRef(points.objects[0]).SetInt(TGameXML::PointSize, 50, TWriteMode::kSilent);
  TKesObjRef(points.objects[1]).SetInt(TGameXML::PointSize, 100, TWriteMode::kSilent);
  THCharacter& hero = Make("hero", scene, {50, 50});
  hero.SetBool(TGameXML::CharacterScale, true, TWriteMode::kSilent);
  hero.RebuildScaling();
  // With scaling on, y 200 lies halfway between the way points, which gives size 75. The position
  // is set directly, so the character stands and the game control's last call updates its scroll
  // directions.
  hero.SetPoint(TGameXML::CharacterPosition, {60, 200}, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(hero.GetFloat(TGameXML::CharacterSize), 75.0f);
  EXPECT_EQ(hero.GetState(), kCharacterStanding);
  EXPECT_EQ(h.control.calls.back(), "UpdateScrollDirections");
}

}  // namespace

namespace {

TEST_F(CharacterTest, OutfitSpeedChangeDropsTheWalkSteps) {
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef outfit = Outfit(hero);
  TKesObjRef walk = OutfitAnimation(outfit, TGameXML::OutfitWalkAnimations, "walk", 0);
  walk.SetFloatList(TGameXML::AnimationWalkSteps, {3.0f, 4.0f}, TWriteMode::kSilent);
  // Changing the outfit speed with notification empties its walk animation's steps.
  outfit.SetInt(TGameXML::OutfitCharacterSpeed, 200, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(walk.GetListCount(TGameXML::AnimationWalkSteps), 0);
}

TEST_F(CharacterTest, ASavegameOfAWalkingCharacterWalksOn) {
  WaySystem(scene, Border({kRoom}), {});
  THCharacter& hero = Make("hero", scene, {50, 50});
  hero.SetPoint(TGameXML::CharacterDestination, {300, 50}, TWriteMode::kNotifyOnChange);
  // After one 500 ms update the character is partway along the walk; StoreState then runs on that
  // state.
  h.clock.Advance(500);
  hero.UpdateWalk();
  hero.StoreState();
  // As a loaded savegame leaves the data object: walking towards the destination, halfway there.
  hero.SetInt(TGameXML::CharacterState, kCharacterWalking, TWriteMode::kSilent);
  // With state walking in the data, LoadState resumes the walk to the stored destination.
  hero.LoadState();
  EXPECT_EQ(hero.GetState(), kCharacterWalking);
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterDestination), (TPoint{300, 50}));
  hero.StopWalking();
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{300, 50})) << "a stopped walk jumps to its end";
  EXPECT_EQ(hero.GetState(), kCharacterStanding);
}

}  // namespace

namespace {

TEST_F(CharacterTest, ARunningAnimationOutlivesItsCharacterSafely) {
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef wave = h.Animation(Outfit(hero), TGameXML::OutfitCharacterAnimations, "wave", 2, 100, 0);
  TGAnimation::PreloadAnimation(wave);  // hidden, the entry stays in the list
  TGAnimation* running = hero.PlayAnimation(wave, kAnimCharacter, 0);
  ASSERT_NE(running, nullptr);
  hero.SetBool(TGameXML::CharacterActive, false, TWriteMode::kNotifyOnChange);  // drops its current animation
  // Destroying the characters must leave the running animation with no owners.
  characters.clear();
  h.control.characters.clear();
  EXPECT_TRUE(running->GetOwners().empty());
  TGAnimation::ClearRunningAnimations();  // tells no owner that is gone
  EXPECT_EQ(TGAnimation::GetRunningAnimationCount(), 0);
}

}  // namespace

namespace {

TEST_F(CharacterTest, ACharacterWithoutPictureIsNeverHit) {
  THCharacter& hero = Make("hero", scene, {100, 100});
  // Without an animation the model rectangle is empty, so no point hits, not even the position
  // (100, 100).
  EXPECT_EQ(hero.GetModelRect().width, 0);
  EXPECT_EQ(hero.GetModelRect().height, 0);
  for (TPoint p : {TPoint{0, 0}, TPoint{100, 100}, TPoint{100, 50}})
    EXPECT_FALSE(hero.HitTest(p, kHitObjects | kHitCharacters)) << p.x << "," << p.y;
  // The draw order y is the position's y, 100.
  EXPECT_EQ(hero.GetDrawOrderY(), 100);
  EXPECT_EQ(hero.GetPictureSize(), (TPoint{0, 0}));
}

}  // namespace

namespace {

// A character with matrix id 1 is hit-tested through the scripts' inverse scene matrix, around the
// scene's scroll position; with id 0, or with anything but one 3 x 3 matrix, the point stays.
TEST_F(CharacterTest, TheHitPointFollowsTheScriptsInverseMatrix) {
  THCharacter& hero = Make("hero", scene, {100, 100});
  // The scene's scroll position is (10, 20).
  h.control.scrollPosition = TPoint{10, 20};
  // The inverse scales by 2 and moves by (5, -5).
  struct Case {
    int matrixId;
    std::vector<float> inverse;
    TPoint expected;
  } cases[] = {
      {1, {2, 0, 5, 0, 2, -5, 0, 0, 1}, TPoint{10 + 2 * 40 + 5, 20 + 2 * 30 - 5}},
      {0, {2, 0, 5, 0, 2, -5, 0, 0, 1}, TPoint{50, 50}},
      {1, {2, 0, 5, 0, 2, -5, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}, TPoint{50, 50}},  // two matrices
      {1, {}, TPoint{50, 50}},
  };
  // For id 1 with one matrix, (50, 50) minus the scroll (10, 20) is (40, 30). Times 2 plus (5, -5)
  // gives (85, 55), and adding the scroll back gives (95, 75). The other cases keep (50, 50).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrixId);
    hero.SetInt(TGameXML::CharacterMatrixId, c.matrixId, TWriteMode::kSilent);
    // The inverse is read from the scripts' matrices under the name invMatrix1.
    h.scripting.matrices["invMatrix1"] = c.inverse;
    EXPECT_EQ(hero.GetHitPoint(TPoint{50, 50}), c.expected);
  }
}

}  // namespace

namespace {

// Matrix id 0 draws the character without the scripts' scene matrix; 1 leaves the switch as it is.
TEST_F(CharacterTest, OnlyAMatrixIdKeepsTheSceneMatrixWhileTheCharacterDraws) {
  THCharacter& hero = Make("hero", scene, {10, 10});
  TKesObjRef wave = h.Animation(Outfit(hero), TGameXML::OutfitCharacterAnimations, "wave", 2, 100, 0);
  // Two sprites from the same test picture give the animation frames to draw.
  TSpriteVector sprites(2);
  for (TSprite& sprite : sprites) sprite.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
  wave.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
  TRecordingRenderer renderer;  // holds the scene-matrix switch and records the frame's draw
  // The running animation is made the character's current one, so Update draws it.
  TGAnimation* running = hero.PlayAnimation(wave, kAnimCharacter, 0);
  ASSERT_NE(running, nullptr);
  hero.SetCurrentAnimation(running);
  // The scene-matrix switch is on before each draw, and after each Update it must be on again.
  renderer.SetSceneMatrixOn(true);
  for (int matrixId : {0, 1}) {
    SCOPED_TRACE(matrixId);
    hero.SetInt(TGameXML::CharacterMatrixId, matrixId, TWriteMode::kSilent);
    renderer.draws.clear();
    hero.Update();
    ASSERT_EQ(renderer.draws.size(), 1u);
    // The recorded draw shows whether the scene matrix applied: off for id 0, on for id 1.
    EXPECT_EQ(renderer.draws[0].sceneDrawing, matrixId != 0);
    EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "the switch is restored";
  }
  TGAnimation::ClearRunningAnimations();  // its frames go while their renderer lives
}

}  // namespace

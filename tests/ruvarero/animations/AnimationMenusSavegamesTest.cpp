// Running animations around menu scenes and savegames: which stop and how they continue without
// losing frame time, which a savegame keeps, and how the list is rebuilt after a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Log.h"
#include "datastruct/DataGroup.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/animations/AnimationEvth.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/WorldHarness.h"

namespace {

// The second argument of Scene makes Menu the menu scene. The character's outfit, the cursor and
// Harbour hold definitions that are stopped while a menu is shown.
class AnimationMenusSavegamesTest : public ::testing::Test {
 protected:
  AnimationMenusSavegamesTest() {
    harbour = world.Scene("Harbour");
    menu = world.Scene("Menu", true);
    TKesObjRef character = world.Character("Wren");
    outfit = world.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
    cursor = world.database.CreateObject(eCursors, world.Game(), TGameXML::GameCursors);
  }

  // Reads the not-saved flag from the data group of the row's object; saving clears it for rows
  // that are kept.
  static bool NotSaved(const TKesObjRef& row) { return row.GetObject()->GetDataGroup()->IsNotSaved(); }

  // What the game control's load leaves behind: the database holds the rows of the savegame (the
  // saved ones, as they were written) and no others.
  void ReplaceRowsBySavedOnes() {
    // Copies each active row that has no not-saved flag into a new active row linked to the same
    // definition, copying over all its values.
    TObjectList rows;
    world.database.GetTableObjects(eActiveAnimations, rows.objects, false);
    for (TKestruneObject* object : rows.objects) {
      TKesObjRef row(object);
      if (NotSaved(row)) continue;
      TKesObjRef copy =
          world.database.CreateActiveObject(eActiveAnimations, row.GetLink(TGameXML::AnimationSavedObject));
      copy.CopyValuesFrom(row, true, nullptr);
    }
  }

  TWorldHarness world;
  TKesObjRef harbour, menu, outfit, cursor;
};

TEST_F(AnimationMenusSavegamesTest, AMenuStopsAnimationsOutsideItWithoutLosingFrameTime) {
  TKesObjRef walk = world.Animation(outfit, TGameXML::OutfitWalkAnimations, "Walk", 3, 100, 0);
  TKesObjRef menuObject = world.Object(menu, "Wheel");
  TKesObjRef wheel = world.Animation(menuObject, TGameXML::ObjectAnimations, "Wheel", 3, 100, 0);
  TKesObjRef quayObject = world.Object(harbour, "Crane");
  TKesObjRef crane = world.Animation(quayObject, TGameXML::ObjectAnimations, "Crane", 3, 100, 0);
  TKesObjRef button = world.CommandButton(world.Interface("Verbs"), "Look");
  TKesObjRef blink = world.Animation(button, TGameXML::ButtonAnimations, "Blink", 3, 100, 0);
  TGAnimation* walking = TGAnimation::StartAnimation(walk, nullptr, false, 100.0f);
  TGAnimation* turning = TGAnimation::StartAnimation(wheel, nullptr, false, 100.0f);
  TGAnimation* lifting = TGAnimation::StartAnimation(crane, nullptr, false, 100.0f);
  TGAnimation* blinking = TGAnimation::StartAnimation(blink, nullptr, false, 100.0f);

  world.Frame(40);  // 40 ms of the first frame's 100 have passed
  // The menu stopwatch is started before stopping, which is how the entries later get back their
  // remaining frame time.
  TGAction::GetMenuStopwatch().Start();
  TGAnimation::StopRunningAnimations();
  EXPECT_TRUE(walking->IsStopped());
  EXPECT_TRUE(lifting->IsStopped());
  EXPECT_TRUE(blinking->IsStopped());
  EXPECT_FALSE(turning->IsStopped()) << "an animation of the menu scene keeps running";
  // 50 frames of 100 ms: the menu's Wheel moves 50 times, 50 % 3 = 2, while Walk stays on frame 0.
  for (int i = 0; i < 50; ++i) world.Frame(100);
  EXPECT_EQ(walking->GetSpriteIndex(), 0);
  // Stopped is a different state from inactive: a stopped entry is still active.
  EXPECT_FALSE(walking->IsInactive());
  EXPECT_EQ(turning->GetSpriteIndex(), 50 % 3);

  TGAnimation::ContinueStoppedAnimations();
  EXPECT_FALSE(walking->IsStopped());
  // 40 ms of the 100 ms pause were spent before the menu, so 59 more are not enough and the
  // sixtieth moves Walk to frame 1.
  world.Frame(59);
  EXPECT_EQ(walking->GetSpriteIndex(), 0) << "the frame keeps the rest of its pause";
  world.Frame(1);
  EXPECT_EQ(walking->GetSpriteIndex(), 1);
  EXPECT_EQ(blinking->GetSpriteIndex(), 1);
}

TEST_F(AnimationMenusSavegamesTest, SavegamesKeepUserStartedAndPreloadedAnimationsOnTheirFrame) {
  TKesObjRef crane = world.Animation(world.Object(harbour, "Crane"), TGameXML::ObjectAnimations, "Crane", 15, 100, 0);
  TKesObjRef gulls = world.Animation(world.Object(harbour, "Gulls"), TGameXML::ObjectAnimations, "Gulls", 3, 100, 0);
  TKesObjRef boat = world.Animation(world.Object(harbour, "Boat"), TGameXML::ObjectAnimations, "Boat", 3, 100, 0);
  TKesObjRef pointer = world.database.CreateObject(eAnimations, cursor, TGameXML::CursorActiveAnimation);
  pointer.SetName(TUtf8String("Pointer"));
  pointer.SetSpriteList(TGameXML::AnimationSprites, TSpriteVector(2), TWriteMode::kSilent);
  pointer.SetInt(TGameXML::AnimationPause, 100, TWriteMode::kSilent);
  pointer.SetInt(TGameXML::AnimationNumberOfLoops, 0, TWriteMode::kSilent);

  auto* byUser = dynamic_cast<THAnimation*>(TGAnimation::StartAnimation(crane, nullptr, false, 100.0f));
  ASSERT_NE(byUser, nullptr);
  byUser->SetStartedByUser(true);
  TGAnimation* byObject = TGAnimation::StartAnimation(gulls, nullptr, false, 100.0f);
  TGAnimation::PreloadAnimation(boat);
  auto* cursorEntry = dynamic_cast<THAnimation*>(TGAnimation::StartAnimation(pointer, nullptr, false, 100.0f));
  cursorEntry->SetStartedByUser(true);
  // After 100 + 100 + 30 ms, Crane is on index 2 with 30 ms of its pause spent.
  world.Frame(100);
  world.Frame(100);
  world.Frame(30);
  EXPECT_EQ(byUser->GetSpriteIndex(), 2);

  // A user-started entry, a preloaded one and the cursor's are saved; the one started by its
  // object alone is not.
  TGAnimation::SaveRunningAnimationStates();
  EXPECT_FALSE(NotSaved(*byUser));
  EXPECT_TRUE(NotSaved(*byObject)) << "an animation started by its object alone is not saved";
  EXPECT_FALSE(NotSaved(*TGAnimation::FindRunningAnimation(boat)));
  EXPECT_FALSE(NotSaved(*cursorEntry));
  // AnimationCalledTime stores the time already spent on the current frame.
  EXPECT_EQ(byUser->GetInt(TGameXML::AnimationCalledTime), 30);

  ReplaceRowsBySavedOnes();
  // A row whose animation is gone.
  TKesObjRef orphan = world.database.CreateActiveObject(eActiveAnimations, gulls);
  orphan.SetName(TUtf8String("Orphan"));
  orphan.ClearLink(TGameXML::AnimationSavedObject, TLinkNotify::kQuiet);
  // The animation trace has to be on for the load lines to be logged; it is switched off again
  // straight after.
  SetTraceFlags(kTraceAnimations);
  TLogCapture log(kLogMessage);
  TGAnimation::LoadAnimations();
  SetTraceFlags(0);
  // Traced at the message level, as every line of the animation trace.
  EXPECT_TRUE(log.Contains(
      kLogMessage, "Failed to load animation: \"Orphan\" (active id: " + std::to_string(orphan.GetId().GetIndex()) +
                       "). Could not find original animation."))
      << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Animation loaded: ")) << log.Dump();
  EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
  EXPECT_FALSE(orphan.IsInvalid()) << "the row stays as it is";

  // Crane, Pointer and Boat come back; Gulls, which was not saved, does not.
  ASSERT_EQ(TGAnimation::GetRunningAnimationCount(), 3);
  TGAnimation* crane2 = TGAnimation::FindRunningAnimation(crane);
  ASSERT_NE(crane2, nullptr);
  EXPECT_EQ(TGAnimation::FindRunningAnimation(gulls), nullptr);
  EXPECT_NE(dynamic_cast<THAnimation*>(crane2), nullptr);
  EXPECT_EQ(crane2->GetSpriteIndex(), 2);
  // The restored entry shows frame 2 straight away, has no owners, and is not stopped.
  EXPECT_EQ(crane2->GetCurrentPicture(), crane2->GetFrames()[2].get());
  EXPECT_FALSE(crane2->IsStopped());
  EXPECT_TRUE(crane2->GetOwners().empty());
  EXPECT_TRUE(TGAnimation::FindRunningAnimation(pointer)->IsInactive()) << "cursor animations come back inactive";
  EXPECT_TRUE(TGAnimation::FindRunningAnimation(boat)->IsPreloaded());

  // 30 ms were saved, so 69 more come to 99, short of the 100 ms pause; one more millisecond moves
  // Crane to frame 3.
  world.Frame(69);
  EXPECT_EQ(crane2->GetSpriteIndex(), 2) << "the time already spent on the frame counts";
  world.Frame(1);
  EXPECT_EQ(crane2->GetSpriteIndex(), 3);
  // The inactive cursor entry is removed from the list once a frame has run.
  EXPECT_EQ(TGAnimation::FindRunningAnimation(pointer), nullptr) << "the inactive cursor entry goes";
  EXPECT_EQ(TGAnimation::GetRunningAnimationCount(), 2);
}

TEST_F(AnimationMenusSavegamesTest, SavedDuringAMenuAnAnimationKeepsOnlyItsTimeBeforeTheMenu) {
  TKesObjRef walk = world.Animation(outfit, TGameXML::OutfitWalkAnimations, "Walk", 3, 100, 0);
  auto* entry = dynamic_cast<THAnimation*>(TGAnimation::StartAnimation(walk, nullptr, false, 100.0f));
  entry->SetStartedByUser(true);
  world.Frame(40);
  TGAction::GetMenuStopwatch().Start();
  TGAnimation::StopRunningAnimations();
  // 3000 ms pass while the menu is shown.
  world.Frame(3000);
  TGAnimation::SaveRunningAnimationStates();
  // Only the 40 ms spent before the menu are stored; the menu time does not count toward the
  // frame.
  EXPECT_EQ(entry->GetInt(TGameXML::AnimationCalledTime), 40);
}

TEST_F(AnimationMenusSavegamesTest, TheMenuLinesAreTracedOnlyWhileTheAnimationTraceIsOn) {
  TKesObjRef walk = world.Animation(outfit, TGameXML::OutfitWalkAnimations, "Walk", 3, 100, 0);
  TGAnimation* entry = TGAnimation::StartAnimation(walk, nullptr, false, 100.0f);
  // The log level is global, so the old value is kept here and set back before the assertions.
  const int level = GetLogLevel();
  SetLogLevel(kLogInfo);
  TLogCapture log(kLogInfo);
  TGAnimation::StopRunningAnimations();
  TGAnimation::ContinueStoppedAnimations();
  // With the trace flag off, stopping and continuing log nothing even at the info level.
  EXPECT_EQ(log.Records().size(), 0u) << log.Dump();
  SetTraceFlags(kTraceAnimations);
  TGAnimation::StopRunningAnimations();
  TGAnimation::ContinueStoppedAnimations();
  SetTraceFlags(0);
  SetLogLevel(level);
  const std::string line = "\"Walk\" (active id: " + std::to_string(entry->GetActiveId()) +
                           ", data id: " + std::to_string(walk.GetId().GetIndex()) + ")";
  std::vector<std::string> messages;
  for (const TLogRecord& record : log.Records()) messages.push_back(record.message);
  // Each direction logs a header, one line per entry in the same form as the detail header, and an
  // end line.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "The following animations are stopped because changing from scene to a menu:", line,
                          "---end of stopped animations---",
                          "The following animations are continued because changing from menu to a scene:", line,
                          "---end of continued animations---"}));
}

}  // namespace

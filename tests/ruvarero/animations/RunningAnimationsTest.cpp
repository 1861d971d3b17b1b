// The running-animation list: starting and sharing, hiding for owners, the end of an animation
// (end action, "animationStopped" handler, removal), handlers that change the list while it is
// walked, preloading and unloading, field changes by scripts, property frames, and owners of
// rebuilt world objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/Random.h"
#include "baselib/StringConv.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationEvth.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/WorldHarness.h"

namespace {

// An owner that records what the list tells it.
class TOwner : public TAnimationOwner {
 public:
  // The log is optional; when one is given, RemoveAnimation appends "<name> told", so tests can
  // see the order in which owners are told and handlers are called.
  explicit TOwner(std::string name, std::vector<std::string>* log = nullptr) : m_name(std::move(name)), m_log(log) {}
  // Keeps every entry the list reports as ended or hidden, in call order, so a test can compare it
  // with the pointer StartAnimation returned.
  void RemoveAnimation(TGAnimation* animation) override {
    removed.push_back(animation);
    if (m_log) m_log->push_back(m_name + " told");
  }
  std::wstring GetName() const override { return FromUtf8(m_name); }
  // Gives back whatever the test stored in id; none of these tests set it, so it is the default
  // TObjectId.
  TObjectId GetObjectId() const override { return id; }
  std::vector<TGAnimation*> removed;
  TObjectId id;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// An action part that waits (command 30) a second.
TPartSpec Wait() {
  // The one-second wait is much longer than the 100 ms steps used here, so a started end action or
  // frame action stays on the running-action list and the tests can check for it.
  TPartSpec spec;
  spec.command = 30;
  spec.intValue = 1000;
  return spec;
}

class RunningAnimationsTest : public ::testing::Test {
 protected:
  // Linking the scene as the game's current scene matters in the property-frame test, where frame
  // sounds of an object on any other scene are not played.
  RunningAnimationsTest() {
    scene = world.Scene("Harbour");
    world.Game().AddLink(TGameXML::GameCurrentScene, scene, TLinkNotify::kQuiet);
    gulls = world.Object(scene, "Gulls");
  }

  // The defaults give 3 frames, a 100 ms pause and one loop. The tests below treat loops 0 as
  // endless, as the names "Endless" and the looping traces show.
  TKesObjRef Anim(const char* name, int frames = 3, int pause = 100, int loops = 1) {
    return world.Animation(gulls, TGameXML::ObjectAnimations, name, frames, pause, loops);
  }

  // Counts every listed entry, including preloaded ones and entries that have ended but not yet
  // been taken out.
  static size_t ListSize() { return TGAnimation::GetRunningAnimationList().size(); }

  TWorldHarness world;
  TKesObjRef scene;
  TKesObjRef gulls;
};

TEST_F(RunningAnimationsTest, AnEndedAnimationStartsItsActionThenCallsTheHandlerThenGoes) {
  std::vector<std::string> log;
  // With 3 frames and a 100 ms pause, the third 100 ms step passes the last frame of the only
  // loop, and the animation ends there.
  TKesObjRef end = world.Action("After the gulls", {Wait()});
  TKesObjRef animation = Anim("Flap");
  animation.AddLink(TGameXML::AnimationAction, end, TLinkNotify::kQuiet);
  TOwner owner("owner", &log);
  TGAnimation::SetAnimationStoppedHandler(L"onStopped");
  // At call time, the handler records whether the end action is already running, whether the entry
  // still counts as active, and whether the list still holds it. This pins down the order of the
  // steps at the end.
  world.scripting.onCall = [&](const std::string& function, const TKesObjRef& object) {
    bool actionRunning = false;
    for (THAction* action : TGAction::GetRunningActionList())
      if (TGAction::GetAction(action) == end) actionRunning = true;
    log.push_back(function + (actionRunning ? " after the action started" : " before the action"));
    log.push_back(object.GetBool(TGameXML::AnimationActive) ? "still active" : "inactive");
    log.push_back(TGAnimation::FindRunningAnimation(animation) ? "still listed" : "gone");
  };

  TGAnimation* running = TGAnimation::StartAnimation(animation, &owner, false, 100.0f);
  ASSERT_NE(running, nullptr);
  // Trace of the frames: index 0 at the start, 1 after the first step and 2 after the second.
  // Nothing has ended yet, so the log is still empty.
  EXPECT_EQ(running->GetSpriteIndex(), 0) << "the start shows the first frame";
  world.Frame(100);
  world.Frame(100);
  EXPECT_EQ(running->GetSpriteIndex(), 2);
  EXPECT_TRUE(log.empty());
  world.Frame(100);
  // The expected order is: the end action starts, the handler sees the entry inactive but still
  // listed, the owner is told, and then the entry leaves the list.
  EXPECT_EQ(log, (std::vector<std::string>{"onStopped after the action started", "inactive", "still listed",
                                           "owner told"}));
  EXPECT_EQ(owner.removed, (std::vector<TGAnimation*>{running}));
  EXPECT_EQ(ListSize(), 0u);
  EXPECT_FALSE(TGAnimation::IsAnimationActive(animation));
  // Handler calls are recorded as the function name with the animation's name as its argument.
  EXPECT_EQ(world.scripting.calls, (std::vector<std::string>{"onStopped(Flap)"}));
}

TEST_F(RunningAnimationsTest, OwnersShareOneEntryAndTheLastOneHidesIt) {
  // Loops 0 keeps the entry playing, so both starts find it still running.
  TKesObjRef animation = Anim("Flap", 3, 100, 0);
  TOwner first("first"), second("second");
  // Trace messages are captured only with the animation trace flag set and the log level at info.
  // Both are turned back before the log checks so that later tests do not trace.
  SetTraceFlags(kTraceAnimations);
  const int level = GetLogLevel();
  SetLogLevel(kLogInfo);
  TLogCapture log(kLogInfo);
  TGAnimation* a = TGAnimation::StartAnimation(animation, &first, false, 100.0f);
  world.Frame(100);
  // A second start with another owner, reverse direction and size 50 returns the same entry. It
  // only appends the owner, and it keeps the frame (1 after one step) and the size (100).
  TGAnimation* b = TGAnimation::StartAnimation(animation, &second, true, 50.0f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ListSize(), 1u);
  EXPECT_EQ(a->GetOwners(), (std::vector<TAnimationOwner*>{&first, &second}));
  EXPECT_EQ(a->GetSpriteIndex(), 1) << "the second start does not restart it";
  EXPECT_FLOAT_EQ(a->GetFloat(TGameXML::AnimationSize), 100.0f);
  EXPECT_EQ(TGAnimation::StartAnimation(animation, nullptr, false, 100.0f), a) << "a null owner changes nothing";
  EXPECT_EQ(a->GetOwners().size(), 2u);

  // The log texts name the definition by the index of its id.
  const std::string id = std::to_string(animation.GetId().GetIndex());
  // While another owner remains, hiding for one owner only logs and keeps the entry shown.
  TGAnimation::HideAnimation(a, &first);
  EXPECT_TRUE(log.Contains(kLogMessage, "Animation \"Flap\" (id: " + id +
                                            ") not hidden because there are still other owners of this animation."))
      << log.Dump();
  EXPECT_TRUE(TGAnimation::IsAnimationActive(animation));
  TGAnimation::HideAnimation(a, nullptr);  // removes no owner: still shown for the second
  EXPECT_TRUE(TGAnimation::IsAnimationActive(animation));
  TGAnimation::HideAnimation(a, &second);
  EXPECT_FALSE(TGAnimation::IsAnimationActive(animation));
  EXPECT_EQ(ListSize(), 0u);
  // Hiding by definition after the last owner has gone finds no running entry and logs that
  // instead.
  TGAnimation::HideAnimation(animation);
  SetTraceFlags(0);
  SetLogLevel(level);
  EXPECT_TRUE(log.Contains(kLogMessage, "Animation is already running: \"Flap\"")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Animation removed: \"Flap\"")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Cannot hide animation \"Flap\" (Id: " + id + ") because it is not running."))
      << log.Dump();
}

TEST_F(RunningAnimationsTest, AnimationsWithoutFramesOrDefinitionDoNotStart) {
  // A null reference and an animation with no frames both give no entry, and preloading or
  // unloading a null reference adds nothing to the list.
  EXPECT_EQ(TGAnimation::StartAnimation(TKesObjRef(), nullptr, false, 100.0f), nullptr);
  EXPECT_EQ(TGAnimation::StartAnimation(Anim("Empty", 0), nullptr, false, 100.0f), nullptr);
  EXPECT_EQ(ListSize(), 0u);
  TGAnimation::PreloadAnimation(TKesObjRef());
  TGAnimation::UnloadAnimation(TKesObjRef());
  EXPECT_EQ(ListSize(), 0u);
}

TEST_F(RunningAnimationsTest, AStoppedHandlerMayHideAndUnloadWhileTheListIsWalked) {
  // Ending has 1 frame and 1 loop, so it ends on the first 100 ms step. Endless and Preloaded loop
  // forever, and Later is not started until the handler runs.
  TKesObjRef ending = Anim("Ending", 1, 100, 1);
  TKesObjRef endless = Anim("Endless", 2, 100, 0);
  TKesObjRef preloaded = Anim("Preloaded", 2, 100, 0);
  TKesObjRef later = Anim("Later", 2, 100, 1);
  TGAnimation::PreloadAnimation(preloaded);
  TOwner owner("owner");
  TGAnimation::StartAnimation(ending, &owner, false, 100.0f);
  TGAnimation* endlessEntry = TGAnimation::StartAnimation(endless, &owner, false, 100.0f);
  TGAnimation::StartAnimation(preloaded, nullptr, false, 100.0f);
  TGAnimation::SetAnimationStoppedHandler(L"onStopped");
  // The handler acts only for Ending, while the frame pass is still walking the list. The entries
  // it hides, unloads or appends must not disturb that walk.
  world.scripting.onCall = [&](const std::string&, const TKesObjRef& object) {
    if (object.GetName().View() != "Ending") return;
    EXPECT_EQ(TGAnimation::StartAnimation(ending, nullptr, false, 100.0f), nullptr)
        << "the ended entry waits for its removal";
    TGAnimation::HideAnimation(ending);      // itself, already ended: no second call
    TGAnimation::HideAnimation(endless);     // a later entry of the list, still playing
    TGAnimation::HideAnimation(endless);     // hidden twice
    TGAnimation::UnloadAnimation(preloaded);  // deleted while the list is walked
    TGAnimation::StartAnimation(later, nullptr, false, 100.0f);  // appended during the walk
  };
  world.Frame(100);
  // Hiding Endless twice yields one handler call. Unloading Preloaded calls no handler, and
  // re-hiding the already ended Ending adds no call.
  EXPECT_EQ(world.scripting.calls, (std::vector<std::string>{"onStopped(Ending)", "onStopped(Endless)"}));
  // The owner was told about Ending and then about Endless.
  EXPECT_EQ(owner.removed.size(), 2u);
  EXPECT_EQ(owner.removed[1], endlessEntry);
  ASSERT_EQ(ListSize(), 1u);
  TGAnimation* rest = TGAnimation::GetRunningAnimationList().front();
  EXPECT_EQ(rest->GetAnimation(), later);
  // Later was appended during the walk, so it is not stepped in that pass.
  EXPECT_EQ(rest->GetSpriteIndex(), 0) << "an entry added during the pass is stepped from the next frame";
  world.Frame(100);
  EXPECT_EQ(rest->GetSpriteIndex(), 1);
}

TEST_F(RunningAnimationsTest, HidingCallsTheHandlerWithoutTheActionAndUnloadingCallsNeither) {
  TKesObjRef end = world.Action("End", {Wait()});
  TKesObjRef animation = Anim("Flap", 3, 100, 0);
  animation.AddLink(TGameXML::AnimationAction, end, TLinkNotify::kQuiet);
  TGAnimation::SetAnimationStoppedHandler(L"onStopped");
  TGAnimation::SetAnimationStartedHandler(L"onStarted");
  // A handler that hides the same animation again while it is being hidden.
  world.scripting.onCall = [&](const std::string& function, const TKesObjRef&) {
    // The stopped handler hides the animation again while the first hide is still in progress; the
    // expected calls show that this makes no second handler call.
    if (function == "onStopped") TGAnimation::HideAnimation(animation);
  };
  TGAnimation::StartAnimation(animation, nullptr, false, 100.0f);
  TGAnimation::HideAnimation(animation);
  // Hiding calls the stopped handler but starts no end action, unlike an animation that plays to
  // its end.
  EXPECT_EQ(world.scripting.calls, (std::vector<std::string>{"onStarted(Flap)", "onStopped(Flap)"}));
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
  world.Frame(16);
  EXPECT_EQ(ListSize(), 0u);

  world.scripting.calls.clear();
  TGAnimation::PreloadAnimation(animation);
  TGAnimation::StartAnimation(animation, nullptr, false, 100.0f);
  // Unloading a started preloaded entry removes it without calling the stopped handler or starting
  // the end action.
  TGAnimation::UnloadAnimation(animation);
  EXPECT_EQ(world.scripting.calls, (std::vector<std::string>{"onStarted(Flap)"}));
  EXPECT_EQ(ListSize(), 0u);
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
}

TEST_F(RunningAnimationsTest, APreloadedAnimationStaysAfterItsEndAndIsShownAgainFromTheStart) {
  std::vector<std::string> log;
  TKesObjRef end = world.Action("End", {Wait()});
  TKesObjRef animation = Anim("Flap", 2, 100, 1);
  animation.AddLink(TGameXML::AnimationAction, end, TLinkNotify::kQuiet);
  // Preloading alone creates one listed entry that is inactive and has no frame yet.
  TGAnimation::PreloadAnimation(animation);
  ASSERT_EQ(ListSize(), 1u);
  TGAnimation* entry = TGAnimation::GetRunningAnimationList().front();
  EXPECT_TRUE(entry->IsPreloaded());
  EXPECT_TRUE(entry->IsInactive());
  EXPECT_EQ(dynamic_cast<THAnimation*>(entry), nullptr) << "a preloaded entry does not listen";
  world.Frame(1000);
  // Even a long step leaves the sprite index at -1, because an entry that was only preloaded is
  // not stepped.
  EXPECT_EQ(entry->GetSpriteIndex(), -1) << "not started: not stepped";

  TOwner owner("owner", &log);
  TGAnimation::SetAnimationStoppedHandler(L"onStopped");
  world.scripting.onCall = [&](const std::string&, const TKesObjRef&) {
    // Records whether the end action is already running when the stopped handler runs.
    log.push_back(TGAction::GetRunningActionList().empty() ? "handler without action" : "handler after action");
  };
  // Starting a preloaded animation returns its existing entry instead of making a new one.
  EXPECT_EQ(TGAnimation::StartAnimation(animation, &owner, false, 100.0f), entry);
  world.Frame(100);
  world.Frame(100);
  // With 2 frames and one loop, the second step ends it. For this preloaded entry the owner is
  // told before the handler runs, and the handler runs after the end action has started.
  EXPECT_EQ(log, (std::vector<std::string>{"owner told", "handler after action"}));
  // After its end, a preloaded entry stays listed, inactive and without owners.
  EXPECT_EQ(ListSize(), 1u);
  EXPECT_TRUE(entry->IsInactive());
  EXPECT_TRUE(entry->GetOwners().empty());

  // A stopped handler that starts it again shows it at once.
  EXPECT_EQ(TGAnimation::StartAnimation(animation, &owner, true, 50.0f), entry);
  // With 2 frames, the reverse start shows index 1, the last frame, and takes the new size of 50.
  EXPECT_FALSE(entry->IsInactive());
  EXPECT_EQ(entry->GetSpriteIndex(), 1) << "reverse: from the last frame";
  EXPECT_FLOAT_EQ(entry->GetFloat(TGameXML::AnimationSize), 50.0f);
  TGAnimation::HideAnimation(entry, &owner);
  EXPECT_EQ(ListSize(), 1u) << "hiding keeps a preloaded entry";
  TGAnimation::UnloadAnimation(animation);
  EXPECT_EQ(ListSize(), 0u);
}

TEST_F(RunningAnimationsTest, ScriptsSwitchAnimationsOnAndOffAndClampTheFrameRange) {
  TKesObjRef end = world.Action("End", {Wait()});
  // Ten frames let the clamping checks below use a range of 1 to 10.
  TKesObjRef animation = Anim("Flap", 10, 100, 1);
  animation.AddLink(TGameXML::AnimationAction, end, TLinkNotify::kQuiet);
  TGAnimation::SetAnimationStoppedHandler(L"onStopped");
  // The start uses reverse direction and size 50 so the switch-on below can show that it ignores
  // both.
  TGAnimation* entry = TGAnimation::StartAnimation(animation, nullptr, true, 50.0f);
  TGAnimation::PreloadAnimation(animation);  // the running entry becomes preloaded

  struct Clamp {
    TFieldId field;
    int written;
    int expected;
  };
  // First and last frame are 1-based and clamped to the frame count: 0 and -5 become 1, 99 becomes
  // 10, and 4 stays 4.
  for (const Clamp& c : {Clamp{TGameXML::AnimationFirstFrame, 0, 1}, Clamp{TGameXML::AnimationLastFrame, 99, 10},
                         Clamp{TGameXML::AnimationFirstFrame, -5, 1}, Clamp{TGameXML::AnimationLastFrame, 4, 4}}) {
    entry->SetInt(c.field, c.written, TWriteMode::kNotifyOnChange);
    EXPECT_EQ(entry->GetInt(c.field), c.expected) << "wrote " << c.written;
  }

  // Switched off by a script: no action, no handler; the preloaded entry stays.
  entry->SetBool(TGameXML::AnimationActive, false, TWriteMode::kNotifyOnChange);
  // A script switch-off is treated like a quiet stop: no end action, no handler, and the preloaded
  // entry stays listed.
  world.Frame(16);
  EXPECT_TRUE(world.scripting.calls.empty());
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
  EXPECT_EQ(ListSize(), 1u);

  // Switched on by a script: forward at size 100 from the first frame, whatever the start used.
  entry->SetBool(TGameXML::AnimationActive, true, TWriteMode::kNotifyOnChange);
  // Switching on through the field restarts forward at size 100 from index 0, whatever direction
  // and size the start used.
  EXPECT_FALSE(entry->IsInactive());
  EXPECT_FALSE(entry->GetBool(TGameXML::PlayOppositeDirection));
  EXPECT_FLOAT_EQ(entry->GetFloat(TGameXML::AnimationSize), 100.0f);
  EXPECT_EQ(entry->GetSpriteIndex(), 0);
  world.Frame(100);
  // kNotifyOnChange with an unchanged value sends no notification, so the step to index 1 stands.
  entry->SetBool(TGameXML::AnimationActive, true, TWriteMode::kNotifyOnChange);  // unchanged: no notification
  EXPECT_EQ(entry->GetSpriteIndex(), 1);
  // kAlways notifies even without a change, which restarts the entry at index 0.
  entry->SetBool(TGameXML::AnimationActive, true, TWriteMode::kAlways);  // always notified: restarts
  EXPECT_EQ(entry->GetSpriteIndex(), 0);

  // Not preloaded: switched off, it goes with the next pass.
  TKesObjRef other = Anim("Other", 2, 100, 0);
  TGAnimation* plain = TGAnimation::StartAnimation(other, nullptr, false, 100.0f);
  // An entry that is not preloaded is taken out by the next frame pass after a switch-off, again
  // with no handler call.
  plain->SetBool(TGameXML::AnimationActive, false, TWriteMode::kNotifyOnChange);
  world.Frame(16);
  EXPECT_EQ(TGAnimation::FindRunningAnimation(other), nullptr);
  EXPECT_TRUE(world.scripting.calls.empty());
}

TEST_F(RunningAnimationsTest, PropertyFramesPlaySoundsOnTheCurrentSceneAndAlwaysStartActions) {
  // Odo stands on the Tavern, not on the current scene Harbour, so Snore belongs to an object that
  // is not shown.
  TKesObjRef elsewhere = world.Scene("Tavern");
  TKesObjRef character = world.Character("Odo");
  character.AddLink(TGameXML::CharacterScene, elsewhere, TLinkNotify::kQuiet);
  TKesObjRef outfit = world.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
  TKesObjRef snore = world.Animation(outfit, TGameXML::OutfitStandingAnimations, "Snore", 3, 100, 0);
  TKesObjRef flap = Anim("Flap", 3, 100, 0);
  TKesObjRef wake = world.Action("Wake", {Wait()});
  for (const TKesObjRef& animation : {snore, flap}) {
    TKesObjRef frame = world.database.CreateObject(eAnimationFrames, animation, TGameXML::AnimationPropertyFrames);
    // Frame index 1 is 0-based. It fires on the first step and names the started action with the
    // 1-based "Frame #2".
    frame.SetInt(TGameXML::AnimationFrameIndex, 1, TWriteMode::kSilent);
    frame.SetPath(TGameXML::AnimationFrameSound, "snore.ogg", TWriteMode::kSilent);
    frame.SetInt(TGameXML::AnimationFrameSoundVolume, 80, TWriteMode::kSilent);
    frame.SetInt(TGameXML::AnimationFrameSoundBalance, -20, TWriteMode::kSilent);
    frame.AddLink(TGameXML::AnimationFrameAction, wake, TLinkNotify::kQuiet);
  }
  TGAnimation::StartAnimation(snore, nullptr, false, 100.0f);
  // The frame action starts even though the character is elsewhere, but no sound is requested for
  // it.
  world.Frame(100);  // frame 2 of the character on another scene: action, no sound
  ASSERT_EQ(TGAction::GetRunningActionList().size(), 1u);
  EXPECT_EQ(wake.GetName().View(), "Snore: Frame #2");
  EXPECT_TRUE(world.sound.requests.empty());

  TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  world.Frame(100);
  // Flap's object is on the current scene, so the same property frame sends exactly one start
  // request, carrying the frame's file, volume 80 and balance -20.
  ASSERT_EQ(world.sound.requests.size(), 1u);
  const TSignal& request = world.sound.requests[0];
  EXPECT_EQ(request.code, kSoundSignalStart);
  EXPECT_EQ(request.fileName, L"snore.ogg");
  EXPECT_EQ(request.values[0], 80);
  EXPECT_EQ(request.values[1], -20);
  EXPECT_EQ(request.values[2], 0);
  EXPECT_EQ(request.values[3], 1);
  EXPECT_EQ(wake.GetName().View(), "Flap: Frame #2");

  // The character comes to the shown scene: its frame sound plays too.
  character.AddLink(TGameXML::CharacterScene, scene, TLinkNotify::kQuiet);
  // Snore has 3 frames and had reached index 2 on the previous step, so it wraps to 0 here and
  // returns to index 1 on the next step.
  world.Frame(100);  // snore: back to frame 1
  world.Frame(100);  // snore: frame 2 again
  // On the second step the character is on the shown scene, so Snore's frame sound is requested as
  // well, making two requests in all.
  EXPECT_EQ(world.sound.requests.size(), 2u);
}

TEST_F(RunningAnimationsTest, TheLastFrameOfALoopFiresWithTheFirstOfTheNext) {
  TKesObjRef flap = Anim("Flap", 2, 100, 0);
  TKesObjRef action = world.Action("Tick", {Wait()});
  // Index 2 lies one past the last frame of this 2-frame animation; the test shows it fires at the
  // wrap together with index 0.
  for (int index : {0, 2}) {
    TKesObjRef frame = world.database.CreateObject(eAnimationFrames, flap, TGameXML::AnimationPropertyFrames);
    frame.SetInt(TGameXML::AnimationFrameIndex, index, TWriteMode::kSilent);
    frame.AddLink(TGameXML::AnimationFrameAction, action, TLinkNotify::kQuiet);
  }
  TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  // The start itself fires the frame at index 0 and renames the action after it.
  EXPECT_EQ(action.GetName().View(), "Flap: Frame #1");
  action.SetName(TUtf8String("Tick"));
  world.Frame(100);
  // Index 1 has no property frame, so the name set by the test stays.
  EXPECT_EQ(action.GetName().View(), "Tick");
  world.Frame(100);  // one past the last frame (index 2), then the first frame again
  // After the wrap, the action carries the first frame's name, and the shared action is running
  // only once.
  EXPECT_EQ(action.GetName().View(), "Flap: Frame #1");
  EXPECT_EQ(TGAction::GetRunningActionList().size(), 1u);
}

TEST_F(RunningAnimationsTest, RebuiltObjectsGetTheirRunningAnimationsBack) {
  TKesObjRef flap = Anim("Flap", 2, 100, 0);
  TGAnimation* entry = TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  {
    TManagedObject object(gulls);
    // Attaching adds the managed object as owner of running entries of its world object. A second
    // call adds no duplicate, and an object with no running animations gets none.
    TGAnimation::AttachOwnerAnimations(&object);
    TGAnimation::AttachOwnerAnimations(&object);
    EXPECT_EQ(entry->GetOwners().size(), 1u);
    EXPECT_EQ(object.GetOtherAnimations(), (std::vector<TGAnimation*>{entry}));
    TManagedObject stranger(world.Object(scene, "Crane"));
    TGAnimation::AttachOwnerAnimations(&stranger);
    EXPECT_TRUE(stranger.GetOtherAnimations().empty());
    // Removing an owner directly neither hides the entry nor ends it.
    entry->RemoveOwner(&object);
    EXPECT_TRUE(entry->GetOwners().empty());
    EXPECT_TRUE(TGAnimation::IsAnimationActive(flap)) << "removing an owner hides nothing";
  }
}

}  // namespace

namespace {

TEST_F(RunningAnimationsTest, TheStartedHandlerRunsOnEveryStartButNotOnAFurtherLoop) {
  TGAnimation::SetAnimationStartedHandler(L"onStarted");
  EXPECT_EQ(TGAnimation::GetAnimationStartedHandler(), L"onStarted");
  TKesObjRef flap = Anim("Flap", 2, 100, 3);
  TGAnimation* entry = TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  // Trace with 2 frames and 3 loops: the steps go to 1, wrap to 0 (2 loops left), go to 1, and
  // wrap to 0 again, leaving 1 loop in the field.
  for (int i = 0; i < 4; ++i) world.Frame(100);  // into the third loop
  EXPECT_EQ(entry->GetInt(TGameXML::AnimationLoops), 1);
  // The wraps into further loops do not call the started handler again.
  EXPECT_EQ(world.scripting.calls, (std::vector<std::string>{"onStarted(Flap)"}));
  entry->SetBool(TGameXML::AnimationActive, true, TWriteMode::kAlways);  // a script restarts it
  EXPECT_EQ(world.scripting.calls.size(), 2u);
  TGAnimation::PreloadAnimation(flap);
  // After a preload, hiding keeps the entry, and the next start shows it again, which counts as a
  // start for the handler.
  TGAnimation::HideAnimation(flap);
  TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);  // a preloaded one is shown again
  EXPECT_EQ(world.scripting.calls.size(), 3u);
  // An empty name turns the started handler off.
  TGAnimation::SetAnimationStartedHandler(L"");
  TGAnimation::HideAnimation(flap);
  TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  EXPECT_EQ(world.scripting.calls.size(), 3u) << "an empty name removes the handler";
}

TEST_F(RunningAnimationsTest, PreloadAndUnloadMessagesWhileTracing) {
  TKesObjRef flap = Anim("Flap", 2, 100, 0);
  TKesObjRef empty = Anim("Empty", 0);
  const std::string id = std::to_string(flap.GetId().GetIndex());
  const int level = GetLogLevel();
  SetLogLevel(kLogInfo);
  TLogCapture log(kLogInfo);
  SetTraceFlags(kTraceAnimations);
  // This unload comes before any preload, so it only logs that the animation is not preloaded.
  TGAnimation::UnloadAnimation(flap);
  TGAnimation::PreloadAnimation(flap);
  TGAnimation::PreloadAnimation(flap);
  TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  TGAnimation::HideAnimation(flap);
  TGAnimation::UnloadAnimation(flap);
  // Starting an animation with no frames logs a warning even outside the trace checks.
  TGAnimation::StartAnimation(empty, nullptr, false, 100.0f);
  SetTraceFlags(0);
  SetLogLevel(level);
  // Contains matches part of a message, as the two texts ending in "(active id: " show, since they
  // leave out the active entry's id.
  for (const std::string& text :
       {"Animation could not be unloaded because it is not preloaded: \"Flap\" (id: " + id + ")",
        "Animation preloaded: \"Flap\" (id: " + id + ")",
        "Already existing animation preloaded: \"Flap\" (Id: " + id + ")",
        std::string("Showing preloaded animation: \"Flap\" (active id: "),
        std::string("Preloaded animation is already running: \"Flap\" (active id: "),
        "Preloaded animation hidden: \"Flap\" (Id: " + id + ")", "Animation unloaded: \"Flap\" (id: " + id + ")"})
    EXPECT_TRUE(log.Contains(kLogMessage, text)) << text << "\n" << log.Dump();
  EXPECT_TRUE(log.Contains(kLogWarning, "Animation has no frames: \"Empty\" (Id: " +
                                            std::to_string(empty.GetId().GetIndex()) + ")"))
      << log.Dump();
}

}  // namespace

namespace {

TEST_F(RunningAnimationsTest, AStartedHandlerThatStartsOrHidesTheSameAnimationMakesNoSecondEntry) {
  TKesObjRef flap = Anim("Flap", 2, 100, 0);
  TGAnimation::SetAnimationStartedHandler(L"onStarted");
  TGAnimation* inner = nullptr;
  world.scripting.onCall = [&](const std::string&, const TKesObjRef&) {
    // A started handler that starts the same animation while the first start is still in progress
    // gets the same entry back, and its null owner adds nothing.
    inner = TGAnimation::StartAnimation(flap, nullptr, false, 100.0f);
  };
  TOwner owner("owner");
  TGAnimation* entry = TGAnimation::StartAnimation(flap, &owner, false, 100.0f);
  EXPECT_EQ(inner, entry);
  EXPECT_EQ(ListSize(), 1u);
  EXPECT_EQ(entry->GetOwners().size(), 1u);

  TKesObjRef shy = Anim("Shy", 2, 100, 0);
  // A started handler that hides the animation it is starting makes that start return null and
  // leaves the animation inactive.
  world.scripting.onCall = [&](const std::string&, const TKesObjRef&) { TGAnimation::HideAnimation(shy); };
  EXPECT_EQ(TGAnimation::StartAnimation(shy, &owner, false, 100.0f), nullptr);
  EXPECT_FALSE(TGAnimation::IsAnimationActive(shy));
  world.Frame(16);
  // After the pass, only Flap's entry is left, because the hidden Shy entry is gone.
  EXPECT_EQ(ListSize(), 1u);
  TGAnimation::HideAnimation(entry, &owner);
}

}  // namespace

namespace {

// An owner that keeps the animations it was given until it hides them or is told they ended.
class TTrackingOwner : public TAnimationOwner {
 public:
  // Dropping the entry here keeps held limited to entries that have not been reported as ended or
  // hidden.
  void RemoveAnimation(TGAnimation* animation) override { held.erase(animation); }
  std::wstring GetName() const override { return L"tracker"; }
  TObjectId GetObjectId() const override { return TObjectId(); }
  std::set<TGAnimation*> held;
};

TEST_F(RunningAnimationsTest, RandomStartsHidesAndHandlersKeepTheListConsistent) {
  // Both the library random source and the local generator are seeded, so each run repeats the
  // same sequence of operations.
  SeedRandom(11);
  std::vector<TKesObjRef> definitions;
  // For i = 0..5 this gives 1 to 3 frames, pauses of 0, 50 or 100 ms, and endless loops for odd i;
  // i = 0, for example, has 1 frame, no pause and 1 loop.
  for (int i = 0; i < 6; ++i)
    definitions.push_back(Anim(("A" + std::to_string(i)).c_str(), 1 + i % 3, 50 * (i % 3), i % 2 ? 0 : 1 + i % 3));
  TTrackingOwner owners[3];
  std::mt19937 random(5);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Operations 0 and 1 both start, which gives starts twice the weight. The others are: 2 hides
  // one held entry for its owner, 3 hides by definition, 4 preloads and 5 unloads.
  auto act = [&](int op) {
    const TKesObjRef& definition = definitions[static_cast<size_t>(pick(6))];
    TTrackingOwner& owner = owners[pick(3)];
    switch (op) {
      case 0:
      case 1:
        if (TGAnimation* entry = TGAnimation::StartAnimation(definition, &owner, pick(2) == 0, 100.0f))
          owner.held.insert(entry);
        break;
      case 2:
        if (!owner.held.empty()) {
          // The entry is dropped from held before hiding, because hiding for one owner while
          // others remain does not tell that owner.
          TGAnimation* entry = *owner.held.begin();
          owner.held.erase(entry);
          TGAnimation::HideAnimation(entry, &owner);
        }
        break;
      case 3: TGAnimation::HideAnimation(definition); break;
      case 4: TGAnimation::PreloadAnimation(definition); break;
      case 5: TGAnimation::UnloadAnimation(definition); break;
      default: break;
    }
  };
  TGAnimation::SetAnimationStoppedHandler(L"onStopped");
  TGAnimation::SetAnimationStartedHandler(L"onStarted");
  int depth = 0;
  world.scripting.onCall = [&](const std::string&, const TKesObjRef&) {
    // The depth limit stops nested handlers after three levels, so handler-driven operations
    // cannot recurse without bound.
    if (depth > 2) return;  // handlers that act may start handlers again, a few levels deep
    ++depth;
    act(pick(6));
    --depth;
  };
  for (int step = 0; step < 3000; ++step) {
    // Every fourth step advances time by 50 ms; the other steps run one random operation.
    if (step % 4 == 0)
      world.Frame(50);
    else
      act(pick(6));
    // At most one live entry per definition; every animation an owner holds is listed and lists it.
    std::set<int> ids;
    for (TGAnimation* entry : TGAnimation::GetRunningAnimationList()) {
      // Entries marked removed may stay listed until a pass takes them out, so they are left out
      // of the one-entry-per-definition check.
      if (entry->IsRemoved()) continue;
      EXPECT_TRUE(ids.insert(entry->GetDataId()).second) << "step " << step;
    }
    for (TTrackingOwner& owner : owners)
      for (TGAnimation* entry : owner.held) {
        const auto& list = TGAnimation::GetRunningAnimationList();
        ASSERT_NE(std::find(list.begin(), list.end(), entry), list.end()) << "step " << step;
        const auto& listed = entry->GetOwners();
        EXPECT_NE(std::find(listed.begin(), listed.end(), &owner), listed.end()) << "step " << step;
      }
  }
  EXPECT_GT(world.scripting.calls.size(), 500u) << "handlers ran and changed the list";
  // Clearing the list must tell every owner, which leaves each held set empty.
  TGAnimation::ClearRunningAnimations();
  for (TTrackingOwner& owner : owners) EXPECT_TRUE(owner.held.empty());
}

}  // namespace

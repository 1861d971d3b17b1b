// Animation state: tracks, queues, mixing, listeners and their notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationState.h"
#include "ext/platforms/shared/spine/AnimationStateData.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "tests/ext/platforms/shared/spine/SpineTestUtil.h"

using namespace spine;

namespace {

// Test fixture that reads rig.json and builds a skeleton, its state data and an animation state
// over it. Each listener notification becomes a string in notes, such as "start 0 A" or "complete
// 0 A 1", so tests can compare whole sequences.
struct TPlayer {
  spinetest::TRead read{spinetest::ReadFixture("rig.json")};
  Skeleton* skeleton = nullptr;
  AnimationStateData* stateData = nullptr;
  AnimationState* state = nullptr;
  std::vector<std::string> notes;

  TPlayer() {
    // SetYDown is called on the class rather than on an instance, so each fixture sets it back to
    // 0 before building instead of keeping whatever an earlier test left.
    Bone::SetYDown(0);
    // When the fixture cannot be read, skeleton, stateData and state stay null, and every test
    // then stops at its ASSERT_NE on state and prints read.error.
    if (!read.data) return;
    skeleton = Skeleton::Create(read.data);
    stateData = AnimationStateData::Create(read.data);
    state = AnimationState::Create(stateData);
    state->userData = this;
    // The lambda captures nothing and reaches the fixture only through userData, so userData has
    // to be set before any notification arrives.
    state->listener = [](AnimationState* s, int track, int type, Event* event, int loopCount) {
      auto* self = static_cast<TPlayer*>(s->userData);
      // type indexes this table directly, so notification types are read as 0 start, 1 end, 2
      // complete and 3 event; the entry listener test confirms that 1 is end and 3 is event.
      static const char* const kinds[] = {"start", "end", "complete", "event"};
      // The name comes from whatever is current on the track when the notification arrives, or "-"
      // if nothing is; "end 0 A" shows that A is still current when its end is sent.
      const TrackEntry* entry = s->GetCurrent(track);
      std::string note = std::string(kinds[type]) + " " + std::to_string(track) + " " +
                         (entry ? entry->animation->name : "-");
      // Only complete notes carry the loop count, e.g. "complete 0 A 2" after the second wrap.
      if (type == ANIMATION_COMPLETE) note += " " + std::to_string(loopCount);
      if (event) note += " " + std::string(event->data->name);
      self->notes.push_back(note);
    };
  }
  // The state is disposed before the state data it was created from, and the skeleton last.
  ~TPlayer() {
    AnimationState::Dispose(state);
    AnimationStateData::Dispose(stateData);
    Skeleton::Dispose(skeleton);
  }
  Animation* A(const char* name) const { return read.data->FindAnimation(name); }
  float RootX() const { return skeleton->root->x; }
  // One frame: Update advances entry times and queues, ResetBones puts bones back in the setup
  // pose, and Apply writes the current entries. Mixed values in the expectations are measured from
  // the setup pose, which the reset restores every frame.
  void Step(float delta) {
    state->Update(delta);
    skeleton->ResetBones();
    state->Apply(skeleton);
  }
};

using Notes = std::vector<std::string>;

}  // namespace

// GetMix on a pair that was never set returns defaultMix, which is 0 before the assignment. SetMix
// on an existing pair overwrites it, and a name that finds no animation adds nothing. Pairs are
// directional: only A to B is set, so B to A falls back to 0.1.
TEST(SpineAnimationState, MixDurations) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  EXPECT_FLOAT_EQ(p.stateData->GetMix(p.A("A"), p.A("B")), 0);
  p.stateData->defaultMix = 0.1f;
  p.stateData->SetMix(p.A("A"), p.A("B"), 0.2f);
  p.stateData->SetMixByName("A", "D", 0.3f);
  p.stateData->SetMixByName("A", "nope", 9);  // ignored
  p.stateData->SetMix(p.A("A"), p.A("B"), 0.25f);  // updated in place
  EXPECT_FLOAT_EQ(p.stateData->GetMix(p.A("A"), p.A("B")), 0.25f);
  EXPECT_FLOAT_EQ(p.stateData->GetMix(p.A("A"), p.A("D")), 0.3f);
  EXPECT_FLOAT_EQ(p.stateData->GetMix(p.A("B"), p.A("A")), 0.1f);  // ordered pairs
}

// With no mix between A and B, setting B drops A at once: the new entry has no previous, the next
// frame shows B's root x of 30, and A's end is noted before B's start.
TEST(SpineAnimationState, SetWithoutMixReplacesAtOnce) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  p.state->SetAnimation(0, p.A("A"), 1);
  p.Step(0.5f);
  EXPECT_FLOAT_EQ(p.RootX(), 20);
  p.state->SetAnimation(0, p.A("B"), 1);
  EXPECT_EQ(p.state->GetCurrent(0)->previous, nullptr);
  p.Step(0.1f);
  EXPECT_FLOAT_EQ(p.RootX(), 30);
  EXPECT_EQ(p.notes, (Notes{"start 0 A", "end 0 A", "start 0 B"}));
}

// Two 0.05 frames bring B to 0.1 of its 0.2 mix. Another 0.1 frame reaches the full duration, and
// at that point the previous entry must be released.
TEST(SpineAnimationState, MixingInOverTheMixDuration) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  p.stateData->SetMix(p.A("A"), p.A("B"), 0.2f);
  p.state->SetAnimation(0, p.A("A"), 1);
  p.Step(0.5f);
  p.state->SetAnimation(0, p.A("B"), 1);
  ASSERT_NE(p.state->GetCurrent(0)->previous, nullptr);
  EXPECT_EQ(p.state->GetCurrent(0)->previous->animation, p.A("A"));
  p.Step(0.05f);
  p.Step(0.05f);
  EXPECT_FLOAT_EQ(p.RootX(), 25);  // alpha 0.5 between A (20) and B (30)
  p.Step(0.1f);
  EXPECT_EQ(p.state->GetCurrent(0)->previous, nullptr);  // mix done: A disposed
  EXPECT_FLOAT_EQ(p.RootX(), 30);
}

// Both runs set D while B is still mixing in from A over 0.2. After 0.05, B is a quarter mixed, so
// A is kept under D; after 0.15 it is three quarters mixed, so B is kept. Either way only one
// previous entry remains.
TEST(SpineAnimationState, ChangingDuringAMixKeepsTheStrongerOne) {
  for (float mixedFor : {0.05f, 0.15f}) {
    TPlayer p;
    ASSERT_NE(p.state, nullptr) << p.read.error;
    p.stateData->SetMix(p.A("A"), p.A("B"), 0.2f);
    p.stateData->SetMix(p.A("B"), p.A("D"), 0.2f);
    p.state->SetAnimation(0, p.A("A"), 1);
    p.Step(0.1f);
    p.state->SetAnimation(0, p.A("B"), 1);
    p.Step(mixedFor);
    p.state->SetAnimation(0, p.A("D"), 1);
    const TrackEntry* d = p.state->GetCurrent(0);
    ASSERT_NE(d->previous, nullptr);
    // Less than half mixed in: A stays under D and B goes; at half or more B stays.
    EXPECT_EQ(d->previous->animation, mixedFor < 0.1f ? p.A("A") : p.A("B")) << mixedFor;
    EXPECT_EQ(d->previous->previous, nullptr);
  }
}

// A lasts 1 here, so a queued entry with delay 0 gets 1 − 0.25 = 0.75, letting its mix start
// before A ends. After frames ending at 0.7 and 0.8, the last frame's lastTime of 0.8 passes 0.75,
// and B starts with the overshoot 0.8 − 0.75 as its time.
TEST(SpineAnimationState, QueuedEntryStartsAfterTheMixAdjustedDelay) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  p.stateData->SetMix(p.A("A"), p.A("B"), 0.25f);
  p.state->SetAnimation(0, p.A("A"), 0);
  TrackEntry* queued = p.state->AddAnimation(0, p.A("B"), 0, 0);
  ASSERT_NE(queued, nullptr);
  EXPECT_FLOAT_EQ(queued->delay, 0.75f);
  EXPECT_EQ(p.state->GetCurrent(0)->next, queued);
  p.Step(0.7f);
  p.Step(0.1f);  // lastTime was 0.7: not due
  EXPECT_EQ(p.state->GetCurrent(0)->animation, p.A("A"));
  p.Step(0.01f);  // lastTime 0.8 ≥ 0.75: B becomes current, mixing out A
  EXPECT_EQ(p.state->GetCurrent(0), queued);
  EXPECT_EQ(queued->previous->animation, p.A("A"));
  EXPECT_NEAR(queued->time, 0.05f, 1e-5);
  // A positive delay is kept as given.
  EXPECT_FLOAT_EQ(p.state->AddAnimation(0, p.A("D"), 0, 0.3f)->delay, 0.3f);
}

// Adding to track 3 grows the track list to four, with tracks 0 to 2 empty. A first entry on an
// empty track has delay 0 and produces no notes, and indexes past the end or below zero return
// null.
TEST(SpineAnimationState, AddOnAnEmptyTrackStartsSilently) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  EXPECT_EQ(p.state->GetCurrent(3), nullptr);
  TrackEntry* entry = p.state->AddAnimation(3, p.A("A"), 1, 0);
  EXPECT_EQ(p.state->tracksCount, 4);
  EXPECT_EQ(p.state->GetCurrent(3), entry);
  EXPECT_EQ(p.state->GetCurrent(0), nullptr);
  EXPECT_FLOAT_EQ(entry->delay, 0);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_EQ(p.state->GetCurrent(4), nullptr);
  EXPECT_EQ(p.state->GetCurrent(-1), nullptr);
}

// A plays once. After 1.2 its complete note fires with loop count 1, but the entry stays current;
// the next Update alone, without Apply, clears it and sends end.
TEST(SpineAnimationState, FinishedEntryIsClearedWithAnEndNote) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  p.state->SetAnimation(0, p.A("A"), 0);
  p.Step(0.6f);
  p.Step(0.6f);  // passes 1.0: complete
  EXPECT_NE(p.state->GetCurrent(0), nullptr);
  p.state->Update(0.1f);  // lastTime 1.2 ≥ endTime: cleared
  EXPECT_EQ(p.state->GetCurrent(0), nullptr);
  EXPECT_EQ(p.notes, (Notes{"start 0 A", "complete 0 A 1", "end 0 A"}));
}

TEST(SpineAnimationState, LoopCompletesOnTheWrap) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  p.state->SetAnimation(0, p.A("A"), 1);
  p.Step(0.9f);
  EXPECT_EQ(p.notes, (Notes{"start 0 A"}));
  p.Step(0.2f);
  EXPECT_EQ(p.notes, (Notes{"start 0 A", "complete 0 A 1"}));
  p.Step(0.95f);
  EXPECT_EQ(p.notes.back(), "complete 0 A 2");
}

// entryNotes is static because the entry listener is a capture-free lambda, and it is cleared so
// runs do not mix. The listener is attached after SetAnimation returns and records no start, but
// it sees the three events in key order and the end sent by ClearTracks.
TEST(SpineAnimationState, EventsReachBothListenersInOrder) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  static std::vector<std::string> entryNotes;
  entryNotes.clear();
  TrackEntry* entry = p.state->SetAnimation(1, p.A("walk"), 1);
  entry->listener = [](AnimationState*, int, int type, Event* event, int) {
    entryNotes.push_back(std::to_string(type) + (event ? std::string(" ") + event->data->name : ""));
  };
  p.Step(1.0f);
  EXPECT_EQ(entryNotes, (Notes{"3 step", "3 cue", "3 step"}));
  EXPECT_EQ(p.notes, (Notes{"start 1 walk", "event 1 walk step", "event 1 walk cue", "event 1 walk step"}));
  p.state->ClearTracks();
  EXPECT_EQ(entryNotes.back(), "1");
  EXPECT_EQ(p.notes.back(), "end 1 walk");
  EXPECT_EQ(p.state->tracksCount, 0);
  // The tracks stay usable after clearing.
  EXPECT_NE(p.state->SetAnimation(0, p.A("A"), 0), nullptr);
}

// Names that find no animation, and a null animation, return null without touching track 0, so a
// later frame still has nothing to play or report.
TEST(SpineAnimationState, UnknownAnimationsAreRefused) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  EXPECT_EQ(p.state->SetAnimationByName(0, "nope", 1), nullptr);
  EXPECT_EQ(p.state->AddAnimationByName(0, "nope", 1, 0), nullptr);
  EXPECT_EQ(p.state->SetAnimation(0, nullptr, 1), nullptr);
  EXPECT_EQ(p.state->GetCurrent(0), nullptr);
  p.Step(0.1f);
  EXPECT_TRUE(p.notes.empty());
}

// The entry advances by delta × state timeScale × entry timeScale = 1 × 2 × 0.5 = 1, and
// entry->mix of 0.5 blends walk's offset at that time over the setup pose.
TEST(SpineAnimationState, TimeScalesAndMixWeight) {
  TPlayer p;
  ASSERT_NE(p.state, nullptr) << p.read.error;
  p.state->timeScale = 2;
  TrackEntry* entry = p.state->SetAnimation(0, p.A("walk"), 1);
  entry->timeScale = 0.5f;
  entry->mix = 0.5f;
  p.Step(1.0f);
  EXPECT_FLOAT_EQ(entry->time, 1.0f);
  EXPECT_FLOAT_EQ(p.RootX(), 10 + (2 * 0.5f));  // walk at 1 moves the root by 2, weighted by 0.5
}

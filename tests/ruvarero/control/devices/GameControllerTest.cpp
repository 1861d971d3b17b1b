// The game controllers through the in-memory controller backend: which devices are opened and
// keep a haptic device, rumble on every haptic device, removal, the effect builders and their
// upload, effects that run and stop on the device that took them, the stick axes for walking and
// for the cursor, the axis percentage, and the controller events that SDL's queue delivers.
#include "ruvarero/control/devices/GameController.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "ruvarero/control/devices/ControllerTestBackend.h"

namespace {

// Fixture that gives each test a fresh TGameController wired to this test's own controller
// backend. Controller count, names and haptic state are read through static members, so they
// outlive any one controller object.
class GameControllerTest : public ::testing::Test {
 protected:
  // The backend is installed before the controller is built, so the controller never exists
  // without this test's backend in place.
  GameControllerTest() {
    SetControllerBackend(&backend);
    controller = std::make_unique<TGameController>();
  }
  // The controller goes first: its destructor closes the devices, and those closes must still
  // reach the backend that opened them. The start-up test checks them after a reset.
  ~GameControllerTest() override {
    controller.reset();  // closes the devices through the stand-in
    SetControllerBackend(nullptr);
  }

  // Registers a device with the backend, then has the controller open it by backend index. The
  // index it returns is what IsOpen, IsHapticOpen and GetEffect take; it is neither the controller
  // list position nor the SDL instance id.
  int Add(const TTestControllerSpec& spec) {
    const int index = backend.AddDevice(spec);
    controller->AddGameController(index);
    return index;
  }
  // Spec for a device that opens, has a haptic device and can rumble. effects is the mask of SDL
  // haptic effect kinds it accepts for upload; axes is its haptic axis count, which the condition
  // builder fills per axis.
  static TTestControllerSpec Rumble(const char* name, unsigned effects = 0, int axes = 2) {
    TTestControllerSpec spec;
    spec.name = name;
    spec.haptic = true;
    spec.rumble = true;
    spec.effects = effects;
    spec.axes = axes;
    return spec;
  }
  // True if the backend recorded this exact call line anywhere, in any order.
  bool Called(const std::string& line) const {
    return std::find(backend.calls.begin(), backend.calls.end(), line) != backend.calls.end();
  }

  TControllerTestBackend backend;
  std::unique_ptr<TGameController> controller;
};

// A device is listed only when it has a game-controller mapping and opens. It keeps its haptic
// device only when rumble both exists and initialises.
TEST_F(GameControllerTest, ADeviceKeepsAHapticDeviceOnlyWhenItCanRumble) {
  struct Case {
    const char* what;
    bool gameController, opens, haptic, rumble, initFails;
    bool listed, keepsHaptic;
    const char* logLine;
  };
  // Columns: name; the device's mapping, open, haptic, rumble and rumble-init-failure flags;
  // whether it is listed; whether it keeps its haptic device; and the log line expected, or
  // nullptr for none checked.
  const Case cases[] = {
      {"no mapping", false, true, true, true, false, false, false, nullptr},
      {"does not open", true, false, true, true, false, false, false, nullptr},
      {"no haptic", true, true, false, false, false, true, false, nullptr},
      {"haptic without rumble", true, true, true, false, false, true, false, "ForceFeedback not supported"},
      {"rumble init fails", true, true, true, true, true, true, false,
       "Haptic Rumble Init: Haptic: Rumble not available"},
      {"rumble", true, true, true, true, false, true, true, "ForceFeedback enabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resetting before recreating closes the previous case's device, so the count checked below
    // starts from zero.
    controller.reset();
    controller = std::make_unique<TGameController>();
    TTestControllerSpec spec;
    spec.name = "Pad";
    spec.gameController = c.gameController;
    spec.opens = c.opens;
    spec.haptic = c.haptic;
    spec.rumble = c.rumble;
    spec.rumbleInitFails = c.initFails;
    TLogCapture log;
    const int index = Add(spec);
    ASSERT_EQ(TGameController::GetControllerCount(), c.listed ? 1 : 0);
    EXPECT_EQ(log.Contains(kLogMessage, "Added controller: Pad"), c.listed);
    // An unlisted device has no slot 0 to query, so the haptic checks apply only to listed ones.
    if (!c.listed) continue;
    EXPECT_EQ(TGameController::HasHapticDevice(0), c.keepsHaptic);
    EXPECT_EQ(backend.IsHapticOpen(index), c.keepsHaptic) << "a haptic device that cannot rumble is closed again";
    if (c.logLine) {
      EXPECT_TRUE(log.Contains(kLogMessage, c.logLine)) << log.Dump();
    }
    // Any device with a haptic device logs the effect count and query result. It does so even when
    // it later gives the haptic device up.
    if (c.haptic) {
      EXPECT_TRUE(log.Contains(kLogMessage, "Haptic Effects: 16"));
      EXPECT_TRUE(log.Contains(kLogMessage, "Haptic Query: 0"));
    }
    // With no haptic device kept, the play call has nothing to rumble and returns false.
    EXPECT_EQ(controller->HapticRumblePlay(1.0f, 100), c.keepsHaptic) << "rumble needs a device that can rumble";
  }
}

// The plain device sits between two rumble devices. This shows that rumble calls skip it, while
// the call log keeps the others' backend indices 0 and 2.
TEST_F(GameControllerTest, RumbleGoesToEveryHapticDevice) {
  Add(Rumble("A"));
  TTestControllerSpec plain;
  plain.name = "Plain";
  Add(plain);
  Add(Rumble("C"));
  // Drops the calls made while opening, so only the rumble calls are compared.
  backend.calls.clear();

  EXPECT_TRUE(controller->HapticRumblePlay(0.5f, 1000));
  EXPECT_TRUE(controller->HapticRumblePlay(0.25f, -1));
  EXPECT_TRUE(controller->HapticRumbleStop());
  EXPECT_TRUE(controller->HapticStopAll());
  // Call lines give backend index, strength to two decimals and length. A length of -1 converted
  // to unsigned 32-bit appears as 4294967295.
  const std::vector<std::string> expected = {
      "RumblePlay 0 0.50 1000", "RumblePlay 2 0.50 1000", "RumblePlay 0 0.25 4294967295",
      "RumblePlay 2 0.25 4294967295", "RumbleStop 0", "RumbleStop 2", "StopAll 0", "StopAll 2"};
  EXPECT_EQ(backend.calls, expected) << "-1 rumbles until stopped (SDL's infinite length)";
}

// With no device, every haptic call reports false, and an effect builder returns -1, its no-key
// value.
TEST_F(GameControllerTest, WithoutDevicesNothingRumbles) {
  EXPECT_FALSE(controller->HapticRumblePlay(1.0f, 10));
  EXPECT_FALSE(controller->HapticRumbleStop());
  EXPECT_FALSE(controller->HapticStopAll());
  EXPECT_FALSE(controller->HapticRunEffect(0));
  EXPECT_FALSE(controller->HapticStopEffect(0));
  EXPECT_EQ(controller->HapticNewEffectLeftRight(kHapticLeftRight, 100, 1, 2), -1);
}

// Removal goes by SDL instance id, not by list position or backend index.
TEST_F(GameControllerTest, RemovingAControllerKeepsTheOrderOfTheOthers) {
  Add(Rumble("A"));
  Add(Rumble("B"));
  Add(Rumble("C"));
  backend.calls.clear();

  // 999 matches no device's instance id here, so nothing is closed and no backend call is made.
  controller->RemoveGameController(999);
  EXPECT_EQ(TGameController::GetControllerCount(), 3) << "an unknown instance id changes nothing";
  EXPECT_TRUE(backend.calls.empty());

  TLogCapture log;
  controller->RemoveGameController(backend.GetDeviceInstanceId(1));
  ASSERT_EQ(TGameController::GetControllerCount(), 2);
  EXPECT_EQ(TGameController::GetControllerName(0), "A");
  EXPECT_EQ(TGameController::GetControllerName(1), "C");
  // The haptic device is closed before the controller itself.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"CloseHaptic 1", "CloseController 1"}));
  EXPECT_TRUE(log.Contains(kLogMessage, "Closed controller: B"));
  EXPECT_FALSE(backend.IsOpen(1));
}

// Each builder checks the requested type against the kinds it builds before any upload, logs one
// warning and returns -1. The message text is shared by all builders; only the logging function
// name tells them apart.
TEST_F(GameControllerTest, ABuilderRejectsTheKindsItDoesNotBuild) {
  Add(Rumble("A", 0xFFFF));
  struct Case {
    const char* builder;
    int type;
  };
  const std::map<std::string, std::string> names = {
      {"constant", "TGameController::HapticNewEffectConstant"},
      {"periodic", "TGameController::HapticNewEffectPeriodic"},
      {"ramp", "TGameController::HapticNewEffectRamp"},
      {"condition", "TGameController::HapticNewEffectCondition"},
      {"leftright", "TGameController::HapticNewEffectLeftRight"}};
  // Per the later tests, 0 builds a constant, 1 a sine, 6 a ramp, 8 a damper and 2 a left-right
  // effect. Each case pairs a builder with a number it refuses, such as 0 and 7 for periodic or 6
  // and 11 for condition.
  const Case cases[] = {{"constant", 1}, {"periodic", 7}, {"periodic", 0}, {"ramp", 5},
                        {"condition", 6}, {"condition", 11}, {"leftright", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builder) + " " + std::to_string(c.type));
    TLogCapture log;
    int key = 0;
    const std::string builder = c.builder;
    if (builder == "constant")
      key = controller->HapticNewEffectConstant(c.type, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1);
    else if (builder == "periodic")
      key = controller->HapticNewEffectPeriodic(c.type, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    else if (builder == "ramp")
      key = controller->HapticNewEffectRamp(c.type, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    else if (builder == "condition")
      key = controller->HapticNewEffectCondition(c.type, 1, 1, 1, 1, 1, 1, 1, 1);
    else
      key = controller->HapticNewEffectLeftRight(c.type, 1, 1, 1);
    EXPECT_EQ(key, -1);
    // Exactly one record: a refused type logs nothing further.
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].level, kLogWarning);
    EXPECT_EQ(log.Records()[0].message, "Unsupported property for haptic constant effect");
    EXPECT_EQ(log.Records()[0].function, names.at(builder)) << "logged under the builder's own name";
  }
  // Key 0 here shows that none of the refused calls used up a key.
  EXPECT_EQ(controller->HapticNewEffectConstant(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1), 0)
      << "nothing was uploaded before: the first key is 0";
}

// The constant builder takes, in order: type, direction type, three direction values, length,
// delay, level, attack length, attack level, fade length and fade level. A -1 in any of them
// leaves that field zero.
TEST_F(GameControllerTest, ParametersOfMinusOneLeaveTheirFieldsZero) {
  const int index = Add(Rumble("A", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE));
  const int none = controller->HapticNewEffectConstant(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  ASSERT_EQ(none, 0) << "the first effect uploaded gets key 0";
  const SDL_HapticEffect* blank = backend.GetEffect(index, 0);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(blank->constant.length, 0u);
  EXPECT_EQ(blank->constant.delay, 0);
  EXPECT_EQ(blank->constant.level, 0);
  // With -1 as direction type the field stays 0, and dir[0] stays 0 too.
  EXPECT_EQ(blank->constant.direction.type, 0) << "polar, angle 0";
  EXPECT_EQ(blank->constant.direction.dir[0], 0);

  // Cartesian takes three direction values; 16-bit fields take the lower 16 bits, the length all 32.
  const int given = controller->HapticNewEffectConstant(0, 2, 5, -3, 7, 100000, 20, 0x12345, 1, 2, 3, 4);
  // Keys count up per uploaded entry, so this single device's second upload gets 1.
  ASSERT_EQ(given, 1);
  const SDL_HapticEffect* full = backend.GetEffect(index, 1);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->constant.direction.type, SDL_HAPTIC_CARTESIAN);
  EXPECT_EQ(full->constant.direction.dir[0], 5);
  EXPECT_EQ(full->constant.direction.dir[1], -3);
  EXPECT_EQ(full->constant.direction.dir[2], 7);
  EXPECT_EQ(full->constant.length, 100000u);
  EXPECT_EQ(full->constant.delay, 20);
  EXPECT_EQ(full->constant.level, 0x2345);
  EXPECT_EQ(full->constant.attack_length, 1);
  EXPECT_EQ(full->constant.attack_level, 2);
  EXPECT_EQ(full->constant.fade_length, 3);
  EXPECT_EQ(full->constant.fade_level, 4);

  // Polar takes the first value only, spherical the first two; other types are 0xFF.
  ASSERT_EQ(controller->HapticNewEffectPeriodic(1, 1, 9000, 8, 8, 500, 0, 10, 20, 30, 40, -1, -1, -1, -1), 2);
  const SDL_HapticEffect* sine = backend.GetEffect(index, 2);
  EXPECT_EQ(sine->type, SDL_HAPTIC_SINE);
  EXPECT_EQ(sine->periodic.direction.type, SDL_HAPTIC_POLAR);
  EXPECT_EQ(sine->periodic.direction.dir[0], 9000);
  EXPECT_EQ(sine->periodic.direction.dir[1], 0);
  EXPECT_EQ(sine->periodic.period, 10);
  EXPECT_EQ(sine->periodic.magnitude, 20);
  EXPECT_EQ(sine->periodic.offset, 30);
  EXPECT_EQ(sine->periodic.phase, 40);
  ASSERT_EQ(controller->HapticNewEffectConstant(0, 3, 1, 2, 3, 1, 0, 0, 0, 0, 0, 0), 3);
  EXPECT_EQ(backend.GetEffect(index, 3)->constant.direction.type, SDL_HAPTIC_SPHERICAL);
  // Direction type 3 gives spherical, which keeps dir[0] and dir[1] only, so the third value 3 is
  // dropped.
  EXPECT_EQ(backend.GetEffect(index, 3)->constant.direction.dir[2], 0);
  ASSERT_EQ(controller->HapticNewEffectConstant(0, 7, 1, 2, 3, 1, 0, 0, 0, 0, 0, 0), 4);
  // 7 is no direction type the builder knows and is stored as 0xFF. The upload still succeeds with
  // key 4.
  EXPECT_EQ(backend.GetEffect(index, 4)->constant.direction.type, 0xFF);
}

TEST_F(GameControllerTest, TheOtherBuildersFillTheirKinds) {
  // Two haptic axes, so the condition effect below fills its per-axis arrays for axes 0 and 1
  // only.
  const int index = Add(Rumble("A", SDL_HAPTIC_RAMP | SDL_HAPTIC_DAMPER | SDL_HAPTIC_LEFTRIGHT, 2));
  // Ramp order: type, direction type and three values, length, delay, start, end, then the attack
  // and fade pairs. 300, -100 and 200 land in length, start and end.
  ASSERT_EQ(controller->HapticNewEffectRamp(6, 0, 0, 0, 0, 300, 5, -100, 200, 1, 2, 3, 4), 0);
  const SDL_HapticEffect* ramp = backend.GetEffect(index, 0);
  EXPECT_EQ(ramp->type, SDL_HAPTIC_RAMP);
  EXPECT_EQ(ramp->ramp.length, 300u);
  EXPECT_EQ(ramp->ramp.start, -100);
  EXPECT_EQ(ramp->ramp.end, 200);

  // Condition order: type, length, then a value not checked here, then right saturation, left
  // saturation, right coefficient, left coefficient, deadband and centre. Each of these six is
  // copied to every haptic axis.
  ASSERT_EQ(controller->HapticNewEffectCondition(8, 400, 6, 11, 12, 13, 14, 15, 16), 1);
  const SDL_HapticEffect* damper = backend.GetEffect(index, 1);
  EXPECT_EQ(damper->type, SDL_HAPTIC_DAMPER);
  EXPECT_EQ(damper->condition.length, 400u);
  for (int axis = 0; axis < 2; ++axis) {
    SCOPED_TRACE(axis);
    EXPECT_EQ(damper->condition.right_sat[axis], 11);
    EXPECT_EQ(damper->condition.left_sat[axis], 12);
    EXPECT_EQ(damper->condition.right_coeff[axis], 13);
    EXPECT_EQ(damper->condition.left_coeff[axis], 14);
    EXPECT_EQ(damper->condition.deadband[axis], 15);
    EXPECT_EQ(damper->condition.center[axis], 16);
  }
  EXPECT_EQ(damper->condition.right_sat[2], 0) << "the device has two axes";

  // Left-right order: type, length, large magnitude, small magnitude. 40000 fits SDL's unsigned
  // 16-bit large magnitude whole.
  ASSERT_EQ(controller->HapticNewEffectLeftRight(2, 250, 40000, 1000), 2);
  const SDL_HapticEffect* leftRight = backend.GetEffect(index, 2);
  EXPECT_EQ(leftRight->type, SDL_HAPTIC_LEFTRIGHT);
  EXPECT_EQ(leftRight->leftright.length, 250u);
  EXPECT_EQ(leftRight->leftright.large_magnitude, 40000);
  EXPECT_EQ(leftRight->leftright.small_magnitude, 1000);
}

// "Old" accepts constants only, while "New" accepts constants and sines. A sine therefore uploads
// to one device and a constant to both.
TEST_F(GameControllerTest, AnUploadGoesToTheDevicesThatSupportTheKind) {
  Add(Rumble("Old", SDL_HAPTIC_CONSTANT));
  Add(Rumble("New", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE));
  TLogCapture log;
  // The sine gets key 0 though "Old" refuses it: one accepting device is enough, and the refusal
  // only warns.
  EXPECT_EQ(controller->HapticNewEffectPeriodic(1, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1, 1, 1, 1), 0);
  EXPECT_TRUE(log.Contains(kLogWarning, "controller: Old does not support this effect"));
  EXPECT_EQ(controller->HapticNewEffectConstant(0, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1), 1);
  // Entries so far are the sine (0) and the constant on two devices (1 and 2). The next upload is
  // therefore key 3, not 2.
  EXPECT_EQ(controller->HapticNewEffectConstant(0, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1), 3)
      << "keys count uploaded entries: the upload before went to two devices";
  // The builder returns -1 when no device accepts the kind, as it does with no devices at all.
  EXPECT_EQ(controller->HapticNewEffectRamp(6, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1), -1) << "no device takes a ramp";
}

// One key maps to an effect id on each accepting device, and those ids differ. Running or stopping
// must therefore send each device its own id.
TEST_F(GameControllerTest, AnEffectRunsAndStopsOnTheDevicesThatTookIt) {
  Add(Rumble("Old", SDL_HAPTIC_CONSTANT));
  Add(Rumble("New", SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE));
  // The sine takes id 0 on "New" only; the constant then gets id 0 on "Old" and id 1 on "New".
  const int sine = controller->HapticNewEffectPeriodic(1, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  const int constant = controller->HapticNewEffectConstant(0, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1);
  backend.calls.clear();

  EXPECT_TRUE(controller->HapticRunEffect(constant));
  // The constant runs as effect id 0 on backend device 0 and as id 1 on device 1.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"RunEffect 0 0 1", "RunEffect 1 1 1"}))
      << "each id goes to its own device only";
  backend.calls.clear();
  EXPECT_TRUE(controller->HapticStopEffect(sine));
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"StopEffect 1 0"}));
  EXPECT_FALSE(Called("StopEffect 0 0")) << "id 0 of the old device is the constant, not the sine";
  backend.calls.clear();
  // 7 is past every key handed out here, so nothing runs and the call returns false.
  EXPECT_FALSE(controller->HapticRunEffect(7)) << "an unknown key runs nothing";
  EXPECT_TRUE(backend.calls.empty());
}

// Removing a device drops its effect entries, but keys keep counting past every key already given.
TEST_F(GameControllerTest, ARemovedControllersEffectsAreForgotten) {
  Add(Rumble("Old", SDL_HAPTIC_CONSTANT));
  const int removed = Add(Rumble("New", SDL_HAPTIC_CONSTANT));
  const int both = controller->HapticNewEffectConstant(0, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1);
  ASSERT_EQ(both, 0);
  controller->RemoveGameController(backend.GetDeviceInstanceId(removed));
  backend.calls.clear();
  // Key 0 still runs on the remaining device; the removed device's entry for this effect is not
  // run.
  EXPECT_TRUE(controller->HapticRunEffect(both));
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"RunEffect 0 0 1"})) << "the closed device is not asked";
  // The two-device upload used keys 0 and 1, so the next is 2 even though key 1's device is gone.
  const int next = controller->HapticNewEffectConstant(0, 0, 0, 0, 0, 100, 0, 1, 1, 1, 1, 1);
  EXPECT_EQ(next, 2) << "a key is never given twice";
  backend.calls.clear();
  EXPECT_TRUE(controller->HapticRunEffect(next));
  // The new constant is effect id 1 on the remaining device, which already holds the first
  // constant as id 0.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"RunEffect 0 1 1"}));
}

// Dead zone 25 throughout. Going from (30,0) or (30,30) to inside it sets the mark, and so does
// (30,0) to (5,50). (30,30) to (50,5) does not, with x still out. 5 is stored as 0, while -26 is
// kept.
TEST_F(GameControllerTest, TheCharacterStickSetsTheStopMarkWhenItComesBack) {
  struct Case {
    int fromX, fromY, toX, toY;
    bool stopMark;
    int storedX, storedY;
  };
  const Case cases[] = {
      {0, 0, 0, 0, false, 0, 0},     {30, 0, 5, 0, true, 0, 0},   {30, 0, 5, 50, true, 0, 50},
      {30, 30, 50, 5, false, 50, 0}, {0, 30, 0, 5, true, 0, 0},   {30, 30, 5, 5, true, 0, 0},
      {30, 0, 40, 0, false, 40, 0},  {-30, 0, -26, 0, false, -26, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.fromX << "," << c.fromY << ") -> (" << c.toX << "," << c.toY << ")");
    // The first call sets the previous position, and the mark is cleared after it. Only the second
    // call's transition decides the mark.
    controller->SetCharacterMoveAxes(c.fromX, c.fromY, 25);
    TGameController::ClearStopMark();
    controller->SetCharacterMoveAxes(c.toX, c.toY, 25);
    EXPECT_EQ(TGameController::HasStopMark(), c.stopMark);
    EXPECT_EQ(TGameController::GetCharacterMoveAxes(), (TPoint{c.storedX, c.storedY}));
  }
  controller->SetCharacterMoveAxes(30, 0, 25);
  controller->SetCharacterMoveAxes(0, 0, 25);
  controller->SetCharacterMoveAxes(0, 0, 25);
  // The third call goes from (0,0) to (0,0), which the first case shows sets no mark. The mark
  // left over from the second call therefore stays until ClearStopMark.
  EXPECT_TRUE(TGameController::HasStopMark()) << "only the main loop clears the stop mark";
}

// At or under the dead zone an axis gives 0: with dead zone 19, 19 gives 0 while 20 gives 2.
// (50,0) gives 5 in x, and (100,-100) with dead zone 10 and offset 0 gives ±10.
TEST_F(GameControllerTest, TheCursorStickGivesPixelsPerPass) {
  struct Case {
    int x, y, deadZone, offset;
    int dx, dy;
  };
  const Case cases[] = {
      {50, 0, 19, 9, 5, 0},    {-50, 19, 19, 9, -5, 0}, {19, 20, 19, 9, 0, 2},
      {100, -100, 10, 0, 10, -10}, {50, 50, 9, 9, 0, 0},  // a dead zone equal to the offset stands still
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dead zone " << c.deadZone << " offset " << c.offset);
    controller->SetMouseMoveAxes(c.x, c.y, c.deadZone, c.offset);
    EXPECT_EQ(TGameController::GetMouseMoveVelocity(), (TPoint{c.dx, c.dy}));
  }
}

// 16384 gives 50 and 32767 gives 100; -32768 gives -100. Between 327 and 328 the result steps from
// 0 to 1, and negatives mirror it.
TEST_F(GameControllerTest, AxisValuesBecomePercentages) {
  const std::pair<int, int> cases[] = {{16384, 50}, {-16384, -50}, {32767, 100}, {-32768, -100},
                                       {0, 0},      {327, 0},      {328, 1},      {-328, -1}};
  for (const auto& [value, percent] : cases) EXPECT_EQ(TGameController::AxisToPercent(value), percent) << value;
}

// Records each dispatched callback as a text line so order and arguments can be compared. The
// expected lines show that controller carries the SDL instance id.
class RecordingSink : public TControllerInputSink {
 public:
  void OnControllerAxis(int axis, int value, int controller) override {
    lines.push_back("axis " + std::to_string(axis) + " " + std::to_string(value) + " " + std::to_string(controller));
  }
  void OnControllerButtonDown(int button, int controller) override {
    lines.push_back("down " + std::to_string(button) + " " + std::to_string(controller));
  }
  void OnControllerButtonUp(int button, int controller) override {
    lines.push_back("up " + std::to_string(button) + " " + std::to_string(controller));
  }
  std::vector<std::string> lines;
};

// SDL's event subsystem is needed for the queue. The flush drops events left from earlier tests,
// so the handled count below is exact.
TEST_F(GameControllerTest, QueuedControllerEventsReachTheGameAndTheDeviceList) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // The device is only added to the backend here. The controller opens it when it handles the
  // queued device-added event.
  const int pad = backend.AddDevice(Rumble("Pad"));
  const int id = backend.GetDeviceInstanceId(pad);
  ASSERT_TRUE(backend.PushDeviceAdded(pad));
  ASSERT_TRUE(backend.PushButton(pad, SDL_CONTROLLER_BUTTON_A, true));
  ASSERT_TRUE(backend.PushButton(pad, SDL_CONTROLLER_BUTTON_A, false));
  ASSERT_TRUE(backend.PushAxis(pad, 0, 16384));
  ASSERT_TRUE(backend.PushAxis(pad, 5, -32768));
  // Axis 6 is queued to show an index past 5 is handled but not passed to the sink.
  ASSERT_TRUE(backend.PushAxis(pad, 6, 1000));

  RecordingSink sink;
  int handled = 0;
  // Handles everything queued so far. True results add up across both drains.
  auto drain = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (controller->HandleEvent(event, sink)) ++handled;
  };
  drain();
  EXPECT_TRUE(backend.IsOpen(pad)) << "an added controller is opened";
  EXPECT_EQ(TGameController::GetControllerCount(), 1);
  // Unplugging queues the removal event, which the second drain turns into closing the controller.
  ASSERT_TRUE(backend.Unplug(pad));
  drain();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);

  // Seven events return true: device added, button down and up, three axis events and the removal.
  EXPECT_EQ(handled, 7);
  const std::vector<std::string> expected = {"down 0 " + std::to_string(id), "up 0 " + std::to_string(id),
                                             "axis 0 16384 " + std::to_string(id),
                                             "axis 5 -32768 " + std::to_string(id)};
  EXPECT_EQ(sink.lines, expected) << "axis 6 is not dispatched";
  EXPECT_EQ(TGameController::GetControllerCount(), 0) << "the unplugged controller is closed";
  EXPECT_FALSE(backend.IsOpen(pad));
}

// The device at backend index 1 has no game-controller mapping and is skipped. The list holds
// devices 0 and 2 in their backend order.
TEST_F(GameControllerTest, StartUpOpensEveryControllerPresent) {
  backend.AddDevice(Rumble("One"));
  TTestControllerSpec joystick;
  joystick.gameController = false;
  backend.AddDevice(joystick);
  backend.AddDevice(Rumble("Three"));
  controller->AddConnectedControllers();
  ASSERT_EQ(TGameController::GetControllerCount(), 2);
  EXPECT_EQ(TGameController::GetControllerName(0), "One");
  EXPECT_EQ(TGameController::GetControllerName(1), "Three");
  // Destroying the manager closes each device it opened, controller and haptic alike, and empties
  // the static list.
  controller.reset();
  EXPECT_FALSE(backend.IsOpen(0));
  EXPECT_FALSE(backend.IsHapticOpen(2));
  EXPECT_EQ(TGameController::GetControllerCount(), 0) << "the controller manager closes what it opened";
  controller = std::make_unique<TGameController>();
}

}  // namespace

namespace {

// Steps are strings such as "plug", "unplug", "button:<name>" and "axis:<name>:<value>". A missing
// or non-numeric value, a value out of range such as 40000, or an unknown name or verb is refused,
// and a refused step queues nothing.
TEST_F(GameControllerTest, ScriptedStepsBecomeQueuedControllerEvents) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const int pad = backend.AddDevice(Rumble("Pad"));
  const std::string id = std::to_string(backend.GetDeviceInstanceId(pad));
  for (const char* bad : {"button:nothing", "axis:leftx", "axis:leftx:", "axis:leftx:12a", "axis:leftx:40000",
                          "axis:sideways:5", "press:a", ""})
    EXPECT_FALSE(backend.PushStep(pad, bad)) << bad;
  // No device was added under backend index 7.
  EXPECT_FALSE(backend.PushStep(7, "button:a")) << "no such device";
  for (const char* step : {"plug", "button:start", "axis:righttrigger:-32768", "axis:lefty:16384", "unplug"})
    EXPECT_TRUE(backend.PushStep(pad, step)) << step;

  RecordingSink sink;
  SDL_Event event;
  std::vector<Uint32> types;
  bool openedOnPlug = false;
  // Records each event type. openedOnPlug samples the device right after the added event is
  // handled.
  while (SDL_PollEvent(&event)) {
    types.push_back(event.type);
    controller->HandleEvent(event, sink);
    if (event.type == SDL_CONTROLLERDEVICEADDED) openedOnPlug = backend.IsOpen(pad);
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  EXPECT_EQ(types.size(), 6u) << "a button step is a press and a release";
  EXPECT_FALSE(openedOnPlug) << "the device was unplugged before the queue was read";
  // In SDL's GameController numbering, start is button 6, the right trigger axis 5 and lefty axis
  // 1. These lines reach the sink with the instance id although the device was never open.
  const std::vector<std::string> expected = {"down 6 " + id, "up 6 " + id, "axis 5 -32768 " + id,
                                             "axis 1 16384 " + id};
  EXPECT_EQ(sink.lines, expected);
}

}  // namespace

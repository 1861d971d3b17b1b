// TGameController: the game controllers of the player. Every connected SDL game controller is
// opened; one that can rumble is also opened as a haptic (force-feedback) device. Scripts rumble
// the controllers and upload, run and stop haptic effects of five kinds; the stick axes that the
// scripts hand over become the walking direction of the current character and the speed of the
// mouse cursor, which the main loop reads. The class holds no state of its own: the controllers,
// the effects and the stick state are process-wide, shared with the main loop. Main thread only.
//
// The devices are reached through TControllerBackend: SDL's game-controller and haptic calls in
// the player, a stand-in (ControllerTestBackend.h) in tests and scripted runs.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/Geometry.h"

union SDL_HapticEffect;
union SDL_Event;

// Opaque device handles of a backend (SDL: an SDL_GameController and an SDL_Haptic).
using TControllerHandle = void*;
using THapticHandle = void*;

// The SDL operations the controllers need, one for one; answers as SDL gives them.
class TControllerBackend {
 public:
  virtual ~TControllerBackend() = default;
  // Joystick devices present (the start-up scan runs up to this count).
  virtual int GetDeviceCount() = 0;
  virtual bool IsGameController(int deviceIndex) = 0;
  virtual TControllerHandle OpenController(int deviceIndex) = 0;  // null on failure
  virtual void CloseController(TControllerHandle controller) = 0;
  virtual std::string GetControllerName(TControllerHandle controller) = 0;
  virtual int GetInstanceId(TControllerHandle controller) = 0;
  virtual bool IsHaptic(TControllerHandle controller) = 0;
  virtual THapticHandle OpenHaptic(TControllerHandle controller) = 0;  // null on failure
  virtual void CloseHaptic(THapticHandle haptic) = 0;
  virtual int HapticNumEffects(THapticHandle haptic) = 0;
  virtual unsigned HapticQuery(THapticHandle haptic) = 0;
  virtual int HapticNumAxes(THapticHandle haptic) = 0;
  virtual bool HapticRumbleSupported(THapticHandle haptic) = 0;
  virtual int HapticRumbleInit(THapticHandle haptic) = 0;  // 0 on success
  virtual std::string GetError() = 0;
  virtual int HapticRumblePlay(THapticHandle haptic, float strength, uint32_t length) = 0;
  virtual int HapticRumbleStop(THapticHandle haptic) = 0;
  virtual int HapticStopAll(THapticHandle haptic) = 0;
  virtual int HapticNewEffect(THapticHandle haptic, SDL_HapticEffect* effect) = 0;  // id, or -1
  virtual int HapticRunEffect(THapticHandle haptic, int effect, uint32_t iterations) = 0;  // 0 on success
  virtual int HapticStopEffect(THapticHandle haptic, int effect) = 0;                      // 0 on success
};

// The backend in use: SDL's unless another was installed. Installing null goes back to SDL's.
// The caller keeps an installed backend alive while controllers are open.
TControllerBackend& GetControllerBackend();
void SetControllerBackend(TControllerBackend* backend);

// Where the main loop hands the controller input events (the game control's input handling).
class TControllerInputSink {
 public:
  virtual ~TControllerInputSink() = default;
  virtual void OnControllerAxis(int axis, int value, int controller) = 0;
  virtual void OnControllerButtonDown(int button, int controller) = 0;
  virtual void OnControllerButtonUp(int button, int controller) = 0;
};

// Haptic effect type indexes of the effect builders and the upload.
enum THapticEffectType : int {
  kHapticConstant = 0,
  kHapticSine = 1,
  kHapticLeftRight = 2,
  kHapticTriangle = 3,
  kHapticSawtoothUp = 4,
  kHapticSawtoothDown = 5,
  kHapticRamp = 6,
  kHapticSpring = 7,
  kHapticDamper = 8,
  kHapticInertia = 9,
  kHapticFriction = 10,
};

class TGameController {
 public:
  TGameController();
  // Closes every open controller and forgets the effects.
  ~TGameController();
  TGameController(const TGameController&) = delete;
  TGameController& operator=(const TGameController&) = delete;

  // Controllers. Opens the device when it is a game controller, with its haptic device when it
  // can rumble; a device that is not a game controller or does not open is skipped.
  void AddGameController(int deviceIndex);
  // Closes the controller of that joystick instance id (and its haptic device); nothing when no
  // open controller has it. Its effects are forgotten.
  void RemoveGameController(int instanceId);
  // AddGameController for every device present (the count is read again after each step).
  void AddConnectedControllers();
  // The controller events of the main loop: added and removed controllers are opened and closed
  // here, buttons and the axes 0 to 5 go to the sink (other axes are dropped). False for any other
  // event.
  bool HandleEvent(const SDL_Event& event, TControllerInputSink& sink);
  static int GetControllerCount();
  static bool HasHapticDevice(int position);
  static std::string GetControllerName(int position);

  // Stick axes, as the event-creating script command hands them over.
  // Walking: each axis is kept outside the dead zone and 0 inside it; an axis coming back into the
  // dead zone sets the stop mark (see the source) that the main loop takes when it stops the walk.
  void SetCharacterMoveAxes(int x, int y, int deadZone);
  // Cursor speed in game pixels per pass: axis / (dead zone - offset) outside the dead zone.
  void SetMouseMoveAxes(int x, int y, int deadZone, int offset);
  static TPoint GetCharacterMoveAxes();
  static bool HasStopMark();
  static void ClearStopMark();
  static TPoint GetMouseMoveVelocity();
  // A controller axis value (-32768..32767) as a percentage, truncated towards zero: 32767 and
  // -32768 give 100 and -100.
  static int AxisToPercent(int value);

  // Rumble on every haptic device; true when there is at least one (whatever the devices answer).
  // A length of -1 rumbles until stopped.
  bool HapticRumblePlay(float strength, int length);
  bool HapticRumbleStop();
  bool HapticStopAll();

  // Effect builders: a parameter of -1 is "not given" and leaves its field 0. Each returns the
  // effect key, or -1 (type index outside the builder's kinds, or no device took the effect).
  int HapticNewEffectConstant(int type, int directionType, int direction0, int direction1, int direction2, int length,
                              int delay, int level, int attackLength, int attackLevel, int fadeLength, int fadeLevel);
  int HapticNewEffectPeriodic(int type, int directionType, int direction0, int direction1, int direction2, int length,
                              int delay, int period, int magnitude, int offset, int phase, int attackLength,
                              int attackLevel, int fadeLength, int fadeLevel);
  int HapticNewEffectRamp(int type, int directionType, int direction0, int direction1, int direction2, int length,
                          int delay, int start, int end, int attackLength, int attackLevel, int fadeLength,
                          int fadeLevel);
  int HapticNewEffectCondition(int type, int length, int delay, int rightSaturation, int leftSaturation,
                               int rightCoefficient, int leftCoefficient, int deadBand, int centre);
  int HapticNewEffectLeftRight(int type, int length, int largeMagnitude, int smallMagnitude);
  // Uploads the effect to every haptic device that supports its kind. Keys count uploaded
  // entries: after an upload that two devices took, the next key is 2 higher.
  int HapticControllerEffectUpload(int type, SDL_HapticEffect& effect);
  // Runs (once) or stops the effect of that key on each device that took it; true when any
  // device did.
  bool HapticRunEffect(int key);
  bool HapticStopEffect(int key);

  // The SDL effect type bit of a type index; 0xFFFF for an unknown index.
  static uint16_t GetSdlEffectType(int type);
};

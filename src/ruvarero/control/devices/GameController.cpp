/*
 * Opens game controllers and plays force feedback through a replaceable backend: SDL's by default,
 * or whatever SetControllerBackend installs. Opened controllers and their optional haptic handles
 * live in a process-wide list in the order they were added. HandleEvent forwards axis and button
 * events to a sink and opens or closes devices on add and remove events. Effects are built from
 * integer parameters in which -1 means "not given", uploaded to every haptic controller that
 * supports the kind, and recorded under one shared key, so that running or stopping a key reaches
 * all of those devices. The stick state for the main loop lives here too, and the destructor
 * closes everything and resets it.
 */
#include "ruvarero/control/devices/GameController.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/Log.h"

namespace {

// ---- SDL's devices ----

class TSdlControllerBackend : public TControllerBackend {
 public:
  // Each method passes straight to the SDL call of the same meaning, casting the opaque handles
  // back to SDL types.
  int GetDeviceCount() override { return SDL_NumJoysticks(); }
  bool IsGameController(int deviceIndex) override { return SDL_IsGameController(deviceIndex) == SDL_TRUE; }
  TControllerHandle OpenController(int deviceIndex) override { return SDL_GameControllerOpen(deviceIndex); }
  void CloseController(TControllerHandle controller) override { SDL_GameControllerClose(Controller(controller)); }
  std::string GetControllerName(TControllerHandle controller) override {
    const char* name = SDL_GameControllerName(Controller(controller));
    // SDL returns null for a nameless controller; that becomes an empty string.
    return name ? name : "";
  }
  int GetInstanceId(TControllerHandle controller) override {
    // Instance ids belong to the joystick underneath the controller, which is what SDL's events
    // carry.
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Controller(controller)));
  }
  bool IsHaptic(TControllerHandle controller) override {
    return SDL_JoystickIsHaptic(SDL_GameControllerGetJoystick(Controller(controller))) == SDL_TRUE;
  }
  THapticHandle OpenHaptic(TControllerHandle controller) override {
    return SDL_HapticOpenFromJoystick(SDL_GameControllerGetJoystick(Controller(controller)));
  }
  void CloseHaptic(THapticHandle haptic) override { SDL_HapticClose(Haptic(haptic)); }
  int HapticNumEffects(THapticHandle haptic) override { return SDL_HapticNumEffects(Haptic(haptic)); }
  unsigned HapticQuery(THapticHandle haptic) override { return SDL_HapticQuery(Haptic(haptic)); }
  int HapticNumAxes(THapticHandle haptic) override { return SDL_HapticNumAxes(Haptic(haptic)); }
  bool HapticRumbleSupported(THapticHandle haptic) override {
    return SDL_HapticRumbleSupported(Haptic(haptic)) == SDL_TRUE;
  }
  int HapticRumbleInit(THapticHandle haptic) override { return SDL_HapticRumbleInit(Haptic(haptic)); }
  std::string GetError() override { return SDL_GetError(); }
  int HapticRumblePlay(THapticHandle haptic, float strength, uint32_t length) override {
    return SDL_HapticRumblePlay(Haptic(haptic), strength, length);
  }
  int HapticRumbleStop(THapticHandle haptic) override { return SDL_HapticRumbleStop(Haptic(haptic)); }
  int HapticStopAll(THapticHandle haptic) override { return SDL_HapticStopAll(Haptic(haptic)); }
  int HapticNewEffect(THapticHandle haptic, SDL_HapticEffect* effect) override {
    return SDL_HapticNewEffect(Haptic(haptic), effect);
  }
  int HapticRunEffect(THapticHandle haptic, int effect, uint32_t iterations) override {
    return SDL_HapticRunEffect(Haptic(haptic), effect, iterations);
  }
  int HapticStopEffect(THapticHandle haptic, int effect) override {
    return SDL_HapticStopEffect(Haptic(haptic), effect);
  }

 private:
  // Controller handles are SDL_GameController pointers and haptic handles are SDL_Haptic pointers
  // in this backend; handles from another backend must not reach these casts.
  static SDL_GameController* Controller(TControllerHandle handle) { return static_cast<SDL_GameController*>(handle); }
  static SDL_Haptic* Haptic(THapticHandle handle) { return static_cast<SDL_Haptic*>(handle); }
};

// This backend is used whenever no other backend is installed.
TSdlControllerBackend g_sdlBackend;
// Null means the SDL backend.
TControllerBackend* g_backend = nullptr;

// ---- the process-wide state, shared with the main loop ----

struct TOpenController {
  TControllerHandle controller = nullptr;
  THapticHandle haptic = nullptr;  // only when the controller can rumble
};

// One uploaded effect on one device: the effect id belongs to that device alone.
struct TUploadedEffect {
  int key = -1;
  int id = -1;
  THapticHandle haptic = nullptr;
};

// A position in this list is what HasHapticDevice and GetControllerName take; removing a
// controller moves every later one down by one.
std::vector<TOpenController> g_controllers;
// One upload can make several entries, one per device, all sharing one key.
std::vector<TUploadedEffect> g_effects;
// Keys count the uploaded entries ever made, so that a key stays unique after the effects of a
// removed controller have been forgotten.
int g_effectEntriesMade = 0;
// The last stick values after the dead zone: 0 inside it.
TPoint g_characterMoveAxes;
// Set when movement on the stick ends, and kept until ClearStopMark.
bool g_stopMark = false;
TPoint g_mouseMoveVelocity;

// The lower 16 bits of a parameter; -1 ("not given") leaves the field alone.
template <typename T>
void SetField(T& field, int value) {
  // The cast wraps the value to the field's own type: for SDL's 16-bit unsigned delay, 70000
  // becomes 4464.
  if (value != -1) field = static_cast<T>(value);
}

// Direction type 1 polar, 2 cartesian, 3 spherical with its values; 0 (and -1) leave it zeroed.
void SetDirection(SDL_HapticDirection& direction, int type, int v0, int v1, int v2) {
  // The effect was zeroed beforehand, so skipping leaves an all-zero direction.
  if (type == 0 || type == -1) return;
  const int values[3] = {v0, v1, v2};
  int count = 0;
  switch (type) {
    case 1:
      direction.type = SDL_HAPTIC_POLAR;
      // Polar takes one value, cartesian three and spherical two; any other type writes 0xFF and
      // no values.
      count = 1;
      break;
    case 2:
      direction.type = SDL_HAPTIC_CARTESIAN;
      count = 3;
      break;
    case 3:
      direction.type = SDL_HAPTIC_SPHERICAL;
      count = 2;
      break;
    default:
      direction.type = 0xFF;
      break;
  }
  // A value of 0 or -1 is skipped and keeps its zero.
  for (int i = 0; i < count; ++i)
    if (values[i] != 0 && values[i] != -1) direction.dir[i] = values[i];
}

// Runs `action` on the haptic device of every controller that has one; true when there was one.
template <typename TAction>
bool ForEachHaptic(TAction action) {
  TControllerBackend& backend = GetControllerBackend();
  bool any = false;
  for (const TOpenController& open : g_controllers) {
    // Controllers without a haptic device are skipped, so the result only says whether some haptic
    // device was there, not whether any call succeeded.
    if (!open.haptic) continue;
    action(backend, open.haptic);
    any = true;
  }
  return any;
}

// What the directed effects (constant, periodic, ramp) share ahead of their own values: the SDL
// type, the direction, the length and the delay.
template <typename TEffect>
void SetDirectedStart(TEffect& effect, uint16_t sdlType, int directionType, int direction0, int direction1,
                      int direction2, int length, int delay) {
  // The type is always written, even when the caller's type has no SDL kind and maps to 0xFFFF.
  effect.type = sdlType;
  SetDirection(effect.direction, directionType, direction0, direction1, direction2);
  SetField(effect.length, length);
  SetField(effect.delay, delay);
}

// The attack and fade envelope of the directed effects.
template <typename TEffect>
void SetEnvelope(TEffect& effect, int attackLength, int attackLevel, int fadeLength, int fadeLevel) {
  SetField(effect.attack_length, attackLength);
  SetField(effect.attack_level, attackLevel);
  SetField(effect.fade_length, fadeLength);
  SetField(effect.fade_level, fadeLevel);
}

}  // namespace

// The backend is looked up on every call, so installing or removing one takes effect at once.
TControllerBackend& GetControllerBackend() { return g_backend ? *g_backend : g_sdlBackend; }

// The backend is not owned here; the caller must keep it alive while it is installed, and passing
// null returns to SDL.
void SetControllerBackend(TControllerBackend* backend) { g_backend = backend; }

TGameController::TGameController() = default;

TGameController::~TGameController() {
  TControllerBackend& backend = GetControllerBackend();
  for (const TOpenController& open : g_controllers) {
    // Each haptic device is closed before its controller.
    if (open.haptic) backend.CloseHaptic(open.haptic);
    backend.CloseController(open.controller);
  }
  g_controllers.clear();
  g_effects.clear();
  // With the lists emptied, keys start again at 0.
  g_effectEntriesMade = 0;
  g_characterMoveAxes = TPoint{};
  g_stopMark = false;
  g_mouseMoveVelocity = TPoint{};
}

// ---- controllers ----

void TGameController::AddGameController(int deviceIndex) {
  TControllerBackend& backend = GetControllerBackend();
  // Devices without a game-controller mapping are ignored, as are devices that fail to open.
  if (!backend.IsGameController(deviceIndex)) return;
  TControllerHandle controller = backend.OpenController(deviceIndex);
  if (!controller) return;
  KES_LOG_MESSAGE("Added controller: %s", backend.GetControllerName(controller));
  THapticHandle haptic = nullptr;
  // A haptic handle is kept only when rumble is supported and its initialisation returns 0;
  // otherwise it is closed again and the controller is kept without one.
  if (backend.IsHaptic(controller)) {
    haptic = backend.OpenHaptic(controller);
    if (haptic) {
      KES_LOG_MESSAGE("Haptic Effects: %d", backend.HapticNumEffects(haptic));
      KES_LOG_MESSAGE("Haptic Query: %d", backend.HapticQuery(haptic));
      if (backend.HapticRumbleSupported(haptic)) {
        if (backend.HapticRumbleInit(haptic) == 0) {
          KES_LOG_MESSAGE("ForceFeedback enabled");
        } else {
          KES_LOG_MESSAGE("Haptic Rumble Init: %s", backend.GetError());
          backend.CloseHaptic(haptic);
          haptic = nullptr;
        }
      } else {
        backend.CloseHaptic(haptic);
        haptic = nullptr;
        KES_LOG_MESSAGE("ForceFeedback not supported");
      }
    }
  }
  // The controller is kept whether or not it has a haptic device.
  g_controllers.push_back(TOpenController{controller, haptic});
}

void TGameController::RemoveGameController(int instanceId) {
  TControllerBackend& backend = GetControllerBackend();
  // SDL's removal events carry the joystick instance id, while added events carry a device index,
  // so the lookup goes through the backend's instance ids.
  const auto it = std::find_if(g_controllers.begin(), g_controllers.end(), [&](const TOpenController& open) {
    return backend.GetInstanceId(open.controller) == instanceId;
  });
  if (it == g_controllers.end()) return;
  if (it->haptic) {
    // The ids of its effects named effects of this device only.
    std::erase_if(g_effects, [&](const TUploadedEffect& effect) { return effect.haptic == it->haptic; });
    // Only after its effect entries are erased is the haptic device closed.
    backend.CloseHaptic(it->haptic);
  }
  KES_LOG_MESSAGE("Closed controller: %s", backend.GetControllerName(it->controller));
  backend.CloseController(it->controller);
  g_controllers.erase(it);
}

void TGameController::AddConnectedControllers() {
  // The device count is read again on each pass.
  for (int i = 0; i < GetControllerBackend().GetDeviceCount(); ++i) AddGameController(i);
}

bool TGameController::HandleEvent(const SDL_Event& event, TControllerInputSink& sink) {
  switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
      // An axis number out of range is not forwarded, but the event still counts as handled.
      if (event.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
        sink.OnControllerAxis(event.caxis.axis, event.caxis.value, event.caxis.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
      sink.OnControllerButtonDown(event.cbutton.button, event.cbutton.which);
      return true;
    case SDL_CONTROLLERBUTTONUP:
      sink.OnControllerButtonUp(event.cbutton.button, event.cbutton.which);
      return true;
    // For this event SDL sets which to the device index that AddGameController opens.
    case SDL_CONTROLLERDEVICEADDED:
      AddGameController(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      RemoveGameController(event.cdevice.which);
      return true;
    default:
      // The caller handles every other event itself.
      return false;
  }
}

int TGameController::GetControllerCount() { return static_cast<int>(g_controllers.size()); }

bool TGameController::HasHapticDevice(int position) {
  // False for any position outside the list and for a controller kept without haptic.
  return position >= 0 && position < GetControllerCount() && g_controllers[static_cast<size_t>(position)].haptic;
}

std::string TGameController::GetControllerName(int position) {
  // A position outside the list gives an empty name.
  if (position < 0 || position >= GetControllerCount()) return std::string();
  return GetControllerBackend().GetControllerName(g_controllers[static_cast<size_t>(position)].controller);
}

// ---- stick axes ----

void TGameController::SetCharacterMoveAxes(int x, int y, int deadZone) {
  const TPoint previous = g_characterMoveAxes;
  if (std::abs(x) > deadZone) {
    g_characterMoveAxes.x = x;
  } else {
    g_characterMoveAxes.x = 0;
    // Example with dead zone 3000: previous (5000, 0) and new (100, 200) zero x and set the stop
    // mark, because the stick moved only sideways before. From (0, 5000) the mark comes from the y
    // test below instead.
    if (std::abs(previous.x) + std::abs(previous.y) != 0 && previous.y == 0) g_stopMark = true;
  }
  if (std::abs(y) > deadZone) {
    g_characterMoveAxes.y = y;
  } else {
    g_characterMoveAxes.y = 0;
    // The y test uses the new x: previous (0, 5000) to (0, 0) sets the mark, while (5000, 5000) to
    // (6000, 0) does not, because x still moves.
    if (std::abs(previous.y) + std::abs(g_characterMoveAxes.x) != 0 && g_characterMoveAxes.x == 0) g_stopMark = true;
  }
}

void TGameController::SetMouseMoveAxes(int x, int y, int deadZone, int offset) {
  // A dead zone equal to the offset has no speed scale: the cursor stands still.
  const int divisor = deadZone - offset;
  // Integer division truncates: x 20000, dead zone 8000 and offset 7000 give a divisor of 1000 and
  // a velocity of 20.
  g_mouseMoveVelocity.x = (std::abs(x) > deadZone && divisor != 0) ? x / divisor : 0;
  g_mouseMoveVelocity.y = (std::abs(y) > deadZone && divisor != 0) ? y / divisor : 0;
}

TPoint TGameController::GetCharacterMoveAxes() { return g_characterMoveAxes; }
bool TGameController::HasStopMark() { return g_stopMark; }
void TGameController::ClearStopMark() { g_stopMark = false; }
TPoint TGameController::GetMouseMoveVelocity() { return g_mouseMoveVelocity; }

// Separate divisors map both ends to ±100: 32767 and -32768 give 100 and -100, 16384 gives 50, and
// -16384 gives -50.
int TGameController::AxisToPercent(int value) { return value > 0 ? value * 100 / 32767 : value * 100 / 32768; }

// ---- rumble ----

bool TGameController::HapticRumblePlay(float strength, int length) {
  return ForEachHaptic([&](TControllerBackend& backend, THapticHandle haptic) {
    // A negative length wraps to a large unsigned value. The result of each play call is ignored.
    backend.HapticRumblePlay(haptic, strength, static_cast<uint32_t>(length));
  });
}

bool TGameController::HapticRumbleStop() {
  return ForEachHaptic([](TControllerBackend& backend, THapticHandle haptic) { backend.HapticRumbleStop(haptic); });
}

bool TGameController::HapticStopAll() {
  return ForEachHaptic([](TControllerBackend& backend, THapticHandle haptic) { backend.HapticStopAll(haptic); });
}

// ---- effects ----

uint16_t TGameController::GetSdlEffectType(int type) {
  switch (type) {
    case kHapticConstant: return SDL_HAPTIC_CONSTANT;
    case kHapticSine: return SDL_HAPTIC_SINE;
    case kHapticLeftRight: return SDL_HAPTIC_LEFTRIGHT;
    case kHapticTriangle: return SDL_HAPTIC_TRIANGLE;
    case kHapticSawtoothUp: return SDL_HAPTIC_SAWTOOTHUP;
    case kHapticSawtoothDown: return SDL_HAPTIC_SAWTOOTHDOWN;
    case kHapticRamp: return SDL_HAPTIC_RAMP;
    case kHapticSpring: return SDL_HAPTIC_SPRING;
    case kHapticDamper: return SDL_HAPTIC_DAMPER;
    case kHapticInertia: return SDL_HAPTIC_INERTIA;
    case kHapticFriction: return SDL_HAPTIC_FRICTION;
    // Every other type maps to 0xFFFF.
    default: return 0xFFFF;
  }
}

int TGameController::HapticNewEffectConstant(int type, int directionType, int direction0, int direction1,
                                             int direction2, int length, int delay, int level, int attackLength,
                                             int attackLevel, int fadeLength, int fadeLevel) {
  // The type must match the builder; otherwise nothing is uploaded and -1 is returned, the same
  // value as a failed upload.
  if (type != kHapticConstant) {
    KES_LOG_WARNING("Unsupported property for haptic constant effect");
    return -1;
  }
  SDL_HapticEffect effect;
  // Zeroing first leaves every field that is not given at 0, including the direction.
  std::memset(&effect, 0, sizeof(effect));
  SDL_HapticConstant& c = effect.constant;
  SetDirectedStart(c, GetSdlEffectType(type), directionType, direction0, direction1, direction2, length, delay);
  SetField(c.level, level);
  SetEnvelope(c, attackLength, attackLevel, fadeLength, fadeLevel);
  return HapticControllerEffectUpload(type, effect);
}

int TGameController::HapticNewEffectPeriodic(int type, int directionType, int direction0, int direction1,
                                             int direction2, int length, int delay, int period, int magnitude,
                                             int offset, int phase, int attackLength, int attackLevel,
                                             int fadeLength, int fadeLevel) {
  // The range test relies on the order of the k-constants from kHapticSine to kHapticSawtoothDown.
  if (type < kHapticSine || type > kHapticSawtoothDown) {
    KES_LOG_WARNING("Unsupported property for haptic constant effect");
    return -1;
  }
  SDL_HapticEffect effect;
  std::memset(&effect, 0, sizeof(effect));
  SDL_HapticPeriodic& p = effect.periodic;
  SetDirectedStart(p, GetSdlEffectType(type), directionType, direction0, direction1, direction2, length, delay);
  SetField(p.period, period);
  SetField(p.magnitude, magnitude);
  SetField(p.offset, offset);
  SetField(p.phase, phase);
  SetEnvelope(p, attackLength, attackLevel, fadeLength, fadeLevel);
  return HapticControllerEffectUpload(type, effect);
}

int TGameController::HapticNewEffectRamp(int type, int directionType, int direction0, int direction1, int direction2,
                                         int length, int delay, int start, int end, int attackLength, int attackLevel,
                                         int fadeLength, int fadeLevel) {
  if (type != kHapticRamp) {
    KES_LOG_WARNING("Unsupported property for haptic constant effect");
    return -1;
  }
  SDL_HapticEffect effect;
  std::memset(&effect, 0, sizeof(effect));
  SDL_HapticRamp& r = effect.ramp;
  SetDirectedStart(r, GetSdlEffectType(type), directionType, direction0, direction1, direction2, length, delay);
  SetField(r.start, start);
  SetField(r.end, end);
  SetEnvelope(r, attackLength, attackLevel, fadeLength, fadeLevel);
  return HapticControllerEffectUpload(type, effect);
}

int TGameController::HapticNewEffectCondition(int type, int length, int delay, int rightSaturation,
                                              int leftSaturation, int rightCoefficient, int leftCoefficient,
                                              int deadBand, int centre) {
  // The range test relies on the order of the k-constants from kHapticSpring to kHapticFriction.
  if (type < kHapticSpring || type > kHapticFriction) {
    KES_LOG_WARNING("Unsupported property for haptic constant effect");
    return -1;
  }
  SDL_HapticEffect effect;
  std::memset(&effect, 0, sizeof(effect));
  SDL_HapticCondition& c = effect.condition;
  c.type = GetSdlEffectType(type);
  SetField(c.length, length);
  SetField(c.delay, delay);
  // Every axis slot that a device has (at most the effect's three) takes the same values.
  TControllerBackend& backend = GetControllerBackend();
  // Uses the largest axis count among the haptic devices, capped at 3, the size of SDL's condition
  // arrays. Without a haptic device, no axis gets values and the upload finds no device either.
  int axes = 0;
  for (const TOpenController& open : g_controllers)
    if (open.haptic) axes = std::max(axes, backend.HapticNumAxes(open.haptic));
  axes = std::min(axes, 3);
  for (int i = 0; i < axes; ++i) {
    SetField(c.right_sat[i], rightSaturation);
    SetField(c.left_sat[i], leftSaturation);
    SetField(c.right_coeff[i], rightCoefficient);
    SetField(c.left_coeff[i], leftCoefficient);
    SetField(c.deadband[i], deadBand);
    SetField(c.center[i], centre);
  }
  return HapticControllerEffectUpload(type, effect);
}

int TGameController::HapticNewEffectLeftRight(int type, int length, int largeMagnitude, int smallMagnitude) {
  if (type != kHapticLeftRight) {
    KES_LOG_WARNING("Unsupported property for haptic constant effect");
    return -1;
  }
  SDL_HapticEffect effect;
  std::memset(&effect, 0, sizeof(effect));
  SDL_HapticLeftRight& l = effect.leftright;
  l.type = GetSdlEffectType(type);
  SetField(l.length, length);
  SetField(l.large_magnitude, largeMagnitude);
  SetField(l.small_magnitude, smallMagnitude);
  return HapticControllerEffectUpload(type, effect);
}

int TGameController::HapticControllerEffectUpload(int type, SDL_HapticEffect& effect) {
  TControllerBackend& backend = GetControllerBackend();
  // The key is the entry count before this upload. Example: with the counter at 5 and two devices
  // accepting, both entries get key 5 and the counter ends at 7, so the next key is 7.
  const int key = g_effectEntriesMade;
  const unsigned sdlType = GetSdlEffectType(type);
  bool used = false;
  for (const TOpenController& open : g_controllers) {
    if (!open.haptic) continue;
    // Devices whose query bits lack this kind are skipped with a warning.
    if ((backend.HapticQuery(open.haptic) & sdlType) == 0) {
      KES_LOG_WARNING("controller: %s does not support this effect", backend.GetControllerName(open.controller));
      continue;
    }
    const int id = backend.HapticNewEffect(open.haptic, &effect);
    // A device that refuses the upload makes no entry, but the remaining devices still get it.
    if (id == -1) continue;
    g_effects.push_back(TUploadedEffect{key, id, open.haptic});
    ++g_effectEntriesMade;
    used = true;
  }
  // When no device took the effect, the counter is unchanged and -1 is returned.
  return used ? key : -1;
}

bool TGameController::HapticRunEffect(int key) {
  TControllerBackend& backend = GetControllerBackend();
  bool any = false;
  for (const TUploadedEffect& effect : g_effects)
    if (effect.key == key && backend.HapticRunEffect(effect.haptic, effect.id, 1) == 0) any = true;
  return any;
}

bool TGameController::HapticStopEffect(int key) {
  TControllerBackend& backend = GetControllerBackend();
  bool any = false;
  for (const TUploadedEffect& effect : g_effects)
    if (effect.key == key && backend.HapticStopEffect(effect.haptic, effect.id) == 0) any = true;
  return any;
}

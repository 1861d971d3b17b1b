/*
 * Simulates game controllers for tests: AddDevice keeps devices in memory, plug, unplug, button
 * and axis input are posted as SDL events, and the backend calls answer from each device's spec
 * and flags. A controller handle is the device's address and a haptic handle the address of its
 * hapticTag; both are found again by linear search. A device counts as a game controller only
 * after PushDeviceAdded marks it present, so the order is AddDevice, PushDeviceAdded,
 * OpenController, then OpenHaptic. Haptic calls pass a text line to Record and created effects are
 * kept per device.
 */
#include "ruvarero/control/devices/ControllerTestBackend.h"

#include <SDL.h>

#include <charconv>

#include "baselib/Format.h"

namespace {

// Instance ids differ from device indexes, as they do in SDL once a device was re-plugged.
constexpr int kFirstInstanceId = 100;

// SDL_PushEvent returns 1 when queued, 0 when a filter dropped the event and negative on error;
// only 1 counts.
bool Push(SDL_Event& event) { return SDL_PushEvent(&event) == 1; }

}  // namespace

TControllerTestBackend::TControllerTestBackend() = default;

TControllerTestBackend::~TControllerTestBackend() = default;

// Devices are held by unique_ptr so their addresses, used as handles, stay fixed as the vector
// grows. The index is the position in m_devices and the instance id is 100 plus it, e.g. index 2
// gets id 102.
int TControllerTestBackend::AddDevice(const TTestControllerSpec& spec) {
  auto device = std::make_unique<TDevice>();
  device->spec = spec;
  device->index = static_cast<int>(m_devices.size());
  device->instanceId = kFirstInstanceId + device->index;
  m_devices.push_back(std::move(device));
  return m_devices.back()->index;
}

int TControllerTestBackend::GetDeviceInstanceId(int deviceIndex) const {
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(m_devices.size())) return -1;
  return m_devices[static_cast<size_t>(deviceIndex)]->instanceId;
}

// As in SDL, the added event carries the device index, not the instance id; an out-of-range index
// is not marked present but its event is still pushed.
bool TControllerTestBackend::PushDeviceAdded(int deviceIndex) {
  if (deviceIndex >= 0 && deviceIndex < static_cast<int>(m_devices.size()))
    m_devices[static_cast<size_t>(deviceIndex)]->present = true;
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEADDED;
  event.cdevice.which = deviceIndex;
  return Push(event);
}

// The removed event carries the instance id; the device keeps its slot, but IsGameController stops
// reporting it.
bool TControllerTestBackend::Unplug(int deviceIndex) {
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(m_devices.size())) return false;
  TDevice& device = *m_devices[static_cast<size_t>(deviceIndex)];
  device.present = false;
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  event.cdevice.which = device.instanceId;
  return Push(event);
}

bool TControllerTestBackend::PushButton(int deviceIndex, int button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  // An unknown device index puts -1 into the event.
  event.cbutton.which = GetDeviceInstanceId(deviceIndex);
  event.cbutton.button = static_cast<Uint8>(button);
  event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return Push(event);
}

bool TControllerTestBackend::PushAxis(int deviceIndex, int axis, int value) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.which = GetDeviceInstanceId(deviceIndex);
  event.caxis.axis = static_cast<Uint8>(axis);
  event.caxis.value = static_cast<Sint16>(value);
  return Push(event);
}

// Runs one step: plug, unplug, button:<name> or axis:<name>:<value>, with SDL's controller names.
// A button step pushes a press, then a release only if the press was queued. The axis value must
// be a whole integer in the Sint16 range: axis:leftx:-32768 passes, axis:leftx:40000 fails.
bool TControllerTestBackend::PushStep(int deviceIndex, const std::string& step) {
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(m_devices.size())) return false;
  if (step == "plug") return PushDeviceAdded(deviceIndex);
  if (step == "unplug") return Unplug(deviceIndex);
  if (step.rfind("button:", 0) == 0) {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(step.c_str() + 7);
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return false;
    return PushButton(deviceIndex, button, true) && PushButton(deviceIndex, button, false);
  }
  if (step.rfind("axis:", 0) == 0) {
    // The second colon, searched from after axis:, separates the axis name from the value.
    const size_t colon = step.find(':', 5);
    if (colon == std::string::npos) return false;
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(step.substr(5, colon - 5).c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID) return false;
    int value = 0;
    const char* first = step.c_str() + colon + 1;
    const char* last = step.c_str() + step.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last || value < -32768 || value > 32767) return false;
    return PushAxis(deviceIndex, axis, value);
  }
  return false;
}

bool TControllerTestBackend::IsOpen(int deviceIndex) const {
  return deviceIndex >= 0 && deviceIndex < static_cast<int>(m_devices.size()) &&
         m_devices[static_cast<size_t>(deviceIndex)]->open;
}

bool TControllerTestBackend::IsHapticOpen(int deviceIndex) const {
  return deviceIndex >= 0 && deviceIndex < static_cast<int>(m_devices.size()) &&
         m_devices[static_cast<size_t>(deviceIndex)]->hapticOpen;
}

// The pointer is into the device's effect vector, so a later HapticNewEffect on that device can
// invalidate it.
const SDL_HapticEffect* TControllerTestBackend::GetEffect(int deviceIndex, int effectId) const {
  if (deviceIndex < 0 || deviceIndex >= static_cast<int>(m_devices.size())) return nullptr;
  const TDevice& device = *m_devices[static_cast<size_t>(deviceIndex)];
  if (effectId < 0 || effectId >= static_cast<int>(device.effects.size())) return nullptr;
  return &device.effects[static_cast<size_t>(effectId)];
}

// Unknown handles give null, while a closed controller's handle still resolves.
TControllerTestBackend::TDevice* TControllerTestBackend::FromController(TControllerHandle handle) const {
  for (const auto& device : m_devices)
    if (device.get() == handle) return device.get();
  return nullptr;
}

TControllerTestBackend::TDevice* TControllerTestBackend::FromHaptic(THapticHandle handle) const {
  for (const auto& device : m_devices)
    if (&device->hapticTag == handle) return device.get();
  return nullptr;
}

// ---- TControllerBackend ----

int TControllerTestBackend::GetDeviceCount() { return static_cast<int>(m_devices.size()); }

bool TControllerTestBackend::IsGameController(int deviceIndex) {
  return deviceIndex >= 0 && deviceIndex < static_cast<int>(m_devices.size()) &&
         m_devices[static_cast<size_t>(deviceIndex)]->present &&
         m_devices[static_cast<size_t>(deviceIndex)]->spec.gameController;
}

// spec.opens set to false makes the open fail with a null handle although the device is a game
// controller.
TControllerHandle TControllerTestBackend::OpenController(int deviceIndex) {
  if (!IsGameController(deviceIndex)) return nullptr;
  TDevice& device = *m_devices[static_cast<size_t>(deviceIndex)];
  if (!device.spec.opens) return nullptr;
  device.open = true;
  return &device;
}

void TControllerTestBackend::CloseController(TControllerHandle controller) {
  if (TDevice* device = FromController(controller)) {
    device->open = false;
    Record(KesFormat("CloseController %d", device->index));
  }
}

std::string TControllerTestBackend::GetControllerName(TControllerHandle controller) {
  const TDevice* device = FromController(controller);
  return device ? device->spec.name : std::string();
}

int TControllerTestBackend::GetInstanceId(TControllerHandle controller) {
  const TDevice* device = FromController(controller);
  return device ? device->instanceId : -1;
}

bool TControllerTestBackend::IsHaptic(TControllerHandle controller) {
  const TDevice* device = FromController(controller);
  return device && device->spec.haptic;
}

// Needs only a known controller handle and spec.haptic; the open flag is not checked.
THapticHandle TControllerTestBackend::OpenHaptic(TControllerHandle controller) {
  TDevice* device = FromController(controller);
  if (!device || !device->spec.haptic) return nullptr;
  device->hapticOpen = true;
  return &device->hapticTag;
}

void TControllerTestBackend::CloseHaptic(THapticHandle haptic) {
  if (TDevice* device = FromHaptic(haptic)) {
    device->hapticOpen = false;
    Record(KesFormat("CloseHaptic %d", device->index));
  }
}

int TControllerTestBackend::HapticNumEffects(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  return device ? device->spec.maxEffects : -1;
}

unsigned TControllerTestBackend::HapticQuery(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return 0;
  return device->spec.effects;
}

int TControllerTestBackend::HapticNumAxes(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  return device ? device->spec.axes : -1;
}

bool TControllerTestBackend::HapticRumbleSupported(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  return device && device->spec.rumble;
}

// The call is recorded before the failure check, so a failing init still leaves a RumbleInit line
// and sets m_error.
int TControllerTestBackend::HapticRumbleInit(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return -1;
  Record(KesFormat("RumbleInit %d", device->index));
  if (device->spec.rumbleInitFails) {
    m_error = "Haptic: Rumble not available";
    return -1;
  }
  return 0;
}

int TControllerTestBackend::HapticRumblePlay(THapticHandle haptic, float strength, uint32_t length) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return -1;
  // Strength is printed with two decimals, e.g. 0.5 for 1000 on device 0 gives RumblePlay 0 0.50
  // 1000.
  Record(KesFormat("RumblePlay %d %.2f %u", device->index, strength, length));
  return 0;
}

int TControllerTestBackend::HapticRumbleStop(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return -1;
  Record(KesFormat("RumbleStop %d", device->index));
  return 0;
}

int TControllerTestBackend::HapticStopAll(THapticHandle haptic) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return -1;
  Record(KesFormat("StopAll %d", device->index));
  return 0;
}

// Stores a copy of the effect under its position as id; once spec.maxEffects exist, the id is -1
// and nothing is stored, though the attempt is recorded. Nothing here removes effects, so ids only
// grow.
int TControllerTestBackend::HapticNewEffect(THapticHandle haptic, SDL_HapticEffect* effect) {
  TDevice* device = FromHaptic(haptic);
  if (!device || !effect) return -1;
  int id = -1;
  if (static_cast<int>(device->effects.size()) < device->spec.maxEffects) {
    id = static_cast<int>(device->effects.size());
    device->effects.push_back(*effect);
  }
  Record(KesFormat("NewEffect %d -> %d", device->index, id));
  return id;
}

int TControllerTestBackend::HapticRunEffect(THapticHandle haptic, int effect, uint32_t iterations) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return -1;
  // Always recorded; the result is 0 only for an id HapticNewEffect handed out on this device.
  Record(KesFormat("RunEffect %d %d %u", device->index, effect, iterations));
  return effect >= 0 && effect < static_cast<int>(device->effects.size()) ? 0 : -1;
}

int TControllerTestBackend::HapticStopEffect(THapticHandle haptic, int effect) {
  const TDevice* device = FromHaptic(haptic);
  if (!device) return -1;
  Record(KesFormat("StopEffect %d %d", device->index, effect));
  return effect >= 0 && effect < static_cast<int>(device->effects.size()) ? 0 : -1;
}

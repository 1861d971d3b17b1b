// TControllerTestBackend: game-controller devices that exist only in memory, for tests and
// scripted runs of the player on machines without a controller. A test describes the devices
// (name, haptic and rumble abilities, supported effect kinds, axes), installs the backend
// (SetControllerBackend) and plugs them in; button presses, axis moves, plugging in and unplugging
// become SDL events in SDL's queue, so that the main loop handles them as it handles real ones.
// Every rumble and haptic call is recorded as one line of text. Main thread only.
#pragma once

#include <SDL_haptic.h>

#include <memory>
#include <string>
#include <vector>

#include "ruvarero/control/devices/GameController.h"

// What one stand-in device is and can do.
struct TTestControllerSpec {
  std::string name = "Test Controller";
  bool gameController = true;   // SDL knows a mapping for it
  bool opens = true;            // opening it succeeds
  bool haptic = false;          // its joystick is a haptic device
  bool rumble = false;          // the haptic device supports rumble
  bool rumbleInitFails = false;
  unsigned effects = 0;         // SDL_HAPTIC_* bits of the supported effect kinds
  int axes = 2;                 // haptic axes
  int maxEffects = 16;          // effect slots; uploads beyond them fail
};

class TControllerTestBackend : public TControllerBackend {
 public:
  TControllerTestBackend();
  ~TControllerTestBackend() override;

  // Adds a device (present from now on, as at start-up); its device index.
  int AddDevice(const TTestControllerSpec& spec);
  // The joystick instance id that SDL events carry for the device (not its index).
  int GetDeviceInstanceId(int deviceIndex) const;
  // Events into SDL's queue (SDL's event subsystem must be running); false when SDL refused.
  // The device is present (again: plugged back in after Unplug) and its added event is queued.
  bool PushDeviceAdded(int deviceIndex);
  // The device is gone (its handles stay valid until closed) and the removal event is queued.
  bool Unplug(int deviceIndex);
  bool PushButton(int deviceIndex, int button, bool down);
  bool PushAxis(int deviceIndex, int axis, int value);
  // One step of a scripted run for the device: "button:NAME" (a press and a release of the
  // SDL game-controller button of that name: a, b, x, y, back, guide, start, leftstick,
  // rightstick, leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright), "axis:NAME:VALUE" (one
  // move of leftx, lefty, rightx, righty, lefttrigger or righttrigger to -32768..32767), "plug" and
  // "unplug". False (nothing queued) for any other step.
  bool PushStep(int deviceIndex, const std::string& step);
  // The device is open (as a controller / as a haptic device).
  bool IsOpen(int deviceIndex) const;
  bool IsHapticOpen(int deviceIndex) const;
  // The effect uploaded under an SDL effect id of a device; null when none.
  const SDL_HapticEffect* GetEffect(int deviceIndex, int effectId) const;

  // Every call on a haptic device, in order: "RumbleInit 0", "RumblePlay 0 0.50 1000",
  // "RumbleStop 0", "StopAll 0", "NewEffect 0 -> 3", "RunEffect 0 3 1", "StopEffect 0 3" (device
  // index first), and "CloseHaptic 0", "CloseController 0".
  std::vector<std::string> calls;

  // TControllerBackend.
  int GetDeviceCount() override;
  bool IsGameController(int deviceIndex) override;
  TControllerHandle OpenController(int deviceIndex) override;
  void CloseController(TControllerHandle controller) override;
  std::string GetControllerName(TControllerHandle controller) override;
  int GetInstanceId(TControllerHandle controller) override;
  bool IsHaptic(TControllerHandle controller) override;
  THapticHandle OpenHaptic(TControllerHandle controller) override;
  void CloseHaptic(THapticHandle haptic) override;
  int HapticNumEffects(THapticHandle haptic) override;
  unsigned HapticQuery(THapticHandle haptic) override;
  int HapticNumAxes(THapticHandle haptic) override;
  bool HapticRumbleSupported(THapticHandle haptic) override;
  int HapticRumbleInit(THapticHandle haptic) override;
  std::string GetError() override { return m_error; }
  int HapticRumblePlay(THapticHandle haptic, float strength, uint32_t length) override;
  int HapticRumbleStop(THapticHandle haptic) override;
  int HapticStopAll(THapticHandle haptic) override;
  int HapticNewEffect(THapticHandle haptic, SDL_HapticEffect* effect) override;
  int HapticRunEffect(THapticHandle haptic, int effect, uint32_t iterations) override;
  int HapticStopEffect(THapticHandle haptic, int effect) override;

 private:
  struct TDevice {
    TTestControllerSpec spec;
    int index = 0;
    int instanceId = 0;
    bool present = true;
    bool open = false;
    bool hapticOpen = false;
    std::vector<SDL_HapticEffect> effects;  // by SDL effect id
    char hapticTag = 0;                     // its address is the device's haptic handle
  };
  // Handles are the device records (controllers) and their haptic part.
  TDevice* FromController(TControllerHandle handle) const;
  TDevice* FromHaptic(THapticHandle handle) const;
  void Record(const std::string& line) { calls.push_back(line); }

  std::vector<std::unique_ptr<TDevice>> m_devices;
  std::string m_error;
};

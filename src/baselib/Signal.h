// TSignal and TSignalSlot: the numeric signals by which lower layers (the project readers, the
// running texts) talk to the control objects and the sound system without knowing them.
#pragma once

#include <cstdint>
#include <string>

struct TSignal {
  int32_t code = 0;
  std::wstring text;
  std::wstring fileName;
  int32_t values[4] = {-1, -1, -1, -1};

  TSignal() = default;
  explicit TSignal(int32_t signalCode) : code(signalCode) {}
};

// Signal codes used across subsystems.
enum : int32_t {
  kSignalLoadingProgress = 256,  // values: step, step count
  kSignalSoundFadeUpdate = 4112,
  kSignalFrameUpdate = 4113,
  kSignalPaintInterfaces = 8193,
  kSignalPaintFrame = 8194,
};

class TSignalSlot {
 public:
  virtual ~TSignalSlot() = default;
  virtual void OnSignal(const TSignal& request, TSignal& reply) = 0;
};

// The project readers' start of a load: loading progress step 0 of 12 (nothing without a receiver).
inline void SendLoadingSignal(TSignalSlot* slot) {
  if (!slot) return;
  TSignal request(kSignalLoadingProgress);
  request.values[0] = 0;
  request.values[1] = 12;
  TSignal reply;
  slot->OnSignal(request, reply);
}

// TSignalSlot: a receiver of numeric signals (loading progress, frame update, paint requests).
// Code that cannot see the receiver's class (the project readers, the renderer's transitions)
// holds a pointer to this interface and calls OnSignal only.
#pragma once

#include <string>

using TSignalCode = int;

constexpr TSignalCode kSignalLoadingProgress = 256;
constexpr TSignalCode kSignalSoundFadeUpdate = 4112;
constexpr TSignalCode kSignalFrameUpdate = 4113;
constexpr TSignalCode kSignalPaintInterfaces = 8193;
constexpr TSignalCode kSignalPaintFrame = 8194;

struct TSignal {
  TSignalCode code = 0;
  std::wstring text;
  std::wstring fileName;
  int values[4] = {-1, -1, -1, -1};
};

class TSignalSlot {
 public:
  virtual ~TSignalSlot() = default;
  virtual int OnSignal(const TSignal& signal, TSignal& reply) = 0;
};

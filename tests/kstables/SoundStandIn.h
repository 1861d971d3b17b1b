// A sound system for tests: answers the signals the running texts send like the real one would,
// and records every request. A started file "plays" until the test ends it or it is stopped.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "baselib/Signal.h"

class TRecordingSound : public TSignalSlot {
 public:
  bool disabled = false;
  bool audioAvailable = true;
  int speechVolume = 80;
  std::vector<TSignal> requests;
  std::set<std::wstring> playing;

  void OnSignal(const TSignal& request, TSignal& reply) override {
    reply.code = 0;
    requests.push_back(request);
    switch (request.code) {
      case kSoundSignalIsPlaying:
        reply.code = request.code;
        reply.values[0] = playing.count(request.fileName) ? 1 : 0;
        break;
      case kSoundSignalIsDisabled:
        reply.code = request.code;
        reply.values[0] = disabled ? 1 : 0;
        break;
      case kSoundSignalSpeechVolume:
        reply.code = request.code;
        reply.values[0] = speechVolume;
        break;
      case kSoundSignalStart:
        if (!disabled) playing.insert(request.fileName);
        break;
      case kSoundSignalStop:
        playing.erase(request.fileName);
        break;
      case kSoundSignalAudioAvailable:
        reply.code = request.code;
        reply.values[0] = audioAvailable ? 1 : 0;
        break;
      default:
        break;
    }
  }

  size_t Count(int32_t code) const {
    return static_cast<size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const TSignal& s) { return s.code == code; }));
  }
  const TSignal* Last(int32_t code) const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->code == code) return &*it;
    return nullptr;
  }
  void FinishAll() { playing.clear(); }
};

#include "baselib/Random.h"

#include <mutex>

namespace {

constexpr uint64_t kDefaultSeed = 0x4B65737472756E65ULL;

struct TRandomState {
  std::mutex lock;
  uint64_t state = kDefaultSeed;
};

TRandomState& State() {
  static TRandomState state;
  return state;
}

// splitmix64: every seed gives a full-period sequence of well-mixed 64-bit values.
uint64_t Step(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

void SeedRandom(uint64_t seed) {
  TRandomState& s = State();
  std::lock_guard guard(s.lock);
  s.state = seed;
}

uint64_t NextRandom() {
  TRandomState& s = State();
  std::lock_guard guard(s.lock);
  return Step(s.state);
}

uint64_t RandomBelow(uint64_t bound) {
  if (bound == 0) return 0;
  // Draws from the largest multiple of bound below 2^64 so that every result is equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  TRandomState& s = State();
  std::lock_guard guard(s.lock);
  for (;;) {
    const uint64_t r = Step(s.state);
    if (r < limit) return r % bound;
  }
}

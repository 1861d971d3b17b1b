// The program's one pseudo-random source: a seeded 64-bit generator of its own, so that results
// do not depend on the C library's rand() and its range. Any thread; the state is guarded.
#pragma once

#include <cstdint>

// Restarts the sequence; the same seed gives the same numbers. The process starts seeded with a
// fixed value.
void SeedRandom(uint64_t seed);
// The next 64 random bits.
uint64_t NextRandom();
// A number drawn uniformly from [0, bound); 0 when bound is 0.
uint64_t RandomBelow(uint64_t bound);

// A buffer that the renderer reserves once and into which pictures decode one after another
// ("Texture Memory", "Light Map Block", one per picture worker). The renderer owns the bytes;
// a picture only places its pixels at the start and never frees them.
#pragma once

#include <cstdint>

struct TMemoryBlock {
  uint8_t* start = nullptr;
  int32_t size = 0;  // bytes
};

// TMemoryBlock: a renderer-owned buffer into which pictures decode ("Texture Memory" for the
// main thread, "Light Map Block", one block per picture worker). Pictures only place their
// pixels at a block's start; the renderer allocates and frees the bytes.
#pragma once

#include <cstdint>

struct TMemoryBlock {
  uint8_t* start = nullptr;
  int32_t size = 0;
};

// A block of the size, or null when the memory cannot be had (the caller decides what that means).
TMemoryBlock* AllocateMemoryBlock(int32_t size);
void FreeMemoryBlock(TMemoryBlock*& block);

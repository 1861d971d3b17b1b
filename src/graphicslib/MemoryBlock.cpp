/*
 * Pairs each TMemoryBlock with its own byte array, returning null rather than throwing when an
 * allocation fails.
 */
#include "graphicslib/MemoryBlock.h"

#include <cstddef>
#include <new>

TMemoryBlock* AllocateMemoryBlock(int32_t size) {
  if (size < 0) return nullptr;
  auto* block = new (std::nothrow) TMemoryBlock;
  if (!block) return nullptr;
  // Size 0 still allocates one byte, so a returned block never has a null start.
  block->start = new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1];
  if (!block->start) {
    delete block;
    return nullptr;
  }
  block->size = size;
  return block;
}

void FreeMemoryBlock(TMemoryBlock*& block) {
  if (!block) return;
  delete[] block->start;
  delete block;
  block = nullptr;
}

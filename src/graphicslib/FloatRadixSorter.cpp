/*
 * Sorts records by a float key without moving them: the result is a list of key offsets in
 * ascending key order, where record i's key lies i times the stride floats into the key array.
 * Prepare and Reallocate size two order lists, and ResetOrder fills the first with each record's
 * offset in memory order. Sort counts key bytes, then runs four byte passes that scatter from one
 * list into the other and swap them. The order is kept between sorts, so an unchanged ordering is
 * found in one pass and left alone.
 */
#include "graphicslib/FloatRadixSorter.h"

#include <cstring>
#include <new>
#include <utility>

#include "baselib/Log.h"

namespace {

// The bits are copied out rather than read through a cast pointer, giving the float's IEEE pattern
// for the byte passes.
inline uint32_t KeyBits(const float* keys, int32_t offset) {
  uint32_t bits;
  std::memcpy(&bits, keys + offset, sizeof bits);
  return bits;
}

}  // namespace

// True when the lists were rebuilt or the order reset; false for zero capacity or when nothing
// changed.
bool FloatRadixSorter::Prepare(uint32_t capacity, uint32_t count, int32_t stride) {
  if (capacity == 0) return false;
  if (m_capacity >= capacity && stride == m_stride) {
    if (count == m_count) return false;
    ResetOrder(count);
    return true;
  }
  // Raising a smaller request to the present size means Prepare never shrinks the lists.
  if (stride != m_stride && capacity < m_capacity) capacity = m_capacity;
  Reallocate(capacity, count, stride);
  return true;
}

void FloatRadixSorter::Reallocate(uint32_t capacity, uint32_t count, int32_t stride) {
  if (capacity == m_capacity && count == m_count && stride == m_stride) return;
  m_order.reset();
  m_spare.reset();
  m_stride = stride;
  m_capacity = capacity;
  m_count = 0;
  // More than about a billion records would make one list pass 4 GB; capacity 0 then marks the
  // sorter unusable, as after a failed allocation.
  if (uint64_t{capacity} * sizeof(int32_t) > UINT32_MAX) {
    KES_LOG_ERROR("Cannot sort %d records: the order list would exceed 4 GB", capacity);
    m_capacity = 0;
    return;
  }
  m_order.reset(new (std::nothrow) int32_t[capacity]);
  m_spare.reset(new (std::nothrow) int32_t[capacity]);
  if (!m_order || !m_spare) {
    KES_LOG_ERROR("Could not allocate the order lists for %d records", capacity);
    m_order.reset();
    m_spare.reset();
    m_capacity = 0;
    return;
  }
  ResetOrder(count);
}

void FloatRadixSorter::ResetOrder(uint32_t count) {
  if (!m_order) return;
  if (count > m_capacity) {
    KES_LOG_ERROR("Cannot order %d records with room for %d", count, m_capacity);
    count = m_capacity;
  }
  m_count = count;
  int32_t offset = 0;
  // Entries are offsets in floats, not indices: with stride 3, records 0, 1 and 2 get 0, 3 and 6.
  for (uint32_t i = 0; i < count; ++i, offset += m_stride) m_order[i] = offset;
}

bool FloatRadixSorter::Sort(const float* keys, uint32_t n) {
  if (n < 2) return true;
  if (!m_order) return false;  // no lists: nothing to sort into
  if (n > m_capacity) {
    KES_LOG_ERROR("Cannot sort %d records with room for %d", n, m_capacity);
    return false;
  }
  // A new record count throws away the previous order and starts again from memory order.
  if (n != m_count) ResetOrder(n);

  std::memset(m_histograms, 0, sizeof m_histograms);
  uint32_t* h0 = m_histograms[0];
  uint32_t* h1 = m_histograms[1];
  uint32_t* h2 = m_histograms[2];
  uint32_t* h3 = m_histograms[3];
  const int32_t stride = m_stride;

  // Count the bytes of every key in memory order and, in step, check whether the current order is
  // already sorted; from the first key smaller than its predecessor on, only the counting goes on.
  {
    // Counting walks memory order while the check walks the current order; both cover every record
    // once, since the order is a permutation of the offsets.
    const int32_t* order = m_order.get();
    bool unsorted = false;
    uint32_t k = 0;
    int32_t offset = 0;
    float previous = keys[order[0]];
    for (; k < n; ++k, offset += stride) {
      const uint32_t bits = KeyBits(keys, offset);
      ++h0[bits & 0xFF];
      ++h1[(bits >> 8) & 0xFF];
      ++h2[(bits >> 16) & 0xFF];
      ++h3[bits >> 24];
      const float current = keys[order[k]];
      if (current < previous) {
        unsorted = true;
        ++k;
        offset += stride;
        break;
      }
      previous = current;
    }
    if (!unsorted) return false;  // the order stands
    for (; k < n; ++k, offset += stride) {
      const uint32_t bits = KeyBits(keys, offset);
      ++h0[bits & 0xFF];
      ++h1[(bits >> 8) & 0xFF];
      ++h2[(bits >> 16) & 0xFF];
      ++h3[bits >> 24];
    }
  }

  uint32_t negativeCount = 0;
  for (int b = 128; b < 256; ++b) negativeCount += h3[b];

  const uint32_t firstBits = KeyBits(keys, 0);
  int32_t* offsets = m_offsets;
  for (int pass = 0; pass < 4; ++pass) {
    const uint32_t* h = m_histograms[pass];
    const int shift = pass * 8;
    const uint32_t firstByte = (firstBits >> shift) & 0xFF;
    // When every key has the first record's byte here, the pass would move nothing and is skipped.
    const bool allShareByte = h[firstByte] == n;
    const int32_t* order = m_order.get();
    int32_t* spare = m_spare.get();

    if (pass < 3) {
      if (allShareByte) continue;
      offsets[0] = 0;
      for (int b = 1; b < 256; ++b) offsets[b] = offsets[b - 1] + static_cast<int32_t>(h[b - 1]);
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t e = order[i];
        // Scattering in the current order keeps records with equal bytes in their previous order,
        // which carries the lower passes' sorting upward.
        spare[offsets[(KeyBits(keys, e) >> shift) & 0xFF]++] = e;
      }
      std::swap(m_order, m_spare);
      continue;
    }

    // The byte with the sign: negative keys first, most negative first, then the others.
    if (allShareByte) {
      if (firstByte >= 128) {  // all negative: the ascending bit order is the descending key order
        for (uint32_t i = 0; i < n; ++i) spare[i] = order[n - 1 - i];
        std::swap(m_order, m_spare);
      }
      continue;
    }
    // Positive buckets follow the negatives in ascending order. Negative buckets run from 255 down
    // to 128 starting at slot 0, and each offset is moved to its bucket's end, because a larger
    // low part means a more negative key. Example: -2.0 (top byte 192), -1.0 (191) and 1.0 (63)
    // give negativeCount 2, so -2.0 lands in slot 0, -1.0 in slot 1 and 1.0 in slot 2.
    offsets[0] = static_cast<int32_t>(negativeCount);
    for (int b = 1; b < 128; ++b) offsets[b] = offsets[b - 1] + static_cast<int32_t>(h[b - 1]);
    offsets[255] = 0;
    for (int b = 254; b >= 128; --b) offsets[b] = offsets[b + 1] + static_cast<int32_t>(h[b + 1]);
    for (int b = 128; b < 256; ++b) offsets[b] += static_cast<int32_t>(h[b]);
    for (uint32_t i = 0; i < n; ++i) {
      const int32_t e = order[i];
      const uint32_t b = KeyBits(keys, e) >> 24;
      if (b < 128)
        spare[offsets[b]++] = e;
      else
        spare[--offsets[b]] = e;
    }
    std::swap(m_order, m_spare);
  }
  return true;
}

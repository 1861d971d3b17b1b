// FloatRadixSorter: orders records by a 32-bit float key without moving them. It keeps an order list
// of the records' word offsets (record index x stride) and refines it with a least-significant-byte
// radix sort; the previous order survives between calls and is checked first (temporal coherence).
#pragma once

#include <cstdint>
#include <memory>

class FloatRadixSorter {
 public:
  FloatRadixSorter() = default;
  FloatRadixSorter(const FloatRadixSorter&) = delete;
  FloatRadixSorter& operator=(const FloatRadixSorter&) = delete;

  // Makes room for capacity records of stride words each and count records in the order. True when
  // the order was reset to the identity, false when the previous order stays (or capacity is 0).
  bool Prepare(uint32_t capacity, uint32_t count, int32_t stride);
  // Frees and reallocates both lists (nothing when all three values are unchanged); on success the
  // order is reset for the count. Lists larger than the 32-bit byte range are refused.
  void Reallocate(uint32_t capacity, uint32_t count, int32_t stride);
  // The identity order for count records.
  void ResetOrder(uint32_t count);

  // Sorts n keys; the key of order entry e is keys[e]. False when the previous order was already
  // sorted (nothing changed), true otherwise. Never allocates.
  bool Sort(const float* keys, uint32_t n);

  // The current order: word offsets of the records, smallest key first.
  const int32_t* GetOrder() const { return m_order.get(); }
  uint32_t GetCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }
  int32_t GetStride() const { return m_stride; }

 private:
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  int32_t m_stride = 0;
  std::unique_ptr<int32_t[]> m_order;
  std::unique_ptr<int32_t[]> m_spare;
  uint32_t m_histograms[4][256] = {};
  int32_t m_offsets[256] = {};
};

// Character scaling in single precision, as the sizes have always been computed.
#include "ruvarero/walking/CharacterScaleTable.h"

#include <algorithm>

void CharacterScaleTable::Build(const std::vector<TWayPoint>& nodes, const std::vector<int>& wayPoints) {
  m_entries.clear();
  for (int index : wayPoints) {
    // Indices outside the node table are skipped rather than read.
    if (index < 0 || static_cast<size_t>(index) >= nodes.size()) continue;
    const TWayPoint& w = nodes[static_cast<size_t>(index)];
    // A size of -1 marks a way point without a size; it adds no entry.
    if (w.size == -1) continue;
    m_entries.push_back(TScaleEntry{w.position.y, static_cast<int16_t>(w.size)});
  }
  // The stable sort keeps entries of equal y in way-point order, so the pair GetScale picks among
  // them is fixed.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const TScaleEntry& a, const TScaleEntry& b) { return a.y < b.y; });
}

float CharacterScaleTable::GetScale(int y) const {
  const size_t n = m_entries.size();
  if (n == 0) return 100.0f;
  if (n == 1) return static_cast<float>(m_entries[0].scale);
  size_t i = 0;
  while (i < n && m_entries[i].y < y) ++i;
  // Below the first entry the first pair is used, above the last the last pair. Example: entries
  // (100, 50) and (200, 100); y=150 gives 75, y=300 gives 150.
  size_t first = 0;
  if (i == n) first = n - 2;
  else if (i > 0) first = i - 1;
  const TScaleEntry& a = m_entries[first];
  const TScaleEntry& b = m_entries[first + 1];
  int64_t d = static_cast<int64_t>(b.y) - a.y;
  // Two entries at one y would divide by zero; with d=1 the scale then changes by the full
  // difference per pixel.
  if (d == 0) d = 1;
  const float offset = static_cast<float>(static_cast<int64_t>(y) - a.y);
  return static_cast<float>(a.scale) + offset / static_cast<float>(d) * static_cast<float>(b.scale - a.scale);
}

float LinearInterpolate(float t, float b, float c) { return b + t * (c - b); }

float ComputeCharacterSize(bool scaleOn, int scaleFactor, const CharacterScaleTable& table, int y) {
  if (!scaleOn) return 100.0f;
  float size = table.GetScale(y);
  if (scaleFactor != 100) size = static_cast<float>(scaleFactor) * size / 100.0f;
  return size;
}

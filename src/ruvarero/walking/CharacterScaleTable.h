// The scaling table of a character: (y, scale percent) entries from the sizes of the way points,
// sorted by y. A character's size at any y is interpolated (and extrapolated) along the table.
#pragma once

#include <cstdint>
#include <vector>

#include "ruvarero/walking/WaySystem.h"

struct TScaleEntry {
  int32_t y = 0;
  int16_t scale = 0;
};

class CharacterScaleTable {
 public:
  // Rebuilds the table from the way points (indices into nodes) that carry a size.
  void Build(const std::vector<TWayPoint>& nodes, const std::vector<int>& wayPoints);
  // Scale in percent at a vertical position: 100 without entries, the one entry's scale with one,
  // else the line through the pair around y (the outer pair beyond the ends), not clamped.
  float GetScale(int y) const;
  const std::vector<TScaleEntry>& GetEntries() const { return m_entries; }

 private:
  std::vector<TScaleEntry> m_entries;
};

// b + t (c - b).
float LinearInterpolate(float t, float b, float c);

// CharacterSize from the scaling switch, the scale factor in percent and the table at y: 100 with
// scaling off (the factor then does not apply), else the table value times factor / 100.
float ComputeCharacterSize(bool scaleOn, int scaleFactor, const CharacterScaleTable& table, int y);

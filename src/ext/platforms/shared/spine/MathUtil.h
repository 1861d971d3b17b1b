// Angle conversions of the runtime (single precision, as the skeleton files assume).
#pragma once

namespace spine {

constexpr float kDegRad = 0.017453292f;
constexpr float kRadDeg = 57.295776f;

}  // namespace spine

/*
 * Computes eased progress for the numbered easing kinds and steps a Tween through its duration. A
 * kind splits into a family (kind / 3) and a variant (kind % 3: In, Out, InOut). EaseIn holds one
 * formula per family. EaseOut mirrors EaseIn, except Bounce, whose formula is already the Out
 * curve. InOut runs In on the first half and Out on the second. Tween::Update clamps the elapsed
 * time, feeds elapsed / duration to the stored easing callable and restarts looping tweens.
 */
#include "kscommon/Tween.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kPi = 3.141592653589793;

// b(t) of the bounce family: four parabolas of shrinking height.
double BounceOut(double t) {
  // Worked example, t = 0.5: the second branch gives t = 0.5 − 0.5455 = −0.0455 and 7.5625 ·
  // 0.00207 + 0.75 = 0.765625. At t = 1 the last branch gives exactly 1.
  if (t < 1.0 / 2.75) return 7.5625 * t * t;
  if (t < 2.0 / 2.75) {
    t -= 1.5 / 2.75;
    return 7.5625 * t * t + 0.75;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return 7.5625 * t * t + 0.9375;
  }
  t -= 2.625 / 2.75;
  return 7.5625 * t * t + 0.984375;
}

double EaseIn(TEasingFamily family, double x) {
  switch (family) {
    case kEaseBack: return x * x * (2.70158 * x - 1.70158);
    case kEaseBounce: return 1.0 - BounceOut(1.0 - x);
    case kEaseCirc: return 1.0 - std::sqrt(1.0 - x * x);
    case kEaseCubic: return x * x * x;
    case kEaseElastic: return -(std::pow(2.0, 10.0 * (x - 1.0)) * std::sin((x - 1.0 - 0.075) * 2.0 * kPi / 0.3));
    case kEaseQuad: return x * x;
    case kEaseQuart: return x * x * x * x;
    case kEaseQuint: return x * x * x * x * x;
    case kEaseSine: return 1.0 - std::cos(x * kPi / 2.0);
    default: return x;  // Linear
  }
}

double EaseOut(TEasingFamily family, double x) {
  if (family == kEaseBounce) return BounceOut(x);
  return 1.0 - EaseIn(family, 1.0 - x);
}

}  // namespace

double EaseValue(int kind, double x) {
  if (kind < 0 || kind >= kEasingKindCount) kind = kEaseLinearInOut;
  // Example: kind 17 is family 5 (Linear) with variant 2 (InOut), the default kind.
  const TEasingFamily family = static_cast<TEasingFamily>(kind / 3);  // 0 to 10 after the check
  const int variant = kind % 3;
  // None stays at 0 and jumps to 1 only when progress is exactly 1.
  if (family == kEaseNone) return x == 1.0 ? 1.0 : 0.0;
  if (family == kEaseLinear) return x;
  switch (variant) {
    case 0: return EaseIn(family, x);
    case 1: return EaseOut(family, x);
    // Example, Quad at x = 0.25: 0.5 · EaseIn(0.5) = 0.125. At x = 0.5 both halves meet at 0.5.
    default: return x < 0.5 ? 0.5 * EaseIn(family, 2.0 * x) : 0.5 * EaseOut(family, 2.0 * x - 1.0) + 0.5;
  }
}

TEasingFunction GetEasingFunction(int kind) {
  if (kind < 0 || kind >= kEasingKindCount) kind = kEaseLinearInOut;
  return [kind](double x) { return EaseValue(kind, x); };
}

TEasingFunction GetLinearEasing() {
  return [](double x) { return x; };
}

Tween::Tween(double startValue, double endValue, double duration, bool loop, bool pingPong, TEasingFunction easing)
    : m_duration(duration > 0.0 ? duration : 1.0),
      m_start(startValue),
      m_end(endValue),
      m_value(startValue),
      m_loop(loop),
      m_pingPong(pingPong),
      m_easing(easing ? std::move(easing) : GetLinearEasing()) {}

void Tween::Update(float step) {
  // Comparing the step with the remaining time keeps elapsed from passing the duration. Example:
  // duration 100, elapsed 90 and step 20 set elapsed to 100, so progress is exactly 1.
  if (step < m_duration - m_elapsed)
    m_elapsed += step;
  else
    m_elapsed = m_duration;
  m_value = m_start + (m_end - m_start) * m_easing(m_elapsed / m_duration);
  // The value is set before the reset, so the last update of a pass reports the end value.
  // Swapping the ends makes the next pass run backwards.
  if (m_elapsed >= m_duration && m_loop) {
    if (m_pingPong) std::swap(m_start, m_end);
    m_elapsed = 0.0;
  }
}

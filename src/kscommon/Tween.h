// Tween: one number moving from a start value to an end value over a duration in milliseconds,
// shaped by an easing function, optionally looping and ping-ponging. The game control steps the
// tweens of object fields and of script variables every frame; the GUI toolkit uses the same
// module. Easing kinds are numbered as the scripts' "ease" constants (0 Back In ... 32 Sine InOut).
#pragma once

#include <functional>

// Maps progress 0..1 to eased progress; copied with the tween that holds it.
using TEasingFunction = std::function<double(double)>;

// Easing families in the order of their constants; within a family In, Out, InOut.
enum TEasingFamily : int {
  kEaseBack = 0,
  kEaseBounce,
  kEaseCirc,
  kEaseCubic,
  kEaseElastic,
  kEaseLinear,
  kEaseNone,
  kEaseQuad,
  kEaseQuart,
  kEaseQuint,
  kEaseSine,
};
inline constexpr int kEasingFamilyCount = 11;
inline constexpr int kEasingKindCount = kEasingFamilyCount * 3;  // constants 0 to 32
inline constexpr int kEaseLinearInOut = kEaseLinear * 3 + 2;    // the kind when none is given

// The eased progress of one kind at x (double precision throughout). A kind outside 0..32 eases
// as Linear InOut.
double EaseValue(int kind, double x);
// A callable for one kind; a kind outside 0..32 gives Linear InOut.
TEasingFunction GetEasingFunction(int kind);
// The identity (Linear), as the action parts that move objects use it.
TEasingFunction GetLinearEasing();

class Tween {
 public:
  // A duration of 0 or less is stored as 1 ms. Without an easing function the tween is linear.
  Tween(double startValue, double endValue, double duration, bool loop, bool pingPong, TEasingFunction easing);

  // Advances by step milliseconds (never past the duration) and sets the current value; at the
  // end a looping tween starts again (with ping-pong from the end back to the start).
  void Update(float step);
  // The elapsed time has reached the duration (a looping tween is reset by the same update).
  bool IsFinished() const { return m_elapsed >= m_duration; }

  double GetValue() const { return m_value; }
  double GetStartValue() const { return m_start; }
  double GetEndValue() const { return m_end; }
  double GetElapsed() const { return m_elapsed; }
  double GetDuration() const { return m_duration; }
  bool IsLooping() const { return m_loop; }
  bool IsPingPong() const { return m_pingPong; }

 private:
  double m_elapsed = 0.0;
  double m_duration = 1.0;
  double m_start = 0.0;
  double m_end = 0.0;
  double m_value = 0.0;
  bool m_loop = false;
  bool m_pingPong = false;
  TEasingFunction m_easing;
};

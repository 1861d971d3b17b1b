// ObjectTween: a running tween of one object field, x and y moved by two tweens. Action parts and
// script commands build the records and hand a copy to the game control, which steps it every
// frame with ObjectTween::Step.
#pragma once

#include "datastruct/KesObjRef.h"
#include "kscommon/Tween.h"

struct ObjectTween {
  Tween x;
  Tween y;
  TKesObjRef object;
  TFieldId field = -1;

  ObjectTween(const Tween& xTween, const Tween& yTween, const TKesObjRef& target, TFieldId fieldId)
      : x(xTween), y(yTween), object(target), field(fieldId) {}

  // Steps both tweens by the milliseconds since the previous frame and writes the field (notified
  // when it changes): an int field gets x truncated, a float field x, a point field (x, y)
  // truncated. False when the record has ended: a field of another type ends it at once, and it
  // ends after the write in which both tweens finished.
  bool Step(float milliseconds);
};

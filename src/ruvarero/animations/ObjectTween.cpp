/*
 * Advances one object-field tween by a frame and reports whether it should keep running.
 */
#include "ruvarero/animations/ObjectTween.h"

#include "datastruct/TypeGroup.h"
#include "ruvarero/walking/PolygonGeometry.h"

bool ObjectTween::Step(float milliseconds) {
  x.Update(milliseconds);
  y.Update(milliseconds);
  switch (object.GetFieldType(field)) {
    case t_int:
      object.SetInt(field, TruncToInt(x.GetValue()), TWriteMode::kNotifyOnChange);
      break;
    case t_float:
      object.SetFloat(field, static_cast<float>(x.GetValue()), TWriteMode::kNotifyOnChange);
      break;
    case t_point:
      object.SetPoint(field, TPoint{TruncToInt(x.GetValue()), TruncToInt(y.GetValue())}, TWriteMode::kNotifyOnChange);
      break;
    default:
      return false;
  }
  // Both tweens advance even for int and float fields, which ignore y, so an unfinished y keeps
  // such a record running.
  return !(x.IsFinished() && y.IsFinished());
}

// THAnimation: the running animation that listens to its active-animation object. A script or an
// action part that switches AnimationActive on restarts it; AnimationFirstFrame and
// AnimationLastFrame are kept within the frames. Every running animation is one, except the
// entries that PreloadAnimation makes.
#pragma once

#include "datastruct/DataGroup.h"
#include "ruvarero/animations/AnimationGame.h"

class THAnimation : public TGAnimation, public TEventHandlerInterface {
 public:
  // Registers on the active-animation object (kEventFieldChanged); the destructor unregisters first.
  THAnimation(const TKesObjRef& activeObject, const TKesObjRef& animation);
  ~THAnimation() override;
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
};

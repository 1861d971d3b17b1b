// TGParticleSystem and TGParticleEmitter: particle systems loaded from the game data. A particle
// container object (table ParticleContainers) gives the camera, the zoom, the lead time and the
// list of its emitters (table Particles); each emitter object gives the settings of one
// TParticleEmitter and the path of its texture. The scene and object owners of the world hold one
// TGParticleSystem each: SetViewSize, Load it from the container (a view size given before the load
// places the lead time's particles), RunDueSteps every frame, set the camera offset and hand it to
// TGraphicsInterface::DrawParticleSystem, Clear it when the scene is left.
#pragma once

#include "datastruct/KesObjRef.h"
#include "graphicslib/ParticleSystem.h"

class TGParticleEmitter : public TParticleEmitter {
 public:
  ~TGParticleEmitter() override;
  // Copies the settings of a Particles object, sets the emitter up and runs one step plus the
  // owner container's lead time in steps. False for an invalid object (the emitter keeps its
  // constructor values and emits nothing).
  bool Load(const TKesObjRef& particle);
};

class TGParticleSystem : public TParticleSystem {
 public:
  ~TGParticleSystem() override;
  // Clears the system and builds it from a ParticleContainers object: one emitter and one
  // untrimmed texture picture per linked Particles object, in stored order. False (system empty,
  // nothing logged) for an invalid object.
  bool Load(const TKesObjRef& container);
};

/*
 * Builds particle emitters and particle systems from game data objects. TGParticleSystem::Load
 * clears the system and reads the container's camera Z and zoom. For each linked particle object
 * it then makes a TGParticleEmitter, loads it, reads its texture picture when a path is given, and
 * hands both to AddEmitter. TGParticleEmitter::Load copies checked fields into the emitter
 * settings and sets up a point or box emitter along a turned axis. It then sizes the particle
 * store, reads the sample curves and runs enough steps to cover the container's lead time.
 */
#include "graphicslib/GParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphicslib/PictureIO.h"
#include "kstables/GameIds.h"

namespace {

using G = TGameXML;

// Radians per degree; a stored 90 becomes about 1.5708.
constexpr float kDegrees = 3.1415927f / 180.0f;

// The data stores angles as whole degrees, so a stored 45 gives about 0.785 radians.
float Radians(const TKesObjRef& object, TFieldId field) { return static_cast<float>(object.GetInt(field)) * kDegrees; }

// (0, 1, 0) or another vector turned about X by ax, then about Z by az (radians).
TVector3 TurnXThenZ(TVector3 v, float ax, float az) {
  // Turn about X: y and z mix, x stays. For (0, 1, 0) with ax of 90 degrees this gives (0, 0, -1).
  v = {v.x, v.y * std::cos(ax) + v.z * std::sin(ax), v.z * std::cos(ax) - v.y * std::sin(ax)};
  // Turn about Z: x and y mix, z stays. For (0, 1, 0) with az of 90 degrees this gives (-1, 0, 0).
  return {v.x * std::cos(az) - v.y * std::sin(az), v.x * std::sin(az) + v.y * std::cos(az), v.z};
}

// A curve of exactly 100 samples, else the fallback value throughout.
void ReadCurve(const TKesObjRef& object, TFieldId field, float (&curve)[kParticleCurveSize], float fallback) {
  TFloatVector values;
  // Both the returned count and the vector's size must equal kParticleCurveSize. An empty list or
  // one sample short fills the whole curve with the fallback.
  if (object.GetFloatList(field, values) == kParticleCurveSize && values.size() == kParticleCurveSize)
    std::copy(values.begin(), values.end(), curve);
  else
    std::fill(std::begin(curve), std::end(curve), fallback);
}

}  // namespace

TGParticleEmitter::~TGParticleEmitter() = default;

bool TGParticleEmitter::Load(const TKesObjRef& particle) {
  // An invalid object returns before any setting is touched.
  if (particle.IsInvalid()) return false;
  TParticleSettings& s = Settings();
  const int material = particle.GetInt(G::ParticleMaterialMode);
  // Only modes 0 to 2 are taken; any other stored value keeps the mode the settings already hold.
  if (material >= 0 && material <= 2) s.materialMode = material;
  // A grid needs at least one column and one row (tiles divide positions and texture coordinates).
  const int tilesX = particle.GetInt(G::ParticleTilesX), tilesY = particle.GetInt(G::ParticleTilesY);
  if (tilesX >= 1) s.tilesX = tilesX;
  if (tilesY >= 1) s.tilesY = tilesY;
  // The type starts as the emitter's current one and is replaced only by a stored value from 0 to
  // 3.
  int type = GetParticleType();
  const int storedType = particle.GetInt(G::ParticleType);
  if (storedType >= 0 && storedType <= 3) type = storedType;

  const float x = static_cast<float>(particle.GetInt(G::ParticlePosX));
  const float y = static_cast<float>(particle.GetInt(G::ParticlePosY));
  // The emission axis is the up vector (0, 1, 0) turned by the stored X then Z rotations.
  const TVector3 axis = TurnXThenZ({0.0f, 1.0f, 0.0f}, Radians(particle, G::ParticleRotationX),
                                   Radians(particle, G::ParticleRotationZ));
  const float spreadX = Radians(particle, G::ParticlePhiX), spreadY = Radians(particle, G::ParticlePhiY);
  const int kind = particle.GetInt(G::ParticleEmitterType);
  // Emitter kind 1 is a point and 2 is a box; any other kind leaves the emitter's shape as it was.
  if (kind == 1) {
    SetPointEmitter({x, y, 0.0f}, axis, spreadX, spreadY);
  } else if (kind == 2) {
    // Half extents centre the box on (x, y) and on 0 in Z. A size X of 100 at x 50 spans 0 to 100.
    const float hx = static_cast<float>(particle.GetInt(G::ParticleEmitterSizeX)) * 0.5f;
    const float hy = static_cast<float>(particle.GetInt(G::ParticleEmitterSizeY)) * 0.5f;
    const float hz = static_cast<float>(particle.GetInt(G::ParticleEmitterSizeZ)) * 0.5f;
    SetBoxEmitter({x - hx, y - hy, -hz}, {x + hx, y + hy, hz}, axis, spreadX, spreadY);
  }

  // The capacity is set together with the checked type.
  SetCapacity(particle.GetInt(G::ParticleMaxParticles), type);

  s.emissionRate = particle.GetFloat(G::ParticlePerTime);
  s.minSize = particle.GetFloat(G::ParticleMinSize);
  s.maxSize = particle.GetFloat(G::ParticleMaxSize);
  s.minSpeed = particle.GetFloat(G::ParticleMinVelocity);
  s.maxSpeed = particle.GetFloat(G::ParticleMaxVelocity);
  s.minLife = particle.GetInt(G::ParticleMinLife);
  s.maxLife = particle.GetInt(G::ParticleMaxLife);
  // Colours keep the stored integer's bits and are read as unsigned values.
  s.minColour = static_cast<uint32_t>(particle.GetInt(G::ParticleMinColor));
  s.maxColour = static_cast<uint32_t>(particle.GetInt(G::ParticleMaxColor));
  s.activeStages = particle.GetInt(G::ParticleActiveStages);
  // Stage k reads its colour and its curve from the k-th field of these tables.
  static const TFieldId kStageColours[4] = {G::ParticleBlendColor0, G::ParticleBlendColor1, G::ParticleBlendColor2,
                                            G::ParticleBlendColor3};
  static const TFieldId kStageCurves[4] = {G::ParticleBlendColorCurve0, G::ParticleBlendColorCurve1,
                                           G::ParticleBlendColorCurve2, G::ParticleBlendColorCurve3};
  for (int k = 0; k < 4; ++k) s.stageColours[k] = static_cast<uint32_t>(particle.GetInt(kStageColours[k]));
  // Stage curves fall back to 0 throughout; the size and tile curves below fall back to 1.
  for (int k = 0; k < 4; ++k) ReadCurve(particle, kStageCurves[k], s.stageCurves[k], 0.0f);

  const int forceType = particle.GetInt(G::ParticleForceType);
  // As with the material mode, only force types 0 to 2 replace the current one.
  if (forceType >= 0 && forceType <= 2) s.forceType = forceType;
  s.forceStrength = particle.GetFloat(G::ParticleForceStrength);
  s.forceRotationX = Radians(particle, G::ParticleForceRotationX);
  s.forceRotationZ = Radians(particle, G::ParticleForceRotationZ);
  // Called after both force rotations are stored.
  UpdateForceVector();
  s.forcePosition = {particle.GetFloat(G::ParticleForceXPos), particle.GetFloat(G::ParticleForceYPos),
                     particle.GetFloat(G::ParticleForceZPos)};
  s.forceBlend = particle.GetFloat(G::ParticleForceBlend);

  ReadCurve(particle, G::ParticleBlendSizeCurve, s.sizeCurve, 1.0f);
  s.maxTile = particle.GetInt(G::ParticleBlendMaxTile);
  ReadCurve(particle, G::ParticleBlendTilesCurve, s.tilesCurve, 1.0f);

  // The effect starts already running: one step and the container's lead time in steps.
  Update();
  const int leadSeconds = particle.GetParent().GetInt(G::ParticleContainerLeadTime);
  // Computed in 64 bits, so a large lead time cannot overflow. For a step of 20 ms, 2 seconds give
  // 100 steps; zero or negative seconds give none.
  const int64_t leadSteps = leadSeconds > 0 ? static_cast<int64_t>(leadSeconds) * 1000 / kParticleStepMs : 0;
  for (int64_t i = 0; i < leadSteps; ++i) Update();
  return true;
}

TGParticleSystem::~TGParticleSystem() = default;

bool TGParticleSystem::Load(const TKesObjRef& container) {
  // Clearing comes first, so an invalid container leaves the system empty.
  Clear();
  if (container.IsInvalid()) return false;
  SetCameraZ(container.GetFloat(G::ParticleContainerCameraZPosition));
  SetZoom(container.GetFloat(G::ParticleContainerCameraZoom));
  TObjectVector list;
  // Emitters are added in the stored order of the links.
  container.GetLinks(G::ParticleContainerParticles, 0, list);
  for (TKestruneObject* object : list) {
    const TKesObjRef particle(object);
    auto emitter = std::make_unique<TGParticleEmitter>();
    // With the view size already given, the lead time's particles start in their places rather
    // than at the world's origin.
    emitter->SetUnitsPerPixel(GetUnitsPerPixel());
    // The result is not checked: an invalid particle object still adds an emitter with its
    // constructor values.
    emitter->Load(particle);
    auto picture = std::make_unique<TPictureIO>();
    // An emitter without a texture (streaks, plain colour) has no file to read.
    const std::filesystem::path texture = particle.GetPath(G::ParticleTexture);
    // With an empty path the picture stays unloaded but is still added beside its emitter.
    if (!texture.empty()) picture->LoadUntrimmed(texture);
    AddEmitter(std::move(emitter), std::move(picture));
  }
  // The object list is released once every emitter has been built.
  ReleaseObjectVector(list);
  return true;
}

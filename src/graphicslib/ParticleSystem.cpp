/*
 * Runs particle emitters in fixed steps, all drawing from one process-wide linear congruential
 * random source that every SetCapacity call reseeds. An emitter keeps two parallel arrays: render
 * records, whose stride depends on the particle type, and motion records. Update moves, pushes,
 * ages and recolours each live particle, removes dead ones by moving the last record into their
 * slot, emits new particles, and depth-sorts for material mode 0. SetCapacity must run before
 * particles can exist, a Set*Emitter call before emission has an orientation, and
 * UpdateForceVector after any change to the force strength or rotations. A system holds emitters
 * and pictures in two vectors with matching indices and passes its scale and units per pixel down
 * to the emitters.
 */
#include "graphicslib/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>

#include "baselib/Log.h"
#include "graphicslib/PictureIO.h"

namespace {

// The single seed shared by every emitter, so reseeding for one emitter restarts the sequence for
// all of them.
uint32_t g_particleSeed = 0;
uint32_t g_particleSeedOverride = 0;  // 0: emitters seed from the clock

// Words per render record for each particle type; an out-of-range type gets 5, the same as type 0.
int RenderStrideOf(int type) {
  static const int kStrides[4] = {5, 7, 8, 10};
  return type >= 0 && type < 4 ? kStrides[type] : 5;
}

// A float to int the way a C cast truncates, with values beyond the int range (or NaN) held at
// the range's ends instead of being undefined.
int TruncToInt(float v) {
  // The negated test is also true for NaN, which gives 0; anything at or below -2^31 gives
  // INT32_MIN. In range it truncates towards zero: 3.9 gives 3 and -3.9 gives -3.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int>(v);
}

// Type-3 tiles at tile position p (0 the first tile, mf the last): the blend towards the next
// tile as a byte repeated four times, the first and the next tile's column and row.
void SetBlendedTiles(float* r, float p, float mf, int tilesX) {
  // Example: p 2.5, mf 5, tilesX 3 gives a 2 and blend 127 (0x7F7F7F7F), first tile at column 2
  // row 0, next tile 3 at column 0 row 1. At p = mf the next tile stays a, so it never points past
  // the last tile.
  const int a = TruncToInt(p);
  const uint32_t tileBlend = static_cast<uint32_t>(TruncToInt((p - static_cast<float>(a)) * 255.0f)) & 0xFF;
  SetParticleWord(r + 5, tileBlend * 0x01010101u);
  const int next = mf > static_cast<float>(a) ? a + 1 : a;
  r[6] = static_cast<float>(a % tilesX);
  r[7] = static_cast<float>(a / tilesX);
  r[8] = static_cast<float>(next % tilesX);
  r[9] = static_cast<float>(next / tilesX);
}

// Motion record words.
enum { kVelX = 0, kVelY = 1, kVelZ = 2, kRemaining = 3, kTotal = 4, kBaseColour = 5, kBaseSize = 6 };

}  // namespace

// Keeps seed bits 10 to 25, so a draw is always 0 to 65535.
int NextParticleRandom() {
  g_particleSeed = g_particleSeed * 214013u + 2531011u;
  return static_cast<int>((g_particleSeed >> 10) & 0xFFFF);
}

// The 64-bit product keeps large n from overflowing. Example: draw 32768 with n 10 gives 5.
int ParticleRandomBelow(int n) {
  const int64_t draw = NextParticleRandom();
  return static_cast<int>((draw * n) >> 16);
}

// With x = 1 this gives a value in [0, 1) in steps of 1/65536.
float ParticleRandomFloat(float x) { return static_cast<float>(NextParticleRandom()) * x / 65536.0f; }

void SeedParticleRandom() {
  // A nonzero override wins. The clock counts in seconds, so two resets within the same second
  // restart the same sequence.
  g_particleSeed = g_particleSeedOverride != 0 ? g_particleSeedOverride : static_cast<uint32_t>(std::time(nullptr));
}
void SetParticleSeedOverride(uint32_t seed) { g_particleSeedOverride = seed; }
void SetParticleRandomSeed(uint32_t seed) { g_particleSeed = seed; }
uint32_t GetParticleRandomSeed() { return g_particleSeed; }

// The size curve defaults to 1 everywhere, so sizes equal the base size until a curve is loaded;
// the other curves default to 0.
TParticleSettings::TParticleSettings() { std::fill(std::begin(sizeCurve), std::end(sizeCurve), 1.0f); }

// ---- TParticleEmitter ----

TParticleEmitter::TParticleEmitter() = default;
TParticleEmitter::~TParticleEmitter() = default;

// When capacity is 0 or less, or either allocation fails, both arrays end up null and the capacity
// stays at the 0 that FreeParticles set, so the emitter never emits.
void TParticleEmitter::SetCapacity(int capacity, int particleType) {
  FreeParticles();
  m_particleType = particleType >= 0 && particleType <= 3 ? particleType : 0;
  m_renderStride = RenderStrideOf(m_particleType);
  m_carry = 0.0f;
  if (capacity > kMaxParticleCapacity) {
    KES_LOG_WARNING("Particle emitter: capacity %d cut to %d particles", capacity, kMaxParticleCapacity);
    capacity = kMaxParticleCapacity;
  }
  if (capacity > 0) {
    const size_t n = static_cast<size_t>(capacity);
    m_render.reset(new (std::nothrow) float[n * static_cast<size_t>(m_renderStride)]);
    m_motion.reset(new (std::nothrow) float[n * kParticleMotionStride]);
    if (m_render && m_motion) {
      m_capacity = capacity;
    } else {
      KES_LOG_ERROR("Particle emitter: no memory for %d particles", capacity);
      m_render.reset();
      m_motion.reset();
    }
  }
  m_count = 0;
  SeedParticleRandom();
}

void TParticleEmitter::FreeParticles() {
  m_render.reset();
  m_motion.reset();
  m_capacity = 0;
  m_count = 0;
}

// The position is kept as given. Emit scales it by the current units per pixel and negates y at
// every spawn.
void TParticleEmitter::SetPointEmitter(const TVector3& position, const TVector3& axis, float spreadX, float spreadY) {
  m_point = position;
  m_axis = axis;
  m_spreadX = spreadX;
  m_spreadY = spreadY;
  BuildOrientation(axis);
  m_emitterKind = 1;
}

void TParticleEmitter::SetBoxEmitter(const TVector3& a, const TVector3& b, const TVector3& axis, float spreadX,
                                     float spreadY) {
  m_boxExtent = b - a;
  m_boxMin = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  m_boxMax = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  m_axis = axis;
  m_spreadX = spreadX;
  m_spreadY = spreadY;
  BuildOrientation(axis);
  // Kind 2 makes Emit pick a random point in the box.
  m_emitterKind = 2;
}

// Example: axis (0, 0, 1) has rho 0, so A stays the identity, and t 0 gives angle 0, so the
// orientation is the identity. A zero axis gives the identity too.
void TParticleEmitter::BuildOrientation(const TVector3& axis) {
  // A: about Y, bringing the axis into the Y-Z plane; B: about X, bringing it onto +Z. The
  // orientation is the transpose of B x A, carrying +Z onto the axis.
  TMatrix3 a = TMatrix3::Identity();
  const float rho = std::sqrt(axis.x * axis.x + axis.z * axis.z);
  if (rho != 0.0f) {
    float angle = std::acos(std::clamp(axis.z / rho, -1.0f, 1.0f));
    // A zero or NaN x also takes the negative angle.
    if (!(axis.x > 0.0f)) angle = -angle;
    const float c = std::cos(angle), s = std::sin(angle);
    a.m[0] = c, a.m[1] = 0, a.m[2] = -s;
    a.m[3] = 0, a.m[4] = 1, a.m[5] = 0;
    a.m[6] = s, a.m[7] = 0, a.m[8] = c;
  }
  TVector3 turned = axis;
  turned.Transform(a);
  const float t = turned.y, u = turned.z;
  const float len = std::sqrt(t * t + u * u);
  float angle = len != 0.0f ? std::acos(std::clamp(u / len, -1.0f, 1.0f)) : 0.0f;
  if (t > 0.0f) angle = -angle;
  const float c = std::cos(angle), s = std::sin(angle);
  TMatrix3 b = TMatrix3::Identity();
  b.m[4] = c, b.m[5] = s;
  b.m[7] = -s, b.m[8] = c;
  m_orientation = b * a;
  m_orientation.Transpose();
}

// Update reads only forceVector, so this must be called after any change to the strength or
// rotations. Example: rotations 0 and strength 2 give (0, -2, 0).
void TParticleEmitter::UpdateForceVector() {
  TVector3 f(0.0f, -1.0f, 0.0f);
  // Turns as the emission axis does: about X, then about Z.
  const float ax = m_settings.forceRotationX, az = m_settings.forceRotationZ;
  f = {f.x, f.y * std::cos(ax) + f.z * std::sin(ax), f.z * std::cos(ax) - f.y * std::sin(ax)};
  f = {f.x * std::cos(az) - f.y * std::sin(az), f.x * std::sin(az) + f.y * std::cos(az), f.z};
  m_settings.forceVector = f * m_settings.forceStrength;
}

// Counts tiles in 64 bits and treats a count of 0 or less as 1. Example: 4 x 2 tiles gives last 7;
// maxTile -1 or 9 gives 7, and maxTile 3 gives 3.
int TParticleEmitter::MaxTile() const {
  const int64_t tiles = static_cast<int64_t>(std::max(m_settings.tilesX, 1)) * std::max(m_settings.tilesY, 1);
  const int last = static_cast<int>(std::min<int64_t>(tiles - 1, INT32_MAX - 1));
  return m_settings.maxTile == -1 || m_settings.maxTile > last ? last : m_settings.maxTile;
}

// Folds the stages in order, each blending its colour into the running colour by its curve sample
// at index. More than 4 stages are cut to 4, and 0 or fewer leave the base colour.
uint32_t TParticleEmitter::StageColour(uint32_t colour, int index) const {
  const int stages = std::min(m_settings.activeStages, 4);
  for (int j = 0; j < stages; ++j)
    colour = BlendColor(m_settings.stageColours[j], colour, m_settings.stageCurves[j][index]);
  return colour;
}

bool TParticleEmitter::Update() {
  const int maxTile = MaxTile();
  const float mf = static_cast<float>(maxTile);
  const int tilesX = std::max(m_settings.tilesX, 1);
  const int rs = m_renderStride;
  const float blend = m_settings.forceBlend, keep = 1.0f - blend;
  const TVector3& force = m_settings.forceVector;
  const TVector3& centre = m_settings.forcePosition;

  for (int i = 0; i < m_count;) {
    float* r = m_render.get() + static_cast<size_t>(i) * rs;
    float* m = m_motion.get() + static_cast<size_t>(i) * kParticleMotionStride;
    // Type 2 saves the position before the move, so the record keeps the position of the previous
    // step.
    if (m_particleType == 2) {
      r[5] = r[0];
      r[6] = r[1];
      r[7] = r[2];
    }
    // The position moves by the old velocity; the velocity changed below first applies in the next
    // step.
    r[0] += m[kVelX];
    r[1] += m[kVelY];
    r[2] += m[kVelZ];

    TVector3 v(m[kVelX], m[kVelY], m[kVelZ]);
    switch (m_settings.forceType) {
      case 0:
        // The velocity converges on the force vector itself. With blend 0.999 it keeps 99.9% of
        // the old velocity each step.
        v = v * blend + force * keep;
        break;
      case 1: {
        const float d = (TVector3(r[0], r[1], r[2]) - centre).Length();
        // At the force position itself there is no direction to divide by: no force.
        v = d != 0.0f ? v * blend + force * (keep / d) : v * blend;
        break;
      }
      case 2: {
        const TVector3 e = TVector3(r[0], r[1], r[2]) - centre;
        const float l = std::max(e.Length(), 0.1f);
        // The unit direction is scaled by keep x strength / distance, so the push weakens with
        // distance. The 0.1 floor caps it at 10 x keep x strength next to the centre. This case
        // uses forceStrength, not forceVector.
        v = v * blend + e * (keep / l * m_settings.forceStrength / l);
        break;
      }
      default:
        break;
    }
    m[kVelX] = v.x;
    m[kVelY] = v.y;
    m[kVelZ] = v.z;

    // Remaining is counted down before the index is taken, so for a total of 10 the first step
    // gives index 9 and the last (remaining 0) gives 99. The 64-bit product avoids overflow for
    // long lives.
    const int32_t remaining = static_cast<int32_t>(ParticleWord(m + kRemaining)) - 1;
    const int32_t total = static_cast<int32_t>(ParticleWord(m + kTotal));
    SetParticleWord(m + kRemaining, static_cast<uint32_t>(remaining));
    int index = static_cast<int>((static_cast<int64_t>(total) - remaining) * 99 / std::max(total, 1));
    index = std::clamp(index, 0, kParticleCurveSize - 1);

    // Colour and size are recomputed from the stored base values each step, so curve effects never
    // accumulate.
    SetParticleWord(r + 4, StageColour(ParticleWord(m + kBaseColour), index));
    r[3] = m_settings.sizeCurve[index] * m[kBaseSize];
    if (m_particleType == 3) SetBlendedTiles(r, m_settings.tilesCurve[index] * mf, mf, tilesX);

    // When the removed particle was the last one there is nothing to move, so the pass ends.
    if (remaining <= 0) {
      --m_count;
      if (i >= m_count) break;
      // The last particle takes the slot and is updated in this same pass.
      std::memcpy(r, m_render.get() + static_cast<size_t>(m_count) * rs, sizeof(float) * rs);
      std::memcpy(m, m_motion.get() + static_cast<size_t>(m_count) * kParticleMotionStride,
                  sizeof(float) * kParticleMotionStride);
      continue;
    }
    ++i;
  }

  // Emitting after the loop means newborn particles are not moved or aged in their first step and
  // keep their curve index 0 values.
  Emit(maxTile);

  if (m_settings.materialMode == 0 && m_count > 0) {
    m_sorter.Prepare(static_cast<uint32_t>(m_capacity), static_cast<uint32_t>(m_count), rs);
    // The key pointer starts at the first record's z word.
    m_sorter.Sort(m_render.get() + 2, static_cast<uint32_t>(m_count));
  }
  return true;
}

void TParticleEmitter::Emit(int maxTile) {
  // The fraction carries over also when the capacity limits this step's particles; the count is
  // bounded by the capacity only so that a huge rate never overflows the int.
  const float h = m_settings.emissionRate + m_carry;
  m_carry = std::isfinite(h) ? h - std::trunc(h) : 0.0f;
  int n = 0;
  if (h >= static_cast<float>(m_capacity))
    n = m_capacity;
  else if (h > 0.0f)
    n = static_cast<int>(h);
  const TParticleSettings& s = m_settings;
  const float f = m_unitsPerPixel;
  const float mf = static_cast<float>(maxTile);
  const int tilesX = std::max(s.tilesX, 1);
  const int rs = m_renderStride;
  // Particles beyond the free room are dropped for this step.
  for (int made = 0; made < n && m_count < m_capacity; ++made) {
    float* r = m_render.get() + static_cast<size_t>(m_count) * rs;
    float* m = m_motion.get() + static_cast<size_t>(m_count) * kParticleMotionStride;
    // Both angles are uniform in [-spread/2, spread/2). The order of random draws in this loop
    // fixes each particle's values for a given seed, so reordering them changes the results of
    // seeded runs.
    const float a1 = ParticleRandomFloat(m_spreadX) - m_spreadX / 2.0f;
    const float a2 = ParticleRandomFloat(m_spreadY) - m_spreadY / 2.0f;
    const float w = ParticleRandomFloat(1.0f);
    const float speed = s.minSpeed + (s.maxSpeed - s.minSpeed) * ParticleRandomFloat(1.0f);
    TVector3 pos;
    if (m_emitterKind == 2) {
      const float rz = ParticleRandomFloat(1.0f);
      const float ry = ParticleRandomFloat(1.0f);
      const float rx = ParticleRandomFloat(1.0f);
      pos = {(m_boxMin.x + rx * m_boxExtent.x) * f, -((m_boxMin.y + ry * m_boxExtent.y) * f),
             (m_boxMin.z + rz * m_boxExtent.z) * f};
    } else {
      // A point emitter; an emitter set up as neither starts its particles at the point too.
      pos = {m_point.x * f, -(m_point.y * f), m_point.z * f};
    }
    r[0] = pos.x;
    r[1] = pos.y;
    r[2] = pos.z;
    const float baseSize = s.minSize + (s.maxSize - s.minSize) * ParticleRandomFloat(1.0f);
    r[3] = s.sizeCurve[0] * baseSize;
    const uint32_t baseColour = BlendColor(s.minColour, s.maxColour, w);
    SetParticleWord(r + 4, StageColour(baseColour, 0));
    if (m_particleType == 1) {
      // The tile is uniform over 0 to maxTile; for example, mf 7 draws below 8.
      const int tile = ParticleRandomBelow(TruncToInt(mf + 1.0f));
      r[5] = static_cast<float>(tile % tilesX);
      r[6] = static_cast<float>(tile / tilesX);
    } else if (m_particleType == 2) {
      r[5] = pos.x;
      r[6] = pos.y;
      r[7] = pos.z;
    } else if (m_particleType == 3) {
      SetBlendedTiles(r, s.tilesCurve[0] * mf, mf, tilesX);
    }
    // With both angles 0 the direction is +Z, which the orientation carries onto the emission
    // axis.
    TVector3 dir(-std::sin(a2) * std::cos(a1), std::sin(a1), std::cos(a2) * std::cos(a1));
    dir = dir * speed;
    dir.Transform(m_orientation);
    m[kVelX] = dir.x;
    m[kVelY] = dir.y;
    m[kVelZ] = dir.z;
    // Example: minLife 10 and maxLife 20 with draw 32768 gives 15. maxLife itself is never reached
    // when the span is positive.
    const int64_t span = static_cast<int64_t>(s.maxLife) - s.minLife;
    int64_t life = s.minLife + ((static_cast<int64_t>(NextParticleRandom()) * span) >> 16);
    // A life of 0 steps (or less) would divide by zero in the life index: a particle lives at
    // least one step.
    life = std::clamp<int64_t>(life, 1, INT32_MAX);
    SetParticleWord(m + kRemaining, static_cast<uint32_t>(life));
    SetParticleWord(m + kTotal, static_cast<uint32_t>(life));
    SetParticleWord(m + kBaseColour, baseColour);
    m[kBaseSize] = baseSize;
    ++m_count;
  }
}

const int32_t* TParticleEmitter::GetDrawOrder() {
  if (m_sorter.Prepare(static_cast<uint32_t>(m_capacity), static_cast<uint32_t>(m_count), m_renderStride) &&
      m_count > 0)
    m_sorter.Sort(m_render.get() + 2, static_cast<uint32_t>(m_count));
  return m_sorter.GetOrder();
}

// ---- TParticleSystem ----

TParticleSystem::TParticleSystem() = default;

TParticleSystem::~TParticleSystem() { Clear(); }

void TParticleSystem::Clear() {
  // AddEmitter pushes to both vectors, so clearing both together keeps their indices matching.
  m_emitters.clear();
  m_pictures.clear();
}

void TParticleSystem::AddEmitter(std::unique_ptr<TParticleEmitter> emitter, std::unique_ptr<TPictureIO> picture) {
  // A null emitter is ignored, and its picture is destroyed with the parameter. A null picture is
  // stored, which keeps the indices matching.
  if (!emitter) return;
  // The emitter gets the system's scale but not its units per pixel. That stays 0 until
  // SetViewSize runs after the emitter is added, and until then every particle spawns at the
  // origin.
  emitter->SetScale(m_scale);
  m_emitters.push_back(std::move(emitter));
  m_pictures.push_back(std::move(picture));
}

void TParticleSystem::SetViewSize(int width, int height) {
  m_viewWidth = static_cast<float>(width);
  m_viewHeight = static_cast<float>(height);
  const float f = GetUnitsPerPixel();
  for (auto& e : m_emitters) e->SetUnitsPerPixel(f);
}

float TParticleSystem::GetUnitsPerPixel() const {
  // Example: camera z -3, zoom 0.6666667 and height 600 give 4 / 600, about 0.00667. Later camera
  // or zoom changes reach the emitters only through another SetViewSize.
  return m_viewHeight > 0.0f ? m_camera[2] * -2.0f * m_zoom / m_viewHeight : 0.0f;
}

void TParticleSystem::GetViewSize(float out[3]) const {
  out[0] = m_viewWidth;
  out[1] = m_viewHeight;
  out[2] = 0.0f;
}

void TParticleSystem::SetScale(float scale) {
  m_scale = scale;
  for (auto& e : m_emitters) e->SetScale(scale);
}

bool TParticleSystem::Update() {
  // Emitter updates currently always return true, so every emitter steps.
  for (auto& e : m_emitters)
    if (!e->Update()) return false;
  return true;
}

int TParticleSystem::RunDueSteps(uint32_t& lastStepMs, uint32_t nowMs) {
  // Unsigned subtraction stays correct when the millisecond clock wraps. Example: last 1000 and
  // now 1060 give elapsed 60, two steps and a rest of 10, so lastStepMs becomes 1050.
  uint32_t elapsed = nowMs - lastStepMs;
  if (elapsed < static_cast<uint32_t>(kParticleStepMs)) return 0;
  int steps = 0;
  Update();
  ++steps;
  elapsed -= kParticleStepMs;
  while (elapsed > static_cast<uint32_t>(kParticleStepMs)) {
    Update();
    ++steps;
    elapsed -= kParticleStepMs;
  }
  lastStepMs = nowMs - elapsed;
  return steps;
}

TParticleEmitter* TParticleSystem::GetEmitter(int i) const {
  // Indices out of range give null.
  return i >= 0 && i < GetEmitterCount() ? m_emitters[static_cast<size_t>(i)].get() : nullptr;
}

TPictureIO* TParticleSystem::GetPicture(int i) const {
  return i >= 0 && i < static_cast<int>(m_pictures.size()) ? m_pictures[static_cast<size_t>(i)].get() : nullptr;
}

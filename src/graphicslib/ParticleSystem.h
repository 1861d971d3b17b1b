// TParticleEmitter and TParticleSystem: the simulation of particle effects (smoke, rain, sparks,
// fire). An emitter spawns particles from a point or a box into a cone, moves them under a force,
// recolours, resizes and re-tiles them along curves over their life, and retires them; all in
// fixed 25 ms steps, without allocating per step. A system is the set of emitters of one particle
// container with its camera and one texture picture per emitter; the renderer draws the particle
// records described below (TGraphicsInterface::DrawParticleSystem). Main thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphicslib/FloatRadixSorter.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/VectorMatrix.h"


// The process-wide random source of every emitter: seed = seed x 214013 + 2531011 (mod 2^32), a
// draw is (seed >> 10) & 0xFFFF, read as draw / 65536 in [0, 1).
int NextParticleRandom();
// draw x n >> 16: in [0, n) for positive n.
int ParticleRandomBelow(int n);
// draw x x / 65536.
float ParticleRandomFloat(float x);
// Seeds from the clock (seconds).
void SeedParticleRandom();
void SetParticleRandomSeed(uint32_t seed);
// A seed that every emitter's reset takes instead of the clock, for reproducible runs (0: the clock).
void SetParticleSeedOverride(uint32_t seed);
uint32_t GetParticleRandomSeed();

// The int words of the float records (colours, counters) are read and written bit for bit.
inline uint32_t ParticleWord(const float* word) {
  uint32_t v;
  std::memcpy(&v, word, 4);
  return v;
}
inline void SetParticleWord(float* word, uint32_t v) { std::memcpy(word, &v, 4); }

// Words of one particle's motion record: velocity x, y, z (floats, world units per step),
// remaining steps, total steps, base colour (ints), base size (float).
constexpr int kParticleMotionStride = 7;
// Steps are 25 ms long; curves hold 100 samples over a particle's life.
constexpr int kParticleStepMs = 25;
constexpr int kParticleCurveSize = 100;
// The most live particles one emitter takes; larger capacities are cut to it (with a warning).
constexpr int kMaxParticleCapacity = 1 << 20;

// The settings of an emitter that its loader copies from the game data.
struct TParticleSettings {
  int materialMode = 0;  // 0 alpha-blended and depth-sorted, 1 additive, 2 screen
  int tilesX = 1;
  int tilesY = 1;
  float emissionRate = 10.0f;  // particles per step; the fraction carries over
  float minSize = 0.03f, maxSize = 0.3f;
  float minSpeed = 1.0f, maxSpeed = 1.0f;
  int minLife = 10000, maxLife = 10000;  // steps
  uint32_t minColour = 0xFFFFFF, maxColour = 0xFFFFFF;
  int activeStages = 1;  // colour stages applied, 0 to 4
  uint32_t stageColours[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  float stageCurves[4][kParticleCurveSize] = {};
  float sizeCurve[kParticleCurveSize];
  int maxTile = -1;  // -1 (or above the last tile): all tiles
  float tilesCurve[kParticleCurveSize] = {};
  int forceType = 0;  // 0 constant, 1 constant divided by distance, 2 radial push
  float forceStrength = 0.0f;
  float forceRotationX = 0.0f, forceRotationZ = 0.0f;  // radians
  TVector3 forceVector{0.0f, -1.0f, 0.0f};
  TVector3 forcePosition;
  float forceBlend = 0.999f;  // share of the old velocity kept per step

  TParticleSettings();
};

class TParticleEmitter {
 public:
  TParticleEmitter();
  virtual ~TParticleEmitter();
  TParticleEmitter(const TParticleEmitter&) = delete;
  TParticleEmitter& operator=(const TParticleEmitter&) = delete;

  // Frees both particle arrays, sets the particle type (0 to 3) and its render stride (5, 7, 8,
  // 10 words), resets the emission carry, allocates room for capacity particles, empties the
  // emitter and reseeds the shared random source from the clock.
  void SetCapacity(int capacity, int particleType);
  void FreeParticles();
  // Emission from a point, or from the box between two corners, into a cone about the axis with
  // full opening angles spreadX and spreadY (radians); builds the orientation.
  void SetPointEmitter(const TVector3& position, const TVector3& axis, float spreadX, float spreadY);
  void SetBoxEmitter(const TVector3& cornerA, const TVector3& cornerB, const TVector3& axis, float spreadX,
                     float spreadY);
  // One 25 ms step: moves, ages and retires the particles, emits new ones, depth-sorts (material
  // mode 0). Always true.
  bool Update();
  // The draw order (word offsets of the render records, nearest z last) for the renderer.
  const int32_t* GetDrawOrder();

  TParticleSettings& Settings() { return m_settings; }
  const TParticleSettings& Settings() const { return m_settings; }
  // (0, -1, 0) turned about X then Z by the force rotations, times the strength.
  void UpdateForceVector();

  int GetParticleType() const { return m_particleType; }
  int GetEmitterKind() const { return m_emitterKind; }
  int GetCapacity() const { return m_capacity; }
  int GetCount() const { return m_count; }
  int GetRenderStride() const { return m_renderStride; }
  // Render records: position x, y, z, size (floats), colour (int 0xBBGGRR), then by type: 1 tile
  // column and row; 2 the position before the last step; 3 the tile blend byte x 0x01010101,
  // first tile column and row, next tile column and row.
  const float* GetRenderRecords() const { return m_render.get(); }
  const float* GetMotionRecords() const { return m_motion.get(); }
  const TMatrix3& GetOrientation() const { return m_orientation; }
  float GetEmissionCarry() const { return m_carry; }

  // Written by the renderer from the bound texture: a tile's width over its height.
  void SetTileAspect(float aspect) { m_tileAspect = aspect; }
  float GetTileAspect() const { return m_tileAspect; }
  void SetUnitsPerPixel(float f) { m_unitsPerPixel = f; }
  float GetUnitsPerPixel() const { return m_unitsPerPixel; }
  void SetScale(float s) { m_scale = s; }
  float GetScale() const { return m_scale; }

 private:
  void BuildOrientation(const TVector3& axis);
  int MaxTile() const;
  uint32_t StageColour(uint32_t base, int index) const;
  void Emit(int maxTile);

  TParticleSettings m_settings;
  int m_particleType = 0;
  int m_emitterKind = 0;  // 1 point, 2 box
  TVector3 m_point{99999.9f, 0.0f, 0.0f};
  TVector3 m_boxMin, m_boxMax, m_boxExtent;
  TVector3 m_axis;
  float m_spreadX = 0.0f, m_spreadY = 0.0f;
  TMatrix3 m_orientation = TMatrix3::Identity();
  int m_capacity = 0;
  int m_count = 0;
  int m_renderStride = 5;
  float m_carry = 0.0f;
  float m_tileAspect = 1.0f;
  float m_unitsPerPixel = 0.0f;
  float m_scale = 1.0f;
  std::unique_ptr<float[]> m_render;
  std::unique_ptr<float[]> m_motion;
  FloatRadixSorter m_sorter;
};

class TParticleSystem {
 public:
  TParticleSystem();
  virtual ~TParticleSystem();
  TParticleSystem(const TParticleSystem&) = delete;
  TParticleSystem& operator=(const TParticleSystem&) = delete;

  // Deletes every emitter and its picture.
  void Clear();
  // Appends an emitter with its texture picture (either may come from a loader or a test).
  void AddEmitter(std::unique_ptr<TParticleEmitter> emitter, std::unique_ptr<TPictureIO> picture);

  // Stores the view size and gives every emitter world units per pixel = camera z x -2 x zoom /
  // height (0 for a height of 0 or less).
  void SetViewSize(int width, int height);
  // camera z x -2 x zoom / view height for the view size given last (0 before one was given).
  float GetUnitsPerPixel() const;
  // View width, view height and a third value the renderer ignores.
  void GetViewSize(float out[3]) const;
  void SetScale(float scale);
  // One step of every emitter; false at the first emitter that answers false.
  bool Update();
  // The owner's clock: runs the steps due from lastStepMs to nowMs (one when at least 25 ms passed,
  // then more while more than 25 ms remain) and sets lastStepMs back by the rest, so that the rest
  // counts towards the next call. The number of steps run.
  int RunDueSteps(uint32_t& lastStepMs, uint32_t nowMs);

  // Camera: x and y are the owner's offset (an object's owner: scroll x and minus scroll y).
  void SetCameraOffset(float x, float y) {
    m_camera[0] = x;
    m_camera[1] = y;
  }
  void SetCameraZ(float z) { m_camera[2] = z; }
  void SetZoom(float zoom) { m_zoom = zoom; }
  const float* GetCamera() const { return m_camera; }
  float GetZoom() const { return m_zoom; }
  float GetScale() const { return m_scale; }

  int GetEmitterCount() const { return static_cast<int>(m_emitters.size()); }
  TParticleEmitter* GetEmitter(int i) const;
  TPictureIO* GetPicture(int i) const;

 private:
  std::vector<std::unique_ptr<TParticleEmitter>> m_emitters;
  std::vector<std::unique_ptr<TPictureIO>> m_pictures;
  float m_camera[3] = {0.0f, 0.0f, -3.0f};
  float m_zoom = 0.6666667f;
  float m_viewWidth = 0.0f;
  float m_viewHeight = 0.0f;
  float m_scale = 1.0f;
};

// Particle emitters and systems: the shared random source, emission, ageing and removal, forces,
// colour stages and tiles, the owner's step clock, and loading from the game data.
#include "graphicslib/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "graphicslib/GParticleSystem.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/TestUtil.h"

namespace {

using G = TGameXML;

// A point emitter at pixel (0, 0) with world units per pixel f, emitting along +Y, seeded.
std::unique_ptr<TParticleEmitter> MakeEmitter(int type, int capacity, float rate, int life, uint32_t seed = 1) {
  auto e = std::make_unique<TParticleEmitter>();
  e->SetPointEmitter({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, 0.0f);
  e->SetCapacity(capacity, type);
  SetParticleRandomSeed(seed);
  TParticleSettings& s = e->Settings();
  s.emissionRate = rate;
  s.minLife = s.maxLife = life;
  s.minSpeed = s.maxSpeed = 0.0f;
  s.forceStrength = 0.0f;
  e->UpdateForceVector();
  return e;
}

int32_t MotionInt(const TParticleEmitter& e, int particle, int word) {
  return static_cast<int32_t>(ParticleWord(e.GetMotionRecords() + particle * kParticleMotionStride + word));
}
const float* Record(const TParticleEmitter& e, int particle) {
  return e.GetRenderRecords() + particle * e.GetRenderStride();
}

}  // namespace

TEST(ParticleRandomTest, DrawsFollowTheSharedFormula) {
  // seed = seed x 214013 + 2531011 (mod 2^32), draw = (seed >> 10) & 0xFFFF; worked out by hand
  // from seed 12345.
  const struct {
    int draw;
    uint32_t seed;
  } table[] = {{26636, 2644521496u}, {46874, 1255958651u}, {12484, 3837989202u},
               {39756, 1449997005u}, {45342, 2529458780u}, {56167, 3681394607u}};
  SetParticleRandomSeed(12345);
  for (const auto& row : table) {
    EXPECT_EQ(NextParticleRandom(), row.draw);
    EXPECT_EQ(GetParticleRandomSeed(), row.seed);
  }
  SetParticleRandomSeed(12345);
  EXPECT_EQ(ParticleRandomBelow(10), (26636 * 10) >> 16);
  EXPECT_EQ(ParticleRandomBelow(100000), static_cast<int>((46874LL * 100000) >> 16));  // 64-bit product
  EXPECT_FLOAT_EQ(ParticleRandomFloat(2.0f), 12484 * 2.0f / 65536.0f);
}

TEST(ParticleEmitterTest, FirstParticleMatchesTheReferenceDraws) {
  // Seed 777 gives the draws 33790, 20436, 57573, 23545, 15335, 5276, 56577: angle x, angle y,
  // colour weight, speed, size, tile, life (a point emitter draws no position).
  auto e = MakeEmitter(1, 10, 1.0f, 0, 777);
  TParticleSettings& s = e->Settings();
  const float pi = std::numbers::pi_v<float>;
  e->SetPointEmitter({100.0f, 50.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, pi / 2.0f, pi / 3.0f);
  e->SetUnitsPerPixel(0.01f);
  s.minSpeed = 1.0f, s.maxSpeed = 3.0f;
  s.minSize = 0.1f, s.maxSize = 0.5f;
  s.minColour = 0x000000, s.maxColour = 0xFFFFFF;
  s.activeStages = 0;
  s.tilesX = s.tilesY = 2;
  s.minLife = 10, s.maxLife = 20;
  e->Update();
  ASSERT_EQ(e->GetCount(), 1);
  EXPECT_EQ(GetParticleRandomSeed(), [] {
    uint32_t seed = 777;
    for (int i = 0; i < 7; ++i) seed = seed * 214013u + 2531011u;
    return seed;
  }()) << "exactly seven draws";
  const float* r = Record(*e, 0);
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  EXPECT_FLOAT_EQ(r[1], -0.5f);
  EXPECT_FLOAT_EQ(r[2], 0.0f);
  EXPECT_NEAR(r[3], 0.193597412f, 1e-6);       // 0.1 + 0.4 x 15335 / 65536
  EXPECT_EQ(ParticleWord(r + 4), 0x1E1E1Eu);   // 255 x (1 - 57573 / 65536), truncated
  EXPECT_EQ(r[5], 0.0f);                       // tile (5276 x 4) >> 16 = 0
  EXPECT_EQ(r[6], 0.0f);
  EXPECT_EQ(MotionInt(*e, 0, 3), 18);          // 10 + (56577 x 10) >> 16
  EXPECT_EQ(MotionInt(*e, 0, 4), 18);
  const float* m = e->GetMotionRecords();
  EXPECT_NEAR(m[0], 0.336353837f, 1e-5);
  EXPECT_NEAR(m[1], 1.684773452f, 1e-5);
  EXPECT_NEAR(m[2], -0.042092637f, 1e-5);
}

TEST(ParticleEmitterTest, EmissionRateCarriesItsFraction) {
  struct Case {
    float rate;
    int capacity;
    int life;
    std::vector<int> counts;
  } cases[] = {
      {0.25f, 100, 1000, {0, 0, 0, 1, 1, 1, 1, 2}},
      {10.0f, 25, 1000, {10, 20, 25, 25}},
      {1.5f, 100, 1000, {1, 3, 4, 6}},
      {0.0f, 100, 1000, {0, 0}},
      {-2.0f, 100, 1000, {0, 0}},
      // One-step lives at the capacity: the fraction still carries, 9.75 particles a step on average.
      {9.75f, 10, 1, {9, 10, 10, 10, 9, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto e = MakeEmitter(1, c.capacity, c.rate, c.life);
    for (size_t step = 0; step < c.counts.size(); ++step) {
      e->Update();
      EXPECT_EQ(e->GetCount(), c.counts[step]) << "after step " << step + 1;
    }
  }
}

TEST(ParticleEmitterTest, ShortLivesEndInTheFirstUpdate) {
  // Life 1 lives one step; a life of 0 is raised to 1 instead of dividing by zero.
  for (int life : {1, 0, -5}) {
    SCOPED_TRACE(life);
    auto e = MakeEmitter(1, 10, 1.0f, life);
    TParticleSettings& s = e->Settings();
    s.activeStages = 1;
    s.stageColours[0] = 0x0000FF;
    s.stageCurves[0][99] = 1.0f;  // full stage colour only at index 99
    e->Update();
    ASSERT_EQ(e->GetCount(), 1);
    EXPECT_EQ(MotionInt(*e, 0, 4), 1);
    s.emissionRate = 0.0f;
    e->Update();
    EXPECT_EQ(e->GetCount(), 0);
  }
  // A particle with 2 steps of life reaches index 49 in its first update, then goes.
  auto e = MakeEmitter(1, 10, 1.0f, 2);
  TParticleSettings& s = e->Settings();
  s.minColour = s.maxColour = 0x000000;
  s.stageColours[0] = 0x0000FF;
  s.stageCurves[0][49] = 1.0f;
  e->Update();
  s.emissionRate = 0.0f;
  e->Update();
  ASSERT_EQ(e->GetCount(), 1);
  EXPECT_EQ(ParticleWord(Record(*e, 0) + 4), 0x0000FFu);
  e->Update();
  EXPECT_EQ(e->GetCount(), 0);
}

TEST(ParticleEmitterTest, RemovedParticleIsReplacedByTheLastOneInTheSamePass) {
  auto e = MakeEmitter(2, 10, 1.0f, 2);
  e->Update();  // A: 2 steps
  e->Settings().minLife = e->Settings().maxLife = 5;
  e->Update();  // A: 1 left; B: 5 steps
  ASSERT_EQ(e->GetCount(), 2);
  EXPECT_EQ(MotionInt(*e, 0, 3), 1);
  EXPECT_EQ(MotionInt(*e, 1, 3), 5);
  e->Settings().emissionRate = 0.0f;
  e->Update();  // A goes, B moves into slot 0 and is aged in this pass too
  ASSERT_EQ(e->GetCount(), 1);
  EXPECT_EQ(MotionInt(*e, 0, 4), 5);
  EXPECT_EQ(MotionInt(*e, 0, 3), 4);
}

TEST(ParticleEmitterTest, ForcesMoveParticlesWithoutNaN) {
  struct Case {
    int forceType;
    TVector3 forcePosition;
    TVector3 velocity;  // after one update of a particle at rest at the origin
  } cases[] = {
      {0, {0, 0, 0}, {0.0f, -1.0f, 0.0f}},  // 0.5 x (0, -2, 0)
      {1, {0, 0, 0}, {0.0f, 0.0f, 0.0f}},   // at the force position itself: no force
      {1, {0, 4, 0}, {0.0f, -0.25f, 0.0f}},  // 0.5 x (0, -2, 0) / 4
      {2, {0, 0, 0}, {0.0f, 0.0f, 0.0f}},   // radial push from the particle's own place: none
      {2, {0, -0.05f, 0}, {0.0f, 0.5f * 2.0f * 0.05f / (0.1f * 0.1f), 0.0f}},  // held at distance 0.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forceType);
    auto e = MakeEmitter(1, 10, 1.0f, 100);
    TParticleSettings& s = e->Settings();
    s.forceType = c.forceType;
    s.forceStrength = 2.0f;
    s.forceBlend = 0.5f;
    s.forcePosition = c.forcePosition;
    e->UpdateForceVector();
    e->Update();  // emitted at the origin at rest
    s.emissionRate = 0.0f;
    e->Update();
    const float* m = e->GetMotionRecords();
    EXPECT_NEAR(m[0], c.velocity.x, 1e-5);
    EXPECT_NEAR(m[1], c.velocity.y, 1e-5);
    EXPECT_NEAR(m[2], c.velocity.z, 1e-5);
    e->Update();
    for (int w = 0; w < 4; ++w) EXPECT_TRUE(std::isfinite(Record(*e, 0)[w])) << "word " << w;
  }
}

TEST(ParticleEmitterTest, ColourStagesApplyInOrder) {
  struct Case {
    int stages;
    uint32_t colour;
  } cases[] = {
      {0, 0x000080},  // the base colour
      {1, 0x0000FF},  // stage 0 fully
      {2, 0x7F7FFF},  // then half of white over it: 255 x 0.5 + 255 x 0.5 and 0 + 127.5, truncated
      {9, 0x7F7FFF},  // more than four stages: the four there are (stages 2 and 3 weigh 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stages);
    auto e = MakeEmitter(1, 10, 1.0f, 100);
    TParticleSettings& s = e->Settings();
    s.minColour = s.maxColour = 0x000080;
    s.activeStages = c.stages;
    s.stageColours[0] = 0x0000FF;
    s.stageColours[1] = 0xFFFFFF;
    std::fill(std::begin(s.stageCurves[0]), std::end(s.stageCurves[0]), 1.0f);
    std::fill(std::begin(s.stageCurves[1]), std::end(s.stageCurves[1]), 0.5f);
    e->Update();
    EXPECT_EQ(ParticleWord(Record(*e, 0) + 4), c.colour);
  }
}

TEST(ParticleEmitterTest, TilesStayWithinTheMaximumTile) {
  // A 3 x 2 grid: maximum tile -1 or beyond 5 uses all six tiles; 2 uses tiles 0 to 2.
  for (int maxTile : {-1, 5, 40, 2}) {
    SCOPED_TRACE(maxTile);
    auto e = MakeEmitter(1, 500, 500.0f, 100);
    e->Settings().tilesX = 3;
    e->Settings().tilesY = 2;
    e->Settings().maxTile = maxTile;
    e->Update();
    ASSERT_EQ(e->GetCount(), 500);
    int highest = 0;
    for (int i = 0; i < 500; ++i) {
      const float* r = Record(*e, i);
      const int tile = static_cast<int>(r[6]) * 3 + static_cast<int>(r[5]);
      EXPECT_GE(r[5], 0.0f);
      EXPECT_LT(r[5], 3.0f);
      highest = std::max(highest, tile);
    }
    EXPECT_EQ(highest, maxTile == 2 ? 2 : 5);
  }
  // Blended tiles: halfway through a 2 x 2 grid's four tiles is tile 1 blended half towards 2.
  auto e = MakeEmitter(3, 10, 1.0f, 100);
  TParticleSettings& s = e->Settings();
  s.tilesX = s.tilesY = 2;
  std::fill(std::begin(s.tilesCurve), std::end(s.tilesCurve), 0.5f);
  e->Update();
  const float* r = Record(*e, 0);
  EXPECT_EQ(ParticleWord(r + 5), 127u * 0x01010101u);  // (1.5 - 1) x 255
  EXPECT_EQ(r[6], 1.0f);
  EXPECT_EQ(r[7], 0.0f);
  EXPECT_EQ(r[8], 0.0f);
  EXPECT_EQ(r[9], 1.0f);
  // At the last tile the next tile is the same.
  std::fill(std::begin(s.tilesCurve), std::end(s.tilesCurve), 1.0f);
  e->Update();
  EXPECT_EQ(r[6], 1.0f);
  EXPECT_EQ(r[7], 1.0f);
  EXPECT_EQ(r[8], 1.0f);
  EXPECT_EQ(r[9], 1.0f);
}

TEST(ParticleEmitterTest, HugeGridsStayInRange) {
  // 100,000 x 100,000 tiles: the tile count is beyond an int; tiles stay non-negative.
  for (int type : {1, 3}) {
    SCOPED_TRACE(type);
    auto e = MakeEmitter(type, 50, 50.0f, 100);
    e->Settings().tilesX = e->Settings().tilesY = 100000;
    std::fill(std::begin(e->Settings().tilesCurve), std::end(e->Settings().tilesCurve), 1.0f);
    e->Update();
    e->Update();
    ASSERT_EQ(e->GetCount(), 50);
    for (int i = 0; i < 50; ++i) {
      EXPECT_GE(Record(*e, i)[5], 0.0f);
      EXPECT_GE(Record(*e, i)[6], 0.0f);
    }
  }
}

TEST(ParticleEmitterTest, StreaksKeepTheirPreviousPosition) {
  auto e = MakeEmitter(2, 10, 1.0f, 100);
  e->Settings().minSpeed = e->Settings().maxSpeed = 0.5f;
  e->Settings().forceBlend = 1.0f;
  e->Update();
  e->Settings().emissionRate = 0.0f;
  e->Update();
  e->Update();
  const float* r = Record(*e, 0);
  EXPECT_FLOAT_EQ(r[1], 1.0f);
  EXPECT_FLOAT_EQ(r[6], 0.5f);
}

TEST(ParticleEmitterTest, OrientationCarriesZOntoTheAxis) {
  const float h = std::sqrt(0.5f);
  const TVector3 axes[] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {h, h, 0}, {0, h, -h}};
  for (const TVector3& axis : axes) {
    SCOPED_TRACE(::testing::Message() << axis.x << "," << axis.y << "," << axis.z);
    TParticleEmitter e;
    e.SetPointEmitter({}, axis, 0.0f, 0.0f);
    EXPECT_EQ(e.GetEmitterKind(), 1);
    TVector3 z(0, 0, 1);
    z.Transform(e.GetOrientation());
    EXPECT_NEAR(z.x, axis.x, 1e-5);
    EXPECT_NEAR(z.y, axis.y, 1e-5);
    EXPECT_NEAR(z.z, axis.z, 1e-5);
  }
}

TEST(ParticleEmitterTest, BoxEmitterSpawnsInsideItsBox) {
  auto e = MakeEmitter(1, 200, 200.0f, 100);
  e->SetBoxEmitter({50, 20, 1}, {10, 40, -1}, {0, 1, 0}, 0.0f, 0.0f);
  e->SetUnitsPerPixel(0.5f);
  e->Update();
  EXPECT_EQ(e->GetEmitterKind(), 2);
  for (int i = 0; i < e->GetCount(); ++i) {
    const float* r = Record(*e, i);
    // The extent is corner b minus corner a (x from 50 downwards), from the ordered minimum.
    EXPECT_LE(r[0], 5.0f);
    EXPECT_GE(r[0], 5.0f - 20.0f);
    EXPECT_LE(r[1], -10.0f);
    EXPECT_GE(r[1], -20.0f);
  }
}

TEST(ParticleEmitterTest, AlphaBlendedParticlesAreDrawnFarthestFirst) {
  auto e = MakeEmitter(1, 64, 64.0f, 100);
  TParticleSettings& s = e->Settings();
  s.materialMode = 0;
  s.minSpeed = 0.0f, s.maxSpeed = 1.0f;
  e->SetPointEmitter({}, {0, 0, 1}, 3.0f, 3.0f);
  e->Update();
  s.emissionRate = 0.0f;
  e->Update();
  ASSERT_EQ(e->GetCount(), 64);
  const int32_t* order = e->GetDrawOrder();
  ASSERT_NE(order, nullptr);
  const float* records = e->GetRenderRecords();
  for (int i = 1; i < 64; ++i) EXPECT_LE(records[order[i - 1] + 2], records[order[i] + 2]) << i;
}

TEST(ParticleEmitterTest, CapacityBoundsAndFreeing) {
  TParticleEmitter e;
  e.SetCapacity(-3, 9);
  EXPECT_EQ(e.GetCapacity(), 0);
  EXPECT_EQ(e.GetParticleType(), 0);
  EXPECT_TRUE(e.Update());
  EXPECT_EQ(e.GetCount(), 0);
  const int strides[4] = {5, 7, 8, 10};
  for (int type : {0, 1, 2, 3}) {
    e.SetCapacity(4, type);
    EXPECT_EQ(e.GetRenderStride(), strides[type]);
  }
  e.SetCapacity(INT32_MAX, 1);
  EXPECT_EQ(e.GetCapacity(), kMaxParticleCapacity);
  e.FreeParticles();
  EXPECT_EQ(e.GetCapacity(), 0);
  EXPECT_EQ(e.GetRenderRecords(), nullptr);
}

TEST(ParticleSystemTest, OwnerStepsEvery25MillisecondsAndCarriesTheRest) {
  struct Case {
    uint32_t elapsed;
    int steps;
    uint32_t carried;
  } cases[] = {{0, 0, 0}, {24, 0, 24}, {25, 1, 0}, {49, 1, 24}, {50, 1, 25}, {51, 2, 1}, {75, 2, 25}, {101, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    TParticleSystem system;
    system.AddEmitter(MakeEmitter(1, 100, 1.0f, 1000), nullptr);
    uint32_t last = 1000;
    EXPECT_EQ(system.RunDueSteps(last, 1000 + c.elapsed), c.steps);
    EXPECT_EQ(1000 + c.elapsed - last, c.carried);
    EXPECT_EQ(system.GetEmitter(0)->GetCount(), c.steps);
  }
}

TEST(ParticleSystemTest, ViewSizeGivesWorldUnitsPerPixel) {
  TParticleSystem system;
  system.AddEmitter(std::make_unique<TParticleEmitter>(), nullptr);
  system.SetViewSize(640, 480);
  EXPECT_FLOAT_EQ(system.GetEmitter(0)->GetUnitsPerPixel(), -3.0f * -2.0f * 0.6666667f / 480.0f);
  float size[3];
  system.GetViewSize(size);
  EXPECT_EQ(size[0], 640.0f);
  EXPECT_EQ(size[1], 480.0f);
  system.SetViewSize(640, 0);
  EXPECT_EQ(system.GetEmitter(0)->GetUnitsPerPixel(), 0.0f);
  system.SetScale(2.0f);
  EXPECT_EQ(system.GetEmitter(0)->GetScale(), 2.0f);
  system.Clear();
  EXPECT_EQ(system.GetEmitterCount(), 0);
  EXPECT_EQ(system.GetEmitter(0), nullptr);
}

class GParticleSystemTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef container = game.CreateObject(eParticleContainers, root, G::GameParticleContainerLinks);

  TKesObjRef AddParticle() {
    TKesObjRef particle = game.CreateObject(eParticles, container, G::ParticleContainerParticles);
    EXPECT_FALSE(particle.IsInvalid());
    particle.SetInt(G::ParticleMaxLife, 10000, TWriteMode::kNotifyOnChange);
    particle.SetInt(G::ParticleMinLife, 10000, TWriteMode::kNotifyOnChange);
    particle.SetInt(G::ParticleMaxParticles, 1000, TWriteMode::kNotifyOnChange);
    return particle;
  }
};

TEST_F(GParticleSystemTest, LeadTimeRunsTheEffectAhead) {
  struct Case {
    int leadSeconds;
    int count;
  } cases[] = {{0, 1}, {2, 81}, {-1, 1}};
  TKesObjRef particle = AddParticle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leadSeconds);
    container.SetInt(G::ParticleContainerLeadTime, c.leadSeconds, TWriteMode::kNotifyOnChange);
    TGParticleSystem system;
    ASSERT_TRUE(system.Load(container));
    ASSERT_EQ(system.GetEmitterCount(), 1);
    EXPECT_EQ(system.GetEmitter(0)->GetCount(), c.count);  // one particle per step
  }
}

TEST_F(GParticleSystemTest, LoadCopiesTheSettings) {
  TKesObjRef a = AddParticle();
  a.SetInt(G::ParticleMaterialMode, 1, TWriteMode::kNotifyOnChange);
  a.SetInt(G::ParticleType, 3, TWriteMode::kNotifyOnChange);
  a.SetInt(G::ParticleTilesX, 4, TWriteMode::kNotifyOnChange);
  a.SetInt(G::ParticleEmitterType, 2, TWriteMode::kNotifyOnChange);
  a.SetInt(G::ParticleForceType, 1, TWriteMode::kNotifyOnChange);
  a.SetFloat(G::ParticleForceStrength, 2.0f, TWriteMode::kNotifyOnChange);
  a.SetInt(G::ParticleForceRotationZ, 90, TWriteMode::kNotifyOnChange);
  a.SetInt(G::ParticleMinColor, 0x123456, TWriteMode::kNotifyOnChange);
  a.SetFloatList(G::ParticleBlendSizeCurve, TFloatVector(99, 5.0f), TWriteMode::kNotifyOnChange);  // wrong length: ones
  TKesObjRef b = AddParticle();
  b.SetInt(G::ParticleMaterialMode, 7, TWriteMode::kNotifyOnChange);   // out of range: kept at the constructor value
  b.SetInt(G::ParticleType, -1, TWriteMode::kNotifyOnChange);
  b.SetInt(G::ParticleForceType, 3, TWriteMode::kNotifyOnChange);
  b.SetInt(G::ParticleTilesY, 0, TWriteMode::kNotifyOnChange);
  b.SetInt(G::ParticleEmitterType, 5, TWriteMode::kNotifyOnChange);   // neither point nor box
  container.SetFloat(G::ParticleContainerCameraZPosition, -6.0f, TWriteMode::kNotifyOnChange);
  container.SetFloat(G::ParticleContainerCameraZoom, 1.0f, TWriteMode::kNotifyOnChange);

  TGParticleSystem system;
  ASSERT_TRUE(system.Load(container));
  ASSERT_EQ(system.GetEmitterCount(), 2);
  EXPECT_EQ(system.GetCamera()[2], -6.0f);
  EXPECT_EQ(system.GetZoom(), 1.0f);
  const TParticleEmitter& ea = *system.GetEmitter(0);
  EXPECT_EQ(ea.Settings().materialMode, 1);
  EXPECT_EQ(ea.GetParticleType(), 3);
  EXPECT_EQ(ea.Settings().tilesX, 4);
  EXPECT_EQ(ea.GetEmitterKind(), 2);
  EXPECT_EQ(ea.Settings().forceType, 1);
  EXPECT_EQ(ea.Settings().minColour, 0x123456u);
  EXPECT_NEAR(ea.Settings().forceVector.x, 2.0f, 1e-5);  // (0, -1, 0) turned 90 degrees about Z, times 2
  EXPECT_NEAR(ea.Settings().forceVector.y, 0.0f, 1e-5);
  EXPECT_EQ(ea.Settings().sizeCurve[50], 1.0f);
  const TParticleEmitter& eb = *system.GetEmitter(1);
  EXPECT_EQ(eb.Settings().materialMode, 0);
  EXPECT_EQ(eb.GetParticleType(), 0);
  EXPECT_EQ(eb.Settings().forceType, 0);
  EXPECT_EQ(eb.Settings().tilesY, 1);
  EXPECT_EQ(eb.GetEmitterKind(), 0);
  EXPECT_NE(system.GetPicture(1), nullptr);
  system.SetViewSize(800, 600);
  EXPECT_FLOAT_EQ(eb.GetUnitsPerPixel(), 12.0f / 600.0f);
}

TEST_F(GParticleSystemTest, InvalidObjectsAreRefused) {
  TGParticleSystem system;
  AddParticle();
  ASSERT_TRUE(system.Load(container));
  EXPECT_FALSE(system.Load(TKesObjRef()));
  EXPECT_EQ(system.GetEmitterCount(), 0);
  TGParticleEmitter emitter;
  EXPECT_FALSE(emitter.Load(TKesObjRef()));
  EXPECT_EQ(emitter.GetCapacity(), 0);
  EXPECT_TRUE(emitter.Update());
  EXPECT_EQ(emitter.GetCount(), 0);
}

TEST_F(GParticleSystemTest, ViewSizeGivenBeforeLoadingPlacesTheLeadTime) {
  TKesObjRef particle = AddParticle();
  particle.SetInt(G::ParticleEmitterType, 1, TWriteMode::kNotifyOnChange);
  particle.SetInt(G::ParticlePosX, 300, TWriteMode::kNotifyOnChange);
  particle.SetInt(G::ParticlePosY, 150, TWriteMode::kNotifyOnChange);
  particle.SetFloat(G::ParticleMinVelocity, 0.0f, TWriteMode::kNotifyOnChange);
  particle.SetFloat(G::ParticleMaxVelocity, 0.0f, TWriteMode::kNotifyOnChange);
  container.SetInt(G::ParticleContainerLeadTime, 1, TWriteMode::kNotifyOnChange);
  TGParticleSystem system;
  system.SetViewSize(640, 480);
  ASSERT_TRUE(system.Load(container));
  const TParticleEmitter& e = *system.GetEmitter(0);
  ASSERT_EQ(e.GetCount(), 41);
  const float f = system.GetUnitsPerPixel();
  EXPECT_FLOAT_EQ(e.GetUnitsPerPixel(), f);
  for (int i = 0; i < e.GetCount(); ++i) {
    EXPECT_FLOAT_EQ(Record(e, i)[0], 300.0f * f);
    EXPECT_FLOAT_EQ(Record(e, i)[1], -150.0f * f);
  }
}

TEST_F(GParticleSystemTest, DemoHarbourSprayRuns) {
  // The demo game's harbour carries sea spray: the particle container of its Sea object, drawn
  // over the water and scrolling with the background.
  TKestruneGame demo;
  ASSERT_TRUE(
      demo.Load(TestDataPath("../../games/demo/demo.ked"), L"", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  TKesObjRef scene, sea;
  ASSERT_TRUE(demo.GetGameObject().FindLinkByName(L"Harbour", G::GameSceneLinks, scene));
  ASSERT_TRUE(scene.FindLinkByName(L"Sea", G::SceneObjects, sea));
  const TKesObjRef spray = sea.GetLink(G::ObjectParticleSystem);
  ASSERT_FALSE(spray.IsInvalid());
  // Emitters seed from the clock; a fixed seed makes the droplets the same on every run.
  SetParticleSeedOverride(7919);
  TGParticleSystem system;
  system.SetViewSize(1280, 720);
  const bool loaded = system.Load(spray);
  SetParticleSeedOverride(0);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(system.GetEmitterCount(), 1);
  uint32_t last = 0;
  EXPECT_EQ(system.RunDueSteps(last, 250), 9);  // the last 25 ms wait for the next call
  const TParticleEmitter& e = *system.GetEmitter(0);
  EXPECT_GT(e.GetCount(), 100);
  EXPECT_LE(e.GetCount(), e.GetCapacity());
  // Every droplet stays over the water, step after step for four seconds (a droplet lives at most
  // 1.1 s): x along the whole quay (1,840 px, the view scrolls over it; the emitter spans it all,
  // so a droplet may drift a few pixels past an end, off the picture), y over the sea, below the
  // horizon at 400 with the whole of its size (it is drawn around its place) and above the quay
  // at 560, clear of the sky and of the interfaces at the bottom.
  const float f = system.GetUnitsPerPixel();
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (uint32_t now = 250; now <= 4250; now += 25) {
    system.RunDueSteps(last, now);
    for (int i = 0; i < e.GetCount(); ++i) {
      const float x = Record(e, i)[0] / f, y = -Record(e, i)[1] / f, size = Record(e, i)[3] / f;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y - size);
      bottom = std::max(bottom, y + size);
    }
  }
  EXPECT_GE(left, -8.0f);
  EXPECT_LE(right, 1848.0f);
  EXPECT_GE(top, 400.0f);
  EXPECT_LE(bottom, 560.0f);
}

// Particle simulation: one 25 ms step of an emitter holding about 10,000 tiled particles (new ones
// replacing those whose life ends), additive (no sort) and alpha-blended (depth-sorted every step).
#include <benchmark/benchmark.h>

#include "graphicslib/ParticleSystem.h"

namespace {

// A box emitter spraying upwards under gravity; 100 particles per step living 100 steps.
void SteadyEmitter(TParticleEmitter& e, int material) {
  e.SetBoxEmitter({0.0f, 0.0f, -50.0f}, {400.0f, 20.0f, 50.0f}, {0.0f, 1.0f, 0.0f}, 0.6f, 0.6f);
  e.SetCapacity(10000, 1);
  e.SetUnitsPerPixel(4.0f / 600.0f);
  TParticleSettings& s = e.Settings();
  s.materialMode = material;
  s.tilesX = s.tilesY = 4;
  s.emissionRate = 100.0f;
  s.minLife = s.maxLife = 100;
  s.minSpeed = 0.01f, s.maxSpeed = 0.03f;
  s.minColour = 0x404040, s.maxColour = 0xFFFFFF;
  s.activeStages = 2;
  for (int i = 0; i < kParticleCurveSize; ++i) {
    s.stageCurves[0][i] = static_cast<float>(i) / 99.0f;
    s.stageCurves[1][i] = 0.5f;
    s.sizeCurve[i] = 1.0f - static_cast<float>(i) / 200.0f;
  }
  s.forceType = 0;
  s.forceStrength = 0.001f;
  s.forceBlend = 0.99f;
  e.UpdateForceVector();
  for (int i = 0; i < 120; ++i) e.Update();  // fill up to the steady state
}

void BM_ParticleStep(benchmark::State& state) {
  TParticleEmitter e;
  SteadyEmitter(e, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    e.Update();
    benchmark::DoNotOptimize(e.GetRenderRecords());
  }
  state.counters["particles"] = e.GetCount();
  state.SetItemsProcessed(state.iterations() * e.GetCount());
}
// Material mode 1 (additive, no depth sort) and 0 (alpha-blended, sorted by depth each step).
BENCHMARK(BM_ParticleStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The draw order the renderer asks for after a step (already sorted by the step: one check).
void BM_ParticleDrawOrder(benchmark::State& state) {
  TParticleEmitter e;
  SteadyEmitter(e, 0);
  for (auto _ : state) benchmark::DoNotOptimize(e.GetDrawOrder());
}
BENCHMARK(BM_ParticleDrawOrder)->Unit(benchmark::kMicrosecond);

}  // namespace

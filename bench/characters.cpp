// Characters walking: one frame of the characters' own update (random animation, following,
// the walking step with its walk animation, scale and action areas) for 20 characters walking in
// a scene whose walkable area has a 200-point border, three action areas and walk animations in
// four directions. The goal: at most 0.2 ms per frame for all 20, and no heap allocation in a
// frame once they walk (counted over the frames in which nobody arrives; an arrival sets a new
// destination outside the timing, an entered area starts its action). Runs on the tests' headless world.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/SceneActionArea.h"
#include "tests/support/WorldHarness.h"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms as well (std::stable_sort takes its buffer with them and gives it back through
// the sized delete above), so that every single object comes from malloc and goes back to free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr double kTau = 6.283185307179586;
constexpr int kCharacters = 20;

class TBenchRandom {  // SplitMix64, seeded: the same scene and walks every run
 public:
  explicit TBenchRandom(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }

 private:
  uint64_t m_state;
};

// A point well inside the border (within 400 pixels of the centre).
TPoint Inside(TBenchRandom& random) {
  const double angle = kTau * random.Range(0, 3599) / 3600.0;
  const double r = random.Range(0, 400);
  return {640 + static_cast<int>(r * std::cos(angle)), 512 + static_cast<int>(r * std::sin(angle))};
}

void BM_CharactersWalking(benchmark::State& state) {
  SetLogLevel(kLogError);
  TBenchRandom random(0xC0FFEE);
  TWorldHarness world;
  TKesObjRef scene = world.Scene("Plaza");
  world.control.currentScene = scene;
  std::vector<TPoint> border;
  for (int i = 0; i < 200; ++i) {
    const double angle = kTau * i / 200;
    const int r = random.Range(430, 500);
    border.push_back({640 + static_cast<int>(r * std::cos(angle)), 512 + static_cast<int>(r * std::sin(angle))});
  }
  TKesObjRef ws = world.database.CreateObject(eWaySystems, scene, TGameXML::SceneWaySystems);
  ws.SetPointList(TGameXML::WaySystemBorder, border, TWriteMode::kSilent);
  scene.AddLink(TGameXML::SceneCurrentWaySystem, ws, TLinkNotify::kQuiet);
  for (int a = 0; a < 3; ++a) {
    TKesObjRef area = world.database.CreateObject(eActionAreas, scene, TGameXML::SceneActionAreas);
    const int x = 300 + a * 250;
    area.SetPointList(TGameXML::ActionAreaPolygon, {{x, 300}, {x + 150, 300}, {x + 150, 700}, {x, 700}},
                      TWriteMode::kSilent);
    TKesObjRef entry = world.database.CreateObject(eAreaActions, area, TGameXML::ActionAreaActions);
    entry.AddLink(TGameXML::AreaActionAction, world.Action(("area " + std::to_string(a)).c_str(), {}, 29),
                  TLinkNotify::kQuiet);
  }
  InitSceneActionAreas(world.database);

  std::vector<std::unique_ptr<THCharacter>> characters;
  for (int c = 0; c < kCharacters; ++c) {
    TKesObjRef data = world.Character(("walker " + std::to_string(c)).c_str());
    data.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterTint, -1, TWriteMode::kSilent);
    TKesObjRef outfit = world.database.CreateObject(eOutfits, data, TGameXML::CharacterOutfits);
    outfit.SetLinks(TGameXML::OutfitWalkAnimations, TObjectVector(), TLinkNotify::kQuiet);
    outfit.SetLinks(TGameXML::OutfitStandingAnimations, TObjectVector(), TLinkNotify::kQuiet);
    outfit.SetInt(TGameXML::OutfitCharacterSpeed, 120, TWriteMode::kSilent);
    for (int d : {0, 90, 180, 270}) {
      TKesObjRef walk = world.Animation(outfit, TGameXML::OutfitWalkAnimations,
                                        ("walk " + std::to_string(c) + " " + std::to_string(d)).c_str(), 8, 80, 0);
      walk.SetInt(TGameXML::AnimationDirection, d, TWriteMode::kSilent);
      walk.SetFloatList(TGameXML::AnimationWalkSteps, {110, 120, 130, 120, 110, 120, 130, 120}, TWriteMode::kSilent);
    }
    data.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
    characters.push_back(std::make_unique<THCharacter>(data, scene));
    characters.back()->PlaceOnScene(scene, Inside(random), 270);
    characters.back()->LoadSettings();
    characters.back()->RebuildScaling();
    data.SetPoint(TGameXML::CharacterDestination, Inside(random), TWriteMode::kNotifyOnChange);
  }

  long long frames = 0, allocations = 0;
  for (auto _ : state) {
    world.clock.Advance(16);
    const long long before = g_allocations.load(std::memory_order_relaxed);
    for (auto& c : characters) {
      c->UpdateRandomAnimation();
      c->UpdateFollowing();
      c->UpdateWalk();
    }
    const long long used = g_allocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    bool arrived = false;
    for (auto& c : characters) {
      if (c->GetState() == kCharacterWalking) continue;
      arrived = true;
      c->SetPoint(TGameXML::CharacterDestination, Inside(random), TWriteMode::kNotifyOnChange);
    }
    // Frames in which a character arrived or entered an area (its action starts) do more.
    if (!arrived && TGAction::GetRunningActionList().empty()) {
      ++frames;
      allocations += used;
    }
    TGAction::ClearRunningActions();
    state.ResumeTiming();
  }
  state.counters["allocations_per_walking_frame"] =
      frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
  state.counters["walking_frames"] = static_cast<double>(frames);
  characters.clear();
}
BENCHMARK(BM_CharactersWalking)->Unit(benchmark::kMicrosecond);

}  // namespace

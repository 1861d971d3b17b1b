// Particle files from arbitrary bytes: the reader stays inside its buffer, refuses what does not
// hold its version's layout, and what it accepts is written back as a file that reads again with
// the same int settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphicslib/ParticleFile.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/FuzzSupport.h"

namespace {

struct TFuzzGame {
  TKestruneGame game;
  TKesObjRef particle;
  TFuzzGame() {
    TKesObjRef root = game.GetGameObject();
    TKesObjRef container = game.CreateObject(eParticleContainers, root, TGameXML::GameParticleContainerLinks);
    particle = game.CreateObject(eParticles, container, TGameXML::ParticleContainerParticles);
  }
};

TFuzzGame& Game() {
  static TFuzzGame* game = new TFuzzGame;  // lives for the whole run
  return *game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWorkFolder();  // quiets the log
  TParticleFileData decoded;
  if (!DecodeParticleFile(data, size, decoded)) return 0;
  TKesObjRef& particle = Game().particle;
  ApplyParticleFile(decoded, particle);
  std::vector<uint8_t> again;
  if (!EncodeParticleFile(particle, again)) return 0;  // a path too long for 1 MiB
  TParticleFileData reread;
  if (!DecodeParticleFile(again.data(), again.size(), reread) || reread.version != kParticleFileVersion) std::abort();
  if (decoded.version >= 1) {
    // The int words come back unchanged (the float ones may be NaN, which compares unequal).
    const int intWords[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27};
    for (int w : intWords)
      if (reread.head[w] != decoded.head[w]) std::abort();
  }
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> full;
  EncodeParticleFile(Game().particle, full);
  // Every version: the version-6 layout cut after that version's last section.
  const size_t lengths[7] = {1, 1037, 1038, 1039, 1239, 1240, 1242};
  for (uint32_t version = 0; version <= 6; ++version) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(lengths[version] * 4));
    bytes[0] = static_cast<uint8_t>(version);
    seeds.push_back(bytes);
  }
}

// The version upgrade of a generated game of data version 99 with about 100,000 objects: the
// time of TKestruneGame::UpdateVersion (every step from 100 to 173, the repairs and the final
// passes) on the loaded database. Goal: at most 1 s. Reading the file is not timed.
//
// The game: 200 characters with three own interfaces each (which step 114 copies to the game and
// whose references it moves), outfits with walking animations, 100 scenes with way points and
// objects, 8,000 texts in two languages and 5,000 actions of ten parts each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "baselib/Log.h"
#include "bench/bench_quick.h"
#include "bench/bench_tempdir.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"
#include "kstables/GameIds.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"
#include "tests/support/OldVersionProject.h"

namespace {

using G = TGameXML;

// Each call builds a fresh sprite with the given path and the position (3, 4), so every animation
// below gets its own sprite values even where the paths repeat.
TSprite Picture(const std::string& path) {
  TSprite sprite;
  sprite.GetPath() = TUtf8String(path.c_str());
  sprite.SetPosition(TPoint{3, 4}, -1.0f);
  return sprite;
}

// Fills the version-99 database handed in by MakeOldVersionFile; the buttons, interfaces and
// conditions are kept in vectors so that scene objects and action parts made later can link to
// them: 200 characters give 600 interfaces, 3,000 buttons and 1,800 conditions.
void FillBigGame(TOldVersionGame& db) {
  TKesObjRef game = db.GetGameObject();
  game.SetString(G::GameAbout, L"A big game<br>of version 99", TWriteMode::kSilent);
  TKesObjRef english = db.Create(eLanguages, game, G::GameLanguages);
  TKesObjRef german = db.Create(eLanguages, game, G::GameLanguages);

  std::vector<TKesObjRef> buttons;
  std::vector<TKesObjRef> interfaces;
  std::vector<TKesObjRef> conditions;
  for (int c = 0; c < 200; ++c) {
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    // Only the first character becomes the game's first character.
    if (c == 0) game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
    for (int k = 0; k < 3; ++k) {
      TKesObjRef f = db.Create(eInterfaces, character, G::CharacterInterfaces);
      f.GetObject()->SetOrder(k);
      interfaces.push_back(f);
      for (int b = 0; b < 5; ++b) {
        TKesObjRef button = db.Create(eButtons, f, G::InterfaceButtons);
        button.GetObject()->SetOrder(b);
        button.SetInt(G::ButtonAction, b, TWriteMode::kSilent);
        buttons.push_back(button);
      }
      for (int i = 0; i < 3; ++i) conditions.push_back(db.Create(eConditions, f, G::InterfaceConditions));
      for (int i = 0; i < 2; ++i) db.Create(eValues, f, G::InterfaceValues);
    }
    TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
    for (int d = 0; d < 4; ++d) {
      TKesObjRef walk = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
      // The four walking animations get the directions 0, 90, 180 and 270.
      walk.SetInt(G::AnimationDirection, d * 90, TWriteMode::kSilent);
      walk.SetSpriteList(G::AnimationSprites, {Picture("walk_a.png"), Picture("walk_b.png")}, TWriteMode::kSilent);
      walk.SetSprite(G::AnimationStandingSprite, Picture("stand.png"), TWriteMode::kSilent);
      walk.SetInt(G::AnimationPause, 10, TWriteMode::kSilent);
    }
  }
  for (int s = 0; s < 100; ++s) {
    TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
    TKesObjRef ways = db.Create(eWaySystems, scene, G::SceneWaySystems);
    scene.AddLink(G::SceneCurrentWaySystem, ways, TLinkNotify::kQuiet);
    // Starts empty for each scene, so the test below skips the link for the scene's first point
    // and its ten points form a chain of nine two-way relations.
    TKesObjRef previous;
    for (int p = 0; p < 10; ++p) {
      TKesObjRef point = db.Create(ePoints, ways, G::WaySystemPoints);
      point.SetPoint(G::PointPosition, TPoint{p * 10, s}, TWriteMode::kSilent);
      if (previous.GetObject()) {
        point.AddLink(G::PointRelations, previous, TLinkNotify::kQuiet);
        previous.AddLink(G::PointRelations, point, TLinkNotify::kQuiet);
      }
      previous = point;
    }
    for (int o = 0; o < 30; ++o) {
      TKesObjRef object = db.Create(eObjects, scene, G::SceneObjects);
      // Every third object (o = 0, 3, ..., 27, ten per scene) gets the position (-1, -1).
      object.SetPoint(G::ObjectPosition, o % 3 == 0 ? TPoint{-1, -1} : TPoint{o, o}, TWriteMode::kSilent);
      // The 3,000 scene objects outnumber the 1,800 conditions, so the index wraps: s = 60, o = 0
      // gives 1800 % 1800 = 0, the same condition as the first object.
      object.AddLink(G::ObjectCondition, conditions[(s * 30 + o) % conditions.size()], TLinkNotify::kQuiet);
      TKesObjRef animation = db.Create(eAnimations, object, G::ObjectAnimation);
      animation.SetSpriteList(G::AnimationSprites, {Picture("obj_a.png"), Picture("obj_b.png")}, TWriteMode::kSilent);
    }
  }
  // These 8,000 extra characters carry no interfaces or outfits; they exist only to hold the texts
  // made below.
  for (int t = 0; t < 8000; ++t) {
    TKesObjRef holder = db.Create(eCharacters, game, G::GameCharacterLinks);
    (void)holder;
  }
  // Texts: one per character slot above would be too few; give every extra character a name.
  {
    TObjectVector characters;
    db.GetTableObjects(eCharacters, characters, false);
    // Starting at index 200 leaves the first 200 entries of the vector without a name; of 8,200
    // characters, 8,000 get a text, each with one line per language.
    for (size_t i = 200; i < characters.size(); ++i) {
      TKesObjRef text = db.Create(eTexts, TKesObjRef(characters[i]), G::CharacterName);
      for (TKesObjRef language : {english, german}) {
        TKesObjRef line = db.Create(eTextLanguages, text, G::TextAll);
        line.SetString(G::TextLanguageText, L"Hello<br>there \n", TWriteMode::kSilent);
        line.AddLink(G::TextLanguageLanguage, language, TLinkNotify::kQuiet);
      }
    }
    ReleaseObjectVector(characters);
  }
  // Part p of every action gets commands[p], so each action has the same ten commands in this
  // order.
  const int commands[] = {30, 11, 45, 56, 50, 1, 106, 64, 123, 103};
  for (int a = 0; a < 5000; ++a) {
    TKesObjRef action = db.Create(eActions, game, G::GameActions);
    for (int p = 0; p < 10; ++p) {
      TKesObjRef part = db.Create(eActionParts, action, G::ActionActionParts);
      const int command = commands[p];
      part.SetInt(G::ActionPartCommand, command, TWriteMode::kSilent);
      // A part with command 30 gets 2000; every other part gets its own index p.
      part.SetInt(G::ActionPartInt, command == 30 ? 2000 : p, TWriteMode::kSilent);
      part.SetInt(G::ActionPartAltInt, 1, TWriteMode::kSilent);
      // The targets rotate with the action's index: for a = 500 the button is 3500 % 3000 = 500,
      // the interface 1500 % 600 = 300 and the condition 500 % 1800 = 500.
      if (command == 45) part.AddLink(G::ActionPartLink, buttons[(a * 7) % buttons.size()], TLinkNotify::kQuiet);
      if (command == 56) part.AddLink(G::ActionPartLink, interfaces[(a * 3) % interfaces.size()], TLinkNotify::kQuiet);
      if (command == 50) part.AddLink(G::ActionPartAltLink, conditions[a % conditions.size()], TLinkNotify::kQuiet);
    }
  }
}

struct TBigGame {
  std::filesystem::path file;
  long long objects = 0;
};

const TBigGame& BigGame() {
  // The function-local static generates the file once per process, so both Arg runs load the same
  // bytes from BenchTempDir().
  static TBigGame game = [] {
    TBigGame made;
    made.file = BenchTempDir() / "upgrade-v99.keb";
    const std::vector<uint8_t> bytes = MakeOldVersionFile(99, FillBigGame, TOldForm::kBinary);
    std::ofstream out(made.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return made;
  }();
  return game;
}

// Arg 0: the tool's database (with the reverse-link index); arg 1: the player's run-time mode.
void BM_UpgradeVersion99(benchmark::State& state) {
  SetLogLevel(kLogError);
  const TBigGame& big = BigGame();
  // Run-time mode is switched on for Arg 1 and switched off again after the loop, so the
  // benchmarks that follow in the process run in the tool's mode.
  SetRuntimeMode(state.range(0) != 0);
  long long objects = 0;
  bool ok = true;
  for (auto _ : state) {
    // Loading and counting happen with the clock paused; only UpdateVersion below is timed.
    state.PauseTiming();
    {
      TKestruneGame db;
      int32_t version = -1;
      // ok is set anew in each iteration, so the error check after the loop sees only the last
      // iteration's result.
      ok = db.Load(big.file, std::wstring(), kLoadProject, kLoadFull, &version, nullptr, nullptr) && version == 99;
      objects = 0;
      for (const TTable* table : db.GetTablesInOrder()) objects += table->GetObjectCount();
      state.ResumeTiming();
      // The call comes first in the expression, so the upgrade runs and is timed even when the
      // load check failed; ok then stays false.
      ok = db.UpdateVersion(version, false) && ok;
      // The clock stays paused through RegisterTables, FreeOldVersionValues and the database's
      // destruction at the closing brace; it resumes only after the block.
      state.PauseTiming();
      db.RegisterTables(kGameDataVersion);
      db.FreeOldVersionValues();
    }
    state.ResumeTiming();
  }
  SetRuntimeMode(false);
  state.counters["objects"] = static_cast<double>(objects);
  if (!ok) state.SkipWithError("the generated game did not load or upgrade");
}
// Arg 0 and Arg 1 give the tool's and the player's mode; BenchIterations(3) fixes the iteration
// count instead of leaving it to the library.
BENCHMARK(BM_UpgradeVersion99)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

}  // namespace

// The version upgrade on arbitrary old games: the bytes choose the data version (99 to 178) and
// build a small game of that version with arbitrary values in the fields the steps read
// (commands and their numbers, links to any object, mirrors, owned and shared actions, texts,
// positions, pauses); the game is written, loaded as the player loads it and upgraded. Nothing
// may crash or overflow.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/OldVersionProject.h"

namespace {

using G = TGameXML;

// Hands out the input bytes in order. Once they run out every read gives 0, so an input of any
// length still builds a whole game.
class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  // The first byte picks the kind. Below 200, one more byte minus 40 gives -40 to 215, so bytes 5
  // then 50 give 10. From 200 to 229, four more bytes make any 32-bit value. Above that, an odd
  // byte gives INT32_MAX and an even one INT32_MIN.
  int32_t Int() {
    // Small numbers mostly, the extremes now and then.
    const uint8_t kind = Byte();
    if (kind < 200) return static_cast<int32_t>(Byte()) - 40;
    if (kind < 230) return static_cast<int32_t>((uint32_t{Byte()} << 24) | (uint32_t{Byte()} << 16) |
                                                (uint32_t{Byte()} << 8) | Byte());
    return kind & 1 ? INT32_MAX : INT32_MIN;
  }
  bool Done() const { return m_pos >= m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// The commands the steps treat specially, and a few others.
const int kCommands[] = {1,  2,  3,  4,   11,  15,  17,  18,  19,  20,  21,  23,  24,  30,  31,  35,  36,
                         41, 42, 43, 44,  45,  47,  50,  56,  59,  62,  63,  64,  65,  66,  67,  68,  71,
                         72, 74, 75, 76,  77,  80,  81,  90,  93,  95,  96,  97,  101, 102, 103, 104, 105,
                         108, 109, 112, 118, 119, 120, 123, 128, 129, 139, 140, 141, 142, 152, 7};

// Compares the type the object reports for the field with the expected one. The helpers below use
// it to write only fields present with that type, skipping the others without a sound.
bool Has(const TKesObjRef& object, TFieldId field, TFieldType type) { return object.GetFieldType(field) == type; }

void SetInt(TKesObjRef& object, TFieldId field, int32_t value) {
  if (Has(object, field, t_int)) object.SetInt(field, value, TWriteMode::kSilent);
}

void Link(TKesObjRef& object, TFieldId field, const TKesObjRef& target) {
  if (Has(object, field, t_link)) object.AddLink(field, target, TLinkNotify::kQuiet);
}

// Reads bytes in a fixed order: game settings, up to two characters, at most one scene, then
// action parts until the input ends. Every created object joins all, and pick draws link targets
// from it, so links may reach any earlier object of any table.
void BuildGame(TOldVersionGame& db, TReader& in) {
  TKesObjRef game = db.GetGameObject();
  std::vector<TKesObjRef> all;
  // Before any object exists, pick gives an empty reference.
  auto pick = [&]() { return all.empty() ? TKesObjRef() : all[in.Byte() % all.size()]; };
  auto create = [&](TTableId table, const TKesObjRef& owner, TFieldId field) {
    TKesObjRef object = db.Create(table, owner, field);
    // Only references that hold an object become link targets.
    if (object.GetObject()) all.push_back(object);
    return object;
  };

  for (TFieldId field : {G::GameLeftMouseClick, G::GameRightMouseClick, G::GameLeftMouseDblClick,
                         G::GameLeftMouseHold, G::GameLeftMouseHolding, G::GameDrawActionText,
                         G::GamePreallocatedTextures3Bpt, G::GamePreallocatedTextures4Bpt})
    SetInt(game, field, in.Int());
  if (Has(game, G::GameWindowResolution, t_point))
    game.SetPoint(G::GameWindowResolution, TPoint{in.Int(), in.Int()}, TWriteMode::kSilent);
  // An odd byte gives the game its own right-click action.
  if (in.Byte() & 1) create(eActions, game, G::GameRightClickAction);

  const int characters = in.Byte() % 3;
  for (int c = 0; c < characters; ++c) {
    TKesObjRef character = create(eCharacters, game, G::GameCharacterLinks);
    if (c == 0 && (in.Byte() & 1)) Link(game, G::GameFirstCharacter, character);
    const int interfaces = in.Byte() % 3;
    for (int k = 0; k < interfaces; ++k) {
      // Owner and list field are picked by separate bytes, so game and character owners are mixed
      // with either interface list.
      TKesObjRef f = create(eInterfaces, in.Byte() & 1 ? character : game,
                            in.Byte() & 1 ? G::CharacterInterfaces : G::GameInterfaces);
      // An interface owned by the game is also linked into the character's list, so it is both
      // owned and shared.
      if (f.GetParent() == game) character.AddLink(G::CharacterInterfaces, f, TLinkNotify::kQuiet);
      f.GetObject()->SetOrder(in.Int());
      for (int b = in.Byte() % 3; b > 0; --b) {
        TKesObjRef button = create(eButtons, f, G::InterfaceButtons);
        button.GetObject()->SetOrder(in.Int());
        Link(button, G::ButtonCondition, pick());
        // ButtonGroup is filled only where it is a link list.
        if (Has(button, G::ButtonGroup, t_links)) button.AddLink(G::ButtonGroup, pick(), TLinkNotify::kQuiet);
        SetInt(button, G::ButtonAction, in.Int());
      }
      if (Has(f, G::InterfaceConditions, t_links))
        for (int i = in.Byte() % 3; i > 0; --i) create(eConditions, f, G::InterfaceConditions);
      if (Has(f, G::InterfaceValues, t_links))
        for (int i = in.Byte() % 2; i > 0; --i) {
          TKesObjRef value = create(eValues, f, G::InterfaceValues);
          if (Has(value, G::ValueRandom, t_bool)) value.SetBool(G::ValueRandom, in.Byte() & 1, TWriteMode::kSilent);
          SetInt(value, G::ValueRandomMin, in.Int());
          SetInt(value, G::ValueRandomMax, in.Int());
        }
      Link(f, G::InterfaceStandardCommand, pick());
    }
    // Each character gets exactly one outfit, one dialog and one dialog part.
    TKesObjRef outfit = create(eOutfits, character, G::CharacterOutfits);
    SetInt(outfit, G::OutfitModelShadowTranslucency, in.Int());
    for (int a = in.Byte() % 4; a > 0; --a) {
      TKesObjRef walk = create(eAnimations, outfit, in.Byte() & 1 ? G::OutfitWalkAnimations : G::OutfitStandingAnimations);
      SetInt(walk, G::AnimationDirection, in.Int());
      SetInt(walk, G::AnimationPause, in.Int());
      if (in.Byte() & 1) walk.SetSpriteList(G::AnimationSprites, {TSprite("a.png")}, TWriteMode::kSilent);
      if (Has(walk, G::AnimationStandingSprite, t_sprite) && (in.Byte() & 1))
        walk.SetSprite(G::AnimationStandingSprite, TSprite("s.png"), TWriteMode::kSilent);
      if (in.Byte() & 1) Link(walk, G::AnimationMirror, pick());
      if (Has(walk, G::AnimationPropertyFrames, t_links) && (in.Byte() & 1)) {
        TKesObjRef frame = create(eAnimationFrames, walk, G::AnimationPropertyFrames);
        SetInt(frame, G::AnimationFrameIndex, in.Int());
      }
    }
    TKesObjRef dialog = create(eDialogs, character, G::CharacterDialogs);
    TKesObjRef part = create(eDialogParts, dialog, G::DialogDialogParts);
    // The dialog part's action is either owned by the part or a link to any earlier object.
    if (in.Byte() & 1)
      create(eActions, part, G::DialogPartAction);
    else
      Link(part, G::DialogPartAction, pick());
    if (Has(character, G::CharacterName, t_link)) {
      TKesObjRef text = create(eTexts, character, G::CharacterName);
      if (Has(text, G::TextAll, t_links))
        for (int t = in.Byte() % 3; t > 0; --t) {
          TKesObjRef line = create(eTextLanguages, text, G::TextAll);
          // The text is either a break tag with a space and a newline, or a lone space.
          line.SetString(G::TextLanguageText, (in.Byte() & 1) ? L"x<br> \n" : L" ", TWriteMode::kSilent);
        }
    }
  }

  const int scenes = in.Byte() % 2;
  for (int s = 0; s < scenes; ++s) {
    TKesObjRef scene = create(eScenes, game, G::GameSceneLinks);
    TKesObjRef ways = create(eWaySystems, scene, G::SceneWaySystems);
    // The current way system is either the scene's own or any earlier object.
    Link(scene, G::SceneCurrentWaySystem, in.Byte() & 1 ? ways : pick());
    for (int p = in.Byte() % 3; p > 0; --p) {
      TKesObjRef point = create(ePoints, ways, G::WaySystemPoints);
      // Relations are added without checking the field type, to whatever pick returns.
      point.AddLink(G::PointRelations, pick(), TLinkNotify::kQuiet);
    }
    for (int o = in.Byte() % 3; o > 0; --o) {
      TKesObjRef object = create(eObjects, scene, G::SceneObjects);
      if (Has(object, G::ObjectPosition, t_point))
        object.SetPoint(G::ObjectPosition, TPoint{-1, -1}, TWriteMode::kSilent);
      Link(object, G::ObjectCondition, pick());
      if (in.Byte() & 1) {
        TKesObjRef sprite = create(eSprites, object, G::ObjectSprite);
        if (in.Byte() & 1) sprite.SetSprite(G::SpriteSprite, TSprite("p.png"), TWriteMode::kSilent);
      }
    }
  }

  TKesObjRef action = create(eActions, game, G::GameActions);
  SetInt(action, G::ActionExecutionType, in.Int());
  Link(action, G::ActionCommand, pick());
  // Stops when the input is used up or at 200 objects, which bounds the game's size for long
  // inputs.
  while (!in.Done() && all.size() < 200) {
    TKesObjRef part = create(eActionParts, action, G::ActionActionParts);
    // The byte modulo the 66 commands picks one. The first 58 entries are each reached by four
    // byte values, the last 8 by three.
    SetInt(part, G::ActionPartCommand, kCommands[in.Byte() % (sizeof(kCommands) / sizeof(kCommands[0]))]);
    SetInt(part, G::ActionPartInt, in.Int());
    SetInt(part, G::ActionPartAltInt, in.Int());
    SetInt(part, G::ActionPartAltInt2, in.Int());
    if (in.Byte() & 1) Link(part, G::ActionPartLink, pick());
    if (in.Byte() & 1) Link(part, G::ActionPartAltLink, pick());
  }
}

}  // namespace

// Seeds: deterministic noise of a few lengths, one for each step range's first version.
extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // A linear congruential generator from a fixed start, so the seeds are the same on every run.
  // Each byte is the top eight bits of the state.
  uint32_t state = 12345;
  for (int version : {99, 103, 106, 110, 113, 120, 126, 133, 150, 152, 159, 164, 170, 178}) {
    std::vector<uint8_t> seed(300);
    for (uint8_t& b : seed) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(state >> 24);
    }
    // The first byte is read back as the version: 164 is stored as 65, and 99 + 65 % 80 gives 164.
    seed[0] = static_cast<uint8_t>(version - 99);
    seeds.push_back(std::move(seed));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (SetLogLevel(kLogError), true);  // missing fields are warned about by design
  (void)quiet;
  TReader in(data, size);
  // One byte picks a version from 99 to 178.
  const int version = 99 + in.Byte() % 80;
  // Empty output means no file came of this version and input, and the input is dropped.
  const std::vector<uint8_t> bytes = MakeOldVersionFile(version, [&](TOldVersionGame& db) { BuildGame(db, in); });
  if (bytes.empty()) return 0;
  std::error_code ec;
  // Built once per process. The process id keeps fuzzing processes running side by side from
  // writing the same file. A failure to find the temp folder goes only into ec.
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path(ec) / ("kes-fuzz-upgrade-" + std::to_string(::getpid()) + ".ked");
  {
    // The stream closes at the end of this block, so the whole file is written before it is
    // loaded.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  {
    TKestruneGame db;
    // Loaded in two stages: the project pre-load, and only if that succeeds the completion load of
    // the game.
    if (db.Load(file, std::wstring(), kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr))
      db.LoadGame(file, std::wstring(), kLoadCompletion, false, nullptr, nullptr);
    // Saving runs whether or not loading succeeded.
    db.SaveToString();  // the upgraded game must write
  }
  // The error code form keeps a failed removal from throwing.
  std::filesystem::remove(file, ec);
  return 0;
}

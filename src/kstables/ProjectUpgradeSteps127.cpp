// Steps 127 to 173 of the version upgrade, the repairs that run on every load and the final
// passes (mirrored animations, minimum pauses, the first-character check); and the game
// database's AfterLoad, which step 129 runs and the project writers run before writing.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "baselib/Log.h"
#include "datastruct/Table.h"
#include "kstables/ProjectUpgrade.h"
#include "kstables/SchemaHelpers.h"
#include "kstables/TypedHandles.h"

namespace {

using G = TGameXML;

// A handle counts as set only when it holds an object that is neither the any-object marker nor
// invalid, so an empty link reads as unset everywhere below.
bool IsSet(const TKesObjRef& handle) { return handle.GetObject() && !handle.IsAnyObject() && !handle.IsInvalid(); }

// Sorts an outfit's animation list by direction (then order) and numbers it 0, 1, 2, ...
void SortByDirection(const TKesObjRef& outfit, TFieldId field) {
  TObjectRefList list;
  list.FromLinks(outfit, field);
  TObjectVector& animations = list.Get();
  // The sort is stable, so animations the comparator ranks equal keep the relative position they
  // had in the list.
  std::stable_sort(animations.begin(), animations.end(), [](TKestruneObject* a, TKestruneObject* b) {
    return CompareAnimationsByDirection(TKesObjRef(a), TKesObjRef(b));
  });
  // The orders are rewritten from zero even when the sort moved nothing. A list of three
  // animations always ends with the orders 0, 1 and 2.
  for (size_t i = 0; i < animations.size(); ++i) animations[i]->SetOrder(static_cast<int>(i));
}

}  // namespace

// Puts the walking, talking and standing animations of each outfit in direction order. Then it
// gives each item's animation the item's name. It reports true in every case.
bool TKestruneGame::AfterLoad() {
  TObjectRefList outfits;
  outfits.FromTable(*this, eOutfits);
  for (TKestruneObject* object : outfits) {
    const TKesObjRef outfit(object);
    SortByDirection(outfit, G::OutfitWalkAnimations);
    SortByDirection(outfit, G::OutfitTalkAnimations);
    SortByDirection(outfit, G::OutfitStandingAnimations);
  }
  TObjectRefList items;
  // Only items linked in the game's item list are visited, not every row of the object table.
  items.FromLinks(GetGameObject(), G::GameItems);
  for (TKestruneObject* object : items) {
    const TKesObjRef item(object);
    TKesObjRef animation = item.GetLink(G::ObjectAnimation);
    // An item whose animation is unset is skipped. Otherwise the animation's earlier name is
    // overwritten.
    if (IsSet(animation)) animation.SetName(item.GetName());
  }
  return true;
}

// Drops relations that point outside the point table, and repeated relations, from each point. The
// first occurrence of each related point keeps its place.
void TProjectUpgrade::Step127() {
  ForEach(ePoints, [](TKesObjRef& point) {
    TObjectRefList relations;
    relations.FromLinks(point, G::PointRelations);
    TObjectVector kept;  // no references of their own
    std::unordered_set<TKestruneObject*> seen;
    for (TKestruneObject* related : relations)
      if (related->GetId().GetTable() == ePoints && seen.insert(related).second) kept.push_back(related);
    // The list is written back only when something was dropped, so points with clean relations are
    // not touched.
    if (static_cast<int>(kept.size()) < point.GetListCount(G::PointRelations))
      point.SetLinks(G::PointRelations, kept, TLinkNotify::kQuiet);
  });
}

// The flag returned by AfterLoad is not looked at here.
void TProjectUpgrade::Step129() { m_database.AfterLoad(); }

void TProjectUpgrade::Step131() {
  const TUtf8String temporary("<TempMirroredAnimation>");
  // Only an exact name match deletes the animation. Any other name leaves it alone.
  ForEach(eAnimations, [&](TKesObjRef& a) {
    if (a.GetName().IsEqual(temporary)) a.DeleteObject();
  });
}

void TProjectUpgrade::Step134() { m_game.SetBool(G::GameVideosEncrypted, true, TWriteMode::kSilent); }

void TProjectUpgrade::Step135() {
  ForEach(eAnimations, [](TKesObjRef& a) {
    TObjectRefList frames;
    frames.FromLinks(a, G::AnimationPropertyFrames);
    // An animation without property frames needs no check.
    if (frames.empty()) return;
    const int count = a.GetListCount(G::AnimationSprites);
    for (TKestruneObject* object : frames) {
      TKesObjRef frame(object);
      const int index = frame.GetInt(G::AnimationFrameIndex);
      // Frames must index an existing picture. With four sprites, indices 0 to 3 stay, while -1 or
      // 4 are deleted.
      if (index < 0 || index >= count) frame.DeleteObject();
    }
  });
}

void TProjectUpgrade::Step137() { m_game.SetInt(G::GameObjectTextOutput, 0, TWriteMode::kSilent); }

void TProjectUpgrade::Step140() {
  ForEach(eOutfits, [](TKesObjRef& o) {
    o.SetInt(G::OutfitCameraHeight, 0, TWriteMode::kNotifyOnChange);
    o.SetInt(G::OutfitCameraAngle, 0, TWriteMode::kNotifyOnChange);
    o.SetFloat(G::OutfitLightPosX, 1.0f, TWriteMode::kNotifyOnChange);
    o.SetFloat(G::OutfitLightPosY, 1.0f, TWriteMode::kNotifyOnChange);
    o.SetFloat(G::OutfitLightPosZ, 1.0f, TWriteMode::kNotifyOnChange);
    o.SetInt(G::OutfitLightColor, 0x99998E, TWriteMode::kNotifyOnChange);
  });
}

void TProjectUpgrade::Step142() {
  ForEach(eOutfits, [](TKesObjRef& o) {
    o.SetInt(G::OutfitModelScaleFactor, 100, TWriteMode::kNotifyOnChange);
    o.SetBool(G::OutfitModelUseToonShading, false, TWriteMode::kNotifyOnChange);
    o.SetInt(G::OutfitModelToonNuances, 3, TWriteMode::kNotifyOnChange);
    o.SetBool(G::OutfitModelShowOutline, false, TWriteMode::kNotifyOnChange);
    o.SetInt(G::OutfitModelOutlineColor, 0, TWriteMode::kNotifyOnChange);
    o.SetInt(G::OutfitModelOutlineWidth, 20, TWriteMode::kNotifyOnChange);
  });
}

void TProjectUpgrade::Step144() {
  ForEach(eOutfits, [](TKesObjRef& o) { o.SetInt(G::OutfitAmbientLightColor, 0x7F7F66, TWriteMode::kSilent); });
}

void TProjectUpgrade::Step147() {
  m_game.SetInt(G::GamePreloadPicThreads, 3, TWriteMode::kSilent);
  m_game.SetInt(G::GamePreloadedPicBufferSize, 16384, TWriteMode::kSilent);
  m_game.SetInt(G::GamePicBufferSize, 120000, TWriteMode::kSilent);
}

void TProjectUpgrade::Step149() {
  ForEach(eCharacters, [](TKesObjRef& c) {
    c.SetPoint(G::CharacterActionDestPosition, TPoint{-1, -1}, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step152() {
  ForEach(eParticles, [](TKesObjRef& p) {
    // The float positions are only read. Their integer counterparts receive the truncated values,
    // and the float fields themselves stay as they are.
    p.SetInt(G::ParticlePosX, TruncateToInt(p.GetFloat(G::ParticleXPos)), TWriteMode::kSilent);
    p.SetInt(G::ParticlePosY, TruncateToInt(p.GetFloat(G::ParticleYPos)), TWriteMode::kSilent);
  });
}

void TProjectUpgrade::StepPreallocatedTextures() {
  // The sum is formed in 64 bits so that two large counts cannot overflow. For example,
  // 2,000,000,000 plus 2,000,000,000 gives 4,000,000,000, which the clamp brings down to
  // 2,147,483,647.
  const int64_t sum = static_cast<int64_t>(m_game.GetInt(G::GamePreallocatedTextures4Bpt)) +
                      m_game.GetInt(G::GamePreallocatedTextures3Bpt);
  const int total = static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  m_game.SetInt(G::GamePreallocatedTextures, total, TWriteMode::kSilent);
}

void TProjectUpgrade::Step159() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    // Only the alternative value 2 of command 66 changes. Every other value stays.
    if (p.GetInt(G::ActionPartCommand) == 66 && p.GetInt(G::ActionPartAltInt) == 2)
      p.SetInt(G::ActionPartAltInt, 3, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step160() {
  ForEach(eOutfits, [this](TKesObjRef& o) {
    // The translucency exists only in files of version 143 and later, and only where the schema
    // of the file's version has the field.
    int translucency = 0;
    // Files older than 143, or a schema without an integer field here, leave the translucency at
    // 0. That later gives full visibility.
    if (m_version >= 143 && o.GetFieldType(G::OutfitModelShadowTranslucency) == t_int)
      translucency = o.GetInt(G::OutfitModelShadowTranslucency);
    // The unsigned cast turns negatives into huge values, so one comparison tests the range 0 to
    // 100. A translucency of 30 gives 70 and 0 gives 100, while -5 or 150 both give -1.
    const int visibility = static_cast<unsigned>(translucency) <= 100u ? 100 - translucency : -1;
    o.SetInt(G::OutfitModelShadowVisibility, visibility, TWriteMode::kSilent);
    o.SetInt(G::OutfitModelShadow, 2, TWriteMode::kSilent);
    o.SetInt(G::OutfitModelAmbientOcclusion, 50, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step163() {
  ForEach(eOutfits, [](TKesObjRef& o) {
    o.SetInt(G::OutfitRandomMinTime, 10000, TWriteMode::kNotifyOnChange);
    o.SetInt(G::OutfitRandomMaxTime, 30000, TWriteMode::kNotifyOnChange);
  });
}

void TProjectUpgrade::Step164() { m_game.SetInt(G::SpeakerSoundPanFactor, 8, TWriteMode::kSilent); }

void TProjectUpgrade::Step165() {
  TObjectRefList actions;
  // Only actions linked directly in the game's action list are remapped.
  actions.FromLinks(m_game, G::GameActions, true);
  for (TKestruneObject* object : actions) {
    TKesObjRef action(object);
    const int key = action.GetInt(G::ActionExecutionType);
    int mapped = key;
    switch (key) {
      case 273: mapped = 0x40000052; break;  // Up
      case 274: mapped = 0x40000051; break;  // Down
      case 275: mapped = 0x4000004F; break;  // Right
      case 276: mapped = 0x40000050; break;  // Left
      default:
        // The twelve keys shift by one fixed offset. 282 becomes 0x4000003A and 293 becomes
        // 0x40000045. Keys outside the listed values pass through unchanged.
        if (key >= 282 && key <= 293) mapped = key + 0x3FFFFF20;  // F1 to F12
        break;
    }
    // The value is written only when it changed, so untouched actions raise no change.
    if (mapped != key) action.SetInt(G::ActionExecutionType, mapped, TWriteMode::kNotifyOnChange);
  }
}

// Moves each text's per-language objects into the text's own list of entries. Afterwards the whole
// text-language table is emptied.
void TProjectUpgrade::Step167() {
  ForEach(eTexts, [](TKesObjRef& text) {
    TObjectRefList languages;
    languages.FromLinks(text, G::TextAll);
    TTextVector* entries = nullptr;
    text.GetTextList(G::TextTextLanguages, entries);
    // A text that offers no entry list is skipped.
    if (!entries) return;
    for (TKestruneObject* object : languages) {
      const TKesObjRef language(object);
      const TUtf8String& content = language.GetRawString(G::TextLanguageText);
      const TUtf8String& sound = language.GetRawString(G::TextLanguageSound);
      // A language holding neither text nor sound adds no entry.
      if (!content.HasText() && !sound.HasText()) continue;
      TTextItem item;
      // The entry stores the index of the linked language's id rather than a link.
      item.languageId = language.GetLink(G::TextLanguageLanguage).GetId().GetIndex();
      item.text = content;
      item.sound = sound;
      // Entries are appended behind whatever the list already holds.
      entries->push_back(std::move(item));
    }
  });
  TTable* table = m_database.FindTable(eTextLanguages);
  if (!table) return;
  // The clearing flag is on only for the duration of the table's Clear.
  m_database.SetClearing(true);
  table->Clear();
  m_database.SetClearing(false);
}

void TProjectUpgrade::Step168() {
  ForEach(eOutfits, [](TKesObjRef& o) { o.SetBool(G::OutfitSlideWalkAnimation, true, TWriteMode::kNotifyOnChange); });
}

void TProjectUpgrade::Step171() {
  ForEach(eFonts, [](TKesObjRef& f) {
    f.SetBool(G::FontTrueTypeFont, false, TWriteMode::kSilent);
    f.SetFloat(G::FontSize, 12.0f, TWriteMode::kSilent);
    f.SetFloat(G::FontBorderSize, 2.0f, TWriteMode::kSilent);
  });
  // This pass runs before the right-click action below is created. Because of that order, the part
  // made there keeps its value instead of being zeroed.
  ForEach(eActionParts, [](TKesObjRef& p) {
    if (p.GetInt(G::ActionPartCommand) == 45) p.SetInt(G::ActionPartInt, 0, TWriteMode::kSilent);
  });

  // Only the behaviours 3 and 4 used the action of a mouse event.
  auto usesAction = [](int behaviour) { return behaviour == 3 || behaviour == 4; };
  if (!usesAction(m_game.GetInt(G::GameLeftMouseClick))) m_game.ClearLink(G::GameLeftClickAction, TLinkNotify::kQuiet);
  const int right = m_game.GetInt(G::GameRightMouseClick);
  if (!usesAction(right)) {
    m_game.ClearLink(G::GameRightClickAction, TLinkNotify::kQuiet);
    // A right-click behaviour of 1 or 2 is carried over as a new action. It holds one part of
    // command 45 whose integer is that behaviour.
    if (right == 1 || right == 2) {
      TKesObjRef action = m_database.CreateObject(eActions, m_game, G::GameRightClickAction);
      TKesObjRef part = m_database.CreateObject(eActionParts, action, G::ActionActionParts);
      part.SetInt(G::ActionPartCommand, 45, TWriteMode::kSilent);
      part.SetInt(G::ActionPartInt, right, TWriteMode::kSilent);
    }
  }
  if (!usesAction(m_game.GetInt(G::GameLeftMouseDblClick)))
    m_game.ClearLink(G::GameLeftDblClickAction, TLinkNotify::kQuiet);
  if (!usesAction(m_game.GetInt(G::GameLeftMouseHold))) m_game.ClearLink(G::GameLeftHoldAction, TLinkNotify::kQuiet);
  if (!usesAction(m_game.GetInt(G::GameLeftMouseHolding)))
    m_game.ClearLink(G::GameLeftHoldingAction, TLinkNotify::kQuiet);

  ForEach(eObjects, [](TKesObjRef& o) {
    TKesObjRef sprite = o.GetLink(G::ObjectSprite);
    // A sprite object without a picture is deleted, and the link to it goes with it.
    if (IsSet(sprite) && sprite.GetSprite(G::SpriteSprite).IsEmpty()) sprite.DeleteObject();
  });
}

void TProjectUpgrade::Step173() {
  m_game.SetInt(G::GameLeftHoldBehaviour, 0, TWriteMode::kSilent);
  m_game.SetInt(G::GameMiddleClickBehaviour, 0, TWriteMode::kSilent);
  m_game.SetInt(G::GameRightClickBehaviour, 0, TWriteMode::kSilent);
}

void TProjectUpgrade::Repairs() {
  // Scene objects without a position stand on the first point of their scene's way system.
  ForEach(eObjects, [](TKesObjRef& o) {
    // Items are skipped. Only scene objects at the position (-1, -1) are placed.
    if (o.GetBool(G::ObjectIsItem)) return;
    const TPoint position = o.GetPoint(G::ObjectPosition);
    if (position.x != -1 || position.y != -1) return;
    // The parent is read as a scene. When its current way system is unset or has no points, the
    // position stays (-1, -1).
    const TKesObjRef waySystem = o.GetParent().GetLink(G::SceneCurrentWaySystem);
    TObjectRefList points;
    points.FromLinks(waySystem, G::WaySystemPoints, true);
    if (!points.empty())
      o.SetPoint(G::ObjectPosition, TKesObjRef(points[0]).GetPoint(G::PointPosition), TWriteMode::kNotifyOnChange);
  });

  ForEach(eValues, [](TKesObjRef& v) {
    if (!v.GetBool(G::ValueRandom)) return;
    // Only values marked random are passed on, with their minimum and maximum, to SetRandom.
    TTValue(v).SetRandom(v.GetInt(G::ValueRandomMin), v.GetInt(G::ValueRandomMax));
  });

  const TPoint resolution = m_game.GetPoint(G::GameWindowResolution);
  const bool valid = resolution.x >= 1 && resolution.y >= 1;
  // Integer division derives the scroll distances. A resolution of 1280 by 720 gives 213 and 45,
  // and a zero or negative side gives 100 and 30.
  m_game.SetInt(G::GameHorizontalScrollDistance, valid ? resolution.x / 6 : 100, TWriteMode::kSilent);
  m_game.SetInt(G::GameVerticalScrollDistance, valid ? resolution.y / 16 : 30, TWriteMode::kSilent);
}

// Turns each mirroring animation into a mirrored copy of the animation it mirrors. It raises short
// pauses and checks that a first character is set. It reports false only when that check fails.
bool TProjectUpgrade::FinalPasses() {
  ForEach(eAnimations, [](TKesObjRef& a) {
    const TKesObjRef mirror = a.GetLink(G::AnimationMirror);
    // Only another animation is mirrored; a link into another table is left alone.
    if (IsSet(mirror) && mirror.GetId().GetTable() == eAnimations) {
      const bool self = mirror == a;
      if (self)
        KES_LOG_WARNING("The animation '%s' (id: %d) mirrors itself.", a.GetFullName(3), a.GetId().GetIndex());
      // The name and direction are saved before the copy because CopyValuesFrom overwrites them.
      const int direction = a.GetInt(G::AnimationDirection);
      const TUtf8String name = a.GetName();
      a.CopyValuesFrom(mirror, false, nullptr);
      a.SetName(name);  // the copy of the values takes the other's name along; this one keeps its own
      a.SetInt(G::AnimationDirection, direction, TWriteMode::kNotifyOnChange);
      // The mirroring flag is set after the copy, so the copied values cannot undo it.
      TTAnimation(a).SetSpritesMirrored(true);
      // An animation that mirrors itself keeps its own frames: re-linking them would delete them.
      if (!self) {
        TObjectRefList frames;
        frames.FromLinks(mirror, G::AnimationPropertyFrames, true);
        a.SetLinks(G::AnimationPropertyFrames, frames.Get(), TLinkNotify::kNotify);
      }
    }
    // Mirroring runs first, so a pause copied from the mirror is also raised. Any pause below 16,
    // such as 3, becomes 15, and 16 or more stays.
    if (a.GetInt(G::AnimationPause) < 16) a.SetInt(G::AnimationPause, 15, TWriteMode::kNotifyOnChange);
  });

  ForEach(eActionParts, [](TKesObjRef& p) {
    // Only command 30 with an alternative value of 0 is raised, using the same rule as the
    // animation pauses.
    if (p.GetInt(G::ActionPartCommand) == 30 && p.GetInt(G::ActionPartAltInt) == 0 && p.GetInt(G::ActionPartInt) < 16)
      p.SetInt(G::ActionPartInt, 15, TWriteMode::kNotifyOnChange);
  });

  // A project without scenes passes even when no first character is set.
  if (m_database.GetObjectCount(eScenes) > 0 && !IsSet(m_game.GetLink(G::GameFirstCharacter))) {
    KES_LOG_ERROR("The game must have one character activated as first character in the game settings");
    return false;
  }
  return true;
}

// Steps 111 to 124 of the version upgrade: standing animations out of walking animations,
// position jumps of looping animations, replay modes, interface classes (and the interfaces of
// characters moved to the game), and the settings of the current-object test.
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "baselib/Log.h"
#include "kstables/ProjectUpgrade.h"

namespace {

using G = TGameXML;

bool IsSet(const TKesObjRef& handle) { return handle.GetObject() && !handle.IsAnyObject() && !handle.IsInvalid(); }

// The table of the object's owner, or eNoTable when it has none.
TTableId OwnerTable(const TKesObjRef& object) {
  const TKesObjRef owner = object.GetParent();
  return IsSet(owner) ? owner.GetId().GetTable() : static_cast<TTableId>(eNoTable);
}

uint32_t Key(const TObjectId& id) { return static_cast<uint32_t>(PackObjectId(id)); }

// Part of a copied interface -> the part of the copy at the same position; the empty id when the
// copy has fewer parts of that kind.
using TPartMap = std::unordered_map<uint32_t, TObjectId>;

// Records f's parts of one list field against n's parts of the same field, position by position
// (both lists sorted by order).
void MapParts(const TKesObjRef& f, const TKesObjRef& n, TFieldId field, TPartMap& map) {
  TObjectRefList from;
  TObjectRefList to;
  from.FromLinks(f, field, true);
  to.FromLinks(n, field, true);
  for (size_t i = 0; i < from.size(); ++i)
    map[Key(from[i]->GetId())] = i < to.size() ? to[i]->GetId() : TObjectId();
}

// The replacement of a linked part, or false when the link is not one of the mapped parts or the
// copy has no part at that position (the reference then stays).
bool FindReplacement(const TPartMap& map, const TKesObjRef& linked, TObjectId& replacement) {
  if (!IsSet(linked)) return false;
  const auto it = map.find(Key(linked.GetId()));
  if (it == map.end() || it->second.IsEmpty()) return false;
  replacement = it->second;
  return true;
}

// Sets a single link field to the object with this id, without notification.
void Relink(TKesObjRef& holder, TFieldId field, const TObjectId& id) {
  holder.AddLink(field, TKesObjRef(holder.GetKestrune()->FindObjectById(id)), TLinkNotify::kQuiet);
}

}  // namespace

void TProjectUpgrade::Step111() {
  ForEach(eOutfits, [this](TKesObjRef& outfit) {
    TObjectRefList walking;
    walking.FromLinks(outfit, G::OutfitWalkAnimations);

    auto createStanding = [&](const TKesObjRef& walk) {
      TKesObjRef standing = m_database.CreateObject(eAnimations, outfit, G::OutfitStandingAnimations);
      standing.SetName(walk.GetName());
      return standing;
    };

    // (a) A standing animation for every unmirrored walking animation with a standing sprite.
    for (TKestruneObject* object : walking) {
      const TKesObjRef walk(object);
      const TSprite& sprite = walk.GetSprite(G::AnimationStandingSprite);
      if (sprite.IsEmpty() || IsSet(walk.GetLink(G::AnimationMirror))) continue;
      const int direction = walk.GetInt(G::AnimationDirection);
      TObjectRefList standing;
      standing.FromLinks(outfit, G::OutfitStandingAnimations);
      bool exists = false;
      for (TKestruneObject* s : standing) exists = exists || TKesObjRef(s).GetInt(G::AnimationDirection) == direction;
      if (exists) continue;
      const TSprite standingSprite = sprite;
      TKesObjRef created = createStanding(walk);
      created.SetSpriteList(G::AnimationSprites, TSpriteVector{standingSprite}, TWriteMode::kSilent);
      created.SetPoint(G::AnimationCenter, walk.GetPoint(G::AnimationCenter), TWriteMode::kSilent);
      created.SetInt(G::AnimationDirection, direction, TWriteMode::kSilent);
      created.SetInt(G::AnimationNumberOfLoops, 0, TWriteMode::kSilent);
      if (created.GetObject()) created.GetObject()->SetOrder(direction);
    }

    // (b) A mirroring standing animation for every mirrored walking animation whose mirror has a
    // standing sprite, when the outfit stands in the mirror's direction but not in its own.
    for (TKestruneObject* object : walking) {
      const TKesObjRef walk(object);
      const TKesObjRef mirror = walk.GetLink(G::AnimationMirror);
      if (!IsSet(mirror) || mirror.GetSprite(G::AnimationStandingSprite).IsEmpty()) continue;
      const int own = walk.GetInt(G::AnimationDirection);
      const int mirrored = mirror.GetInt(G::AnimationDirection);
      TObjectRefList standing;
      standing.FromLinks(outfit, G::OutfitStandingAnimations);
      TKesObjRef remembered;
      bool exists = false;
      for (TKestruneObject* s : standing) {
        const int direction = TKesObjRef(s).GetInt(G::AnimationDirection);
        if (direction == own) {
          exists = true;
          break;
        }
        if (direction == mirrored) remembered = TKesObjRef(s);
      }
      if (exists || !remembered.GetObject()) continue;
      TKesObjRef created = createStanding(walk);
      created.SetInt(G::AnimationDirection, own, TWriteMode::kSilent);
      created.AddLink(G::AnimationMirror, remembered, TLinkNotify::kQuiet);
      if (created.GetObject()) created.GetObject()->SetOrder(own);
    }

    // (c) Walking animations without pictures and without a mirror go.
    for (TKestruneObject* object : walking) {
      TKesObjRef walk(object);
      if (walk.IsInvalid()) continue;
      if (walk.GetListCount(G::AnimationSprites) == 0 && !IsSet(walk.GetLink(G::AnimationMirror)))
        walk.DeleteObject();
    }
  });

  // The last picture's position of a looping scene-object or button animation becomes a position
  // change at the start of the last frame.
  ForEach(eAnimations, [this](TKesObjRef& animation) {
    const TKesObjRef owner = animation.GetParent();
    if (!IsSet(owner)) return;
    const TTableId ownerTable = owner.GetId().GetTable();
    if (!(ownerTable == eButtons || (ownerTable == eObjects && OwnerTable(owner) == eScenes))) return;
    if (animation.GetBool(G::AnimationResetPosition) || animation.GetInt(G::AnimationNumberOfLoops) == 1) return;
    TSpriteVector sprites;
    if (animation.GetSpriteList(G::AnimationSprites, sprites) == 0 || sprites.empty()) return;
    const TPoint position = sprites.back().GetPosition();
    if (position.x == 0 && position.y == 0) return;
    const int last = static_cast<int>(sprites.size()) - 1;

    TKesObjRef frame;
    TObjectRefList frames;
    frames.FromLinks(animation, G::AnimationPropertyFrames);
    for (TKestruneObject* f : frames) {
      if (TKesObjRef(f).GetInt(G::AnimationFrameIndex) == last) {
        frame = TKesObjRef(f);
        break;
      }
    }
    if (!frame.GetObject()) {
      frame = m_database.CreateObject(eAnimationFrames, animation, G::AnimationPropertyFrames);
      frame.SetInt(G::AnimationFrameIndex, last, TWriteMode::kSilent);
    }
    TKesObjRef action = frame.GetLink(G::AnimationFrameAction);
    if (!IsSet(action)) action = m_database.CreateObject(eActions, frame, G::AnimationFrameAction);
    TKesObjRef part = m_database.CreateObject(eActionParts, action, G::ActionActionParts);
    part.SetInt(G::ActionPartCommand, 152, TWriteMode::kSilent);
    part.SetInt(G::ActionPartInt, position.x, TWriteMode::kSilent);
    part.SetInt(G::ActionPartAltInt, position.y, TWriteMode::kSilent);
    part.SetInt(G::ActionPartAltInt2, 1, TWriteMode::kSilent);
    while (part.Move(TKestruneObject::kMoveUp)) {
    }
  });

  const int drawActionText = m_game.GetInt(G::GameDrawActionText);
  if (drawActionText != 0 && drawActionText != 1 && drawActionText != 2)
    m_game.SetInt(G::GameDrawActionText, 0, TWriteMode::kSilent);
}

void TProjectUpgrade::Step112() {
  ForEach(eAnimations, [](TKesObjRef& a) {
    const int replay = a.GetBool(G::AnimationRandomOrder) ? 2 : (a.GetBool(G::AnimationOppositeDirection) ? 1 : 0);
    a.SetInt(G::AnimationReplay, replay, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step113() {
  ForEach(eAnimations, [](TKesObjRef& a) {
    const TTableId owner = OwnerTable(a);
    if (owner != eOutfits && owner != eCursors) a.SetPoint(G::AnimationCenter, TPoint{0, 0}, TWriteMode::kSilent);
  });
}

// Interface classes. The references to the parts of every copied interface are moved in one
// pass over the database after all copies are made (rather than one pass per interface), and the
// source interfaces are deleted after that pass; the outcome is the same as moving them interface
// by interface.
void TProjectUpgrade::Step114() {
  static const wchar_t* const kClassNames[] = {L"MainInterface", L"Inventory", L"SecondaryInterface",
                                               L"OptionsInterface", L"Miscellaneous"};
  TKesObjRef classes[5];
  for (int i = 0; i < 5; ++i) {
    classes[i] = m_database.CreateObject(eInterfaceClasses, m_game, G::GameInterfaceClasses);
    classes[i].SetString(G::InterfaceClassName, kClassNames[i], TWriteMode::kNotifyOnChange);
  }
  const TKesObjRef& mainInterface = classes[0];
  const TKesObjRef& inventory = classes[1];
  const TKesObjRef& miscellaneous = classes[4];

  TPartMap buttons;
  TPartMap conditions;
  TPartMap values;
  TPartMap interfaces;
  std::unordered_set<uint32_t> copied;  // the source interfaces, deleted after the pass
  std::vector<TKesObjRef> sources;
  struct TCharacterList {
    TKesObjRef character;
    TObjectVector list;  // one reference each
  };
  std::vector<TCharacterList> lists;

  ForEach(eCharacters, [&](TKesObjRef& character) {
    TObjectRefList own;
    own.FromLinks(character, G::CharacterInterfaces, true);
    TCharacterList entry{character, {}};
    std::unordered_set<uint32_t> seenHere;
    int k = 1;
    for (TKestruneObject* object : own) {
      TKesObjRef f(object);
      const uint32_t key = Key(f.GetId());
      // An interface copied for an earlier character is gone by now: it is not in this list.
      if (copied.count(key) && !seenHere.count(key)) continue;
      if (seenHere.count(key)) {  // the same interface twice: its copy was made already
        ++k;
        continue;
      }
      TKesObjRef n = f;
      if (OwnerTable(f) == eCharacters) {
        n = m_database.CopyObject(f, m_game, G::GameInterfaces);
        copied.insert(key);
        seenHere.insert(key);
        sources.push_back(f);
        interfaces[key] = n.GetId();
        MapParts(f, n, G::InterfaceButtons, buttons);
        MapParts(f, n, G::InterfaceConditions, conditions);
        MapParts(f, n, G::InterfaceValues, values);
      }
      if (n.GetObject()) entry.list.push_back(n.NewReference());
      const TKesObjRef& interfaceClass = k == 1 ? mainInterface : (k == 2 ? inventory : miscellaneous);
      SetLinkTo(n, G::InterfaceInterfaceClass, interfaceClass);
      ++k;
    }
    lists.push_back(std::move(entry));
  });

  if (!sources.empty()) {
    TObjectId to;
    ForEach(eActionParts, [&](TKesObjRef& p) {
      const int command = p.GetInt(G::ActionPartCommand);
      const TKesObjRef link = p.GetLink(G::ActionPartLink);
      const TKesObjRef altLink = p.GetLink(G::ActionPartAltLink);
      if ((command == 45 || command == 95 || command == 105) && FindReplacement(buttons, link, to))
        Relink(p, G::ActionPartLink, to);
      if ((command == 56 || command == 90 || command == 112) && FindReplacement(interfaces, link, to))
        Relink(p, G::ActionPartLink, to);
      if (FindReplacement(conditions, link, to) || FindReplacement(values, link, to)) Relink(p, G::ActionPartLink, to);
      if (FindReplacement(conditions, altLink, to) || FindReplacement(values, altLink, to))
        Relink(p, G::ActionPartAltLink, to);
    });
    ForEach(eActions, [&](TKesObjRef& a) {
      if (FindReplacement(buttons, a.GetLink(G::ActionCommand), to)) Relink(a, G::ActionCommand, to);
    });
    ForEach(eInterfaces, [&](TKesObjRef& i) {
      if (FindReplacement(buttons, i.GetLink(G::InterfaceStandardCommand), to))
        Relink(i, G::InterfaceStandardCommand, to);
    });
    ForEach(eObjects, [&](TKesObjRef& o) {
      if (FindReplacement(conditions, o.GetLink(G::ObjectCondition), to)) Relink(o, G::ObjectCondition, to);
    });
    ForEach(eButtons, [&](TKesObjRef& b) {
      if (FindReplacement(conditions, b.GetLink(G::ButtonCondition), to)) Relink(b, G::ButtonCondition, to);
      TObjectRefList group;
      group.FromLinks(b, G::ButtonGroup, true);
      if (group.empty()) return;
      bool changed = false;
      TObjectVector members;  // no references of their own: the objects stay alive meanwhile
      for (TKestruneObject* member : group) {
        const auto it = buttons.find(Key(member->GetId()));
        if (it == buttons.end()) {
          members.push_back(member);
          continue;
        }
        changed = true;
        if (!it->second.IsEmpty())
          if (TKestruneObject* replacement = m_database.FindObjectById(it->second)) members.push_back(replacement);
      }
      if (changed) b.SetLinks(G::ButtonGroup, members, TLinkNotify::kQuiet);
    });
    for (TKesObjRef& f : sources)
      if (!f.IsInvalid()) f.DeleteObject();
  }

  for (TCharacterList& entry : lists) {
    entry.character.SetLinks(G::CharacterInterfaces, entry.list, TLinkNotify::kQuiet);
    ReleaseObjectVector(entry.list);
  }

  ForEach(eActionParts, [&](TKesObjRef& p) {
    const int command = p.GetInt(G::ActionPartCommand);
    if (command == 56 || command == 112) {
      const TKesObjRef link = p.GetLink(G::ActionPartLink);
      TKesObjRef interfaceClass;
      if (!IsSet(link)) {
        const int which = p.GetInt(G::ActionPartInt);
        interfaceClass = which == 1 ? mainInterface : (which == 2 ? inventory : miscellaneous);
      } else {
        interfaceClass = link.GetLink(G::InterfaceInterfaceClass);
        if (!IsSet(interfaceClass)) interfaceClass = miscellaneous;
      }
      const int altInt = p.GetInt(G::ActionPartAltInt);
      const int altInt2 = p.GetInt(G::ActionPartAltInt2);
      p.AddLink(G::ActionPartLink, interfaceClass, TLinkNotify::kQuiet);
      p.SetInt(G::ActionPartInt, altInt, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt, command == 112 ? altInt2 : 0, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt2, 0, TWriteMode::kSilent);
    } else if (command == 90) {
      p.ClearLink(G::ActionPartAltLink, TLinkNotify::kQuiet);
      p.SetInt(G::ActionPartInt, 0, TWriteMode::kSilent);
    }
  });
}

void TProjectUpgrade::Step115() {
  ForEach(eCharacters, [](TKesObjRef& c) { c.SetInt(G::CharacterTint, -1, TWriteMode::kSilent); });
}

void TProjectUpgrade::Step118() { m_game.SetInt(G::GamePictureCacheSize, 40, TWriteMode::kSilent); }

void TProjectUpgrade::Step119() { m_game.SetInt(G::GameInterfaceComposedFiles, 0, TWriteMode::kSilent); }

void TProjectUpgrade::Step121() { m_game.SetInt(G::GameGameComposedFiles, 0, TWriteMode::kSilent); }

void TProjectUpgrade::Step122() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    if (p.GetInt(G::ActionPartCommand) == 123 && p.GetInt(G::ActionPartInt) != 0)
      p.SetInt(G::ActionPartInt, 2, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step123() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    const int value = p.GetInt(G::ActionPartInt);
    // The largest value has no successor and stays.
    if (p.GetInt(G::ActionPartCommand) == 123 && value > 0 && value < INT_MAX)
      p.SetInt(G::ActionPartInt, value + 1, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step124() {
  ForEach(eActionParts, [this](TKesObjRef& p) {
    if (p.GetInt(G::ActionPartCommand) != 103) return;
    const int i = p.GetInt(G::ActionPartInt);
    const int a = p.GetInt(G::ActionPartAltInt);
    int value = i;
    bool invalid = false;
    if (i == 0 || i == 1) {
      if (a >= 1 && a <= 3)
        value = a + 1;
      else if (i == 0)
        invalid = true;
      else
        value = 0;
    } else if (i == 2) {
      if (a >= 1 && a <= 3)
        invalid = true;
      else
        value = 1;
    }
    if (invalid) {
      value = -1;
      if (IsLogLevelEnabled(kLogWarning)) {
        const TKesObjRef action = p.GetParent();
        const TKesObjRef owner = action.GetParent();
        KES_LOG_WARNING(
            "IF_CURRENT_OBJECT action part (id: %d) of action '%s' (id: %d) contains invalid settings. Action is "
            "stored in '%s' (id %d, table: %s). Please correct this settings.",
            p.GetId().GetIndex(), action.GetName().ToFormatArg(), action.GetId().GetIndex(),
            owner.GetName().ToFormatArg(), owner.GetId().GetIndex(),
            m_database.GetTableNameSingular(owner.GetId().GetTable()));
      }
    }
    p.SetInt(G::ActionPartInt, value, TWriteMode::kSilent);
    p.SetInt(G::ActionPartAltInt, 0, TWriteMode::kSilent);
  });
}

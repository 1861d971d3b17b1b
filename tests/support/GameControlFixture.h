// Pieces of the small games that the game control tests make in code and load: named database
// objects, a walkable chain of way points, a walking character, and a game control that takes its
// database with it when it goes.
#pragma once

#include <initializer_list>
#include <memory>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/HGameControl.h"

// An object of `table` named `name` in the parent's `field`.
inline TKesObjRef Make(TKestrune& db, TTableId table, const TKesObjRef& parent, TFieldId field, const char* name) {
  TKesObjRef o = db.CreateObject(table, parent, field);
  o.SetName(TUtf8String(name));
  return o;
}

// The object of `table` named `name`; an empty reference when there is none.
inline TKesObjRef Find(TKestrune& db, const wchar_t* name, TTableId table) {
  TKesObjRef o;
  db.FindObjectByName(name, table, o);
  return o;
}

// Way points of any size at `points` in a way system, each related both ways to the one before.
inline void AddWayChain(TKestrune& db, const TKesObjRef& ways, std::initializer_list<TPoint> points) {
  TKesObjRef previous;
  for (const TPoint& at : points) {
    TKesObjRef p = db.CreateObject(ePoints, ways, TGameXML::WaySystemPoints);
    p.SetPoint(TGameXML::PointPosition, at, TWriteMode::kSilent);
    p.SetInt(TGameXML::PointSize, -1, TWriteMode::kSilent);
    if (previous.GetObject()) {
      p.AddLink(TGameXML::PointRelations, previous, TLinkNotify::kQuiet);
      previous.AddLink(TGameXML::PointRelations, p, TLinkNotify::kQuiet);
    }
    previous = p;
  }
}

// An active, fully visible character of size 100 that starts at `start`, wearing an outfit
// "Clothes" that walks at speed 100.
inline TKesObjRef AddWalkingCharacter(TKestrune& db, const char* name, const TKesObjRef& start) {
  TKesObjRef c = Make(db, eCharacters, db.GetGameObject(), TGameXML::GameCharacterLinks, name);
  c.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
  c.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
  c.SetInt(TGameXML::CharacterVisibility, 100, TWriteMode::kSilent);
  c.AddLink(TGameXML::CharacterStartObject, start, TLinkNotify::kQuiet);
  TKesObjRef outfit = Make(db, eOutfits, c, TGameXML::CharacterOutfits, "Clothes");
  outfit.SetInt(TGameXML::OutfitCharacterSpeed, 100, TWriteMode::kSilent);
  c.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
  return c;
}

// A game control and, after it, its database (the shutdown's order).
template <typename TControl = THGameControl>
struct TOwnedGameControl {
  std::unique_ptr<TControl> owner = std::make_unique<TControl>();
  ~TOwnedGameControl() {
    TKestrune* database = owner->GetKestrune();
    owner.reset();
    delete database;
  }
};

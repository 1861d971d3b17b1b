// Typed handles on the objects of the game's tables: each is a TKesObjRef (one pointer, the same
// copying and reference counting) that bundles the operations of one table. A typed handle is
// built from any handle and does not check the object's table; on an empty or invalid handle
// every operation gives the getters' defaults. The TS handles wrap run-time objects (active
// tables) and are bases of world classes; the TT handles wrap table objects. TTText lives in
// TextLanguage.h and TTCondition in Condition.h.
#pragma once

#include <string>
#include <vector>

#include "baselib/Utf8String.h"
#include "datastruct/KesObjRef.h"
#include "kstables/Condition.h"
#include "kstables/TextLanguage.h"

// ActiveActions (25): base of the world's running action.
class TSAction : public TKesObjRef {
 public:
  TSAction() = default;
  explicit TSAction(const TKesObjRef& object) : TKesObjRef(object) {}
};

// Actions (7).
class TTAction : public TKesObjRef {
 public:
  TTAction() = default;
  explicit TTAction(const TKesObjRef& object) : TKesObjRef(object) {}

  TKesObjRef GetCommand() const;   // ActionCommand
  TKesObjRef GetFixture() const;   // ActionFixture
  int GetExecutionType() const;    // ActionExecutionType
  // Renames the parts for display, in order: an optional running number ("%2d "), two blanks per
  // open block (one level less for an else), and the stored name without its leading blanks and
  // digits.
  void UpdateActionPartNames(bool numbered);
};

// Scenes (4): base of the world's scene.
class TTScene : public TKesObjRef {
 public:
  TTScene() = default;
  explicit TTScene(const TKesObjRef& object) : TKesObjRef(object) {}

  // The SceneName text in the current language.
  std::wstring GetName() const;
  // The PointPosition of the first and of the second ScenePoints object in stored order; -1 for
  // each value whose point is missing.
  void GetPointsRect(int& x1, int& y1, int& x2, int& y2) const;
  // Clears the list, then appends the full path of every sound file that the scene's actions and
  // its objects' actions name, and the background music.
  void GetSoundFiles(std::vector<TUtf8String>& files) const;
};

// Characters (0).
class TTCharacter : public TKesObjRef {
 public:
  TTCharacter() = default;
  explicit TTCharacter(const TKesObjRef& object) : TKesObjRef(object) {}

  // Appends the item to CharacterItems (false when it is there already or is no object); with
  // scroll, moves the item slots of the first interface that has any so that the new item shows.
  bool AddItem(const TKesObjRef& item, bool scroll);
  // Appends each listed object not yet held, then stores the list once; no scrolling.
  void AddItems(const std::vector<TKesObjRef>& items);
  // Removes the first entry with the item's id; false when there is none.
  bool RemoveItem(const TKesObjRef& item);
};

// ActionParts (8).
class TTActionPart : public TKesObjRef {
 public:
  TTActionPart() = default;
  explicit TTActionPart(const TKesObjRef& object) : TKesObjRef(object) {}

  // prefix + " '" + name of the ActionPartLink object + "' " + suffix.
  std::wstring FormatWithLink(const std::wstring& prefix, const std::wstring& suffix) const;
  // prefix + " '" + file name with extension of ActionPartPath + "'".
  std::wstring FormatWithPath(const std::wstring& prefix) const;
  // Stores the display name as the object's name.
  void UpdateName();
};

// Values (20).
class TTValue : public TKesObjRef {
 public:
  TTValue() = default;
  explicit TTValue(const TKesObjRef& object) : TKesObjRef(object) {}

  // ValueInt (with notification) becomes a number drawn uniformly from the program's random
  // source between the two bounds, both included, in either order.
  void SetRandom(int min, int max);
};

// Interfaces (1).
class TTInterface : public TKesObjRef {
 public:
  TTInterface() = default;
  explicit TTInterface(const TKesObjRef& object) : TKesObjRef(object) {}

  // Moves InterfaceActiveCommand to the next enabled command button in order, wrapping around;
  // nothing when the current command is not among the buttons.
  void SelectNextCommand();
};

// ActiveAnimations (26): base of the common animation player.
class TSAnimation : public TKesObjRef {
 public:
  TSAnimation() = default;
  explicit TSAnimation(const TKesObjRef& object) : TKesObjRef(object) {}
};

// Animations (9).
class TTAnimation : public TKesObjRef {
 public:
  TTAnimation() = default;
  explicit TTAnimation(const TKesObjRef& object) : TKesObjRef(object) {}

  // Sets the mirror flag of every sprite of AnimationSprites, whatever the argument (its one
  // caller passes true), and stores the list back with notification.
  void SetSpritesMirrored(bool mirrored);
};

// Points (5).
class TTPoint : public TKesObjRef {
 public:
  TTPoint() = default;
  explicit TTPoint(const TKesObjRef& object) : TKesObjRef(object) {}
};

// Buttons (2).
class TTButton : public TKesObjRef {
 public:
  TTButton() = default;
  explicit TTButton(const TKesObjRef& object) : TKesObjRef(object) {}

  std::wstring GetName() const;         // ButtonName text in the current language
  std::wstring GetConjunction() const;  // ButtonConjunction text in the current language
  // ButtonConditionNegate differs from the ButtonCondition's result.
  bool IsEnabled() const;
  // ButtonType 3 (eButtonCommand) or 6 (eButtonCommandInGroup).
  bool IsCommand() const;
  // The button is its interface's InterfaceStandardCommand.
  bool IsStandardCommand() const;
};

// Objects (6), also items.
class TTObject : public TKesObjRef {
 public:
  TTObject() = default;
  explicit TTObject(const TKesObjRef& object) : TKesObjRef(object) {}

  // The ObjectName text in the current language, or the stored name when that text is empty.
  std::wstring GetName() const;
};

// Dialogs (11).
class TTDialog : public TKesObjRef {
 public:
  TTDialog() = default;
  explicit TTDialog(const TKesObjRef& object) : TKesObjRef(object) {}
};

// The execution types (TExecutionType) that run at once: entering and leaving the area, every
// type whose name ends in "Im" except ActionCommandIm, and the two wheel steps.
bool IsImmediateExecutionType(int executionType);
// Action-part commands that open a block (the conditional commands); 5 (else) and 6 (end) are not.
bool IsBlockCommand(int command);
// Action-part commands that play sounds: 24, 59 and 72.
bool IsSoundCommand(int command);
// The animation's owner is an outfit (OutfitModel) or an object (ObjectModel) whose model file
// has a name and the extension "json".
bool IsSpineAnimation(const TKesObjRef& animation);
// The animation's owner is an outfit whose OutfitModel has a name and another extension.
bool IsModelAnimation(const TKesObjRef& animation);
// a's order is less than b's.
bool CompareByOrder(const TKesObjRef& a, const TKesObjRef& b);
bool CompareByOrder(const TKestruneObject* a, const TKestruneObject* b);

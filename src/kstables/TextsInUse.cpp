// Texts in use: the walk over scenes, items, comment sets, characters, game actions, buttons and
// interfaces that lists the texts a game shows.
#include "kstables/TextsInUse.h"

#include <algorithm>
#include <vector>

#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace {

// The objects of a link list, sorted by order; by name then keeps equal names in that order.
TObjectVector SortedLinks(const TKesObjRef& owner, TFieldId field, bool byName) {
  // The list holds one reference per linked object, and every caller releases it with
  // ReleaseObjectVector.
  TObjectVector list;
  owner.GetLinks(field, 1, list);
  if (byName)
    std::stable_sort(list.begin(), list.end(),
                     [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetName().Compare(b->GetName()) < 0; });
  return list;
}

void SortByName(TObjectVector& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetName().Compare(b->GetName()) < 0; });
}

bool IsOfTable(const TKesObjRef& object, TTableId table) {
  return !object.IsInvalid() && object.GetId().GetTable() == table;
}

void Append(TObjectVector& objects, const TKesObjRef& object) {
  // Takes a new reference for each appended object, so the output vector owns what it holds; an
  // empty handle adds nothing.
  if (TKestruneObject* o = object.GetObject()) objects.push_back(o->AddRef());
}

void CollectActionTextsOf(TObjectVector& objects, const TObjectVector& actions) {
  for (TKestruneObject* action : actions) CollectActionTexts(objects, TKesObjRef(action));
}

void CollectDialog(TObjectVector& objects, const TKesObjRef& dialog, std::vector<TObjectId>& entered) {
  if (!IsOfTable(dialog, eDialogs)) return;
  // entered records each dialog visited in this walk, so dialogs that lead back to each other
  // through DialogPartNextDialog are walked once and the recursion ends.
  if (std::find(entered.begin(), entered.end(), dialog.GetId()) != entered.end()) return;
  entered.push_back(dialog.GetId());
  TObjectVector parts = SortedLinks(dialog, TGameXML::DialogDialogParts, false);
  for (TKestruneObject* p : parts) {
    const TKesObjRef part(p);
    // Each part adds up to three texts, then the texts of its next dialog, then those of its
    // action, so a nested dialog's texts follow the part that leads to it.
    for (TFieldId field : {TGameXML::DialogPartText, TGameXML::DialogPartAltText, TGameXML::DialogPartAnswerText}) {
      const TKesObjRef text = part.GetLink(field);
      if (IsOfTable(text, eTexts)) Append(objects, text);
    }
    CollectDialog(objects, part.GetLink(TGameXML::DialogPartNextDialog), entered);
    CollectActionTexts(objects, part.GetLink(TGameXML::DialogPartAction));
  }
  // The parts are released only after the recursion, because the loop uses them throughout.
  ReleaseObjectVector(parts);
}

}  // namespace

bool IsFilledText(const TKesObjRef& text) {
  if (!IsOfTable(text, eTexts)) return false;
  TTextVector* items = nullptr;
  text.GetTextList(TGameXML::TextTextLanguages, items);
  // A text counts as filled when any of its language entries has non-empty text; a text whose
  // entries are all empty is left out.
  return items && std::any_of(items->begin(), items->end(), [](const TTextItem& item) { return !item.text.View().empty(); });
}

void CollectFilledText(TObjectVector& objects, const TKesObjRef& text) {
  if (IsFilledText(text)) Append(objects, text);
}

void CollectActionTexts(TObjectVector& objects, const TKesObjRef& action) {
  if (!IsOfTable(action, eActions)) return;
  // Only part links into the Texts table are taken, and these are not checked for being filled,
  // unlike object and character names.
  TObjectVector parts = SortedLinks(action, TGameXML::ActionActionParts, false);
  for (TKestruneObject* part : parts) {
    const TKesObjRef linked = TKesObjRef(part).GetLink(TGameXML::ActionPartLink);
    if (IsOfTable(linked, eTexts)) Append(objects, linked);
  }
  ReleaseObjectVector(parts);
}

void CollectDialogTexts(TObjectVector& objects, const TKesObjRef& dialog) {
  // The visited list starts empty on each call, so a dialog reached from two starting dialogs is
  // collected once for each of them.
  std::vector<TObjectId> entered;
  CollectDialog(objects, dialog, entered);
}

void TKestruneGame::GetTableObjectsInUse(TTableId tableId, TObjectVector& objects, bool sorted) {
  // Every table except Texts gets plain GetTableObjects; only Texts is narrowed to what is in use.
  // Nothing is deduplicated, so a text reached twice is appended twice, each with its own
  // reference.
  if (tableId != eTexts) {
    GetTableObjects(tableId, objects, sorted);
    return;
  }
  const TKesObjRef game = GetGameObject();

  // A game named "##TEXTS" lists its texts directly in GameSceneLinks, and only links of the Texts
  // table are taken, in link order.
  if (game.GetName().IsEqual("##TEXTS")) {
    TObjectVector list = SortedLinks(game, TGameXML::GameSceneLinks, false);
    for (TKestruneObject* o : list)
      if (o->GetId().GetTable() == eTexts) objects.push_back(o->AddRef());
    ReleaseObjectVector(list);
    return;
  }

  // Scenes: their objects' names and actions, then the scene's own actions.
  TObjectVector scenes = SortedLinks(game, TGameXML::GameSceneLinks, true);
  for (TKestruneObject* s : scenes) {
    const TKesObjRef scene(s);
    TObjectVector sceneObjects = SortedLinks(scene, TGameXML::SceneObjects, true);
    for (TKestruneObject* o : sceneObjects) {
      const TKesObjRef object(o);
      CollectFilledText(objects, object.GetLink(TGameXML::ObjectName));
      TObjectVector actions = SortedLinks(object, TGameXML::ObjectActions, true);
      CollectActionTextsOf(objects, actions);
      ReleaseObjectVector(actions);
    }
    ReleaseObjectVector(sceneObjects);
    TObjectVector actions = SortedLinks(scene, TGameXML::SceneActions, true);
    CollectActionTextsOf(objects, actions);
    ReleaseObjectVector(actions);
  }
  ReleaseObjectVector(scenes);

  // Items.
  TObjectVector items = SortedLinks(game, TGameXML::GameItems, true);
  for (TKestruneObject* i : items) {
    const TKesObjRef item(i);
    CollectFilledText(objects, item.GetLink(TGameXML::ObjectName));
    TObjectVector actions = SortedLinks(item, TGameXML::ObjectActions, true);
    CollectActionTextsOf(objects, actions);
    ReleaseObjectVector(actions);
  }
  ReleaseObjectVector(items);

  // Comment sets: each set's entry texts, sorted by name as a group.
  TObjectVector commentSets;
  GetTableObjects(eCommentSets, commentSets, false);
  for (TKestruneObject* c : commentSets) {
    TObjectVector group;
    TObjectVector entries = SortedLinks(TKesObjRef(c), TGameXML::CommentSetEntries, false);
    for (TKestruneObject* entry : entries) {
      const TKesObjRef text = TKesObjRef(entry).GetLink(TGameXML::CommentSetEntryText);
      if (IsOfTable(text, eTexts)) Append(group, text);
    }
    ReleaseObjectVector(entries);
    SortByName(group);
    // Comment sets are walked in table order without sorting; only the texts within one set are
    // sorted by name.
    objects.insert(objects.end(), group.begin(), group.end());  // the references move over
  }
  ReleaseObjectVector(commentSets);

  // Characters: names, actions, dialogs.
  TObjectVector characters = SortedLinks(game, TGameXML::GameCharacterLinks, true);
  for (TKestruneObject* c : characters) {
    const TKesObjRef character(c);
    CollectFilledText(objects, character.GetLink(TGameXML::CharacterName));
    TObjectVector actions = SortedLinks(character, TGameXML::CharacterActions, true);
    CollectActionTextsOf(objects, actions);
    ReleaseObjectVector(actions);
    TObjectVector dialogs = SortedLinks(character, TGameXML::CharacterDialogs, true);
    for (TKestruneObject* dialog : dialogs) CollectDialogTexts(objects, TKesObjRef(dialog));
    ReleaseObjectVector(dialogs);
  }
  ReleaseObjectVector(characters);

  // The game's actions, then its mouse actions.
  TObjectVector gameActions = SortedLinks(game, TGameXML::GameActions, true);
  CollectActionTextsOf(objects, gameActions);
  ReleaseObjectVector(gameActions);
  // The mouse actions are single links, collected in this fixed order after the game's action
  // list.
  for (TFieldId field : {TGameXML::GameStartAction, TGameXML::GameRightClickAction, TGameXML::GameLeftDblClickAction,
                         TGameXML::GameLeftHoldAction, TGameXML::GameLeftHoldingAction})
    CollectActionTexts(objects, game.GetLink(field));

  // Buttons: name, then actions in list order.
  TObjectVector buttons;
  GetTableObjects(eButtons, buttons, false);
  SortByName(buttons);
  for (TKestruneObject* b : buttons) {
    const TKesObjRef button(b);
    CollectFilledText(objects, button.GetLink(TGameXML::ButtonName));
    TObjectVector actions;
    // Button actions keep their list order and are not sorted by name.
    button.GetLinks(TGameXML::ButtonActions, 0, actions);
    CollectActionTextsOf(objects, actions);
    ReleaseObjectVector(actions);
  }
  ReleaseObjectVector(buttons);

  // Interfaces: the leave action.
  TObjectVector interfaces;
  GetTableObjects(eInterfaces, interfaces, false);
  SortByName(interfaces);
  // Only the leave action of each interface is searched for texts, in the name order set above.
  for (TKestruneObject* i : interfaces) CollectActionTexts(objects, TKesObjRef(i).GetLink(TGameXML::InterfaceLeaveAction));
  ReleaseObjectVector(interfaces);
}

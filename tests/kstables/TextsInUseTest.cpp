// Texts in use: the texts a game shows, listed by where they are used, and the listing of the
// other tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "kstables/KestruneGame.h"
#include "kstables/TextsInUse.h"

namespace {

// Each test starts from a fresh TKestruneGame whose game object is root; the helpers build scenes,
// objects, actions and dialogs under named fields, and TextsInUse reads back, by name, what the
// game reports as texts in use.
class TextsInUseTest : public ::testing::Test {
 protected:
  // The object is created inside the parent's given field; the name is set only when one is
  // passed, so nullptr leaves the name the game gave it.
  TKesObjRef Create(TTableId table, const TKesObjRef& parent, TFieldId field, const char* name = nullptr) {
    TKesObjRef object = game.CreateObject(table, parent, field);
    if (name) object.SetName(name);
    return object;
  }
  // Names a text; a filled text gets one language entry with words.
  static void Tag(TKesObjRef text, const char* name, bool filled = true) {
    // An ASSERT inside a void helper only leaves Tag, so a non-text object is reported as a
    // failure while the calling test keeps running.
    ASSERT_EQ(text.GetId().GetTable(), eTexts);
    text.SetName(name);
    // The single entry has language 0 in both cases; an unfilled text still gets this entry, only
    // with empty words, which is the case IsFilledText treats as not filled.
    TTextVector items(1);
    items[0].languageId = 0;
    if (filled) items[0].text = TUtf8String(KesFormat("words of %s", name).c_str());
    text.SetTextList(TGameXML::TextTextLanguages, items, TWriteMode::kNotifyOnChange);
  }
  // An action under the owner's field whose one part shows a new text.
  TKesObjRef ActionWithText(const TKesObjRef& owner, TFieldId field, const char* textName) {
    // The action takes the text's name too; the text is created inside the part's ActionPartLink
    // field, which makes it the text the part shows.
    TKesObjRef action = Create(eActions, owner, field, textName);
    TKesObjRef part = Create(eActionParts, action, TGameXML::ActionActionParts);
    Tag(Create(eTexts, part, TGameXML::ActionPartLink), textName);
    return action;
  }
  // A dialog part whose three texts are named after the prefix.
  TKesObjRef DialogPart(const TKesObjRef& dialog, const std::string& prefix) {
    // The part's three texts are read through GetLink, so a new dialog part already links text
    // objects; Tag asserts that they belong to eTexts.
    TKesObjRef part = Create(eDialogParts, dialog, TGameXML::DialogDialogParts);
    Tag(part.GetLink(TGameXML::DialogPartText), (prefix + "-text").c_str());
    // The alternative text gets no words, yet the expected lists still contain it: dialog texts
    // are listed whether filled or not.
    Tag(part.GetLink(TGameXML::DialogPartAltText), (prefix + "-alt").c_str(), false);
    Tag(part.GetLink(TGameXML::DialogPartAnswerText), (prefix + "-answer").c_str());
    return part;
  }

  // The list is asked for in sorted form; each entry holds a reference, so the names are copied to
  // UTF-8 first and ReleaseObjectVector then drops the references.
  std::vector<std::string> TextsInUse() {
    TObjectVector list;
    game.GetTableObjectsInUse(eTexts, list, true);
    std::vector<std::string> names;
    for (const TKestruneObject* o : list) names.push_back(ToUtf8(o->GetName().GetString()));
    ReleaseObjectVector(list);
    return names;
  }

  TKestruneGame game;
  // Initialised after game, since members are built in declaration order and root comes from the
  // game.
  TKesObjRef root = game.GetGameObject();
};

}  // namespace

// The expected list shows the order: scenes by name, with each object's name and actions before
// the scene's own actions, then items, comment sets, characters, dialogs, game actions and
// interfaces. The scenes' own name texts are never tagged, hold no entry and do not appear.
TEST_F(TextsInUseTest, ListedByWhereTheyAreUsed) {
  // Two scenes, B created first: the texts of A come first.
  TKesObjRef sceneB = Create(eScenes, root, TGameXML::GameSceneLinks, "B");
  TKesObjRef sceneA = Create(eScenes, root, TGameXML::GameSceneLinks, "A");
  TKesObjRef well = Create(eObjects, sceneB, TGameXML::SceneObjects, "Well");
  // The well's name has no words: not listed as a name, but listed where an action shows it.
  Tag(well.GetLink(TGameXML::ObjectName), "B-well-name", false);
  TKesObjRef look = Create(eActions, well, TGameXML::ObjectActions, "Look");
  // The part links the well's unfilled name text directly instead of a new text, so the name is
  // reached only through this action.
  Create(eActionParts, look, TGameXML::ActionActionParts)
      .AddLink(TGameXML::ActionPartLink, well.GetLink(TGameXML::ObjectName), TLinkNotify::kQuiet);
  TKesObjRef lamp = Create(eObjects, sceneA, TGameXML::SceneObjects, "Lamp");
  Tag(lamp.GetLink(TGameXML::ObjectName), "A-lamp-name");
  ActionWithText(lamp, TGameXML::ObjectActions, "A-lamp-action");
  ActionWithText(sceneA, TGameXML::SceneActions, "A-scene-action");

  TKesObjRef key = Create(eObjects, root, TGameXML::GameItems, "Key");
  Tag(key.GetLink(TGameXML::ObjectName), "Key-name");
  ActionWithText(key, TGameXML::ObjectActions, "Key-action");

  TKesObjRef hero = Create(eCharacters, root, TGameXML::GameCharacterLinks, "Hero");
  Tag(hero.GetLink(TGameXML::CharacterName), "Hero-name");
  ActionWithText(hero, TGameXML::CharacterActions, "Hero-action");
  // Comment entries: the set's texts sorted by name, words or not.
  TKesObjRef comments = Create(eCommentSets, hero, TGameXML::CharacterCommentSets, "Remarks");
  Tag(Create(eCommentSetEntries, comments, TGameXML::CommentSetEntries).GetLink(TGameXML::CommentSetEntryText), "Zed");
  Tag(Create(eCommentSetEntries, comments, TGameXML::CommentSetEntries).GetLink(TGameXML::CommentSetEntryText), "Alpha",
      false);
  // Two dialogs that lead to each other.
  TKesObjRef d2 = Create(eDialogs, hero, TGameXML::CharacterDialogs, "D2");
  TKesObjRef d1 = Create(eDialogs, hero, TGameXML::CharacterDialogs, "D1");
  // D1's only part leads to D2, and D2's part leads back to D1 and also carries an action.
  DialogPart(d1, "D1").AddLink(TGameXML::DialogPartNextDialog, d2, TLinkNotify::kQuiet);
  TKesObjRef back = DialogPart(d2, "D2");
  back.AddLink(TGameXML::DialogPartNextDialog, d1, TLinkNotify::kQuiet);
  ActionWithText(back, TGameXML::DialogPartAction, "D2-action");

  ActionWithText(root, TGameXML::GameActions, "Game-action");
  ActionWithText(root, TGameXML::GameRightClickAction, "Right-action");
  ActionWithText(root, TGameXML::GameStartAction, "Start-action");

  TKesObjRef panel = Create(eInterfaces, root, TGameXML::GameInterfaces, "Panel");
  TKesObjRef b2 = Create(eButtons, panel, TGameXML::InterfaceButtons, "b2");
  TKesObjRef b1 = Create(eButtons, panel, TGameXML::InterfaceButtons, "b1");
  Tag(b2.GetLink(TGameXML::ButtonName), "b2-name");
  Tag(b1.GetLink(TGameXML::ButtonName), "b1-name");
  ActionWithText(b1, TGameXML::ButtonActions, "b1-action");
  ActionWithText(panel, TGameXML::InterfaceLeaveAction, "Panel-leave");

  // Dialogs go by name, D1 first. Each walk lists a part's three texts, then the texts of the
  // dialog it leads to, then the part's action, and ends at a dialog already on the walk; so D2's
  // texts appear in both walks and D2-action ends each of them.
  const std::vector<std::string> expected = {
      "A-lamp-name", "A-lamp-action", "A-scene-action", "B-well-name",  // scenes
      "Key-name", "Key-action",                                         // items
      "Alpha", "Zed",                                                   // comment sets
      "Hero-name", "Hero-action",                                       // characters
      "D1-text", "D1-alt", "D1-answer", "D2-text", "D2-alt", "D2-answer", "D2-action",
      "D2-text", "D2-alt", "D2-answer", "D1-text", "D1-alt", "D1-answer", "D2-action",
      "Game-action", "Start-action", "Right-action",  // game actions, then start before right click
      "b1-name", "b1-action", "b2-name",              // buttons by name
      "Panel-leave",                                  // interfaces
  };
  EXPECT_EQ(TextsInUse(), expected);

  // The list is appended to.
  TObjectVector list{root.NewReference()};
  game.GetTableObjectsInUse(eTexts, list, false);
  EXPECT_EQ(list.size(), expected.size() + 1);
  EXPECT_EQ(list[0], root.GetObject());
  // Releases root's extra reference along with those of the texts.
  ReleaseObjectVector(list);
}

// A part that leads back to its own dialog: the walk lists the part's three texts once and then
// stops at the dialog it has already entered.
TEST_F(TextsInUseTest, DialogCycleEnds) {
  TKesObjRef hero = Create(eCharacters, root, TGameXML::GameCharacterLinks, "Hero");
  TKesObjRef loop = Create(eDialogs, hero, TGameXML::CharacterDialogs, "Loop");
  DialogPart(loop, "L1").AddLink(TGameXML::DialogPartNextDialog, loop, TLinkNotify::kQuiet);
  TObjectVector list;
  CollectDialogTexts(list, loop);
  EXPECT_EQ(list.size(), 3u);
  ReleaseObjectVector(list);
}

// With the game object named "##TEXTS", only the texts placed straight into the scene list are
// listed, in list order; the scene's name and the game action's text are left out, and First is
// listed though it has no words.
TEST_F(TextsInUseTest, TextsProjectListsTheTextsOfTheSceneList) {
  root.SetName("##TEXTS");
  TKesObjRef first = Create(eTexts, root, TGameXML::GameSceneLinks);
  Tag(first, "First", false);
  TKesObjRef scene = Create(eScenes, root, TGameXML::GameSceneLinks, "Scene");
  Tag(scene.GetLink(TGameXML::SceneName), "SceneName");
  TKesObjRef second = Create(eTexts, root, TGameXML::GameSceneLinks);
  Tag(second, "Second");
  ActionWithText(root, TGameXML::GameActions, "Game-action");
  EXPECT_EQ(TextsInUse(), (std::vector<std::string>{"First", "Second"}));
}

// For a table other than texts, the result matches GetTableObjects in both orders, and the
// reference put in beforehand is gone: the vector holds just the two scenes.
TEST_F(TextsInUseTest, OtherTablesAreListedAsTheyAre) {
  Create(eScenes, root, TGameXML::GameSceneLinks, "B");
  TKesObjRef a = Create(eScenes, root, TGameXML::GameSceneLinks, "A");
  // Moving A up does not change the unsorted listing, which keeps creation order with B first;
  // sorted, A comes first.
  ASSERT_TRUE(game.MoveObject(a, TKestruneObject::kMoveUp));
  for (bool sorted : {false, true}) {
    TObjectVector inUse{root.NewReference()};
    TObjectVector all;
    game.GetTableObjectsInUse(eScenes, inUse, sorted);
    game.GetTableObjects(eScenes, all, sorted);
    EXPECT_EQ(inUse, all);
    ASSERT_EQ(inUse.size(), 2u);
    EXPECT_EQ(inUse[0]->GetName().GetString(), sorted ? L"A" : L"B");
    ReleaseObjectVector(inUse);
    ReleaseObjectVector(all);
  }
}

// A text is filled only when one of its language entries has words: not without entries, not with
// one empty entry, but yes when the second of two entries has words. An empty handle and a scene
// are never filled.
TEST_F(TextsInUseTest, FilledTexts) {
  TKesObjRef scene = Create(eScenes, root, TGameXML::GameSceneLinks, "S");
  TKesObjRef text = scene.GetLink(TGameXML::SceneName);
  EXPECT_FALSE(IsFilledText(text));  // no entries
  Tag(text, "Empty", false);
  EXPECT_FALSE(IsFilledText(text));
  TTextVector items(2);
  items[1].text = TUtf8String("words");
  text.SetTextList(TGameXML::TextTextLanguages, items, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(IsFilledText(text));
  EXPECT_FALSE(IsFilledText(TKesObjRef()));
  EXPECT_FALSE(IsFilledText(scene));  // not a text
  TObjectVector list;
  // Only the filled text is added; the scene adds nothing, so one entry stays.
  CollectFilledText(list, text);
  CollectFilledText(list, scene);
  EXPECT_EQ(list.size(), 1u);
  ReleaseObjectVector(list);
}

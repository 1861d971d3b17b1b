// The typed handles of the game's tables: items and their scrolling, command buttons, scenes,
// actions and their parts, values, animations, and the classifying free functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "baselib/Random.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/DisplayNames.h"
#include "kstables/KestruneGame.h"
#include "kstables/SchemaRows.h"
#include "kstables/TypedHandles.h"

namespace {

// SetUp makes English, the game's standard language, the current text language, so names read from
// texts come from the English entries that SetWords writes.
class TypedHandlesTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef english = root.GetLink(TGameXML::GameStandardLanguage);

  void SetUp() override { SetCurrentTextLanguage(english); }

  TKesObjRef Named(TKesObjRef object, const char* name) {
    object.SetName(TUtf8String(name));
    return object;
  }
  // Replaces the text's whole entry list with one English entry holding the words and no sound
  // file; silent, so no notification is raised.
  void SetWords(const TKesObjRef& text, const char* words) {
    text.GetObject()->SetTextList(TGameXML::TextTextLanguages,
                                  {TTextItem{TUtf8String(words), TUtf8String(), english.GetId().GetIndex()}},
                                  TWriteMode::kSilent);
  }
  TKesObjRef Item(const char* name) { return Named(game.CreateObject(eObjects, root, TGameXML::GameItems), name); }
  // The button type decides its role in these tests: type 0 buttons count as item slots, types 3
  // and 6 as commands, and type 5 as neither.
  TKesObjRef Button(const TKesObjRef& face, int type) {
    TKesObjRef button = game.CreateObject(eButtons, face, TGameXML::InterfaceButtons);
    button.SetInt(TGameXML::ButtonType, type, TWriteMode::kSilent);
    return button;
  }
  // Gives the names of the objects linked in the owner's field, in link order.
  static std::vector<std::string> Names(const TKesObjRef& owner, TFieldId field) {
    TObjectList list;
    owner.GetLinks(field, 0, list.objects);
    std::vector<std::string> names;
    for (TKestruneObject* o : list.objects) names.emplace_back(o->GetName().c_str());
    return names;
  }
};

// ---- characters and items ----

TEST_F(TypedHandlesTest, AddItemScrollsTheItemSlotsOfTheFirstInterfaceWithSlots) {
  // One row: the scroll step and starting position given to every interface, and the position the
  // slot interface must reach once a fifth item is added with scrolling.
  struct Case {
    int step;
    int position;
    int expected;
  };
  // The inventory has two slots and the new item is the fifth, index 4. Step 1 from 0 stops at 3,
  // showing items 3 and 4; step 2 goes 0, 2, 4; step 3 goes from 1 to 4; from 3 with step 2 item 4
  // is already shown, so 3 stays; step 0 never moves, and step -2 ends like step 2.
  for (const Case& c : std::vector<Case>{{2, 0, 4}, {-2, 0, 4}, {0, 0, 0}, {1, 0, 3}, {3, 1, 4}, {2, 3, 3}}) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << " position " << c.position);
    TTCharacter hero(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks));
    TKesObjRef noSlots = game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces);
    // This interface has only a command button, so it has no slots and is passed over although it
    // is linked first.
    Button(noSlots, 3);
    TKesObjRef inventory = game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces);
    Button(inventory, 0);
    Button(inventory, 3);
    Button(inventory, 0);
    TKesObjRef later = game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces);
    Button(later, 0);
    for (TKesObjRef face : {noSlots, inventory, later}) {
      hero.AddLink(TGameXML::CharacterInterfaces, face, TLinkNotify::kQuiet);
      face.SetInt(TGameXML::InterfaceScrollStepSize, c.step, TWriteMode::kSilent);
      face.SetInt(TGameXML::InterfaceItemsScrollPosition, c.position, TWriteMode::kSilent);
    }
    for (const char* name : {"Key", "Rope", "Lamp", "Map"}) EXPECT_TRUE(hero.AddItem(Item(name), false));
    // Adding without scrolling leaves every position as it was.
    EXPECT_EQ(inventory.GetInt(TGameXML::InterfaceItemsScrollPosition), c.position);
    EXPECT_TRUE(hero.AddItem(Item("Coin"), true));
    EXPECT_EQ(inventory.GetInt(TGameXML::InterfaceItemsScrollPosition), c.expected);
    // Only the first interface with slots scrolls; the later one and the slotless one keep their
    // positions.
    EXPECT_EQ(later.GetInt(TGameXML::InterfaceItemsScrollPosition), c.position);
    EXPECT_EQ(noSlots.GetInt(TGameXML::InterfaceItemsScrollPosition), c.position);
    EXPECT_EQ(Names(hero, TGameXML::CharacterItems), (std::vector<std::string>{"Key", "Rope", "Lamp", "Map", "Coin"}));
  }
}

TEST_F(TypedHandlesTest, AddingAnItemTwiceChangesNothing) {
  TTCharacter hero(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks));
  TKesObjRef inventory = game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces);
  Button(inventory, 0);
  hero.AddLink(TGameXML::CharacterInterfaces, inventory, TLinkNotify::kQuiet);
  TKesObjRef key = Item("Key");
  EXPECT_TRUE(hero.AddItem(key, true));
  EXPECT_TRUE(hero.AddItem(Item("Rope"), true));
  // One slot and the default step: adding Rope, the second item, scrolled to position 1.
  EXPECT_EQ(inventory.GetInt(TGameXML::InterfaceItemsScrollPosition), 1);
  inventory.SetInt(TGameXML::InterfaceItemsScrollPosition, 0, TWriteMode::kSilent);
  // Key is already held: AddItem returns false, the list keeps one Key and no scrolling happens.
  EXPECT_FALSE(hero.AddItem(key, true));
  EXPECT_EQ(inventory.GetInt(TGameXML::InterfaceItemsScrollPosition), 0);  // no scrolling either
  EXPECT_EQ(Names(hero, TGameXML::CharacterItems), (std::vector<std::string>{"Key", "Rope"}));
  // An empty item or an empty character handle is refused.
  EXPECT_FALSE(hero.AddItem(TKesObjRef(), false));
  EXPECT_FALSE(TTCharacter().AddItem(key, false));
}

TEST_F(TypedHandlesTest, AddItemsAndRemoveItem) {
  TTCharacter hero(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks));
  TKesObjRef key = Item("Key"), rope = Item("Rope"), lamp = Item("Lamp");
  ASSERT_TRUE(hero.AddItem(rope, false));
  // Rope, already held, and the second Key are skipped; Key and Lamp are appended after Rope in
  // the given order.
  hero.AddItems({key, rope, lamp, key});
  EXPECT_EQ(Names(hero, TGameXML::CharacterItems), (std::vector<std::string>{"Rope", "Key", "Lamp"}));

  EXPECT_TRUE(hero.RemoveItem(key));
  // Removing an item no longer held, or an empty handle, returns false.
  EXPECT_FALSE(hero.RemoveItem(key));
  EXPECT_FALSE(hero.RemoveItem(TKesObjRef()));
  EXPECT_EQ(Names(hero, TGameXML::CharacterItems), (std::vector<std::string>{"Rope", "Lamp"}));
}

// ---- interfaces and buttons ----

TEST_F(TypedHandlesTest, SelectNextCommandSkipsDisabledButtonsAndWraps) {
  // Buttons in order: Walk (command), Slot (type 0), Look (command), Blocked (command with a false
  // condition), Group (type 5), Use (command). Only Walk, Look and Use can be selected.
  TTInterface face(game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces));
  TKesObjRef walk = Named(Button(face, 3), "Walk");
  Named(Button(face, 0), "Slot");
  TKesObjRef look = Named(Button(face, 6), "Look");
  TKesObjRef blocked = Named(Button(face, 3), "Blocked");
  // A condition object with no owner whose false value disables the button that links it.
  TKesObjRef off = game.CreateObject(eConditions, TKesObjRef(), -1);
  off.SetBool(TGameXML::ConditionValue, false, TWriteMode::kSilent);
  blocked.AddLink(TGameXML::ButtonCondition, off, TLinkNotify::kQuiet);
  Named(Button(face, 5), "Group");
  TKesObjRef use = Named(Button(face, 3), "Use");

  auto active = [&] { return std::string(face.GetLink(TGameXML::InterfaceActiveCommand).GetName().c_str()); };
  face.AddLink(TGameXML::InterfaceActiveCommand, walk, TLinkNotify::kQuiet);
  // Walk to Look skips Slot; Look to Use skips Blocked and Group; Use wraps round to Walk.
  face.SelectNextCommand();
  EXPECT_EQ(active(), "Look");
  face.SelectNextCommand();
  EXPECT_EQ(active(), "Use");
  face.SelectNextCommand();
  EXPECT_EQ(active(), "Walk");

  // Buttons go by order, not by list position.
  ASSERT_TRUE(game.MoveObject(use, TKestruneObject::kMoveToTop));
  face.SelectNextCommand();
  EXPECT_EQ(active(), "Look");
  face.SelectNextCommand();
  EXPECT_EQ(active(), "Use");

  // A current command that is not among the buttons, or none: nothing changes.
  TKesObjRef elsewhere = Button(game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces), 3);
  face.AddLink(TGameXML::InterfaceActiveCommand, elsewhere, TLinkNotify::kQuiet);
  face.SelectNextCommand();
  EXPECT_EQ(face.GetLink(TGameXML::InterfaceActiveCommand), elsewhere);
  face.ClearLink(TGameXML::InterfaceActiveCommand, TLinkNotify::kQuiet);
  face.SelectNextCommand();
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand).IsInvalid());
}

TEST_F(TypedHandlesTest, TheOnlyEnabledCommandStaysSelected) {
  TTInterface face(game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces));
  TKesObjRef only = Button(face, 3);
  Button(face, 0);
  TKesObjRef disabled = Button(face, 6);
  // Negation without any condition leaves this command disabled, so it cannot be chosen.
  disabled.SetBool(TGameXML::ButtonConditionNegate, true, TWriteMode::kSilent);
  face.AddLink(TGameXML::InterfaceActiveCommand, only, TLinkNotify::kQuiet);
  // The search passes the slot and the disabled button, wraps, and comes back to the same button.
  face.SelectNextCommand();
  EXPECT_EQ(face.GetLink(TGameXML::InterfaceActiveCommand), only);
}

TEST_F(TypedHandlesTest, ButtonsAnswerTheirNamesStateAndKind) {
  TKesObjRef face = game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces);
  TTButton button(Button(face, 3));
  // Both names come from the English words of the linked texts.
  SetWords(button.GetLink(TGameXML::ButtonName), "Look at");
  SetWords(button.GetLink(TGameXML::ButtonConjunction), "with");
  EXPECT_EQ(button.GetName(), L"Look at");
  EXPECT_EQ(button.GetConjunction(), L"with");

  // Enabled is the condition's value, or true without a condition, inverted by
  // ButtonConditionNegate: negate alone gives false, a true condition gives true or, negated,
  // false, and a false condition gives false.
  EXPECT_TRUE(button.IsEnabled());  // no condition
  button.SetBool(TGameXML::ButtonConditionNegate, true, TWriteMode::kSilent);
  EXPECT_FALSE(button.IsEnabled());
  TKesObjRef on = game.CreateObject(eConditions, TKesObjRef(), -1);
  on.SetBool(TGameXML::ConditionValue, true, TWriteMode::kSilent);
  button.AddLink(TGameXML::ButtonCondition, on, TLinkNotify::kQuiet);
  EXPECT_FALSE(button.IsEnabled());
  button.SetBool(TGameXML::ButtonConditionNegate, false, TWriteMode::kSilent);
  EXPECT_TRUE(button.IsEnabled());
  on.SetBool(TGameXML::ConditionValue, false, TWriteMode::kSilent);
  EXPECT_FALSE(button.IsEnabled());

  // Only types 3 and 6 are commands.
  for (const auto& [type, command] : std::vector<std::pair<int, bool>>{{0, false}, {3, true}, {5, false}, {6, true}}) {
    button.SetInt(TGameXML::ButtonType, type, TWriteMode::kSilent);
    EXPECT_EQ(button.IsCommand(), command) << type;
  }

  // A button is the standard command only while its interface links it in
  // InterfaceStandardCommand; a second button on the same interface is not.
  EXPECT_FALSE(button.IsStandardCommand());
  face.AddLink(TGameXML::InterfaceStandardCommand, button, TLinkNotify::kQuiet);
  EXPECT_TRUE(button.IsStandardCommand());
  EXPECT_FALSE(TTButton(Button(face, 3)).IsStandardCommand());

  // A default handle names no object: empty name and false for every question.
  TTButton empty;
  EXPECT_EQ(empty.GetName(), L"");
  EXPECT_FALSE(empty.IsEnabled());
  EXPECT_FALSE(empty.IsCommand());
  EXPECT_FALSE(empty.IsStandardCommand());
}

// ---- scenes and objects ----

TEST_F(TypedHandlesTest, SceneNamePointsAndSoundFiles) {
  TTScene scene(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks));
  SetWords(scene.GetLink(TGameXML::SceneName), "Harbour");
  EXPECT_EQ(scene.GetName(), L"Harbour");

  // The game schema of this version gives scenes no ScenePoints list: every value is missing.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  scene.GetPointsRect(x1, y1, x2, y2);
  EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({-1, -1, -1, -1}));
  // An empty scene handle gives the same four -1 values.
  TTScene().GetPointsRect(x1, y1, x2, y2);
  EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({-1, -1, -1, -1}));

  // Adds an action part with the given command and, when a path is given, a file path.
  auto addPart = [&](const TKesObjRef& action, int command, const char* path) {
    TKesObjRef part = game.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
    part.SetInt(TGameXML::ActionPartCommand, command, TWriteMode::kSilent);
    if (path) part.SetPath(TGameXML::ActionPartPath, std::filesystem::path(path), TWriteMode::kSilent);
  };
  TKesObjRef action = game.CreateObject(eActions, scene, TGameXML::SceneActions);
  // Kept below: commands 24 and 11 on the scene's action, 88 and 72 on the barrel's. Not kept:
  // command 25 despite its path, and command 59, which has no path.
  addPart(action, 24, "sfx/door.ogg");
  addPart(action, 25, "sfx/ignored.ogg");
  addPart(action, 59, nullptr);
  addPart(action, 11, "music\\theme.ogg");
  TKesObjRef barrel = game.CreateObject(eObjects, scene, TGameXML::SceneObjects);
  TKesObjRef objectAction = game.CreateObject(eActions, barrel, TGameXML::ObjectActions);
  addPart(objectAction, 88, "sfx/barrel.wav");
  addPart(objectAction, 72, "sfx/knock.wav");
  scene.SetPath(TGameXML::SceneBackgroundMusic, std::filesystem::path("music/harbour.ogg"), TWriteMode::kSilent);

  // The stale entry shows the vector is replaced, not appended to.
  std::vector<TUtf8String> files{TUtf8String("stale")};
  scene.GetSoundFiles(files);
  std::vector<std::string> texts;
  for (const TUtf8String& f : files) texts.emplace_back(f.c_str());
  // The scene's own actions come first, then those of its objects, then the background music;
  // paths come back as written, backslash included.
  EXPECT_EQ(texts, (std::vector<std::string>{"sfx/door.ogg", "music\\theme.ogg", "sfx/barrel.wav", "sfx/knock.wav",
                                             "music/harbour.ogg"}));
  // An empty scene handle leaves the vector empty.
  TTScene().GetSoundFiles(files);
  EXPECT_TRUE(files.empty());
}

TEST_F(TypedHandlesTest, ObjectNameFallsBackToTheStoredName) {
  TTObject key(Item("Key"));
  EXPECT_EQ(key.GetName(), L"Key");  // no text in the current language
  SetWords(key.GetLink(TGameXML::ObjectName), "Rusty key");
  // Once the English text has words, they take the place of the stored name.
  EXPECT_EQ(key.GetName(), L"Rusty key");
  EXPECT_EQ(TTObject().GetName(), L"");
}

// ---- actions and action parts ----

TEST_F(TypedHandlesTest, ActionLinksAndExecutionType) {
  TTAction action(game.CreateObject(eActions, root, TGameXML::GameActions));
  // A command button with no owner, named so it can be told apart.
  TKesObjRef command = Named(game.CreateObject(eButtons, TKesObjRef(), -1), "Use");
  TKesObjRef fixture = Item("Key");
  action.AddLink(TGameXML::ActionCommand, command, TLinkNotify::kQuiet);
  action.AddLink(TGameXML::ActionFixture, fixture, TLinkNotify::kQuiet);
  action.SetInt(TGameXML::ActionExecutionType, 13, TWriteMode::kSilent);
  EXPECT_EQ(action.GetCommand(), command);
  EXPECT_EQ(action.GetFixture(), fixture);
  EXPECT_EQ(action.GetExecutionType(), 13);
  // An empty action handle reports execution type -1.
  EXPECT_EQ(TTAction().GetExecutionType(), -1);
}

TEST_F(TypedHandlesTest, UpdateActionPartNamesIndentsBlocks) {
  TTAction action(game.CreateObject(eActions, root, TGameXML::GameActions));
  struct Part {
    int command;
    const char* name;
  };
  // Commands 69 and 84 open a block, 5 is shown one level out inside its block, and 6 ends the
  // block. Names may already carry an old number, which is replaced.
  const std::vector<Part> parts = {{1, "Walk"},        {69, " 3 If value"}, {2, "12Say hi"}, {5, "Else"},
                                   {84, "If cond"},    {3, "Wait"},         {6, "End"},      {6, "End"},
                                   {4, "2024"},        {6, "Stray end"},    {7, "After"}};
  std::vector<TKesObjRef> objects;
  for (const Part& p : parts) {
    TKesObjRef part = game.CreateObject(eActionParts, action, TGameXML::ActionActionParts);
    part.SetInt(TGameXML::ActionPartCommand, p.command, TWriteMode::kSilent);
    part.SetName(TUtf8String(p.name));
    objects.push_back(part);
  }
  // With numbers each name gets its 1-based index right-aligned in two places and a space, then
  // two blanks per open block. An end is indented with the block it closes, as in " 7     End" at
  // level two; the stray end at level zero leaves the level at zero.
  action.UpdateActionPartNames(true);
  std::vector<std::string> names;
  for (const TKesObjRef& o : objects) names.emplace_back(o.GetName().c_str());
  EXPECT_EQ(names, (std::vector<std::string>{" 1 Walk", " 2 If value", " 3   Say hi", " 4 Else", " 5   If cond",
                                             " 6     Wait", " 7     End", " 8   End", " 9 2024", "10 Stray end",
                                             "11 After"}));
  // A name of blanks and digits only is kept whole, so the number stays on it.
  action.UpdateActionPartNames(false);
  names.clear();
  for (const TKesObjRef& o : objects) names.emplace_back(o.GetName().c_str());
  // Every other name loses its number and keeps its block indentation.
  EXPECT_EQ(names, (std::vector<std::string>{"Walk", "If value", "  Say hi", "Else", "  If cond", "    Wait",
                                             "    End", "  End", " 9 2024", "Stray end", "After"}));
}

TEST_F(TypedHandlesTest, ActionPartTextsAndName) {
  TTActionPart part(game.CreateObject(eActionParts, TKesObjRef(), -1));
  // With no link the quotes stay empty: the prefix, the quoted link name and the suffix are joined
  // by single spaces.
  EXPECT_EQ(part.FormatWithLink(L"Walk to", L"now"), L"Walk to '' now");
  part.AddLink(TGameXML::ActionPartLink, Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Pier"),
               TLinkNotify::kQuiet);
  part.SetPath(TGameXML::ActionPartPath, std::filesystem::path("C:\\game\\sfx\\bell.ogg"), TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartCommand, 1, TWriteMode::kSilent);
  EXPECT_EQ(part.FormatWithLink(L"Walk to", L"now"), L"Walk to 'Pier' now");
  // Only the file name of the path is shown; the backslash-separated folders are dropped.
  EXPECT_EQ(part.FormatWithPath(L"Play"), L"Play 'bell.ogg'");

  AddActionPartCommandName(false, L"Nothing");
  AddActionPartCommandName(true, L"Change scene");
  // The name becomes the registered command name that goes with command 1, here Change scene,
  // followed by the quoted link name and the quoted file name.
  part.UpdateName();
  EXPECT_EQ(std::string(part.GetName().c_str()), "Change scene 'Pier' 'bell.ogg'");
  AddActionPartCommandName(false, L"Nothing");
}

// ---- values ----

TEST_F(TypedHandlesTest, SetRandomDrawsBetweenTheBoundsInEitherOrder) {
  // A value with no owner; the seed makes the draws repeat from run to run.
  TTValue value(game.CreateObject(eValues, TKesObjRef(), -1));
  SeedRandom(1234);
  struct Case {
    int min, max;
  };
  // Bounds in either order, equal bounds, and the whole int range, whose width would overflow an
  // int.
  for (const Case& c : std::vector<Case>{{5, 4}, {4, 5}, {3, 3}, {-2, 2}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN},
                                          {INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 1}}) {
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
      value.SetRandom(c.min, c.max);
      const int v = value.GetInt(TGameXML::ValueInt);
      // Every draw lies between the bounds, inclusive, whichever of them is given first.
      ASSERT_GE(v, std::min(c.min, c.max));
      ASSERT_LE(v, std::max(c.min, c.max));
      seen.insert(v);
    }
    // Counted in long long: INT_MIN..INT_MAX gives 4294967296, which no int holds. For spans of at
    // most five, 200 draws must hit every value, so 5 and 4 must give both 4 and 5.
    const long long span = static_cast<long long>(std::max(c.min, c.max)) - std::min(c.min, c.max) + 1;
    if (span <= 5) {
      EXPECT_EQ(static_cast<long long>(seen.size()), span) << c.min << ".." << c.max;
    }
  }
  TTValue().SetRandom(1, 2);  // an empty handle: nothing
}

// ---- animations ----

TEST_F(TypedHandlesTest, SpineAndModelAnimationsByTheirOwnersModelFile) {
  // The outfit animation belongs to a character's outfit; the barrel animation to an object with
  // no owner.
  TKesObjRef hero = game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks);
  TKesObjRef outfit = game.CreateObject(eOutfits, hero, TGameXML::CharacterOutfits);
  TKesObjRef outfitAnimation = game.CreateObject(eAnimations, outfit, TGameXML::OutfitCharacterAnimations);
  TKesObjRef barrel = game.CreateObject(eObjects, TKesObjRef(), -1);
  TKesObjRef objectAnimation = game.CreateObject(eAnimations, barrel, TGameXML::ObjectAnimations);
  struct Case {
    const char* model;
    bool outfitSpine, outfitModel, objectSpine;
  };
  // Spine only when the extension is exactly ".json": upper case does not count, and "hero/.json"
  // is a file named ".json" with no extension, so for outfits it counts as a model. An empty path
  // is neither.
  for (const Case& c : std::vector<Case>{{"", false, false, false},
                                         {"hero/hero.json", true, false, true},
                                         {"hero/hero.JSON", false, true, false},
                                         {"hero\\hero.fbx", false, true, false},
                                         {"hero/hero", false, true, false},
                                         {"hero/.json", false, true, false}}) {
    SCOPED_TRACE(c.model);
    outfit.SetPath(TGameXML::OutfitModel, std::filesystem::path(c.model), TWriteMode::kSilent);
    barrel.SetPath(TGameXML::ObjectModel, std::filesystem::path(c.model), TWriteMode::kSilent);
    EXPECT_EQ(IsSpineAnimation(outfitAnimation), c.outfitSpine);
    EXPECT_EQ(IsModelAnimation(outfitAnimation), c.outfitModel);
    EXPECT_EQ(IsSpineAnimation(objectAnimation), c.objectSpine);
    EXPECT_FALSE(IsModelAnimation(objectAnimation));  // objects are never model animations
  }
  // An animation without an owner has no model file and is not Spine.
  EXPECT_FALSE(IsSpineAnimation(game.CreateObject(eAnimations, TKesObjRef(), -1)));
  EXPECT_FALSE(IsModelAnimation(TKesObjRef()));
}

// Keeps the field of every event it receives, in arrival order.
class TFieldRecorder : public TEventHandlerInterface {
 public:
  std::vector<TFieldId> fields;
  void OnEvent(int, TFieldId field, TKestruneObject*) override { fields.push_back(field); }
};

TEST_F(TypedHandlesTest, SetSpritesMirroredMirrorsEverySpriteWithNotification) {
  TTAnimation animation(game.CreateObject(eAnimations, TKesObjRef(), -1));
  TSpriteVector sprites(3);
  sprites[0].SetPath(TUtf8String("a.png"));
  sprites[1].SetPath(TUtf8String("b.png"));
  sprites[1].SetMirrored(true);
  sprites[2].SetPath(TUtf8String("c.png"));
  // Sprite b is mirrored already; the other two are not.
  animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
  TFieldRecorder recorder;
  animation.RegisterEventHandler(&recorder, 1);
  animation.SetSpritesMirrored(true);
  animation.UnregisterEventHandler(&recorder);
  TSpriteVector stored;
  ASSERT_EQ(animation.GetSpriteList(TGameXML::AnimationSprites, stored), 3);
  for (const TSprite& s : stored) EXPECT_TRUE(s.IsMirrored());
  // Exactly one event, for the sprite field, although every sprite was written.
  EXPECT_EQ(recorder.fields, std::vector<TFieldId>{TGameXML::AnimationSprites});
}

// ---- free functions ----

TEST(ClassificationTest, ExecutionTypesAndCommands) {
  // Every value from -2 to 199 outside a set must give false; 24 is both immediate and a sound
  // command, since the three tests are independent.
  const std::set<int> immediate = {1, 2, 7, 13, 15, 16, 18, 19, 20, 22, 24, 26, 28, 34, 35, 36};
  const std::set<int> blocks = {69, 79, 84, 92, 95, 103, 122, 123, 140, 160};
  const std::set<int> sounds = {24, 59, 72};
  for (int v = -2; v < 200; ++v) {
    EXPECT_EQ(IsImmediateExecutionType(v), immediate.count(v) == 1) << v;
    EXPECT_EQ(IsBlockCommand(v), blocks.count(v) == 1) << v;
    EXPECT_EQ(IsSoundCommand(v), sounds.count(v) == 1) << v;
  }
  // Checked again outside the loop: 5 and 6, the else and end commands of the block numbering, do
  // not open blocks.
  EXPECT_FALSE(IsImmediateExecutionType(17));
  EXPECT_FALSE(IsBlockCommand(5));
  EXPECT_FALSE(IsBlockCommand(6));
}

TEST_F(TypedHandlesTest, CompareByOrderAndCopies) {
  TKesObjRef first = Item("First");
  TKesObjRef second = Item("Second");
  // Creation order: First, made first, comes before Second; the overload on raw object pointers
  // agrees.
  EXPECT_TRUE(CompareByOrder(first, second));
  EXPECT_FALSE(CompareByOrder(second, first));
  EXPECT_TRUE(CompareByOrder(first.GetObject(), second.GetObject()));

  // A typed handle is one more reference on the same object.
  const int before = first.GetObject()->GetRefCount();
  {
    TTObject copy(first);
    TTObject again = copy;
    // The copy made by assignment counts too, so two handles give two more references.
    EXPECT_EQ(first.GetObject()->GetRefCount(), before + 2);
    // A typed handle holds no more state than the plain reference.
    EXPECT_EQ(sizeof(again), sizeof(TKesObjRef));
  }
  // Leaving the scope drops both references.
  EXPECT_EQ(first.GetObject()->GetRefCount(), before);
}

}  // namespace

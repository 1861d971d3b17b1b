// Display names of texts (from their owners) and of action parts (from command and arguments).
#include <gtest/gtest.h>

#include <string>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/DisplayNames.h"
#include "kstables/KestruneGame.h"
#include "kstables/TextLanguage.h"

namespace {

// Each test starts with English as the current text language, text ids hidden and an empty display
// label; TearDown leaves ids shown and the label empty again, so a test that changes them cannot
// leak into the next.
class DisplayNamesTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef english = root.GetLink(TGameXML::GameStandardLanguage);

  void SetUp() override {
    SetCurrentTextLanguage(english);
    SetShowTextIds(false);
    SetTextDisplayLabel(L"");
  }
  void TearDown() override {
    SetShowTextIds(true);
    SetTextDisplayLabel(L"");
  }

  // Returns the handle it was given, so creating and naming an object fit in one expression.
  TKesObjRef Named(TKesObjRef object, const char* name) {
    object.SetName(TUtf8String(name));
    return object;
  }
  // Replaces the text's language list with a single English entry without sound; because English
  // is the current language, this entry is the one the display name reads.
  void SetWords(TKesObjRef text, const char* words) {
    text.SetTextList(TGameXML::TextTextLanguages,
                     {TTextItem{TUtf8String(words), TUtf8String(), english.GetId().GetIndex()}}, TWriteMode::kSilent);
  }
  // Both helpers convert the wide display names to UTF-8 so they compare with plain string
  // literals.
  static std::string Name(const TKesObjRef& text) { return ToUtf8(GetTextDisplayName(text)); }
  static std::string PartName(const TKesObjRef& part) { return ToUtf8(GetActionPartDisplayName(part)); }

  // A dialog part at the end of the dialog, whose text has the words.
  TKesObjRef Part(const TKesObjRef& dialog, const char* words) {
    TKesObjRef part = game.CreateObject(eDialogParts, dialog, TGameXML::DialogDialogParts);
    SetWords(part.GetLink(TGameXML::DialogPartText), words);
    return part;
  }
};

// A comment-set text is named by set, label, its words and its own name, joined by ": ". The words
// get "..." even when short ("Nice" has 4 characters). The cut counts characters, not bytes:
// "Schöne Grüße aus Kiel" keeps "Schöne Grü", ten characters, although ö and ü take two UTF-8
// bytes each.
TEST_F(DisplayNamesTest, CommentSetTextsShowTheirFirstTenCharacters) {
  SetTextDisplayLabel(L"Look");
  TKesObjRef set = Named(game.CreateObject(eCommentSets, TKesObjRef(), -1), "Remarks");
  TKesObjRef entry = game.CreateObject(eCommentSetEntries, set, TGameXML::CommentSetEntries);
  TKesObjRef text = Named(entry.GetLink(TGameXML::CommentSetEntryText), "T1");
  SetWords(text, "Nice");
  EXPECT_EQ(Name(text), "Remarks: Look: Nice...: T1");
  SetWords(text, "Schöne Grüße aus Kiel");
  EXPECT_EQ(Name(text), "Remarks: Look: Schöne Grü...: T1");
}

// Dialog texts are named by character, dialog and text. The named text shows "Greeting"; the
// unnamed ones show their words, kept whole at 13 characters and cut to ten plus "..." at 14
// ("Fourteen c...").
TEST_F(DisplayNamesTest, DialogTextsNameCharacterAndDialog) {
  TKesObjRef hero = Named(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks), "Hero");
  TKesObjRef outer = Named(game.CreateObject(eDialogs, hero, TGameXML::CharacterDialogs), "Outer");
  TKesObjRef top = Part(outer, "Hello there");
  Named(top.GetLink(TGameXML::DialogPartText), "Greeting");
  // The owner's owner's owner is the character: character, dialog and text names.
  EXPECT_EQ(Name(top.GetLink(TGameXML::DialogPartText)), "Hero: Outer: Greeting");

  // The text of a part in the inner dialog still shows "Outer", not "Inner": the dialog named is
  // the outer one, under the character.
  TKesObjRef inner = Named(game.CreateObject(eDialogs, top, TGameXML::DialogPartNextDialog), "Inner");
  EXPECT_EQ(Name(Part(inner, "Exactly 13 ch").GetLink(TGameXML::DialogPartText)), "Hero: Outer: Exactly 13 ch");
  EXPECT_EQ(Name(Part(inner, "Fourteen chars").GetLink(TGameXML::DialogPartText)), "Hero: Outer: Fourteen c...");

  // Owners that reach no character: only the text.
  TKesObjRef loose = game.CreateObject(eDialogs, TKesObjRef(), -1);
  TKesObjRef looseTop = Part(loose, "Top");
  TKesObjRef nested = game.CreateObject(eDialogs, looseTop, TGameXML::DialogPartNextDialog);
  EXPECT_EQ(Name(Part(nested, "Just the words here").GetLink(TGameXML::DialogPartText)), "Just the w...");
}

// A text linked from an action part is named by scene, object and action. An object without a
// scene drops the scene, giving "Crate: Lift".
TEST_F(DisplayNamesTest, ObjectItemAndOtherTexts) {
  TKesObjRef scene = Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Harbour");
  TKesObjRef barrel = Named(game.CreateObject(eObjects, scene, TGameXML::SceneObjects), "Barrel");
  TKesObjRef open = Named(game.CreateObject(eActions, barrel, TGameXML::ObjectActions), "Open");
  TKesObjRef part = game.CreateObject(eActionParts, open, TGameXML::ActionActionParts);
  TKesObjRef said = game.CreateObject(eTexts, part, TGameXML::ActionPartLink);
  EXPECT_EQ(Name(said), "Harbour: Barrel: Open");

  TKesObjRef crate = Named(game.CreateObject(eObjects, TKesObjRef(), -1), "Crate");
  TKesObjRef lift = Named(game.CreateObject(eActions, crate, TGameXML::ObjectActions), "Lift");
  TKesObjRef liftPart = game.CreateObject(eActionParts, lift, TGameXML::ActionActionParts);
  EXPECT_EQ(Name(game.CreateObject(eTexts, liftPart, TGameXML::ActionPartLink)), "Crate: Lift");

  // An item's own text: the item's name.
  TKesObjRef key = Named(game.CreateObject(eObjects, root, TGameXML::GameItems), "Key");
  EXPECT_EQ(Name(key.GetLink(TGameXML::ObjectName)), "Key");
  // A scene object's own text is not an item's: owner's owner and owner.
  EXPECT_EQ(Name(barrel.GetLink(TGameXML::ObjectName)), "Harbour: Barrel");

  TKesObjRef verbs = Named(game.CreateObject(eInterfaces, root, TGameXML::GameInterfaces), "Verbs");
  TKesObjRef look = Named(game.CreateObject(eButtons, verbs, TGameXML::InterfaceButtons), "Look");
  EXPECT_EQ(Name(look.GetLink(TGameXML::ButtonName)), "Verbs: Look");
  // An unowned text still gets the ": " separator with both sides empty; only a null handle gives
  // the empty string.
  EXPECT_EQ(Name(game.CreateObject(eTexts, TKesObjRef(), -1)), ": ");
  EXPECT_EQ(Name(TKesObjRef()), "");
}

// Text indices are handed out in creation order, so the loop stops once a filler has index 11 and
// the key's name text, created next, gets 12.
TEST_F(DisplayNamesTest, IdsComeFirstWhenShown) {
  // Texts until the next one gets index 12.
  TKesObjRef filler;
  do {
    filler = game.CreateObject(eTexts, TKesObjRef(), -1);
  } while (filler.GetId().GetIndex() < 11);
  TKesObjRef key = Named(game.CreateObject(eObjects, root, TGameXML::GameItems), "Key");
  TKesObjRef text = key.GetLink(TGameXML::ObjectName);
  ASSERT_EQ(text.GetId().GetIndex(), 12);
  SetShowTextIds(true);
  // With ids shown, "Id: 12 - " goes in front of the ordinary name "Key".
  EXPECT_EQ(Name(text), "Id: 12 - Key");
  EXPECT_EQ(Name(TKesObjRef()), "");
}

// The command number indexes a list of command names: passing false restarts the list, true
// appends. Command 2 needs a third entry, so after "Nothing" and "Walk" it has no name. Links are
// quoted by their names, and the path is reduced to its file name.
TEST_F(DisplayNamesTest, ActionPartsNameCommandLinksAndFile) {
  TKesObjRef part = game.CreateObject(eActionParts, TKesObjRef(), -1);
  part.SetInt(TGameXML::ActionPartCommand, 2, TWriteMode::kSilent);
  AddActionPartCommandName(false, L"Nothing");
  AddActionPartCommandName(true, L"Walk");
  EXPECT_EQ(PartName(part), "");  // no name for command 2 yet
  AddActionPartCommandName(true, L"Change scene");
  EXPECT_EQ(PartName(part), "Change scene");

  part.AddLink(TGameXML::ActionPartLink, Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Pier"),
               TLinkNotify::kQuiet);
  part.AddLink(TGameXML::ActionPartAltLink, Named(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks),
                                                 "Hero"),
               TLinkNotify::kQuiet);
  part.SetPath(TGameXML::ActionPartPath, std::filesystem::path("D:\\game\\music\\pier.ogg"), TWriteMode::kSilent);
  EXPECT_EQ(PartName(part), "Change scene 'Pier' 'Hero' 'pier.ogg'");

  part.SetInt(TGameXML::ActionPartCommand, 77, TWriteMode::kSilent);  // a command without a name
  // A command with no name leaves the leading blank before the quoted links.
  EXPECT_EQ(PartName(part), " 'Pier' 'Hero' 'pier.ogg'");
  AddActionPartCommandName(false, L"Only");  // without append the list starts again
  part.SetInt(TGameXML::ActionPartCommand, 1, TWriteMode::kSilent);
  // After the restart the list holds only "Only", so command 1 is past its end and has no name.
  EXPECT_EQ(PartName(part), " 'Pier' 'Hero' 'pier.ogg'");
  part.SetInt(TGameXML::ActionPartCommand, 0, TWriteMode::kSilent);
  EXPECT_EQ(PartName(part), "Only 'Pier' 'Hero' 'pier.ogg'");
  EXPECT_EQ(PartName(TKesObjRef()), "");
}

}  // namespace

// The objects' own GetDisplayName gives the same names as the free functions. The final call
// restarts the command list with one empty name, so "Walk" stays behind for no later test.
TEST_F(DisplayNamesTest, TheTypeGroupsAnswerWithTheseNames) {
  TKesObjRef key = Named(game.CreateObject(eObjects, root, TGameXML::GameItems), "Key");
  TKestruneObject* text = key.GetLink(TGameXML::ObjectName).GetObject();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ToUtf8(text->GetDisplayName()), "Key");

  AddActionPartCommandName(false, L"Walk");
  TKesObjRef part = game.CreateObject(eActionParts, TKesObjRef(), -1);
  part.SetInt(TGameXML::ActionPartCommand, 0, TWriteMode::kSilent);
  ASSERT_NE(part.GetObject(), nullptr);
  EXPECT_EQ(ToUtf8(part.GetObject()->GetDisplayName()), "Walk");
  AddActionPartCommandName(false, L"");
}

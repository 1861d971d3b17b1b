// The language entries of texts and the caption by which a dialog part is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"
#include "kstables/SchemaHelpers.h"
#include "kstables/TextLanguage.h"

namespace {

class DialogPartCaptionTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef english = root.GetLink(TGameXML::GameStandardLanguage);
  TKesObjRef german = game.CreateObject(eLanguages, root, TGameXML::GameLanguages);

  void SetUp() override { SetCurrentTextLanguage(english); }

  static TTextItem Entry(const std::string& text, const TKesObjRef& language, const std::string& sound = "") {
    return TTextItem{TUtf8String(text.c_str()), TUtf8String(sound.c_str()), language.GetId().GetIndex()};
  }

  // A dialog part at the end of the dialog's list, with its text in English.
  TKesObjRef AddPart(const TKesObjRef& dialog, const std::string& text) {
    TKesObjRef part = game.CreateObject(eDialogParts, dialog, TGameXML::DialogDialogParts);
    part.GetLink(TGameXML::DialogPartText)
        .SetTextList(TGameXML::TextTextLanguages, {Entry(text, english)}, TWriteMode::kSilent);
    return part;
  }
  std::string Caption(const TKesObjRef& part) { return ToUtf8(GetDialogPartCaption(part)); }
};

TEST_F(DialogPartCaptionTest, TextsAnswerInTheCurrentLanguageOnly) {
  TTText text(game.CreateObject(eTexts, TKesObjRef(), -1));
  text.SetTextList(TGameXML::TextTextLanguages, {Entry("Hallo", german, "de.ogg"), Entry("Hello", english, "en.ogg")},
                   TWriteMode::kSilent);
  EXPECT_EQ(GetCurrentTextLanguage(), english.GetId().GetIndex());
  EXPECT_EQ(ToUtf8(text.GetText()), "Hello");
  EXPECT_EQ(std::string(text.GetTextEntry().sound.c_str()), "en.ogg");
  EXPECT_EQ(ToUtf8(text.FindLanguageEntry(german.GetId().GetIndex()).text.GetString()), "Hallo");
  EXPECT_EQ(text.FindLanguageEntry(99).languageId, -1);  // the empty entry

  SetCurrentTextLanguage(german);
  EXPECT_EQ(ToUtf8(text.GetText()), "Hallo");
  SetCurrentTextLanguage(text);  // not a language: nothing changes
  SetCurrentTextLanguage(TKesObjRef());
  EXPECT_EQ(GetCurrentTextLanguage(), german.GetId().GetIndex());

  TTText englishOnly(game.CreateObject(eTexts, TKesObjRef(), -1));
  englishOnly.SetTextList(TGameXML::TextTextLanguages, {Entry("Only", english)}, TWriteMode::kSilent);
  EXPECT_EQ(englishOnly.GetText(), L"");  // no fallback to another language
  EXPECT_EQ(TTText().GetText(), L"");

  SetCurrentSpeechLanguage(english);
  EXPECT_EQ(GetCurrentSpeechLanguage(), english.GetId().GetIndex());
}

TEST_F(DialogPartCaptionTest, TopLevelPartsAreNumberedByOrder) {
  TKesObjRef character = game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks);
  TKesObjRef dialog = game.CreateObject(eDialogs, character, TGameXML::CharacterDialogs);
  TKesObjRef first = AddPart(dialog, "Hi there");
  AddPart(dialog, "Who are you?");
  TKesObjRef third = AddPart(dialog, "Bye");
  EXPECT_EQ(Caption(first), "1. Hi there");
  EXPECT_EQ(Caption(third), "3. Bye");

  // Moving the third part to the top renumbers by order, not by list position.
  ASSERT_TRUE(game.MoveObject(third, TKestruneObject::kMoveToTop));
  EXPECT_EQ(Caption(third), "1. Bye");
  EXPECT_EQ(Caption(first), "2. Hi there");
}

TEST_F(DialogPartCaptionTest, NestedDialogsAddTheirNumbersInFront) {
  TKesObjRef dialog = game.CreateObject(eDialogs, TKesObjRef(), -1);
  AddPart(dialog, "one");
  TKesObjRef second = AddPart(dialog, "two");
  TKesObjRef follow = game.CreateObject(eDialogs, second, TGameXML::DialogPartNextDialog);
  AddPart(follow, "two-one");
  TKesObjRef inner = AddPart(follow, "two-two");
  EXPECT_EQ(Caption(inner), "2.2. two-two");
  EXPECT_EQ(Caption(second), "2. two");
}

TEST_F(DialogPartCaptionTest, LongTextsAreCutAfter77Characters) {
  TKesObjRef dialog = game.CreateObject(eDialogs, TKesObjRef(), -1);
  const std::string eighty(80, 'a');
  const std::string eightyOne = std::string(77, 'b') + "cdef";
  EXPECT_EQ(Caption(AddPart(dialog, eighty)), "1. " + eighty);
  EXPECT_EQ(Caption(AddPart(dialog, eightyOne)), "2. " + std::string(77, 'b') + "...");
  // Characters, not bytes: 81 two-byte letters are cut the same way.
  std::string umlauts;
  for (int i = 0; i < 81; ++i) umlauts += "\xC3\xA4";
  std::string cut;
  for (int i = 0; i < 77; ++i) cut += "\xC3\xA4";
  EXPECT_EQ(Caption(AddPart(dialog, umlauts)), "3. " + cut + "...");
}

TEST_F(DialogPartCaptionTest, PartsOutsideTheirDialogsListGetNoNumber) {
  TKesObjRef dialog = game.CreateObject(eDialogs, TKesObjRef(), -1);
  AddPart(dialog, "listed");
  // A part whose owner is the dialog while the dialog's list does not hold it.
  TKesObjRef stray = game.CreateObject(eDialogParts, TKesObjRef(), -1);
  stray.GetLink(TGameXML::DialogPartText)
      .SetTextList(TGameXML::TextTextLanguages, {Entry("stray", english)}, TWriteMode::kSilent);
  game.AddParentRecord(dialog.GetId(), stray.GetId(), TGameXML::DialogDialogParts);
  game.SetupParents();
  ASSERT_EQ(stray.GetParent(), dialog);
  EXPECT_EQ(Caption(stray), " stray");

  // Without an owner, or without a text in the current language: just the blank.
  TKesObjRef alone = game.CreateObject(eDialogParts, TKesObjRef(), -1);
  EXPECT_EQ(Caption(alone), " ");
  alone.GetLink(TGameXML::DialogPartText).DeleteObject();
  EXPECT_EQ(Caption(alone), " ");
  EXPECT_EQ(Caption(TKesObjRef()), " ");
}

}  // namespace

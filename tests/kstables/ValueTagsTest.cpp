// Value tags replaced by the values of Values objects, the language entries of texts, and the
// reading time.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"
#include "kstables/TextLanguage.h"
#include "kstables/ValueTags.h"

namespace {

// SetUp adds two ownerless values: Gold with 7 and "shiny", and a name with a space holding -3 and
// an empty string.
class ValueTagsTest : public ::testing::Test {
 protected:
  TKestruneGame game;

  void SetUp() override {
    AddValue("Gold", 7, "shiny");
    AddValue("Two Words", -3, "");
  }
  TKesObjRef AddValue(const std::string& name, int number, const std::string& text) {
    TKesObjRef value = game.CreateObject(eValues, TKesObjRef(), -1);
    value.SetName(TUtf8String(name.c_str()));
    value.SetInt(TGameXML::ValueInt, number, TWriteMode::kSilent);
    value.SetString(TGameXML::ValueString, FromUtf8(text), TWriteMode::kSilent);
    return value;
  }
  // Runs ReplaceValueTags on a wide copy and returns its success flag with the text as it stands
  // afterwards.
  std::pair<bool, std::string> Replace(const std::string& text) {
    std::wstring wide = FromUtf8(text);
    const bool ok = ReplaceValueTags(wide, game);
    return {ok, ToUtf8(wide)};
  }
};

TEST_F(ValueTagsTest, TagsGiveTheValuesIntegerOrString) {
  struct Case {
    const char* text;
    bool ok;
    const char* result;
  };
  // <v= and <vi= give the integer, <vs= the string, an unknown name gives '?' in quotes, and in
  // "<<v=Gold>>" only the part from "<v" is a tag. A tag that cannot be read makes the call return
  // false and leaves it and all text after it unchanged, while tags before it are already
  // replaced.
  const std::vector<Case> cases = {
      {"no tags", true, "no tags"},
      {"<v=Gold>", true, "7"},
      {"You have <vi=Gold> coins", true, "You have 7 coins"},
      {"It is <vs=Gold>.", true, "It is shiny."},
      {"<v=Two Words>|<vs=Two Words>|", true, "-3||"},
      {"<v=Silver> and <vs=Silver>", true, "'?' and '?'"},
      {"<v= Gold>", true, "'?'"},  // names are not trimmed
      {"<v=Gold><v=Gold>", true, "77"},
      {"a <vx=Gold> b <v=Gold>", false, "a <vx=Gold> b <v=Gold>"},
      {"<v=Gold> <vi:Gold>", false, "7 <vi:Gold>"},
      {"<v=Gold> <vi=", false, "7 <vi="},  // no ">" after it
      {"x<vi=>", false, "x<vi=>"},         // five characters from "<v" to the end
      {"x<vi=>y", true, "x'?'y"},
      {"<v>", false, "<v>"},
      {"<v=>", true, "'?'"},
      {"<<v=Gold>>", true, "<7>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [ok, result] = Replace(c.text);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(result, c.result);
  }
}

// Inserted strings are scanned again from the tag's place, so tags inside them are expanded too.
TEST_F(ValueTagsTest, TagsInsideInsertedValuesAreExpanded) {
  AddValue("inner", 7, "");
  AddValue("Outer", 2, "x<v=inner>y");
  AddValue("Deep", 3, "[<vs=Outer>|<vs=Gold>]");
  AddValue("Half", 4, "v=Gold>");  // completes the "<" written before its tag
  AddValue("Broken", 5, "<vx=Gold>");
  struct Case {
    const char* text;
    bool ok;
    const char* result;
  };
  // Half shows the scan resumes where the tag began: the "<" before it and the inserted "v=Gold>"
  // form a new tag giving 7. A bad tag inside an inserted string stops the scan there, as in the
  // text itself.
  const std::vector<Case> cases = {
      {"<vs=Outer>", true, "x7y"},
      {"<vs=Outer> <v=Outer>", true, "x7y 2"},
      {"<vs=Deep>!", true, "[x7y|shiny]!"},
      {"<<vs=Half>", true, "7"},
      {"a<vs=Broken>b <v=Gold>", false, "a<vx=Gold>b <v=Gold>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [ok, result] = Replace(c.text);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(ValueTagsTest, AValueHoldingItsOwnTagStopsAtTheBound) {
  // Loop holds its own tag, and Ping and Pong hold each other's.
  AddValue("Loop", 1, "again <vs=Loop>");
  AddValue("Ping", 2, "p<vs=Pong>");
  AddValue("Pong", 3, "q<vs=Ping>");
  std::string again;
  for (int i = 0; i < kMaxValueTagReplacements; ++i) again += "again ";
  // Each expansion adds "again " and brings the tag back; after kMaxValueTagReplacements of them
  // the tag is left in place and the call returns false.
  EXPECT_EQ(Replace("<vs=Loop>!"), std::make_pair(false, again + "<vs=Loop>!"));

  std::string pingPong;
  for (int i = 0; i < kMaxValueTagReplacements / 2; ++i) pingPong += "pq";
  // Every two replacements add "pq"; with an even bound the tag left over is Ping's again.
  EXPECT_EQ(Replace("<vs=Ping>"), std::make_pair(false, pingPong + "<vs=Ping>"));
}

TEST_F(ValueTagsTest, AtMostAHundredTagsAreReplaced) {
  std::string text;
  // 101 tags of eight characters each: the first 100 become 7, the last one stays, and the result
  // is false.
  for (int i = 0; i < 101; ++i) text += "<v=Gold>";
  const auto [ok, result] = Replace(text);
  EXPECT_FALSE(ok);
  EXPECT_EQ(result, std::string(100, '7') + "<v=Gold>");

  // Cutting to 800 characters keeps exactly 100 whole tags, all replaced with success.
  text.resize(100 * 8);
  EXPECT_EQ(Replace(text), std::make_pair(true, std::string(100, '7')));
}

TEST(ValueTagHelpersTest, ReadingTimeAndIntegerText) {
  // 130 per character, so 13 gives 1690; below zero gives 0, and a product past INT_MAX is held at
  // INT_MAX.
  EXPECT_EQ(GetReadingTime(0), 0);
  EXPECT_EQ(GetReadingTime(1), 130);
  EXPECT_EQ(GetReadingTime(13), 1690);
  EXPECT_EQ(GetReadingTime(-5), 0);
  EXPECT_EQ(GetReadingTime(INT_MAX), INT_MAX);
  EXPECT_EQ(FormatIntValue(-42), L"-42");
  // INT_MIN is written in full, without overflowing on negation.
  EXPECT_EQ(FormatIntValue(INT_MIN), L"-2147483648");
}

// The text has entries for German, English and French, German first; French has no sound file.
class TextEntriesTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  TKesObjRef english = root.GetLink(TGameXML::GameStandardLanguage);
  TKesObjRef german = game.CreateObject(eLanguages, root, TGameXML::GameLanguages);
  TKesObjRef french = game.CreateObject(eLanguages, root, TGameXML::GameLanguages);
  TTText text{game.CreateObject(eTexts, TKesObjRef(), -1)};

  // The language's index in its table, the number used as languageId in text entries.
  int Index(const TKesObjRef& language) const { return language.GetId().GetIndex(); }
  void SetUp() override {
    // The languages are the process's: a test before this one may have set them.
    ClearCurrentTextLanguage();
    ClearCurrentSpeechLanguage();
    text.SetTextList(TGameXML::TextTextLanguages,
                     {TTextItem{"Hallo", "de/hallo.ogg", Index(german)}, TTextItem{"Hello", "en/hello.ogg", Index(english)},
                      TTextItem{"Salut", "", Index(french)}},
                     TWriteMode::kSilent);
  }
};

TEST_F(TextEntriesTest, SpeechComesFromTheSpeechLanguage) {
  SetCurrentTextLanguage(english);
  SetCurrentSpeechLanguage(german);
  std::wstring words;
  std::filesystem::path speech;
  // The words come from the text language's entry, English, and the sound file from the speech
  // language's entry, German.
  text.GetTextAndSpeech(words, speech);
  EXPECT_EQ(words, L"Hello");
  EXPECT_EQ(speech, std::filesystem::path("de/hallo.ogg"));

  SetCurrentSpeechLanguage(french);  // an entry without a sound file
  text.GetTextAndSpeech(words, speech);
  EXPECT_EQ(speech, std::filesystem::path());

  TTText englishOnly(game.CreateObject(eTexts, TKesObjRef(), -1));
  englishOnly.SetTextList(TGameXML::TextTextLanguages, {TTextItem{"Hi", "en/hi.ogg", Index(english)}},
                          TWriteMode::kSilent);
  // English words are found, but with no German entry the speech stays empty.
  SetCurrentSpeechLanguage(german);  // no entry for the speech language
  englishOnly.GetTextAndSpeech(words, speech);
  EXPECT_EQ(words, L"Hi");
  EXPECT_EQ(speech, std::filesystem::path());

  SetCurrentSpeechLanguage(TKesObjRef());  // an empty link changes nothing
  // German stays the speech language.
  EXPECT_EQ(GetCurrentSpeechLanguage(), Index(german));
}

// SetUp cleared the speech language, so speech comes from the entry of the German text language.
TEST_F(TextEntriesTest, WithoutSpeechLanguageTheTextLanguageSpeaks) {
  SetCurrentTextLanguage(german);
  std::wstring words;
  std::filesystem::path speech;
  text.GetTextAndSpeech(words, speech);
  EXPECT_EQ(words, L"Hallo");
  EXPECT_EQ(speech, std::filesystem::path("de/hallo.ogg"));
}

TEST_F(TextEntriesTest, GetOrAddLanguageEntryAppendsInPlace) {
  TKesObjRef spanish = game.CreateObject(eLanguages, root, TGameXML::GameLanguages);
  // A reference into the stored list: changing it changes the text's entry in place.
  TTextItem& existing = text.GetOrAddLanguageEntry(Index(german));
  EXPECT_EQ(std::string(existing.text.c_str()), "Hallo");
  existing.text = "Guten Tag";
  EXPECT_EQ(text.FindLanguageEntry(Index(german)).text.GetString(), L"Guten Tag");

  // A language without an entry gets a new one appended, with that id and no words; the list then
  // holds four entries.
  TTextItem& added = text.GetOrAddLanguageEntry(Index(spanish));
  EXPECT_EQ(added.languageId, Index(spanish));
  EXPECT_FALSE(added.text.HasText());
  added.text = "Hola";
  TTextVector entries;
  EXPECT_EQ(text.GetTextListCopy(TGameXML::TextTextLanguages, entries), 4);
  EXPECT_EQ(text.FindLanguageEntry(Index(spanish)).text.GetString(), L"Hola");

  // No text list: a scratch entry, and the shared empty entry stays empty.
  TTText none;
  none.GetOrAddLanguageEntry(3).text = "scribble";
  EXPECT_EQ(none.GetOrAddLanguageEntry(3).languageId, -1);
  EXPECT_FALSE(none.GetOrAddLanguageEntry(3).text.HasText());
  EXPECT_FALSE(TTText().GetTextEntry().text.HasText());
  // A non-text object has no text list either, so it also gets the scratch entry with id -1.
  TTText notAText(game.CreateObject(eValues, TKesObjRef(), -1));
  EXPECT_EQ(notAText.GetOrAddLanguageEntry(Index(german)).languageId, -1);
}

TEST_F(TextEntriesTest, AssignmentNamesAnotherObject) {
  SetCurrentTextLanguage(french);
  TTText other;
  // Assigning a plain reference makes the handle name that object; French is the current language,
  // so the words are Salut.
  other = TKesObjRef(text);
  EXPECT_EQ(other.GetText(), L"Salut");
  // An empty reference leaves the handle without an object and with empty text.
  other = TKesObjRef();
  EXPECT_EQ(other.GetText(), L"");
}

}  // namespace

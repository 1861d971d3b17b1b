/*
 * Tests the project XML reader from its smallest parts up. It covers the integer reading of
 * attribute text and the depth scan that runs before parsing, held against a
 * character-by-character reference of its grammar. It then loads whole documents, hand-written or
 * written from a sample project, through LoadProjectBytes, through the database's Load in its
 * full, pre-load and completion steps, from a container entry, or through the clipboard form of
 * ReadXMLDoc. Each case checks the result, the messages a TLogCapture caught and the database left
 * behind, above all that a refused text keeps what was read before. The reader's kept document
 * links a pre-load to its completion, so several tests check that none is kept after a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/ProjectXmlReader.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/projectio/ProjectTestHelpers.h"
#include "tests/support/LogFunction.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"

namespace {

// The text every reader error starts with. Tests append the rest of the message to it, so one
// match checks both the prefix and the wording.
const char kPrefix[] = "Error reading project file. ";
// What the messages of reading the text (decoding, parsing) carry as their function, whichever
// step of the read finds the fault.
const char kReadXMLDoc[] = "TXMLProjectReader::ReadXMLDoc";

// Gives each test a fresh temporary folder and a newly made database. Load and Object both work on
// that one database, so a test's later loads go into whatever its earlier ones left.
class ProjectXmlReaderTest : public ::testing::Test {
 protected:
  // Loads a text into the fixture's database through LoadProjectBytes. Kind 0 reads it as a
  // project and 1 as a savegame, as the tests' traces call them. Mode 0 is what the version test
  // calls the pre-load, and most tests keep the default 2.
  bool Load(const std::string& text, int kind = 0, int mode = 2) {
    return LoadProjectBytes(m_db, m_dir.Path(), text, kind, mode);
  }
  // Looks an object up by index and table into a default handle. A missing object is a possible
  // outcome, so tests check IsInvalid on the handle before reading through it.
  TKesObjRef Object(TTableId table, int index) {
    TKesObjRef handle;
    m_db.GetObjectById(TObjectId(index, table), handle, false);
    return handle;
  }

  TTempDir m_dir;
  TKestruneGame m_db;
};

// The cases trace these rules. Digits with an optional leading minus are read. An empty text or a
// lone minus gives 0 without a warning. Numbers past the int32 range clamp to INT_MAX or INT_MIN,
// also without a warning. Junk after digits keeps the digits read so far and warns, so "12px"
// gives 12 and "1.5" gives 1. A leading plus or space reads no digits, so "+5" and " 5" give 0
// with a warning. Leading zeros are plain digits, so "000000000042" is 42.
TEST(ParseIntString, DigitsAndMinusOnlyClampedWithWarningsForJunk) {
  const struct {
    const char* text;
    int32_t value;
    bool warning;
  } cases[] = {
      {"12", 12, false},           {"-7", -7, false},
      {"", 0, false},              {"0", 0, false},
      {"2147483647", INT_MAX, false}, {"-2147483648", INT_MIN, false},
      {"99999999999999999999", INT_MAX, false}, {"-99999999999999999999", INT_MIN, false},
      {"1.5", 1, true},            {"12px", 12, true},
      {"+5", 0, true},             {" 5", 0, true},
      {"-", 0, false},             {"1x", 1, true},
      {"999999999", 999999999, false}, {"-999999999", -999999999, false},
      {"1000000000", 1000000000, false}, {"000000000042", 42, false},
      {"123456789x", 123456789, true}, {"-12345678901", INT_MIN, false},
  };
  for (const auto& c : cases) {
    // Each case gets its own capture, so a warning from one text is never counted for the next.
    TLogCapture capture;
    EXPECT_EQ(ParseIntString(c.text), c.value) << c.text;
    EXPECT_EQ(capture.Contains(kLogWarning, "Invalid integer text"), c.warning) << c.text;
  }
  // A null pointer reads as 0, like an empty text.
  EXPECT_EQ(ParseIntString(nullptr), 0);
}

// Depth is the deepest element nesting. Markup inside comments and CDATA counts for nothing, and a
// '>' or "/>" inside a quoted value does not end its tag. The declaration and the document type do
// not count either, so "<a/><b/><c/>" gives 1 and an empty text gives 0.
TEST(ScanXMLDepth, FollowsTheParserAndNeverUnderCounts) {
  const struct {
    const char* text;
    int depth;
  } cases[] = {
      {"<a><b/></a>", 2},
      {"<a><b></b><c><d/></c></a>", 3},
      {"<a><!-- <b><c><d> --></a>", 1},
      {"<a><![CDATA[<b><c>]]></a>", 1},
      {"<a x='>' y=\"/>\"><b/></a>", 2},
      {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a (b)>]><a></a>", 1},
      {"<a/><b/><c/>", 1},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanXMLDepth(c.text, 64), c.depth) << c.text;
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  // Five thousand open tags against a limit of 64. The scan may stop once it passes the limit, so
  // only a result above the limit is required.
  EXPECT_GT(ScanXMLDepth(deep.c_str(), 64), 64);
}

// The scan reads the text in blocks: every mark of the grammar found wherever it falls in a
// block, the text ending at its first zero byte whatever length is given, and no read past it.
TEST(ScanXMLDepth, SameDepthWhereverTheMarksFallAndEndsAtTheFirstZero) {
  // These cases cover a quoted value holding '>' and '/', and a text that ends inside an unclosed
  // value or an unclosed end tag. With zero bytes only the part before the first zero counts:
  // "<a><b>\0<c><d><e>" gives 2, and a zero inside a quoted value ends the scan with only <a>
  // counted.
  const struct {
    std::string text;
    int depth;
  } cases[] = {
      {"<a><b x=\"0123456789abcdefghij>/\" y='<c><d>'><c/></b></a>", 3},
      {"<a><!-- <b><c><d> --><b><c/></b></a>", 3},
      {"<a><![CDATA[<b><c>]]><b/></a>", 2},
      {"<a x=\"open", 1},
      {"<a><b></b", 2},
      {std::string("<a><b>\0<c><d><e>", 16), 2},
      {std::string("<a x=\"\0\"><b><c>", 15), 1},
      {"<a><!-- c --><?p?></a>" + std::string(80, ' '), 1},
  };
  for (const auto& c : cases) {
    // Leading spaces from 0 to 139 move each mark through every position of a 64-byte block and
    // across two block edges. The depth must not change with the shift.
    for (size_t shift = 0; shift < 140; ++shift) {  // past two 64-byte blocks
      const std::string text = std::string(shift, ' ') + c.text;
      // A zero byte is appended so that the form without a length finds an end. Cases that hold a
      // zero of their own still end at that first zero.
      std::vector<char> terminated(text.begin(), text.end());
      terminated.push_back('\0');
      SCOPED_TRACE(testing::Message() << "shift " << shift << ": " << text.c_str());
      // The length form is given the whole string, zero bytes included, so it must stop at the
      // first zero by itself, just as the form without a length does next.
      EXPECT_EQ(ScanXMLDepth(terminated.data(), text.size(), 64), c.depth);
      EXPECT_EQ(ScanXMLDepth(terminated.data(), 64), c.depth);
    }
  }
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<a x='1'>";
  // A hundred nested tags, each with a quoted value. Against a limit of 64 the result only has to
  // pass 64, while a limit of 200 must give exactly 100.
  EXPECT_GT(ScanXMLDepth(deep.c_str(), deep.size(), 64), 64);
  EXPECT_EQ(ScanXMLDepth(deep.c_str(), deep.size(), 200), 100);
}

// The scan's grammar read one character at a time, to hold the scan to: the text ends at its
// first zero byte; outside tags only '<' counts; a start tag ends at the first '>' outside quoted
// values ('<' inside it counts for nothing, an unclosed value ends the scan) and ends its element
// when '/' comes before that '>'; an end tag ends at its first '>'; declarations, comments,
// CDATA sections and a document type with its bracketed subset are passed over.
int DepthOneByOne(const std::string& text, int limit) {
  // The text ends at its first zero byte. find gives npos when there is none, and min then keeps
  // the whole size.
  const size_t n = std::min(text.size(), text.find('\0'));
  // Reading at or past the end gives a zero, so lookaheads such as at(i + 2) never leave the text.
  const auto at = [&](size_t i) { return i < n ? text[i] : '\0'; };
  const auto past = [&](size_t from, const char* terminator) {
    // Searches only the part before the end, so a terminator after a zero byte is not found. A
    // missing terminator moves the scan to n, which ends it.
    const size_t found = text.substr(0, n).find(terminator, from);
    return found == std::string::npos ? n : found + std::strlen(terminator);
  };
  size_t i = 0;
  int depth = 0;
  int deepest = 0;
  for (;;) {
    while (i < n && text[i] != '<') ++i;
    // No '<' is left, so the scan is done.
    if (i >= n) break;
    ++i;
    // An end tag lowers the depth but never below zero, so a stray "</a>" before any start tag
    // does not make later elements count from -1. Quotes are not special in an end tag, so "</a
    // \">" ends at its first '>'.
    if (at(i) == '/') {
      if (depth > 0) --depth;
      while (i < n && text[i] != '>') ++i;
      // An end tag without its '>' ends the scan.
      if (i >= n) break;
      ++i;
    } else if (at(i) == '?') {
      i = past(i, "?>");
    } else if (at(i) == '!') {
      // A comment is skipped to its "-->", so markup inside it, as in "<!-- <b><c> -->", counts
      // for nothing.
      if (at(i + 1) == '-' && at(i + 2) == '-') {
        i = past(i + 3, "-->");
      } else if (text.compare(i, 8, "![CDATA[") == 0 && i + 8 <= n) {
        i = past(i + 8, "]]>");
      } else if (text.compare(i, 8, "!DOCTYPE") == 0 && std::strchr(" \t\r\n", at(i + 8)) && at(i + 8) != '\0') {
        // Steps over the keyword and the whitespace after it. The subset that may follow can hold
        // '>' inside its brackets.
        i += 9;
        while (i < n && text[i] != '>') {
          if (text[i] == '[') {
            ++i;
            // A bracketed subset is passed over whole, with nested brackets counted. So "<!DOCTYPE
            // a [<!ELEMENT a (b)>]>" does not end at the '>' after (b).
            for (int brackets = 1; i < n && brackets > 0; ++i) brackets += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
          } else {
            ++i;
          }
        }
        // Steps over the document type's closing '>' when there is one; otherwise the scan is
        // already at the end.
        if (i < n) ++i;
      } else {
        while (i < n && text[i] != '>') ++i;
        // Any other "<!" form, such as "<!x>", is passed over up to its first '>'. Without one the
        // scan ends.
        if (i >= n) break;
        ++i;
      }
    } else {
      // A start tag raises the depth before its attributes are read, so even a tag that is cut off
      // later has counted.
      deepest = std::max(deepest, ++depth);
      // Once past the limit the reference stops. The depth rises one step at a time, so the result
      // is then limit + 1: 3 for "<a><b><c>" with limit 2. The scan must return that same number.
      if (deepest > limit) return deepest;
      while (i < n && text[i] != '>') {
        // A quoted value is jumped to its closing quote of the same kind, so '<', '>' and the
        // other quote inside it count for nothing. "<a x='\"' y='\"'>" is therefore one tag.
        if (text[i] == '"' || text[i] == '\'') {
          const size_t close = text.find(text[i], i + 1);
          // A value with no closing quote before the end stops the scan, keeping the tag just
          // counted.
          if (close == std::string::npos || close >= n) return deepest;
          i = close;
        }
        ++i;
      }
      // A start tag without its '>' ends the scan.
      if (i >= n) break;
      // A '/' just before the '>' closes the element at once, so "<b/>" rises and falls back. "<a/
      // >" stays open because a space comes between the '/' and the '>'.
      if (i > 0 && text[i - 1] == '/') --depth;
      ++i;
    }
  }
  return deepest;
}

// Texts made mostly of the usual project stretches (tags with double-quoted values, end tags,
// line ends), with every kind of mark that the usual stretches exclude thrown in: both quotes
// in and out of tags, '<' and '>' in values, comments, declarations, CDATA, a document type,
// end tags with quotes, zero bytes. The scan gives the same depth as the reference, whatever
// the limit, on each of them.
TEST(ScanXMLDepth, SameDepthAsTheGrammarReadOneCharacterAtATime) {
  // Stretches shaped like the project writer's output: double-quoted values, no quote or '<'
  // inside values, line ends, and text between tags.
  const std::vector<std::string> usual = {
      "<Link id=\"12\" tableId=\"3\" parentLink=\"T\"/>", "<Object name=\"a b\" id=\"7\">", "</Object>",
      "<Points>", "</Points>", "<Point x=\"1\" y=\"-2\"/>", "\r\n\t\t", "<Sprite path=\"gfx/a.png\"><Position x=\"0\" y=\"0\"/></Sprite>",
      "<a>", "</a>", "<b/>", "text", " "};
  // Marks the usual stretches never hold, many of them cut in half, so that texts end inside
  // quotes, comments, CDATA or a document type.
  const std::vector<std::string> rare = {
      "\"", "'", "<", ">", "/", "<!-- <a> -->", "<!--", "-->", "<?pi ?>", "<?", "?>", "<![CDATA[<a>]]>", "]]>",
      "<!DOCTYPE a [<!ELEMENT a (b)>]>", "<!x>", "<a x='>'>", "<a x=\"<b>\">", "</a \">", "</a \"x\">",
      "<a x=\"don't\">", "it\"s", std::string(1, '\0'), "<a x=\"", "<b y='", "<b y='1>", "' >",
      "<a x='\"' y='\"'>", "</a/>", "<a/ >", "!", "?", "[", "]"};
  // A linear congruential generator with a fixed seed, so every run builds the same 6000 texts and
  // a failure can be replayed from its round. The low eight bits are dropped because they are the
  // least random bits of such a generator.
  uint32_t seed = 1;
  const auto next = [&seed](uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  int compared = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    // Each text gets 20 to 519 characters before its last stretch is added.
    const uint32_t length = 20 + next(500);
    // A rare mark comes about once in 2 to 61 stretches, so some texts are mostly marks and others
    // are nearly all usual stretches.
    const uint32_t rareOneIn = 2 + next(60);
    while (text.size() < length)
      text += next(rareOneIn) == 0 ? rare[next(static_cast<uint32_t>(rare.size()))] : usual[next(static_cast<uint32_t>(usual.size()))];
    std::vector<char> terminated(text.begin(), text.end());
    terminated.push_back('\0');
    // The small limits exercise the early stop of both the scan and the reference, while the limit
    // of 64 mostly checks the full depth.
    for (const int limit : {2, 5, 64}) {
      const int expected = DepthOneByOne(text, limit);
      ASSERT_EQ(ScanXMLDepth(terminated.data(), text.size(), limit), expected)
          << "limit " << limit << ", round " << round << ": " << testing::PrintToString(text);
      ++compared;
    }
  }
  // 6000 rounds at three limits each gives 18000 comparisons.
  EXPECT_EQ(compared, 18000);
}

TEST_F(ProjectXmlReaderTest, SaveGameRootInAProjectReadIsRefused) {
  TLogCapture capture;
  // A savegame root read as a project. The reader names the root it expected, and the load as a
  // whole logs its own failure.
  EXPECT_FALSE(Load(ProjectDocument("", "SaveGame", "version=\"178\"")));
  EXPECT_TRUE(capture.Contains(kLogError, std::string(kPrefix) + "Expected tag KestruneAdventure but found SaveGame"))
      << capture.Dump();
  EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file"));
}

TEST_F(ProjectXmlReaderTest, MissingVersionIsReportedAndTheFirstChildRefused) {
  TLogCapture capture;
  // Without a version the reader logs that and goes on. It then meets Game where it expects the
  // root, so both errors appear and the load fails.
  EXPECT_FALSE(Load(ProjectDocument("", "KestruneAdventure", "projectType=\"1\"")));
  EXPECT_TRUE(capture.Contains(kLogError, std::string(kPrefix) + "Missing file version."));
  EXPECT_TRUE(capture.Contains(kLogError, std::string(kPrefix) + "Expected tag KestruneAdventure but found Game"));
}

TEST_F(ProjectXmlReaderTest, TheGameObjectIsLeftWithoutAName) {
  // withGame is false, so this Game element, carrying a name and a scroll speed, is the only one
  // in the document.
  const std::string named = ProjectDocument(
      "<Game name=\"Harbour Tales\" id=\"1\" order=\"1\" lastModified=\"-1\" GameScrollSpeed=\"250\"></Game>\r\n",
      "KestruneAdventure", "projectType=\"1\" revision=\"2\" version=\"178\"", false);
  // Mode 2 reads in one step. Mode 0 is followed by a second load in mode 1, and both ways must
  // end with the same result.
  for (int mode : {2, 0}) {
    SCOPED_TRACE(mode);
    TKestruneGame db;  // its game object starts as "Unnamed"
    ASSERT_STREQ(db.GetGameObject().GetName().c_str(), "Unnamed");
    ASSERT_TRUE(LoadProjectBytes(db, m_dir.Path(), named, 0, mode));
    if (mode == 0) ASSERT_TRUE(LoadProjectBytes(db, m_dir.Path(), named, 0, 1));
    // The name in the file is not taken, and the database's own "Unnamed" is not kept either: the
    // name ends empty, while the other attribute is read.
    EXPECT_STREQ(db.GetGameObject().GetName().c_str(), "");
    EXPECT_EQ(db.GetGameObject().GetInt(TGameXML::GameScrollSpeed), 250);
    const std::string written = ProjectXmlText(db);
    EXPECT_NE(written.find("\t<Game name=\"\" id=\"1\" order=\"1\" "), std::string::npos) << written.substr(0, 300);
  }
}

TEST_F(ProjectXmlReaderTest, TableIdMismatchIsRefused) {
  TLogCapture capture;
  // The Characters table must carry identifier 0, so 5 is refused and the message gives both
  // numbers.
  EXPECT_FALSE(Load(ProjectDocument("<Characters newId=\"0\" versionedId=\"-1\" tableId=\"5\"></Characters>\r\n")));
  EXPECT_TRUE(capture.Contains(
      kLogError, std::string(kPrefix) + "Table eCharacters has invalid identifier. Expected identifier 0 but found 5."))
      << capture.Dump();
}

TEST_F(ProjectXmlReaderTest, UnknownElementEndsItsLevelButLaterObjectsAreRead) {
  const std::string body =
      "<Fonts newId=\"2\" versionedId=\"-1\" tableId=\"3\">\r\n"
      "<Font name=\"first\" id=\"0\" order=\"0\" lastModified=\"-1\" FontLetterSpacing=\"4\">\r\n"
      "<Bogus><Deeper/></Bogus>\r\n"
      "<FontLetters><rect top=\"1\" left=\"2\" bottom=\"3\" right=\"4\"/></FontLetters>\r\n"
      "</Font>\r\n"
      "<Font name=\"second\" id=\"1\" order=\"1\" lastModified=\"-1\" FontLetterSpacing=\"9\"></Font>\r\n"
      "</Fonts>\r\n";
  TLogCapture capture;
  // The unknown element fails the load but does not stop it. It ends the fields of its own object,
  // and the next object is still read.
  EXPECT_FALSE(Load(ProjectDocument(body)));
  EXPECT_TRUE(capture.Contains(kLogError, std::string(kPrefix) + "Found unknown tag: Bogus.")) << capture.Dump();
  TKesObjRef first = Object(eFonts, 0);
  TKesObjRef second = Object(eFonts, 1);
  ASSERT_FALSE(first.IsInvalid());
  ASSERT_FALSE(second.IsInvalid());
  EXPECT_EQ(first.GetObject()->GetInt(TGameXML::FontLetterSpacing), 4);
  EXPECT_EQ(first.GetObject()->GetListCount(TGameXML::FontLetters), 0);  // after the unknown tag: not read
  EXPECT_EQ(second.GetObject()->GetInt(TGameXML::FontLetterSpacing), 9);
}

TEST_F(ProjectXmlReaderTest, RectFieldsAndRectItemsTreatNegativeSizesDifferently) {
  const std::string body =
      "<Characters newId=\"3\" versionedId=\"-1\" tableId=\"0\">\r\n"
      "<Character name=\"a\" id=\"0\" order=\"0\" lastModified=\"-1\">"
      "<CharacterDialogArea top=\"5\" left=\"10\" bottom=\"5\" right=\"10\"/></Character>\r\n"
      "<Character name=\"b\" id=\"1\" order=\"1\" lastModified=\"-1\">"
      "<CharacterDialogArea top=\"5\" left=\"10\" bottom=\"4\" right=\"9\"/></Character>\r\n"
      "</Characters>\r\n"
      "<Fonts newId=\"1\" versionedId=\"-1\" tableId=\"3\">\r\n"
      "<Font name=\"f\" id=\"0\" order=\"0\" lastModified=\"-1\"><FontLetters>"
      "<rect top=\"5\" left=\"10\" bottom=\"4\" right=\"9\"/><rect top=\"0\" left=\"0\" bottom=\"1\" right=\"2\"/>"
      "</FontLetters></Font>\r\n"
      "</Fonts>\r\n";
  // Rectangles are read as inclusive: width is right - left + 1 and height is bottom - top + 1. So
  // top 5, left 10, bottom 5, right 10 gives a 1 by 1 rectangle at (10, 5).
  ASSERT_TRUE(Load(ProjectDocument(body)));
  const TRect& a = Object(eCharacters, 0).GetObject()->GetRect(TGameXML::CharacterDialogArea);
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.y, 5);
  EXPECT_EQ(a.width, 1);
  EXPECT_EQ(a.height, 1);
  // right < left: the width stays what the new object had.
  TKestruneGame fresh;
  // A separate database supplies the area a new character starts with, without touching the
  // fixture's database.
  const TRect before = fresh.CreateObject(eCharacters, TKesObjRef(), -1).GetObject()->GetRect(TGameXML::CharacterDialogArea);
  // Here the sizes would be 9 - 10 + 1 and 4 - 5 + 1, both 0. The field keeps its starting sizes,
  // while x is still set to 10.
  const TRect& b = Object(eCharacters, 1).GetObject()->GetRect(TGameXML::CharacterDialogArea);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.width, before.width);
  EXPECT_EQ(b.height, before.height);
  TRectVector letters;
  ASSERT_EQ(Object(eFonts, 0).GetObject()->GetRectList(TGameXML::FontLetters, letters), 2);
  // In a list, the same rectangle is kept with width and height 0. The second item gives 2 - 0 + 1
  // = 3 and 1 - 0 + 1 = 2.
  EXPECT_EQ(letters[0].width, 0);
  EXPECT_EQ(letters[0].height, 0);
  EXPECT_EQ(letters[1].width, 3);
  EXPECT_EQ(letters[1].height, 2);
}

TEST_F(ProjectXmlReaderTest, LinkWithOnlyAnIdGetsTableMinusTwo) {
  const std::string body =
      "<Characters newId=\"1\" versionedId=\"-1\" tableId=\"0\">\r\n"
      "<Character name=\"a\" id=\"0\" order=\"0\" lastModified=\"-1\"><CharacterFont id=\"7\"/></Character>\r\n"
      "</Characters>\r\n";
  ASSERT_TRUE(Load(ProjectDocument(body)));
  // The link gives an id and no tableId. The index is read, the table becomes -2, the field is the
  // one the element names, and the link is not a parent link.
  const TLink& link = GetRefLink(Object(eCharacters, 0).GetObject()->GetSlot(TGameXML::CharacterFont, t_link));
  EXPECT_EQ(link.GetTarget().GetIndex(), 7);
  EXPECT_EQ(link.GetTarget().GetTable(), -2);
  EXPECT_EQ(link.GetFieldId(), TGameXML::CharacterFont);
  EXPECT_FALSE(link.IsParentLink());
}

TEST_F(ProjectXmlReaderTest, IntegerAttributeWithJunkReadsItsDigitsWithAWarning) {
  const std::string body =
      "<Fonts newId=\"1\" versionedId=\"-1\" tableId=\"3\">\r\n"
      "<Font name=\"f\" id=\"0\" order=\"0\" lastModified=\"-1\" FontLetterSpacing=\"12px\" FontSpaceWidth=\"1.5\"></Font>\r\n"
      "</Fonts>\r\n";
  TLogCapture capture;
  ASSERT_TRUE(Load(ProjectDocument(body)));
  // "12px" and "1.5" keep their leading digits, 12 and 1, with a warning each. The object is still
  // loaded without any error.
  EXPECT_EQ(Object(eFonts, 0).GetObject()->GetInt(TGameXML::FontLetterSpacing), 12);
  EXPECT_EQ(Object(eFonts, 0).GetObject()->GetInt(TGameXML::FontSpaceWidth), 1);
  EXPECT_TRUE(capture.Contains(kLogWarning, "Invalid integer text \"12px\""));
  EXPECT_EQ(capture.Count(kLogError), 0u);
}

// Every reader of integer attributes (object header, link, rectangle) reads them as
// ParseIntString reads the decoded text: the usual digits, a character reference, leading zeros,
// ten digits and junk after digits.
TEST_F(ProjectXmlReaderTest, IntegerAttributesOfEveryElementReadAsTheIntegerReading) {
  // The object id is the character reference &#50;, read after decoding. order "-0" and the link's
  // tableId "3x" test the sign and junk rules, and the rectangle holds ten digits and leading
  // zeros.
  const std::string body =
      "<Characters newId=\"3\" versionedId=\"-1\" tableId=\"0\">\r\n"
      "<Character name=\"a\" id=\"&#50;\" order=\"-0\" lastModified=\"-1\">"
      "<CharacterFont id=\"0000000042\" tableId=\"3x\"/></Character>\r\n"
      "</Characters>\r\n"
      "<Fonts newId=\"1\" versionedId=\"-1\" tableId=\"3\">\r\n"
      "<Font name=\"f\" id=\"0\" order=\"0\" lastModified=\"-1\"><FontLetters>"
      "<rect top=\"-999999999\" left=\"-5\" bottom=\"0012\" right=\"1234567890\"/></FontLetters></Font>\r\n"
      "</Fonts>\r\n";
  TLogCapture capture;
  ASSERT_TRUE(Load(ProjectDocument(body)));
  EXPECT_TRUE(capture.Contains(kLogWarning, "Invalid integer text \"3x\""));  // before the test reads it too
  EXPECT_EQ(capture.Count(kLogError), 0u);
  // The object is looked up by the id that ParseIntString gives for the decoded text, so the test
  // holds the reader to that reading rather than to a fixed number.
  TKesObjRef character = Object(eCharacters, ParseIntString("2"));
  ASSERT_FALSE(character.IsInvalid());
  const TLink& link = GetRefLink(character.GetObject()->GetSlot(TGameXML::CharacterFont, t_link));
  EXPECT_EQ(link.GetTarget().GetIndex(), ParseIntString("0000000042"));
  EXPECT_EQ(link.GetTarget().GetTable(), ParseIntString("3x"));
  TRectVector letters;
  ASSERT_EQ(Object(eFonts, 0).GetObject()->GetRectList(TGameXML::FontLetters, letters), 1);
  EXPECT_EQ(letters[0].x, ParseIntString("-5"));
  EXPECT_EQ(letters[0].y, ParseIntString("-999999999"));
  // Sizes follow the inclusive rule: 1234567890 - (-5) + 1 = 1234567896 and 12 - (-999999999) + 1
  // = 1000000012, both still within int32.
  EXPECT_EQ(letters[0].width, ParseIntString("1234567890") - ParseIntString("-5") + 1);
  EXPECT_EQ(letters[0].height, ParseIntString("0012") - ParseIntString("-999999999") + 1);
}

TEST_F(ProjectXmlReaderTest, ListItemsStartFromTheirDefaults) {
  // The second item of the second list has no path: it must not inherit one from the first list.
  const std::string body =
      "<Texts newId=\"2\" versionedId=\"-1\" tableId=\"14\">\r\n"
      "<Text name=\"a\" id=\"0\" order=\"0\" lastModified=\"-1\"><TextTextLanguages>"
      "<text Text=\"one\" path=\"one.ogg\" int=\"1\"/><text Text=\"two\" path=\"two.ogg\" int=\"2\"/>"
      "</TextTextLanguages></Text>\r\n"
      "<Text name=\"b\" id=\"1\" order=\"1\" lastModified=\"-1\"><TextTextLanguages>"
      "<text Text=\"three\" path=\"three.ogg\" int=\"3\"/><text Text=\"four\"/>"
      "</TextTextLanguages></Text>\r\n"
      "</Texts>\r\n"
      "<Fonts newId=\"2\" versionedId=\"-1\" tableId=\"3\">\r\n"
      "<Font name=\"a\" id=\"0\" order=\"0\" lastModified=\"-1\"><FontSprite path=\"a.png\" name=\"s\" pause=\"5\">"
      "<position x=\"7\" y=\"8\"/></FontSprite></Font>\r\n"
      "<Font name=\"b\" id=\"1\" order=\"1\" lastModified=\"-1\"><FontSprite path=\"b.png\"/></Font>\r\n"
      "</Fonts>\r\n";
  ASSERT_TRUE(Load(ProjectDocument(body)));
  TTextVector texts;
  // The second text of the second object gives only its text. Its sound stays empty and its
  // language stays -1, with nothing left over from an earlier item.
  ASSERT_EQ(Object(eTexts, 1).GetObject()->GetTextListCopy(TGameXML::TextTextLanguages, texts), 2);
  EXPECT_EQ(texts[1].text.View(), "four");
  EXPECT_FALSE(texts[1].sound.HasText());
  EXPECT_EQ(texts[1].languageId, -1);
  const TSprite& first = Object(eFonts, 0).GetObject()->GetSprite(TGameXML::FontSprite);
  EXPECT_EQ(first.GetPosition(), (TPoint{7, 8}));
  EXPECT_EQ(first.GetPause(), 5);
  const TSprite& second = Object(eFonts, 1).GetObject()->GetSprite(TGameXML::FontSprite);
  // The second sprite names only its path. Position, pause and transparency take the defaults (0,
  // 0), 0 and -1, not the first sprite's (7, 8) and 5.
  EXPECT_EQ(second.GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(second.GetPause(), 0);
  EXPECT_EQ(second.GetTransparency(), -1);
}

TEST_F(ProjectXmlReaderTest, SavegameObjectThatIsNotInTheProjectIsPassedOverSilently) {
  const std::string body =
      "<Characters newId=\"1\" versionedId=\"-1\" tableId=\"0\">\r\n"
      "<Character name=\"ghost\" id=\"99\" order=\"0\" lastModified=\"-1\"><CharacterDialogArea top=\"1\" left=\"1\" "
      "bottom=\"2\" right=\"2\"/></Character>\r\n"
      "</Characters>\r\n";
  TLogCapture capture(kLogWarning);
  // Read as a savegame, an object the database does not hold is skipped with no error or warning,
  // and the load succeeds. The database still has no characters.
  EXPECT_TRUE(Load(ProjectDocument(body, "SaveGame", "version=\"178\""), 1, 2));
  EXPECT_EQ(capture.Count(kLogError), 0u) << capture.Dump();
  EXPECT_EQ(capture.Count(kLogWarning), 0u) << capture.Dump();
  EXPECT_EQ(m_db.GetObjectCount(eCharacters), 0);
}

TEST_F(ProjectXmlReaderTest, OlderSavegameNamesOfTheActiveTablesAreMapped) {
  // Two active texts exist before the read. Afterwards only the savegame's object is there.
  m_db.CreateObject(eActiveTexts, TKesObjRef(), -1);
  m_db.CreateObject(eActiveTexts, TKesObjRef(), -1);
  // In a savegame, TextsSave and TextSave with table id 24 are read as the active texts table.
  const std::string body =
      "<TextsSave newId=\"5\" versionedId=\"-1\" tableId=\"24\">\r\n"
      "<TextSave name=\"t\" id=\"4\" order=\"0\" lastModified=\"-1\"><TextPosition x=\"11\" y=\"12\"/></TextSave>\r\n"
      "</TextsSave>\r\n";
  TLogCapture capture(kLogError);
  ASSERT_TRUE(Load(ProjectDocument(body, "SaveGame", "version=\"178\""), 1, 2)) << capture.Dump();
  EXPECT_EQ(m_db.GetObjectCount(eActiveTexts), 1);
  TKesObjRef text = Object(eActiveTexts, 4);
  ASSERT_FALSE(text.IsInvalid());
  EXPECT_EQ(text.GetObject()->GetPoint(TGameXML::TextPosition), (TPoint{11, 12}));
  // In a project the same names are unknown.
  TLogCapture project;
  // Read as a project, the same elements fail the load.
  EXPECT_FALSE(Load(ProjectDocument(body)));
}

TEST_F(ProjectXmlReaderTest, ParseErrorShowsAShortExcerptThatStartsInsideTheText) {
  // A 20000-space stretch and one element come first, then a document that never closes and 200000
  // more characters, so the parse fails far into the text.
  std::string text = "<KestruneAdventure version=\"178\">";
  text += std::string(20000, ' ');
  text += "<a></a>";  // well-formed so far; the document never ends
  text += std::string(200000, 'x');
  TLogCapture capture;
  EXPECT_FALSE(Load(text));
  bool found = false;
  for (const TLogRecord& record : capture.Records()) {
    const size_t at = record.message.find("Position: ");
    if (at == std::string::npos) continue;
    found = true;
    // "Position: " is 10 characters long, and the excerpt after it must be at most 64.
    EXPECT_LE(record.message.size() - at - 10, 64u) << record.message;
  }
  EXPECT_TRUE(found) << capture.Dump();

  TLogCapture early;
  // An error at the very first characters: the excerpt starts at the start of the text, not before
  // it.
  EXPECT_FALSE(Load("<<x"));
  bool startsAtText = false;
  for (const TLogRecord& record : early.Records())
    if (record.message.find("Position: <<x") != std::string::npos) startsAtText = true;
  EXPECT_TRUE(startsAtText) << early.Dump();
}

TEST_F(ProjectXmlReaderTest, DeeplyNestedTextIsRefusedBeforeParsing) {
  std::string fields;
  for (int i = 0; i < 20000; ++i) fields += "<x>";
  TLogCapture capture;
  // Twenty thousand open tags after the game are refused by the depth limit of 64 before any
  // parse.
  EXPECT_FALSE(Load(ProjectDocument(fields)));
  EXPECT_TRUE(capture.Contains(kLogError, "nested deeper than 64 levels")) << capture.Dump();
}

TEST_F(ProjectXmlReaderTest, PreloadReadsTheGameAndTheLoadingsAndItsCompletionTheRest) {
  TKestruneGame source;
  FillSampleProject(source, 2, 5);
  const std::string text = ProjectXmlText(source);
  TProgressRecorder progress;
  const std::filesystem::path file = m_dir.Path() / "game.ked";
  WriteAllBytes(file.string(), std::vector<uint8_t>(text.begin(), text.end()));

  // The pre-load reads only the game and the Loadings table. The progress events still name the
  // scenes table, though no scene is read yet.
  ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, &progress));
  EXPECT_EQ(m_db.GetObjectCount(eLoadings), 3);  // the new game's own and the two of the sample
  EXPECT_EQ(m_db.GetObjectCount(eScenes), 0);
  EXPECT_EQ(m_db.GetObjectCount(eCharacters), 0);
  bool sawScenes = false, sawLoadings = false;
  for (const auto& e : progress.events) {
    EXPECT_EQ(e.first, L"ProgressLoad%s");
    if (e.second == eScenes) sawScenes = true;
    if (e.second == eLoadings) sawLoadings = true;
  }
  EXPECT_TRUE(sawScenes);
  EXPECT_TRUE(sawLoadings);
  // The pre-load keeps the parsed document for the completion.
  EXPECT_TRUE(TXMLProjectReader::HasKeptDocument());

  // The completion reads the rest from the kept document and then releases it. The loadings are
  // not read twice, staying at 3, and the whole text writes back exactly as it was written.
  ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr));
  EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
  EXPECT_EQ(m_db.GetObjectCount(eLoadings), 3);
  EXPECT_EQ(m_db.GetObjectCount(eScenes), source.GetObjectCount(eScenes));
  EXPECT_TRUE(ProjectXmlText(m_db) == text);
}

TEST_F(ProjectXmlReaderTest, CompletionLogsTheErrorsOfItsPartAndGoesOn) {
  {
    // An attribute that names no field is a warning, and the completion still succeeds.
    const std::string body =
        "<Loadings newId=\"0\" versionedId=\"-1\" tableId=\"21\"></Loadings>\r\n"
        "<Fonts newId=\"1\" versionedId=\"-1\" tableId=\"3\"><Font name=\"f\" id=\"0\" order=\"0\" "
        "lastModified=\"-1\" NoSuchField=\"1\"></Font></Fonts>\r\n";
    const std::string text = ProjectDocument(body);
    const std::filesystem::path file = m_dir.Path() / "warn.ked";
    WriteAllBytes(file.string(), std::vector<uint8_t>(text.begin(), text.end()));
    // The pre-load must succeed first, so that the completion has a kept document to read.
    ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr));
    TLogCapture capture;
    // An attribute that names no field only warns, so there is no error and the font is there.
    EXPECT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr));
    EXPECT_TRUE(capture.Contains(kLogWarning, "Tried to access invalid field")) << capture.Dump();
    EXPECT_EQ(capture.Count(kLogError), 0u);
    EXPECT_EQ(m_db.GetObjectCount(eFonts), 1);
  }
  // The errors of the walk are logged, and the completion reads on: a table element with a wrong
  // identifier is passed over, an unknown element ends the fields of its object, and the objects
  // and tables after them are read.
  const std::string fonts =
      "<Fonts newId=\"2\" versionedId=\"-1\" tableId=\"3\">\r\n"
      "<Font name=\"first\" id=\"0\" order=\"0\" lastModified=\"-1\" FontLetterSpacing=\"4\">\r\n"
      "<BogusElement/>\r\n"
      "<FontLetters><rect top=\"1\" left=\"2\" bottom=\"3\" right=\"4\"/></FontLetters>\r\n"
      "</Font>\r\n"
      "<Font name=\"second\" id=\"1\" order=\"1\" lastModified=\"-1\" FontLetterSpacing=\"9\"></Font>\r\n"
      "</Fonts>\r\n";
  // Characters carries table id 4 where 0 is required, so that table is passed over. Fonts holds
  // an unknown element in its first object. Values comes last, to show that the walk went on past
  // both.
  const std::string body =
      "<Loadings newId=\"0\" versionedId=\"-1\" tableId=\"21\"></Loadings>\r\n"
      "<Characters newId=\"0\" versionedId=\"-1\" tableId=\"4\"></Characters>\r\n" +
      fonts +
      "<Values newId=\"1\" versionedId=\"-1\" tableId=\"20\"><Value name=\"coins\" id=\"0\" "
      "order=\"0\" lastModified=\"-1\" ValueInt=\"7\"></Value></Values>\r\n";
  const std::string text = ProjectDocument(body);
  const std::filesystem::path file = m_dir.Path() / "game.ked";
  WriteAllBytes(file.string(), std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr));
  TLogCapture capture;
  // The completion succeeds although errors are logged. In the one-step read, the same unknown
  // element fails the load.
  EXPECT_TRUE(m_db.Load(file, L"", kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr));
  EXPECT_TRUE(capture.Contains(kLogError, "has invalid identifier")) << capture.Dump();
  EXPECT_TRUE(capture.Contains(kLogError, std::string(kPrefix) + "Found unknown tag: BogusElement.")) << capture.Dump();
  EXPECT_FALSE(capture.Contains(kLogError, "Failed to load ked file")) << capture.Dump();
  EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
  ASSERT_EQ(m_db.GetObjectCount(eFonts), 2);
  EXPECT_EQ(Object(eFonts, 0).GetInt(TGameXML::FontLetterSpacing), 4);
  EXPECT_EQ(Object(eFonts, 0).GetObject()->GetListCount(TGameXML::FontLetters), 0) << "after the unknown element";
  EXPECT_EQ(Object(eFonts, 1).GetInt(TGameXML::FontLetterSpacing), 9);
  ASSERT_EQ(m_db.GetObjectCount(eValues), 1);
  EXPECT_EQ(Object(eValues, 0).GetInt(TGameXML::ValueInt), 7);

  // What the pre-load reads, it still refuses: an unknown element among the game's fields or
  // inside a Loadings object, and then there is nothing to complete.
  const std::string loading =
      "<Loadings newId=\"1\" versionedId=\"-1\" tableId=\"21\"><Loading name=\"l\" id=\"0\" "
      "order=\"0\" lastModified=\"-1\"><BogusElement/></Loading></Loadings>\r\n";
  const std::string game = "<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"-1\"><BogusElement/></Game>\r\n";
  const std::string head = "<?xml version=\"1.0\"?>\r\n<KestruneAdventure version=\"178\">\r\n";
  // Two refused texts, one with an unknown element in a Loading object and one with it in the game
  // element. Both are parts the pre-load reads, so the failure comes there.
  for (const std::string& refused : {ProjectDocument(loading), head + game + "</KestruneAdventure>\r\n"}) {
    const std::filesystem::path bad = m_dir.Path() / "bad.ked";
    WriteAllBytes(bad.string(), std::vector<uint8_t>(refused.begin(), refused.end()));
    TLogCapture preload;
    EXPECT_FALSE(m_db.Load(bad, L"", kLoadProject, kLoadPreLoad, nullptr, nullptr, nullptr)) << refused;
    EXPECT_TRUE(preload.Contains(kLogError, std::string(kPrefix) + "Found unknown tag: BogusElement."))
        << preload.Dump();
    EXPECT_TRUE(preload.Contains(kLogError, "Failed to load ked file")) << preload.Dump();
  }

  // Without a pre-load there is nothing to complete.
  TXMLProjectReader::ReleaseDocument();
  // The document is released by hand, so this completion has nothing to read whatever the loads
  // above left kept.
  TLogCapture none;
  EXPECT_FALSE(m_db.Load(file, L"", kLoadProject, kLoadCompletion, nullptr, nullptr, nullptr));
  EXPECT_TRUE(none.Contains(kLogError, "no pre-loaded project"));
}

TEST_F(ProjectXmlReaderTest, ChunkedScrambledContainerEntryLoads) {
  TKestruneGame source;
  FillSampleProject(source, 1, 9);
  const std::string text = ProjectXmlText(source);
  // Big enough for several chunks.
  const std::filesystem::path plain = m_dir.Path() / "project.ked";
  WriteAllBytes(plain.string(), std::vector<uint8_t>(text.begin(), text.end()));
  TComposedFile writer;
  writer.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entryName;
  // The project file is added as a container entry with flags 0x12. The container is written with
  // a password that the reads must give again.
  ASSERT_TRUE(writer.AddFile(plain.wstring(), entryName, names, 0x12));
  const std::filesystem::path container = m_dir.Path() / "game.kes";
  ASSERT_TRUE(writer.WriteToDisk(container, L"pass word"));

  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(container, L"pass word"));
  // The entry's name is asked of the opened container and passed to Load in place of a file path.
  const std::wstring name = TComposedFileManager::GetGameContainer().GetEntryName(L"ked", 0);
  EXPECT_TRUE(m_db.Load(name, L"pass word", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  EXPECT_TRUE(ProjectXmlText(m_db) == text);

  TKestruneGame wrongPassword;
  TLogCapture capture;
  // With a wrong password the entry fails to uncompress, and ReadXMLDoc logs it as a corrupt file.
  EXPECT_FALSE(wrongPassword.Load(name, L"other", kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  EXPECT_TRUE(capture.Contains(kLogError, "Failed to uncompress buffer of project file. File is corrupt."));
  EXPECT_EQ(FunctionOf(capture, "Failed to uncompress buffer of project file."), kReadXMLDoc);
  TComposedFileManager::Shutdown();
}

TEST_F(ProjectXmlReaderTest, DamagedChunksAreRefused) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {BytesFromHex("00 00 00 10 00"), "Invalid chunk, file is corrupt."},
      {BytesFromHex("00 00 00 10 00 30 00 00"), "Invalid chunk size, compressed chunk size is 3145728"},
      {BytesFromHex("00 30 00 00 00 00 00 04 01 02 03 04"), "Invalid chunk size, raw chunk size is 3145728"},
      {BytesFromHex("00 00 00 10 00 00 00 08 01 02"), "Invalid chunk size, expected chunk size is 8, read chunk size is 2"},
      {BytesFromHex("00 00 00 10 00 00 00 04 01 02 03 04"), "Failed to uncompress buffer of project file"},
  };
  // Each damaged byte sequence is stored as it is. The opened entry is then given chunk flags and
  // a raw size of 16, so the reader walks the bytes as chunks.
  for (const auto& c : cases) {
    const std::filesystem::path plain = m_dir.Path() / "chunks.bin";
    WriteAllBytes(plain.string(), c.bytes);
    TComposedFile writer;
    writer.Reset(-1, kContainerMain, true);
    TComposedNameMap names;
    std::wstring entryName;
    // Stored as they are; the entry then claims chunks.
    ASSERT_TRUE(writer.AddFile(plain.wstring(), entryName, names, 0));
    const std::filesystem::path container = m_dir.Path() / "bad.kes";
    ASSERT_TRUE(writer.WriteToDisk(container, L""));
    ASSERT_TRUE(TComposedFileManager::OpenGameContainer(container, L""));
    const std::wstring name = TComposedFileManager::GetGameContainer().GetEntryName(L"ked", 0);
    TKedFile entry;
    ASSERT_TRUE(TComposedFileManager::OpenFile(entry, name));
    entry.SetFlags(0x10);
    entry.SetRawSize(16);  // what the chunks claim
    TXMLProjectReader reader(&m_db);
    TLogCapture capture;
    // Read through ReadXMLDoc directly. Every case must fail with its own message, logged from
    // ReadXMLDoc.
    EXPECT_FALSE(reader.ReadXMLDoc(entry, L"", 100, kLoadFull, nullptr, nullptr, nullptr, 36)) << c.message;
    EXPECT_TRUE(capture.Contains(kLogError, c.message)) << capture.Dump();
    EXPECT_EQ(FunctionOf(capture, c.message), kReadXMLDoc) << c.message;
    // Shut down at each round, so that the next round opens its own container.
    TComposedFileManager::Shutdown();
  }
}

TEST_F(ProjectXmlReaderTest, EndTagThatDoesNotCloseTheOpenElementIsAReadError) {
  const std::string fonts = "<Fonts newId=\"1\" versionedId=\"-1\" tableId=\"3\">";
  const std::string font = "<Font name=\"f\" id=\"0\" order=\"0\" lastModified=\"-1\" FontLetterSpacing=\"3\">";
  const std::string head = "<?xml version=\"1.0\"?>\r\n<KestruneAdventure version=\"178\">\r\n";
  const std::string game = "<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"-1\"></Game>\r\n";
  const struct {
    const char* name;
    std::string text;
    int kind;
  } cases[] = {
      {"table", ProjectDocument(fonts + font + "</Font></Nope>\r\n"), 0},
      {"object", ProjectDocument(fonts + font + "</Nope></Fonts>\r\n"), 0},
      {"field", ProjectDocument(fonts + font + "<FontSprite path=\"a.png\"></Nope></Font></Fonts>\r\n"), 0},
      {"sprite position", ProjectDocument(fonts + font + "<FontSprite path=\"a.png\"><position x=\"1\" y=\"2\">"
                                          "</FontSprite></FontSprite></Font></Fonts>\r\n"), 0},
      {"game", head + "<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"-1\"></Scene>\r\n</KestruneAdventure>\r\n", 0},
      {"root", head + game + "</Nope>\r\n", 0},
      {"other case", ProjectDocument(fonts + font + "</Font></fonts>\r\n"), 0},
      {"savegame", ProjectDocument("<TextsSave newId=\"1\" versionedId=\"-1\" tableId=\"24\"></Nope>\r\n", "SaveGame",
                                   "version=\"178\""), 1},
  };
  for (const auto& c : cases) {
    // What was read before stays: the text is refused before anything is cleared.
    const std::string good = ProjectDocument(fonts + font + "</Font></Fonts>\r\n");
    // A good document is read first, so a refusal that cleared anything would show in the font
    // count and spacing checked afterwards.
    ASSERT_TRUE(Load(good)) << c.name;
    ASSERT_EQ(m_db.GetObjectCount(eFonts), 1) << c.name;
    TLogCapture capture;
    EXPECT_FALSE(Load(c.text, c.kind)) << c.name;
    // Every level, from the root down to a sprite's position, fails in the parse itself with the
    // same message. "</fonts>" against "<Fonts>" shows that names are compared case-sensitively.
    EXPECT_TRUE(capture.Contains(kLogError, "Failed to read buffer of project file. File is corrupt. Error: invalid "
                                            "closing tag name"))
        << c.name << "\n" << capture.Dump();
    EXPECT_EQ(FunctionOf(capture, "Failed to read buffer of project file."), kReadXMLDoc) << c.name;
    EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file")) << c.name;
    EXPECT_EQ(m_db.GetObjectCount(eFonts), 1) << c.name;
    EXPECT_EQ(Object(eFonts, 0).GetInt(TGameXML::FontLetterSpacing), 3) << c.name;
    EXPECT_FALSE(TXMLProjectReader::HasKeptDocument()) << c.name;
  }
  // The pre-load refuses it too, and keeps no document for a completion.
  TLogCapture capture;
  // A Fonts element closed by a wrong name, read in mode 0.
  EXPECT_FALSE(Load(ProjectDocument(fonts + "</Nope>\r\n"), 0, 0));
  EXPECT_TRUE(capture.Contains(kLogError, "invalid closing tag name")) << capture.Dump();
  EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
  // And the clipboard text.
  TXMLProjectReader reader(&m_db);
  TLogCapture clipboard;
  // The clipboard form reads a wide string and logs the failure under its own wording.
  EXPECT_FALSE(reader.ReadXMLDoc(FromUtf8(ProjectDocument(fonts + font + "</Font></Nope>"))));
  EXPECT_TRUE(clipboard.Contains(kLogError, "Failed to read buffer from clipboard. Error: invalid closing tag name"))
      << clipboard.Dump();
}

TEST_F(ProjectXmlReaderTest, NewerDataVersionIsRefusedBeforeAnythingIsRead) {
  TKestruneGame source;
  FillSampleProject(source, 1, 3);
  const std::string sample = ProjectXmlText(source);
  const std::string current = "version=\"178\"";
  // The sample must hold the current version attribute, since the replacing below looks for it.
  ASSERT_NE(sample.find(current), std::string::npos);
  auto withVersion = [](std::string text, const std::string& from, const std::string& version) {
    text.replace(text.find(from), from.size(), "version=\"" + version + "\"");
    return text;
  };
  const std::string activeTexts =
      "<ActiveTexts newId=\"1\" versionedId=\"-1\" tableId=\"24\"><ActiveText name=\"t\" id=\"0\" order=\"0\" "
      "lastModified=\"-1\"></ActiveText></ActiveTexts>\r\n";
  const struct {
    const char* version;
    const char* shown;  // as the message names it
  } versions[] = {{"179", "179"}, {"999999", "999999"}, {"4294967295", "4294967295"},
                  {"99999999999999999999", nullptr}};
  for (const auto& v : versions) {
    const struct {
      const char* name;
      std::string text;
      int kind;
      int mode;
    } cases[] = {
        {"project", withVersion(sample, current, v.version), 0, 2},
        {"pre-load", withVersion(sample, current, v.version), 0, 0},
        {"savegame", ProjectDocument(activeTexts, "SaveGame", std::string("version=\"") + v.version + "\""), 1, 2},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " of version " + v.version);
      TKestruneGame db;
      // A filled database whose text and active texts are compared after the refusal, to show that
      // nothing was cleared or read.
      FillSampleProject(db, 1, 7);
      const std::string before = ProjectXmlText(db);
      const int activeBefore = db.GetObjectCount(eActiveTexts);
      TLogCapture capture;
      EXPECT_FALSE(LoadProjectBytes(db, m_dir.Path(), c.text, c.kind, c.mode));
      if (v.shown) {
        EXPECT_TRUE(capture.Contains(kLogError, std::string("The file has data version ") + v.shown +
                                                    ", newer than version 178, the newest this program reads"))
            << capture.Dump();
      }
      EXPECT_TRUE(capture.Contains(kLogError, "newer than version 178")) << capture.Dump();
      EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file"));
      EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
      EXPECT_EQ(db.GetGameTypeGroup()->GetFileVersion(), 178);
      EXPECT_EQ(db.GetObjectCount(eActiveTexts), activeBefore);
      EXPECT_TRUE(ProjectXmlText(db) == before);
    }
  }
  // The newest version itself, and an older one, are read.
  EXPECT_TRUE(Load(sample));
  EXPECT_TRUE(Load(ProjectDocument("", "SaveGame", "version=\"177\""), 1, 2));

  // In a container entry, whole-zlib and chunked and scrambled.
  const std::filesystem::path plain = m_dir.Path() / "future.ked";
  const std::string future = withVersion(sample, current, "999999");
  WriteAllBytes(plain.string(), std::vector<uint8_t>(future.begin(), future.end()));
  // Both entry forms refuse the version once the entry has been unpacked.
  for (int32_t flags : {0x1, 0x12}) {
    TComposedFile writer;
    writer.Reset(-1, kContainerMain, true);
    TComposedNameMap names;
    std::wstring entryName;
    ASSERT_TRUE(writer.AddFile(plain.wstring(), entryName, names, flags));
    const std::filesystem::path container = m_dir.Path() / "future.kes";
    ASSERT_TRUE(writer.WriteToDisk(container, L"pass word"));
    ASSERT_TRUE(TComposedFileManager::OpenGameContainer(container, L"pass word"));
    const std::wstring name = TComposedFileManager::GetGameContainer().GetEntryName(L"ked", 0);
    TLogCapture capture;
    EXPECT_FALSE(m_db.Load(name, L"pass word", kLoadProject, kLoadFull, nullptr, nullptr, nullptr)) << flags;
    EXPECT_TRUE(capture.Contains(kLogError, "The file has data version 999999, newer than version 178"))
        << flags << "\n" << capture.Dump();
    TComposedFileManager::Shutdown();
  }

  // And a clipboard text.
  TXMLProjectReader reader(&m_db);
  TLogCapture clipboard;
  // A clipboard text holding only a root of version 999999 is refused too.
  EXPECT_FALSE(reader.ReadXMLDoc(FromUtf8(ProjectDocument("", "KestruneAdventure", "version=\"999999\""))));
  EXPECT_TRUE(clipboard.Contains(kLogError, "The file has data version 999999, newer than version 178"))
      << clipboard.Dump();
}

// A text without an element (an emptied savegame state, say) is refused before anything of the
// database is cleared: a savegame's state leaves the running game's state as it was.
TEST_F(ProjectXmlReaderTest, TextWithoutAnElementIsRefusedBeforeAnythingIsCleared) {
  // An empty text, whitespace only, a declaration only and a comment only: none of them holds an
  // element.
  const char* texts[] = {"", " \r\n\t", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "<!-- no element -->"};
  for (const char* text : texts) {
    for (int kind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "'" << text << "' as " << (kind == 1 ? "a savegame" : "a project"));
      TKestruneGame db;
      FillSampleProject(db, 1, 7);
      const std::string before = ProjectXmlText(db);
      const int activeBefore = db.GetObjectCount(eActiveTexts);
      // The database must hold active texts, so any clearing would show in their count.
      ASSERT_GT(activeBefore, 0);
      TLogCapture capture;
      EXPECT_FALSE(LoadProjectBytes(db, m_dir.Path(), std::string(text), kind, 2));
      EXPECT_TRUE(capture.Contains(kLogError, std::string(kPrefix) + "The file holds no element")) << capture.Dump();
      EXPECT_EQ(FunctionOf(capture, "The file holds no element"), kReadXMLDoc);
      EXPECT_TRUE(capture.Contains(kLogError, "Failed to load ked file"));
      EXPECT_FALSE(TXMLProjectReader::HasKeptDocument());
      EXPECT_EQ(db.GetObjectCount(eActiveTexts), activeBefore);
      EXPECT_TRUE(ProjectXmlText(db) == before);
    }
  }
}

TEST_F(ProjectXmlReaderTest, ClipboardTextIsReadAndItsParseErrorsGiveTheOffset) {
  TXMLProjectReader reader(&m_db);
  const std::string body =
      "<Fonts newId=\"1\" versionedId=\"-1\" tableId=\"3\">"
      "<Font name=\"f\" id=\"0\" order=\"0\" lastModified=\"-1\" FontLetterSpacing=\"3\"></Font></Fonts>";
  // A full document read through the clipboard form fills the database just as a file does.
  EXPECT_TRUE(reader.ReadXMLDoc(FromUtf8(ProjectDocument(body))));
  EXPECT_EQ(Object(eFonts, 0).GetObject()->GetInt(TGameXML::FontLetterSpacing), 3);
  TLogCapture capture;
  EXPECT_FALSE(reader.ReadXMLDoc(L"<a><b></a"));
  EXPECT_TRUE(capture.Contains(kLogError, "Failed to read buffer from clipboard. Error: ")) << capture.Dump();
  // The position is an offset into the text, and 9 is the length of "<a><b></a".
  EXPECT_TRUE(capture.Contains(kLogError, "Position: 9")) << capture.Dump();
}

}  // namespace

// A project written by hand may list a table's objects in any order: every object and every link
// to it is found, and the table is walked and written in index order.
TEST_F(ProjectXmlReaderTest, ObjectsListedOutOfIdOrderAreFoundWithTheirLinks) {
  const std::string body =
      "<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"-1\">\r\n"
      "<GameCharacterLinks><Link parentLink=\"T\" id=\"2\" tableId=\"0\"/><Link parentLink=\"T\" id=\"0\" "
      "tableId=\"0\"/><Link parentLink=\"T\" id=\"1\" tableId=\"0\"/></GameCharacterLinks>\r\n"
      "<GameFirstCharacter id=\"1\" tableId=\"0\"/>\r\n"
      "</Game>\r\n"
      "<Characters newId=\"3\" versionedId=\"-1\" tableId=\"0\">\r\n"
      "<Character name=\"c\" id=\"2\" order=\"2\" lastModified=\"-1\"></Character>\r\n"
      "<Character name=\"b\" id=\"1\" order=\"1\" lastModified=\"-1\"></Character>\r\n"
      "<Character name=\"a\" id=\"0\" order=\"0\" lastModified=\"-1\"></Character>\r\n"
      "</Characters>\r\n";
  TLogCapture capture(kLogWarning);
  // withGame is false, so the body's game element is the only one. It lists the characters as 2,
  // 0, 1, while the table lists them as 2, 1, 0.
  ASSERT_TRUE(Load(ProjectDocument(body, "KestruneAdventure", "projectType=\"1\" revision=\"2\" version=\"178\"", false)));
  // No warning: an object listed before a lower id, or linked before it is read, is not a fault.
  EXPECT_EQ(capture.Count(kLogWarning), 0u) << capture.Dump();
  const char* names[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    TKesObjRef character = Object(eCharacters, i);
    ASSERT_FALSE(character.IsInvalid()) << i;
    EXPECT_EQ(character.GetObject()->GetName().View(), names[i]);
    // The parent links in the game make each character a child of the game object.
    EXPECT_EQ(character.GetObject()->GetParent(), m_db.GetGameObject().GetObject()) << i;
  }
  // The first-character link resolves to the object with index 1, although that object is read
  // after the link.
  EXPECT_EQ(m_db.GetGameObject().GetLink(TGameXML::GameFirstCharacter), Object(eCharacters, 1));
  TTable* table = nullptr;
  ASSERT_TRUE(m_db.GetTable(eCharacters, table));
  std::vector<int> walked;
  // The table's own list, walked as it is, gives the indices in the order 0, 1, 2.
  for (const TKestruneObject* object : table->GetObjectList()) walked.push_back(object->GetId().GetIndex());
  EXPECT_EQ(walked, (std::vector<int>{0, 1, 2}));
  const std::string written = ProjectXmlText(m_db);
  const size_t a = written.find("<Character name=\"a\"");
  const size_t b = written.find("<Character name=\"b\"");
  const size_t c = written.find("<Character name=\"c\"");
  // Only c is asserted to be found. A missing a or b would still fail one of the orderings, since
  // npos is larger than any position.
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

// Bitmap fonts without a window: glyph table, kerning, measuring, splitting; and the font kinds
// (linked, TrueType) as the font object builds them.
#include "kscommon/CFont.h"

#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/FontManager.h"
#include "tests/kscommon/FontTestSupport.h"

using fonttest::TFontDatabase;

namespace {

class CFontTest : public ::testing::Test {
 protected:
  TFontDatabase db;
  TFontManager manager;

  // The letters a..z (and A, V, T, X, B) in 10-pixel cells, 20 high; spaces 10 wide.
  TKesObjRef LetterFont(const std::wstring& kerning = L"") {
    TKesObjRef f = db.NewBitmapFont("Letters", L"abcdefghijklmnopqrstuvwxyzAVTXB", 10, 20, 10);
    f.SetString(TGameXML::FontKerning, kerning, TWriteMode::kSilent);
    return f;
  }
};

std::vector<std::wstring> Split(TCFont& font, const std::wstring& text, int limit) {
  std::vector<std::wstring> lines;
  font.SplitText(text, lines, limit);
  return lines;
}

}  // namespace

TEST_F(CFontTest, KerningReplacesTheLetterSpacingForPairsAndSingleCharacters) {
  TKesObjRef object = LetterFont(L"AV=2|T=1");
  object.SetInt(TGameXML::FontLetterSpacing, 3, TWriteMode::kSilent);
  TCFont font(object, &manager);
  EXPECT_EQ(font.GetKerningCount(), 2u);
  EXPECT_EQ(font.GetKerning('V', 'A'), -2);  // the pair A then V
  EXPECT_EQ(font.GetKerning('a', 'T'), -1);  // anything after T
  EXPECT_EQ(font.GetKerning('V', 'T'), -1);
  EXPECT_EQ(font.GetKerning('A', 'V'), 3);   // V then A: not the pair
  EXPECT_EQ(font.GetKerning('b', 'a'), 3);   // the letter spacing
  int w = 0, h = 0;
  // A, V, T, a: 40 of cells, -2 (A V), +3 (V T), -1 (T a).
  EXPECT_EQ(font.GetTextSize(L"AVTa", w, h), 40);
  EXPECT_EQ(h, 20);
}

TEST_F(CFontTest, InvalidKerningEntries) {
  {
    TLogCapture log;
    TCFont font(LetterFont(L"AV=2|X"), &manager);
    EXPECT_EQ(font.GetKerningCount(), 0u);
    EXPECT_TRUE(log.Contains(kLogWarning, "Invalid kerning for font 'Letters' (id: ")) << log.Dump();
    EXPECT_TRUE(log.Contains("). Kerning is ignored.")) << log.Dump();
    EXPECT_EQ(font.GetKerning('V', 'A'), 0);  // nothing kerns
  }
  {
    TLogCapture log;
    TCFont font(LetterFont(L"ABC=1|T=1|AV=x"), &manager);
    EXPECT_EQ(font.GetKerningCount(), 1u);
    EXPECT_EQ(font.GetKerning('a', 'T'), -1);
    EXPECT_TRUE(log.Contains(kLogWarning, ") for 'ABC=1'.")) << log.Dump();
    EXPECT_TRUE(log.Contains(kLogWarning, "Invalid kerning value in font 'Letters' (id: ")) << log.Dump();
    EXPECT_TRUE(log.Contains(") for 'AV=x'.")) << log.Dump();
  }
}

TEST_F(CFontTest, AlphabetAndCellsThatDoNotMatch) {
  TKesObjRef object = db.NewBitmapFont("Short", L"abcdefghijklmnopqrstuvwxyz", 10, 20, 7);
  TRectVector cells;
  object.GetRectList(TGameXML::FontLetters, cells);
  cells.pop_back();
  object.SetRectList(TGameXML::FontLetters, cells, TWriteMode::kSilent);
  TLogCapture log;
  TCFont font(object, &manager);
  EXPECT_TRUE(log.Contains(kLogMessage,
                           "Number of font characters does not match with alphabet. Alphabet has 26 characters, but "
                           "there are 25 characters in the font picture."))
      << log.Dump();
  EXPECT_EQ(font.GetGlyphCount(), 26u);  // 25 letters and the space
  EXPECT_EQ(font.GetGlyph('y').code, static_cast<uint32_t>('y'));
  // z has no cell: it is looked up as the lowest code, the space.
  EXPECT_EQ(font.GetGlyph('z').code, 32u);
  EXPECT_EQ(font.GetAdvance('z'), 7);
}

TEST_F(CFontTest, FontWithoutCells) {
  TKesObjRef object = db.NewBitmapFont("Empty", L"", 10, 20, 5);
  object.SetInt(TGameXML::VerticalLetterSpacing, 4, TWriteMode::kSilent);
  TLogCapture log;
  TCFont font(object, &manager);
  EXPECT_TRUE(log.Contains(kLogMessage, "Font 'Empty' (id: ")) << log.Dump();
  EXPECT_TRUE(log.Contains(") does not have a single character.")) << log.Dump();
  EXPECT_EQ(font.GetLineHeight(), 4);
  int w = -1, h = -1;
  EXPECT_EQ(font.GetTextSize(L"ab", w, h), 10);  // both look up the space
}

TEST_F(CFontTest, WideCellsKeepTheirWholeAdvance) {
  // 130 pixels do not fit a signed byte: the advance stays 130.
  TCFont font(db.NewBitmapFont("Wide", L"W", 130, 20, 10), &manager);
  EXPECT_EQ(font.GetAdvance('W'), 130);
  int w = 0, h = 0;
  EXPECT_EQ(font.GetTextSize(L"WW", w, h), 260);
}

TEST_F(CFontTest, MeasuresLinesAtEveryKindOfBreak) {
  TKesObjRef object = LetterFont();
  object.SetInt(TGameXML::VerticalLetterSpacing, 5, TWriteMode::kSilent);
  TCFont font(object, &manager);
  struct Case {
    std::wstring text;
    int width, height;
  } cases[] = {
      {L"ab\r\nc", 20, 45},       // CR LF is one break
      {L"ab\n\rc", 20, 45},       // LF CR too
      {L"ab\n\nc", 20, 70},       // two LFs are two
      {L"a\rbcd", 30, 45},
      {L"", 0, 20},
      {L"abc\n", 30, 45},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    font.GetTextSize(c.text, w, h);
    EXPECT_EQ(w, c.width) << ToUtf8(c.text);
    EXPECT_EQ(h, c.height) << ToUtf8(c.text);
  }
  EXPECT_EQ(font.GetLineHeight(), 25);
}

TEST_F(CFontTest, SplitsAtBreaksAndAtTheLastSpaceBeforeTheLimit) {
  TCFont font(LetterFont(), &manager);
  const std::wstring words = L"abcd abcd abcd abcd abcd";
  struct Case {
    std::wstring text;
    int limit;
    std::vector<std::wstring> lines;
  } cases[] = {
      {words, 101, {L"abcd abcd", L"abcd abcd", L"abcd"}},
      // The space after the second word reaches 100: the wrap takes the first space (the last two
      // words end the text at 90 and stay together).
      {words, 100, {L"abcd", L"abcd", L"abcd", L"abcd abcd"}},
      {words, -1, {words}},
      // A width equal to the limit reaches it: "abcd abcd" is 90 wide.
      {L"abcd abcd", 90, {L"abcd", L"abcd"}},
      {L"abcd abcd", 91, {L"abcd abcd"}},
      // No space before the limit: the long word stays whole, past the limit.
      {L"abcdefghijkl mn", 50, {L"abcdefghijkl", L"mn"}},
      {L"a\n\nb", -1, {L"a", L"b"}},  // the second break goes with the first
      {L"a\r\nb", -1, {L"a", L"b"}},
      {L"a\n\n\nb", -1, {L"a", L"", L"b"}},
      {L"ab\n", -1, {L"ab", L""}},  // a break at the end leaves an empty last line
      {L"", -1, {L""}},
      {L"", 50, {L""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(font, c.text, c.limit), c.lines) << ToUtf8(c.text) << " limit " << c.limit;
  }
}

TEST_F(CFontTest, LinkedFontWorksThroughItsTarget) {
  TKesObjRef target = LetterFont();
  TKesObjRef linking = db.NewFont("Linking");
  linking.AddLink(TGameXML::FontFont, target, TLinkNotify::kQuiet);
  TKesObjRef loop = db.NewFont("Loop");
  loop.AddLink(TGameXML::FontFont, loop, TLinkNotify::kQuiet);
  manager.LoadFonts(std::vector<TKesObjRef>{target, linking, loop});
  TCFont* font = manager.FindFont(linking);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsLinked());
  int w = 0, h = 0;
  EXPECT_EQ(font->GetTextSize(L"abc", w, h), 30);
  EXPECT_EQ(font->GetLineHeight(), 20);
  EXPECT_EQ(Split(*font, L"abcd abcd", 60), (std::vector<std::wstring>{L"abcd", L"abcd"}));

  // A link that comes back to itself ends at once instead of looping.
  TCFont* self = manager.FindFont(loop);
  ASSERT_NE(self, nullptr);
  w = h = -5;
  EXPECT_EQ(self->GetTextSize(L"abc", w, h), 0);
  EXPECT_EQ(w, -5);
  EXPECT_EQ(self->GetLineHeight(), 0);
  EXPECT_TRUE(Split(*self, L"abc", -1).empty());
}

TEST(TextAlignmentTest, LineStartOfEveryCode) {
  struct Case {
    int code, start;
  } cases[] = {{0, 100}, {1, 70}, {2, 85}, {3, 75}, {4, 95}, {5, 110}, {6, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetAlignedLineStart(c.code, 100, 30, 50), c.start) << c.code;
  EXPECT_EQ(GetAlignedLineStart(2, 100, 31, 50), 85);   // halves by arithmetic shift
  EXPECT_EQ(GetAlignedLineStart(5, 100, 51, 50), 99);   // (50 - 51) >> 1 is -1
}

// TrueType fonts without a window (glyphs are rendered and placed, nothing is uploaded): the
// DejaVu face of the system, measuring, the glyph cache, missing glyphs, the full glyph texture,
// the TrueType font object and its rebuild on field changes, splitting.
#include "kscommon/FreetypeFont.h"

#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/CFont.h"
#include "kscommon/FontManager.h"
#include "tests/kscommon/FontTestSupport.h"
#include "tests/support/TestUtil.h"

using fonttest::DejaVuSansFile;
using fonttest::TFontDatabase;

namespace {

bool Overlap(const TFreetypeGlyph& a, const TFreetypeGlyph& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

class FreetypeFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = DejaVuSansFile();
    ASSERT_FALSE(file.empty()) << "the DejaVu fonts (fonts-dejavu-core) are not installed";
  }
  std::string file;
};

}  // namespace

TEST_F(FreetypeFontTest, FindsSystemFontsByTheBeginningOfTheirName) {
  EXPECT_NE(file.find("DejaVuSans.ttf"), std::string::npos) << file;
  EXPECT_EQ(TFreetypeFont::FindSystemFont("dejavu sans"), file);  // case does not matter
  EXPECT_NE(TFreetypeFont::FindSystemFont("DejaVu Sans Mono").find("DejaVuSansMono"), std::string::npos);
  EXPECT_EQ(TFreetypeFont::FindSystemFont("No Such Face Anywhere"), "");
  EXPECT_EQ(TFreetypeFont::FindSystemFont(""), "");
  EXPECT_FALSE(TFreetypeFont::FindFallbackFontFile().empty());
}

TEST_F(FreetypeFontTest, LoadFailsForMissingAndBrokenFiles) {
  TFreetypeFont font;
  EXPECT_FALSE(font.Load(L"/nonexistent/face.ttf", 20, 0xFFFFFF, false, 0, 0, false, 0, 0));
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(font.GetTextWidth("abc"), 0);
  EXPECT_EQ(font.GetGlyph('a').advance, 0);
  TTempDir dir;
  const std::string broken = dir.File("broken.ttf");
  WriteAllBytes(broken, std::vector<uint8_t>(300, 0x41));
  EXPECT_FALSE(font.Load(FromUtf8(broken), 20, 0xFFFFFF, false, 0, 0, false, 0, 0));
  EXPECT_FALSE(font.IsLoaded());
}

TEST_F(FreetypeFontTest, DejaVuAt21PixelsMeasuresLikeItsAdvances) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 21.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  EXPECT_EQ(font.GetLineHeight(), 21);
  const int a = font.GetGlyph('a').advance, b = font.GetGlyph('b').advance;
  EXPECT_GT(a, 5);
  EXPECT_EQ(font.GetTextWidth("ab"), a + b);
  font.SetLetterSpacing(2);
  EXPECT_EQ(font.GetTextWidth("ab"), a + b + 4);
  // Line breaks are measured like other code points.
  EXPECT_EQ(font.GetTextWidth("a\r\nb"), a + b + 4 + font.GetGlyph('\r').advance + font.GetGlyph('\n').advance + 4);
  // Glyphs taller than the line height minus one raise it.
  font.GetGlyph(0x00C5);  // Å
  EXPECT_GE(font.GetLineHeight(), font.GetGlyph(0x00C5).y1 - font.GetGlyph(0x00C5).y0 + 1);
  EXPECT_EQ(font.GetLargestAscent(), font.GetGlyph(0x00C5).bearingY);
}

TEST_F(FreetypeFontTest, SpaceWithoutAdvanceMeasuresSizeOver4Point2) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 21.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  TFreetypeGlyph empty;
  empty.codePoint = ' ';
  font.CacheGlyph(' ', empty);  // a space whose face gives it no advance
  EXPECT_EQ(font.GetTextWidth(" "), 5);
  font.SetLetterSpacing(3);
  EXPECT_EQ(font.GetTextWidth(" "), 8);
  EXPECT_EQ(font.GetTextWidth("  "), 16);
}

TEST_F(FreetypeFontTest, OutlinedSpaceAdvancesAsTheFaceSays) {
  // A space has nothing to fill or outline: with an outline it keeps the face's advance all the
  // same, so that outlined words stand as far apart as plain ones.
  TFreetypeFont plain, outlined;
  ASSERT_TRUE(plain.Load(FromUtf8(file), 24.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  ASSERT_TRUE(outlined.Load(FromUtf8(file), 24.0f, 0xFFFFFF, true, 2.0f, 0, true, 1, 1));
  const TFreetypeGlyph space = outlined.GetGlyph(' ');
  EXPECT_EQ(space.advance, plain.GetGlyph(' ').advance);
  EXPECT_EQ(space.advance, 8);  // DejaVu Sans: 651 of 2048 units to the em
  EXPECT_EQ(space.x1 - space.x0, 0);  // and no picture
  EXPECT_EQ(outlined.GetTextWidth("Walk to"), plain.GetTextWidth("Walk to"));
}

TEST_F(FreetypeFontTest, CacheChainsAreTheLowTenBits) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 21.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  font.GetGlyph('A');
  font.GetGlyph(0x0441);  // Cyrillic es: chain 0x41 too
  EXPECT_EQ(font.GetCacheChainLength('A'), 2);
  EXPECT_EQ(font.FindCachedGlyph('A')->codePoint, static_cast<uint32_t>('A'));
  EXPECT_EQ(font.FindCachedGlyph(0x0441)->codePoint, 0x0441u);
  EXPECT_NE(font.FindCachedGlyph('A')->x0, font.FindCachedGlyph(0x0441)->x0);
  TFreetypeGlyph replaced;
  replaced.advance = 99;
  font.CacheGlyph('A', replaced);
  EXPECT_EQ(font.GetCacheChainLength('A'), 2);
  EXPECT_EQ(font.GetGlyph('A').advance, 99);
}

TEST_F(FreetypeFontTest, GlyphMissingEverywhereGivesAnEmptyRecord) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 21.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  const uint32_t missing = 0x10FFFD;  // a private-use code point no installed face draws
  const TFreetypeGlyph g = font.GetGlyph(missing);
  EXPECT_EQ(g.advance, 0);
  EXPECT_EQ(g.x1 - g.x0, 0);
  ASSERT_NE(font.GetFallbackFont(), nullptr);
  EXPECT_TRUE(font.GetFallbackFont()->IsLoaded());
  EXPECT_EQ(font.GetTextWidth("a\xF4\x8F\xBF\xBD" "a"), 2 * font.GetGlyph('a').advance);
}

TEST_F(FreetypeFontTest, MissingGlyphEndsAlsoWithoutAFallbackFace) {
  // A face whose fallback cannot open (the font file of the fallback is not there): a font loaded
  // from a copy of DejaVu whose fallback is made unloadable by loading garbage.
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 21.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  font.GetGlyph(0x10FFFD);  // makes the fallback
  ASSERT_NE(font.GetFallbackFont(), nullptr);
  EXPECT_FALSE(font.GetFallbackFont()->Load(L"/nonexistent/fallback.ttf", 21, 0, false, 0, 0, false, 0, 0));
  const TFreetypeGlyph g = font.GetGlyph(0x10FFFC);
  EXPECT_EQ(g.advance, 0);
  EXPECT_NE(font.FindCachedGlyph(0x10FFFC), nullptr);
}

TEST_F(FreetypeFontTest, FullGlyphTextureIsClearedOnceAndNothingOverlaps) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 280.0f, 0xFFFFFF, true, 3.0f, 0, false, 0, 0));
  TLogCapture log;
  std::string text;
  for (char c = 'A'; c <= 'Z'; ++c) text += c;
  const int width = font.GetTextWidth(text);
  EXPECT_GT(width, 0);
  EXPECT_GE(font.GetTextureClearCount(), 1);
  EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains("is full; it is cleared")) << log.Dump();
  // The glyphs still cached all lie inside the texture, none over another.
  std::vector<TFreetypeGlyph> cached;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (const TFreetypeGlyph* g = font.FindCachedGlyph(static_cast<uint32_t>(c)); g && g->x1 > g->x0)
      cached.push_back(*g);
  ASSERT_FALSE(cached.empty());
  for (size_t i = 0; i < cached.size(); ++i) {
    EXPECT_GE(cached[i].x0, 0);
    EXPECT_LE(cached[i].x1, TFreetypeFont::kTextureSize);
    EXPECT_LE(cached[i].y1, TFreetypeFont::kTextureSize);
    for (size_t j = i + 1; j < cached.size(); ++j) EXPECT_FALSE(Overlap(cached[i], cached[j])) << i << " " << j;
  }
}

TEST_F(FreetypeFontTest, SubstringWidthAndFit) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(file), 20.0f, 0xFFFFFF, false, 0, 0, false, 0, 0));
  font.SetLetterSpacing(1);
  const std::string text = "ab cd";
  const int a = font.GetGlyph('a').advance, b = font.GetGlyph('b').advance, sp = font.GetGlyph(' ').advance;
  EXPECT_EQ(font.GetSubstringWidth(text, 0, 5, 100), a + b + sp + 1 + font.GetGlyph('c').advance +
                                                         font.GetGlyph('d').advance);
  EXPECT_EQ(font.GetSubstringWidth(text, 0, 5, 2), a + b);
  EXPECT_EQ(font.FitText(text, 0, 5, 1000), 5);
  EXPECT_EQ(font.FitText(text, 0, 5, a), 1);  // b makes it wider
  EXPECT_EQ(font.FitText(text, 0, 5, a + b), 2);
  EXPECT_EQ(font.FitText(text, 0, 5, a + b + 1 + 20 / 2.6 - 1), 2);  // the space counts 1 + 7
}

class TrueTypeObjectTest : public FreetypeFontTest {
 protected:
  TFontDatabase db;
  TFontManager manager;
};

TEST_F(TrueTypeObjectTest, MeasuresAndSplitsThroughTheFace) {
  TKesObjRef object = db.NewTrueTypeFont("Sans", file, 21.0f);
  object.SetInt(TGameXML::VerticalLetterSpacing, 4, TWriteMode::kSilent);
  TCFont font(object, &manager);
  ASSERT_TRUE(font.IsTrueType());
  ASSERT_TRUE(font.GetTrueTypeFont()->IsLoaded());
  int w = 0, h = 0;
  TFreetypeFont& face = *font.GetTrueTypeFont();
  EXPECT_EQ(font.GetTextSize(L"ab", w, h), face.GetTextWidth("ab"));
  EXPECT_EQ(h, face.GetLineHeight() + 4);
  EXPECT_EQ(font.GetLineHeight(), face.GetLineHeight() + 4);

  std::vector<std::wstring> lines;
  font.SplitText(L"one\r\ntwo\n\nthree", lines, -1);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"one", L"two", L"three"}));
  lines.clear();
  // The space after the second word still fits; the next letter wraps at it.
  const int limit = face.GetTextWidth("abc abc ") + 1;
  font.SplitText(L"abc abc abc \u00e9\u00e9", lines, limit);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"abc abc", L"abc \u00e9\u00e9"}));
  lines.clear();
  font.SplitText(L"", lines, 10);
  EXPECT_EQ(lines, std::vector<std::wstring>{L""});
}

TEST_F(TrueTypeObjectTest, BadFontFileIsLoggedAndMeasuresZero) {
  TKesObjRef object = db.NewTrueTypeFont("Nowhere", "/nonexistent/none.ttf", 21.0f);
  TLogCapture log;
  TCFont font(object, &manager);
  EXPECT_TRUE(log.Contains(kLogError, "Failed to create Freetype font 'Nowhere' (id: ")) << log.Dump();
  EXPECT_TRUE(log.Contains("with font file '/nonexistent/none.ttf'")) << log.Dump();
  int w = 3, h = 3;
  EXPECT_EQ(font.GetTextSize(L"abc", w, h), 0);
}

TEST_F(TrueTypeObjectTest, FieldChangesRebuildTheFace) {
  TKesObjRef object = db.NewTrueTypeFont("Sans", file, 21.0f);
  object.SetInt(TGameXML::FontLetterSpacing, 2, TWriteMode::kSilent);
  TCFont font(object, &manager);
  EXPECT_EQ(font.GetTrueTypeFont()->GetLetterSpacing(), 2);
  int w21 = 0, h = 0;
  font.GetTextSize(L"mmm", w21, h);
  object.SetFloat(TGameXML::FontSize, 42.0f, TWriteMode::kNotifyOnChange);  // notifies
  EXPECT_EQ(font.GetTrueTypeFont()->GetSize(), 42);
  EXPECT_EQ(font.GetTrueTypeFont()->GetLetterSpacing(), 2);
  int w42 = 0;
  font.GetTextSize(L"mmm", w42, h);
  EXPECT_GT(w42, w21 * 3 / 2);
}

// The font manager without a window: selecting fonts, measuring and wrapping through the current
// font, what every operation does while no font is current, and clearing the fonts.
#include "kscommon/FontManager.h"

#include <gtest/gtest.h>

#include "kscommon/CFont.h"
#include "tests/kscommon/FontTestSupport.h"

using fonttest::TFontDatabase;

namespace {

class FontManagerTest : public ::testing::Test {
 protected:
  TFontDatabase db;
  TFontManager manager;

  // Fonts whose letters are (index + 1) x 10 pixels wide.
  std::vector<TKesObjRef> MakeFonts(int count) {
    std::vector<TKesObjRef> objects;
    for (int i = 0; i < count; ++i)
      objects.push_back(db.NewBitmapFont("Font" + std::to_string(i), L"abcd", (i + 1) * 10, 20, 10));
    return objects;
  }
};

}  // namespace

TEST_F(FontManagerTest, SelectsByIndexWithWrapAround) {
  int index = 0;
  manager.SelectFontByIndex(index);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);  // no fonts

  manager.LoadFonts(MakeFonts(5));
  ASSERT_EQ(manager.GetFontCount(), 5);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);  // loading selects nothing
  struct Case {
    int in, out;
  } cases[] = {{-1, 4}, {-7, 4}, {7, 2}, {5, 0}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    index = c.in;
    manager.SelectFontByIndex(index);
    EXPECT_EQ(index, c.out) << c.in;
    EXPECT_EQ(manager.GetCurrentFont(), manager.GetFont(c.out)) << c.in;
  }
}

TEST_F(FontManagerTest, SelectsByObject) {
  const std::vector<TKesObjRef> objects = MakeFonts(3);
  manager.LoadFonts(objects);
  EXPECT_TRUE(manager.SelectFont(objects[1]));
  EXPECT_EQ(manager.GetCurrentFont(), manager.GetFont(1));
  EXPECT_EQ(manager.FindFont(objects[2]), manager.GetFont(2));
  TKesObjRef stranger = db.NewFont("Stranger");
  EXPECT_EQ(manager.FindFont(stranger), nullptr);
  EXPECT_FALSE(manager.SelectFont(stranger));
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);
}

// Clearing lets go of every font; what is loaded afterwards is all the manager holds.
TEST_F(FontManagerTest, ClearingLeavesOnlyWhatIsLoadedAfterwards) {
  const std::vector<TKesObjRef> old = MakeFonts(3);
  manager.LoadFonts(old);
  int index = 1;
  manager.SelectFontByIndex(index);
  ASSERT_NE(manager.GetCurrentFont(), nullptr);
  manager.ClearFonts();
  EXPECT_EQ(manager.GetFontCount(), 0);
  EXPECT_EQ(manager.GetCurrentFont(), nullptr);
  EXPECT_EQ(manager.FindFont(old[1]), nullptr);
  EXPECT_EQ(manager.GetLineHeight(), 0);

  const std::vector<TKesObjRef> fresh = MakeFonts(2);
  manager.LoadFonts(fresh);
  ASSERT_EQ(manager.GetFontCount(), 2);
  EXPECT_EQ(manager.GetFont(0)->GetObject(), fresh[0].GetObject());
  EXPECT_EQ(manager.FindFont(old[0]), nullptr);
  index = 0;
  manager.SelectFontByIndex(index);
  EXPECT_EQ(manager.GetCurrentFont(), manager.FindFont(fresh[0]));
}

TEST_F(FontManagerTest, NothingIsMeasuredOrDrawnWithoutACurrentFont) {
  manager.LoadFonts(MakeFonts(2));
  int w = 7, h = 7;
  manager.GetTextSize(L"abc", w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  w = h = 7;
  manager.GetTextLinesSize({L"abc", L"d"}, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(manager.GetLineHeight(), 0);
  std::vector<std::wstring> lines;
  manager.WrapText(L"ab cd", lines);
  EXPECT_TRUE(lines.empty());
  lines = {L"ab cd"};
  manager.WrapLines(lines, 10);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"ab cd"});
  manager.DrawText(L"abc", 0, 0, 0, 1.0f);  // nothing to draw with: no crash, no renderer touched
  TSignal request(kSignalDrawTextLines), reply;
  request.text = L"a\nb";
  manager.OnSignal(request, reply);
  EXPECT_EQ(reply.code, kSignalDrawTextLines);
  TSignal other(4113);
  manager.OnSignal(other, reply);
  EXPECT_EQ(reply.code, 0);
}

TEST_F(FontManagerTest, MeasuresAndWrapsWithTheCurrentFont) {
  std::vector<TKesObjRef> objects = MakeFonts(2);
  objects[0].SetInt(TGameXML::VerticalLetterSpacing, 3, TWriteMode::kSilent);
  objects[0].SetBool(TGameXML::FontAutoLineBreak, true, TWriteMode::kSilent);
  objects[0].SetInt(TGameXML::FontLineWidth, 55, TWriteMode::kSilent);
  manager.LoadFonts(objects);
  int index = 0;
  manager.SelectFontByIndex(index);
  int w = 0, h = 0;
  manager.GetTextLinesSize({L"ab", L"abcd", L"a"}, w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 3 * 20 + 2 * 3);
  EXPECT_EQ(manager.GetLineHeight(), 23);

  std::vector<std::wstring> lines;
  // Auto line break at 55: the second space reaches it, so the wrap takes the first.
  manager.WrapText(L"ab ab ab", lines);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"ab", L"ab ab"}));
  objects[0].SetBool(TGameXML::FontAutoLineBreak, false, TWriteMode::kSilent);
  lines.clear();
  manager.WrapText(L"ab ab ab", lines);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"ab ab ab"});

  // A short line, then one that wraps into three: four lines, the three in place of the long one.
  lines = {L"a", L"abcd abcd abcd", L"b"};
  manager.WrapLines(lines, 50);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"a", L"abcd", L"abcd", L"abcd", L"b"}));
}

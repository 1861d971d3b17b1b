// The script editor: Lua colouring through PCRE (scopes, sorting, merging, text that is not
// UTF-8), the line-number gutter, wheel scrolling, Ctrl+wheel zoom within its limits, the shared
// font loaded at construction, and what it draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/ScriptEditor.h"
#include "guilib/ScrollBar.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

using Log = std::vector<std::string>;
using Ranges = std::vector<ColourRange>;

// Small scope colours keep the expected ranges readable; each equals the value the theme returns
// for its scope.
enum : int32_t { kComment = 1, kString = 2, kNumber = 3, kControl = 4, kKeyword = 5, kOperator = 6 };

// A recording skin whose script theme gives each scope a small number as its colour.
struct ThemeSkin : RecordingSkin {
  using RecordingSkin::RecordingSkin;
  std::map<std::string, int> theme{{"comment", kComment},     {"string", kString},   {"constant.numeric", kNumber},
                                   {"keyword.control", kControl}, {"keyword", kKeyword}, {"keyword.operator", kOperator},
                                   {"background", 0x202020},  {"foreground", 0xEEEEEE}};
  // An unknown key gives 0, which the test of a theme without `comment` relies on.
  int GetScriptThemeColor(const std::string& key) override {
    auto it = theme.find(key);
    return it == theme.end() ? 0 : it->second;
  }
};

class ScriptEditorTest : public ::testing::Test {
 protected:
  // The fonts are installed before the editor is built, because constructing an editor reads the
  // script editor font.
  void SetUp() override {
    SetGuiFont(&font);
    SetScriptEditorFont(&font);
    auto recording = std::make_unique<ThemeSkin>(&skinLog);
    skin = recording.get();
    root.SetSkinManager(std::move(recording));
    root.SetCursorSystem(&cursors);
    root.SetSize(400, 300);
    editor = new ScriptEditor();
    editor->SetBounds(Rect(10, 20, 300, 100));
    root.AddChild(editor);
  }
  // Clears the global font pointers because the font they point to is a fixture member that dies
  // with the fixture.
  void TearDown() override {
    SetGuiFont(nullptr);
    SetScriptEditorFont(nullptr);
  }
  // Sends a wheel event inside the editor and requires that the editor handles it.
  void Wheel(int type, int delta, bool ctrl) {
    GuiEvent e = PointerEvent(type, 5, 5);
    e.wheelDelta = delta;
    e.ctrl = ctrl;
    EXPECT_TRUE(editor->HandleEvent(&e));
  }
  Ranges Highlighted(const std::string& text) {
    editor->SetText(text);
    return editor->GetHighlights();
  }

  // Declared before `root`, so the recording renderer is installed before any editor exists and is
  // destroyed after `root`; any buffer freed while `root` is torn down still reaches it.
  ScopedRecordingRenderer gpu;
  FakeFont font{&gpu.renderer};
  RecordingCursorSystem cursors;
  Log skinLog;
  ThemeSkin* skin = nullptr;
  BaseContainer root;
  ScriptEditor* editor = nullptr;
};

}  // namespace

// Each range is a half-open byte interval with a colour: in "x = 1 -- note" the comment runs from
// 6 to 13, the end of the text.
TEST_F(ScriptEditorTest, ColoursLuaByScope) {
  struct Case {
    std::string text;
    Ranges expected;
  } cases[] = {
      {"x = 1 -- note", {{2, 3, kOperator}, {4, 5, kNumber}, {6, 13, kComment}}},
      {"local t = {1, 2}", {{0, 5, kControl}, {8, 9, kOperator}, {11, 12, kNumber}, {14, 15, kNumber}}},
      {"x.nil y:true math.pi", {{13, 20, kKeyword}}},
      {"..", {{0, 2, kOperator}}},
      {"a..b", {}},
      {"...", {{0, 3, kKeyword}}},
      {" 0x1F", {{0, 5, kNumber}}},
      {"0x1F", {{0, 1, kNumber}}},
      {"a + 1", {{2, 3, kOperator}, {4, 5, kNumber}}},
      // A token that starts where the previous one ends keeps its colour.
      {"a+1", {{1, 2, kOperator}, {2, 3, kNumber}}},
      {"--a\nx=2", {{0, 3, kComment}, {5, 6, kOperator}, {6, 7, kNumber}}},
      {"s = \"a -- b\"", {{2, 3, kOperator}, {4, 12, kString}}},
      {"if a and not b then return end",
       {{0, 2, kControl}, {5, 8, kOperator}, {9, 12, kOperator}, {15, 19, kControl}, {20, 26, kControl},
        {27, 30, kControl}}},
      {"n = 1.5e-3 + .5", {{2, 3, kOperator}, {4, 10, kNumber}, {11, 12, kOperator}, {13, 15, kNumber}}},
      {"x ~= nil", {{2, 4, kOperator}, {5, 8, kKeyword}}},
      {"\xC3\xA9 = 1", {{3, 4, kOperator}, {5, 6, kNumber}}},
      {"", {}},
  };
  // Printing the text names the failing case, with escaped bytes included.
  for (const Case& c : cases) EXPECT_EQ(Highlighted(c.text), c.expected) << testing::PrintToString(c.text);
}

TEST_F(ScriptEditorTest, TextThatIsNotUtf8IsMatchedByteByByte) {
  // Matching goes on past a byte that is not UTF-8, and offsets still count bytes, so the 1 is
  // found at byte 6.
  EXPECT_EQ(Highlighted("x = \xFF 1"), (Ranges{{2, 3, kOperator}, {6, 7, kNumber}}));
  EXPECT_EQ(Highlighted("\xE2\x82 -- cut"), (Ranges{{3, 9, kComment}}));
  EXPECT_EQ(Highlighted("\"\xED\xA0\x80\""), (Ranges{{0, 5, kString}})) << "a surrogate is not UTF-8";
  // A theme without a key colours that scope black.
  skin->theme.erase("comment");
  // The missing key makes GetScriptThemeColor return 0, and the range carries that colour.
  EXPECT_EQ(Highlighted("-- x"), (Ranges{{0, 4, 0}}));
}

TEST_F(ScriptEditorTest, MatchesAreCollectedSortedAndMerged) {
  Ranges list;
  // The colour is the fourth argument, and each match appends one range with it.
  CollectMatches("(", "abc", list, 1, true);
  EXPECT_TRUE(list.empty()) << "a pattern that does not compile adds nothing";
  CollectMatches("x*", "axxb", list, 1, true);
  EXPECT_EQ(list, (Ranges{{0, 0, 1}, {1, 3, 1}, {3, 3, 1}})) << "empty matches still advance";
  list.clear();
  CollectMatches("b", "", list, 1, true);
  EXPECT_TRUE(list.empty());

  Ranges ranges{{4, 6, 1}, {0, 2, 2}, {0, 5, 3}, {5, 9, 4}, {9, 10, 5}, {12, 13, 6}};
  // After sorting by start, {0,5} ends up before {0,2}, which has the same start.
  std::stable_sort(ranges.begin(), ranges.end(), RangeLess);
  EXPECT_EQ(ranges, (Ranges{{0, 5, 3}, {0, 2, 2}, {4, 6, 1}, {5, 9, 4}, {9, 10, 5}, {12, 13, 6}}));
  // Here MergeRanges keeps the first range and drops any that begins before the end of the last
  // kept one: {0,2} and {4,6} start before 5 and go, while {5,9} starts exactly at 5 and stays, as
  // does {9,10}.
  MergeRanges(ranges);
  EXPECT_EQ(ranges, (Ranges{{0, 5, 3}, {5, 9, 4}, {9, 10, 5}, {12, 13, 6}}));
  Ranges empty;
  MergeRanges(empty);
  EXPECT_TRUE(empty.empty());
}

TEST_F(ScriptEditorTest, EditsColourTheTextAgain) {
  editor->SetText("x");
  editor->cursors[0] = TextCursor(1, 0, 0);
  GuiEvent typed = MakeGuiEvent(TextInput);
  typed.keyCode = '=';
  editor->HandleEvent(&typed);
  // Typing recolours at once: the = at byte 1 becomes an operator.
  EXPECT_EQ(editor->GetHighlights(), (Ranges{{1, 2, kOperator}}));
  GuiEvent back = MakeGuiEvent(KeyDown);
  back.keyCode = KeyCodeBackspace;
  editor->HandleEvent(&back);
  // Backspace removes the = and its highlight with it.
  EXPECT_TRUE(editor->GetHighlights().empty());
}

TEST_F(ScriptEditorTest, GutterHoldsOneDigitMoreThanTheLineCount) {
  auto lines = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "x\n";
    return text;
  };
  struct Case {
    int lines, gutter;
  } cases[] = {{0, 16}, {9, 16}, {10, 24}, {99, 24}, {100, 32}};
  for (const Case& c : cases) {
    editor->SetText(lines(c.lines));
    // With 8-pixel digits the gutter holds one digit more than the count has: 10 lines have two
    // digits, so 3 x 8 = 24, and 0 lines count as one digit, giving 16.
    EXPECT_EQ(editor->textLeft, c.gutter) << c.lines << " lines";
  }
}

TEST_F(ScriptEditorTest, WheelScrollsAndCtrlWheelZooms) {
  // A wheel step scrolls three lines of 16 pixels, and scrollTop grows negative going down.
  Wheel(WheelDown, -1, false);
  EXPECT_EQ(editor->scrollTop, -48) << "three lines of 16 pixels";
  Wheel(WheelDown, -2, false);
  // A delta of -2 scrolls six lines more: -48 - 96 = -144.
  EXPECT_EQ(editor->scrollTop, -144);
  Wheel(WheelUp, 5, false);
  EXPECT_EQ(editor->scrollTop, 0) << "never below the top";
  Wheel(WheelUp, 1, false);
  EXPECT_EQ(editor->scrollTop, 0);
  // Scrolling marks the root for repainting.
  EXPECT_TRUE(root.IsDirty());

  ASSERT_FALSE(ScriptEditor::FontFile().empty()) << "fontconfig names a monospace font";
  EXPECT_TRUE(std::filesystem::exists(ScriptEditor::FontFile()));
  font.loads.clear();
  // Ctrl with the wheel changes the font size by one per step and reloads the shared font at the
  // new size with its current colour, 16777215.
  Wheel(WheelUp, 1, true);
  EXPECT_EQ(editor->GetFontSize(), 17);
  EXPECT_EQ(font.loads, (Log{ScriptEditor::FontFile() + " 17 16777215"}));
  EXPECT_EQ(editor->scrollTop, 0) << "zooming does not scroll";
  for (int i = 0; i < 100; ++i) Wheel(WheelDown, -1, true);
  EXPECT_EQ(editor->GetFontSize(), ScriptEditor::kMinFontSize);
  EXPECT_EQ(font.loads.back(), ScriptEditor::FontFile() + " 6 16777215");
  // Going from 17 down to the smallest size, 6, takes eleven loads, which with the load at 17
  // makes 12; further steps at the smallest size load nothing.
  EXPECT_EQ(font.loads.size(), 12u) << "no load below the smallest size";
  for (int i = 0; i < 100; ++i) Wheel(WheelUp, 1, true);
  EXPECT_EQ(editor->GetFontSize(), ScriptEditor::kMaxFontSize);
}

TEST_F(ScriptEditorTest, LoadsTheSharedFontWhenNothingHasLoadedIt) {
  // The fixture's font reports itself loaded, so building the editor in SetUp loaded nothing.
  EXPECT_TRUE(font.loads.empty()) << "a loaded font is kept as it is";
  font.loaded = false;
  // With the font reported as unloaded, a new editor loads it at size 16.
  ScriptEditor second;
  EXPECT_EQ(font.loads, (Log{ScriptEditor::FontFile() + " 16 16777215"}));
  EXPECT_EQ(second.GetFont(), &font);
  EXPECT_EQ(second.GetFontSize(), 16);
}

TEST_F(ScriptEditorTest, PointerShapeAndScrollBarPage) {
  GuiEvent enter = MakeGuiEvent(MouseEnter);
  editor->HandleEvent(&enter);
  // Entering sets the I-beam pointer, and leaving clears the pointer kind.
  EXPECT_EQ(editor->cursorKind, kCursorIBeam);
  GuiEvent leave = MakeGuiEvent(MouseLeave);
  editor->HandleEvent(&leave);
  EXPECT_EQ(editor->cursorKind, kCursorNone);
  GuiEvent done = MakeGuiEvent(LayoutDone);
  editor->HandleEvent(&done);
  // After layout, the vertical bar's page equals the editor's height of 100.
  EXPECT_EQ(editor->GetVerticalScrollBar()->pageSize, 100);
  EXPECT_EQ(editor->GetChildren().size(), 2u) << "the two scroll bars";
  EXPECT_FALSE(editor->GetHorizontalScrollBar()->IsHorizontal() == false);
}

TEST_F(ScriptEditorTest, DrawsNumbersColouredLinesAndMarks) {
  PaintRecorder paint;
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "a" + std::to_string(i) + "\n";
  editor->SetText(text);
  // Ten lines need two digits plus one: 3 x 8 = 24.
  EXPECT_EQ(editor->textLeft, 24);
  editor->SetBounds(Rect(10, 20, 300, 200));
  editor->cursors[0] = TextCursor(0, 0, 0);
  font.placed.clear();
  root.Draw();
  ASSERT_GE(font.placed.size(), 20u);
  EXPECT_EQ(font.placed[0], "1 at 18,20 colour 11184810") << "one digit width right of the gutter's edge";
  EXPECT_EQ(font.placed[1], "a1\n at 34,20 colour 15658734 ranges@0");
  EXPECT_EQ(font.placed[16], "9 at 18,148 colour 11184810");
  EXPECT_EQ(font.placed[18], "10 at 10,164 colour 11184810") << "two digits at the editor's left edge";
  // The ranges offset is the byte where the line starts: nine lines of three bytes each give 27.
  EXPECT_EQ(font.placed[19], "a10\n at 34,164 colour 15658734 ranges@27");
  // The background in the theme colour fills the editor's full bounds before the border and the
  // cursor are painted.
  EXPECT_EQ(paint.calls[0], "fill 10,20 300x200 c=0x202020 a=1");
  EXPECT_EQ(paint.calls[1], "rect 10,20 300x200 c=0x111111 a=1");
  EXPECT_EQ(paint.calls[2], "rect 34,20 1x16 c=0xffff00ff a=1") << "the cursor";
  EXPECT_EQ(gpu.renderer.scissors.size(), 1u) << "clipped to the editor";

  // Scrolled by three lines: the first three are skipped, their numbers still count.
  font.placed.clear();
  paint.calls.clear();
  // One wheel step sets scrollTop to -48, three lines.
  Wheel(WheelDown, -1, false);
  GuiEvent dbl = PointerEvent(DoubleClick, 0, 0);
  editor->cursors[0] = TextCursor(1, 0, 0);
  editor->HandleEvent(&dbl);  // "a1" ... marks every "a1"
  // Each match of the word at the cursor is marked, and "a10" holds "a1" at byte 27, so it is
  // marked too.
  EXPECT_EQ(editor->marks, (Ranges{{0, 2, 0x00FF00}, {27, 29, 0x00FF00}}));
  root.Draw();
  EXPECT_EQ(font.placed[0], "3 at 18,4 colour 11184810") << "line 3 lies one line height above the top: still drawn";
  // The mark on line 1 lies above the top; the one on line 10 is drawn from the gutter's edge.
  EXPECT_EQ(paint.calls.back(), "fill 34,116 16x16 c=0x00ff00 a=0.6");
}

TEST_F(ScriptEditorTest, ZoomKeepsRoomForTheLineNumbers) {
  // A font whose digits are half as wide as its size.
  struct ZoomFont : FakeFont {
    using FakeFont::FakeFont;
    // Starts at the fixture's size of 16 and follows every Load.
    int size = 16;
    bool Load(const std::string& path, float newSize, int c) override {
      size = static_cast<int>(newSize);
      return FakeFont::Load(path, newSize, c);
    }
    int GetTextWidth(std::string_view text) override { return size / 2 * static_cast<int>(text.size()); }
  } zoomFont(&gpu.renderer);
  SetScriptEditorFont(&zoomFont);
  ScriptEditor zoomed;
  zoomed.SetText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  // At size 16 a digit is 8 wide, so ten lines give 3 x 8 = 24.
  EXPECT_EQ(zoomed.textLeft, 24);
  GuiEvent wheel = PointerEvent(WheelUp, 0, 0);
  wheel.ctrl = true;
  wheel.wheelDelta = 1;
  // Two Ctrl wheel steps raise the size from 16 to 18, and the gutter is measured again with the
  // new widths.
  zoomed.HandleEvent(&wheel);
  zoomed.HandleEvent(&wheel);
  EXPECT_EQ(zoomed.textLeft, 27) << "three digits of 9 pixels at size 18";
}

TEST_F(ScriptEditorTest, LongScriptsColourLikeTheirLines) {
  // Past a few hundred bytes the patterns are studied first: the ranges must not change.
  const std::string line = "local s = \"\xC3\xA9\" .. 0.5 -- n\n";
  const Ranges one = Highlighted(line);
  ASSERT_EQ(one.size(), 5u) << "local, =, the string, the number, the comment";
  std::string text;
  Ranges expected;
  // Each copy's ranges are those of the single line, shifted by the byte where the copy starts.
  for (uint32_t i = 0; i < 60; ++i) {
    const uint32_t at = static_cast<uint32_t>(text.size());
    text += line;
    for (const ColourRange& r : one) expected.emplace_back(r.start + at, r.end + at, r.colour);
  }
  EXPECT_EQ(Highlighted(text), expected);
  text[5] = '\xFF';  // no longer UTF-8: matched byte by byte, and the same ranges come out
  EXPECT_EQ(Highlighted(text), expected);
}

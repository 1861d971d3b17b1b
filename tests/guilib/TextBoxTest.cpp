// The text box: its line table, keyboard movement over UTF-8, the selection under Shift, removal,
// the clipboard shortcuts, typed text, mouse placement and double clicks with their marks, the
// drawing of lines, cursor and selection, offsets kept inside a text that got shorter, and a box
// whose cursor list was emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/TextBox.h"
#include "platform/Clipboard.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

using Log = std::vector<std::string>;
using Lines = std::vector<TextLine>;

// Fixture: a root container with a recording skin, a recording cursor system and a fake font
// installed as the GUI font, holding one text box at (10,20) sized 200x100.
class TextBoxTest : public ::testing::Test {
 protected:
  // The font is installed before any box is built, because the test of a fresh box expects
  // GetFont() to return this fake font.
  void SetUp() override {
    SetGuiFont(&font);
    // The old clipboard is kept so TearDown can put it back; the tests read and write the process
    // clipboard through GetProcessClipboard.
    previousClipboard = SetClipboard(&GetProcessClipboard());
    // The skin is moved into the root, and the raw pointer kept here lets tests set textOffset
    // while the root lives.
    auto recording = std::make_unique<RecordingSkin>(&skinLog);
    skin = recording.get();
    root.SetSkinManager(std::move(recording));
    root.SetCursorSystem(&cursors);
    root.SetSize(400, 300);
    box = new TextBox();
    // With the skin's text offset (4,2), this origin puts the first drawn line at 14,22 (10+4,
    // 20+2).
    box->SetBounds(Rect(10, 20, 200, 100));
    root.AddChild(box);
  }
  void TearDown() override {
    // The global font and clipboard are reset so no later test sees this fixture's font or
    // clipboard.
    SetGuiFont(nullptr);
    SetClipboard(previousClipboard);
  }

  // The key-down goes straight to the box, not through the root, and every key sent this way must
  // be reported as handled.
  void Key(int code, bool shift = false, bool ctrl = false) {
    GuiEvent e = MakeGuiEvent(KeyDown);
    e.keyCode = code;
    e.shift = shift;
    e.ctrl = ctrl;
    EXPECT_TRUE(box->HandleEvent(&e));
  }
  // keyCode carries the typed code unit; ctrl and alt let tests check which modifier pairs still
  // insert text.
  void Type(int unit, bool ctrl = false, bool alt = false) {
    GuiEvent e = MakeGuiEvent(TextInput);
    e.keyCode = unit;
    e.ctrl = ctrl;
    e.alt = alt;
    EXPECT_TRUE(box->HandleEvent(&e));
  }
  // The coordinates are relative to the box: the mouse test subtracts only the skin's text offset
  // (4,2), not the box's origin (10,20).
  void Mouse(int type, int px, int py, bool held = false) {
    GuiEvent e = PointerEvent(type, px, py);
    e.leftHeld = held;
    EXPECT_TRUE(box->HandleEvent(&e));
  }
  // SetText runs first because it clamps the cursors to the new text; the cursor is then replaced
  // by one at position with an empty 0,0 selection.
  void Place(const std::string& text, uint32_t position) {
    box->SetText(text);
    box->cursors[0] = TextCursor(position, 0, 0);
  }
  // The reference points into box->cursors and is invalidated when the last test swaps that vector
  // away.
  TextCursor& Cursor() { return box->cursors[0]; }
  // The cursor as "position [start,end]".
  std::string State() {
    const TextCursor& c = Cursor();
    return std::to_string(c.position) + " [" + std::to_string(c.selectionStart) + "," +
           std::to_string(c.selectionEnd) + "]";
  }
  static std::string Clipboard() {
    std::string text;
    GetProcessClipboard().GetText(text);
    return text;
  }

  // gpu is declared before font because font is built from &gpu.renderer, and members are built in
  // declaration order.
  ScopedRecordingRenderer gpu;
  FakeFont font{&gpu.renderer};
  RecordingCursorSystem cursors;
  Log skinLog;
  RecordingSkin* skin = nullptr;
  // Declared after skinLog and cursors, so root is destroyed before the log and cursor system that
  // its skin and cursor hooks point to.
  BaseContainer root;
  TextBox* box = nullptr;
  TClipboard* previousClipboard = nullptr;
};

}  // namespace

TEST_F(TextBoxTest, StartsEmptyWithOneCursorAndOneEmptyLine) {
  TextBox fresh;
  EXPECT_TRUE(fresh.IsEmpty());
  ASSERT_EQ(fresh.cursors.size(), 1u);
  // A line entry is {start, length}; a fresh box holds one empty line, while SetText("") further
  // down leaves none.
  EXPECT_EQ(fresh.lines, (Lines{{0, 0}}));
  EXPECT_EQ(fresh.minWidth, 200.0f);
  EXPECT_EQ(fresh.minHeight, 35.0f);
  EXPECT_EQ(fresh.maxHeight, 35.0f);
  EXPECT_EQ(fresh.maxWidth, kNoMaximum);
  EXPECT_EQ(fresh.GetFont(), &font);
}

TEST_F(TextBoxTest, BuildsTheLineTable) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {{"ab\ncd", {{0, 3}, {3, 2}}},
               {"ab\n", {{0, 3}}},
               {"", {}},
               {"\n\n", {{0, 1}, {1, 1}}},
               {std::string("a\0b", 3), {{0, 2}, {2, 1}}}};
  // The newline belongs to its line ("ab\ncd" gives {0,3} then {3,2}), a trailing newline opens no
  // empty line, and a zero byte ends a line as a newline does.
  for (const Case& c : cases) {
    box->SetText(c.text);
    EXPECT_EQ(box->lines, c.lines) << testing::PrintToString(c.text);
  }
  box->SetText("ab\ncd");
  struct Pos {
    unsigned position, line;
  } positions[] = {{0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {99, 1}};
  for (const Pos& p : positions) EXPECT_EQ(box->LineOfPosition(p.position), p.line) << p.position;
  box->SetText("");
  EXPECT_EQ(box->LineOfPosition(3), 0u);
}

TEST_F(TextBoxTest, MovesByUtf8SequencesLinesAndWords) {
  Place("ab\ncd", 1);
  Key(KeyCodeEnd);
  EXPECT_EQ(Cursor().position, 3u) << "End goes past the closing newline";
  Place("ab\ncd", 4);
  Key(KeyCodeHome);
  EXPECT_EQ(Cursor().position, 3u);
  Place("abc\nx", 2);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 4u) << "in front of x: the last line's length less one";
  Key(KeyCodeUp);
  EXPECT_EQ(Cursor().position, 2u) << "the remembered column";

  Place("x\xC3\xA9y\xE2\x82\xAC", 3);
  Key(KeyCodeLeft);
  EXPECT_EQ(Cursor().position, 1u) << "back over a two-byte character";
  Place("x\xC3\xA9y\xE2\x82\xAC", 4);
  Key(KeyCodeRight);
  EXPECT_EQ(Cursor().position, 7u) << "over a three-byte character";
  Key(KeyCodeRight);
  EXPECT_EQ(Cursor().position, 7u) << "at the end";
  Place("abc", 0);
  Key(KeyCodeLeft);
  EXPECT_EQ(Cursor().position, 0u);

  // Ctrl+Left from 9 stops at 8, the start of "baz", then at 4; Ctrl+Right from 4 stops at 7, the
  // end of "bar", then at 11.
  Place("foo bar baz", 9);
  Key(KeyCodeLeft, false, true);
  EXPECT_EQ(Cursor().position, 8u);
  Key(KeyCodeLeft, false, true);
  EXPECT_EQ(Cursor().position, 4u) << "Ctrl+Left passes the spaces in front";
  Key(KeyCodeRight, false, true);
  EXPECT_EQ(Cursor().position, 7u);
  Key(KeyCodeRight, false, true);
  EXPECT_EQ(Cursor().position, 11u) << "the spaces, then the next word";
  EXPECT_TRUE(root.IsDirty());
}

TEST_F(TextBoxTest, VerticalMovementKeepsToCharacterStarts) {
  // Column 3 of the first line, then a last line without newline ending in a two-byte character.
  Place("abcd\nx\xC3\xA9", 3);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 6u) << "the start of the last character, not inside it";
  Place("abcd\nx\xE2\x82\xAC", 4);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 6u);
  // Columns are counted in characters, not bytes.
  Place("\xC3\xA9\xC3\xA9x\nabcd", 4);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 8u);
  Key(KeyCodeUp);
  EXPECT_EQ(Cursor().position, 4u);
  // Up on the first line and Down on the last do nothing.
  Place("ab\ncd", 1);
  Key(KeyCodeUp);
  EXPECT_EQ(Cursor().position, 1u);
  Place("ab\ncd", 4);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 4u);
  // Left, Right and a press forget the column.
  Place("abcdef\nab\nabcdef", 5);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 9u);
  Key(KeyCodeDown);
  EXPECT_EQ(Cursor().position, 15u) << "the column 5 is remembered";
  Key(KeyCodeLeft);
  Key(KeyCodeUp);
  EXPECT_EQ(Cursor().position, 9u);
  EXPECT_EQ(Cursor().column, 4u) << "counted anew from where Left left the cursor";
}

TEST_F(TextBoxTest, ShiftExtendsTheSelectionFromItsAnchor) {
  Place("abcdefgh", 2);
  Key(KeyCodeRight, true);
  Key(KeyCodeRight, true);
  Key(KeyCodeRight, true);
  EXPECT_EQ(State(), "5 [2,5]");
  Key(KeyCodeLeft, true);
  EXPECT_EQ(State(), "4 [2,4]");
  Key(KeyCodeHome, true);
  EXPECT_EQ(State(), "0 [2,0]") << "the cursor was at the end: that end moves";
  Key(KeyCodeRight, true);
  EXPECT_EQ(State(), "1 [1,2]") << "the cursor at the start: the start moves";
  Key(KeyCodeRight);
  EXPECT_EQ(State(), "2 [0,0]") << "without Shift the selection collapses";

  Place("abcdefgh", 5);
  Key(KeyCodeLeft, true);
  // Shift+Left from 5 leaves the anchor 5 as selectionStart and the new end 4 as selectionEnd.
  EXPECT_EQ(State(), "4 [5,4]") << "an unordered pair";
  Key(KeyCodeC, false, true);
  EXPECT_EQ(Clipboard(), "e") << "copied as 4..5";
  // Shift at an edge changes nothing.
  Place("ab", 2);
  Key(KeyCodeRight, true);
  EXPECT_EQ(State(), "2 [0,0]");
}

TEST_F(TextBoxTest, BackspaceAndDeleteRemoveCharactersOrTheSelection) {
  std::vector<int> heard;
  // Each change listener receives a value; every removal here reports 0.
  box->changeListeners.push_back([&](int32_t v) { heard.push_back(v); });
  Place("a\xC3\xA9z", 3);
  Key(KeyCodeBackspace);
  EXPECT_EQ(box->GetText(), "az");
  EXPECT_EQ(State(), "1 [1,1]");
  Place("a\xE2\x82\xAC" "z", 1);
  Key(KeyCodeDelete);
  EXPECT_EQ(box->GetText(), "az");
  EXPECT_EQ(box->lines, (Lines{{0, 2}}));
  EXPECT_EQ(heard, (std::vector<int>{0, 0}));

  // The selection [5,1] is reversed; Backspace removes bytes 1..5 and leaves the cursor and an
  // empty selection at 1.
  Place("abcdef", 4);
  Cursor().selectionStart = 5;
  Cursor().selectionEnd = 1;
  Key(KeyCodeBackspace);
  EXPECT_EQ(box->GetText(), "af");
  EXPECT_EQ(State(), "1 [1,1]");

  // At the edges nothing happens, even with a selection.
  Place("abcdef", 0);
  Cursor().selectionStart = 1;
  Cursor().selectionEnd = 3;
  Key(KeyCodeBackspace);
  EXPECT_EQ(box->GetText(), "abcdef");
  Place("abcdef", 6);
  Cursor().selectionStart = 1;
  Cursor().selectionEnd = 3;
  Key(KeyCodeDelete);
  EXPECT_EQ(box->GetText(), "abcdef");
  // Only the three real removals above notified the listener; the two edge presses did not.
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(TextBoxTest, ClipboardShortcuts) {
  std::vector<int> heard;
  box->changeListeners.push_back([&](int32_t v) { heard.push_back(v); });
  Place("hello world", 0);
  // Ctrl+A selects 0..11 and puts the cursor at the end.
  Key(KeyCodeA, false, true);
  EXPECT_EQ(State(), "11 [0,11]");
  Key(KeyCodeC, false, true);
  EXPECT_EQ(Clipboard(), "hello world");

  GetProcessClipboard().SetText("XY");
  Place("abc", 1);
  Key(KeyCodeV, false, true);
  EXPECT_EQ(box->GetText(), "aXYbc");
  EXPECT_EQ(Cursor().position, 1u) << "the cursor stays in front of the pasted text";
  Type('q');
  EXPECT_EQ(box->GetText(), "aqXYbc") << "typed text goes before the pasted text";
  // The paste and the typed 'q' together notified the listener once.
  EXPECT_EQ(heard, (std::vector<int>{0}));

  Place("abcdef", 4);
  Cursor().selectionStart = 4;
  Cursor().selectionEnd = 2;
  // Cut with the reversed pair [4,2] copies bytes 2..4 and removes them, leaving the cursor at 2.
  Key(KeyCodeX, false, true);
  EXPECT_EQ(Clipboard(), "cd");
  EXPECT_EQ(box->GetText(), "abef");
  EXPECT_EQ(State(), "2 [2,2]");
  EXPECT_EQ(heard, (std::vector<int>{0, 0}));

  // An empty clipboard pastes nothing.
  GetProcessClipboard().Clear();
  Key(KeyCodeV, false, true);
  EXPECT_EQ(box->GetText(), "abef");
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(TextBoxTest, TypedText) {
  Place("ab", 1);
  // Code 13 is stored as a newline, and the line table is rebuilt to {0,2} {2,1}.
  Type(13);
  EXPECT_EQ(box->GetText(), "a\nb") << "Enter inserts a newline";
  EXPECT_EQ(box->lines, (Lines{{0, 2}, {2, 1}}));
  EXPECT_EQ(Cursor().position, 2u);
  // Code 0xE9 is stored as two UTF-8 bytes, so the cursor moves from 2 to 4.
  Type(0xE9);
  EXPECT_EQ(box->GetText(), "a\n\xC3\xA9" "b");
  EXPECT_EQ(Cursor().position, 4u);
  for (int ignored : {8, 9, 27, 0xD800, 0xDC00}) Type(ignored);
  Type('z', true, false);
  EXPECT_EQ(box->GetText(), "a\n\xC3\xA9" "b") << "tab, escape, backspace, lone surrogates and Ctrl insert nothing";
  Type('@', true, true);
  EXPECT_EQ(box->GetText(), "a\n\xC3\xA9@b") << "AltGr (Ctrl with Alt) types";
  // A key up is ignored.
  GuiEvent up = MakeGuiEvent(KeyUp);
  up.keyCode = KeyCodeBackspace;
  // Sent straight to the box; its return value is not checked.
  box->HandleEvent(&up);
  EXPECT_EQ(box->GetText(), "a\n\xC3\xA9@b");
}

TEST_F(TextBoxTest, MousePlacesAndSelects) {
  box->SetText("abcdef\nxyz");
  // With 8 pixels per character and 16 per line, the box-relative point (24,22) maps to x 20 and y
  // 20, which is row 1 (start 7), character 2, position 9.
  skin->textOffset = Rect(4, 2, 0, 0);
  Mouse(LeftDown, 4 + 20, 2 + 20);
  EXPECT_EQ(State(), "9 [9,9]") << "second row (line height 16), third character (8 pixels each)";
  EXPECT_EQ(root.GetFocused(), box);
  // At x 100 (character 12), row 0 ("abcdef\n", 7 bytes) ends first, so the held move stops at 7
  // and keeps the anchor 9.
  Mouse(MouseMove, 4 + 100, 2 + 3, true);
  EXPECT_EQ(State(), "7 [9,7]") << "past the first row's end: the next line's first byte";
  Mouse(MouseMove, 0, 0, false);
  EXPECT_EQ(State(), "7 [9,7]") << "moves without a held button do nothing";
  Mouse(LeftDown, -50, 500);
  EXPECT_EQ(State(), "7 [7,7]") << "left of the last row";

  box->SetText("x\xC3\xA9y");
  // x 10 falls in character 1, the two-byte character, so its first byte, position 1, is taken.
  Mouse(LeftDown, 4 + 10, 2);
  EXPECT_EQ(Cursor().position, 1u) << "inside the wide character: its first byte";
}

TEST_F(TextBoxTest, DoubleClickSelectsTheWordAndMarksItsOccurrences) {
  Place("foo bar rebar", 5);
  GuiEvent dbl = PointerEvent(DoubleClick, 0, 0);
  box->HandleEvent(&dbl);
  EXPECT_EQ(State(), "7 [4,7]");
  // The word "bar" is selected as 4..7, and every occurrence is marked, including the one inside
  // "rebar" at 10..13.
  EXPECT_EQ(box->marks, (std::vector<ColourRange>{{4, 7, 0x00FF00}, {10, 13, 0x00FF00}}));
  Place("foo bar rebar", 4);
  box->HandleEvent(&dbl);
  EXPECT_EQ(State(), "7 [3,7]") << "the space right in front is taken in";
  // With " bar" selected, only the occurrence at 3..7 matches.
  EXPECT_EQ(box->marks, (std::vector<ColourRange>{{3, 7, 0x00FF00}}));
  box->MarkOccurrences("aa");
  box->SetText("aaaa");
  box->MarkOccurrences("aa");
  // "aa" occurs at 0, 1 and 2 in "aaaa".
  EXPECT_EQ(box->marks.size(), 3u) << "overlapping occurrences";
  box->MarkOccurrences("");
  EXPECT_TRUE(box->marks.empty());
}

TEST_F(TextBoxTest, DrawsFrameLinesCursorAndSelection) {
  PaintRecorder paint;
  skin->textOffset = Rect(4, 2, 0, 0);
  box->SetText("ab\ncde\nf");
  box->cursors[0] = TextCursor(4, 1, 5);
  skinLog.clear();
  font.placed.clear();
  root.Draw();
  EXPECT_EQ(skinLog, (Log{"control 10 state 1 variant 0 at 10,20 200x100"}));
  EXPECT_EQ(font.placed, (Log{"ab\n at 14,22 colour 16777215", "cde\n at 14,38 colour 16777215",
                              "f at 14,54 colour 16777215"}));
  EXPECT_EQ(paint.calls, (Log{"rect 22,38 1x16 c=0xffff00ff a=1", "fill 22,22 16x16 c=0xff0000ff a=0.6",
                              "fill 14,38 16x16 c=0xff0000ff a=0.6"}));
  // There is one cached geometry entry for each of the three lines.
  EXPECT_EQ(box->lineCache.size(), 3u);
  // The lines' geometry is kept and rebuilt only after a change.
  font.drawn.clear();
  root.Draw();
  EXPECT_EQ(font.drawn, (Log{"cached 18", "cached 24", "cached 6"}));
  Key(KeyCodeEnd);
  font.drawn.clear();
  root.Draw();
  EXPECT_EQ(font.drawn[0], "cached 18") << "moving the cursor keeps the geometry";
  Type('!');
  font.drawn.clear();
  root.Draw();
  EXPECT_EQ(font.drawn[0], "built ab\n");
}

// SetText clamps the cursor position 25 and the selection [30,12] to the new size 2.
TEST_F(TextBoxTest, OffsetsStayInsideAShorterText) {
  PaintRecorder paint;
  Place("a long line of text\nand another", 25);
  Cursor().selectionStart = 30;
  Cursor().selectionEnd = 12;
  box->SetText("ab");
  EXPECT_EQ(State(), "2 [2,2]");
  root.Draw();
  Type('c');
  EXPECT_EQ(box->GetText(), "abc");

  // Shift+Backspace leaves the anchor behind the new end; every later step stays inside.
  Place("abcdef", 6);
  Key(KeyCodeBackspace, true);
  EXPECT_EQ(box->GetText(), "abcde");
  Key(KeyCodeBackspace, true);
  Key(KeyCodeDelete, true);
  Key(KeyCodeC, false, true);
  Key(KeyCodeX, false, true);
  root.Draw();
  Type('z');
  // After the shifted removals, copy, cut, draw and typing, the cursor must still be within the
  // text.
  EXPECT_LE(Cursor().position, box->GetText().size());

  // A position inside a multi-byte character moves to its start.
  box->SetText("x\xE2\x82\xAC");
  // Byte 3 lies inside the three-byte sequence that starts at 1, so Right first moves back to 1
  // and then steps over the sequence to 4.
  Cursor() = TextCursor(3, 2, 9);
  Key(KeyCodeRight);
  EXPECT_EQ(Cursor().position, 4u) << "from the euro sign's start, over it";

  box->SetText("some text\nmore");
  Cursor() = TextCursor(12, 3, 14);
  box->Clear();
  // Unlike a fresh box, Clear leaves no line entries, and the cursor goes back to 0 with an empty
  // selection.
  EXPECT_TRUE(box->lines.empty());
  EXPECT_EQ(State(), "0 [0,0]");
  root.Draw();
  // Each shifted key on the empty text must still be handled (Key expects true), and a paste
  // afterwards must still insert.
  for (int code : {KeyCodeBackspace, KeyCodeDelete, KeyCodeEnd, KeyCodeHome, KeyCodeUp, KeyCodeDown, KeyCodeLeft,
                   KeyCodeRight})
    Key(code, true);
  GetProcessClipboard().SetText("p");
  Key(KeyCodeV, false, true);
  EXPECT_EQ(box->GetText(), "p");
}

TEST_F(TextBoxTest, EditsAgainAfterItsCursorListWasEmptied) {
  // A box whose cursors were all taken away (the list is public) gets its first cursor back
  // before it handles an event; the list's storage is released so a stale write would be caught.
  Place("ab", 2);
  // Swapping with an empty temporary empties the list and releases its storage.
  std::vector<TextCursor>().swap(box->cursors);
  Type('x');
  ASSERT_EQ(box->cursors.size(), 1u);
  // The new cursor starts at 0, so 'x' goes in front and the cursor moves to 1.
  EXPECT_EQ(box->GetText(), "xab") << "the new cursor starts at the text's start";
  EXPECT_EQ(State(), "1 [0,0]");

  std::vector<TextCursor>().swap(box->cursors);
  // End goes to 3, the size of "xab".
  Key(KeyCodeEnd);
  ASSERT_EQ(box->cursors.size(), 1u);
  EXPECT_EQ(Cursor().position, 3u);

  std::vector<TextCursor>().swap(box->cursors);
  Mouse(LeftDown, 0, 0);
  ASSERT_EQ(box->cursors.size(), 1u);
  // A draw after the mouse press must work with the cursor that was restored.
  root.Draw();
}

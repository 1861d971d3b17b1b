// The UTF-8 steps of the text box: sequence lengths forwards and backwards, character and byte
// counts, sequence starts, the word boundaries of Ctrl+Left/Right and double clicks, the UTF-8
// check of the script editor and the rectangle search.
#include <gtest/gtest.h>

#include <string>

#include "guilib/Utf8Steps.h"

TEST(Utf8Steps, SequenceLengthFollowsTheLeadByte) {
  struct Case {
    uint8_t byte;
    int expected;
  } cases[] = {{0x41, 1}, {0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1}, {0xC1, 1}, {0xC2, 2}, {0xC3, 2},
               {0xDF, 2}, {0xE0, 3}, {0xE2, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xF8, 1}, {0xFF, 1}};
  for (const Case& c : cases) EXPECT_EQ(Utf8SequenceLength(c.byte), c.expected) << std::hex << int(c.byte);
  const char text[] = "\xE2\x82\xAC";
  EXPECT_EQ(Utf8SequenceLength(text), 3);
}

TEST(Utf8Steps, PreviousLengthTrustsLeadBytesOnly) {
  const std::string xe = "x\xC3\xA9";
  EXPECT_EQ(Utf8PreviousLength(xe, 3), 2);
  EXPECT_EQ(Utf8PreviousLength(xe, 1), 1);
  EXPECT_EQ(Utf8PreviousLength(xe, 0), 1);
  for (unsigned p = 0; p <= 3; ++p) EXPECT_EQ(Utf8PreviousLength("abc", p), 1) << p;
  EXPECT_EQ(Utf8PreviousLength("a\xE2\x82\xAC", 4), 3);
  EXPECT_EQ(Utf8PreviousLength("\xF0\x9F\x98\x80", 4), 4);
  // Past the end nothing is read.
  EXPECT_EQ(Utf8PreviousLength("\xC3\xA9", 9), 1);
}

TEST(Utf8Steps, CountsCharactersAndBytes) {
  const std::string text = "\xC3\xA9" "a";
  EXPECT_EQ(Utf8CountChars(text, 0, 3), 2);
  EXPECT_EQ(Utf8CountChars(text, 0, 0), 0);
  EXPECT_EQ(Utf8CharsToBytes(text, 0, 2), 3u);
  EXPECT_EQ(Utf8CharsToBytes(text, 0, 5), 3u) << "stops at the end";
  EXPECT_EQ(Utf8CharsToBytes(text, 2, 1), 1u);
  EXPECT_EQ(Utf8CharsToBytes(std::string("ab\0cd", 5), 0, 4), 2u) << "stops at a zero byte";
  EXPECT_EQ(Utf8CharsToBytes("a\nb", 0, 3), 3u) << "goes on over a newline";
  // An end inside a sequence still ends the count (after that sequence).
  EXPECT_EQ(Utf8CountChars(text, 0, 1), 1);
  // A cut-off lead byte at the end steps past the end without reading there.
  EXPECT_EQ(Utf8CountChars("a\xE2", 0, 2), 2);
}

TEST(Utf8Steps, SequenceStartMovesBackOntoTheLeadByte) {
  const std::string text = "a\xE2\x82\xAC" "b\x80";
  struct Case {
    unsigned position, expected;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {6, 6}, {7, 6}, {100, 6}};
  for (const Case& c : cases) EXPECT_EQ(Utf8SequenceStart(text, c.position), c.expected) << c.position;
  // A continuation byte behind a lead byte that does not reach it is a character of its own.
  EXPECT_EQ(Utf8SequenceStart("\xC3\xA9\x80", 2), 2u);
}

TEST(Utf8Steps, WordBoundaries) {
  const std::string fooBar = "foo bar";
  EXPECT_EQ(PreviousWordBoundary(fooBar, 6, false), 4u);
  EXPECT_EQ(PreviousWordBoundary(fooBar, 4, false), 3u) << "the separator right in front is taken in";
  EXPECT_EQ(PreviousWordBoundary(fooBar, 3, false), 0u);
  EXPECT_EQ(PreviousWordBoundary(fooBar, 4, true), 0u);
  EXPECT_EQ(PreviousWordBoundary(fooBar, 0, true), 0u);
  EXPECT_EQ(NextWordBoundary(fooBar, 1, false), 3u);
  EXPECT_EQ(NextWordBoundary(fooBar, 3, false), 4u);
  EXPECT_EQ(NextWordBoundary(fooBar, 3, true), 7u);
  EXPECT_EQ(NextWordBoundary(fooBar, 7, true), 7u);

  EXPECT_EQ(PreviousWordBoundary("a.b", 3, false), 2u);
  EXPECT_EQ(NextWordBoundary("a.b", 0, false), 1u);
  EXPECT_EQ(NextWordBoundary("a.b", 1, false), 2u);

  // Only spaces in front: 0, nothing before the text is read.
  EXPECT_EQ(PreviousWordBoundary("   x", 3, true), 0u);
  // Every separator ends a word; multi-byte characters belong to words.
  EXPECT_EQ(NextWordBoundary("ab[c", 0, false), 2u);
  EXPECT_EQ(NextWordBoundary("ab]c", 0, false), 2u);
  EXPECT_EQ(NextWordBoundary("ab,c", 0, false), 2u);
  EXPECT_EQ(NextWordBoundary("ab\tc", 0, false), 2u);
  EXPECT_EQ(NextWordBoundary("ab\nc", 0, false), 2u);
  EXPECT_EQ(NextWordBoundary("\xC3\xA9t\xC3\xA9 x", 0, false), 5u);
  EXPECT_EQ(PreviousWordBoundary("x \xC3\xA9t\xC3\xA9", 7, false), 2u);
  // An embedded zero byte counts as the end; positions past the end stay inside.
  EXPECT_EQ(NextWordBoundary(std::string("ab\0cd", 5), 0, false), 2u);
  EXPECT_EQ(NextWordBoundary("ab", 9, false), 2u);
  EXPECT_EQ(PreviousWordBoundary("ab cd", 50, false), 3u);
}

TEST(Utf8Steps, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {{"", true},
               {"plain", true},
               {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
               {"\xF4\x8F\xBF\xBF", true},
               {"\x80", false},
               {"\xC3", false},
               {"a\xE2\x82", false},
               {"\xC0\xAF", false},
               {"\xE0\x80\xAF", false},
               {"\xED\xA0\x80", false},
               {"\xF4\x90\x80\x80", false},
               {"\xF8\x88\x80\x80\x80", false},
               {"\xC3\x41", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8Steps, FindRectAtTakesTheFirstHitWithEdgesInside) {
  EXPECT_EQ(FindRectAt({}, 0, 0), 0u);
  const std::vector<Rect> rects{Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)};
  EXPECT_EQ(FindRectAt(rects, 10, 10), 0u) << "right and bottom edges are inside";
  EXPECT_EQ(FindRectAt(rects, 12, 15), 1u);
  EXPECT_EQ(FindRectAt(rects, 16, 5), 2u);
}

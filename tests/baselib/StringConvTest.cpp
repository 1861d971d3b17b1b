#include "baselib/StringConv.h"

#include <gtest/gtest.h>

TEST(StringConv, Utf8RoundTripsAndMalformedInput) {
  const std::wstring text = L"a\u00e4\u20ac\U0001F600";
  const std::string utf8 = ToUtf8(text);
  EXPECT_EQ(utf8, "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(FromUtf8(utf8), text);
  EXPECT_EQ(FromUtf8("a\xff" "b"), std::wstring(L"a\ufffd" L"b"));
  EXPECT_EQ(FromUtf8("\xc3"), std::wstring(L"\ufffd"));        // cut sequence
  EXPECT_EQ(FromUtf8("\xc0\xaf"), std::wstring(L"\ufffd\ufffd"));  // overlong
  EXPECT_FALSE(FromUtf8Strict("a\xff").has_value());
  EXPECT_EQ(FromUtf8Strict("ok").value(), L"ok");
}

TEST(StringConv, Utf16UsesSurrogatePairs) {
  const std::u16string u16 = ToUtf16(L"A\U0001F600");
  ASSERT_EQ(u16.size(), 3u);
  EXPECT_EQ(u16[1], 0xD83D);
  EXPECT_EQ(u16[2], 0xDE00);
  EXPECT_EQ(FromUtf16(u16), L"A\U0001F600");
  EXPECT_EQ(FromUtf16(u"\xDC00"), std::wstring(L"\ufffd"));
}

TEST(StringConv, WholeTextNumbers) {
  EXPECT_EQ(ParseInt64("-42").value(), -42);
  EXPECT_EQ(ParseInt64("+7").value(), 7);
  EXPECT_FALSE(ParseInt64("1.5").has_value());
  EXPECT_FALSE(ParseInt64("").has_value());
  EXPECT_FALSE(ParseInt64("99999999999999999999").has_value());
  EXPECT_EQ(ParseDouble("1e3").value(), 1000.0);
  EXPECT_FALSE(ParseDouble("1.5x").has_value());
}

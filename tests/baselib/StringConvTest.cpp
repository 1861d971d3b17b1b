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

// Byte strings that are not all UTF-8 (file names) come back byte for byte; valid UTF-8 reads as
// FromUtf8 reads it, and ToUtf8 shows a kept byte as U+FFFD.
TEST(StringConv, BytesRoundTripThroughWideText) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  } cases[] = {
      {"plain", L"plain"},
      {"w\xc3\xb6rld \xc3\x9f", L"w\u00f6rld \u00df"},
      {"\xe4\xb8\x96\xe7\x95\x8c", L"\u4e16\u754c"},
      {"\xf0\x9f\x98\x80", L"\U0001F600"},
      {"w\xe4rld", L"w\xdce4rld"},                        // Latin-1
      {"\xc3", L"\xdcc3"},                                // cut sequence
      {"\xc3(", L"\xdcc3("},                              // a lead byte without its continuation
      {"\xc0\xaf", L"\xdcc0\xdcaf"},                      // overlong
      {"\xed\xb2\x80", L"\xdced\xdcb2\xdc80"},            // an encoded surrogate
      {"\x80\xbf\xf8\xff", L"\xdc80\xdcbf\xdcf8\xdcff"},  // stray continuation and never-valid bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBytes(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(EncodeBytes(c.wide), c.bytes) << c.bytes;
  }
  // Every single byte and every pair of bytes comes back as it was.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(EncodeBytes(DecodeBytes(bytes)), bytes) << a << " " << b;
    }
  }
  EXPECT_EQ(ToUtf8(DecodeBytes("w\xe4rld")), "w\xef\xbf\xbdrld");
  // Other lone surrogates are no kept bytes: they encode as U+FFFD.
  EXPECT_EQ(EncodeBytes(L"\xd800\xdc7f"), "\xef\xbf\xbd\xef\xbf\xbd");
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

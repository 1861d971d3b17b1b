/*
 * Tests TTimer against a fake nanosecond counter and against the real clock, then the helpers in
 * Utilities. The helpers cover big-endian reads, hex colour and size parsing, UTF-8 and UTF-16
 * conversion, the largest free memory block and loose number parsing. TFakeClock installs
 * FakeCounter through PlatformSetCounterForTesting and removes it in its destructor. Timers made
 * while it lives read g_fakeNanos, and the tests move time only by changing that global.
 */
#include "baselib/Utilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/Timer.h"
#include "platform/Clock.h"

namespace {

// The value is in nanoseconds while timers report milliseconds, so 1 ms here is 1,000,000.
int64_t g_fakeNanos = 0;
int64_t FakeCounter() { return g_fakeNanos; }

struct TFakeClock {
  TFakeClock() {
    // Starting at 5 s puts a new timer at 5000 ms; after 1500 ms, Start returns 6500.
    g_fakeNanos = 5'000'000'000LL;
    PlatformSetCounterForTesting(&FakeCounter);
  }
  // The counter is unregistered with nullptr when the fake clock leaves scope.
  ~TFakeClock() { PlatformSetCounterForTesting(nullptr); }
  void AdvanceMs(int64_t ms) { g_fakeNanos += ms * 1'000'000; }
};

}  // namespace

TEST(Timer, ElapsedOnAnInjectedClock) {
  TFakeClock clock;
  TTimer t;
  EXPECT_EQ(t.GetElapsed(), 0);
  clock.AdvanceMs(1500);
  EXPECT_EQ(t.GetElapsed(), 1500);
  // A negative amount moves the start earlier, so the elapsed time grows from 1500 to 1700.
  t.AddToStart(-200);
  EXPECT_EQ(t.GetElapsed(), 1700);
  const int64_t now = t.Start();
  EXPECT_EQ(now, 6500);
  EXPECT_EQ(t.GetElapsed(), 0);
  TTimer copy = t;  // copied by value
  clock.AdvanceMs(10);
  // The copy carries the restarted start, so it sees only the 10 ms added since.
  EXPECT_EQ(copy.GetElapsed(), 10);
}

TEST(Timer, ElapsedWrapsOnTheLowThirtyTwoBits) {
  TFakeClock clock;
  // The start lies 5 ms below the 32-bit millisecond limit. Ten ms later the low 32 bits of now
  // are 4, below the start, yet the elapsed time still comes out as 10.
  g_fakeNanos = (static_cast<int64_t>(UINT32_MAX) - 5) * 1'000'000LL;
  TTimer t;
  clock.AdvanceMs(10);  // the low 32 bits of "now" wrapped
  EXPECT_EQ(t.GetElapsed(), 10);
}

TEST(Timer, RealClockMoves) {
  TTimer t;
  TTimer::Sleep(20);
  // 19 rather than 20 allows for a millisecond of rounding on the real clock.
  EXPECT_GE(t.GetElapsed(), 19);
}

TEST(Utilities, ReadUInt32BE) {
  const uint8_t a[4] = {0, 0, 1, 2};
  const uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFE};
  // Big-endian: {0, 0, 1, 2} is 1 * 256 + 2 = 258.
  EXPECT_EQ(ReadUInt32BE(a), 258u);
  EXPECT_EQ(ReadUInt32BE(&b[0]), 4294967294u);
}

TEST(Utilities, ParseHexColor) {
  TColorRGBA c;
  // Alpha is 255 because the text carries none; 0x80 gives 128 for green.
  ASSERT_TRUE(ParseHexColor(L"FF8000", c));
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 255);
  TColorRGBA d;
  ASSERT_TRUE(ParseHexColor(L"ff8000", d));
  EXPECT_EQ(d.g, 128);
  // Exactly six hex digits without '#' are required, and a failed parse leaves the output colour
  // as it was.
  for (const wchar_t* bad : {L"#FF8000", L"FF800", L"FF80GG", L""}) {
    TColorRGBA e{1, 2, 3, 4};
    EXPECT_FALSE(ParseHexColor(bad, e)) << bad;
    EXPECT_EQ(e.r, 1);
  }
}

TEST(Utilities, ParseSizeString) {
  int32_t w = -1, h = -1;
  ASSERT_TRUE(ParseSizeString(L"1920x1080", w, h));
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  ASSERT_TRUE(ParseSizeString(L"640x480", w, h));
  EXPECT_EQ(w, 640);
  // Only a lowercase x separates the numbers. Spaces, trailing text and a width too large for
  // int32 all fail, and a failure leaves both outputs unchanged.
  for (const wchar_t* bad : {L"1920X1080", L"1920x", L"x1080", L"1920x1080x", L" 1920x1080", L"", L"99999999999x1"}) {
    int32_t a = 7, b = 8;
    EXPECT_FALSE(ParseSizeString(bad, a, b)) << bad;
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
  }
}

TEST(Utilities, DecodeUtf8Sequence) {
  struct Case {
    std::vector<uint8_t> bytes;  // lead byte first
    int32_t want;
  };
  const Case cases[] = {
      {{0xC3, 0xA9}, 0xE9},
      {{0xC0, 0x80}, -1},
      {{0xE0, 0x80, 0x80}, -1},  // overlong
      {{0xE2, 0x82, 0xAC}, 0x20AC},
      {{0xF0, 0x9F, 0x98, 0x80}, 0x1F600},
      {{0xE2, 0x82}, -1},  // cut by end
      {{0xC3, 0x41}, -1},  // not a continuation byte
      {{0xED, 0xA0, 0x80}, 0xD800},  // surrogates are returned as they are
      {{0xF5, 0x80, 0x80, 0x80}, -1},
  };
  for (const auto& c : cases) {
    // The lead byte is passed on its own and the cursor starts just after it. On success the
    // cursor ends after the last continuation byte, as checked below.
    const uint8_t* cursor = c.bytes.data() + 1;
    EXPECT_EQ(DecodeUTF8Sequence(c.bytes[0], &cursor, c.bytes.data() + c.bytes.size()), c.want);
  }
  const uint8_t ok[] = {0xC3, 0xA9, 'x'};
  const uint8_t* cursor = ok + 1;
  DecodeUTF8Sequence(ok[0], &cursor, ok + 3);
  EXPECT_EQ(cursor, ok + 2);
}

TEST(Utilities, Utf16ToUtf8) {
  uint8_t out[8] = {0};
  const char16_t smile[] = {0xD83D, 0xDE00};
  // The return value is the number of bytes written; a surrogate pair becomes one four-byte
  // sequence.
  EXPECT_EQ(Utf16ToUtf8(0, smile, 2, out, 8), 4);
  EXPECT_EQ(out[0], 0xF0);
  EXPECT_EQ(out[1], 0x9F);
  EXPECT_EQ(out[2], 0x98);
  EXPECT_EQ(out[3], 0x80);
  const char16_t lone[] = {0xDC00};
  // A lone low surrogate yields 0 bytes by default and -2 under kUtf16StrictSurrogates.
  EXPECT_EQ(Utf16ToUtf8(0, lone, 1, out, 8), 0);
  EXPECT_EQ(Utf16ToUtf8(kUtf16StrictSurrogates, lone, 1, out, 8), -2);
  const char16_t a[] = {0x0041};
  uint8_t untouched[1] = {0x55};
  EXPECT_EQ(Utf16ToUtf8(0, a, 1, untouched, 0), 1);
  EXPECT_EQ(untouched[0], 0x55);
  const char16_t e[] = {0x00E9};
  // -1 marks an output too small for the character: U+00E9 needs two bytes and only one is given.
  EXPECT_EQ(Utf16ToUtf8(0, e, 1, out, 1), -1);
  const char16_t euro[] = {0x20AC};
  EXPECT_EQ(Utf16ToUtf8(0, euro, 1, out, 8), 3);
}

TEST(Utilities, Utf16DecodeSurrogate) {
  const char16_t pair[] = {0xD83D, 0xDE00};
  EXPECT_EQ(Utf16DecodeSurrogate(pair, 2), 0x1F600);
  // With only one unit available the pair is incomplete and 0 comes back; a unit that is not a
  // surrogate is returned as it is.
  EXPECT_EQ(Utf16DecodeSurrogate(pair, 1), 0);
  const char16_t plain[] = {0x41};
  EXPECT_EQ(Utf16DecodeSurrogate(plain, 1), 0x41);
}

TEST(Utilities, LargestFreeMemoryBlock) {
  const int64_t largest = GetLargestFreeMemoryBlock();
  EXPECT_GT(largest, 0);
  // The result is a whole number of pages and no more than 2^47 bytes.
  EXPECT_EQ(largest % sysconf(_SC_PAGESIZE), 0);
  EXPECT_LE(largest, int64_t{1} << 47);
}

TEST(Utilities, StringToNumbers) {
  // StringToInt reads a leading number and ignores trailing text, and it returns -1 when there is
  // no number.
  EXPECT_EQ(StringToInt(L"42abc"), 42);
  EXPECT_EQ(StringToInt(L"-7"), -7);
  EXPECT_EQ(StringToInt(L"abc"), -1);
  EXPECT_FLOAT_EQ(StringToFloat(L"2.5"), 2.5f);
}

/*
 * Checks that KesFormat fills printf-style conversions into a std::string, taking wide and narrow
 * strings alike for %s and tolerating missing or mismatched arguments. It also checks that
 * KesFormat, FloatToText and ParseDouble keep the dot as decimal mark under a comma locale.
 */
#include "baselib/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "baselib/StringConv.h"

TEST(Format, ConversionsTable) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Traced edge cases: %x of -1 prints the 32-bit pattern ffffffff, %.0f of 2.5 gives 2, %d of 2.9
  // truncates to 2, and a lone trailing % is copied as text.
  const Case cases[] = {
      {KesFormat("Action added: \"%s\" (active id: %d, data id: %d)", "Walk", 3, -1),
       "Action added: \"Walk\" (active id: 3, data id: -1)"},
      {KesFormat("%s|%s|%s", std::wstring(L"\u00e4rger"), L"wide", std::string("narrow")), "\xc3\xa4rger|wide|narrow"},
      {KesFormat("%03ld", 5L), "005"},
      {KesFormat("%5d|%-5d|%+d", 42, 42, 42), "   42|42   |+42"},
      {KesFormat("%x %X %#x %08x", 255u, 255u, 255u, 0xBEEFu), "ff FF 0xff 0000beef"},
      {KesFormat("%x", -1), "ffffffff"},
      {KesFormat("%u", 4294967295u), "4294967295"},
      {KesFormat("%f %.2f %.0f", 1.5, 2.345f, 2.5), "1.500000 2.35 2"},
      {KesFormat("%lld", -9000000000LL), "-9000000000"},
      {KesFormat("100%% %c", 'x'), "100% x"},
      {KesFormat("%.3s", "abcdef"), "abc"},
      {KesFormat("%d and %d", 1), "1 and "},  // a missing argument prints nothing
      {KesFormat("%s", 12), "12"},           // a number for %s is printed, not read as a pointer
      {KesFormat("%d", 2.9), "2"},
      {KesFormat("trailing %"), "trailing %"},
      {KesFormat("%*d", 4, 7), "   7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // If the locale is absent the test stops here, while the process locale is still unchanged.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be installed";
  char check[16];
  std::snprintf(check, sizeof check, "%.1f", 1.5);
  EXPECT_EQ(std::string(check), "1,5");  // the locale really is active
  EXPECT_EQ(KesFormat("%f", 1.5), "1.500000");
  EXPECT_EQ(FloatToText(-0.25, 6), "-0.250000");
  // Parsing ignores the locale too: the comma form is refused rather than read as 2.5.
  EXPECT_EQ(ParseDouble("2.5").value_or(0), 2.5);
  EXPECT_FALSE(ParseDouble("2,5").has_value());
  std::setlocale(LC_NUMERIC, saved.c_str());
}

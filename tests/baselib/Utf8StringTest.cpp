// The owned UTF-8 string: storage rules, comparisons and conversions.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "baselib/Utf8String.h"

TEST(Utf8StringTest, Storage) {
  // An empty text stores nothing: the size is 0 and the data pointer is null, as it is for a null
  // pointer.
  EXPECT_EQ(TUtf8String("").GetSize(), 0u);
  EXPECT_EQ(TUtf8String("").GetData(), nullptr);
  EXPECT_EQ(TUtf8String(static_cast<const char*>(nullptr)).GetSize(), 0u);
  // The size counts the terminating zero, so "abc" takes 4 bytes, and é, which is two bytes in
  // UTF-8, takes 3.
  EXPECT_EQ(TUtf8String("abc").GetSize(), 4u);
  EXPECT_EQ(TUtf8String(std::wstring(L"\u00e9")).GetSize(), 3u);
  EXPECT_EQ(TUtf8String(static_cast<const wchar_t*>(nullptr)).GetSize(), 0u);

  const char bytes[] = "abc";  // four bytes with the zero
  TUtf8String s;
  // Assign adds a zero when the range lacks one and keeps a zero that is already there, so both
  // ranges give size 4.
  s.Assign(bytes, bytes + 3);
  EXPECT_EQ(s.GetSize(), 4u);
  EXPECT_STREQ(s.c_str(), "abc");
  s.Assign(bytes, bytes + 4);
  EXPECT_EQ(s.GetSize(), 4u);
  // An empty range or a null start leaves no text.
  s.Assign(bytes, bytes);
  EXPECT_FALSE(s.HasText());
  s.Assign(nullptr, bytes);
  EXPECT_FALSE(s.HasText());
  const char zero[] = {0};
  s.Assign(zero, zero + 1);
  EXPECT_EQ(s.GetSize(), 1u);  // a lone zero byte is stored as it is

  TUtf8String a("text");
  TUtf8String copy(a);
  EXPECT_NE(copy.GetData(), a.GetData());  // deep
  // Self-assignment must keep the text.
  copy = copy;
  EXPECT_STREQ(copy.c_str(), "text");
  // The source lies inside the string's own buffer, so the new text has to be built before the old
  // buffer is released.
  a.Assign(a.c_str() + 1);  // assigning from its own buffer
  EXPECT_STREQ(a.c_str(), "ext");
  TUtf8String moved(std::move(a));
  EXPECT_STREQ(moved.c_str(), "ext");
  // A moved-from string is left empty.
  EXPECT_FALSE(a.HasText());
  moved.Clear();
  EXPECT_EQ(moved.GetData(), nullptr);
}

TEST(Utf8StringTest, Equality) {
  TUtf8String empty, abc("abc");
  EXPECT_TRUE(empty.IsEqual(TUtf8String()));
  EXPECT_FALSE(empty.IsEqual(abc));
  EXPECT_TRUE(abc.IsEqual(TUtf8String("abc")));
  EXPECT_TRUE(abc.IsNotEqual(TUtf8String("abd")));
  EXPECT_FALSE(empty.IsEqual(std::wstring()));  // an empty value equals no wide text
  EXPECT_TRUE(abc.IsEqual(std::wstring(L"abc")));
  EXPECT_TRUE(TUtf8String(L"\u00e9t\u00e9").IsEqual(std::wstring(L"\u00e9t\u00e9")));
  // An empty value equals a null pointer but not "", because it holds no bytes at all.
  EXPECT_TRUE(empty.IsEqual(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(empty.IsEqual(""));
  EXPECT_FALSE(abc.IsEqual(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(abc.IsEqual("abc"));
  EXPECT_TRUE(TUtf8String(L"\u00e9").IsEqual(L"\u00e9"));
}

TEST(Utf8StringTest, Compare) {
  struct TCase {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"a", "ab", -1}, {"ab", "a", 1}, {"", "a", -1}, {"", "", 0}, {"abc", "abc", 0},
      {"\xC3\xA9", "a", -1},  // signed bytes: 0xC3 sorts before 'a'
      {"b", "a", 1},
  };
  // Compare returns only -1, 0 or 1, and a prefix sorts before the longer text.
  for (const TCase& c : cases) EXPECT_EQ(TUtf8String(c.a).Compare(TUtf8String(c.b)), c.expected) << c.a << "|" << c.b;
  EXPECT_EQ(TUtf8String("ABC").CompareNoCase("abc"), 0);
  EXPECT_EQ(TUtf8String("ABD").CompareNoCase("abc"), 1);
  EXPECT_EQ(TUtf8String().CompareNoCase("a"), -1);
  // CompareNoCase treats null as empty text: an empty value ties with it, and any text is greater.
  EXPECT_EQ(TUtf8String().CompareNoCase(nullptr), 0);
  EXPECT_EQ(TUtf8String("a").CompareNoCase(nullptr), 1);
}

TEST(Utf8StringTest, Conversions) {
  TUtf8String path("a\\b\\c.png");
  std::wstring out;
  // A nonzero second argument turns backslashes into forward slashes; zero keeps them as they are.
  path.GetPathString(out, 1);
  EXPECT_EQ(out, L"a/b/c.png");
  path.GetPathString(out, 0);
  EXPECT_EQ(out, L"a\\b\\c.png");
  EXPECT_EQ(TUtf8String("MiXeD").GetLowerString(), L"mixed");
  EXPECT_EQ(TUtf8String().GetString(), L"");
  std::filesystem::path file;
  TUtf8String("dir/file.txt").GetFileName(file);
  EXPECT_EQ(file, std::filesystem::path("dir/file.txt"));
  TUtf8String().GetFileName(file);
  EXPECT_TRUE(file.empty());
  EXPECT_STREQ(TUtf8String(std::filesystem::path("x/y.z")).c_str(), "x/y.z");
}

TEST(Utf8StringTest, ToDoubleIgnoresTheLocale) {
  // The locale name is copied before setlocale is called again, because the returned pointer may
  // be overwritten by that call.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  double v = 0;
  EXPECT_TRUE(TUtf8String("1.5").ToDouble(v));
  EXPECT_EQ(v, 1.5);
  // Only the whole text in C syntax is accepted: a comma fails even under a decimal-comma locale,
  // and so do trailing text and an empty value.
  EXPECT_FALSE(TUtf8String("1,5").ToDouble(v));
  EXPECT_FALSE(TUtf8String("1.5x").ToDouble(v));
  EXPECT_FALSE(TUtf8String().ToDouble(v));
  EXPECT_TRUE(TUtf8String("-2e3").ToDouble(v));
  EXPECT_EQ(v, -2000.0);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; ran in the C locale";
}

// XML support: attribute texts, range converters, document loading, polygons and rectangles.
#include <gtest/gtest.h>

#include <rapidxml/rapidxml.hpp>

#include <clocale>
#include <cstring>
#include <memory>

#include "baselib/XmlCommon.h"
#include "tests/support/TestUtil.h"

namespace {

struct TLocaleGuard {
  // The whole C locale is switched to a decimal-comma locale, and the saved name is restored on
  // exit. If that locale is missing, setlocale fails and the test runs in the current locale.
  TLocaleGuard() : saved(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
  ~TLocaleGuard() { std::setlocale(LC_ALL, saved.c_str()); }
  std::string saved;
};

// Both helpers pass the converters a [begin, end) range over a whole zero-terminated text.
float ToFloat(const char* text) { return XMLRangeToFloat(text, text + std::strlen(text)); }
int ToInt(const char* text) { return XMLRangeToInt(text, text + std::strlen(text)); }

}  // namespace

TEST(XmlCommonTest, EscapedTexts) {
  TLocaleGuard german;  // a comma locale must not reach the numbers
  EXPECT_EQ(TXMLAttributeValue(std::wstring(L"x<y&z")).GetEscapedText(), L"x&lt;y&amp;z");
  EXPECT_EQ(TXMLAttributeValue(std::wstring(L"a\"b'c>d")).GetEscapedText(), L"a&quot;b&apos;c&gt;d");
  // Floats are written with six decimals and a point, whatever the locale.
  EXPECT_EQ(TXMLAttributeValue(1.5f).GetEscapedText(), L"1.500000");
  EXPECT_EQ(TXMLAttributeValue(-0.25f).GetEscapedText(), L"-0.250000");
  // Booleans are written as the single letters F and T.
  EXPECT_EQ(TXMLAttributeValue(false).GetEscapedText(), L"F");
  EXPECT_EQ(TXMLAttributeValue(true).GetEscapedText(), L"T");
  EXPECT_EQ(TXMLAttributeValue(-42).GetEscapedText(), L"-42");
  EXPECT_EQ(TXMLAttributeValue().GetEscapedText(), L"");
  EXPECT_EQ(TXMLAttributeValue(std::filesystem::path("a&b/c.png")).GetEscapedText(), L"a&amp;b/c.png");
  EXPECT_TRUE(TXMLAttributeValue(std::filesystem::path()).GetFileName().empty());
  // Given a base folder, the file name is written relative to it; an empty base leaves a relative
  // path unchanged.
  EXPECT_EQ(TXMLAttributeValue(std::filesystem::path("/games/demo/pics/a.png"), std::filesystem::path("/games/demo"))
                .GetEscapedText(),
            L"pics/a.png");
  EXPECT_EQ(TXMLAttributeValue(std::filesystem::path("pics/a.png"), std::filesystem::path()).GetEscapedText(),
            L"pics/a.png");
}

TEST(XmlCommonTest, RangeConverters) {
  TLocaleGuard german;
  const char* t = "t";
  // Among the texts tried, only the single character t is true; "true", "1", "T " with a space, an
  // empty range and a null range are all false.
  EXPECT_TRUE(XMLRangeToBool(t, t + 1));
  for (const char* text : {"F", "true", "1", "T ", ""})
    EXPECT_FALSE(XMLRangeToBool(text, text + std::strlen(text))) << text;
  EXPECT_FALSE(XMLRangeToBool(nullptr, nullptr));

  struct TIntCase {
    const char* text;
    int expected;
  } ints[] = {{"42", 42}, {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647},
              {"-99999999999", -2147483647 - 1}};
  for (const TIntCase& c : ints) EXPECT_EQ(ToInt(c.text), c.expected) << c.text;

  struct TFloatCase {
    const char* text;
    float expected;
  } floats[] = {{"1.5", 1.5f}, {" 2.25abc", 2.25f}, {"-3e2", -300.0f}, {"1,5", 1.0f}, {"x", 0.0f}, {"", 0.0f},
                {"+0.5", 0.5f}, {"1e999", 3.40282347e38f}, {"1e-999", 0.0f}};
  for (const TFloatCase& c : floats) EXPECT_EQ(ToFloat(c.text), c.expected) << c.text;

  // The range need not end with a zero.
  const char* longer = "12345";
  // Only the first two characters are read, giving 12 even though more digits follow.
  EXPECT_EQ(XMLRangeToInt(longer, longer + 2), 12);
  EXPECT_EQ(XMLRangeToFloat(longer, longer + 3), 123.0f);

  const char* utf8 = "\xC3\xA9t\xC3\xA9";
  EXPECT_EQ(XMLRangeToString(utf8, utf8 + std::strlen(utf8)), L"\u00e9t\u00e9");
  std::filesystem::path file;
  const char* p = "a\\b\\c.png";
  // Backslashes become forward slashes in the file name.
  XMLRangeToFileName(file, p, p + std::strlen(p));
  EXPECT_EQ(file, std::filesystem::path("a/b/c.png"));
}

TEST(XmlCommonTest, LoadXMLDocument) {
  // A missing file and a null name both give nullptr rather than an exception.
  EXPECT_EQ(LoadXMLDocument("/nonexistent/none.xml"), nullptr);
  EXPECT_EQ(LoadXMLDocument(nullptr), nullptr);
  TTempDir dir;
  const std::string good = dir.File("good.xml");
  const std::string text = "<skin name=\"a&amp;b\"><face x=\"1\"> spaced </face></skin>";
  ASSERT_TRUE(WriteAllBytes(good, std::vector<uint8_t>(text.begin(), text.end())));
  // The test takes ownership of the returned document and frees it through unique_ptr.
  std::unique_ptr<rapidxml::xml_document<char>> doc(LoadXMLDocument(good.c_str()));
  ASSERT_NE(doc, nullptr);
  rapidxml::xml_node<char>* root = doc->first_node("skin");
  ASSERT_NE(root, nullptr);
  // Entities in attribute values are decoded, and element text keeps its surrounding spaces.
  EXPECT_STREQ(root->first_attribute("name")->value(), "a&b");
  EXPECT_STREQ(root->first_node("face")->value(), " spaced ");

  const std::string bad = dir.File("bad.xml");
  const std::string broken = "<skin><face></skin>";
  ASSERT_TRUE(WriteAllBytes(bad, std::vector<uint8_t>(broken.begin(), broken.end())));
  // Malformed XML, unlike a missing file, lets rapidxml::parse_error escape from LoadXMLDocument.
  EXPECT_THROW(LoadXMLDocument(bad.c_str()), rapidxml::parse_error);
}

TEST(XmlCommonTest, PolygonsAndRectangles) {
  TPolygonList source;
  // A TPolygonList holds heap-allocated point vectors; CopyPolygons makes new vectors, and
  // FreePolygons releases them and empties the list.
  source.push_back(new std::vector<TPoint>{{1, 2}, {3, 4}});
  source.push_back(new std::vector<TPoint>{DIVIDING_POINT});
  TPolygonList copy;
  copy.push_back(new std::vector<TPoint>{{9, 9}});
  // The copy replaces what the target held, leaving exactly the two source polygons.
  CopyPolygons(copy, source);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_NE(copy[0], source[0]);
  EXPECT_EQ(*copy[0], *source[0]);
  EXPECT_EQ((*copy[1])[0], DIVIDING_POINT);
  FreePolygons(copy);
  FreePolygons(source);
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(source.empty());

  EXPECT_TRUE(IsSameRect(TRect{1, 2, 3, 4}, TRect{1, 2, 3, 4}));
  EXPECT_FALSE(IsSameRect(TRect{1, 2, 3, 4}, TRect{1, 2, 3, 5}));
  // Right and Bottom are inclusive: 10 + 5 - 1 = 14 and 20 + 1 - 1 = 20.
  EXPECT_EQ((TRect{10, 20, 5, 1}).Right(), 14);
  EXPECT_EQ((TRect{10, 20, 5, 1}).Bottom(), 20);
}

TEST(XmlCommonTest, LayoutPermutationSwitch) {
  // The switch is process-wide and starts off, so the test turns it off again for later tests.
  EXPECT_FALSE(IsLayoutPermutationOn());
  SetLayoutPermutation(true);
  EXPECT_TRUE(IsLayoutPermutationOn());
  SetLayoutPermutation(false);
  EXPECT_FALSE(IsLayoutPermutationOn());
}

/*
 * Checks the exact bytes TXMLWriter produces. Every writer starts with the UTF-8 declaration,
 * lines end in CRLF, nested elements are indented one tab per depth, and ints, T/F bools,
 * six-decimal floats and escaped strings each have a fixed attribute format. Rects, sprites and
 * the list writers are compared whole. The last tests cover Finish with scrambling, compression
 * and file output. The fixture registers the XML names before each test so ids map to tag names.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <string>

#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Utf8String.h"
#include "baselib/XMLNames.h"
#include "datastruct/Sprite.h"
#include "datastruct/XMLWriter.h"
#include "tests/support/TestUtil.h"

namespace {

// Every fresh writer holds exactly this line, so Body cuts off this many bytes.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Structural names used below.
enum { kX = 1, kPath = 7, kName = 12, kId = 13, kLink = 15, kVersion = 17, kText = 26, kInt = 27, kFloat = 34 };

class XMLWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { TXMLNames::RegisterXMLNames(); }

  static std::string Text(TXMLWriter& writer) {
    TMemoryBuffer& b = writer.GetTextBuffer();
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
  }
  // The text after the declaration line.
  static std::string Body(TXMLWriter& writer) { return Text(writer).substr(kDeclaration.size()); }
};

TEST_F(XMLWriterTest, FreshWriterHoldsOnlyTheDeclaration) {
  TXMLStringWriter writer;
  EXPECT_EQ(Text(writer), kDeclaration);
  EXPECT_EQ(writer.GetDepth(), 0);
  EXPECT_GE(writer.GetBuffer().GetCapacity(), 0x400000u);
}

// Elements open and close on their own lines and change the depth. A tag opened with OpenTag and
// closed with CloseTag(false) is self-closing, with its attributes written in between.
TEST_F(XMLWriterTest, ElementsTagsAndIndentation) {
  TXMLStringWriter writer;
  writer.OpenElement(kLink);
  EXPECT_EQ(writer.GetDepth(), 1);
  writer.OpenTag(kId);
  writer.WriteIntAttribute(kInt, 5);
  writer.CloseTag(false);
  writer.OpenElement(kText);
  writer.OpenTag(kX);
  writer.CloseTag(false);
  writer.CloseElement(kText);
  writer.CloseElement(kLink);
  EXPECT_EQ(writer.GetDepth(), 0);
  EXPECT_EQ(Body(writer),
            "<Link>\r\n"
            "\t<id int=\"5\"/>\r\n"
            "\t<text>\r\n"
            "\t\t<x/>\r\n"
            "\t</text>\r\n"
            "</Link>\r\n");
}

// Twelve open elements give twelve tabs, so indentation keeps growing past ten levels.
TEST_F(XMLWriterTest, IndentationBeyondTenLevelsKeepsGrowing) {
  TXMLStringWriter writer;
  for (int i = 0; i < 12; ++i) writer.OpenElement(kX);
  writer.OpenTag(kX);
  writer.CloseTag(false);
  const std::string text = Text(writer);
  EXPECT_NE(text.find("\r\n" + std::string(12, '\t') + "<x/>\r\n"), std::string::npos);
}

// The extremes INT_MIN and INT_MAX are written in full.
TEST_F(XMLWriterTest, IntegerAttributes) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {-42, "-42"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}, {7, "7"}};
  for (const auto& c : cases) {
    TXMLStringWriter writer;
    writer.WriteIntAttribute(kVersion, c.value);
    EXPECT_EQ(Body(writer), std::string(" version=\"") + c.text + "\"") << c.value;
  }
}

TEST_F(XMLWriterTest, BoolAttributesAreTAndF) {
  TXMLStringWriter writer;
  writer.WriteBoolAttribute(kX, true);
  writer.WriteBoolAttribute(kX, false);
  EXPECT_EQ(Body(writer), " x=\"T\" x=\"F\"");
}

// The locale is saved, switched for the cases and restored before the final check. So a missing
// German locale fails the test only after the cases ran, and later tests still see the original
// locale.
TEST_F(XMLWriterTest, FloatAttributesHaveSixDecimalsWhateverTheLocale) {
  // A comma-decimal locale for the process's C library; the writer must not consult it.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const struct {
    float value;
    const char* text;
  } cases[] = {{1.5f, "1.500000"}, {-0.25f, "-0.250000"}, {0.0f, "0.000000"}, {100.0f, "100.000000"},
               {1234567.0f, "1234567.000000"}, {0.1f, "0.100000"}};
  for (const auto& c : cases) {
    TXMLStringWriter writer;
    writer.WriteFloatAttribute(kFloat, c.value);
    EXPECT_EQ(Body(writer), std::string(" float=\"") + c.text + "\"") << c.text;
  }
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(german) << "de_DE.UTF-8 must be installed (scripts/install-deps.sh does it)";
}

// Escaping happens in one pass, so an existing &amp; is escaped again to &amp;amp;. Tabs, control
// bytes and UTF-8 sequences pass through unchanged.
TEST_F(XMLWriterTest, StringAttributesEscapeFiveCharactersInOnePass) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a<b&c>d", "a&lt;b&amp;c&gt;d"},
      {"say \"hi\" it's", "say &quot;hi&quot; it&apos;s"},
      {"&amp;", "&amp;amp;"},
      {"tab\there\x01 \xc3\xa4", "tab\there\x01 \xc3\xa4"},
      {"", ""},
  };
  for (const auto& c : cases) {
    TXMLStringWriter writer;
    writer.WriteStringAttribute(kName, TUtf8String(c.in));
    EXPECT_EQ(Body(writer), std::string(" name=\"") + c.out + "\"") << c.in;
  }
}

TEST_F(XMLWriterTest, RectWritesInclusiveEdges) {
  TXMLStringWriter writer;
  // With TRect{10,20,5,1} the output shows left=10, top=20, right=10+5-1=14 and bottom=20+1-1=20.
  // A zero-size rect therefore gets right 9 and bottom 19.
  writer.WriteRect(22, TRect{10, 20, 5, 1});
  EXPECT_EQ(Body(writer), "<rect top=\"20\" left=\"10\" bottom=\"20\" right=\"14\"/>\r\n");
  TXMLStringWriter empty;
  empty.WriteRect(22, TRect{10, 20, 0, 0});
  EXPECT_EQ(Body(empty), "<rect top=\"20\" left=\"10\" bottom=\"19\" right=\"9\"/>\r\n");
}

// In transparency mode 0 no TranspColor is written; in mode 1 it appears in decimal, with 0x123456
// written as 1193046. The position is written as a child element.
TEST_F(XMLWriterTest, SpriteHasTheColourOnlyInColourKeyMode) {
  TSprite sprite;
  sprite.GetName() = TUtf8String("idle");
  sprite.GetPath() = TUtf8String("gfx/a.png");
  sprite.SetPosition(TPoint{3, -4}, -1.0f);
  sprite.SetPause(250);
  sprite.SetTransparency(0, 0x123456);
  TXMLStringWriter none;
  none.WriteSprite(29, sprite);
  EXPECT_EQ(Body(none),
            "<sprite name=\"idle\" pause=\"250\" path=\"gfx/a.png\" Transparency=\"0\">\r\n"
            "\t<position x=\"3\" y=\"-4\"/>\r\n"
            "</sprite>\r\n");
  sprite.SetTransparency(1, 0x123456);
  TXMLStringWriter key;
  key.WriteSprite(29, sprite);
  EXPECT_NE(Body(key).find(" Transparency=\"1\" TranspColor=\"1193046\">"), std::string::npos) << Body(key);
}

// An empty int list still writes its opening and closing lines; each entry becomes one indented,
// self-closing item.
TEST_F(XMLWriterTest, ListsWriteOneItemPerEntryAndEmptyListsTheirTwoLines) {
  TXMLStringWriter writer;
  writer.WriteIntList(kVersion, {});
  writer.WriteIntList(kVersion, {1, -2});
  writer.WriteFloatList(kVersion, {0.5f});
  writer.WritePointList(kVersion, {TPoint{1, 2}});
  EXPECT_EQ(Body(writer),
            "<version>\r\n</version>\r\n"
            "<version>\r\n\t<int int=\"1\"/>\r\n\t<int int=\"-2\"/>\r\n</version>\r\n"
            "<version>\r\n\t<float float=\"0.500000\"/>\r\n</version>\r\n"
            "<version>\r\n\t<point x=\"1\" y=\"2\"/>\r\n</version>\r\n");
}

// Unlike the other lists, an empty text list writes nothing. An item writes its text, sound path
// and language id, and the text is escaped.
TEST_F(XMLWriterTest, TextListsWriteNothingWhenEmpty) {
  TXMLStringWriter writer;
  writer.WriteTextList(kVersion, {});
  EXPECT_EQ(Body(writer), "");
  TTextItem item;
  item.text = TUtf8String("Hello & bye");
  item.sound = TUtf8String("speech\\1.ogg");
  item.languageId = 2;
  writer.WriteTextList(kVersion, {item});
  EXPECT_EQ(Body(writer),
            "<version>\r\n"
            "\t<text Text=\"Hello &amp; bye\" path=\"speech\\1.ogg\" int=\"2\"/>\r\n"
            "</version>\r\n");
}

// Each path becomes one item and is escaped like any string attribute.
TEST_F(XMLWriterTest, PathListsWriteFileNames) {
  TXMLStringWriter writer;
  writer.WritePathList(kVersion, {TUtf8String("music/a b.ogg"), TUtf8String("x&y")});
  EXPECT_EQ(Body(writer),
            "<version>\r\n\t<path path=\"music/a b.ogg\"/>\r\n\t<path path=\"x&amp;y\"/>\r\n</version>\r\n");
}

// Flags 2 with a password scrambles the finished bytes without changing their size; scrambling
// again with the same password and a key starting at 0 restores the plain text. Flags 1
// compresses, and uncompressing to the declaration's size gives back a writer that held only the
// declaration.
TEST_F(XMLWriterTest, StringWriterScramblesFromKeyPositionZeroAndCompresses) {
  TXMLStringWriter plain;
  plain.OpenElement(kLink);
  plain.CloseElement(kLink);
  const std::string text = Text(plain);

  TXMLStringWriter scrambled;
  scrambled.SetFlags(2);
  scrambled.SetPassword(L"secret");
  scrambled.OpenElement(kLink);
  scrambled.CloseElement(kLink);
  ASSERT_TRUE(scrambled.Finish());
  TMemoryBuffer& b = scrambled.GetBuffer();
  ASSERT_EQ(b.GetSize(), text.size());
  EXPECT_NE(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()), text);
  int32_t key = 0;
  b.Scramble(L"secret", &key, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()), text);

  TXMLStringWriter compressed;
  compressed.SetFlags(1);
  ASSERT_TRUE(compressed.Finish());
  TMemoryBuffer& c = compressed.GetBuffer();
  ASSERT_TRUE(c.Uncompress(static_cast<uint32_t>(kDeclaration.size())));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.GetData()), c.GetSize()), kDeclaration);
}

TEST_F(XMLWriterTest, FileWriterWritesTheTextWhenFinished) {
  TTempDir dir;
  const std::string name = dir.File("out.ked");
  {
    TXMLFileWriter writer(name);
    ASSERT_TRUE(writer.IsOpened());
    writer.OpenElement(kLink);
    writer.CloseElement(kLink);
    ASSERT_TRUE(writer.Finish());
  }
  const std::vector<uint8_t> bytes = ReadAllBytes(name);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kDeclaration + "<Link>\r\n</Link>\r\n");

  // The file writer scrambles the same way; ScrambleBytes with a key of 0 undoes it on the bytes
  // read back.
  TXMLFileWriter scrambled(dir.File("s.ked"));
  scrambled.SetFlags(2);
  scrambled.SetPassword(L"pw");
  ASSERT_TRUE(scrambled.Finish());
  std::vector<uint8_t> s = ReadAllBytes(dir.File("s.ked"));
  int32_t key = 0;
  ScrambleBytes(s.data(), s.size(), L"pw", &key);
  EXPECT_EQ(std::string(s.begin(), s.end()), kDeclaration);
}

// Opening into a missing folder fails at construction, and Finish then reports it with an error
// log instead of writing.
TEST_F(XMLWriterTest, FileWriterWithoutAFileReportsFailure) {
  TTempDir dir;
  TXMLFileWriter writer(dir.File("no/such/folder/out.ked"));
  EXPECT_FALSE(writer.IsOpened());
  TLogCapture capture;
  EXPECT_FALSE(writer.Finish());
  EXPECT_TRUE(capture.Contains(kLogError, "not open for writing"));
}

}  // namespace

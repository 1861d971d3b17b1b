// The runtime's JSON tree parser.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "ext/platforms/shared/spine/Json.h"

using spine::Json;

namespace {

// Parses and returns the first string value of an array of one string.
std::string StringOf(const char* text) {
  Json* root = Json::Parse(text);
  EXPECT_NE(root, nullptr) << text;
  if (!root) return "<fail>";
  std::string value = root->child && root->child->valueString ? root->child->valueString : "<null>";
  Json::Dispose(root);
  return value;
}

}  // namespace

TEST(SpineJson, ValuesAndLookups) {
  Json* root = Json::Parse(R"(  {"Name":"x","n":-12.75,"t":true,"f":false,"z":null,"arr":[1,2,3],"o":{},"e":[]}  tail)");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, spine::JSON_OBJECT);
  EXPECT_EQ(root->size, 8);
  EXPECT_STREQ(Json::GetString(root, "name", "d"), "x");  // names ignore ASCII case
  EXPECT_FLOAT_EQ(Json::GetFloat(root, "N", 0), -12.75f);
  EXPECT_EQ(Json::GetInt(root, "n", 0), -12);  // truncated toward zero
  EXPECT_EQ(Json::GetInt(root, "t", 5), 1);
  EXPECT_EQ(Json::GetInt(root, "f", 5), 0);
  EXPECT_EQ(Json::GetString(root, "n", "d"), nullptr);  // another type: its empty value
  EXPECT_STREQ(Json::GetString(root, "missing", "d"), "d");
  EXPECT_EQ(Json::GetItem(root, "z")->type, spine::JSON_NULL);
  EXPECT_EQ(Json::GetItem(root, "arr")->size, 3);
  EXPECT_EQ(Json::GetItem(root, "o")->size, 0);
  EXPECT_EQ(Json::GetItem(root, "e")->type, spine::JSON_ARRAY);
  Json::Dispose(root);

  Json* number = Json::Parse("1e3x");
  ASSERT_NE(number, nullptr);
  EXPECT_FLOAT_EQ(number->valueFloat, 1000);
  Json::Dispose(number);
  Json* big = Json::Parse("[1e400, -1e400, 1e-400, 3e9]");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->child->next->next->valueFloat, 0);
  EXPECT_EQ(big->child->next->next->next->valueInt, 2147483647);  // kept inside the int range
  Json::Dispose(big);
}

TEST(SpineJson, NumbersAreWhatTheCConversionToDoubleReads) {
  // The C library's conversion in the "C" locale, whatever locale the process has: a decimal comma
  // locale for the C library must change nothing.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const struct {
    const char* text;
    float value;
  } numbers[] = {
      {"0x10", 16.0f},     {"-0x10", -16.0f},        {"0X1A", 26.0f},       {"0x1.8p1", 3.0f},      {"0x.8", 0.5f},
      {"0x1P-2", 0.25f},   {"-0x1.4P+3", -10.0f},    {"1.5", 1.5f},         {"-2.5e2", -250.0f},    {"7.", 7.0f},
      {"-inf", -INFINITY}, {"0x1p999999", INFINITY}, {"-0x1p-99999", 0.0f}, {"1e999999", INFINITY},
  };
  for (const auto& n : numbers) {
    const std::string text = std::string(R"({"x":)") + n.text + "}";
    Json* root = Json::Parse(text.c_str());
    Json* x = root ? Json::GetItem(root, "x") : nullptr;
    if (!x) {
      ADD_FAILURE() << text << " fails at " << (Json::GetError() ? Json::GetError() : "?");
    } else {
      EXPECT_EQ(x->type, spine::JSON_NUMBER) << text;
      EXPECT_FLOAT_EQ(x->valueFloat, n.value) << text;
    }
    Json::Dispose(root);
  }
  // What the conversion leaves over is the next token: after "0x" without a digit only the 0 is
  // read, after "p" or "e" without a digit the number before it.
  const struct {
    const char* text;
    const char* at;
  } stops[] = {{"[0x]", "x]"}, {"[0x1p]", "p]"}, {"[-0xg]", "xg]"}, {"[1e]", "e]"}, {"[0x.p1]", "x.p1]"}};
  for (const auto& s : stops) {
    EXPECT_EQ(Json::Parse(s.text), nullptr) << s.text;
    EXPECT_STREQ(Json::GetError(), s.at) << s.text;
  }
  // A decimal comma is no decimal point.
  Json* pair = Json::Parse("[1,5]");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->size, 2);
  EXPECT_EQ(pair->child->valueFloat, 1.0f);
  EXPECT_EQ(pair->child->next->valueFloat, 5.0f);
  Json::Dispose(pair);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(german) << "de_DE.UTF-8 must be installed (scripts/install-deps.sh does it)";
}

TEST(SpineJson, StringEscapes) {
  EXPECT_EQ(StringOf(R"(["a\"b\\c\/d"])"), "a\"b\\c/d");
  EXPECT_EQ(StringOf(R"(["\b\f\n\r\t"])"), "\b\f\n\r\t");
  EXPECT_EQ(StringOf(R"(["\u00E9"])"), "\xC3\xA9");
  EXPECT_EQ(StringOf(R"(["x\u0000y"])"), "xy");  // dropped
  EXPECT_EQ(StringOf(R"(["\u20AC"])"), "\xE2\x82\xAC");
  EXPECT_EQ(StringOf(R"(["\uD83D\uDE00"])"), "\xF0\x9F\x98\x80");  // a surrogate pair
  EXPECT_EQ(StringOf(R"(["a\uD83Db"])"), "ab");                    // lone high surrogate dropped
  EXPECT_EQ(StringOf(R"(["a\uDE00b"])"), "ab");                    // lone low surrogate dropped
  EXPECT_EQ(StringOf(R"(["a\uD83D\u0041b"])"), "ab");              // both dropped
  EXPECT_EQ(StringOf(R"(["\q"])"), "q");
  EXPECT_EQ(Json::Parse("[\"unterminated"), nullptr);  // the array never closes
  Json* open = Json::Parse("\"runs to the end");
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->valueString, "runs to the end");
  Json::Dispose(open);
}

TEST(SpineJson, FailuresKeepTheirPosition) {
  struct Case {
    const char* text;
    const char* at;  // the text from the failure position
  } cases[] = {
      {R"({"a" 1})", "1}"},  // no colon: fails at the member's value
      {R"([1 2])", "2]"},
      {R"({"a":1,})", "}"},
      {R"({a:1})", "a:1}"},
      {"tru", "tru"},
      {"-x", "-x"},
      {"", ""},
      {"[1,", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Json::Parse(c.text), nullptr) << c.text;
    ASSERT_NE(Json::GetError(), nullptr) << c.text;
    EXPECT_STREQ(Json::GetError(), c.at) << c.text;
  }
}

TEST(SpineJson, DeepNestingFailsInsteadOfOverflowing) {
  std::string deep(100000, '[');
  EXPECT_EQ(Json::Parse(deep.c_str()), nullptr);
  std::string fine = std::string(Json::kMaxDepth, '[') + std::string(Json::kMaxDepth, ']');
  Json* root = Json::Parse(fine.c_str());
  EXPECT_NE(root, nullptr);
  Json::Dispose(root);
}

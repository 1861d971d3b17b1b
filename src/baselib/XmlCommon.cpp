/*
 * Converts between XML attribute text and typed values. TXMLAttributeValue turns an int, bool,
 * float, string or path into escaped attribute text. The XMLRange functions turn a parser's
 * [begin, end) byte range back into values, clamping numbers that do not fit. LoadXMLDocument
 * reads a whole file into the document's own memory and parses it there. The remaining functions
 * manage owned polygon lists, compare rectangles and hold the layout-permutation flag in one
 * file-local variable.
 */
#include "baselib/XmlCommon.h"

#include <rapidxml/rapidxml.hpp>

#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>

#include "baselib/StringConv.h"

namespace {

// Read and written only through IsLayoutPermutationOn and SetLayoutPermutation; false until the
// first set.
bool g_layoutPermutation = false;

// Scanning resumes after the inserted text, so a replacement that contains what, as "&amp;"
// contains "&", is never matched again.
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::wstring::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

// The six characters std::isspace accepts in the C locale, tested directly so that the process
// locale has no say.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

TXMLAttributeValue::TXMLAttributeValue(const std::filesystem::path& file) : m_type(kFilePath) {
  if (!file.empty()) m_file = file;
}

TXMLAttributeValue::TXMLAttributeValue(const std::filesystem::path& file, const std::filesystem::path& base)
    : m_file(file), m_type(kFilePath) {
  if (!file.empty() && !base.empty()) {
    std::error_code ec;
    const auto absFile = std::filesystem::absolute(file, ec);
    // If the file's absolute form fails, ec stays set and the base is not converted, so the test
    // below keeps the file as given.
    const auto absBase = ec ? base : std::filesystem::absolute(base, ec);
    if (!ec) {
      auto relative = absFile.lexically_relative(absBase);
      // lexically_relative gives an empty path when there is no relative form, for example across
      // different root names; the file then stays as given. With file "/p/a/b.png" and base "/p"
      // the result is "a/b.png".
      if (!relative.empty()) m_file = relative;
    }
  }
}

std::wstring TXMLAttributeValue::GetEscapedText() const {
  switch (m_type) {
    case kInt:
      return std::to_wstring(m_int);
    case kBool:
      return m_bool ? L"T" : L"F";
    case kFloat:
      return FromUtf8(FloatToText(m_float, 6));
    case kString:
    case kFilePath: {
      std::wstring text = m_type == kString ? m_string : FromUtf8(reinterpret_cast<const char*>(m_file.u8string().c_str()));
      // "&" goes first; done later, it would turn the "&" of each entity already inserted into
      // "&amp;". For example, "a<b&c" becomes "a&lt;b&amp;c".
      ReplaceAll(text, L"&", L"&amp;");
      ReplaceAll(text, L"<", L"&lt;");
      ReplaceAll(text, L">", L"&gt;");
      ReplaceAll(text, L"\"", L"&quot;");
      ReplaceAll(text, L"'", L"&apos;");
      return text;
    }
    default:
      return std::wstring();
  }
}

bool XMLRangeToBool(const char* begin, const char* end) {
  return begin && end - begin == 1 && (*begin == 'T' || *begin == 't');
}

int XMLRangeToInt(const char* begin, const char* end) {
  if (!begin || end <= begin) return 0;
  const char* p = begin;
  while (p < end && IsXmlSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t value = 0;
  // One above INT_MAX, which is the magnitude of INT_MIN, so "-2147483648" comes out exactly.
  const int64_t limit = static_cast<int64_t>(std::numeric_limits<int>::max()) + 1;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // For "99999999999" the value stops at 2147483648; the clamp after the loop lowers that to
    // 2147483647, and with a minus sign it gives -2147483648.
    if (value > limit) value = limit;  // clamp instead of overflowing
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

float XMLRangeToFloat(const char* begin, const char* end) {
  if (!begin || end <= begin) return 0.0f;
  const char* p = begin;
  while (p < end && IsXmlSpace(*p)) ++p;
  // from_chars takes no leading '+', so it is stepped over here; "+-5" would then read as -5, so
  // it gives 0.0 instead.
  if (p < end && *p == '+') {
    if (p + 1 < end && p[1] == '-') return 0.0f;
    ++p;
  }
  double value = 0.0;
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0.0f;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here: an overflow reads as the largest float of its
    // sign, an underflow as zero.
    const char* q = p;
    while (q < r.ptr && *q != 'e' && *q != 'E') ++q;
    const bool negativeExponent = q + 1 < r.ptr && q[1] == '-';
    const bool negative = *p == '-';
    value = negativeExponent ? 0.0 : (negative ? -1.0 : 1.0) * std::numeric_limits<float>::max();
  }
  constexpr double kMax = std::numeric_limits<float>::max();
  // A finite double beyond float range, such as "1e39", is clamped so that the cast below stays
  // within float.
  if (std::isfinite(value) && value > kMax) value = kMax;
  if (std::isfinite(value) && value < -kMax) value = -kMax;
  return static_cast<float>(value);
}

std::wstring XMLRangeToString(const char* begin, const char* end) {
  if (!begin || end <= begin) return std::wstring();
  return FromUtf8(std::string_view(begin, static_cast<size_t>(end - begin)));
}

void XMLRangeToFileName(std::filesystem::path& fileName, const char* begin, const char* end) {
  std::string text;
  if (begin && end > begin) text.assign(begin, end);
  for (char& c : text)
    if (c == '\\') c = '/';
  fileName = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

rapidxml::xml_document<char>* LoadXMLDocument(const char* path) {
  if (!path) return nullptr;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  auto doc = std::make_unique<rapidxml::xml_document<char>>();
  // The buffer belongs to the document's pool and is freed with it; rapidxml parses in place and
  // points into it.
  char* text = doc->allocate_string(nullptr, static_cast<std::size_t>(size) + 1);
  const size_t got = std::fread(text, 1, static_cast<size_t>(size), f);
  std::fclose(f);
  // After a short read, the text ends after the bytes actually read.
  text[got] = 0;
  doc->parse<0>(text);  // a parse error propagates; unique_ptr frees the document
  return doc.release();
}

void FreePolygons(TPolygonList& list) {
  for (auto* points : list) delete points;
  list.clear();
  list.shrink_to_fit();
}

void CopyPolygons(TPolygonList& destination, const TPolygonList& source) {
  for (auto* points : destination) delete points;
  destination.clear();
  // A null source entry becomes an empty array, so the destination holds one owned, non-null array
  // per source entry.
  for (const auto* points : source) destination.push_back(new std::vector<TPoint>(points ? *points : std::vector<TPoint>()));
}

bool IsSameRect(const TRect& a, const TRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool IsLayoutPermutationOn() { return g_layoutPermutation; }
void SetLayoutPermutation(bool on) { g_layoutPermutation = on; }

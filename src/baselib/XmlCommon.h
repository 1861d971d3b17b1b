// The XML support of the base library: typed attribute values that the writers escape, converters
// from an attribute's text range as the parser delivers it, whole-file XML loading, a few polygon
// and rectangle helpers, and the process-wide layout-permutation switch. Numbers are formatted and
// parsed without touching the process locale.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Geometry.h"

namespace rapidxml {
template <class Ch>
class xml_document;
}

// One attribute value for the XML writers. Only the member chosen by the type code counts.
class TXMLAttributeValue {
 public:
  enum TType : int { kNone = 0, kInt = 1, kString = 2, kBool = 3, kFloat = 4, kFilePath = 5 };

  TXMLAttributeValue() = default;
  TXMLAttributeValue(int value) : m_int(value), m_type(kInt) {}
  TXMLAttributeValue(const std::wstring& value) : m_string(value), m_type(kString) {}
  TXMLAttributeValue(bool value) : m_bool(value), m_type(kBool) {}
  TXMLAttributeValue(float value) : m_float(value), m_type(kFloat) {}
  // The path is kept only when it is not empty.
  TXMLAttributeValue(const std::filesystem::path& file);
  // The file, made relative to the base when both are given.
  TXMLAttributeValue(const std::filesystem::path& file, const std::filesystem::path& base);

  int GetTypeCode() const { return m_type; }
  const std::filesystem::path& GetFileName() const { return m_file; }

  // Integers as decimal text, bools "T"/"F", floats with six decimals and a point, strings and
  // paths with & < > " ' replaced by their entities.
  std::wstring GetEscapedText() const;

 private:
  int m_int = 0;
  std::wstring m_string;
  bool m_bool = false;
  float m_float = 0.0f;
  std::filesystem::path m_file;
  int m_type = kNone;
};

// Converters on [begin, end) (UTF-8, not necessarily zero-terminated at end).
// True only for the one-character texts "T" and "t".
bool XMLRangeToBool(const char* begin, const char* end);
// Leading white space, an optional sign, then digits up to the first other character; 0 without
// digits; clamped to the int range.
int XMLRangeToInt(const char* begin, const char* end);
// Leading white space, then the longest prefix that forms a decimal number; 0.0 when none.
float XMLRangeToFloat(const char* begin, const char* end);
std::wstring XMLRangeToString(const char* begin, const char* end);
// Decoded, backslashes turned into forward slashes.
void XMLRangeToFileName(std::filesystem::path& fileName, const char* begin, const char* end);

// Reads and parses a whole file; null when it cannot be opened. A malformed document raises the
// parser's rapidxml::parse_error (the document is freed first). The caller owns the document.
rapidxml::xml_document<char>* LoadXMLDocument(const char* path);

// A list of owned point arrays.
using TPolygonList = std::vector<std::vector<TPoint>*>;
// Deletes every point array and empties the list.
void FreePolygons(TPolygonList& list);
// Deletes the destination's arrays, then appends a deep copy of each source array in order.
void CopyPolygons(TPolygonList& destination, const TPolygonList& source);
// x, y, width and height all equal.
bool IsSameRect(const TRect& a, const TRect& b);

// The layout-permutation switch read by the project XML reader and writer; false at start.
bool IsLayoutPermutationOn();
void SetLayoutPermutation(bool on);

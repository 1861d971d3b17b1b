// Attribute texts as the project reader hands them over: every converter and every scalar slot
// parser must take any bytes (no zero at the end, malformed UTF-8, huge numbers) without a fault.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Utf8String.h"
#include "baselib/XmlCommon.h"
#include "datastruct/FieldValue.h"

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {"T", "-12", "1x", "a\\b\\c.png", "1.5e3", "  -7", "\xC3\xA9t\xC3\xA9", "99999999999999999999",
                        "1e999", "abc\0def"})
    seeds.emplace_back(s, s + std::strlen(s));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy on the heap, so reading past the end is caught.
  std::vector<char> bytes(data, data + size);
  const char* begin = bytes.data();
  const char* end = begin + size;
  (void)XMLRangeToBool(begin, end);
  (void)XMLRangeToInt(begin, end);
  (void)XMLRangeToFloat(begin, end);
  (void)XMLRangeToString(begin, end);
  std::filesystem::path file;
  XMLRangeToFileName(file, begin, end);

  TUtf8String text(begin, end);
  TUtf8String other("reference");
  (void)text.Compare(other);
  (void)text.CompareNoCase("Reference");
  (void)text.IsEqual(std::wstring(L"reference"));
  double d = 0;
  (void)text.ToDouble(d);
  (void)text.GetLowerString();
  (void)TXMLAttributeValue(text.GetString()).GetEscapedText();

  for (int code : {t_bool, t_int, t_string, t_path, t_float}) {
    alignas(16) unsigned char slot[64];
    ConstructValue(code, slot);
    ParseValueText(begin, end, code, slot);
    (void)ValueToString(code, slot, nullptr);
    DestroyValue(code, slot, nullptr);
  }
  return 0;
}

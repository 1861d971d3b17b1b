/*
 * Holds small parsers and text helpers. ParseHexColor and ParseSizeString accept only their exact
 * shapes and leave their outputs untouched on failure, while StringToInt and StringToFloat read
 * only a leading number. Wide text is narrowed to UTF-8 before std::from_chars, so number parsing
 * ignores the locale. The UTF-8 decoder and the UTF-16 encoder work on raw buffers with explicit
 * ends and report problems as negative results.
 */
#include "baselib/Utilities.h"

#include <charconv>
#include <string_view>

#include "baselib/StringConv.h"
#include "platform/Memory.h"

uint32_t ReadUInt32BE(const uint8_t* b) {
  // The first byte is the most significant: 00 00 01 02 gives 258.
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool ParseDecimal(std::wstring_view digits, int32_t& value) {
  std::string narrow = ToUtf8(digits);
  int32_t v = 0;
  // from_chars fails on an out-of-range value, so "99999999999" gives false instead of a wrapped
  // number.
  auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
  if (r.ec != std::errc() || r.ptr != narrow.data() + narrow.size()) return false;
  value = v;
  return true;
}

}  // namespace

bool ParseHexColor(const std::wstring& text, TColorRGBA& colour) {
  if (text.size() != 6) return false;
  int v[6];
  for (size_t i = 0; i < 6; ++i) {
    // All six digits are checked before any channel is written, so one bad digit leaves colour as
    // it was.
    v[i] = HexDigit(text[i]);
    if (v[i] < 0) return false;
  }
  // "FF8000" gives r = 15*16+15 = 255, g = 8*16 = 128, b = 0.
  colour.r = static_cast<uint8_t>(v[0] * 16 + v[1]);
  colour.g = static_cast<uint8_t>(v[2] * 16 + v[3]);
  colour.b = static_cast<uint8_t>(v[4] * 16 + v[5]);
  colour.a = 255;
  return true;
}

bool ParseSizeString(const std::wstring& text, int32_t& width, int32_t& height) {
  if (text.empty()) return false;
  size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  // At least one digit must come before a lower-case 'x', so "x480" and "640X" fail here.
  if (i == 0 || i >= text.size() || text[i] != L'x') return false;
  const size_t x = i;
  ++i;
  // The text may not end at the 'x': "640x" fails.
  if (i >= text.size()) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (!IsDigit(text[k])) return false;
  int32_t w = 0, h = 0;
  if (!ParseDecimal(std::wstring_view(text).substr(0, x), w)) return false;
  if (!ParseDecimal(std::wstring_view(text).substr(x + 1), h)) return false;
  // The outputs are written only after both numbers have parsed, so any failure leaves them
  // unchanged.
  width = w;
  height = h;
  return true;
}

int64_t GetLargestFreeMemoryBlock() { return PlatformLargestFreeAddressBlock(); }

int32_t DecodeUTF8Sequence(uint8_t lead, const uint8_t** cursor, const uint8_t* end) {
  int extra;
  int32_t value;
  int32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; value = lead & 0x1F; minimum = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; value = lead & 0x0F; minimum = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; value = lead & 0x07; minimum = 0x10000; }
  else return -1;
  // A null cursor, or too few bytes before end, fails before any byte is used up.
  if (!cursor || !*cursor || end - *cursor < extra) return -1;
  for (int k = 0; k < extra; ++k) {
    const uint8_t b = **cursor;
    // Continuation bytes must lie in 0x80..0xBF; on failure cursor is left pointing at the byte
    // that failed.
    if (b < 0x80 || b > 0xBF) return -1;
    value = (value << 6) + (b & 0x3F);
    ++*cursor;
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
  return value < minimum ? -1 : value;
}

int32_t Utf16ToUtf8(int32_t flags, const char16_t* src, int32_t count, uint8_t* target, int32_t size) {
  // A target size of 0 switches to counting: nothing is written and the room is effectively
  // unlimited.
  const bool measure = size == 0;
  int64_t room = measure ? INT32_MAX : size;
  int64_t written = 0;
  auto put = [&](const uint8_t* bytes, int n) -> bool {
    if (room < n) return false;
    if (!measure)
      for (int k = 0; k < n; ++k) target[written + k] = bytes[k];
    written += n;
    room -= n;
    return true;
  };
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t u = src[i];
    uint8_t b[4];
    int n;
    if (u < 0x80) {
      b[0] = static_cast<uint8_t>(u);
      n = 1;
    } else if (u < 0x800) {
      b[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
      b[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
      n = 2;
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      // The pair is built from the low ten bits of each unit: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600.
      const uint32_t c = 0x10000 + ((u & 0x3FF) << 10) + (src[i + 1] & 0x3FF);
      b[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
      b[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      b[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      n = 4;
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Without the strict flag, a lone surrogate is skipped and writes no bytes.
      if (flags & kUtf16StrictSurrogates) return -2;
      continue;
    } else {
      b[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
      b[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
      n = 3;
    }
    // A sequence that does not fit whole fails the call; bytes already written stay in target.
    if (!put(b, n)) return -1;
  }
  return static_cast<int32_t>(written);
}

int32_t Utf16DecodeSurrogate(const char16_t* units, int32_t count) {
  if (!units || count <= 0) return 0;
  const uint32_t u = units[0];
  // Units outside the surrogate range are returned as they are; a low surrogate first, or a high
  // one without its partner, gives 0.
  if (u < 0xD800 || u > 0xDFFF) return static_cast<int32_t>(u);
  if (u <= 0xDBFF && count >= 2 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
    return static_cast<int32_t>(0x10000 + ((u & 0x3FF) << 10) + (units[1] & 0x3FF));
  return 0;
}

int32_t StringToInt(const std::wstring& text) {
  std::string narrow = ToUtf8(text);
  size_t i = 0;
  while (i < narrow.size() && (narrow[i] == ' ' || narrow[i] == '\t')) ++i;
  // Spaces, tabs and one '+' are skipped before the number; from_chars itself accepts a '-'.
  if (i < narrow.size() && narrow[i] == '+') ++i;
  int32_t v = 0;
  auto r = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), v);
  // Trailing text is ignored, so "12px" gives 12; no number, or one out of range, gives -1.
  return r.ec == std::errc() ? v : -1;
}

float StringToFloat(const std::wstring& text) {
  std::string narrow = ToUtf8(text);
  size_t i = 0;
  while (i < narrow.size() && (narrow[i] == ' ' || narrow[i] == '\t')) ++i;
  if (i < narrow.size() && narrow[i] == '+') ++i;
  double v = 0;
  auto r = std::from_chars(narrow.data() + i, narrow.data() + narrow.size(), v);
  // The value is parsed as a double and narrowed to float; failure gives -1.0f.
  return r.ec == std::errc() ? static_cast<float>(v) : -1.0f;
}

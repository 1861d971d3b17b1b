/*
 * Converts text between wide strings, UTF-8 and UTF-16 with hand-written encoders and one shared
 * UTF-8 decoder, DecodeOne. The lenient, strict and byte-keeping readers differ only in what they
 * do with its -1 result. AppendUtf8 is the single UTF-8 encoder, so ToUtf8 and EncodeBytes agree
 * on every valid character. Number text goes through std::to_chars and std::from_chars, which
 * ignore the process locale.
 */
#include "baselib/StringConv.h"

#include <charconv>
#include <cwctype>

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values beyond U+10FFFF cannot be encoded, so they become U+FFFD first, and
  // every later branch sees a valid code point.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Two bytes carry 11 bits: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // cp is at most 0x10FFFF here, so the lead byte stays within 0xF0..0xF4.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at text[i]; advances i. Returns -1 for a malformed sequence
// (i then stands past the offending lead byte).
long DecodeOne(std::string_view text, size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms, and leads
  // from 0xF5 up would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
  else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
  else return -1;
  // A sequence cut off by the end of the text fails here, before any continuation byte is read.
  if (i + static_cast<size_t>(extra) > text.size()) return -1;
  for (int k = 0; k < extra; ++k) {
    // Bytes are read at i + k without moving i, so a failure leaves i just past the lead byte.
    const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong three- and four-byte forms (E0 80 80 would give 0), and the range test
  // rejects encoded surrogates and F4 sequences above U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<size_t>(extra);
  return static_cast<long>(cp);
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  return ToUtf8(FromUtf16(text));
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    long cp = DecodeOne(text, i);
    // Each malformed sequence uses up only its lead byte and yields one U+FFFD; the bytes after it
    // are decoded again, so "E9 41" gives U+FFFD then 'A'.
    out += static_cast<wchar_t>(cp < 0 ? 0xFFFD : cp);
  }
  return out;
}

std::optional<std::wstring> FromUtf8Strict(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    long cp = DecodeOne(text, i);
    // One bad sequence rejects the whole text; no partial result is returned.
    if (cp < 0) return std::nullopt;
    out += static_cast<wchar_t>(cp);
  }
  return out;
}

std::wstring DecodeBytes(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t at = i;
    // at keeps the start because DecodeOne moves i even on failure; only lead bytes of 0x80 and
    // above can fail, so a lone 0xE9 becomes U+DCE9.
    const long cp = DecodeOne(bytes, i);
    // A malformed sequence leaves i past its first byte, which alone is kept; the rest is read again.
    out += static_cast<wchar_t>(cp < 0 ? 0xDC00 + static_cast<unsigned char>(bytes[at]) : cp);
  }
  return out;
}

std::string EncodeBytes(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const auto cp = static_cast<char32_t>(c);
    // Any code point in this range is written as its raw low byte, whatever its source: U+DCE9
    // gives the byte 0xE9.
    if (cp >= 0xDC80 && cp <= 0xDCFF)
      out += static_cast<char>(cp - 0xDC00);
    else
      AppendUtf8(out, cp);
  }
  return out;
}

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    // Values that cannot be encoded become U+FFFD, as in AppendUtf8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // U+1F600 minus 0x10000 is 0xF600, giving 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A high surrogate forms a pair only when a low surrogate follows inside the text; the extra
    // ++i then uses up the low unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A lone high or low surrogate becomes U+FFFD.
      out += static_cast<wchar_t>(0xFFFD);
    } else {
      out += static_cast<wchar_t>(u);
    }
  }
  return out;
}

std::string FloatToText(double value, int decimals) {
  // Fixed notation of large doubles runs to over 300 digits; if even this buffer is too small, the
  // result is "0".
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::optional<double> ParseDouble(std::string_view text) {
  // from_chars rejects a leading '+', so one is dropped here to accept "+1.5".
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The full-length check rejects trailing text such as "1.5x"; an empty text fails too.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::wstring ToLower(std::wstring_view text) {
  std::wstring out(text);
  // towlower maps each wide character as the C library's current locale defines.
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

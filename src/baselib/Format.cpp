/*
 * Printf-style formatting over typed arguments: FormatArgs walks the format text, parses each
 * conversion's flags, width, precision and skipped length letters into a TConversion, then takes
 * the next argument and turns it into text with IntText, UIntText or FloatText (or the text
 * itself), which Pad widens to the field width. Each argument carries its own kind, so the
 * conversion letter decides only how a value is shown; an argument of another kind is converted, a
 * float under %d losing its fraction. Wide and UTF-16 text is turned into UTF-8 when the argument
 * is built.
 */
#include "baselib/Format.h"

#include <charconv>
#include <cmath>

#include "baselib/StringConv.h"

// A null pointer becomes empty text.
TFormatArg::TFormatArg(const char8_t* v) : kind(Text), text(v ? reinterpret_cast<const char*>(v) : "") {}
TFormatArg::TFormatArg(const wchar_t* v) : kind(Text), text(v ? ToUtf8(std::wstring_view(v)) : std::string()) {}
TFormatArg::TFormatArg(const std::wstring& v) : kind(Text), text(ToUtf8(v)) {}
TFormatArg::TFormatArg(std::wstring_view v) : kind(Text), text(ToUtf8(v)) {}
TFormatArg::TFormatArg(const std::u16string& v) : kind(Text), text(ToUtf8(v)) {}

namespace {

// One parsed conversion; width and precision of -1 mean none was given.
struct TConversion {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = -1;
  int precision = -1;
  char conv = 0;
};

// Appends body to out, widened to width; the zero flag is honoured only for numbers (numeric false
// for %c, %p and %s pads with spaces).
void Pad(std::string& out, const std::string& body, const TConversion& s, bool numeric) {
  const int len = static_cast<int>(body.size());
  if (s.width <= len) {
    out += body;
    return;
  }
  const size_t fill = static_cast<size_t>(s.width - len);
  if (s.left) {
    out += body;
    out.append(fill, ' ');
  } else if (s.zero && numeric) {
    // Zeros go after a sign and a "0x" prefix: "-42" at width 6 gives "-00042", "0x1f" at width 6
    // gives "0x001f".
    size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    if (body.size() > signLen + 1 && body[signLen] == '0' && (body[signLen + 1] == 'x' || body[signLen + 1] == 'X'))
      signLen += 2;
    out.append(body, 0, signLen);
    out.append(fill, '0');
    out.append(body, signLen, std::string::npos);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string IntText(int64_t value, const TConversion& s) {
  char buf[32];
  // The magnitude is negated in unsigned arithmetic, so INT64_MIN yields 2^63 without signed
  // overflow.
  uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  std::string digits(buf, r.ptr);
  // Precision is the minimum digit count: 7 with precision 3 gives "007".
  if (s.precision >= 0 && static_cast<int>(digits.size()) < s.precision)
    digits.insert(0, static_cast<size_t>(s.precision) - digits.size(), '0');
  if (value < 0) return "-" + digits;
  if (s.plus) return "+" + digits;
  if (s.space) return " " + digits;
  return digits;
}

std::string UIntText(uint64_t value, const TConversion& s) {
  char buf[32];
  int base = 10;
  if (s.conv == 'x' || s.conv == 'X') base = 16;
  if (s.conv == 'o') base = 8;
  auto r = std::to_chars(buf, buf + sizeof buf, value, base);
  std::string digits(buf, r.ptr);
  if (s.conv == 'X')
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s.precision >= 0 && static_cast<int>(digits.size()) < s.precision)
    digits.insert(0, static_cast<size_t>(s.precision) - digits.size(), '0');
  // The prefix is added only for a nonzero value and after precision zeros, so 0 under "%#x"
  // prints "0".
  if (s.alt && base == 16 && value != 0) digits.insert(0, s.conv == 'X' ? "0X" : "0x");
  return digits;
}

std::string FloatText(double v, const TConversion& s) {
  // NaN and infinity are spelled out here; NaN never takes a sign, and the space flag is not
  // applied to them.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : (s.plus ? "+inf" : "inf");
  char buf[512];
  std::to_chars_result r;
  const int prec = s.precision < 0 ? 6 : s.precision;
  switch (s.conv) {
    case 'e': case 'E':
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
      break;
    case 'g': case 'G':
      // A %g precision of 0 counts as 1.
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec == 0 ? 1 : prec);
      break;
    default:
      r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
      break;
  }
  // A result that does not fit the buffer (fixed notation of a huge value with high precision)
  // comes out as "?".
  if (r.ec != std::errc()) return "?";
  std::string body(buf, r.ptr);
  if (s.conv == 'E' || s.conv == 'G')
    for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (body[0] != '-') {
    if (s.plus) body.insert(0, "+");
    else if (s.space) body.insert(0, " ");
  }
  return body;
}

}  // namespace

std::string FormatArgs(std::string_view fmt, const TFormatArg* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  // Index of the next unused argument; * widths and precisions consume arguments too.
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    TConversion s;
    size_t j = i + 1;
    for (; j < fmt.size(); ++j) {
      const char f = fmt[j];
      if (f == '-') s.left = true;
      else if (f == '+') s.plus = true;
      else if (f == ' ') s.space = true;
      else if (f == '0') s.zero = true;
      else if (f == '#') s.alt = true;
      else break;
    }
    // A * width comes from the next argument; a negative one, such as -5, means left-justified in
    // 5 columns.
    if (j < fmt.size() && fmt[j] == '*') {
      s.width = next < count ? static_cast<int>(args[next++].i) : 0;
      if (s.width < 0) { s.left = true; s.width = -s.width; }
      ++j;
    } else {
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
        s.width = (s.width < 0 ? 0 : s.width) * 10 + (fmt[j] - '0');
        // Width is capped at 4096 and precision at 400, bounding the text one conversion can
        // produce.
        if (s.width > 4096) s.width = 4096;
        ++j;
      }
    }
    if (j < fmt.size() && fmt[j] == '.') {
      ++j;
      s.precision = 0;
      if (j < fmt.size() && fmt[j] == '*') {
        // A negative * precision stays below 0 and so counts as no precision given.
        s.precision = next < count ? static_cast<int>(args[next++].i) : 0;
        ++j;
      } else {
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
          s.precision = s.precision * 10 + (fmt[j] - '0');
          if (s.precision > 400) s.precision = 400;
          ++j;
        }
      }
    }
    // Length modifiers carry no meaning here: the argument knows its own type.
    while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h' || fmt[j] == 'z' || fmt[j] == 'j' ||
                              fmt[j] == 't' || fmt[j] == 'L' || fmt[j] == 'q'))
      ++j;
    // A conversion cut off by the end of the format is copied as it stands: "50%" prints "50%".
    if (j >= fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    s.conv = fmt[j];
    i = j;
    // With no argument left the conversion is consumed and prints nothing.
    if (next >= count) continue;
    const TFormatArg& a = args[next++];
    switch (s.conv) {
      case 'd': case 'i': {
        int64_t v = a.kind == TFormatArg::UInt ? static_cast<int64_t>(a.u)
                  : a.kind == TFormatArg::Float ? static_cast<int64_t>(a.f) : a.i;
        Pad(out, IntText(v, s), s, true);
        break;
      }
      case 'u': case 'x': case 'X': case 'o': {
        uint64_t v;
        if (a.kind == TFormatArg::UInt) v = a.u;
        else if (a.kind == TFormatArg::Float) v = static_cast<uint64_t>(static_cast<int64_t>(a.f));
        else if (a.kind == TFormatArg::Pointer) v = reinterpret_cast<uintptr_t>(a.p);
        else v = (s.conv == 'u') ? static_cast<uint64_t>(a.i)
                                 : static_cast<uint64_t>(a.i) & (a.i < 0 && a.i >= INT32_MIN ? 0xFFFFFFFFull : ~0ull);
        Pad(out, UIntText(v, s), s, true);
        break;
      }
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
        double v = a.kind == TFormatArg::Float ? a.f
                 : a.kind == TFormatArg::UInt ? static_cast<double>(a.u) : static_cast<double>(a.i);
        Pad(out, FloatText(v, s), s, true);
        break;
      }
      case 'c': {
        std::string body;
        if (a.kind == TFormatArg::Text) body = a.text.substr(0, 1);
        else body = ToUtf8(std::wstring(1, static_cast<wchar_t>(a.kind == TFormatArg::UInt ? a.u : a.i)));
        Pad(out, body, s, false);
        break;
      }
      // The pointer is shown as hex with a "0x" prefix, padded with spaces only; a null pointer
      // prints "0".
      case 'p': {
        TConversion hs = s;
        hs.conv = 'x';
        hs.alt = true;
        Pad(out, UIntText(reinterpret_cast<uintptr_t>(a.p), hs), s, false);
        break;
      }
      // %s and any unknown letter show text as it is and numbers in their default form (floats
      // with six decimals); a Pointer argument shows as empty text, and precision cuts the UTF-8
      // bytes to that length.
      case 's': default: {
        std::string body;
        if (a.kind == TFormatArg::Text) body = a.text;
        else if (a.kind == TFormatArg::Int) body = IntText(a.i, TConversion{});
        else if (a.kind == TFormatArg::UInt) body = UIntText(a.u, TConversion{});
        else if (a.kind == TFormatArg::Float) { TConversion fs; fs.conv = 'f'; body = FloatText(a.f, fs); }
        if (s.precision >= 0 && static_cast<size_t>(s.precision) < body.size()) body.resize(static_cast<size_t>(s.precision));
        Pad(out, body, s, false);
        break;
      }
    }
  }
  return out;
}

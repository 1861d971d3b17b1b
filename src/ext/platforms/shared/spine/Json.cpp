/*
 * Parses JSON text into a tree of Json items linked by child and next, with each object member's
 * key stored as the item's name. Parser::Value dispatches on the first character and recurses for
 * arrays and objects, counting depth to refuse nesting beyond Json::kMaxDepth. On failure, g_error
 * points at the offending character in the caller's text and Parse disposes the partial tree.
 * GetError is therefore meaningful only while that text lives and until the next Parse. Lookups by
 * key ignore ASCII case and return the first match.
 */
#include "ext/platforms/shared/spine/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

// Reset by each Parse. It points into the parsed text and is not a copy.
const char* g_error = nullptr;

struct Parser {
  // Counts open arrays and objects. It is decremented only on a successful close, since any error
  // ends the parse.
  int depth = 0;
  const char* Value(Json* item, const char* text);
};

// Skips spaces and ASCII control characters. A null pointer passes through unchanged, so a failed
// Value call can be wrapped in Skip.
const char* Skip(const char* in) {
  while (in && *in && static_cast<unsigned char>(*in) <= 32) ++in;
  return in;
}

Json* NewItem() { return SPINE_NEW(Json); }

// Converts toward zero with saturation: NaN gives 0, values at or below -2^31 give INT_MIN, and
// values at or above 2^31 give INT_MAX. For example, -3.9 gives -3.
int ToIntTruncated(float value) {
  if (!(value > -2147483648.0f)) return value != value ? 0 : -2147483647 - 1;
  if (value >= 2147483648.0f) return 2147483647;
  return static_cast<int>(value);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number is the longest prefix that the C library's conversion to double reads in the "C"
// locale: a decimal number (with fraction and exponent), an infinity or NaN after the minus sign,
// or a hexadecimal number after "0x" (with a fraction and a binary exponent after "p"). The
// conversion is done locale-free, so a decimal comma of the process's locale is never read.
const char* ParseNumber(Json* item, const char* num) {
  double value = 0;
  // The conversion reads no further than the number's own characters.
  const char* end = num;
  // The scan also accepts letters, so hex digits, x, p, e, inf and nan all reach from_chars, which
  // then stops where the number really ends.
  while ((*end >= '0' && *end <= '9') || (*end >= 'a' && *end <= 'z') || (*end >= 'A' && *end <= 'Z') ||
         *end == '+' || *end == '-' || *end == '.')
    ++end;
  const bool negative = *num == '-';
  const char* digits = negative ? num + 1 : num;
  // "0x" counts only when a hexadecimal digit follows it, at once or after the point; otherwise the
  // number is the 0 before the x.
  bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
             (IsHexDigit(digits[2]) || (digits[2] == '.' && IsHexDigit(digits[3])));
  std::from_chars_result read{num, std::errc::invalid_argument};
  if (hex) {
    // Hex from_chars does not read the 0x prefix, so parsing starts after it and past the sign,
    // and the sign is put back afterwards. If nothing is read, the text is parsed again as
    // decimal, which reads just the leading 0.
    read = std::from_chars(digits + 2, end, value, std::chars_format::hex);
    hex = read.ptr != digits + 2;
    if (hex && negative) value = -value;
  }
  if (!hex) read = std::from_chars(num, end, value, std::chars_format::general);
  const char* ptr = read.ptr;
  // If nothing was read, for example a lone "-", the parse fails at the number.
  if (ptr == num) {
    g_error = num;
    return nullptr;
  }
  if (read.ec == std::errc::result_out_of_range) {
    // Too large gives an infinity, too small zero, each with the number's sign.
    const char exponent = hex ? 'p' : 'e';
    // Finds the exponent letter in either case (the two cases differ by 32 in ASCII) and treats a
    // minus right after it as underflow. Example: "1e-400" gives 0 and "-1e400" gives minus
    // infinity.
    const char* e = num;
    while (e < ptr && *e != exponent && *e != exponent - 32) ++e;
    const bool tiny = e < ptr && e[1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
    if (negative) value = -value;
  }
  // The float is stored first and the int is derived from it, so integers beyond float precision
  // round. For example, 16777217 reads as 16777216 in both fields.
  item->valueFloat = static_cast<float>(value);
  item->valueInt = ToIntTruncated(item->valueFloat);
  item->type = JSON_NUMBER;
  return ptr;
}

// Reads exactly four hex digits into out. On any other character, including the terminating NUL,
// it returns 0 and leaves out untouched.
int Hex4(const char* p, unsigned* out) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<unsigned>(c - 'A' + 10);
    else
      return 0;
  }
  *out = v;
  return 1;
}

// Encodes a code point in 1 to 4 bytes. For example, U+00E9 becomes C3 A9.
void PutUtf8(char*& out, unsigned code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The string after the opening quote at str[0]; ends at the next unescaped quote or the text's end.
const char* ParseString(Json* item, const char* str) {
  const char* p = str + 1;
  size_t length = 0;
  // The first pass counts input characters, counting each escape once, to size the output buffer.
  while (*p && *p != '"') {
    if (*p == '\\' && p[1]) ++p;
    ++p;
    ++length;
  }
  // Each escape yields at most 4 bytes from at least 2 input bytes (a pair from 12), so the
  // decoded text is never longer than twice the input.
  char* out = static_cast<char*>(SPINE_MALLOC(length * 2 + 1));
  char* o = out;
  p = str + 1;
  while (*p && *p != '"') {
    if (*p != '\\') {
      *o++ = *p++;
      continue;
    }
    ++p;
    // A backslash at the very end of the text ends the string.
    if (!*p) break;
    switch (*p) {
      case 'b': *o++ = '\b'; ++p; break;
      case 'f': *o++ = '\f'; ++p; break;
      case 'n': *o++ = '\n'; ++p; break;
      case 'r': *o++ = '\r'; ++p; break;
      case 't': *o++ = '\t'; ++p; break;
      case 'u': {
        unsigned code;
        if (!Hex4(p + 1, &code)) {
          *o++ = *p++;  // not four hex digits: the letter stands for itself
          break;
        }
        p += 5;
        // U+0000 would end the C string and a lone low surrogate is not a character, so both are
        // left out.
        if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) break;  // dropped
        if (code >= 0xD800 && code <= 0xDBFF) {
          unsigned low;
          if (p[0] != '\\' || p[1] != 'u' || !Hex4(p + 2, &low)) break;  // lone high surrogate
          p += 6;
          if (low < 0xDC00 || low > 0xDFFF) break;  // both dropped
          // Joins a surrogate pair into one code point. For example, D83D DE00 gives 0x1F600,
          // written as four bytes.
          code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
        }
        PutUtf8(o, code);
        break;
      }
      default:
        *o++ = *p++;
        break;
    }
  }
  *o = '\0';
  // An unterminated string still succeeds and returns at the text's end.
  if (*p == '"') ++p;
  item->valueString = out;
  item->type = JSON_STRING;
  return p;
}

const char* Parser::Value(Json* item, const char* value) {
  if (!value) return nullptr;
  switch (*value) {
    case '"':
      return ParseString(item, value);
    case '[': {
      if (++depth > Json::kMaxDepth) {
        g_error = value;
        return nullptr;
      }
      item->type = JSON_ARRAY;
      value = Skip(value + 1);
      // An empty array keeps a null child.
      if (*value == ']') {
        --depth;
        return value + 1;
      }
      Json* child = NewItem();
      item->child = child;
      // Each element is parsed recursively. A failure returns null straight up, leaving the
      // partial tree linked to item so Parse can free it.
      value = Skip(Value(child, Skip(value)));
      if (!value) return nullptr;
      item->size = 1;
      while (*value == ',') {
        Json* sibling = NewItem();
        child->next = sibling;
        child = sibling;
        value = Skip(Value(child, Skip(value + 1)));
        if (!value) return nullptr;
        ++item->size;
      }
      if (*value == ']') {
        --depth;
        return value + 1;
      }
      g_error = value;
      return nullptr;
    }
    case '{': {
      if (++depth > Json::kMaxDepth) {
        g_error = value;
        return nullptr;
      }
      item->type = JSON_OBJECT;
      value = Skip(value + 1);
      if (*value == '}') {
        --depth;
        return value + 1;
      }
      Json* child = nullptr;
      while (true) {
        // The member is linked before its key is checked, so after an error it is still in the
        // tree and gets disposed.
        Json* member = NewItem();
        if (child)
          child->next = member;
        else
          item->child = member;
        child = member;
        if (*value != '"') {
          g_error = value;
          return nullptr;
        }
        value = Skip(ParseString(member, value));
        // The key is read with the string parser and then moved into name, so valueString is
        // filled only by the member's value.
        member->name = member->valueString;
        member->valueString = nullptr;
        if (*value != ':') {
          g_error = value;
          return nullptr;
        }
        value = Skip(Value(member, Skip(value + 1)));
        if (!value) return nullptr;
        ++item->size;
        // A trailing comma before } fails, because the next round finds } where a key's opening
        // quote is expected.
        if (*value != ',') break;
        value = Skip(value + 1);
      }
      if (*value == '}') {
        --depth;
        return value + 1;
      }
      g_error = value;
      return nullptr;
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return ParseNumber(item, value);
    case 'f':
      // Literals are matched by their letters only. Whatever follows is left for an enclosing
      // array or object to reject; Parse does not look at text after the root value.
      if (std::strncmp(value + 1, "alse", 4) == 0) {
        item->type = JSON_FALSE;
        return value + 5;
      }
      break;
    case 'n':
      if (std::strncmp(value + 1, "ull", 3) == 0) {
        item->type = JSON_NULL;
        return value + 4;
      }
      break;
    case 't':
      if (std::strncmp(value + 1, "rue", 3) == 0) {
        item->type = JSON_TRUE;
        // true also sets valueInt to 1, so GetInt reads it as 1.
        item->valueInt = 1;
        return value + 4;
      }
      break;
    default:
      break;
  }
  g_error = value;
  return nullptr;
}

// Compares ASCII letters without regard to case. Two nulls are equal; one null is different from
// any string.
bool NamesEqualIgnoringCase(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

}  // namespace

// The previous error is cleared first, so GetError after a successful parse is null.
Json* Json::Parse(const char* text) {
  g_error = nullptr;
  if (!text) return nullptr;
  Json* root = NewItem();
  Parser parser;
  if (!parser.Value(root, Skip(text))) {
    Dispose(root);
    return nullptr;
  }
  return root;
}

const char* Json::GetError() { return g_error; }

// Frees a whole sibling chain starting at self and recurses only into children. Recursion depth
// therefore follows nesting, which parsing limits to kMaxDepth.
void Json::Dispose(Json* self) {
  while (self) {
    Json* next = self->next;
    if (self->child) Dispose(self->child);
    SPINE_FREE(self->valueString);
    SPINE_FREE(self->name);
    SPINE_FREE(self);
    self = next;
  }
}

// Returns the first child whose name matches without regard to case. Array elements have null
// names, so they never match a non-null name.
Json* Json::GetItem(const Json* object, const char* name) {
  if (!object) return nullptr;
  for (Json* c = object->child; c; c = c->next)
    if (NamesEqualIgnoringCase(c->name, name)) return c;
  return nullptr;
}

const char* Json::GetString(const Json* object, const char* name, const char* defaultValue) {
  const Json* item = GetItem(object, name);
  // A found item gives its valueString whatever its type. defaultValue is used only when the name
  // is absent.
  return item ? item->valueString : defaultValue;
}

float Json::GetFloat(const Json* object, const char* name, float defaultValue) {
  const Json* item = GetItem(object, name);
  return item ? item->valueFloat : defaultValue;
}

int Json::GetInt(const Json* object, const char* name, int defaultValue) {
  const Json* item = GetItem(object, name);
  // A missing name gives the default; a present item of any type gives its stored valueInt.
  return item ? item->valueInt : defaultValue;
}

}  // namespace spine

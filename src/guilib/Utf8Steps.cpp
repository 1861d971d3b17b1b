/*
 * Implements the UTF-8 cursor steps on one rule: Utf8SequenceLength reads a sequence's length from
 * its lead byte alone, and the backward length, character and byte counts, sequence start and word
 * boundaries all build on it. ByteAt makes the end of the text read as a zero byte, so forward
 * walks stop there. IsValidUtf8 is the only function that checks continuation bytes and value
 * ranges. FindRectAt is a plain hit test.
 */
#include "guilib/Utf8Steps.h"

namespace {

// The byte at i, or 0 at and past the end (the text's terminator).
uint8_t ByteAt(std::string_view text, size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; }

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

int Utf8SequenceLength(uint8_t b) {
  // C0 and C1 could only start overlong two-byte forms, so they join ASCII and stray continuation
  // bytes as one-byte characters.
  if (b < 0xC2) return 1;
  if (b <= 0xDF) return 2;
  if (b <= 0xEF) return 3;
  if (b <= 0xF4) return 4;
  return 1;
}

int Utf8PreviousLength(std::string_view text, unsigned position) {
  if (position > text.size()) return 1;
  // The longest length is tried first. At position 5, behind a three-byte sequence at 2..4, n=4
  // tests byte 1 (not a four-byte lead), then n=3 tests byte 2 and returns 3.
  for (unsigned n = 4; n >= 2; --n)
    if (position >= n && Utf8SequenceLength(ByteAt(text, position - n)) == static_cast<int>(n))
      return static_cast<int>(n);
  return 1;
}

unsigned Utf8CharsToBytes(std::string_view text, unsigned start, unsigned count) {
  unsigned bytes = 0;
  size_t p = start;
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t b = ByteAt(text, p);
    // A zero byte or the end stops the walk, so fewer than count characters may be covered.
    if (b == 0) break;
    const unsigned n = static_cast<unsigned>(Utf8SequenceLength(b));
    bytes += n;
    p += n;
  }
  return bytes;
}

int Utf8CountChars(std::string_view text, unsigned start, unsigned byteCount) {
  const size_t end = static_cast<size_t>(start) + byteCount;
  int count = 0;
  for (size_t p = start; p < end; ++count) p += static_cast<size_t>(Utf8SequenceLength(ByteAt(text, p)));
  return count;
}

unsigned Utf8SequenceStart(std::string_view text, unsigned position) {
  if (position >= text.size()) return static_cast<unsigned>(text.size());
  if (!IsContinuation(ByteAt(text, position))) return position;
  // The first non-continuation byte decides. It owns the position only when its sequence reaches
  // that far; a two-byte lead found at k=2 does not, and the position stands.
  for (unsigned k = 1; k <= 3 && k <= position; ++k) {
    const uint8_t b = ByteAt(text, position - k);
    if (IsContinuation(b)) continue;
    return Utf8SequenceLength(b) > static_cast<int>(k) ? position - k : position;
  }
  return position;
}

bool IsWordSeparator(uint8_t b) {
  return b == '\t' || b == '\n' || b == ' ' || b == ',' || b == '.' || b == '[' || b == ']';
}

unsigned PreviousWordBoundary(std::string_view text, unsigned position, bool skipSpaces) {
  if (position == 0) return 0;
  if (position > text.size()) position = static_cast<unsigned>(text.size());
  if (position == 0) return 0;
  unsigned i = position - 1;
  if (skipSpaces)
    while (i > 0 && ByteAt(text, i) == ' ') --i;
  while (i > 0) {
    // Directly behind a separator, with no spaces skipped, the step goes back one byte onto the
    // separator. Otherwise it lands on the byte after the separator.
    if (IsWordSeparator(ByteAt(text, i))) return i == position - 1 ? position - 1 : i + 1;
    --i;
  }
  return 0;
}

unsigned NextWordBoundary(std::string_view text, unsigned position, bool skipSpaces) {
  if (ByteAt(text, position) == 0) return position > text.size() ? static_cast<unsigned>(text.size()) : position;
  size_t p = position;
  if (skipSpaces)
    while (ByteAt(text, p) == ' ') ++p;
  for (;; ++p) {
    const uint8_t b = ByteAt(text, p);
    if (b == 0) return static_cast<unsigned>(p);
    // A separator at the start is stepped over by one byte, so repeated calls advance. On "a b"
    // from 1 this gives 2 without skipSpaces, and 3 with it.
    if (IsWordSeparator(b)) return static_cast<unsigned>(p == position ? p + 1 : p);
  }
}

unsigned FindRectAt(const std::vector<Rect>& rects, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].Contains(fx, fy)) return static_cast<unsigned>(i);
  return static_cast<unsigned>(rects.size());
}

bool IsValidUtf8(std::string_view text) {
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const int n = Utf8SequenceLength(b);
    if (n == 1 || size - i < static_cast<size_t>(n)) return false;
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    const uint8_t second = static_cast<uint8_t>(text[i + 1]);
    uint8_t low = 0x80, high = 0xBF;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    if (second < low || second > high) return false;
    for (int k = 2; k < n; ++k)
      if (!IsContinuation(static_cast<uint8_t>(text[i + static_cast<size_t>(k)]))) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

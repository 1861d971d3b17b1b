/*
 * Default measuring for fonts that only know whole-text widths: both methods clip the part to the
 * text, then walk it one UTF-8 character at a time and add up the GetTextWidth of each character.
 */
#include "guilib/GuiTextFont.h"

#include <algorithm>

#include "guilib/Utf8Steps.h"

namespace {

// The part [start, start + length) clipped to the text.
void ClipPart(std::string_view text, int& start, int& length) {
  const int size = static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF));
  start = std::clamp(start, 0, size);
  length = std::clamp(length, 0, size - start);
}

}  // namespace

int GuiTextFont::GetSubstringWidth(std::string_view text, int start, int length, int limit) {
  if (limit <= 0) return 0;
  ClipPart(text, start, length);
  const int end = start + length;
  int width = 0;
  // The limit counts bytes from start and is checked before each character, so a character that
  // crosses it still counts: with 1-byte characters and a limit of 2, two characters are added.
  for (int p = start; p < end && p - start < limit;) {
    const int n = std::min(Utf8SequenceLength(static_cast<uint8_t>(text[static_cast<size_t>(p)])), end - p);
    width += GetTextWidth(text.substr(static_cast<size_t>(p), static_cast<size_t>(n)));
    p += n;
  }
  return width;
}

int GuiTextFont::GetIndexAtX(std::string_view text, int start, int length, int x) {
  if (x <= 0) return start;
  ClipPart(text, start, length);
  const int end = start + length;
  int running = 0;
  for (int p = start; p < end;) {
    const int n = std::min(Utf8SequenceLength(static_cast<uint8_t>(text[static_cast<size_t>(p)])), end - p);
    running += GetTextWidth(text.substr(static_cast<size_t>(p), static_cast<size_t>(n)));
    // The byte where the running width first passes x is returned, so that character is not
    // counted as fitting.
    if (running > x) return p;
    p += n;
  }
  return end;
}

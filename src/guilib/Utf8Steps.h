// Cursor steps through UTF-8 text for the text box: the length of a character's byte sequence
// forwards and backwards, byte and character counts within a line, and the word boundaries of
// Ctrl+Left, Ctrl+Right and double clicks. They trust lead bytes only and never validate: a stray
// continuation byte or an invalid lead byte is a one-byte character. The text ends at its size or
// at the first zero byte; nothing is read outside it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "guilib/Rect.h"

// The length of the sequence that the byte leads: 1 below 0x80, 2 for C2-DF, 3 for E0-EF, 4 for
// F0-F4, 1 for every other byte.
int Utf8SequenceLength(uint8_t leadByte);
inline int Utf8SequenceLength(const char* p) { return Utf8SequenceLength(static_cast<uint8_t>(*p)); }

// The length of the sequence that ends just before position, judged by the lead bytes 4, 3 and 2
// bytes back only; 1 at positions 0 and 1 (and past the end, where the text is not looked at).
int Utf8PreviousLength(std::string_view text, unsigned position);

// How many bytes count characters take from byte start on (stopping at the end of the text or at
// a zero byte). The walk does not stop at a newline.
unsigned Utf8CharsToBytes(std::string_view text, unsigned start, unsigned count);

// How many characters lie in the byteCount bytes from start on; an end inside a sequence counts
// that sequence too.
int Utf8CountChars(std::string_view text, unsigned start, unsigned byteCount);

// The start of the sequence that holds the byte at position, judged as the steps above judge:
// a continuation byte covered by a lead byte up to three bytes before it moves back to that lead
// byte. Positions past the end become the text's size.
unsigned Utf8SequenceStart(std::string_view text, unsigned position);

// The word separators: tab, newline, space, ',', '.', '[' and ']'.
bool IsWordSeparator(uint8_t byte);

// The boundary before position: from inside or behind a word its first byte; directly behind a
// separator that separator's offset; with skipSpaces a run of spaces in front of the position is
// passed first. Offset 0 is never tested.
unsigned PreviousWordBoundary(std::string_view text, unsigned position, bool skipSpaces);
// The boundary after position: from inside a word the separator that ends it (or the text's end);
// from a separator the byte after it; with skipSpaces a run of spaces at the position first.
unsigned NextWordBoundary(std::string_view text, unsigned position, bool skipSpaces);

// The index of the first rectangle holding the point (edges inclusive), or the number of
// rectangles when none does.
unsigned FindRectAt(const std::vector<Rect>& rects, int x, int y);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence), the form a regular-expression engine in UTF-8 mode requires.
bool IsValidUtf8(std::string_view text);

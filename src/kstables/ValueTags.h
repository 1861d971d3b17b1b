// Value tags inside game texts ("<v=Name>", "<vi=Name>", "<vs=Name>"), replaced by the current
// integer or string of the named Values object, and the reading time of a piece of text.
#pragma once

#include <string>

class TKestrune;

// At most this many tags of one text are replaced.
inline constexpr int kMaxValueTagReplacements = 100;

// Replaces the value tags of text from left to right: "<v=" and "<vi=" give the object's ValueInt,
// "<vs=" its ValueString, an unknown name "'?'". Inserted text is never searched for tags again.
// True when every tag was replaced; false at the first malformed "<v" (no ">", a kind other than
// "=", "i=" or "s=", too short) or when more than kMaxValueTagReplacements tags are found: the
// text then keeps that tag and everything after it as written.
bool ReplaceValueTags(std::wstring& text, const TKestrune& database);

// The value written with "%d".
std::wstring FormatIntValue(int value);

// 130 ms per character (in single precision, truncated); negative counts give 0 and the result
// stops at the largest int.
int GetReadingTime(int characterCount);

// Value tags inside game texts ("<v=Name>", "<vi=Name>", "<vs=Name>"), replaced by the current
// integer or string of the named Values object, and the reading time of a piece of text.
#pragma once

#include <string>

class TKestrune;

// At most this many tags of one text are replaced, those inside inserted values included: a value
// that holds its own tag, directly or through other values, stops there.
inline constexpr int kMaxValueTagReplacements = 100;

// Replaces the value tags of text, always the first one left in the text: "<v=" and "<vi=" give
// the object's ValueInt, "<vs=" its ValueString, an unknown name "'?'". Each search starts again at
// the beginning, so tags inside an inserted value string are replaced too. True when no "<v" is
// left; false at the first malformed "<v" (no ">", a kind other than "=", "i=" or "s=", too short)
// or when a tag is left after kMaxValueTagReplacements replacements: the text then keeps that tag
// and everything after it as written.
bool ReplaceValueTags(std::wstring& text, const TKestrune& database);

// The value written with "%d".
std::wstring FormatIntValue(int value);

// 130 ms per character (in single precision, truncated); negative counts give 0 and the result
// stops at the largest int.
int GetReadingTime(int characterCount);

// Conversions between the program's wide strings (std::wstring, UTF-32 on Linux), UTF-8 and
// UTF-16 (char16_t, for data that is stored or hashed as UTF-16), and locale-free number text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 from wide text. Characters that are not valid code points become U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::string ToUtf8(std::u16string_view text);
// Wide text from UTF-8; malformed sequences become U+FFFD (never dropped silently).
std::wstring FromUtf8(std::string_view text);
// Strict conversion: empty optional when the text is not valid UTF-8.
std::optional<std::wstring> FromUtf8Strict(std::string_view text);
// Byte strings that need not be UTF-8 (file names on Linux are bytes): decoded as UTF-8, but a
// byte that is no part of valid UTF-8 (a Latin-1 name, say) becomes the code point U+DC00 + byte
// (U+DC80..U+DCFF, which valid UTF-8 never decodes to), and EncodeBytes turns exactly these back
// into their bytes, so that every byte string comes back unchanged. Everything else is encoded as
// ToUtf8 does; ToUtf8 itself shows the kept bytes as U+FFFD (in messages).
std::wstring DecodeBytes(std::string_view bytes);
std::string EncodeBytes(std::wstring_view text);
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);

// Numbers as text, always with '.' as separator, whatever the process locale says.
std::string FloatToText(double value, int decimals);   // like "%.*f"
std::optional<double> ParseDouble(std::string_view text);  // whole text must be a number
std::optional<int64_t> ParseInt64(std::string_view text);  // whole text, optional sign

std::wstring ToLower(std::wstring_view text);
std::string AsciiLower(std::string_view text);


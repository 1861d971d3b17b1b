// Small free functions of the base library: big-endian reads, colour and size parsing, the
// largest free address block, and UTF-8/UTF-16 helpers for the font and text-box code.
#pragma once

#include <array>
#include <cstdint>
#include <string>

uint32_t ReadUInt32BE(const uint8_t* bytes);
inline uint32_t ReadUInt32BE(const std::array<uint8_t, 4>& record) { return ReadUInt32BE(record.data()); }

struct TColorRGBA {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// "RRGGBB" (exactly six hex digits) -> colour with alpha 255; false leaves colour unchanged.
bool ParseHexColor(const std::wstring& text, TColorRGBA& colour);
// "640x480" (digits, a lower-case x, digits) -> width and height; false leaves them unchanged.
bool ParseSizeString(const std::wstring& text, int32_t& width, int32_t& height);

// Bytes in the largest run of free address space of the process.
int64_t GetLargestFreeMemoryBlock();

// One multi-byte UTF-8 sequence after its lead byte (>= 0x80); cursor points past the lead byte.
// The code point, or -1 for a bad lead byte, a bad or missing continuation byte, or an overlong form.
int32_t DecodeUTF8Sequence(uint8_t leadByte, const uint8_t** cursor, const uint8_t* end);

inline constexpr int32_t kUtf16StrictSurrogates = 0x40;
// UTF-16 units to UTF-8 without terminator: bytes written, -1 when the target is too small,
// -2 for an invalid surrogate with kUtf16StrictSurrogates; targetSize 0 returns the size needed.
int32_t Utf16ToUtf8(int32_t flags, const char16_t* source, int32_t unitCount, uint8_t* target, int32_t targetSize);
// The code point at the start of a UTF-16 sequence; 0 for a broken surrogate pair.
int32_t Utf16DecodeSurrogate(const char16_t* units, int32_t count);

// The decimal number at the start of the text, -1 when there is none.
int32_t StringToInt(const std::wstring& text);
float StringToFloat(const std::wstring& text);

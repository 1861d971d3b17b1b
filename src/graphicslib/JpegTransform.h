// The sample stage of the JPEG decoder: the 8x8 integer inverse DCT with zero skipping, the
// frequency-domain expansion of 2x2-subsampled chroma blocks and the YCbCr to RGBA conversion.
// Pure functions over caller-owned memory; UB-free for any coefficient values.
#pragma once

#include <cstdint>

namespace jpgd {

// Natural (row-major) index of zig-zag position k; positions past 63 map to 63.
extern const uint8_t kZigZag[64 + 16];

// Inverse DCT of one block of dequantised coefficients (natural order). lastK is the zig-zag
// position of the last non-zero coefficient (0: only DC). Writes 8 rows of 8 samples.
void IdctBlock(const int16_t* block, int lastK, uint8_t* out, int stride);
// The portable form, with row and column passes that skip the coefficients known to be zero;
// IdctBlock uses SIMD for blocks with many coefficients where the processor has it.
void IdctBlockScalar(const int16_t* block, int lastK, uint8_t* out, int stride);

// Expands an 8x8 chroma block that covers 16x16 pixels into the coefficients of the four 8x8
// blocks of that area (top left, top right, bottom left, bottom right), as if the block were the
// low-frequency part of a 16x16 block. Returns the lastK to use for the four blocks.
int ExpandChromaBlock(const int16_t* block, int lastK, int16_t* out4);
// The portable form (the SIMD form gives the same coefficients for valid data).
int ExpandChromaBlockScalar(const int16_t* block, int lastK, int16_t* out4);

// Converts width pixels to R, G, B, 255. cbShift 1 halves the chroma columns (2x1 sampling).
void ConvertYccLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int cbShift, int width,
                    uint8_t* out);
// The portable form for pixels from .. width - 1 (the SIMD form gives the same bytes).
void ConvertYccLineScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int cbShift, int from, int width,
                          uint8_t* out);

}  // namespace jpgd

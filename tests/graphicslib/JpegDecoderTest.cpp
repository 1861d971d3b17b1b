/*
 * Tests the jpgd decoder in three ways. Whole fixture files are decoded through the memory, stream
 * and file entry points and compared with reference RGBA. A JpegDecoder is driven line by line to
 * read its error code after a failure. A minimal 8x8 grey JPEG is built from separate segments,
 * and each failure case edits one segment to provoke exactly one error code. The remaining tests
 * check the inverse DCT and the 2x2 chroma expansion against a floating-point reference transform,
 * and check that the SIMD forms give the same bytes as the scalar forms.
 */
#include "graphicslib/JpegDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "graphicslib/JpegTransform.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

// One decode result. ok is set only when the decoder returned a buffer, so the other fields are
// meaningful only then.
struct TDecoded {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int comps = 0;
  bool ok = false;
};

// Copies the decoder's buffer into the vector and frees it, so callers never own decoder memory.
TDecoded Decode(const std::vector<uint8_t>& data, int req) {
  TDecoded d;
  uint8_t* p = jpgd::DecodeJpegFromMemory(data.data(), static_cast<int>(data.size()), &d.width, &d.height, &d.comps, req);
  if (p) {
    d.ok = true;
    // The size uses req, not d.comps: comps reports the file's components (1 for grey) while the
    // buffer holds req bytes per pixel, e.g. 29 x 21 at req 4 copies 2436 bytes.
    d.pixels.assign(p, p + static_cast<size_t>(d.width) * d.height * req);
    std::free(p);
  }
  return d;
}

// The decoder's status after reading everything it can.
int DecoderStatus(const std::vector<uint8_t>& data) {
  // Constructing the decoder parses the headers, so a header error is already visible here and is
  // returned before BeginDecoding.
  jpgd::jpeg_decoder_mem_stream stream(data.data(), static_cast<uint32_t>(data.size()));
  jpgd::JpegDecoder decoder(&stream);
  if (decoder.GetErrorCode() != 0) return decoder.GetErrorCode();
  decoder.BeginDecoding();
  const void* line;
  uint32_t len;
  // Decode gives 0 for each line, so the loop stops on the end (1) or on a failure, and the error
  // code read afterwards is 0 for any stream that ends cleanly.
  while (decoder.Decode(&line, &len) == 0) {
  }
  return decoder.GetErrorCode();
}

// Reads a named fixture file in full.
std::vector<uint8_t> Fixture(const std::string& name) { return ReadAllBytes(PictureFixture(name)); }

// Offset of the n-th (0-based) occurrence of the marker FF code.
size_t FindMarker(const std::vector<uint8_t>& d, uint8_t code, int n = 0) {
  // The bound i + 1 < size keeps the code byte in range; n-- runs only on a match because of the
  // short-circuit, so n = 2 returns the third occurrence.
  for (size_t i = 0; i + 1 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == code && n-- == 0) return i;
  return std::string::npos;
}

// Pieces of a minimal 8x8 greyscale baseline JPEG whose one block is flat grey (128).
struct TTinyJpeg {
  // The segment length is big-endian and counts its own two bytes: the 9-byte SOF payload gives 00
  // 0B.
  static std::vector<uint8_t> Seg(uint8_t marker, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> s = {0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
                              static_cast<uint8_t>(payload.size() + 2)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
  }
  // The payload is the class/index byte, then 16 code-length counts with one code of length 1 and
  // the rest zero-filled by resize, then the one symbol, so the single code is the bit 0.
  static std::vector<uint8_t> Dht(uint8_t index, uint8_t symbol) {
    std::vector<uint8_t> p = {index, 1};
    p.resize(17, 0);
    p.push_back(symbol);
    return Seg(0xC4, p);
  }
  std::vector<uint8_t> soi = {0xFF, 0xD8};
  // Table 0 at 8-bit precision with all 64 entries 1, so coefficients pass through unscaled.
  std::vector<uint8_t> dqt = [] {
    std::vector<uint8_t> p(65, 1);
    p[0] = 0;
    return Seg(0xDB, p);
  }();
  // Payload indices used by the failure cases: sof[4] precision, sof[5..6] height, sof[7..8]
  // width, sof[9] component count, sof[10] id, sof[11] sampling, sof[12] quantisation table.
  std::vector<uint8_t> sof = Seg(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  std::vector<uint8_t> dhtDc = Dht(0x00, 0x00);
  std::vector<uint8_t> dhtAc = Dht(0x10, 0x00);
  // One component (id 1, tables 0/0), spectral range 0..63, no successive approximation; sos[7]
  // and sos[8] are the range bounds and sos[9] the approximation byte.
  std::vector<uint8_t> sos = Seg(0xDA, {1, 1, 0x00, 0, 63, 0});
  // With symbol 0 as the only code in both tables, the zero bits decode to a DC difference of 0
  // and then end-of-block, so every coefficient is zero and the block comes out flat.
  std::vector<uint8_t> data = {0x00, 0x00};
  std::vector<uint8_t> eoi = {0xFF, 0xD9};

  // The fixed order matches a real file; a cleared part drops its segment entirely, which is how
  // the missing-table and missing-scan cases are made.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> all;
    for (const auto* part : {&soi, &dqt, &sof, &dhtDc, &dhtAc, &sos, &data, &eoi})
      all.insert(all.end(), part->begin(), part->end());
    return all;
  }
};

// A stream that counts its reads.
class TCountingStream : public jpgd::jpeg_decoder_stream {
 public:
  // Each read reports the end of the stream with zero bytes, so any nonzero count shows that the
  // decoder touched the stream.
  int reads = 0;
  int read(uint8_t*, int, bool* eof) override {
    ++reads;
    *eof = true;
    return 0;
  }
};

}  // namespace

// Every fixture decodes to the pixels the ffmpeg command line decodes it to: within rounding for
// full-resolution colour and grey; subsampled chroma is upsampled differently (repeated samples
// for 4:2:2 and 4:4:0, frequency-domain expansion for 4:2:0), which the smooth pictures keep small.
TEST(JpegDecoderTest, FixturesMatchFfmpeg) {
  // Per-fixture limits on the largest and the mean per-byte difference from the reference.
  struct TCase {
    const char* name;
    int comps;
    int maxDiff;
    double meanDiff;
  };
  const TCase cases[] = {
      {"jpeg_444.jpg", 3, 2, 0.1},        {"jpeg_grey.jpg", 1, 1, 0.1},       {"jpeg_422.jpg", 3, 16, 2.0},
      {"jpeg_420.jpg", 3, 16, 2.0},       {"jpeg_440.jpg", 3, 16, 2.0},       {"jpeg_420_ffmpeg.jpg", 3, 16, 2.0},
      {"jpeg_prog_444.jpg", 3, 2, 0.1},   {"jpeg_prog_grey.jpg", 1, 1, 0.1},  {"jpeg_prog_420.jpg", 3, 16, 2.0},
      {"jpeg_restart_420.jpg", 3, 16, 2.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case asks for 4 components, so grey files are compared as RGBA too.
    const TDecoded d = Decode(Fixture(c.name), 4);
    // The decoder status is printed only when the decode fails, to name the error.
    ASSERT_TRUE(d.ok) << DecoderStatus(Fixture(c.name));
    EXPECT_EQ(d.width, 29);
    EXPECT_EQ(d.height, 21);
    EXPECT_EQ(d.comps, c.comps);
    const TPixelDiff diff = CompareRgba(d.pixels, ReferenceRgba(c.name));
    EXPECT_LE(diff.maxDiff, c.maxDiff) << DescribeDiff(diff);
    EXPECT_LE(diff.meanDiff, c.meanDiff) << DescribeDiff(diff);
  }
}

// The progressive and restart-marker files hold the same coefficients as their baseline twins.
TEST(JpegDecoderTest, ProgressiveAndRestartFilesDecodeLikeBaseline) {
  const std::pair<const char*, const char*> pairs[] = {{"jpeg_prog_420.jpg", "jpeg_420.jpg"},
                                                       {"jpeg_prog_444.jpg", "jpeg_444.jpg"},
                                                       {"jpeg_prog_grey.jpg", "jpeg_grey.jpg"},
                                                       {"jpeg_restart_420.jpg", "jpeg_420.jpg"}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a);
    const TDecoded da = Decode(Fixture(a), 4), db = Decode(Fixture(b), 4);
    ASSERT_TRUE(da.ok);
    ASSERT_TRUE(db.ok);
    // Same coefficients must give identical bytes, so no tolerance is allowed.
    EXPECT_EQ(HexOf(da.pixels), HexOf(db.pixels));
  }
}

// ffmpeg writes 4:4:4 as 1x2 sampling in every component; only 1x1 chroma is supported.
TEST(JpegDecoderTest, ChromaSamplingOtherThanOneIsRefused) {
  // The header is refused during parsing, so the full decode must fail as well.
  EXPECT_EQ(DecoderStatus(Fixture("jpeg_444_ffmpeg.jpg")), jpgd::kJpegUnsupportedSampling);
  const TDecoded d = Decode(Fixture("jpeg_444_ffmpeg.jpg"), 4);
  EXPECT_FALSE(d.ok);
}

TEST(JpegDecoderTest, RequestedComponents) {
  const TDecoded grey4 = Decode(Fixture("jpeg_grey.jpg"), 4);
  const TDecoded grey3 = Decode(Fixture("jpeg_grey.jpg"), 3);
  const TDecoded grey1 = Decode(Fixture("jpeg_grey.jpg"), 1);
  // Grey asked for 4 or 3 components must repeat the grey value, with alpha 255 in the 4-component
  // case.
  ASSERT_TRUE(grey4.ok && grey3.ok && grey1.ok);
  EXPECT_EQ(grey1.comps, 1);
  for (size_t i = 0; i < grey1.pixels.size(); ++i) {
    const uint8_t g = grey1.pixels[i];
    ASSERT_EQ(HexOf(&grey4.pixels[i * 4], 4), HexOf(std::vector<uint8_t>{g, g, g, 255}));
    ASSERT_EQ(HexOf(&grey3.pixels[i * 3], 3), HexOf(std::vector<uint8_t>{g, g, g}));
  }
  const TDecoded rgba = Decode(Fixture("jpeg_420.jpg"), 4);
  const TDecoded rgb = Decode(Fixture("jpeg_420.jpg"), 3);
  const TDecoded luma = Decode(Fixture("jpeg_420.jpg"), 1);
  ASSERT_TRUE(rgba.ok && rgb.ok && luma.ok);
  for (size_t i = 0; i < luma.pixels.size(); ++i) {
    const uint8_t* p = &rgba.pixels[i * 4];
    ASSERT_EQ(HexOf(&rgb.pixels[i * 3], 3), HexOf(p, 3));
    ASSERT_EQ(p[3], 255);
    // The weights sum to 65536, and adding 32768 before the shift rounds to nearest: white
    // 255,255,255 gives (65536 * 255 + 32768) >> 16 = 255.
    ASSERT_EQ(luma.pixels[i], (19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16);
  }
}

// A component request of 2 and null stream or output pointers all return null; the read count
// shows these are rejected before any read.
TEST(JpegDecoderTest, BadArgumentsGiveNullWithoutReading) {
  TCountingStream stream;
  int w = -1, h = -1, c = -1;
  EXPECT_EQ(jpgd::DecodeJpegFromStream(&stream, &w, &h, &c, 2), nullptr);
  // The component output is written as 0 even though the call fails.
  EXPECT_EQ(c, 0);
  EXPECT_EQ(jpgd::DecodeJpegFromStream(&stream, &w, &h, nullptr, 4), nullptr);
  EXPECT_EQ(jpgd::DecodeJpegFromStream(nullptr, &w, &h, &c, 4), nullptr);
  EXPECT_EQ(jpgd::DecodeJpegFromStream(&stream, nullptr, &h, &c, 4), nullptr);
  EXPECT_EQ(stream.reads, 0);
  EXPECT_EQ(jpgd::DecodeJpegFromFile("/nonexistent/x.jpg", &w, &h, &c, 4), nullptr);
}

TEST(JpegDecoderTest, OtherDataBeforeTheImage) {
  const std::vector<uint8_t> jpeg = Fixture("jpeg_444.jpg");
  const TDecoded plain = Decode(jpeg, 4);
  // Spaces before the image: up to 4095 bytes are skipped, while 4096 makes the search for the
  // start marker give up.
  for (size_t junk : {size_t(1), size_t(100), size_t(4095), size_t(4096)}) {
    SCOPED_TRACE(junk);
    std::vector<uint8_t> data(junk, 0x20);
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    if (junk <= 4095) {
      const TDecoded d = Decode(data, 4);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(HexOf(d.pixels), HexOf(plain.pixels));
    } else {
      EXPECT_EQ(DecoderStatus(data), jpgd::kJpegNotJpeg);
    }
  }
  // An end-of-image marker in the data before ends the search.
  std::vector<uint8_t> data = {0x01, 0xFF, 0xD9, 0x02};
  data.insert(data.end(), jpeg.begin(), jpeg.end());
  EXPECT_EQ(DecoderStatus(data), jpgd::kJpegNotJpeg);
  // A zero length is passed with a real pointer, so the check is on the length alone.
  const uint8_t none[1] = {0};
  int w, h, c;
  EXPECT_EQ(jpgd::DecodeJpegFromMemory(none, 0, &w, &h, &c, 4), nullptr);
  jpgd::jpeg_decoder_mem_stream empty(none, 0);
  EXPECT_EQ(jpgd::JpegDecoder(&empty).GetErrorCode(), jpgd::kJpegNotJpeg);
}

// Data cut off inside the entropy-coded segment still gives the whole picture (decoded on 1 bits).
TEST(JpegDecoderTest, TruncatedDataDecodesWithoutStreamError) {
  for (const char* name : {"jpeg_420.jpg", "jpeg_prog_420.jpg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> data = Fixture(name);
    // Cut inside the data of the last scan.
    size_t sos = std::string::npos;
    // Keeps the offset of the last SOS marker, so progressive files are cut in their final scan.
    for (int n = 0; FindMarker(data, 0xDA, n) != std::string::npos; ++n) sos = FindMarker(data, 0xDA, n);
    ASSERT_NE(sos, std::string::npos);
    ASSERT_GT(data.size(), sos + 30);
    data.resize(sos + 30);
    // A stream cut short is not reported as an error, and the height stays the full 21 rows.
    EXPECT_EQ(DecoderStatus(data), 0);
    const TDecoded d = Decode(data, 4);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.height, 21);
  }
}

// A failure after some rows keeps those rows; one before the first row gives height 0.
TEST(JpegDecoderTest, FailureKeepsTheRowsDecodedSoFar) {
  const std::vector<uint8_t> good = Fixture("jpeg_restart_420.jpg");
  const TDecoded full = Decode(good, 4);
  ASSERT_TRUE(full.ok);
  // Restart interval 1 over 2 x 2 MCUs of 16 lines: RST0 follows MCU 0, RST1 MCU 1, RST2 MCU 2.
  struct TCase {
    int marker;
    int height;
  };
  // Width 29 and height 21 give 2 x 2 MCUs of 16 lines. Breaking RST0 fails inside the first MCU
  // row, giving height 0; breaking RST2 fails in the second row, keeping the 16 lines of the
  // first.
  for (const TCase& c : {TCase{0, 0}, TCase{2, 16}}) {
    SCOPED_TRACE(c.marker);
    std::vector<uint8_t> data = good;
    const size_t at = FindMarker(data, static_cast<uint8_t>(0xD0 + c.marker));
    ASSERT_NE(at, std::string::npos);
    // 0xD5 is a valid restart code but out of sequence, so only the sequence check can reject it.
    data[at + 1] = 0xD5;
    EXPECT_EQ(DecoderStatus(data), jpgd::kJpegBadRestartMarker);
    const TDecoded d = Decode(data, 4);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 29);
    EXPECT_EQ(d.height, c.height);
    // The kept rows must equal the start of the undamaged decode.
    EXPECT_EQ(HexOf(d.pixels), HexOf(std::vector<uint8_t>(full.pixels.begin(), full.pixels.begin() + d.pixels.size())));
  }
}

TEST(JpegDecoderTest, TinyImageDecodesFlat) {
  // One component is asked for, so the expected 64 bytes are the grey samples themselves.
  const TDecoded d = Decode(TTinyJpeg().Bytes(), 1);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 8);
  EXPECT_EQ(d.height, 8);
  EXPECT_EQ(HexOf(d.pixels), HexOf(std::vector<uint8_t>(64, 128)));
}

TEST(JpegDecoderTest, FailureCodes) {
  using T = TTinyJpeg;
  struct TCase {
    const char* what;
    std::function<void(TTinyJpeg&)> change;
    int code;
  };
  const std::vector<uint8_t> noTables(65, 1);
  // Each case edits one piece. Heights 0x4001 = 16385 and 0 are out of range; dqt[4] is the table
  // byte of the DQT payload; dhtDc[4] = 0x18 names class 1 index 8. Symbol 0xF1 read repeatedly
  // from the zero bits places coefficients at 1, 17, 33, 49 and then 65, past 63; 0xF0 skips 16
  // zeros per code in the same way.
  const TCase cases[] = {
      {"12-bit samples", [](T& j) { j.sof[4] = 12; }, jpgd::kJpegBadPrecision},
      {"height 0", [](T& j) { j.sof[5] = 0, j.sof[6] = 0; }, jpgd::kJpegBadHeight},
      {"height 16385", [](T& j) { j.sof[5] = 0x40, j.sof[6] = 0x01; }, jpgd::kJpegBadHeight},
      {"width 0", [](T& j) { j.sof[7] = 0, j.sof[8] = 0; }, jpgd::kJpegBadWidth},
      {"5 components", [](T& j) { j.sof = T::Seg(0xC0, {8, 0, 8, 0, 8, 5, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0, 5, 0x11, 0}); },
       jpgd::kJpegTooManyComponents},
      {"frame header length", [](T& j) { j.sof = T::Seg(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0}); }, jpgd::kJpegBadSofLength},
      {"CMYK", [](T& j) { j.sof = T::Seg(0xC0, {8, 0, 8, 0, 8, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0}); },
       jpgd::kJpegUnsupportedComponents},
      {"2 components", [](T& j) { j.sof = T::Seg(0xC0, {8, 0, 8, 0, 8, 2, 1, 0x11, 0, 2, 0x11, 0}); },
       jpgd::kJpegUnsupportedComponents},
      {"grey 2x2", [](T& j) { j.sof[11] = 0x22; }, jpgd::kJpegUnsupportedSampling},
      {"luma 3x1", [](T& j) { j.sof = T::Seg(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x31, 0, 2, 0x11, 0, 3, 0x11, 0}); },
       jpgd::kJpegUnsupportedSampling},
      {"arithmetic frame", [](T& j) { j.sof[1] = 0xC9; }, jpgd::kJpegArithmeticCoding},
      {"lossless frame", [](T& j) { j.sof[1] = 0xC3; }, jpgd::kJpegUnsupportedFrame},
      {"no frame", [](T& j) { j.sof.clear(); }, jpgd::kJpegUnsupportedFrame},
      {"DAC", [](T& j) { j.dqt = T::Seg(0xCC, {0, 0}); }, jpgd::kJpegArithmeticCoding},
      {"TEM", [](T& j) { j.dqt = {0xFF, 0x01}; }, jpgd::kJpegUnexpectedMarker},
      {"RST before the frame", [](T& j) { j.dqt = {0xFF, 0xD3}; }, jpgd::kJpegUnexpectedMarker},
      {"DRI length", [](T& j) { j.dqt = T::Seg(0xDD, {0, 1, 0}); }, jpgd::kJpegBadDriLength},
      {"marker length 1", [](T& j) { j.dqt = {0xFF, 0xFE, 0x00, 0x01}; }, jpgd::kJpegBadMarkerLength},
      {"DQT table 4", [](T& j) { j.dqt[4] = 4; }, jpgd::kJpegBadDqtTable},
      {"DQT length 1", [](T& j) { j.dqt = {0xFF, 0xDB, 0x00, 0x01}; }, jpgd::kJpegBadDqtLength},
      {"DQT short", [](T& j) { j.dqt = T::Seg(0xDB, std::vector<uint8_t>(40, 1)); }, jpgd::kJpegShortDqt},
      {"DHT length 1", [](T& j) { j.dhtDc = {0xFF, 0xC4, 0x00, 0x01}; }, jpgd::kJpegBadDhtLength},
      {"DHT short", [](T& j) { j.dhtDc = T::Seg(0xC4, {0x00, 2, 0, 0}); }, jpgd::kJpegBadDhtLength},
      {"DHT counts", [](T& j) { j.dhtDc = T::Seg(0xC4, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 200, 100, 0, 0, 0, 0, 0, 0}); },
       jpgd::kJpegBadDhtCounts},
      {"DHT index", [](T& j) { j.dhtDc[4] = 0x18; }, jpgd::kJpegBadDhtIndex},
      {"SOS length", [](T& j) { j.sos = T::Seg(0xDA, {1, 1, 0x00, 0, 63, 0, 0}); }, jpgd::kJpegBadSosLength},
      {"SOS 0 components", [](T& j) { j.sos = T::Seg(0xDA, {0, 0, 63, 0}); }, jpgd::kJpegBadSosLength},
      {"SOS component", [](T& j) { j.sos[5] = 9; }, jpgd::kJpegBadScanComponent},
      {"no AC table", [](T& j) { j.dhtAc.clear(); }, jpgd::kJpegUndefinedHuffTable},
      {"no quantisation table", [](T& j) { j.sof[12] = 1; }, jpgd::kJpegUndefinedQuantTable},
      {"no scan", [](T& j) { j.sos.clear(); }, jpgd::kJpegUnexpectedMarker},
      {"coefficient past 63", [](T& j) { j.dhtAc = T::Dht(0x10, 0xF1); }, jpgd::kJpegDecodeError},
      {"zero run past 63", [](T& j) { j.dhtAc = T::Dht(0x10, 0xF0); }, jpgd::kJpegDecodeError},
      {"progressive: spectral end < start", [](T& j) { j.sof[1] = 0xC2, j.sos[7] = 2, j.sos[8] = 1; },
       jpgd::kJpegBadSpectralRange},
      {"progressive: spectral end > 63", [](T& j) { j.sof[1] = 0xC2, j.sos[7] = 1, j.sos[8] = 64; },
       jpgd::kJpegBadSpectralRange},
      {"progressive: DC scan with AC", [](T& j) { j.sof[1] = 0xC2, j.sos[7] = 0, j.sos[8] = 5; },
       jpgd::kJpegBadSpectralRange},
      {"progressive: successive approximation", [](T& j) { j.sof[1] = 0xC2, j.sos[8] = 0, j.sos[9] = 0x20; },
       jpgd::kJpegBadSuccessiveApprox},
      {"progressive: AC scan of 3 components",
       [](T& j) {
         // Three components in a progressive frame whose scan covers AC range 1..5; the expected
         // error shows such a scan is refused when it names several components.
         j.sof = T::Seg(0xC2, {8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
         j.sos = T::Seg(0xDA, {3, 1, 0, 2, 0, 3, 0, 1, 5, 0});
       },
       jpgd::kJpegBadSpectralRange},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTinyJpeg jpeg;
    c.change(jpeg);
    // The same edited bytes go through the status check and through the one-call decode.
    EXPECT_EQ(DecoderStatus(jpeg.Bytes()), c.code);
    int w, h, comps;
    const std::vector<uint8_t> bytes = jpeg.Bytes();
    uint8_t* p = jpgd::DecodeJpegFromMemory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comps, 4);
    if (p) {
      // A buffer is allowed back only with height 0, since every failure here happens before the
      // first MCU row completes.
      EXPECT_EQ(h, 0);  // a failure inside the first MCU row keeps no row
    }
    std::free(p);
  }
}

TEST(JpegDecoderTest, DecoderOperations) {
  const std::vector<uint8_t> data = Fixture("jpeg_420.jpg");
  jpgd::jpeg_decoder_mem_stream stream(data.data(), static_cast<uint32_t>(data.size()));
  jpgd::JpegDecoder decoder(&stream);
  // Header values are available right after construction, before BeginDecoding.
  ASSERT_EQ(decoder.GetErrorCode(), 0);
  EXPECT_EQ(decoder.GetWidth(), 29);
  EXPECT_EQ(decoder.GetHeight(), 21);
  EXPECT_EQ(decoder.GetNumComponents(), 3);
  const void* line = nullptr;
  uint32_t length = 0;
  // Decode before BeginDecoding returns -1, and a second BeginDecoding still returns 0.
  EXPECT_EQ(decoder.Decode(&line, &length), -1);  // not begun
  EXPECT_EQ(decoder.BeginDecoding(), 0);
  EXPECT_EQ(decoder.BeginDecoding(), 0);
  int lines = 0;
  while (decoder.Decode(&line, &length) == 0) {
    // Three-component output is still 4 bytes per pixel, so each line is 29 * 4 bytes.
    EXPECT_EQ(length, 29u * 4);
    ++lines;
  }
  EXPECT_EQ(lines, 21);
  // After the last line Decode keeps answering 1.
  EXPECT_EQ(decoder.Decode(&line, &length), 1);
}

TEST(JpegDecoderTest, Streams) {
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  jpgd::jpeg_decoder_mem_stream mem(bytes, 5);
  uint8_t buf[8];
  bool eof = true;
  EXPECT_EQ(mem.read(buf, 3, &eof), 3);
  EXPECT_FALSE(eof);
  // The end flag is set only by a read that finds nothing left, not by one that takes exactly the
  // rest.
  EXPECT_EQ(mem.read(buf, 2, &eof), 2);  // exactly the rest: not yet the end
  EXPECT_FALSE(eof);
  EXPECT_EQ(mem.read(buf, 4, &eof), 0);
  EXPECT_TRUE(eof);
  jpgd::jpeg_decoder_mem_stream none;
  // A default-constructed memory stream and an unopened file stream both answer -1.
  EXPECT_EQ(none.read(buf, 4, &eof), -1);

  jpgd::jpeg_decoder_file_stream file;
  EXPECT_EQ(file.read(buf, 4, &eof), -1);
  EXPECT_FALSE(file.open("/nonexistent/file.jpg"));
  ASSERT_TRUE(file.open(PictureFixture("jpeg_420.jpg").c_str()));
  file.close();

  int w, h, c;
  uint8_t* p = jpgd::DecodeJpegFromFile(PictureFixture("jpeg_420.jpg").c_str(), &w, &h, &c, 4);
  ASSERT_NE(p, nullptr);
  const TDecoded fromMemory = Decode(Fixture("jpeg_420.jpg"), 4);
  // File and memory decoding of the same fixture must give identical bytes.
  EXPECT_EQ(HexOf(p, static_cast<size_t>(w) * h * 4), HexOf(fromMemory.pixels));
  std::free(p);
}

namespace {

// Reference 2-D inverse DCT (orthonormal, as JPEG defines it) of an n x n block, level shifted.
std::vector<double> ReferenceIdct(const std::vector<double>& coef, int n) {
  const double pi = 3.14159265358979323846;
  std::vector<double> out(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      double s = 0;
      for (int v = 0; v < n; ++v)
        for (int u = 0; u < n; ++u) {
          // Orthonormal scale factors: sqrt(1/n) for the zero frequency, sqrt(2/n) for the others.
          const double cu = u == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n);
          const double cv = v == 0 ? std::sqrt(1.0 / n) : std::sqrt(2.0 / n);
          s += cu * cv * coef[static_cast<size_t>(v) * n + u] * std::cos((2 * x + 1) * u * pi / (2 * n)) *
               std::cos((2 * y + 1) * v * pi / (2 * n));
        }
      // The +128 level shift takes samples back to the 0..255 range before the caller clamps.
      out[static_cast<size_t>(y) * n + x] = s + 128;
    }
  return out;
}

}  // namespace

TEST(JpegDecoderTest, IdctMatchesReferenceTransform) {
  uint32_t seed = 7;
  for (int trial = 0; trial < 200; ++trial) {
    int16_t block[64] = {};
    std::vector<double> coef(64);
    // lastK cycles 0..63, filling that many zigzag positions, so the IDCT's shortcuts for few
    // coefficients are covered as well.
    const int lastK = trial % 64;
    for (int k = 0; k <= lastK; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Linear congruential step; the high bits give -80..80, and the DC is scaled up while later
      // coefficients are scaled down to stay within image-like ranges.
      const int v = static_cast<int>((seed >> 16) % 161) - 80;
      block[jpgd::kZigZag[k]] = static_cast<int16_t>(k == 0 ? v * 4 : v / (1 + k / 8));
    }
    for (int i = 0; i < 64; ++i) coef[static_cast<size_t>(i)] = block[i];
    uint8_t out[64];
    jpgd::IdctBlock(block, lastK, out, 8);
    const std::vector<double> ref = ReferenceIdct(coef, 8);
    for (int i = 0; i < 64; ++i) {
      // The reference is clamped the way output bytes are, then 1 level of rounding error is
      // allowed.
      const double r = std::min(255.0, std::max(0.0, ref[static_cast<size_t>(i)]));
      ASSERT_LE(std::abs(out[i] - r), 1.0) << "trial " << trial << " sample " << i;
    }
  }
  // Extreme coefficients (corrupt data) clamp instead of overflowing.
  int16_t extreme[64];
  for (int i = 0; i < 64; ++i) extreme[i] = (i % 3) ? 32767 : -32768;
  uint8_t out[64];
  // Only completion is checked: saturated input must not overflow inside the transform.
  jpgd::IdctBlock(extreme, 63, out, 8);
}

// A 2x2-subsampled chroma block is upsampled in the frequency domain: the four blocks it expands
// to must show the 16 x 16 inverse transform of the block taken as the low frequencies of 16 x 16.
TEST(JpegDecoderTest, ChromaExpansionMatches16x16Transform) {
  uint32_t seed = 11;
  for (int trial = 0; trial < 100; ++trial) {
    int16_t block[64] = {};
    const int lastK = trial % 64;
    for (int k = 0; k <= lastK; ++k) {
      seed = seed * 1103515245u + 12345u;
      const int v = static_cast<int>((seed >> 16) % 121) - 60;
      block[jpgd::kZigZag[k]] = static_cast<int16_t>(k == 0 ? v * 4 : v / (1 + k / 10));
    }
    int16_t four[256];
    // The return value is the last coefficient index to pass on to the IDCT for the expanded
    // blocks.
    const int k4 = jpgd::ExpandChromaBlock(block, lastK, four);
    uint8_t pixels[16 * 16];
    // The four 8x8 blocks tile a 16-wide buffer: offsets 0 and 8 are the top-left and top-right,
    // and offsets 128 and 136 start row 8.
    jpgd::IdctBlock(four, k4, pixels, 16);
    jpgd::IdctBlock(four + 64, k4, pixels + 8, 16);
    jpgd::IdctBlock(four + 128, k4, pixels + 128, 16);
    jpgd::IdctBlock(four + 192, k4, pixels + 136, 16);
    // 16 x 16 coefficients: the 8 x 8 ones scaled by 2 (twice the samples in each direction).
    std::vector<double> coef(256, 0.0);
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) coef[static_cast<size_t>(v) * 16 + u] = 2.0 * block[v * 8 + u];
    const std::vector<double> ref = ReferenceIdct(coef, 16);
    for (int i = 0; i < 256; ++i) {
      const double r = std::min(255.0, std::max(0.0, ref[static_cast<size_t>(i)]));
      ASSERT_LE(std::abs(pixels[i] - r), 2.0) << "trial " << trial << " sample " << i;
    }
  }
}

// The SIMD forms of the transform, the chroma expansion and the colour conversion give the same
// bytes as the portable forms for the coefficients of valid images.
TEST(JpegDecoderTest, SimdAndPortableFormsAgree) {
  uint32_t seed = 99;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    // Uniform values in -range..range.
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
  };
  for (int trial = 0; trial < 2000; ++trial) {
    int16_t block[64] = {};
    // lastK is at least 1 so every block has an AC term.
    const int lastK = 1 + trial % 63;
    for (int k = 0; k <= lastK; ++k) block[jpgd::kZigZag[k]] = static_cast<int16_t>(next(k == 0 ? 1024 : 1024 / (1 + k / 4)));
    uint8_t a[64], b[64];
    jpgd::IdctBlock(block, lastK, a, 8);
    jpgd::IdctBlockScalar(block, lastK, b, 8);
    ASSERT_EQ(HexOf(a, 64), HexOf(b, 64)) << "trial " << trial;
    int16_t ea[256], eb[256];
    jpgd::ExpandChromaBlock(block, lastK, ea);
    jpgd::ExpandChromaBlockScalar(block, lastK, eb);
    ASSERT_EQ(HexOf(reinterpret_cast<uint8_t*>(ea), sizeof(ea)), HexOf(reinterpret_cast<uint8_t*>(eb), sizeof(eb)))
        << "trial " << trial;
  }
  // Every chroma pair with a few luma values, full and half chroma resolution, with a tail.
  std::vector<uint8_t> y(256 + 7), cb(256 + 7), cr(256 + 7);
  for (int shift = 0; shift < 2; ++shift) {
    for (int yv : {0, 77, 128, 200, 255}) {
      for (int c = 0; c < 256; ++c) {
        // cr runs through 0..262, wrapping in uint8_t, so every chroma pair meets several luma
        // values.
        for (int i = 0; i < 263; ++i) {
          y[i] = static_cast<uint8_t>((yv + i * 3) & 0xFF);
          cb[i] = static_cast<uint8_t>(c);
          cr[i] = static_cast<uint8_t>(i);
        }
        std::vector<uint8_t> a(263 * 4), b(263 * 4);
        // 259 and 263 are not multiples of a vector width, so the scalar tail is compared too;
        // with shift 1, the 263 pixels use 132 chroma samples.
        const int width = shift ? 263 : 256 + 3;
        jpgd::ConvertYccLine(y.data(), cb.data(), cr.data(), shift, width, a.data());
        jpgd::ConvertYccLineScalar(y.data(), cb.data(), cr.data(), shift, 0, width, b.data());
        ASSERT_EQ(HexOf(a), HexOf(b)) << "cb " << c << " y " << yv << " shift " << shift;
      }
    }
  }
}

// 4:2:2 chroma is repeated for the two pixels of each sample (4:4:0 repeats lines the same way):
// with a flat luma, every pixel pair comes out equal.
TEST(JpegDecoderTest, HorizontalChromaIsRepeated) {
  std::vector<uint8_t> y(32, 100), cb(16), cr(16);
  for (int i = 0; i < 16; ++i) {
    cb[i] = static_cast<uint8_t>(40 + i * 11);
    cr[i] = static_cast<uint8_t>(220 - i * 9);
  }
  std::vector<uint8_t> out(32 * 4);
  // With shift 1, 31 pixels use 16 chroma samples, so the last sample covers only one pixel.
  jpgd::ConvertYccLine(y.data(), cb.data(), cr.data(), 1, 31, out.data());
  for (int x = 0; x + 1 < 31; x += 2) EXPECT_EQ(HexOf(&out[x * 4], 4), HexOf(&out[x * 4 + 4], 4)) << x;
  // Neighbouring pairs must differ, which shows that the chroma values do reach the output.
  EXPECT_NE(HexOf(&out[0], 4), HexOf(&out[8], 4));
}

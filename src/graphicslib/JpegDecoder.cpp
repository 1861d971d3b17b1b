/*
 * Decodes Huffman-coded JPEG images with 8-bit samples, in sequential or progressive form and with
 * one or three components, from a file or a memory stream. The constructor finds the start of
 * image and reads tables up to the frame header. BeginDecoding then sets up the strips of one MCU
 * row and either stands at the first interleaved scan or decodes every scan into coefficient
 * buffers. DecodeLine decodes an MCU row when its strips run out and returns one converted line
 * per call. A failure thrown inside is caught at these entry points, and Abandon frees the pool;
 * after that every call returns -1.
 */
#include "graphicslib/JpegDecoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "graphicslib/JpegTransform.h"
#include "graphicslib/PictureFormat.h"

namespace jpgd {

namespace {

// Thrown inside the decoder only; every public operation catches it.
struct TJpegFailure {
  // The kJpeg error code that Abandon records.
  int code;
};

// The byte that follows FF in each marker.
enum : int {
  kM_SOF0 = 0xC0,
  kM_SOF1 = 0xC1,
  kM_SOF2 = 0xC2,
  kM_SOF3 = 0xC3,
  kM_DHT = 0xC4,
  kM_SOF5 = 0xC5,
  kM_SOF6 = 0xC6,
  kM_SOF7 = 0xC7,
  kM_JPG = 0xC8,
  kM_SOF9 = 0xC9,
  kM_SOF10 = 0xCA,
  kM_SOF11 = 0xCB,
  kM_DAC = 0xCC,
  kM_SOF13 = 0xCD,
  kM_SOF14 = 0xCE,
  kM_SOF15 = 0xCF,
  kM_RST0 = 0xD0,
  kM_RST7 = 0xD7,
  kM_SOI = 0xD8,
  kM_EOI = 0xD9,
  kM_SOS = 0xDA,
  kM_DQT = 0xDB,
  kM_DRI = 0xDD,
  kM_TEM = 0x01,
};

// Up to kInBufSize bytes are read in after kInBufFront spare bytes for StuffChar. FillInput writes
// 128 padding bytes after the data, so m_inBuf must hold all three amounts.
constexpr int kInBufSize = 8192;
constexpr int kInBufFront = 4;

inline int16_t Saturate16(int32_t v) {
  // Clamps to the int16_t range: 40000 becomes 32767 and -40000 becomes -32768.
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Sign extension of a Huffman-coded magnitude of s bits.
inline int Extend(uint32_t v, int s) {
  // For s = 3, v = 2 (binary 010) is below 4 and gives 2 - 8 + 1 = -5, while v = 5 stays 5. For s
  // = 0, GetBits gives 0 and the result is 0.
  return (s > 0 && v < (1u << (s - 1))) ? static_cast<int>(v) - (1 << s) + 1 : static_cast<int>(v);
}

}  // namespace

// ----------------------------------------------------------------------------------------------
// Streams

jpeg_decoder_file_stream::~jpeg_decoder_file_stream() { close(); }

bool jpeg_decoder_file_stream::open(const char* fileName) {
  // Reopening closes any previous file and clears the end and error flags; a null name fails.
  close();
  m_endReached = false;
  m_error = false;
  m_file = fileName ? std::fopen(fileName, "rb") : nullptr;
  return m_file != nullptr;
}

void jpeg_decoder_file_stream::close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

// Returns -1 when no file is open or after a read error. Once the end is reached, each call
// returns 0 with the flag set. The flag is only ever set to true here, so callers clear it first,
// as FillInput does.
int jpeg_decoder_file_stream::read(uint8_t* buffer, int maxBytes, bool* eofFlag) {
  if (!m_file) return -1;
  if (m_endReached) {
    *eofFlag = true;
    return 0;
  }
  if (m_error) return -1;
  if (maxBytes <= 0) return 0;
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(maxBytes), m_file);
  // A short read without a stream error marks the end of the file.
  if (got < static_cast<size_t>(maxBytes)) {
    if (std::ferror(m_file)) {
      m_error = true;
      return -1;
    }
    m_endReached = true;
    *eofFlag = true;
  }
  return static_cast<int>(got);
}

bool jpeg_decoder_mem_stream::open(const uint8_t* data, uint32_t size) {
  m_data = data;
  m_size = size;
  m_offset = 0;
  return true;
}

int jpeg_decoder_mem_stream::read(uint8_t* buffer, int maxBytes, bool* eofFlag) {
  *eofFlag = false;
  if (!m_data) return -1;
  // A negative request reads nothing; a request beyond the rest is cut to it and reports the end.
  if (maxBytes < 0) maxBytes = 0;
  const uint32_t remaining = m_size - m_offset;
  uint32_t count = static_cast<uint32_t>(maxBytes);
  if (count > remaining) {
    count = remaining;
    *eofFlag = true;
  }
  if (count) std::memcpy(buffer, m_data + m_offset, count);
  m_offset += count;
  return static_cast<int>(count);
}

// ----------------------------------------------------------------------------------------------
// Memory pool: requests are rounded up to 4 bytes and placed in chunks of at least 32512 bytes.

struct TJpegPool {
  // One block of size bytes, whose first used bytes are handed out. Chunks are linked newest
  // first.
  struct TChunk {
    TChunk* next;
    size_t size;
    size_t used;
    uint8_t* data;
  };
  TChunk* chunks = nullptr;

  ~TJpegPool() {
    while (chunks) {
      TChunk* next = chunks->next;
      std::free(chunks->data);
      delete chunks;
      chunks = next;
    }
  }

  // Sizes are rounded up to 4: a request of 5 takes 8. The first chunk with room is used. Memory
  // is never given back one request at a time, only all at once by the destructor.
  void* Alloc(size_t bytes, bool zero) {
    bytes = bytes < 4 ? 4 : (bytes + 3) & ~size_t(3);
    for (TChunk* c = chunks; c; c = c->next) {
      if (c->size - c->used >= bytes) {
        void* p = c->data + c->used;
        c->used += bytes;
        if (zero) std::memset(p, 0, bytes);
        return p;
      }
    }
    // A new chunk is a multiple of 2048 bytes and at least 32512: a request of 40000 makes a chunk
    // of 40960. Its leftover space serves later requests.
    size_t size = (bytes + 2047) & ~size_t(2047);
    if (size < 32512) size = 32512;
    // calloc keeps large, mostly untouched buffers (coefficients) cheap.
    uint8_t* data = static_cast<uint8_t*>(zero ? std::calloc(1, size) : std::malloc(size));
    if (!data) return nullptr;
    TChunk* c = new (std::nothrow) TChunk{chunks, size, bytes, data};
    if (!c) {
      std::free(data);
      return nullptr;
    }
    chunks = c;
    return data;
  }
};

// Slots 0 to 3 hold DC tables and slots 4 to 7 hold AC tables, as ReadDht places them.
struct TJpegHuffTable {
  bool defined = false;
  uint16_t look[256] = {};  // (code length << 8) | symbol for codes of up to 8 bits, else 0
  int32_t maxCode[18] = {};  // per code length 1..16: the largest code, -1 when there is none
  // Per code length: the index of that length's first value minus its first code, so code +
  // valOffset[len] indexes values.
  int32_t valOffset[18] = {};
  int valueCount = 0;
  uint8_t values[256] = {};
  // For AC tables: codes of up to 8 bits whose magnitude bits also fit in the 8 looked-up bits,
  // decoded in one step: (value << 8) | (run << 4) | (code and magnitude bits), else 0.
  int16_t fastAc[256] = {};
};

// ----------------------------------------------------------------------------------------------
// Construction, failure, memory

JpegDecoder::JpegDecoder(jpeg_decoder_stream* stream) : m_stream(stream) {
  // If the pool cannot be made, the first Alloc fails with kJpegNoMemory and the decoder is
  // abandoned.
  m_pool = new (std::nothrow) TJpegPool();
  m_inPtr = m_inBuf + kInBufFront;
  try {
    if (!stream) Fail(kJpegStreamRead);
    m_huff = static_cast<TJpegHuffTable*>(Alloc(8 * sizeof(TJpegHuffTable), true));
    for (int i = 0; i < 8; ++i) new (m_huff + i) TJpegHuffTable();
    LocateSoi();
    const int marker = ProcessMarkers();
    // SOF2 marks the image progressive and is then read like SOF0 and SOF1. Every other frame
    // type, and an end, start or scan marker before any frame, fails the decoder.
    switch (marker) {
      case kM_SOF2:
        m_progressive = true;
        [[fallthrough]];
      case kM_SOF0:
      case kM_SOF1:
        ReadSof();
        break;
      case kM_SOF9:
        Fail(kJpegArithmeticCoding);
      default:
        Fail(kJpegUnsupportedFrame);
    }
  } catch (const TJpegFailure& f) {
    // The decoder object stays alive with its error code set; callers check GetErrorCode.
    Abandon(f.code);
  }
}

JpegDecoder::~JpegDecoder() { delete m_pool; }

void JpegDecoder::Fail(int code) { throw TJpegFailure{code}; }

void JpegDecoder::Abandon(int code) {
  // Freeing the pool frees every buffer at once, so each pointer into it is cleared too. With
  // m_ready false, DecodeLine returns -1.
  m_errorCode = code;
  m_ready = false;
  delete m_pool;
  m_pool = nullptr;
  m_yStrip = m_cbStrip = m_crStrip = m_lineBuf = nullptr;
  m_block = m_expanded = nullptr;
  m_huff = nullptr;
  for (TComponent& c : m_comps) c.coefs = nullptr;
}

void* JpegDecoder::Alloc(size_t bytes, bool zero) {
  // Never returns null: a failed allocation throws through Fail.
  void* p = m_pool ? m_pool->Alloc(bytes, zero) : nullptr;
  if (!p) Fail(kJpegNoMemory);
  return p;
}

// ----------------------------------------------------------------------------------------------
// Input

void JpegDecoder::FillInput() {
  // Starts over at the buffer front, so any unread bytes would be lost; callers only come here
  // with m_inLeft at 0. Reading repeats until the buffer is full or the stream has ended.
  uint8_t* start = m_inBuf + kInBufFront;
  m_inPtr = start;
  m_inLeft = 0;
  while (!m_streamEnd && m_inLeft < kInBufSize) {
    bool eof = false;
    const int got = m_stream->read(start + m_inLeft, kInBufSize - m_inLeft, &eof);
    if (got < 0) Fail(kJpegStreamRead);
    // A stream that claims more bytes than were asked for fails the read.
    if (got > kInBufSize - m_inLeft) Fail(kJpegStreamRead);
    m_inLeft += got;
    // A stream that delivers nothing without reporting its end has ended all the same.
    if (eof || got == 0) m_streamEnd = true;
  }
  if (m_streamEnd) {
    // After the data the decoder sees the end-of-image marker FF D9 over and over.
    for (int i = 0; i < 128; i += 2) {
      start[m_inLeft + i] = 0xFF;
      start[m_inLeft + i + 1] = kM_EOI;
    }
    m_inLeft += 128;
  }
}

int JpegDecoder::GetChar() {
  if (m_inLeft == 0) FillInput();
  --m_inLeft;
  return *m_inPtr++;
}

int JpegDecoder::Get16() {
  const int hi = GetChar();
  return (hi << 8) | GetChar();
}

void JpegDecoder::StuffChar(uint8_t c) {
  // Room before m_inPtr: it only ever moves back over bytes it has just read, and a refill
  // leaves kInBufFront bytes in front.
  *--m_inPtr = c;
  ++m_inLeft;
}

// An entropy-coded byte: FF 00 stands for FF; an FF before anything else is a marker, which stays
// in the input and reads as FF (1 bits) until the marker is dealt with.
uint8_t JpegDecoder::GetOctetSlow() {
  // For FF D0, both bytes are pushed back in order, so m_inPtr points at the FF again and
  // ProcessRestart finds the whole marker.
  const int c = GetChar();
  if (c != 0xFF) return static_cast<uint8_t>(c);
  const int n = GetChar();
  if (n == 0x00) return 0xFF;
  StuffChar(static_cast<uint8_t>(n));
  StuffChar(0xFF);
  return 0xFF;
}

void JpegDecoder::FillBits() {
  // m_bitBuf is left-aligned: with 10 bits held, the next byte is shifted left by 46 and lands
  // just below them. Filling stops once more than 56 bits are held. The fast path takes a byte
  // directly only when at least 2 bytes remain and it is not FF; refills and FF bytes go through
  // GetOctetSlow.
  while (m_bitCount <= 56) {
    uint8_t c;
    if (m_inLeft >= 2 && m_inPtr[0] != 0xFF) {
      c = *m_inPtr++;
      --m_inLeft;
    } else {
      c = GetOctetSlow();
    }
    m_bitBuf |= static_cast<uint64_t>(c) << (56 - m_bitCount);
    m_bitCount += 8;
  }
}

void JpegDecoder::ResetBits() {
  m_bitBuf = 0;
  m_bitCount = 0;
}

uint32_t JpegDecoder::GetBits(int count) {
  // Takes the top count bits. After a fill at least 57 bits are held, so counts of up to 32 are
  // served.
  if (count <= 0) return 0;
  if (m_bitCount < count) FillBits();
  const uint32_t v = static_cast<uint32_t>(m_bitBuf >> (64 - count));
  m_bitBuf <<= count;
  m_bitCount -= count;
  return v;
}

int JpegDecoder::GetBit() {
  if (m_bitCount < 1) FillBits();
  const int v = static_cast<int>(m_bitBuf >> 63);
  m_bitBuf <<= 1;
  --m_bitCount;
  return v;
}

int JpegDecoder::DecodeHuff(const TJpegHuffTable& t) {
  if (m_bitCount < 16) FillBits();
  // The top 8 bits index the look-up table. A real code's entry is never 0, because its length
  // byte is at least 1.
  const uint16_t e = t.look[m_bitBuf >> 56];
  if (e) {
    const int len = e >> 8;
    m_bitBuf <<= len;
    m_bitCount -= len;
    return e & 0xFF;
  }
  // Longer codes, one bit at a time.
  const uint32_t bits16 = static_cast<uint32_t>(m_bitBuf >> 48);
  for (int len = 9; len <= 16; ++len) {
    const int32_t code = static_cast<int32_t>(bits16 >> (16 - len));
    // A code of length len is valid when it is at most maxCode[len]. Lengths with no codes hold
    // -1, which no code matches.
    if (code <= t.maxCode[len]) {
      const int32_t index = code + t.valOffset[len];
      m_bitBuf <<= len;
      m_bitCount -= len;
      // An index outside the values read gives symbol 0.
      return (index >= 0 && index < t.valueCount) ? t.values[index] : 0;
    }
  }
  // No code matches (corrupt data, or the 1 bits after the end): take 16 bits as symbol 0.
  m_bitBuf <<= 16;
  m_bitCount -= 16;
  return 0;
}

void JpegDecoder::ProcessRestart() {
  // Scans at most 1536 bytes for FF, skips fill FF bytes, and then requires RSTn with n equal to
  // m_nextRestart, which counts modulo 8. Bits still held in m_bitBuf are dropped, because a
  // restart starts on a byte boundary.
  int budget = 1536;
  int c = 0;
  for (; budget > 0; --budget) {
    if (GetChar() == 0xFF) break;
  }
  if (budget == 0) Fail(kJpegBadRestartMarker);
  for (; budget > 0; --budget) {
    c = GetChar();
    if (c != 0xFF) break;
  }
  if (budget == 0) Fail(kJpegBadRestartMarker);
  if (c != kM_RST0 + m_nextRestart) Fail(kJpegBadRestartMarker);
  for (int i = 0; i < m_compCount; ++i) m_comps[i].dcPred = 0;
  m_eobRun = 0;
  m_restartsLeft = m_restartInterval;
  m_nextRestart = (m_nextRestart + 1) & 7;
  ResetBits();
}

// ----------------------------------------------------------------------------------------------
// Markers

void JpegDecoder::LocateSoi() {
  // The file normally starts with FF D8. Otherwise up to 4096 bytes are searched, and an
  // end-of-image marker found first fails the file.
  int last = GetChar();
  int cur = GetChar();
  if (last == 0xFF && cur == kM_SOI) return;
  int budget = 4096;
  for (;;) {
    if (--budget == 0) Fail(kJpegNotJpeg);
    last = cur;
    cur = GetChar();
    if (last == 0xFF) {
      if (cur == kM_SOI) break;
      if (cur == kM_EOI) Fail(kJpegNotJpeg);
    }
  }
  // The start of image must be followed by the next marker.
  if (m_inLeft == 0) FillInput();
  if (m_inPtr[0] != 0xFF) Fail(kJpegNotJpeg);
}

int JpegDecoder::NextMarker() {
  // Skips to an FF, then past fill FF bytes. FF 00 is stuffed data and is passed over. The end
  // padding means this loop always ends.
  for (;;) {
    int c;
    do {
      c = GetChar();
    } while (c != 0xFF);
    do {
      c = GetChar();
    } while (c == 0xFF);
    if (c != 0) return c;
  }
}

// Handles tables and skips other markers until a frame, scan, start or end marker, which it returns.
int JpegDecoder::ProcessMarkers() {
  for (;;) {
    const int c = NextMarker();
    switch (c) {
      case kM_SOF0: case kM_SOF1: case kM_SOF2: case kM_SOF3: case kM_SOF5: case kM_SOF6:
      case kM_SOF7: case kM_SOF9: case kM_SOF10: case kM_SOF11: case kM_SOF13: case kM_SOF14:
      case kM_SOF15: case kM_SOI: case kM_EOI: case kM_SOS:
        return c;
      case kM_DHT:
        ReadDht();
        break;
      case kM_DQT:
        ReadDqt();
        break;
      case kM_DRI:
        ReadDri();
        break;
      case kM_DAC:
        Fail(kJpegArithmeticCoding);
      case kM_JPG: case kM_TEM:
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
        Fail(kJpegUnexpectedMarker);
      default:
        SkipVariableMarker();
        break;
    }
  }
}

void JpegDecoder::SkipVariableMarker() {
  // The length counts its own 2 bytes. The rest is skipped in buffer-sized pieces, refilling as
  // needed.
  int left = Get16();
  if (left < 2) Fail(kJpegBadMarkerLength);
  left -= 2;
  while (left > 0) {
    if (m_inLeft == 0) FillInput();
    const int n = left < m_inLeft ? left : m_inLeft;
    m_inPtr += n;
    m_inLeft -= n;
    left -= n;
  }
}

void JpegDecoder::ReadDht() {
  // One segment may hold several tables, each of 17 bytes plus its values.
  int left = Get16();
  if (left < 2) Fail(kJpegBadDhtLength);
  left -= 2;
  while (left > 0) {
    if (left < 17) Fail(kJpegBadDhtLength);
    const int index = GetChar();
    uint8_t counts[17] = {};
    int total = 0;
    for (int i = 1; i <= 16; ++i) {
      counts[i] = static_cast<uint8_t>(GetChar());
      total += counts[i];
    }
    if (total > 255) Fail(kJpegBadDhtCounts);
    if (left < 17 + total) Fail(kJpegBadDhtLength);
    uint8_t values[256] = {};
    for (int i = 0; i < total; ++i) values[i] = static_cast<uint8_t>(GetChar());
    left -= 17 + total;
    int slot = index;
    // Bit 4 marks an AC table: 0x11 goes to slot 5, while 0x00 to 0x03 stay in slots 0 to 3.
    if (slot & 0x10) slot = (slot & 0x0F) + 4;
    if (slot > 7) Fail(kJpegBadDhtIndex);

    // Canonical codes; codes that no longer fit their length (an over-full table) are dropped.
    TJpegHuffTable& t = m_huff[slot];
    t = TJpegHuffTable();
    t.defined = true;
    t.valueCount = total;
    std::memcpy(t.values, values, sizeof(values));
    int32_t code = 0;
    int k = 0;
    // Canonical codes. With one code of length 2 and five of length 3, the length-2 code 00 fills
    // look[0..63]. Code then becomes (0 + 1) << 1 = 2, so the length-3 codes are 2 to 6, and
    // valOffset[3] = 1 - 2 = -1 maps code 2 to value index 1.
    for (int len = 1; len <= 16; ++len) {
      t.valOffset[len] = k - code;
      t.maxCode[len] = -1;
      int n = counts[len];
      if (code + n > (1 << len)) n = (1 << len) - code;
      if (n < 0) n = 0;
      if (n > 0) {
        for (int i = 0; i < n; ++i) {
          if (len <= 8) {
            // A code of len bits covers the 2^(8 - len) entries that share it as their prefix.
            const int first = (code + i) << (8 - len);
            for (int j = 0; j < (1 << (8 - len)); ++j)
              t.look[first + j] = static_cast<uint16_t>((len << 8) | values[k + i]);
          }
        }
        t.maxCode[len] = code + n - 1;
      }
      k += counts[len];
      code = (code + counts[len]) << 1;
      if (code > (1 << 17)) code = 1 << 17;  // keeps an over-full table from overflowing
    }
    // Built for symbols with magnitude bits whose code and magnitude fit in 8 bits. For code 00
    // with symbol 0x01, the byte 001xxxxx gives value 1 and an entry of 256 + 3, while 000xxxxx
    // gives value -1 and -253. Sizes of at most 7 keep the packed value within int16_t.
    for (int i = 0; i < 256; ++i) {
      const uint16_t e = t.look[i];
      const int len = e >> 8, rs = e & 0xFF, size = rs & 15;
      if (!e || size == 0 || len + size > 8) continue;
      const uint32_t magnitude = (static_cast<uint32_t>(i) >> (8 - len - size)) & ((1u << size) - 1);
      const int value = Extend(magnitude, size);
      t.fastAc[i] = static_cast<int16_t>(value * 256 + ((rs >> 4) << 4) + len + size);
    }
  }
}

void JpegDecoder::ReadDqt() {
  // A non-zero precision nibble means 16-bit entries. Entries are stored in the order read, which
  // is zig-zag order, and are later indexed by zig-zag position.
  int left = Get16();
  if (left < 2) Fail(kJpegBadDqtLength);
  left -= 2;
  while (left > 0) {
    const int n = GetChar();
    const bool wide = (n >> 4) != 0;
    const int table = n & 0x0F;
    if (table > 3) Fail(kJpegBadDqtTable);
    const int need = 1 + 64 * (wide ? 2 : 1);
    if (left < need) Fail(kJpegShortDqt);
    for (int i = 0; i < 64; ++i) {
      int v = GetChar();
      if (wide) v = (v << 8) | GetChar();
      m_quant[table][i] = static_cast<uint16_t>(v);
    }
    m_quantDefined[table] = true;
    left -= need;
  }
}

void JpegDecoder::ReadDri() {
  // The length must be exactly 4. An interval of 0 turns restarts off.
  if (Get16() != 4) Fail(kJpegBadDriLength);
  m_restartInterval = Get16();
}

void JpegDecoder::ReadSof() {
  // Only 8-bit precision is accepted. A height of 0 is rejected along with sizes over 16384 or too
  // many pixels. Sampling factors are checked later, in InitFrame.
  const int length = Get16();
  if (GetChar() != 8) Fail(kJpegBadPrecision);
  m_height = Get16();
  if (m_height < 1 || m_height > 16384) Fail(kJpegBadHeight);
  m_width = Get16();
  if (m_width < 1 || m_width > 16384) Fail(kJpegBadWidth);
  if (!IsPictureSizeAllowed(m_width, m_height)) Fail(kJpegTooManyPixels);
  m_compCount = GetChar();
  if (m_compCount > 4) Fail(kJpegTooManyComponents);
  if (length != 8 + 3 * m_compCount) Fail(kJpegBadSofLength);
  for (int i = 0; i < m_compCount; ++i) {
    m_comps[i].id = GetChar();
    const int hv = GetChar();
    m_comps[i].h = hv >> 4;
    m_comps[i].v = hv & 0x0F;
    m_comps[i].quantTable = GetChar();
  }
}

void JpegDecoder::ReadSos() {
  const int length = Get16();
  const int n = GetChar();
  // The length must match the component count, which must be 1 to 4.
  if (length != 6 + 2 * n || n < 1 || n > 4) Fail(kJpegBadSosLength);
  m_scanCount = n;
  for (int i = 0; i < n; ++i) {
    const int id = GetChar();
    const int tables = GetChar();
    int ci = 0;
    while (ci < m_compCount && m_comps[ci].id != id) ++ci;
    if (ci >= m_compCount) Fail(kJpegBadScanComponent);
    m_scanComps[i] = ci;
    m_comps[ci].dcTable = tables >> 4;
    m_comps[ci].acTable = (tables & 0x0F) + 4;
  }
  m_spectralStart = GetChar();
  m_spectralEnd = GetChar();
  const int a = GetChar();
  m_succHigh = a >> 4;
  m_succLow = a & 0x0F;
  // Sequential scans always cover the full band 0 to 63, whatever the header says.
  if (!m_progressive) {
    m_spectralStart = 0;
    m_spectralEnd = 63;
  }
}

// True at a scan (its header read), false at the end of the image.
bool JpegDecoder::LocateSos() {
  const int c = ProcessMarkers();
  if (c == kM_EOI) return false;
  if (c != kM_SOS) Fail(kJpegUnexpectedMarker);
  ReadSos();
  return true;
}

void JpegDecoder::CheckTables() {
  // A DC table is needed only when the band starts at 0, and an AC table only when it reaches past
  // 0.
  for (int i = 0; i < m_scanCount; ++i) {
    const TComponent& c = m_comps[m_scanComps[i]];
    if (m_spectralStart == 0 && (c.dcTable > 7 || !m_huff[c.dcTable].defined)) Fail(kJpegUndefinedHuffTable);
    if (m_spectralEnd > 0 && (c.acTable > 7 || !m_huff[c.acTable].defined)) Fail(kJpegUndefinedHuffTable);
  }
  for (int i = 0; i < m_scanCount; ++i) {
    const TComponent& c = m_comps[m_scanComps[i]];
    if (c.quantTable > 3 || !m_quantDefined[c.quantTable]) Fail(kJpegUndefinedQuantTable);
  }
}

// After the last line of a sequential image: read on to the end-of-image marker. Nothing here can
// fail the image any more; the padding after the data ends the search.
void JpegDecoder::ReadToEoi() {
  ResetBits();
  try {
    for (;;) {
      const int c = NextMarker();
      if (c == kM_EOI) return;
      // Standalone markers carry no length and are passed over.
      if (c == kM_SOI || (c >= kM_RST0 && c <= kM_RST7) || c == kM_TEM) continue;
      int left = Get16();
      if (left < 2) return;
      left -= 2;
      while (left-- > 0) GetChar();
    }
  } catch (const TJpegFailure&) {
    // The image is complete; a read error after it does not matter.
  }
}

// ----------------------------------------------------------------------------------------------
// Frame set-up

void JpegDecoder::InitFrame() {
  // For 3 components only luma may be subsampled. m_mcuOrg and m_mcuSub list each block of an MCU
  // in order: with 2x1 luma that is Y0, Y1, Cb, Cr, so 4 blocks.
  if (m_compCount == 1) {
    if (m_comps[0].h != 1 || m_comps[0].v != 1) Fail(kJpegUnsupportedSampling);
    m_scanType = kGrey;
    m_blocksPerMcu = 1;
    m_mcuOrg[0] = 0;
    m_mcuWidth = 8;
    m_mcuHeight = 8;
  } else if (m_compCount == 3) {
    if (m_comps[1].h != 1 || m_comps[1].v != 1 || m_comps[2].h != 1 || m_comps[2].v != 1)
      Fail(kJpegUnsupportedSampling);
    const int h = m_comps[0].h, v = m_comps[0].v;
    if (h == 1 && v == 1) {
      m_scanType = kYcc11;
      m_mcuWidth = 8;
      m_mcuHeight = 8;
    } else if (h == 2 && v == 1) {
      m_scanType = kYcc21;
      m_mcuWidth = 16;
      m_mcuHeight = 8;
    } else if (h == 1 && v == 2) {
      m_scanType = kYcc12;
      m_mcuWidth = 8;
      m_mcuHeight = 16;
    } else if (h == 2 && v == 2) {
      m_scanType = kYcc22;
      m_mcuWidth = 16;
      m_mcuHeight = 16;
    } else {
      Fail(kJpegUnsupportedSampling);
    }
    m_blocksPerMcu = 0;
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < m_comps[c].h * m_comps[c].v; ++i) {
        m_mcuOrg[m_blocksPerMcu] = c;
        m_mcuSub[m_blocksPerMcu] = i;
        ++m_blocksPerMcu;
      }
    }
  } else {
    Fail(kJpegUnsupportedComponents);
  }
  // A width of 100 in 16-pixel MCUs takes 7 per row. One MCU row may hold at most 8192 blocks.
  m_mcusPerRow = (m_width + m_mcuWidth - 1) / m_mcuWidth;
  m_mcusPerCol = (m_height + m_mcuHeight - 1) / m_mcuHeight;
  if (m_mcusPerRow * m_blocksPerMcu > 8192) Fail(kJpegTooManyBlocks);

  // Sample strips of one MCU row, the line buffer and the work blocks.
  m_yStride = m_mcusPerRow * m_mcuWidth;
  m_yStrip = static_cast<uint8_t*>(Alloc(static_cast<size_t>(m_yStride) * m_mcuHeight, false));
  if (m_compCount == 3) {
    // 2x2 chroma is expanded to full resolution; the other layouts keep one sample per block column.
    m_cStride = m_scanType == kYcc22 ? m_yStride : m_mcusPerRow * 8;
    const int cRows = m_scanType == kYcc22 ? 16 : 8;
    m_cbStrip = static_cast<uint8_t*>(Alloc(static_cast<size_t>(m_cStride) * cRows, false));
    m_crStrip = static_cast<uint8_t*>(Alloc(static_cast<size_t>(m_cStride) * cRows, false));
  }
  // Four bytes per pixel, for the converted line. The width is rounded up to 16.
  const int lineWidth = (m_width + 15) & ~15;
  m_lineBuf = static_cast<uint8_t*>(Alloc(static_cast<size_t>(lineWidth) * 4, true));
  m_block = static_cast<int16_t*>(Alloc(64 * sizeof(int16_t), true));
  m_expanded = static_cast<int16_t*>(Alloc(4 * 64 * sizeof(int16_t), true));
}

int JpegDecoder::BeginDecoding() {
  // Returns -1 after any failure, and 0 without doing anything once it has already succeeded.
  if (m_errorCode != 0) return -1;
  if (m_ready) return 0;
  try {
    InitFrame();
    // Progressive images are decoded in full here; DecodeLine then only dequantises and transforms
    // the stored coefficients.
    if (m_progressive) {
      m_bufferedScans = true;
      DecodeAllScans();
    } else {
      if (!LocateSos()) Fail(kJpegUnexpectedMarker);
      CheckTables();
      // A sequential image whose first scan does not hold every component is decoded scan by
      // scan into coefficient buffers, like a progressive one.
      bool interleaved = m_scanCount == m_compCount;
      for (int i = 0; interleaved && i < m_scanCount; ++i) interleaved = m_scanComps[i] == i;
      if (!interleaved) {
        m_bufferedScans = true;
        DecodeAllScans();
      } else {
        for (int i = 0; i < m_compCount; ++i) m_comps[i].dcPred = 0;
        m_eobRun = 0;
        m_restartsLeft = m_restartInterval;
        m_nextRestart = 0;
        ResetBits();
      }
    }
    m_linesLeft = m_height;
    m_mcuLinesLeft = 0;
    m_mcuRow = 0;
    m_ready = true;
    return 0;
  } catch (const TJpegFailure& f) {
    Abandon(f.code);
    return -1;
  }
}

// ----------------------------------------------------------------------------------------------
// Buffered scans (progressive images, and sequential images of several scans)

void JpegDecoder::DecodeAllScans() {
  // Buffers cover the whole MCU grid of each component and start at zero, because progressive
  // scans only add bits and bands to them.
  for (int i = 0; i < m_compCount; ++i) {
    TComponent& c = m_comps[i];
    c.blocksW = m_mcusPerRow * c.h;
    c.blocksH = m_mcusPerCol * c.v;
    c.coefs = static_cast<int16_t*>(Alloc(static_cast<size_t>(c.blocksW) * c.blocksH * 64 * sizeof(int16_t), true));
  }
  if (m_progressive) {
    while (LocateSos()) DecodeScanToBuffers();
  } else {
    // The first scan's header has been read already.
    do {
      DecodeScanToBuffers();
    } while (LocateSos());
  }
}

void JpegDecoder::DecodeScanToBuffers() {
  TBlockDecoder decode = &JpegDecoder::DecodeBlockFull;
  if (m_progressive) {
    const bool dcScan = m_spectralStart == 0;
    // Progressive rules: a DC scan covers only position 0, an AC scan holds one component, and a
    // refinement lowers the bit position by exactly one.
    if (m_spectralStart > m_spectralEnd || m_spectralEnd > 63) Fail(kJpegBadSpectralRange);
    if (dcScan) {
      if (m_spectralEnd != 0) Fail(kJpegBadSpectralRange);
    } else if (m_scanCount != 1) {
      Fail(kJpegBadSpectralRange);
    }
    if (m_succHigh != 0 && m_succLow != m_succHigh - 1) Fail(kJpegBadSuccessiveApprox);
    CheckTables();
    if (dcScan)
      decode = m_succHigh == 0 ? &JpegDecoder::DecodeBlockDcFirst : &JpegDecoder::DecodeBlockDcRefine;
    else
      decode = m_succHigh == 0 ? &JpegDecoder::DecodeBlockAcFirst : &JpegDecoder::DecodeBlockAcRefine;
  } else {
    CheckTables();
  }
  for (int i = 0; i < m_compCount; ++i) m_comps[i].dcPred = 0;
  m_eobRun = 0;
  m_restartsLeft = m_restartInterval;
  m_nextRestart = 0;
  ResetBits();

  if (m_scanCount == 1) {
    // Not interleaved: the component's own block grid, one block per MCU.
    TComponent& c = m_comps[m_scanComps[0]];
    int hMax = 1, vMax = 1;
    for (int i = 0; i < m_compCount; ++i) {
      if (m_comps[i].h > hMax) hMax = m_comps[i].h;
      if (m_comps[i].v > vMax) vMax = m_comps[i].v;
    }
    // The component's own size, rounded up. For 2x2 luma and a width of 100, Cb is (100 + 1) / 2 =
    // 50 wide, which is 7 blocks, while luma needs 13 of its 14 buffer columns. Blocks outside the
    // image stay zero.
    const int compW = (m_width * c.h + hMax - 1) / hMax;
    const int compH = (m_height * c.v + vMax - 1) / vMax;
    const int bw = (compW + 7) / 8, bh = (compH + 7) / 8;
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        if (m_restartInterval) {
          if (m_restartsLeft == 0) ProcessRestart();
          --m_restartsLeft;
        }
        (this->*decode)(c, c.coefs + (static_cast<size_t>(by) * c.blocksW + bx) * 64);
      }
    }
    return;
  }
  for (int my = 0; my < m_mcusPerCol; ++my) {
    for (int mx = 0; mx < m_mcusPerRow; ++mx) {
      if (m_restartInterval) {
        if (m_restartsLeft == 0) ProcessRestart();
        --m_restartsLeft;
      }
      for (int s = 0; s < m_scanCount; ++s) {
        TComponent& c = m_comps[m_scanComps[s]];
        for (int y = 0; y < c.v; ++y) {
          for (int x = 0; x < c.h; ++x) {
            const size_t bx = static_cast<size_t>(mx) * c.h + x, byy = static_cast<size_t>(my) * c.v + y;
            (this->*decode)(c, c.coefs + (byy * c.blocksW + bx) * 64);
          }
        }
      }
    }
  }
}

// A whole block of a sequential scan, stored quantised (dequantised at output).
void JpegDecoder::DecodeBlockFull(TComponent& comp, int16_t* block) {
  // Stores quantised coefficients at their natural positions through kZigZag. Symbol 0x00 ends the
  // block, and 0xF0 skips 16 zeros: 15 here and 1 more from the loop.
  int s = DecodeHuff(m_huff[comp.dcTable]);
  if (s > 16) s = 16;
  const int diff = Extend(GetBits(s), s);
  comp.dcPred = static_cast<int16_t>(comp.dcPred + diff);
  block[0] = static_cast<int16_t>(comp.dcPred);
  const TJpegHuffTable& ac = m_huff[comp.acTable];
  for (int k = 1; k < 64; ++k) {
    int rs = DecodeHuff(ac);
    const int r = rs >> 4;
    s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) Fail(kJpegDecodeError);
      block[kZigZag[k]] = Saturate16(Extend(GetBits(s), s));
    } else {
      if (r != 15) break;
      if (k + 15 > 63) Fail(kJpegDecodeError);
      k += 15;
    }
  }
}

void JpegDecoder::DecodeBlockDcFirst(TComponent& comp, int16_t* block) {
  int s = DecodeHuff(m_huff[comp.dcTable]);
  if (s > 16) s = 16;
  const int diff = Extend(GetBits(s), s);
  comp.dcPred = static_cast<int16_t>(comp.dcPred + diff);
  // The DC value is stored shifted up by Al: with Al 1, a DC value of 5 is stored as 10.
  block[0] = static_cast<int16_t>(comp.dcPred * (1 << m_succLow));
}

void JpegDecoder::DecodeBlockDcRefine(TComponent&, int16_t* block) {
  // One bit per block sets bit Al of the DC value.
  if (GetBit()) block[0] = static_cast<int16_t>(block[0] | (1 << m_succLow));
}

void JpegDecoder::DecodeBlockAcFirst(TComponent& comp, int16_t* block) {
  // A pending end-of-band run skips whole blocks, which keep their zeros.
  if (m_eobRun) {
    --m_eobRun;
    return;
  }
  const TJpegHuffTable& ac = m_huff[comp.acTable];
  for (int k = m_spectralStart; k <= m_spectralEnd; ++k) {
    const int rs = DecodeHuff(ac);
    const int r = rs >> 4;
    const int s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) Fail(kJpegDecodeError);
      block[kZigZag[k]] = static_cast<int16_t>(Extend(GetBits(s), s) * (1 << m_succLow));
    } else if (r == 15) {
      k += 15;
      if (k > 63) Fail(kJpegDecodeError);
    } else {
      // The run counts this block too. For r = 2 and extra bits 01 it is 4 + 1 = 5: this block
      // plus the next 4.
      m_eobRun = 1 << r;
      if (r) m_eobRun += static_cast<int>(GetBits(r));
      --m_eobRun;
      break;
    }
  }
}

void JpegDecoder::DecodeBlockAcRefine(TComponent& comp, int16_t* block) {
  // p1 and m1 are the plus and minus step of the current bit, 1 << Al.
  const int p1 = 1 << m_succLow;
  const int m1 = -p1;
  const TJpegHuffTable& ac = m_huff[comp.acTable];
  int k = m_spectralStart;
  if (m_eobRun == 0) {
    for (; k <= m_spectralEnd; ++k) {
      const int rs = DecodeHuff(ac);
      int r = rs >> 4;
      const int s = rs & 15;
      int value = 0;
      if (s) {
        value = GetBit() ? p1 : m1;  // a new coefficient is always of magnitude 1 << Al
      } else if (r != 15) {
        // Not decremented here; the refinement of the rest of the band below does that.
        m_eobRun = 1 << r;
        if (r) m_eobRun += static_cast<int>(GetBits(r));
        break;
      }
      // Refine the non-zero coefficients passed on the way; r counts the zero ones to skip.
      do {
        int16_t& coef = block[kZigZag[k]];
        if (coef != 0) {
          // A correction bit adds one step away from zero, and only when that bit is not already
          // set.
          if (GetBit() && (coef & p1) == 0) coef = static_cast<int16_t>(coef >= 0 ? coef + p1 : coef + m1);
        } else {
          if (--r < 0) break;
        }
        ++k;
      } while (k <= m_spectralEnd);
      if (value && k <= 63) block[kZigZag[k]] = static_cast<int16_t>(value);
      // A run or new coefficient that passes position 63 fails the image.
      if (k > 63 && (value || r >= 0)) Fail(kJpegDecodeError);
    }
  }
  if (m_eobRun > 0) {
    // Refine the rest of the band.
    for (; k <= m_spectralEnd; ++k) {
      int16_t& coef = block[kZigZag[k]];
      if (coef != 0 && GetBit() && (coef & p1) == 0) coef = static_cast<int16_t>(coef >= 0 ? coef + p1 : coef + m1);
    }
    --m_eobRun;
  }
}

// ----------------------------------------------------------------------------------------------
// Sequential decoding and output

// Decodes one block of the current sequential scan into m_block, dequantised; returns the zig-zag
// position of its last non-zero coefficient.
int JpegDecoder::DecodeSequentialBlock(TComponent& comp, int16_t* block) {
  // The caller zeroes the block first, as DecodeMcuRow does. Quantisation steps are indexed by
  // zig-zag position, like the table as read.
  const uint16_t* q = m_quant[comp.quantTable];
  int s = DecodeHuff(m_huff[comp.dcTable]);
  if (s > 16) s = 16;
  const int diff = Extend(GetBits(s), s);
  comp.dcPred = static_cast<int16_t>(comp.dcPred + diff);
  block[0] = Saturate16(comp.dcPred * static_cast<int32_t>(q[0]));
  int lastK = 0;
  const TJpegHuffTable& ac = m_huff[comp.acTable];
  for (int k = 1; k < 64; ++k) {
    // Inlined Huffman decoding: this loop carries most of the decoding time.
    if (m_bitCount < 32) FillBits();
    const int fast = ac.fastAc[m_bitBuf >> 56];
    if (fast) {
      // A short code with its magnitude bits: run, size and value in one look-up.
      const int bits = fast & 15;
      m_bitBuf <<= bits;
      m_bitCount -= bits;
      k += (fast >> 4) & 15;
      if (k > 63) Fail(kJpegDecodeError);
      block[kZigZag[k]] = Saturate16((fast >> 8) * static_cast<int32_t>(q[k]));
      lastK = k;
      continue;
    }
    int rs;
    const uint16_t e = ac.look[m_bitBuf >> 56];
    if (e) {
      const int len = e >> 8;
      m_bitBuf <<= len;
      m_bitCount -= len;
      rs = e & 0xFF;
    } else {
      rs = DecodeHuff(ac);
    }
    const int r = rs >> 4;
    s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) Fail(kJpegDecodeError);
      const uint32_t bits = static_cast<uint32_t>(m_bitBuf >> (64 - s));
      m_bitBuf <<= s;
      m_bitCount -= s;
      const int v = Extend(bits, s);
      block[kZigZag[k]] = Saturate16(v * static_cast<int32_t>(q[k]));
      lastK = k;
    } else {
      if (r != 15) break;
      if (k + 15 > 63) Fail(kJpegDecodeError);
      k += 15;
    }
  }
  return lastK;
}

void JpegDecoder::DecodeMcuRow() {
  for (int mx = 0; mx < m_mcusPerRow; ++mx) {
    // Restarts of buffered scans were handled while the scans were decoded.
    if (!m_bufferedScans && m_restartInterval) {
      if (m_restartsLeft == 0) ProcessRestart();
      --m_restartsLeft;
    }
    for (int b = 0; b < m_blocksPerMcu; ++b) {
      const int ci = m_mcuOrg[b];
      TComponent& comp = m_comps[ci];
      int16_t* block = m_block;
      int lastK = 0;
      if (!m_bufferedScans) {
        std::memset(block, 0, 64 * sizeof(int16_t));
        lastK = DecodeSequentialBlock(comp, block);
      } else {
        // sub % h is the block's column in the MCU and sub / h its row.
        const int sub = m_mcuSub[b];
        const size_t bx = static_cast<size_t>(mx) * comp.h + sub % comp.h;
        const size_t by = static_cast<size_t>(m_mcuRow) * comp.v + sub / comp.h;
        const int16_t* src = comp.coefs + (by * comp.blocksW + bx) * 64;
        const uint16_t* q = m_quant[comp.quantTable < 4 ? comp.quantTable : 0];
        // Coefficients are stored by natural position but dequantised by zig-zag position k. lastK
        // ends as the highest k that holds a non-zero value.
        for (int k = 0; k < 64; ++k) {
          const int n = kZigZag[k];
          const int16_t v = src[n];
          block[n] = v ? Saturate16(v * static_cast<int32_t>(q[k])) : 0;
          if (v) lastK = k;
        }
      }
      OutputBlock(ci, m_mcuSub[b], mx, block, lastK);
    }
  }
  ++m_mcuRow;
}

void JpegDecoder::OutputBlock(int compIndex, int blockInMcu, int mcuX, int16_t* block, int lastK) {
  if (compIndex == 0) {
    const int h = m_comps[0].h;
    // With 2x2 luma, block 3 of MCU 1 goes to x = 16 + 8 = 24, y = 8.
    const int x = mcuX * m_mcuWidth + (blockInMcu % h) * 8;
    const int y = (blockInMcu / h) * 8;
    IdctBlock(block, lastK, m_yStrip + y * m_yStride + x, m_yStride);
    return;
  }
  uint8_t* strip = compIndex == 1 ? m_cbStrip : m_crStrip;
  // For 2x2 chroma, the four quarters of m_expanded are transformed into the 16x16 area of this
  // MCU. Other layouts take one 8x8 chroma block per MCU.
  if (m_scanType == kYcc22) {
    const int k = ExpandChromaBlock(block, lastK, m_expanded);
    uint8_t* base = strip + mcuX * 16;
    IdctBlock(m_expanded, k, base, m_cStride);
    IdctBlock(m_expanded + 64, k, base + 8, m_cStride);
    IdctBlock(m_expanded + 128, k, base + 8 * m_cStride, m_cStride);
    IdctBlock(m_expanded + 192, k, base + 8 * m_cStride + 8, m_cStride);
    return;
  }
  IdctBlock(block, lastK, strip + mcuX * 8, m_cStride);
}

void JpegDecoder::ConvertLine(int line, uint8_t* out) const {
  const uint8_t* y = m_yStrip + static_cast<size_t>(line) * m_yStride;
  int cLine = line;
  int shift = 0;
  // 2x1 halves chroma across, so shift is 1; 1x2 halves it down, so the chroma line is line / 2;
  // other layouts use the same line.
  switch (m_scanType) {
    case kYcc21:
      shift = 1;
      break;
    case kYcc12:
      cLine = line >> 1;
      break;
    default:
      break;
  }
  const size_t off = static_cast<size_t>(cLine) * m_cStride;
  ConvertYccLine(y, m_cbStrip + off, m_crStrip + off, shift, m_width, out);
}

int JpegDecoder::Decode(const void** line, uint32_t* lineLength) { return DecodeLine(nullptr, line, lineLength); }

int JpegDecoder::DecodeLine(uint8_t* dest, const void** line, uint32_t* lineLength) {
  // Returns 0 with a line, 1 once every line has been given, and -1 after a failure. A grey line
  // points into the strip and holds only until the next MCU row is decoded. Lines of the last MCU
  // row below the image are never given.
  if (m_errorCode != 0 || !m_ready) return -1;
  if (m_linesLeft == 0) return 1;
  try {
    if (m_mcuLinesLeft == 0) {
      DecodeMcuRow();
      m_mcuLinesLeft = m_mcuHeight;
      m_mcuLine = 0;
    }
    const uint8_t* result;
    if (m_scanType == kGrey) {
      result = m_yStrip + static_cast<size_t>(m_mcuLine) * m_yStride;
      *lineLength = static_cast<uint32_t>(m_width);
    } else {
      result = dest ? dest : m_lineBuf;
      ConvertLine(m_mcuLine, const_cast<uint8_t*>(result));
      *lineLength = static_cast<uint32_t>(m_width) * 4;
    }
    ++m_mcuLine;
    --m_mcuLinesLeft;
    --m_linesLeft;
    // Only streamed decoding still has input to read past the last line.
    if (m_linesLeft == 0 && !m_bufferedScans) ReadToEoi();
    *line = result;
    return 0;
  } catch (const TJpegFailure& f) {
    Abandon(f.code);
    return -1;
  }
}

// ----------------------------------------------------------------------------------------------
// Entry points

uint8_t* DecodeJpegFromStream(jpeg_decoder_stream* stream, int* width, int* height, int* components,
                              int requestedComponents) {
  // *components receives the image's own count, 1 or 3, not the requested one. The result is
  // malloc'd for the caller to free. If decoding fails partway, *height becomes the number of
  // lines decoded and the partial image is returned.
  if (!components) return nullptr;
  *components = 0;
  if (!stream || !width || !height) return nullptr;
  if (requestedComponents != 1 && requestedComponents != 3 && requestedComponents != 4) return nullptr;

  JpegDecoder* decoder = new (std::nothrow) JpegDecoder(stream);
  if (!decoder) return nullptr;
  if (decoder->GetErrorCode() != 0) {
    delete decoder;
    return nullptr;
  }
  const int w = decoder->GetWidth(), h = decoder->GetHeight();
  const int imageComps = decoder->GetNumComponents();
  *width = w;
  *height = h;
  *components = imageComps;
  if (decoder->BeginDecoding() != 0) {
    delete decoder;
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(w) * requestedComponents;
  uint8_t* image = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(h)));
  if (!image) {
    delete decoder;
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    const void* linePtr = nullptr;
    uint32_t lineLength = 0;
    uint8_t* dst = image + rowBytes * static_cast<size_t>(y);
    // Colour lines for RGBA are converted in place; everything else is copied from the line.
    const bool direct = imageComps == 3 && requestedComponents == 4;
    if (decoder->DecodeLine(direct ? dst : nullptr, &linePtr, &lineLength) != 0) {
      *height = y;
      break;
    }
    const uint8_t* src = static_cast<const uint8_t*>(linePtr);
    if (direct) {
      // already in place
    } else if (imageComps == 1 && requestedComponents == 1) {
      std::memcpy(dst, src, rowBytes);
    } else if (imageComps == 1) {
      for (int x = 0; x < w; ++x) {
        const uint8_t g = src[x];
        *dst++ = g;
        *dst++ = g;
        *dst++ = g;
        // Grey becomes g, g, g, with alpha 255 when 4 components are asked for.
        if (requestedComponents == 4) *dst++ = 255;
      }
    } else if (requestedComponents == 3) {
      for (int x = 0; x < w; ++x, src += 4) {
        *dst++ = src[0];
        *dst++ = src[1];
        *dst++ = src[2];
      }
    } else {
      // The three weights sum to 65536, so white (255, 255, 255) stays 255. Adding 32768 rounds to
      // nearest.
      for (int x = 0; x < w; ++x, src += 4)
        dst[x] = static_cast<uint8_t>((19595u * src[0] + 38470u * src[1] + 7471u * src[2] + 32768u) >> 16);
    }
  }
  delete decoder;
  return image;
}

uint8_t* DecodeJpegFromMemory(const uint8_t* data, int size, int* width, int* height, int* components,
                              int requestedComponents) {
  // A negative size becomes an empty stream, which the decoder does not find to be a JPEG.
  jpeg_decoder_mem_stream stream(data, size < 0 ? 0u : static_cast<uint32_t>(size));
  return DecodeJpegFromStream(&stream, width, height, components, requestedComponents);
}

uint8_t* DecodeJpegFromFile(const char* fileName, int* width, int* height, int* components,
                            int requestedComponents) {
  jpeg_decoder_file_stream stream;
  // The stream's destructor closes the file once decoding returns.
  if (!stream.open(fileName)) return nullptr;
  return DecodeJpegFromStream(&stream, width, height, components, requestedComponents);
}

}  // namespace jpgd

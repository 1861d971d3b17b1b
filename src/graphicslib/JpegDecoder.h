// The program's own JPEG decoder: Huffman-coded baseline, extended sequential and progressive
// frames with 8-bit samples, greyscale or YCbCr. It reads only through a jpeg_decoder_stream, takes
// all its working memory from one pool that is freed at once, and reports every fault as a negative
// status code (never a crash, never an endless loop); truncated data decodes on 1 bits.
#pragma once

#include <cstdint>
#include <cstdio>

namespace jpgd {

// Status codes of a failed decoder (0 while no failure occurred).
enum JpegStatus : int {
  kJpegSuccess = 0,
  kJpegFailed = -1,
  kJpegNoMemory = -224,
  kJpegStreamRead = -225,
  kJpegBadSuccessiveApprox = -226,
  kJpegBadSpectralRange = -227,
  kJpegTooManyBlocks = -228,
  kJpegBadRestartMarker = -229,
  kJpegDecodeError = -230,
  kJpegUnsupportedSampling = -231,
  kJpegUnsupportedComponents = -232,
  kJpegUndefinedHuffTable = -234,
  kJpegUndefinedQuantTable = -235,
  kJpegShortDqt = -237,
  kJpegUnsupportedFrame = -238,
  kJpegNotJpeg = -239,
  kJpegUnexpectedMarker = -240,
  kJpegArithmeticCoding = -241,
  kJpegBadScanComponent = -243,
  kJpegBadSosLength = -244,
  kJpegBadDriLength = -245,
  kJpegBadMarkerLength = -246,
  kJpegBadSofLength = -247,
  kJpegTooManyComponents = -248,
  kJpegBadWidth = -249,
  kJpegBadHeight = -250,
  kJpegBadPrecision = -251,
  kJpegBadDqtTable = -252,
  kJpegBadDqtLength = -253,
  kJpegBadDhtLength = -254,
  kJpegBadDhtIndex = -255,
  kJpegBadDhtCounts = -256,
  kJpegTooManyPixels = -257,  // more pixels than a picture may have (IsPictureSizeAllowed)
};

// Abstract input of the decoder.
class jpeg_decoder_stream {
 public:
  jpeg_decoder_stream() = default;
  virtual ~jpeg_decoder_stream() = default;
  jpeg_decoder_stream(const jpeg_decoder_stream&) = delete;
  jpeg_decoder_stream& operator=(const jpeg_decoder_stream&) = delete;

  // Places up to maxBytes bytes into buffer and returns their number, or -1 on a read error.
  // Sets *eofFlag once the end of the data has been reached.
  virtual int read(uint8_t* buffer, int maxBytes, bool* eofFlag) = 0;
};

// A file on disk, opened with the mode "rb".
class jpeg_decoder_file_stream final : public jpeg_decoder_stream {
 public:
  jpeg_decoder_file_stream() = default;
  ~jpeg_decoder_file_stream() override;
  bool open(const char* fileName);
  void close();
  int read(uint8_t* buffer, int maxBytes, bool* eofFlag) override;

 private:
  FILE* m_file = nullptr;
  bool m_endReached = false;
  bool m_error = false;
};

// Bytes in memory that the caller keeps alive while the decoder reads them.
class jpeg_decoder_mem_stream final : public jpeg_decoder_stream {
 public:
  jpeg_decoder_mem_stream() = default;
  jpeg_decoder_mem_stream(const uint8_t* data, uint32_t size) { open(data, size); }
  bool open(const uint8_t* data, uint32_t size);
  int read(uint8_t* buffer, int maxBytes, bool* eofFlag) override;

 private:
  const uint8_t* m_data = nullptr;
  uint32_t m_offset = 0;
  uint32_t m_size = 0;
};

// Decodes a whole image into a new buffer of height rows of width x requestedComponents bytes
// (top row first, no gaps), allocated with malloc: release it with free(). requestedComponents is
// 1 (grey), 3 (RGB) or 4 (RGBA). Null on failure; when the data fails after some rows, those rows
// are returned and *height is reduced to their number. *components gets the image's own count.
uint8_t* DecodeJpegFromStream(jpeg_decoder_stream* stream, int* width, int* height, int* components,
                              int requestedComponents);
uint8_t* DecodeJpegFromMemory(const uint8_t* data, int size, int* width, int* height, int* components,
                              int requestedComponents);
uint8_t* DecodeJpegFromFile(const char* fileName, int* width, int* height, int* components,
                            int requestedComponents);

struct TJpegPool;
struct TJpegHuffTable;

// One image: construction reads the header, BeginDecoding sets the frame up (and decodes every
// scan of a progressive image), Decode delivers the scan lines one after the other.
class JpegDecoder {
 public:
  explicit JpegDecoder(jpeg_decoder_stream* stream);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  int GetErrorCode() const { return m_errorCode; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetNumComponents() const { return m_compCount; }
  // Bytes per pixel of a delivered scan line: 4 (R, G, B, 255) for colour, 1 for greyscale.
  int GetBytesPerPixel() const { return m_compCount == 3 ? 4 : 1; }
  bool IsProgressive() const { return m_progressive; }

  // 0 on success (also when called again), -1 on failure.
  int BeginDecoding();
  // 0 with the next line (valid until the next call), 1 when all lines were delivered,
  // -1 after a failure or before decoding began.
  int Decode(const void** line, uint32_t* lineLength);

 private:
  friend uint8_t* DecodeJpegFromStream(jpeg_decoder_stream*, int*, int*, int*, int);
  // Decode, with a colour line converted straight into dest (width x 4 bytes) when dest is set.
  int DecodeLine(uint8_t* dest, const void** line, uint32_t* lineLength);

  struct TComponent {
    int id = 0;
    int h = 1;
    int v = 1;
    int quantTable = 0;
    int dcTable = 0;
    int acTable = 4;
    int dcPred = 0;
    int blocksW = 0;  // coefficient buffer geometry (progressive or multi-scan images)
    int blocksH = 0;
    int16_t* coefs = nullptr;
  };
  enum TScanType { kGrey, kYcc11, kYcc21, kYcc12, kYcc22 };
  typedef void (JpegDecoder::*TBlockDecoder)(TComponent& comp, int16_t* block);

  [[noreturn]] void Fail(int code);
  void Abandon(int code);
  void* Alloc(size_t bytes, bool zero);

  // Input
  void FillInput();
  int GetChar();
  int Get16();
  void StuffChar(uint8_t c);
  uint8_t GetOctetSlow();
  void FillBits();
  void ResetBits();
  uint32_t GetBits(int count);
  int GetBit();
  int DecodeHuff(const TJpegHuffTable& table);
  void ProcessRestart();

  // Markers
  void LocateSoi();
  int NextMarker();
  int ProcessMarkers();
  void SkipVariableMarker();
  void ReadDht();
  void ReadDqt();
  void ReadDri();
  void ReadSof();
  void ReadSos();
  bool LocateSos();
  void CheckTables();
  void ReadToEoi();

  // Frame and scans
  void InitFrame();
  void DecodeAllScans();
  void DecodeScanToBuffers();
  void DecodeBlockFull(TComponent& comp, int16_t* block);
  void DecodeBlockDcFirst(TComponent& comp, int16_t* block);
  void DecodeBlockDcRefine(TComponent& comp, int16_t* block);
  void DecodeBlockAcFirst(TComponent& comp, int16_t* block);
  void DecodeBlockAcRefine(TComponent& comp, int16_t* block);
  int DecodeSequentialBlock(TComponent& comp, int16_t* block);
  void DecodeMcuRow();
  void OutputBlock(int compIndex, int blockInMcu, int mcuX, int16_t* block, int lastK);
  void ConvertLine(int lineInMcu, uint8_t* out) const;

  jpeg_decoder_stream* m_stream = nullptr;
  TJpegPool* m_pool = nullptr;
  int m_errorCode = 0;

  // Input buffer: 8192 bytes of data after a few bytes of push-back room, then 128 spare bytes
  // for the end-of-data padding.
  uint8_t m_inBuf[4 + 8192 + 128] = {};
  uint8_t* m_inPtr = nullptr;
  int m_inLeft = 0;
  bool m_streamEnd = false;
  uint64_t m_bitBuf = 0;  // next bits, most significant first
  int m_bitCount = 0;

  // Frame
  int m_width = 0;
  int m_height = 0;
  int m_compCount = 0;
  TComponent m_comps[4];
  bool m_progressive = false;
  bool m_bufferedScans = false;  // coefficients of all scans go to per-component buffers
  uint16_t m_quant[4][64] = {};  // zig-zag order
  bool m_quantDefined[4] = {};
  TJpegHuffTable* m_huff = nullptr;  // 8 tables (0-3 DC, 4-7 AC), in the pool

  // Scan
  int m_scanCount = 0;
  int m_scanComps[4] = {};
  int m_spectralStart = 0;
  int m_spectralEnd = 63;
  int m_succHigh = 0;
  int m_succLow = 0;
  int m_eobRun = 0;
  int m_restartInterval = 0;
  int m_restartsLeft = 0;
  int m_nextRestart = 0;

  // MCU geometry and output
  TScanType m_scanType = kGrey;
  int m_blocksPerMcu = 0;
  int m_mcuOrg[10] = {};
  int m_mcuSub[10] = {};  // index of the block inside its component's part of the MCU
  int m_mcuWidth = 8;
  int m_mcuHeight = 8;
  int m_mcusPerRow = 0;
  int m_mcusPerCol = 0;
  int m_mcuRow = 0;
  uint8_t* m_yStrip = nullptr;
  uint8_t* m_cbStrip = nullptr;
  uint8_t* m_crStrip = nullptr;
  int m_yStride = 0;
  int m_cStride = 0;
  int16_t* m_block = nullptr;     // one block of dequantised coefficients
  int16_t* m_expanded = nullptr;  // four blocks of an expanded chroma block
  uint8_t* m_lineBuf = nullptr;
  int m_linesLeft = 0;
  int m_mcuLinesLeft = 0;
  int m_mcuLine = 0;
  bool m_ready = false;
};

}  // namespace jpgd

/*
 * Reads PNG pictures through libpng from a file or a memory buffer, and writes pictures as PNG
 * files. Each ReadHeader fills the read state and calls StartReading, which creates the libpng
 * structures, reads the header, checks the size and sets transforms so every row comes out as
 * 8-bit RGB or RGBA. A ReadImage call must follow: ReadPixels reads all rows into one block and
 * converts them into the target with ConvertRow, then frees the libpng structures. Write packs
 * everything into a TPngWriteJob, picks palette or true-colour output from the picture's colour
 * count, and fills a replacement file that takes the target's place only after success.
 */
#include "graphicslib/PicturePNG.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureMEM.h"
#include "graphicslib/PixelTarget.h"

namespace {

// Rows per libpng call, in both reading and true-colour writing; a height of 25 goes in groups of
// 10, 10 and 5.
constexpr int kRowGroup = 10;

// The texts of the three text chunks of every PNG file the program writes.
constexpr const char* kTextTitle = "Picture";
constexpr const char* kTextAuthor = "Kestrune Player";
constexpr const char* kTextDescription = "Picture written by Kestrune Player";

// libpng needs an error handler that does not return: png_longjmp jumps back to the setjmp of
// StartReading, ReadPngRows or WritePngData, and the message is dropped.
[[noreturn]] void PngErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningFn(png_structp, png_const_charp) {}

// Read callback for files; the state pointer is the m_read given to png_set_read_fn.
void ReadFromFile(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<TPicturePNG::TReadState*>(png_get_io_ptr(png));
  // With no file, or a request beyond 32 bits, nothing is read, and the check below turns that
  // into a library error.
  const uint32_t got = state->file && length <= UINT32_MAX ? state->file->Read(data, static_cast<uint32_t>(length)) : 0;
  // Descrambling comes before bytesRead grows, because bytesRead is still the stream offset of
  // this chunk's first byte.
  if (state->haveKey) DescramblePngHeaderBytes(data, got, state->bytesRead, state->key);
  state->bytesRead += got;
  if (got != length) png_error(png, "the file ends early");
}

void ReadFromMemory(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<TPicturePNG::TReadState*>(png_get_io_ptr(png));
  // Guards against bytesRead past size; with size 100, bytesRead 96 and length 8, left is 4 and
  // the read fails.
  const uint64_t left = state->bytesRead < state->size ? state->size - static_cast<uint64_t>(state->bytesRead) : 0;
  if (!state->data || length > left) png_error(png, "the data ends early");
  std::memcpy(data, state->data + state->bytesRead, length);
  state->bytesRead += static_cast<int64_t>(length);
}

// One transformed row (3 or 4 bytes per pixel) into row y of the picture, by the transparency rules.
void ConvertRow(const uint8_t* src, int channels, int32_t width, const TPixelTarget& t, int32_t y, bool fromFile) {
  // A null row is skipped, and its pixels are dropped.
  uint8_t* dest = t.Row(y);
  if (!dest) return;
  // Source columns beyond the target's width are dropped.
  const int32_t n = std::min(width, t.width);
  const int mode = t.transparency;
  // Mode 1 for file reads: the key colour alone decides alpha, and any alpha channel in the source
  // is ignored. Memory reads in mode 1 use the rules below.
  if (mode == 1 && fromFile) {
    for (int32_t x = 0; x < n; ++x, src += channels) dest = t.Write(dest, src[0], src[1], src[2], t.KeyAlpha(src[0], src[1], src[2]));
    return;
  }
  // Without an alpha channel every pixel is opaque.
  if (channels == 3) {
    for (int32_t x = 0; x < n; ++x, src += 3) dest = t.Write(dest, src[0], src[1], src[2], 255);
    return;
  }
  if (mode == 2) {
    // A fully transparent pixel is written black.
    if (t.rgbOrder && t.bytesPerPixel == 4) {
      // Fast path that copies four bytes per pixel unchanged when the target's layout matches the
      // transformed rows.
      for (int32_t x = 0; x < n; ++x, src += 4, dest += 4) {
        if (src[3]) {
          std::memcpy(dest, src, 4);
        } else {
          std::memset(dest, 0, 4);
        }
      }
      return;
    }
    for (int32_t x = 0; x < n; ++x, src += 4)
      dest = src[3] ? t.Write(dest, src[0], src[1], src[2], src[3]) : t.Write(dest, 0, 0, 0, 0);
    return;
  }
  // Every other mode keeps the source alpha as it is, here by copying the whole row at once.
  if (t.rgbOrder && t.bytesPerPixel == 4) {
    std::memcpy(dest, src, static_cast<size_t>(n) * 4);
    return;
  }
  for (int32_t x = 0; x < n; ++x, src += 4) dest = t.Write(dest, src[0], src[1], src[2], src[3]);
}

// Everything that writing one file needs, outside the function that holds the jump buffer.
struct TPngWriteJob {
  TFile* file = nullptr;  // the new file that takes the target's place
  png_structp png = nullptr;
  png_infop info = nullptr;
  const TPictureMEM* picture = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int bytesPerPixel = 0;
  bool hasAlpha = false;
  // Three bytes per entry, red, green, blue, in the order CollectPalette found them.
  uint8_t palette[256 * 3] = {};
  // Zero selects true-colour output.
  int paletteSize = 0;
  uint8_t* rowData = nullptr;   // palette indices of all rows, or kRowGroup true-colour rows
  // Points into rowData: one pointer per row for palette output, kRowGroup pointers for true
  // colour.
  png_bytep* rowPointers = nullptr;
};

// The distinct colours of the picture in order of first appearance, at most 256 (a picture with
// more is written as true colour). Pixels are read in the picture's byte order.
int CollectPalette(TPngWriteJob& job, std::vector<int>* indexOf) {
  // Open addressing on the 24-bit colour; the table never gets more than a quarter full.
  std::vector<int32_t> slots(1024, -1);
  // Each new colour takes the next index, so the palette order is the order of first appearance in
  // row-major scan.
  int count = 0;
  for (int32_t y = 0; y < job.height; ++y) {
    const uint8_t* p = job.picture->GetRow(y);
    for (int32_t x = 0; x < job.width; ++x, p += job.bytesPerPixel) {
      uint8_t r, g, b, a;
      job.picture->ReadPixel(p, r, g, b, a);
      const uint32_t c = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
      // Multiplicative hash: the 32-bit product's top 10 bits give a slot from 0 to 1023.
      uint32_t h = (c * 2654435761u) >> 22;
      // Linear probing that wraps from 1023 to 0. With at most 256 entries in 1024 slots, an empty
      // slot is always found.
      for (;; h = (h + 1) & 1023) {
        const int32_t s = slots[h];
        if (s < 0) {
          // A colour beyond the 256th stops the scan early and leaves indexOf short. Exactly 256
          // colours also returns 256, and the caller writes both cases as true colour.
          if (count == 256) return 256;
          slots[h] = count;
          job.palette[count * 3] = r;
          job.palette[count * 3 + 1] = g;
          job.palette[count * 3 + 2] = b;
          ++count;
          // indexOf gets one entry per pixel, in row order, which is what the palette branch of
          // Write relies on.
          if (indexOf) indexOf->push_back(count - 1);
          break;
        }
        const uint8_t* e = job.palette + s * 3;
        if (e[0] == r && e[1] == g && e[2] == b) {
          if (indexOf) indexOf->push_back(s);
          break;
        }
      }
    }
  }
  return count;
}

// Every byte goes through the file object, which keeps the system's reason of a failed write.
void WriteToFile(png_structp png, png_bytep data, size_t length) {
  // The I/O pointer is the TFile given to png_set_write_fn.
  auto* file = static_cast<TFile*>(png_get_io_ptr(png));
  if (length > UINT32_MAX || file->WriteBytes(data, static_cast<uint32_t>(length), false) != length)
    png_error(png, "the file cannot be written");
}

void FlushFile(png_structp) {}  // the file is flushed and put on disk as it takes the target's place

// The libpng calls of writing; a library error jumps back here and gives false. Every value that
// lives across the jump is in the job (outside this function's frame).
bool WritePngData(TPngWriteJob& job) {
  // Locals changed after setjmp are not reliable once longjmp returns here, which is why the whole
  // state lives in the job.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_set_write_fn(job.png, job.file, WriteToFile, FlushFile);

  png_text texts[3] = {};
  const char* keys[3] = {"Title", "Author", "Description"};
  const char* values[3] = {kTextTitle, kTextAuthor, kTextDescription};
  for (int i = 0; i < 3; ++i) {
    texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[i].key = const_cast<char*>(keys[i]);
    texts[i].text = const_cast<char*>(values[i]);
    texts[i].text_length = std::strlen(values[i]);
  }
  // libpng takes the keys and texts from pointers to constant strings; they are only read.
  png_set_text(job.png, job.info, texts, 3);

  // Palette output: rowPointers cover every row of indices, so the whole image goes in one call.
  if (job.paletteSize > 0) {
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < job.paletteSize; ++i)
      colors[i] = png_color{job.palette[i * 3], job.palette[i * 3 + 1], job.palette[i * 3 + 2]};
    png_set_PLTE(job.png, job.info, colors, job.paletteSize);
    png_write_info(job.png, job.info);
    png_write_image(job.png, job.rowPointers);
  } else {
    const int channels = job.hasAlpha ? 4 : 3;
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 8,
                 job.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job.png, job.info);
    const size_t rowBytes = static_cast<size_t>(job.width) * channels;
    // True colour: up to kRowGroup rows are converted into rowData, then written, so the buffer
    // never holds more than one group.
    for (int32_t y = 0; y < job.height; y += kRowGroup) {
      const int n = static_cast<int>(std::min<int32_t>(kRowGroup, job.height - y));
      for (int i = 0; i < n; ++i) {
        const uint8_t* src = job.picture->GetRow(y + i);
        uint8_t* dest = job.rowPointers[i];
        for (int32_t x = 0; x < job.width; ++x, src += job.bytesPerPixel) {
          // a starts at 255 because a three-byte pixel may have no alpha to report.
          uint8_t r, g, b, a = 255;
          job.picture->ReadPixel(src, r, g, b, a);
          *dest++ = r;
          *dest++ = g;
          *dest++ = b;
          // With alpha requested but a three-byte picture, the written alpha is opaque.
          if (job.hasAlpha) *dest++ = job.bytesPerPixel == 4 ? a : 255;
        }
        (void)rowBytes;
      }
      png_write_rows(job.png, job.rowPointers, static_cast<png_uint_32>(n));
    }
  }
  // Completes the file after the image data; only now is the write counted as a success.
  png_write_end(job.png, job.info);
  return true;
}

}  // namespace

// Works on the overlap of this chunk with stream bytes 16 to 23. With streamOffset 12 and size 8,
// stream bytes 16 to 19 are descrambled with key position 0. A next chunk at offset 20 continues
// at key position 4, so the result does not depend on how libpng splits its reads.
void DescramblePngHeaderBytes(uint8_t* data, size_t size, int64_t streamOffset, const uint8_t key[16]) {
  const int64_t begin = std::max<int64_t>(streamOffset, 16);
  const int64_t end = std::min<int64_t>(streamOffset + static_cast<int64_t>(size), 24);
  if (begin >= end) return;
  int32_t keyPosition = static_cast<int32_t>(begin - 16);
  ScrambleWithKey(data + (begin - streamOffset), static_cast<size_t>(end - begin), key, &keyPosition);
}

TPicturePNG::~TPicturePNG() { Close(); }

bool TPicturePNG::Close() {
  // libpng's destroy call accepts a null info pointer. Since both pointers are reset afterwards, a
  // second Close does nothing.
  if (m_png || m_info) {
    png_structp png = m_png;
    png_infop info = m_info;
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  m_png = nullptr;
  m_info = nullptr;
  return true;
}

bool TPicturePNG::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  // Scrambling flag from the file, and key text from the file name without extension.
  return ReadHeader(file, file.IsPngHeaderScrambled(), GetNameWithoutExtension(file.GetName()), width, height);
}

bool TPicturePNG::ReadHeader(TFile& file, bool headerScrambled, const std::wstring& keyText, int32_t& width,
                             int32_t& height) {
  Close();
  if (!file.Seek(0, 0)) return false;
  m_read = TReadState();
  m_read.file = &file;
  m_read.headerScrambled = headerScrambled;
  m_read.keyText = keyText;
  // Without a usable key, haveKey stays false and the header bytes pass through unchanged.
  m_read.haveKey = headerScrambled && !keyText.empty() && GetScrambleKey(keyText, m_read.key);
  return StartReading(width, height);
}

bool TPicturePNG::ReadHeader(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) {
  Close();
  // Resetting the state leaves file null, so StartReading picks the memory callback.
  m_read = TReadState();
  m_read.data = data;
  m_read.size = size;
  return StartReading(width, height);
}

bool TPicturePNG::StartReading(int32_t& width, int32_t& height) {
  m_signatureBytes = 0;
  m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
  if (!m_png) return false;
  m_info = png_create_info_struct(m_png);
  if (!m_info) {
    Close();
    return false;
  }
  // Any libpng error while reading the header lands here and frees the structures.
  if (setjmp(png_jmpbuf(m_png))) {
    Close();
    return false;
  }
  png_set_read_fn(m_png, &m_read, m_read.file ? ReadFromFile : ReadFromMemory);
  png_read_info(m_png, m_info);
  png_uint_32 w = 0, h = 0;
  png_get_IHDR(m_png, m_info, &w, &h, &m_bitDepth, &m_colorType, &m_interlaceType, nullptr, nullptr);
  // A size too large to decode is refused before any row is read.
  if (!CheckPictureSize(w, h, m_read.file ? m_read.file->GetName() : std::wstring())) {
    Close();
    return false;
  }

  // Everything becomes 8-bit RGB or RGBA.
  png_set_scale_16(m_png);
  // Order matters: every transform must be set before png_read_update_info, which fixes the
  // rowbytes and channel count used later.
  png_set_packing(m_png);
  if (m_colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(m_png);
  if (m_colorType == PNG_COLOR_TYPE_GRAY && m_bitDepth < 8) png_set_expand_gray_1_2_4_to_8(m_png);
  if (m_colorType == PNG_COLOR_TYPE_GRAY || m_colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(m_png);
  if (png_get_valid(m_png, m_info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(m_png);
  // png_set_interlace_handling returns the number of passes, and ReadPngRows reads every row once
  // per pass.
  m_passes = m_interlaceType != PNG_INTERLACE_NONE ? png_set_interlace_handling(m_png) : 1;
  png_read_update_info(m_png, m_info);
  // After the transforms the channel count is 3 or 4.
  m_rowBits = png_get_channels(m_png, m_info) == 4 ? 32 : 24;
  // Keeps the sizes within int32_t before they are stored.
  if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
    Close();
    return false;
  }
  m_width = static_cast<int32_t>(w);
  m_height = static_cast<int32_t>(h);
  width = m_width;
  height = m_height;
  return true;
}

// Memory reads pass fromFile false, so transparency mode 1 follows the alpha rules instead of the
// key colour.
bool TPicturePNG::ReadImage(TPictureMEM& picture) { return ReadPixels(PixelTargetOf(picture), false); }

bool TPicturePNG::ReadImage(TFile&, TPictureMEM& picture) { return ReadPixels(PixelTargetOf(picture), true); }

namespace {

// The libpng calls of the pixel reading; a library error jumps back here. The rows live in the
// caller's frame, not in this one.
bool ReadPngRows(png_structp png, png_infop info, png_bytep* rows, int passes, int32_t width, int32_t height,
                 int channels, const TPixelTarget& target, bool fromFile, bool* finished) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < height; y += kRowGroup) {
      const int32_t n = std::min<int32_t>(kRowGroup, height - y);
      // Every pass reads into the same row buffers, so interlaced passes build up on earlier ones.
      // ConvertRow rewrites each row after every pass, and the last pass leaves the full picture.
      png_read_rows(png, rows + y, nullptr, static_cast<png_uint_32>(n));
      for (int32_t i = 0; i < n; ++i) ConvertRow(rows[y + i], channels, width, target, y + i, fromFile);
    }
  }
  *finished = true;
  // What follows the pixels (text, the end chunk) cannot spoil them any more.
  png_read_end(png, nullptr);
  (void)info;
  return true;
}

}  // namespace

bool TPicturePNG::ReadPixels(const TPixelTarget& target, bool fromFile) {
  if (!m_png || !m_info) return false;
  const size_t rowBytes = png_get_rowbytes(m_png, m_info);
  const uint64_t total = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(m_height);
  // Caps the row block at 2^40 bytes before allocating.
  if (rowBytes == 0 || m_height <= 0 || total > (uint64_t{1} << 40)) {
    Close();
    return false;
  }
  // nothrow allocation gives null instead of an exception, which is checked just below.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total]);
  std::unique_ptr<png_bytep[]> rows(new (std::nothrow) png_bytep[static_cast<size_t>(m_height)]);
  if (!block || !rows) {
    Close();
    return false;
  }
  for (int32_t y = 0; y < m_height; ++y) rows[y] = block.get() + rowBytes * static_cast<size_t>(y);
  bool finished = false;
  const bool ok = ReadPngRows(m_png, m_info, rows.get(), m_passes, m_width, m_height, m_rowBits / 8, target, fromFile,
                              &finished);
  // The structures are always freed, so a second read without a new ReadHeader fails at the first
  // check.
  Close();
  return ok || finished;
}

bool TPicturePNG::Write(const std::filesystem::path& fileName, TPictureMEM& picture, int32_t width, int32_t height,
                        int bytesPerPixel, bool hasAlpha) {
  const std::string name = fileName.string();
  // Rejects sizes outside the picture's buffer and byte layouts other than 3 or 4 bytes matching
  // the picture.
  if (width <= 0 || height <= 0 || width > picture.GetBufferWidth() || height > picture.GetBufferHeight() ||
      bytesPerPixel != picture.GetBytesPerPixel() || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      !picture.GetPixels()) {
    KES_LOG_WARNING("Error writing png-file %s", name);
    return false;
  }
  // A new file beside the target takes its place only once the whole picture is written: a write
  // that fails or is cut short leaves the file that stood there whole.
  TFile out;
  if (!out.CreateReplacement(fileName)) {
    KES_LOG_WARNING("Could not create png-file %s: %s", name, out.GetWriteErrorText());
    return false;
  }
  TPngWriteJob job;
  job.file = &out;
  job.picture = &picture;
  job.width = width;
  job.height = height;
  job.bytesPerPixel = bytesPerPixel;
  job.hasAlpha = hasAlpha;

  bool ok = true;
  std::vector<uint8_t> rowData;
  std::vector<png_bytep> rowPointers;
  // Palette output is tried only for pictures without alpha.
  if (!hasAlpha) {
    std::vector<int> indices;
    indices.reserve(static_cast<size_t>(width) * height);
    const int colors = CollectPalette(job, &indices);
    // colors is 256 both for exactly 256 colours and for more; indices is complete only below 256.
    if (colors < 256) {
      // At most 255 colours: a palette picture, each pixel its colour's index.
      job.paletteSize = colors;
      rowData.resize(static_cast<size_t>(width) * height);
      // Each index is below 255 here, so it fits in one byte.
      for (size_t i = 0; i < rowData.size(); ++i) rowData[i] = static_cast<uint8_t>(indices[i]);
      rowPointers.resize(static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y) rowPointers[y] = rowData.data() + static_cast<size_t>(y) * width;
    }
  }
  // Also reached with alpha, or when the palette was too large.
  if (job.paletteSize == 0) {
    rowData.resize(static_cast<size_t>(width) * (hasAlpha ? 4 : 3) * kRowGroup);
    rowPointers.resize(kRowGroup);
    for (int i = 0; i < kRowGroup; ++i) rowPointers[i] = rowData.data() + static_cast<size_t>(i) * width * (hasAlpha ? 4 : 3);
  }
  job.rowPointers = rowPointers.data();

  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
  job.info = job.png ? png_create_info_struct(job.png) : nullptr;
  // Short-circuit: WritePngData runs only when both structures were created.
  ok = job.png && job.info && WritePngData(job);
  png_destroy_write_struct(&job.png, &job.info);
  std::string why;
  // The file's own write error is preferred over the generic text, because WriteToFile goes
  // through the file and its failure is kept there.
  if (!ok) why = out.GetWriteError() ? out.GetWriteErrorText() : std::string("the encoder failed");
  // Only a successful write replaces the target; ReplaceTarget fills why on failure, and that text
  // is then logged.
  if (ok && !out.ReplaceTarget(why)) ok = false;
  if (!ok) KES_LOG_WARNING("Error writing png-file %s: %s", name, why);
  return ok;
}

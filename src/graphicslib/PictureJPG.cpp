#include "graphicslib/PictureJPG.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "baselib/File.h"
#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureMEM.h"
#include "graphicslib/PixelTarget.h"

namespace {

constexpr size_t kSourceBufferSize = 64 * 1024;
constexpr int kBufferRows = 15;
constexpr int kRowsPerRead = 10;

// The library's error exits come back here instead of ending the process; its messages are
// not printed (a damaged picture is reported by the picture loader).
struct TJpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<TJpegErrorManager*>(cinfo->err)->jump, 1);
}
void OutputMessage(j_common_ptr) {}

// A data source reading the TFile (its window only) from where it stands.
struct TJpegFileSource {
  jpeg_source_mgr pub;
  TFile* file;
  bool startOfFile;
  JOCTET buffer[kSourceBufferSize];
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<TJpegFileSource*>(cinfo->src)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TJpegFileSource*>(cinfo->src);
  uint32_t got = src->file->Read(src->buffer, static_cast<uint32_t>(kSourceBufferSize));
  if (got == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A fake end of image: the library fills the missing rest of a cut file.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// One decompression: everything that lives across the library's jumps is in here, outside the
// frames of the functions that set the jump buffers.
struct TJpegJob {
  jpeg_decompress_struct cinfo;
  TJpegErrorManager err;
  TJpegFileSource source;
  bool created = false;
  bool allRows = false;
};

bool StartJob(TJpegJob& job, TFile& file) {
  if (!file.Seek(0, 0) || !file.GetHandle()) return false;
  std::memset(&job.cinfo, 0, sizeof(job.cinfo));
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = ErrorExit;
  job.err.pub.output_message = OutputMessage;
  if (setjmp(job.err.jump)) return false;
  jpeg_create_decompress(&job.cinfo);  // the library version of the headers in use
  job.created = true;
  job.source.file = &file;
  job.source.pub.init_source = InitSource;
  job.source.pub.fill_input_buffer = FillInputBuffer;
  job.source.pub.skip_input_data = SkipInputData;
  job.source.pub.resync_to_restart = jpeg_resync_to_restart;
  job.source.pub.term_source = TermSource;
  job.source.pub.bytes_in_buffer = 0;
  job.source.pub.next_input_byte = nullptr;
  job.cinfo.src = &job.source.pub;
  jpeg_read_header(&job.cinfo, TRUE);
  return true;
}

void EndJob(TJpegJob& job) {
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  job.created = false;
}

bool DecodeRows(TJpegJob& job, const TPixelTarget& target) {
  if (setjmp(job.err.jump)) return false;
  j_decompress_ptr cinfo = &job.cinfo;
  const int32_t width = static_cast<int32_t>(std::min<JDIMENSION>(cinfo->image_width, 0x7FFFFFFF));
  const int32_t columns = std::min(width, target.width);
#ifdef JCS_EXTENSIONS
  // RGBA straight into the rows when that is the picture's layout: the same pixels (alpha 255),
  // without a copy. Colour-key mode goes through the general path.
  const bool direct = target.transparency != 1 && target.bytesPerPixel == 4 && target.rgbOrder && columns == width;
  cinfo->out_color_space = direct ? JCS_EXT_RGBA : JCS_RGB;
#else
  const bool direct = false;
  cinfo->out_color_space = JCS_RGB;
#endif
  jpeg_start_decompress(cinfo);
  const int32_t height = static_cast<int32_t>(std::min<JDIMENSION>(cinfo->output_height, 0x7FFFFFFF));
  JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  cinfo->output_width * cinfo->output_components, kBufferRows);
  while (cinfo->output_scanline < cinfo->output_height) {
    const int32_t y0 = static_cast<int32_t>(cinfo->output_scanline);
    if (direct && y0 + kRowsPerRead <= target.height) {
      JSAMPROW rows[kRowsPerRead];
      for (int i = 0; i < kRowsPerRead; ++i) rows[i] = target.Row(y0 + i);
      jpeg_read_scanlines(cinfo, rows, kRowsPerRead);
      continue;
    }
    const JDIMENSION got = jpeg_read_scanlines(cinfo, buffer, kRowsPerRead);
    for (JDIMENSION i = 0; i < got; ++i) {
      uint8_t* dest = target.Row(y0 + static_cast<int32_t>(i));
      if (!dest) continue;
      const uint8_t* src = buffer[i];
      if (direct) {
        std::memcpy(dest, src, static_cast<size_t>(columns) * 4);
        continue;
      }
      for (int32_t x = 0; x < columns; ++x, src += 3) dest = target.Write(dest, src[0], src[1], src[2], target.KeyAlpha(src[0], src[1], src[2]));
    }
  }
  (void)height;
  job.allRows = true;
  // What follows the pixels cannot spoil them any more.
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

bool TPictureJPG::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  TJpegJob* job = new TJpegJob();
  bool ok = StartJob(*job, file);
  if (ok) {
    width = static_cast<int32_t>(std::min<JDIMENSION>(job->cinfo.image_width, 0x7FFFFFFF));
    height = static_cast<int32_t>(std::min<JDIMENSION>(job->cinfo.image_height, 0x7FFFFFFF));
    ok = CheckPictureSize(job->cinfo.image_width, job->cinfo.image_height, file.GetName());
  }
  EndJob(*job);
  delete job;
  return ok;
}

bool TPictureJPG::ReadImage(TFile& file, TPictureMEM& picture) { return ReadPixels(file, PixelTargetOf(picture)); }

bool TPictureJPG::ReadPixels(TFile& file, const TPixelTarget& target) {
  if (!target.pixels) return false;
  TJpegJob* job = new TJpegJob();
  bool ok = StartJob(*job, file);
  if (ok) ok = DecodeRows(*job, target) || job->allRows;
  EndJob(*job);
  delete job;
  return ok;
}

// Fixture maker (run by make_fixtures.sh, not part of the build): writes a JPEG with libjpeg from a
// binary PPM (P6) or PGM (P5) file.
//   jpeg_fixture IN.ppm OUT.jpg [--progressive] [--restart N] [--sampling HxV] [--quality Q]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv) {
  // Input and output names are required. Exit code 2 marks a usage error and 1 any failure to read
  // or write.
  if (argc < 3) return 2;
  bool progressive = false;
  // Defaults are no restart markers, 2x2 sampling on the first component and quality 90. An option
  // without its value is ignored.
  int restart = 0, h = 2, v = 2, quality = 90;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--progressive")) progressive = true;
    else if (!std::strcmp(argv[i], "--restart") && i + 1 < argc) restart = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--sampling") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &h, &v);
    else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) quality = std::atoi(argv[++i]);
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) return 1;
  char magic[3] = {};
  int w = 0, ht = 0, maxv = 0;
  if (std::fscanf(in, "%2s %d %d %d", magic, &w, &ht, &maxv) != 4) return 1;
  // Skips the one whitespace byte that ends the header, so that the pixel bytes start at the right
  // offset.
  std::fgetc(in);
  // P6 means three RGB channels and anything else one grey channel; the buffer holds one byte per
  // sample.
  const int comps = magic[1] == '6' ? 3 : 1;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * ht * comps);
  if (std::fread(pixels.data(), 1, pixels.size(), in) != pixels.size()) return 1;
  std::fclose(in);

  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(ht);
  cinfo.input_components = comps;
  cinfo.in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // jpeg_set_defaults must come after in_color_space is set because it picks its defaults from it;
  // the quality and sampling overrides follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (comps == 3) {
    // Only the first component's factors change, so HxV is its sampling relative to the other
    // components.
    cinfo.comp_info[0].h_samp_factor = h;
    cinfo.comp_info[0].v_samp_factor = v;
  }
  cinfo.restart_interval = static_cast<unsigned>(restart);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Each row starts next_scanline * width * components bytes into the packed buffer.
    JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.next_scanline) * w * comps;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(out);
  return 0;
}

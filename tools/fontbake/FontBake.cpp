// fontbake: renders the characters of an alphabet with a TrueType face into one row of equal cells
// and writes the picture as PNG (white glyphs, coverage as alpha), for a bitmap font whose letter
// rectangles are those cells. Used by the build to make the demo game's bitmap font.
//
//   fontbake FONT SIZE CELL_WIDTH CELL_HEIGHT ALPHABET OUT.png
//
// ALPHABET is the characters themselves (UTF-8) or a range of code points "U+21-U+7E".
#include <ft2build.h>
#include FT_FREETYPE_H

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "baselib/StringConv.h"
#include "graphicslib/PictureIO.h"
#include "platform/FileIo.h"

namespace {

bool ParseInt(std::string_view text, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && value > 0 && value <= 4096;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "fontbake: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // An interrupt or a termination while the picture is written takes its new file away.
  PlatformRemoveNewFilesOnSignals();
  if (argc != 7) return Fail("usage: fontbake FONT SIZE CELL_WIDTH CELL_HEIGHT ALPHABET OUT.png");
  int size = 0, cellWidth = 0, cellHeight = 0;
  if (!ParseInt(argv[2], size) || !ParseInt(argv[3], cellWidth) || !ParseInt(argv[4], cellHeight))
    return Fail("SIZE, CELL_WIDTH and CELL_HEIGHT must be whole numbers from 1 to 4096");
  std::wstring alphabet = FromUtf8(argv[5]);
  const std::string_view spec = argv[5];
  if (spec.size() > 5 && spec.substr(0, 2) == "U+" && spec.find("-U+") != std::string_view::npos) {
    const size_t dash = spec.find("-U+");
    unsigned first = 0, last = 0;
    const auto a = std::from_chars(spec.data() + 2, spec.data() + dash, first, 16);
    const auto b = std::from_chars(spec.data() + dash + 3, spec.data() + spec.size(), last, 16);
    if (a.ec != std::errc() || b.ec != std::errc() || a.ptr != spec.data() + dash ||
        b.ptr != spec.data() + spec.size() || first > last || last > 0x10FFFF)
      return Fail("the range must read U+FIRST-U+LAST in hexadecimal, first not above last");
    alphabet.clear();
    for (unsigned c = first; c <= last; ++c) alphabet += static_cast<wchar_t>(c);
  }
  if (alphabet.empty() || alphabet.size() * static_cast<size_t>(cellWidth) > 65536)
    return Fail("the alphabet must have 1 to 65536 / CELL_WIDTH characters");

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return Fail("FreeType could not start");
  if (FT_New_Face(library, argv[1], 0, &face) != 0) {
    FT_Done_FreeType(library);
    return Fail(std::string("cannot open the face ") + argv[1]);
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  // The baseline sits where the face's ascender ends, the same in every cell.
  const int baseline = static_cast<int>(face->size->metrics.ascender >> 6);

  const int width = static_cast<int>(alphabet.size()) * cellWidth;
  auto* pixels = new uint8_t[static_cast<size_t>(width) * cellHeight * 4]();
  for (size_t i = 0; i < alphabet.size(); ++i) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(alphabet[i]), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = static_cast<int>(i) * cellWidth + slot->bitmap_left;
    const int top = baseline - slot->bitmap_top;
    for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
      const int y = top + row;
      if (y < 0 || y >= cellHeight) continue;
      for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
        const int x = left + col;
        // Each glyph stays inside its own cell.
        if (x < static_cast<int>(i) * cellWidth || x >= static_cast<int>(i + 1) * cellWidth) continue;
        uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + col];
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  TPictureIO picture;
  picture.SetPixels(pixels, width, cellHeight, true, 1, 0);
  picture.SetHasAlpha(true);
  if (!picture.WriteFile(argv[6], false)) return Fail(std::string("cannot write ") + argv[6]);
  return 0;
}

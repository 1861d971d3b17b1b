// Text drawn with the OpenGL renderer on a real window (Xvfb, Mesa), read back from the frame's
// render target: bitmap glyphs from a packed glyph texture (alignment per line, trimmed cells, the
// subtitle signal) and TrueType glyphs of DejaVu Sans (pixels, line breaks, alignment, outline,
// shadow, texts of more glyphs than 16-bit indices reach, and subpixel glyphs blended against a
// background colour).
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/CFont.h"
#include "kscommon/FontManager.h"
#include "kscommon/FreetypeFont.h"
#include "tests/kscommon/FontTestSupport.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/TestUtil.h"
#include "tests/support/TestVideo.h"

using fonttest::DejaVuSansFile;
using fonttest::TFontDatabase;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct TRgb {
  int r, g, b;
  bool operator==(const TRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TRgb& p) { return os << "(" << p.r << "," << p.g << "," << p.b << ")"; }

const TRgb kBlack{0, 0, 0};
const TRgb kWhite{255, 255, 255};
const TRgb kRed{255, 0, 0};
const TRgb kGreen{0, 255, 0};

// The frame as drawn so far, row 0 on top.
class TFrame {
 public:
  void Read() {
    m_px.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, m_px.data());
  }
  TRgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return {m_px[i], m_px[i + 1], m_px[i + 2]};
  }
  int Brightness(int x, int y) const {
    const TRgb p = At(x, y);
    return (p.r + p.g + p.b) / 3;
  }
  // The box of the pixels brighter than the threshold inside the area; empty (width 0) when none.
  TRect BrightBox(const TRect& area, int threshold = 128) const {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, kHeight); ++y)
      for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, kWidth); ++x)
        if (Brightness(x, y) > threshold) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return x1 < 0 ? TRect{} : TRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

 private:
  std::vector<uint8_t> m_px;
};

class TextDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitTestVideo(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    m_window = SDL_CreateWindow("text test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, kWidth,
                                                kHeight, kWidth, kHeight);
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(kWidth, kHeight, kWidth, kHeight, viewport));
    SetGraphicsInterface(m_renderer.get());
    m_fontFile = DejaVuSansFile();
    ASSERT_FALSE(m_fontFile.empty());
  }

  void TearDown() override {
    m_manager.reset();
    m_fonts.clear();
    FreeFreetypeDrawBuffers();
    SetGraphicsInterface(nullptr);
    m_renderer.reset();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  // The bitmap font picture: A a white 10 x 20 cell, B a red one, C a green 5 x 10 block inside a
  // transparent 10 x 20 cell (3 columns and 5 rows of border before it).
  std::string WriteFontPicture() {
    const int w = 30, h = 20;
    auto* pixels = new uint8_t[static_cast<size_t>(w) * h * 4]();
    auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 10; ++x) {
        set(x, y, 255, 255, 255);
        set(10 + x, y, 255, 0, 0);
      }
    for (int y = 5; y < 15; ++y)
      for (int x = 23; x < 28; ++x) set(x, y, 0, 255, 0);
    TPictureIO picture;
    picture.SetPixels(pixels, w, h, true, 1, 0);
    picture.SetHasAlpha(true);
    const std::string path = m_dir.File("font.png");
    EXPECT_TRUE(picture.WriteFile(path, false));
    return path;
  }

  TCFont& BitmapFont() {
    TKesObjRef object = m_db.NewBitmapFont("Blocks", L"ABC", 10, 20, 10);
    TSprite sprite;
    sprite.SetPath(TUtf8String(WriteFontPicture().c_str()));
    sprite.SetTransparency(eTransparencyAlpha, 0);
    object.SetSprite(TGameXML::FontSprite, sprite, TWriteMode::kSilent);
    return AddFont(object);
  }

  TCFont& TrueTypeFont(float size, bool border, int borderColour, bool shadow, TPoint shadowOffset) {
    TKesObjRef object = m_db.NewTrueTypeFont("Sans", m_fontFile, size, border, shadow);
    object.SetInt(TGameXML::FontBorderColor, borderColour, TWriteMode::kSilent);
    object.SetFloat(TGameXML::FontBorderSize, 2.0f, TWriteMode::kSilent);
    object.SetPoint(TGameXML::FontShadowOffset, shadowOffset, TWriteMode::kSilent);
    return AddFont(object);
  }

  TCFont& AddFont(const TKesObjRef& object) {
    if (!m_manager) m_manager = std::make_unique<TFontManager>();
    m_fonts.push_back(std::make_unique<TCFont>(object, m_manager.get()));
    return *m_fonts.back();
  }

  // Draws into a cleared frame (clear colour 0xBBGGRR) and reads it back before the frame ends.
  template <typename Draw>
  TFrame DrawFrame(Draw draw, uint32_t clearColour = 0) {
    m_renderer->SetClearColor(clearColour);
    m_renderer->BeginScene(true, 0);
    draw();
    TFrame frame;
    frame.Read();
    m_renderer->EndScene(false, true);
    EXPECT_FALSE(m_renderer->CheckLastError());
    return frame;
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  TTempDir m_dir;
  TFontDatabase m_db;
  std::unique_ptr<TFontManager> m_manager;
  std::vector<std::unique_ptr<TCFont>> m_fonts;
  std::string m_fontFile;
};

}  // namespace

TEST_F(TextDrawingTest, CentredBitmapLinesArePlacedByTheirOwnWidths) {
  TCFont& font = BitmapFont();
  // Three lines 30, 10 and 20 wide, the first ended by CR LF, the second by a lone LF.
  const TFrame f = DrawFrame([&] { font.DrawText(L"AAA\r\nB\nAA", eAlignCentre, 100, 10, 1.0f, -1); });
  struct Row {
    int y, left, right;
    TRgb colour;
  } rows[] = {{20, 85, 114, kWhite}, {40, 95, 104, kRed}, {60, 90, 109, kWhite}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.y);
    EXPECT_EQ(f.At(r.left, r.y), r.colour);
    EXPECT_EQ(f.At(r.right, r.y), r.colour);
    EXPECT_EQ(f.At(r.left - 1, r.y), kBlack);
    EXPECT_EQ(f.At(r.right + 1, r.y), kBlack);
  }
  EXPECT_EQ(f.At(100, 9), kBlack);
  EXPECT_EQ(f.At(100, 10), kWhite);
  EXPECT_EQ(f.At(100, 69), kWhite);
  EXPECT_EQ(f.At(100, 70), kBlack);
  EXPECT_EQ(font.GetTextureHeight(), 20);  // the cells were packed side by side
}

TEST_F(TextDrawingTest, TrimmedCellsKeepTheirPlaceAndColourOverridesTint) {
  TCFont& font = BitmapFont();
  const TFrame f = DrawFrame([&] {
    font.DrawText(L"AC", eAlignLeft, 50, 100, 1.0f, -1);
    font.DrawText(L"A", eAlignLeft, 200, 100, 1.0f, 0x00FF00);  // green override
    font.DrawText(L"A?A", eAlignLeft, 200, 150, 1.0f, -1);      // ? is not there: the space
  });
  EXPECT_EQ(f.At(50, 100), kWhite);
  EXPECT_EQ(f.At(63, 105), kGreen);  // C's block starts 3 right and 5 down of its cell
  EXPECT_EQ(f.At(67, 114), kGreen);
  EXPECT_EQ(f.At(62, 105), kBlack);
  EXPECT_EQ(f.At(63, 104), kBlack);
  EXPECT_EQ(f.At(68, 110), kBlack);
  EXPECT_EQ(f.At(63, 115), kBlack);
  EXPECT_EQ(f.At(205, 110), kGreen);
  EXPECT_EQ(f.At(205, 160), kWhite);
  EXPECT_EQ(f.At(215, 160), kBlack);  // the space
  EXPECT_EQ(f.At(225, 160), kWhite);
}

TEST_F(TextDrawingTest, SubtitleSignalDrawsNonEmptyLinesCentred) {
  BitmapFont();
  int index = 0;
  m_manager->LoadFonts(std::vector<TKesObjRef>{m_fonts.back()->GetObject()});
  m_manager->SelectFontByIndex(index);
  TSignal request(kSignalDrawTextLines), reply;
  request.text = L"A\n\nB";
  request.values[0] = 160;
  request.values[1] = 50;
  const TFrame f = DrawFrame([&] { m_manager->OnSignal(request, reply); });
  EXPECT_EQ(reply.code, kSignalDrawTextLines);
  EXPECT_EQ(f.At(155, 60), kWhite);
  EXPECT_EQ(f.At(164, 60), kWhite);
  EXPECT_EQ(f.At(154, 60), kBlack);
  EXPECT_EQ(f.At(160, 80), kRed);  // the second line, B, right below: the empty line is gone
  EXPECT_EQ(f.At(160, 100), kBlack);
}

TEST_F(TextDrawingTest, OneTextSignalCentresItOnThePoint) {
  BitmapFont();
  m_manager->LoadFonts(std::vector<TKesObjRef>{m_fonts.back()->GetObject()});
  int index = 0;
  m_manager->SelectFontByIndex(index);
  TSignal request(kSignalDrawText), reply;
  request.text = L"AB";
  request.values[0] = 160;
  request.values[1] = 150;
  const TFrame f = DrawFrame([&] { m_manager->OnSignal(request, reply); });
  EXPECT_EQ(reply.code, kSignalDrawText);
  EXPECT_EQ(f.At(150, 160), kWhite);
  EXPECT_EQ(f.At(169, 160), kRed);
  EXPECT_EQ(f.At(149, 160), kBlack);
  EXPECT_EQ(f.At(170, 160), kBlack);
}

TEST_F(TextDrawingTest, TextMatrixMovesAnchorsWhileTheSceneIsDrawn) {
  TCFont& font = BitmapFont();
  GetTextMatrix() = {1, 0, 0, 0, 1, 0, 30, 5, 1};  // a translation by (30, 5)
  const TFrame outside = DrawFrame([&] { font.DrawText(L"A", eAlignLeft, 10, 10, 1.0f, -1); });
  m_renderer->SetSceneMatrixOn(true);
  const TFrame inside = DrawFrame([&] { font.DrawText(L"A", eAlignLeft, 10, 10, 1.0f, -1); });
  // Kept on the screen: a centred line 200 wide at 10 left of the right edge moves to 100 left of it.
  GetTextMatrix() = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<std::wstring> lines{std::wstring(20, L'A')};
  const TFrame kept = DrawFrame([&] {
    font.DrawTextLines(lines, {200}, eAlignCentre, kWidth - 10, 100, 1.0f, -1, true);
    font.DrawTextLines(lines, {200}, eAlignCentre, kWidth - 10, 150, 1.0f, -1, false);
  });
  m_renderer->SetSceneMatrixOn(false);
  GetTextMatrix().clear();
  EXPECT_EQ(outside.At(10, 10), kWhite);
  EXPECT_EQ(inside.At(10, 10), kBlack);
  EXPECT_EQ(inside.At(40, 15), kWhite);
  EXPECT_EQ(inside.At(39, 15), kBlack);
  EXPECT_EQ(kept.At(kWidth - 200, 110), kWhite);
  EXPECT_EQ(kept.At(kWidth - 201, 110), kBlack);
  EXPECT_EQ(kept.At(kWidth - 1, 110), kWhite);
  EXPECT_EQ(kept.At(kWidth - 110, 160), kWhite);  // without the flag the line runs off the edge
  EXPECT_EQ(kept.At(kWidth - 111, 160), kBlack);
}

TEST_F(TextDrawingTest, TrueTypeGlyphPixelsLieWhereTheMetricsSay) {
  TCFont& font = TrueTypeFont(21.0f, false, 0, false, {});
  TFreetypeFont& face = *font.GetTrueTypeFont();
  const TFrame f = DrawFrame([&] { font.DrawText(L"H", eAlignLeft, 40, 30, 1.0f, -1); });
  const TFreetypeGlyph h = face.GetGlyph('H');
  const TRect box = f.BrightBox(TRect{0, 0, kWidth, kHeight});
  ASSERT_GT(box.width, 0) << "nothing drawn";
  const int left = 40 + h.bearingX, top = 30 + face.GetLargestAscent() - h.bearingY;
  EXPECT_NEAR(box.x, left, 1);
  EXPECT_NEAR(box.y, top, 1);
  EXPECT_NEAR(box.width, h.x1 - h.x0, 2);
  EXPECT_NEAR(box.height, h.y1 - h.y0, 2);
  // The stems of the H are solid white.
  EXPECT_EQ(f.At(box.x + 1, box.y + box.height / 4), kWhite);
  EXPECT_EQ(f.At(box.x + box.width - 2, box.y + box.height * 3 / 4), kWhite);
  EXPECT_EQ(f.At(box.x + box.width / 2, box.y + 2), kBlack);  // between the stems, above the bar
}

TEST_F(TextDrawingTest, TrueTypeCrLfStartsTwoLinesAndDrawTextDoesNotAlign) {
  TCFont& font = TrueTypeFont(21.0f, false, 0, false, {});
  TFreetypeFont& face = *font.GetTrueTypeFont();
  face.GetGlyph('H');
  const int lh = face.GetLineHeight();
  const TFrame f = DrawFrame([&] {
    font.DrawText(L"H\r\nH", eAlignLeft, 20, 10, 1.0f, -1);
    font.DrawText(L"HHH\nH", eAlignCentre, 200, 10, 1.0f, -1);
    font.DrawText(L"H", eAlignRight, 200, 10 + 3 * lh, 1.0f, -1);
  });
  EXPECT_GT(f.BrightBox(TRect{0, 10, 100, lh}).width, 0);
  EXPECT_EQ(f.BrightBox(TRect{0, 10 + lh, 100, lh}).width, 0);  // CR and LF each start a line
  EXPECT_GT(f.BrightBox(TRect{0, 10 + 2 * lh, 100, lh}).width, 0);
  // The alignment code is not used: every line starts at the anchor's x, as left-aligned text does.
  const int left = 200 + face.GetGlyph('H').bearingX;
  const TRect first = f.BrightBox(TRect{120, 10, 200, lh});
  const TRect second = f.BrightBox(TRect{120, 10 + lh, 200, lh});
  const TRect right = f.BrightBox(TRect{120, 10 + 3 * lh, 200, lh});
  ASSERT_GT(first.width, 0);
  ASSERT_GT(second.width, 0);
  ASSERT_GT(right.width, 0);
  EXPECT_NEAR(first.x, left, 1);
  EXPECT_NEAR(second.x, left, 1);
  EXPECT_NEAR(right.x, left, 1);
  EXPECT_GT(first.width, 2 * second.width);
  // The measured lines of DrawTextLines are still aligned by their widths.
  const std::vector<std::wstring> lines{L"HHH", L"H"};
  const std::vector<int> widths{face.GetTextWidth("HHH"), face.GetTextWidth("H")};
  const TFrame g = DrawFrame([&] { font.DrawTextLines(lines, widths, eAlignCentre, 200, 10, 1.0f, -1, false); });
  const TRect centred = g.BrightBox(TRect{120, 10 + lh, 200, lh});
  ASSERT_GT(centred.width, 0);
  EXPECT_NEAR(centred.x + centred.width / 2, 200, 2);
}

TEST_F(TextDrawingTest, TrueTypeOutlineSurroundsTheFill) {
  TCFont& font = TrueTypeFont(40.0f, true, 0x0000FF, false, {});  // red border
  const TFrame f = DrawFrame([&] { font.DrawText(L"O", eAlignLeft, 60, 40, 1.0f, -1); });
  std::vector<TPoint> white, red;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const TRgb p = f.At(x, y);
      if (p.r > 240 && p.g > 240 && p.b > 240) white.push_back({x, y});
      if (p.r > 200 && p.g < 60 && p.b < 60) red.push_back({x, y});
    }
  ASSERT_GT(white.size(), 30u);
  ASSERT_GT(red.size(), 30u);
  // Every red pixel lies next to the glyph (within the border and the anti-aliased edge).
  int far = 0;
  for (const TPoint& r : red) {
    bool near = false;
    for (const TPoint& w : white)
      if (std::abs(w.x - r.x) <= 4 && std::abs(w.y - r.y) <= 4) {
        near = true;
        break;
      }
    if (!near) ++far;
  }
  EXPECT_EQ(far, 0);
  // The ring of the O: red outside its outer edge on the left, white in it, red again inside.
  const TRect box = f.BrightBox(TRect{0, 0, kWidth, kHeight}, 40);  // red counts too
  const int midY = box.y + box.height / 2;
  int firstRed = -1, firstWhite = -1, innerRed = -1;
  for (int x = box.x; x < box.x + box.width / 2; ++x) {
    const TRgb p = f.At(x, midY);
    const bool isRed = p.r > 200 && p.g < 60, isWhite = p.r > 240 && p.g > 240 && p.b > 240;
    if (firstRed < 0 && isRed) firstRed = x;
    if (firstWhite < 0 && isWhite) firstWhite = x;
    if (firstWhite >= 0 && innerRed < 0 && isRed) innerRed = x;
  }
  EXPECT_GE(firstRed, 0);
  EXPECT_GT(firstWhite, firstRed);
  EXPECT_GT(innerRed, firstWhite);
}

TEST_F(TextDrawingTest, TrueTypeFillWithABorderHasTheFontsColour) {
  // Lamp yellow (255, 210, 80) with a black border: the fill shows the colour itself, not the
  // colour applied twice (255, 173, 25).
  TKesObjRef object = m_db.NewTrueTypeFont("Sans", m_fontFile, 40.0f, true, false);
  object.SetInt(TGameXML::FontColor, 0x50D2FF, TWriteMode::kSilent);
  object.SetInt(TGameXML::FontBorderColor, 0, TWriteMode::kSilent);
  object.SetFloat(TGameXML::FontBorderSize, 2.0f, TWriteMode::kSilent);
  TCFont& font = AddFont(object);
  const TFrame f = DrawFrame([&] { font.DrawText(L"O", eAlignLeft, 60, 40, 1.0f, -1); });
  int lamp = 0, twice = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const TRgb p = f.At(x, y);
      if (p.r >= 250 && std::abs(p.g - 210) <= 3 && std::abs(p.b - 80) <= 3) ++lamp;
      if (p.r >= 250 && std::abs(p.g - 173) <= 3 && std::abs(p.b - 25) <= 3) ++twice;
    }
  EXPECT_GT(lamp, 30);
  EXPECT_EQ(twice, 0);
}

TEST_F(TextDrawingTest, TrueTypeShadowFallsAtTheOffset) {
  TCFont& plain = TrueTypeFont(30.0f, false, 0, false, {});
  TCFont& shadowed = TrueTypeFont(30.0f, false, 0, true, TPoint{6, 6});
  const uint32_t grey = 0x808080;
  const TFrame a = DrawFrame([&] { plain.DrawText(L"HI", eAlignLeft, 50, 50, 1.0f, -1); }, grey);
  const TFrame b = DrawFrame([&] { shadowed.DrawText(L"HI", eAlignLeft, 50, 50, 1.0f, -1); }, grey);
  const TRgb background{128, 128, 128};
  int checked = 0, wrong = 0, whiteKept = 0;
  for (int y = 6; y < kHeight; ++y)
    for (int x = 6; x < kWidth; ++x) {
      if (a.At(x, y) == kWhite && b.At(x, y) == kWhite) ++whiteKept;
      // Where the plain text is background but the glyph lies 6 up and left, the shadow shows.
      if (a.At(x, y) == background && a.At(x - 6, y - 6) == kWhite) {
        ++checked;
        if (b.Brightness(x, y) > 20) ++wrong;
      }
    }
  EXPECT_GT(checked, 20);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(whiteKept, 20);  // the text itself stays on top of its shadow
  EXPECT_EQ(b.At(10, 10), background);
}

TEST_F(TextDrawingTest, TrueTypeOutlinedWordsStandAsFarApartAsPlainOnes) {
  // Two stems with a space between: the outline and the shadow leave the space as wide as it is
  // in plain text.
  TCFont& plain = TrueTypeFont(24.0f, false, 0, false, {});
  TCFont& outlined = TrueTypeFont(24.0f, true, 0, true, TPoint{1, 1});
  const uint32_t grey = 0x808080;
  // The left edges of the white stems along a row through their middle.
  auto stems = [&](TCFont& font) {
    const TFrame f = DrawFrame([&] { font.DrawText(L"l l", eAlignLeft, 40, 40, 1.0f, -1); }, grey);
    const TRect box = f.BrightBox(TRect{0, 0, kWidth, kHeight}, 230);
    std::vector<int> edges;
    bool inStem = false;
    for (int x = 0; x < kWidth; ++x) {
      const bool white = f.At(x, box.y + box.height / 2) == kWhite;
      if (white && !inStem) edges.push_back(x);
      inStem = white;
    }
    return edges;
  };
  const std::vector<int> a = stems(plain), b = stems(outlined);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  TFreetypeFont& face = *plain.GetTrueTypeFont();
  EXPECT_NEAR(a[1] - a[0], face.GetGlyph('l').advance + face.GetGlyph(' ').advance, 1);
  EXPECT_NEAR(b[1] - b[0], a[1] - a[0], 1);
}

TEST_F(TextDrawingTest, TextOfMoreGlyphsThan16BitIndicesReach) {
  TCFont& font = TrueTypeFont(21.0f, false, 0, false, {});
  const std::wstring longLine(16500, L'l');
  font.GetTrueTypeFont()->GetGlyph('l');  // its ascent sets the baseline of both texts
  const TFrame alone = DrawFrame([&] { font.DrawText(L"\nH", eAlignLeft, 10, 10, 1.0f, -1); });
  const TFrame after = DrawFrame([&] { font.DrawText(longLine + L"\nH", eAlignLeft, 10, 10, 1.0f, -1); });
  const int lh = font.GetTrueTypeFont()->GetLineHeight();
  const TRect area{0, 10 + lh, kWidth, lh};
  const TRect expected = alone.BrightBox(area);
  ASSERT_GT(expected.width, 0);
  const TRect got = after.BrightBox(area);
  EXPECT_EQ(got.x, expected.x);
  EXPECT_EQ(got.y, expected.y);
  EXPECT_EQ(got.width, expected.width);
  EXPECT_EQ(got.height, expected.height);
  EXPECT_GT(after.BrightBox(TRect{0, 10, kWidth, lh}).width, 200);  // the l's fill the first line
}

TEST_F(TextDrawingTest, GlyphTextureIsTransparentWhenMadeAndWhenMadeAgainOverGlyphs) {
  auto texels = [](TAlphaTexture& t) {
    std::vector<uint8_t> out(static_cast<size_t>(t.width) * t.height * 4, 7);
    t.Bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  };
  auto allZero = [](const std::vector<uint8_t>& v) {
    return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; });
  };
  TAlphaTexture texture;
  texture.Create(64, 32);
  ASSERT_NE(texture.name, 0);
  EXPECT_FALSE(texture.HasStorage());  // made when first bound or written
  EXPECT_TRUE(allZero(texels(texture)));
  EXPECT_TRUE(texture.HasStorage());
  // Filled whole with opaque white, then made again with the same name and size: the storage the
  // driver keeps is cleared all the same, and the whole area is free again.
  const std::vector<uint8_t> white(static_cast<size_t>(64) * 32 * 4, 255);
  TRect place;
  ASSERT_TRUE(texture.AddImage(64, 32, white.data(), place));
  EXPECT_FALSE(allZero(texels(texture)));
  texture.Create(64, 32);
  EXPECT_FALSE(texture.HasStorage());
  EXPECT_TRUE(allZero(texels(texture)));
  // Written before it was ever bound: cleared storage is made first, then the image goes in.
  TAlphaTexture written;
  written.Create(64, 32);
  ASSERT_TRUE(written.AddImage(32, 32, white.data(), place));
  EXPECT_TRUE(written.HasStorage());
  const std::vector<uint8_t> got = texels(written);
  size_t opaque = 0;
  for (size_t i = 3; i < got.size(); i += 4) opaque += got[i] == 255 ? 1 : (got[i] == 0 ? 0 : 1000);
  EXPECT_EQ(opaque, 32u * 32u);  // the image's texels, and nothing but zeros around it
  EXPECT_TRUE(texture.AddImage(64, 32, white.data(), place));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextDrawingTest, FontMakesItsGlyphStorageWhenItFirstRendersAGlyph) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(m_fontFile), 30.0f, 0xFFFFFF, false, 0.0f, 0, false, 0, 0));
  ASSERT_NE(font.GetTexture(), nullptr);
  EXPECT_FALSE(font.GetTexture()->HasStorage());  // loaded, nothing rendered: no texture memory
  EXPECT_GT(font.GetTextWidth("H"), 0);
  EXPECT_TRUE(font.GetTexture()->HasStorage());
  // A font whose first use is a drawing draws as one that had rendered its glyphs before.
  TFreetypeFont first, measured;
  ASSERT_TRUE(first.Load(FromUtf8(m_fontFile), 30.0f, 0xFFFFFF, false, 0.0f, 0, false, 0, 0));
  ASSERT_TRUE(measured.Load(FromUtf8(m_fontFile), 30.0f, 0xFFFFFF, false, 0.0f, 0, false, 0, 0));
  measured.GetTextWidth("Hello");
  const TFrame a = DrawFrame([&] { first.DrawString(10, 10, "Hello", 100, nullptr); });
  const TFrame b = DrawFrame([&] { measured.DrawString(10, 10, "Hello", 100, nullptr); });
  ASSERT_GT(b.BrightBox(TRect{0, 0, kWidth, kHeight}, 60).width, 20);
  int differ = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!(a.At(x, y) == b.At(x, y))) ++differ;
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextDrawingTest, FullGlyphTextureIsClearedAndGlyphsStayWhole) {
  TFreetypeFont big, fresh;
  const std::wstring file = FromUtf8(m_fontFile);
  ASSERT_TRUE(big.Load(file, 280.0f, 0xFFFFFF, true, 3.0f, 0, false, 0, 0));
  ASSERT_TRUE(fresh.Load(file, 280.0f, 0xFFFFFF, true, 3.0f, 0, false, 0, 0));
  TLogCapture log;
  // More glyphs than the texture holds: it is cleared (once said) and the text still draws.
  DrawFrame([&] { big.DrawString(0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 100, nullptr); });
  EXPECT_GE(big.GetTextureClearCount(), 1);
  EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  // The glyphs left in the texture are whole: drawn small they look as those of a font that met
  // the same glyphs (and so has the same baseline) without drawing them.
  fresh.GetTextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const TFrame a = DrawFrame([&] { big.DrawString(10, 10, "YZ", 20, nullptr); });
  const TFrame b = DrawFrame([&] { fresh.DrawString(10, 10, "YZ", 20, nullptr); });
  const TRect box = b.BrightBox(TRect{0, 0, kWidth, kHeight}, 60);
  ASSERT_GT(box.width, 20);
  int differ = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!(a.At(x, y) == b.At(x, y))) ++differ;
  EXPECT_EQ(differ, 0);
}

TEST_F(TextDrawingTest, ColourRangesColourTheirGlyphs) {
  TCFont& font = TrueTypeFont(30.0f, false, 0, false, {});
  TFreetypeFont& face = *font.GetTrueTypeFont();
  const std::vector<TFreetypeColourRange> ranges{{1, 2, 0x0000FF}};  // the second code point red
  const TFrame f = DrawFrame([&] { face.DrawText(20.0f, 20.0f, "H H", 100, &ranges, 0, nullptr); });
  const int gap = face.GetTextWidth("H ");
  const TRect first = f.BrightBox(TRect{0, 0, 20 + gap - 2, kHeight}, 60);
  const TRect second = f.BrightBox(TRect{20 + gap - 2, 0, kWidth - gap, kHeight}, 60);
  ASSERT_GT(first.width, 0);
  ASSERT_GT(second.width, 0);
  EXPECT_EQ(f.At(first.x + 1, first.y + first.height / 4), kWhite);
  // The space is code point 1 and owns no quad: the range colours nothing, the second H is white.
  EXPECT_EQ(f.At(second.x + 1, second.y + second.height / 4), kWhite);
  const std::vector<TFreetypeColourRange> secondH{{2, 3, 0x0000FF}};
  const TFrame g = DrawFrame([&] { face.DrawText(20.0f, 20.0f, "H H", 100, &secondH, 0, nullptr); });
  EXPECT_EQ(g.At(first.x + 1, first.y + first.height / 4), kWhite);
  EXPECT_EQ(g.At(second.x + 1, second.y + second.height / 4), kRed);
}

TEST_F(TextDrawingTest, ColourRangesCountBytesAndReachAcrossDrawnParts) {
  TCFont& font = TrueTypeFont(30.0f, false, 0, false, {});
  TFreetypeFont& face = *font.GetTrueTypeFont();
  // "\xC3\xA9H": the H is the second character but starts at byte 2.
  const std::string text = "\xC3\xA9H";
  const int gap = face.GetTextWidth("\xC3\xA9");
  const std::vector<TFreetypeColourRange> byteTwo{{2, 3, 0x0000FF}};
  const TFrame f = DrawFrame([&] { face.DrawText(20.0f, 20.0f, text, 100, &byteTwo, 0, nullptr); });
  const TRect h = f.BrightBox(TRect{20 + gap, 0, kWidth - 20 - gap, kHeight}, 60);
  ASSERT_GT(h.width, 0);
  EXPECT_EQ(f.At(h.x + 1, h.y + h.height / 4), kRed);
  // A range that began in an earlier part of the whole text (a line drawn from offset 10) still
  // colours the part.
  const std::vector<TFreetypeColourRange> earlier{{4, 20, 0x0000FF}};
  const TFrame g = DrawFrame([&] { face.DrawText(20.0f, 20.0f, "H", 100, &earlier, 10, nullptr); });
  const TRect only = g.BrightBox(TRect{0, 0, kWidth, kHeight}, 60);
  ASSERT_GT(only.width, 0);
  EXPECT_EQ(g.At(only.x + 1, only.y + only.height / 4), kRed);
}

TEST_F(TextDrawingTest, CellsThatFindNoPlaceAreSkippedAndCellsAreKeptInsideThePicture) {
  // A white A, a W cell wider than the glyph texture, and an X cell that runs past the picture.
  const int w = 700, h = 20;
  auto* pixels = new uint8_t[static_cast<size_t>(w) * h * 4];
  std::fill(pixels, pixels + static_cast<size_t>(w) * h * 4, uint8_t{255});
  TPictureIO picture;
  picture.SetPixels(pixels, w, h, true, 1, 0);
  picture.SetHasAlpha(true);
  const std::string path = m_dir.File("wide.png");
  ASSERT_TRUE(picture.WriteFile(path, false));
  TKesObjRef object = m_db.NewBitmapFont("Wide", L"AWX", 10, 20, 10);
  object.SetRectList(TGameXML::FontLetters, TRectVector{{0, 0, 10, 20}, {10, 0, 600, 20}, {690, 0, 50, 30}},
                     TWriteMode::kSilent);
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  sprite.SetTransparency(eTransparencyAlpha, 0);
  object.SetSprite(TGameXML::FontSprite, sprite, TWriteMode::kSilent);
  TCFont& font = AddFont(object);
  TLogCapture log;
  const TFrame f = DrawFrame([&] {
    font.DrawText(L"AW", eAlignLeft, 10, 10, 1.0f, -1);
    font.DrawText(L"XA", eAlignLeft, 10, 100, 1.0f, -1);
  });
  EXPECT_TRUE(log.Contains(kLogWarning, "no place found in the glyph texture for character 'W'")) << log.Dump();
  EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  EXPECT_EQ(f.At(15, 15), kWhite);  // A
  EXPECT_EQ(f.At(25, 15), kBlack);  // W is skipped
  EXPECT_EQ(f.At(15, 110), kWhite);  // X, its cell cut to the 10 x 20 inside the picture
  EXPECT_EQ(f.At(15, 125), kBlack);
  EXPECT_EQ(f.At(65, 110), kWhite);  // A after X's advance of 50
  EXPECT_EQ(f.At(30, 110), kBlack);
}

// The demo game's fonts, read from its container as the player reads them: the action-text font
// (DejaVu Sans, outlined) and the bitmap font rendered from DejaVu Sans Mono at build time (and
// the characters' and the dialog's outlined fonts, not drawn here).
TEST_F(TextDrawingTest, DemoGameFontsDrawFromTheGameContainer) {
  const std::filesystem::path demo = std::filesystem::absolute("../games/demo.kes");
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(demo, GetGameDataPassword())) << demo;
  TComposedFile& container = TComposedFileManager::GetGameContainer();
  const std::filesystem::path project =
      PathFromWide(container.GetEntryName(L"ked", container.GetEntryCount() - 1));
  TKestruneGame& game = m_db.Game();
  ASSERT_TRUE(game.Load(project, GetGameDataPassword(), kLoadProject, kLoadFull, nullptr, nullptr, nullptr));
  TObjectVector fonts;
  ASSERT_TRUE(game.GetTableObjects(eFonts, fonts, true));
  m_manager = std::make_unique<TFontManager>();
  m_manager->LoadFonts(fonts);
  ReleaseObjectVector(fonts);
  // "Action text", "Mono", Wren's "Wren", Odo's "Odo" and the lit dialog line's "Dialog choice".
  ASSERT_EQ(m_manager->GetFontCount(), 5);
  ASSERT_TRUE(m_manager->SelectFont(game.GetGameObject().GetLink(TGameXML::GameActionTextFont)));
  TCFont* action = m_manager->GetCurrentFont();
  ASSERT_TRUE(action->IsTrueType());
  ASSERT_TRUE(action->GetTrueTypeFont()->IsLoaded());
  const TFrame f = DrawFrame(
      [&] {
        // Centred as the interface centres its action text: measured, then drawn from the left.
        int width = 0, height = 0;
        m_manager->GetTextSize(L"Use key with door", width, height);
        m_manager->DrawText(L"Use key with door", eAlignLeft, 160 - (width >> 1), 40, 1.0f);
        int index = 1;
        m_manager->SelectFontByIndex(index);
        m_manager->DrawText(L"Key", eAlignLeft, 20, 120, 1.0f);
      },
      0x808080);
  const TRect text = f.BrightBox(TRect{0, 20, kWidth, 60}, 200);
  ASSERT_GT(text.width, 100);
  EXPECT_NEAR(text.x + text.width / 2, 160, 4);
  int black = 0;  // the outline
  for (int y = text.y; y < text.y + text.height; ++y)
    for (int x = text.x; x < text.x + text.width; ++x)
      if (f.Brightness(x, y) < 30) ++black;
  EXPECT_GT(black, 50);
  const TRect key = f.BrightBox(TRect{0, 110, kWidth, 40}, 200);
  EXPECT_GE(key.x, 20);
  EXPECT_NEAR(key.width, 3 * 11, 6);  // three cells of the monospaced bitmap font
  m_manager.reset();
  TComposedFileManager::Shutdown();
}

// Subpixel text: red glyphs in LCD mode against a blue background colour, drawn on a green frame.
// Every pixel the glyphs touch is the background colour moved towards the text colour channel by
// channel (no green from the frame), and the three channels carry coverages of their own at the
// glyphs' edges; greyscale text on the same frame blends with it by one alpha for all channels.
TEST_F(TextDrawingTest, LcdGlyphsBlendAgainstTheBackgroundColourChannelByChannel) {
  const std::wstring file = FromUtf8(m_fontFile);
  struct TCase {
    bool lcd;
    int background;  // 0xBBGGRR
  };
  for (const TCase& c : {TCase{true, 0xFF0000}, TCase{false, 0xFF0000}, TCase{true, -1}}) {
    SCOPED_TRACE(std::string(c.lcd ? "LCD" : "greyscale") + (c.background == -1 ? ", background left" : ""));
    TFreetypeFont font;
    font.SetLcdBackground(0xFF0000);
    font.SetLcdBackground(c.background);  // -1 keeps the blue
    font.SetLcdMode(c.lcd);
    ASSERT_TRUE(font.Load(file, 28.0f, 0x0000FF, false, 0.0f, 0, false, 0, 0));
    EXPECT_EQ(font.GetLcdBackground(), 0xFF0000) << "loading does not touch the background colour";
    const TFrame f = DrawFrame([&] { font.DrawString(20.0f, 20.0f, "Wave", 100, nullptr); }, 0x00FF00);
    int touched = 0, greenMixed = 0, blueSeen = 0, fringes = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const TRgb p = f.At(x, y);
        if (p == kGreen) continue;
        ++touched;
        if (p.g > 2) ++greenMixed;
        if (p.b > 2) ++blueSeen;
        // Coverage of red and of blue (1 - blue / 255) apart by more than rounding: a subpixel edge.
        if (p.g <= 2 && std::abs(p.r + p.b - 255) > 40) ++fringes;
      }
    EXPECT_GT(touched, 100);
    if (c.lcd) {
      EXPECT_EQ(greenMixed, 0) << "LCD glyphs are drawn opaque over the background colour";
      EXPECT_GT(blueSeen, 10) << "edges lie between the background colour and the text colour";
      EXPECT_GT(fringes, 10);
    } else {
      EXPECT_GT(greenMixed, 10) << "greyscale edges blend with the frame";
      EXPECT_EQ(blueSeen, 0) << "greyscale text never shows the background colour";
    }
  }
}

TEST_F(TextDrawingTest, SwitchingTheLcdModeRendersTheGlyphsAgain) {
  TFreetypeFont font;
  ASSERT_TRUE(font.Load(FromUtf8(m_fontFile), 28.0f, 0xFFFFFF, false, 0.0f, 0, false, 0, 0));
  font.SetLcdBackground(0);
  auto draw = [&] { return DrawFrame([&] { font.DrawString(20.0f, 20.0f, "Wave", 100, nullptr); }); };
  const TFrame grey = draw();
  font.SetLcdMode(true);
  const TFrame lcd = draw();
  font.SetLcdMode(false);
  const TFrame back = draw();
  int coloured = 0, differ = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const TRgb p = lcd.At(x, y);
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 40) ++coloured;
      if (!(grey.At(x, y) == back.At(x, y))) ++differ;
    }
  EXPECT_GT(coloured, 10) << "white LCD text on black shows coloured fringes";
  EXPECT_EQ(differ, 0) << "back in greyscale the glyphs are as before";
}

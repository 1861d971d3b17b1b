// A loaded skin painting widgets on a real window (Xvfb, Mesa) through the OpenGL renderer: a
// sprite face cut from the skin picture, a solid face, and the text of the toolkit font that the
// skin's text style loads (DejaVu Sans, found among the installed fonts, in subpixel mode), read back
// as pixels.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "guilib/Bars.h"
#include "guilib/SkinManager.h"
#include "guilib/Widgets.h"
#include "tests/guilib/gl/GuiWindowFixture.h"
#include "tests/support/TestUtil.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& p) { return os << "(" << p.r << "," << p.g << "," << p.b << ")"; }

class SkinDrawingTest : public TGuiWindowTest {
 protected:
  void SetUp() override {
    OpenWindow("skin test", 8);
    SetGuiFont(m_guiFont.get());
  }
  void TearDown() override {
    m_root.reset();
    SetGuiFont(nullptr);
    CloseWindow();
  }

  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
    return {m_px[i], m_px[i + 1], m_px[i + 2]};
  }
  // The number of bright pixels inside the area.
  int Bright(int x0, int y0, int w, int h) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const Rgb p = At(x, y);
        n += (p.r + p.g + p.b) / 3 > 160 ? 1 : 0;
      }
    return n;
  }

  TTempDir m_dir;
};

}  // namespace

TEST_F(SkinDrawingTest, ASkinPaintsFacesAndWritesWithItsFont) {
  const std::string skinPath = m_dir.File("skin.xml");
  std::ofstream(skinPath) << "<plist><skin id=\"1\">\n"
                             "<sprite src=\"" << TestDataPath("guilib/skin.png") << "\">\n"
                             "  <face name=\"box\" x=\"0\" y=\"0\" w=\"32\" h=\"32\"/>\n"
                             "</sprite>\n"
                             "<face name=\"strip\" solid=\"#0000ff\"/>\n"
                             "<controls>\n"
                             "  <checkbox><state name=\"default\" face=\"box\"/><textoffset x=\"40\" y=\"4\"/></checkbox>\n"
                             "  <statusbar><state name=\"default\" face=\"strip\"/></statusbar>\n"
                             "</controls>\n"
                             "<textstyle fontface=\"DejaVu Sans\" fontsize=\"18\" fontcolor=\"#ffffff\"/>\n"
                             "</skin></plist>\n";
  m_root = std::make_unique<BaseContainer>();
  ASSERT_TRUE(m_root->GetSkinManager()->LoadSkin(skinPath));
  ASSERT_TRUE(m_font->IsLoaded()) << "the text style found DejaVu Sans through fontconfig";
  EXPECT_EQ(m_guiFont->GetLineHeight(), 18);
  EXPECT_GT(m_guiFont->GetTextWidth("Ton"), 10);
  EXPECT_TRUE(m_guiFont->IsLcdMode());

  m_root->SetSize(kWidth, kHeight);
  auto* box = new CheckBox("Ton");
  box->SetBounds(Rect(10, 10, 150, 30));
  m_root->AddChild(box);
  auto* status = new StatusBar;
  status->SetBounds(Rect(0, 160, kWidth, 30));
  m_root->AddChild(status);
  DrawRoot();

  EXPECT_EQ(At(11, 11), (Rgb{255, 0, 0})) << "the sprite face from the skin picture";
  EXPECT_EQ(At(41, 41), (Rgb{255, 0, 0}));
  EXPECT_EQ(At(43, 20), (Rgb{0, 0, 0})) << "drawn at its own size";
  EXPECT_EQ(At(9, 9), (Rgb{0, 0, 0}));
  EXPECT_GT(Bright(50, 10, 60, 30), 20) << "the label written beside the box";
  EXPECT_EQ(At(300, 185), (Rgb{0, 0, 255})) << "the status bar's solid face";
  EXPECT_GT(Bright(8, 160, 120, 30), 20) << "\"Hilfetext\" on the status bar";
  EXPECT_EQ(Bright(150, 160, 160, 30), 0) << "the text ends well before the right edge";
}

TEST_F(SkinDrawingTest, CellsReachingPastThePictureDrawOnlyWhatLiesInsideIt) {
  // The inner height 40 becomes 32 + 40 - 4 = 68: the middle row reads rows 4 to 72 of the 32-row
  // red picture into 136 rows; only picture rows 4 to 32 (destination rows 14 to 70) are drawn. The
  // bottom row's source runs upwards from row 72 and draws nothing. The picture is one colour: the
  // renderer fills it from its corner colour instead of sampling texels.
  const std::string skinPath = m_dir.File("tall.xml");
  const std::string sprite = "<sprite src=\"" + TestDataPath("guilib/skin.png") + "\">";
  std::ofstream(skinPath) << "<plist><skin id=\"1\">\n" + sprite +
                                 "<face name=\"box\" x=\"0\" y=\"0\" w=\"32\" h=\"32\">"
                                 "<innerrect x=\"4\" y=\"4\" w=\"-4\" h=\"40\"/></face>"
                                 "</sprite></skin></plist>\n";
  SkinManager skin;
  ASSERT_TRUE(skin.LoadSkin(skinPath));
  ASSERT_EQ(skin.GetFaces().size(), 1u);
  SkinFace& face = *skin.GetFaces()[0];
  m_renderer->SetClearColor(0);
  m_renderer->BeginScene(true, 0);
  face.Draw(Rect(10, 10, 100, 100));
  m_px.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, m_px.data());
  m_renderer->EndScene(false, true);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const Rgb red{255, 0, 0}, black{0, 0, 0};
  EXPECT_EQ(At(11, 11), red) << "top-left corner";
  EXPECT_EQ(At(60, 12), red) << "top edge";
  EXPECT_EQ(At(60, 40), red) << "centre, from the picture's rows";
  EXPECT_EQ(At(60, 69), red);
  EXPECT_EQ(At(60, 71), black) << "past the picture's last row nothing is drawn";
  EXPECT_EQ(At(60, 140), black);
  EXPECT_EQ(At(108, 40), red) << "right edge";
  EXPECT_EQ(At(108, 120), black);
  EXPECT_EQ(At(60, 130), black) << "the bottom row";
}

TEST_F(SkinDrawingTest, ATextStyleWithoutSizeWritesNothingAndDoesNotFail) {
  const std::string skinPath = m_dir.File("nosize.xml");
  std::ofstream(skinPath) << "<plist><skin id=\"1\"><textstyle fontface=\"DejaVu Sans\"/></skin></plist>\n";
  m_root = std::make_unique<BaseContainer>();
  ASSERT_TRUE(m_root->GetSkinManager()->LoadSkin(skinPath));
  m_root->SetSize(kWidth, kHeight);
  auto* label = new Label("Ohne Größe");
  label->SetBounds(Rect(10, 10, 200, 30));
  m_root->AddChild(label);
  DrawRoot();
  EXPECT_EQ(Bright(0, 0, kWidth, kHeight), 0);
}

// A text style switches the toolkit font to subpixel text: a tab's label (red on its blue fill,
// which the tab makes the font's background colour) shows red and blue coverages that differ at
// the glyphs' edges, where greyscale text would keep red + blue at 255.
TEST_F(SkinDrawingTest, ATextStyleWritesSubpixelTextAgainstTheWidgetsFill) {
  const std::string skinPath = m_dir.File("lcd.xml");
  std::ofstream(skinPath) << "<plist><skin id=\"1\">"
                             "<textstyle fontface=\"DejaVu Sans\" fontsize=\"22\" fontcolor=\"#ff0000\"/>"
                             "</skin></plist>\n";
  m_root = std::make_unique<BaseContainer>();
  ASSERT_TRUE(m_root->GetSkinManager()->LoadSkin(skinPath));
  ASSERT_TRUE(m_font->IsLoaded());
  EXPECT_TRUE(m_font->IsLcdMode());
  m_root->SetSize(kWidth, kHeight);
  auto* tab = new TabButton("Wave", 0xFF0000, [](int) {}, 0x0000FF);
  tab->SetBounds(Rect(10, 10, 200, 40));
  m_root->AddChild(tab);
  DrawRoot();
  EXPECT_EQ(m_font->GetLcdBackground(), 0xFF0000);
  int fill = 0, text = 0, fringes = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 210; ++x) {
      const Rgb p = At(x, y);
      if (p == (Rgb{0, 0, 255})) ++fill;
      if (p.r > 200 && p.b < 55) ++text;
      if (std::abs(p.r + p.b - 255) > 40) ++fringes;
    }
  EXPECT_GT(fill, 1000);
  EXPECT_GT(text, 20);
  EXPECT_GT(fringes, 10);
}

// The script editor on a real window (Xvfb, Mesa) with the system's monospace font: the colours
// of its highlighting land on the right characters after multi-byte characters and on the later
// lines of a string that spans lines, read back as pixels.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/GuiRenderer.h"
#include "guilib/ScriptEditor.h"
#include "kscommon/FreetypeFont.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A skin without faces whose script theme colours operators red, numbers green, strings blue.
struct ThemeOnlySkin : GuiSkin {
  std::map<std::string, int> theme{{"keyword.operator", 0x0000FF}, {"constant.numeric", 0x00FF00},
                                   {"string", 0xFF0000},           {"foreground", 0xFFFFFF},
                                   {"background", 0x000000}};
  Rect none;
  bool LoadSkin(const std::string&) override { return false; }
  void DrawControl(const Rect&, int, int, int) override {}
  void DrawControlAt(const Vec2&, int, int, int) override {}
  void DrawFaceAt(const Vec2&, const std::string&) override {}
  int GetControlColor(int, int) override { return -1; }
  const Rect& GetTextOffset(int) override { return none; }
  const Rect& GetElementTextOffset(int) override { return none; }
  int GetColor(const std::string&) override { return 0; }
  int GetScriptThemeColor(const std::string& key) override {
    auto it = theme.find(key);
    return it == theme.end() ? 0 : it->second;
  }
};

class ScriptEditorDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow("editor test", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    ASSERT_NE(m_window, nullptr) << SDL_GetError();
    m_context = SDL_GL_CreateContext(m_window);
    ASSERT_NE(m_context, nullptr) << SDL_GetError();
    SetGLWindow(m_window);
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, kWidth,
                                                kHeight, kWidth, kHeight);
    TRect viewport;
    ASSERT_TRUE(m_renderer->Init(kWidth, kHeight, kWidth, kHeight, viewport));
    SetGraphicsInterface(m_renderer.get());
    SetGuiRenderer(nullptr);
    m_font = std::make_unique<TFreetypeFont>();
    m_guiFont = std::make_unique<GuiFreetypeFont>(*m_font);
    SetScriptEditorFont(m_guiFont.get());
  }
  void TearDown() override {
    m_root.reset();
    SetScriptEditorFont(nullptr);
    m_guiFont.reset();
    m_font.reset();
    FreeFreetypeDrawBuffers();
    SetGraphicsInterface(nullptr);
    m_renderer.reset();
    SetGLWindow(nullptr);
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
    SDL_Quit();
  }

  void DrawRoot() {
    m_renderer->SetClearColor(0);
    m_renderer->BeginScene(true, 0);
    m_root->Draw();
    m_px.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, m_px.data());
    m_renderer->EndScene(false, true);
  }
  // The colour of the most pixels of the cell that are bright in one channel: 'r', 'g', 'b', 'w'
  // (all three), or '-' when the cell is dark.
  char CellColour(int x0, int y0, int w, int h) const {
    std::map<char, int> counts;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 3;
        const bool r = m_px[i] > 150, g = m_px[i + 1] > 150, b = m_px[i + 2] > 150;
        if (r && g && b) ++counts['w'];
        else if (r && !g && !b) ++counts['r'];
        else if (g && !r && !b) ++counts['g'];
        else if (b && !r && !g) ++counts['b'];
      }
    char best = '-';
    int most = 0;
    for (const auto& [c, n] : counts)
      if (n > most) {
        best = c;
        most = n;
      }
    return best;
  }

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  std::unique_ptr<TGraphicsOGL> m_renderer;
  std::unique_ptr<TFreetypeFont> m_font;
  std::unique_ptr<GuiFreetypeFont> m_guiFont;
  std::unique_ptr<BaseContainer> m_root;
  std::vector<uint8_t> m_px;
};

}  // namespace

TEST_F(ScriptEditorDrawingTest, HighlightColoursLandOnTheirCharacters) {
  m_root = std::make_unique<BaseContainer>();
  m_root->SetSkinManager(std::make_unique<ThemeOnlySkin>());
  m_root->SetSize(kWidth, kHeight);
  auto* editor = new ScriptEditor();
  m_root->AddChild(editor);
  editor->SetBounds(Rect(0, 0, kWidth, kHeight));
  ASSERT_TRUE(m_font->IsLoaded()) << "the editor loaded the monospace font " << ScriptEditor::FontFile();
  EXPECT_EQ(m_font->GetLineHeight(), 16);
  // Line 1: two two-byte characters, then an operator and a number. Line 2 continues a string
  // that began on line 1.
  editor->SetText("\xC3\xA9\xC3\xA9=1\"x\nQQ\"");
  editor->cursors[0] = TextCursor(100, 0, 0);  // kept inside the text: drawn at its end
  DrawRoot();
  const int cell = m_font->GetTextWidth("0");
  ASSERT_GT(cell, 0);
  const int left = editor->textLeft;
  const int lineHeight = m_font->GetLineHeight();
  auto at = [&](int column, int line) { return CellColour(left + column * cell + 1, line * lineHeight, cell - 2, lineHeight); };
  EXPECT_EQ(at(0, 0), 'w') << "the first é in the foreground colour";
  EXPECT_EQ(at(2, 0), 'r') << "the operator after two two-byte characters";
  EXPECT_EQ(at(3, 0), 'g') << "the number";
  EXPECT_EQ(at(5, 0), 'b') << "inside the string";
  EXPECT_EQ(at(0, 1), 'b') << "the string goes on on the next line";
  EXPECT_EQ(at(1, 1), 'b');
  // The mouse finds the same characters: the middle of the third cell is the operator at byte 4.
  EXPECT_EQ(editor->PositionFromPoint(left + 2 * cell + cell / 2, 5), 4u);
  EXPECT_EQ(editor->PositionFromPoint(left + cell / 2, 5), 0u);
  EXPECT_EQ(editor->PositionFromPoint(left + 3 * cell / 2, lineHeight + 5), 10u) << "second line (from byte 9), second Q";
}

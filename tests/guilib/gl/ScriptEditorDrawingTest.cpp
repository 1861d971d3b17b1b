// The script editor on a real window (Xvfb, Mesa) with the system's monospace font: the colours
// of its highlighting land on the right characters after multi-byte characters and on the later
// lines of a string that spans lines, read back as pixels.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "guilib/ScriptEditor.h"
#include "tests/guilib/gl/GuiWindowFixture.h"

namespace {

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

class ScriptEditorDrawingTest : public TGuiWindowTest {
 protected:
  void SetUp() override {
    OpenWindow("editor test");
    SetScriptEditorFont(m_guiFont.get());
  }
  void TearDown() override {
    m_root.reset();
    SetScriptEditorFont(nullptr);
    CloseWindow();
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

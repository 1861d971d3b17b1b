// The script editor's text work on a Lua script of 1,000 lines (about 40 KB): colouring the whole
// text (seven patterns compiled and run, then sorted and merged), typing one character (which
// rebuilds the line table and colours everything again), the text box's line table alone, and a
// cursor step down through the text. A font of fixed-width glyphs measures, so no GL is needed.
#include <benchmark/benchmark.h>

#include <string>

#include "guilib/GuiFont.h"
#include "guilib/ScriptEditor.h"
#include "guilib/TextBox.h"

namespace {

struct FixedFont : GuiTextFont {
  int GetLineHeight() const override { return 16; }
  int GetTextWidth(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
  void DrawString(float, float, std::string_view, int, TextBufferCache*) override {}
};

std::string LuaScript(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0: text += "local value" + std::to_string(i) + " = math.pi * " + std::to_string(i) + " -- a note\n"; break;
      case 1: text += "if value and not done then print(\"text \xC3\xA9\", 0x1F) end\n"; break;
      case 2: text += "for k, v in pairs(t) do s = s .. v + 1.5e-3 end\n"; break;
      default: text += "function f(a, ...) return a ~= nil, #t end\n"; break;
    }
  }
  return text;
}

struct Fonts {
  FixedFont font;
  Fonts() {
    SetGuiFont(&font);
    SetScriptEditorFont(&font);
  }
  ~Fonts() {
    SetGuiFont(nullptr);
    SetScriptEditorFont(nullptr);
  }
};

void BM_HighlightScript(benchmark::State& state) {
  Fonts fonts;
  ScriptEditor editor;
  const std::string text = LuaScript(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    editor.SetText(text);
    benchmark::DoNotOptimize(editor.GetHighlights().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HighlightScript)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TypeIntoScript(benchmark::State& state) {
  Fonts fonts;
  ScriptEditor editor;
  editor.SetText(LuaScript(1000));
  GuiEvent typed = MakeGuiEvent(TextInput);
  GuiEvent back = MakeGuiEvent(KeyDown);
  back.keyCode = KeyCodeBackspace;
  editor.cursors[0] = TextCursor(20000, 0, 0);
  for (auto _ : state) {
    typed.keyCode = 'x';
    editor.HandleEvent(&typed);
    editor.HandleEvent(&back);
  }
  state.SetLabel("one character typed and removed");
}
BENCHMARK(BM_TypeIntoScript)->Unit(benchmark::kMillisecond);

void BM_TextBoxLineTable(benchmark::State& state) {
  Fonts fonts;
  TextBox box;
  box.SetText(LuaScript(1000));
  for (auto _ : state) {
    box.TextChanged();
    benchmark::DoNotOptimize(box.lines.size());
  }
}
BENCHMARK(BM_TextBoxLineTable)->Unit(benchmark::kMicrosecond);

void BM_CursorDownThroughText(benchmark::State& state) {
  Fonts fonts;
  TextBox box;
  box.SetText(LuaScript(1000));
  GuiEvent down = MakeGuiEvent(KeyDown);
  down.keyCode = KeyCodeDown;
  for (auto _ : state) {
    box.cursors[0] = TextCursor(5, 0, 0);
    for (int i = 0; i < 999; ++i) box.HandleEvent(&down);
    benchmark::DoNotOptimize(box.cursors[0].position);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 999);
}
BENCHMARK(BM_CursorDownThroughText)->Unit(benchmark::kMicrosecond);

}  // namespace

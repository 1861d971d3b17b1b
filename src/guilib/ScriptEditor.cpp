#include "guilib/ScriptEditor.h"

#include <pcre.h>

#include <algorithm>
#include <climits>

#include "baselib/Log.h"
#include "graphicslib/GraphicsInterface.h"
#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/GuiSkin.h"
#include "guilib/ScrollBar.h"
#include "guilib/Sizer.h"
#include "guilib/Utf8Steps.h"
#include "platform/SystemFonts.h"

namespace {

struct Scope {
  const char* key;      // the colour's key in the skin's script theme
  const char* pattern;  // PCRE syntax
};

// Applied in this order; the merge after sorting decides between overlapping matches.
const Scope kScopes[] = {
    {"comment", "--[^\r\n]*"},
    {"string", "\"[^\"]*\""},
    {"constant.numeric", R"((?<![\d.])\s0x[a-fA-F\d]+|\b\d+(\.\d+)?([eE]-?\d+)?|\.\d+([eE]-?\d+)?)"},
    {"keyword.control", R"(\b(break|do|else|for|if|elseif|return|then|repeat|while|until|end|function|local|in)\b)"},
    {"keyword", R"((?<![^.]\.|:)\b(false|nil|true|_G|_VERSION|math\.(pi|huge))\b|(?<![.])\.{3}(?!\.))"},
    {"keyword.operator", R"(\+|-|%|#|\*|\/|\^|==?|~=|<=?|>=?|(?<!.)\.{2}(?!.))"},
    {"keyword.operator", R"(\b(and|or|not)\b)"},
};

constexpr int kLineNumberColour = 0xAAAAAA;
constexpr uint32_t kOutlineColour = 0x111111;

GuiSkin* Skin(Component* component) { return component->GetRootContainer()->GetSkinManager(); }

int ThemeColour(Component* component, const char* key) {
  GuiSkin* skin = Skin(component);
  return skin ? skin->GetScriptThemeColor(key) : 0;
}

// Adds one to a decimal number held as text ("9" -> "10").
void IncrementNumber(std::string& number) {
  for (size_t i = number.size(); i-- > 0;) {
    if (number[i] < '9') {
      ++number[i];
      return;
    }
    number[i] = '0';
  }
  number.insert(number.begin(), '1');
}

}  // namespace

bool RangeLess(const ColourRange& a, const ColourRange& b) {
  return a.start < b.start || (a.start == b.start && a.end > b.end);
}

void MergeRanges(std::vector<ColourRange>& list) {
  if (list.empty()) return;
  size_t kept = 0;
  for (size_t i = 1; i < list.size(); ++i) {
    // Ends are exclusive: a range that starts where the kept one ends does not overlap it.
    if (list[i].start < list[kept].end) continue;
    list[++kept] = list[i];
  }
  list.resize(kept + 1);
}

void CollectMatches(const char* pattern, std::string_view text, std::vector<ColourRange>& list, int32_t colour,
                    bool utf8Checked) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return;
  const char* error = nullptr;
  int errorOffset = 0;
  pcre* compiled = pcre_compile(pattern, utf8Checked ? PCRE_UTF8 : 0, &error, &errorOffset, nullptr);
  if (!compiled) return;
  // Studied (and compiled to machine code where PCRE can), the pattern runs several times faster
  // over a long script than interpreted; the study is only worth it for more than a line or two.
  pcre_extra* study = nullptr;
  if (text.size() > 256) study = pcre_study(compiled, PCRE_STUDY_JIT_COMPILE, &error);
  const int length = static_cast<int>(text.size());
  // The text was checked once by the caller: the matcher need not check it again at every start.
  const int execOptions = utf8Checked ? PCRE_NO_UTF8_CHECK : 0;
  int offsets[30];
  for (int start = 0; start < length;) {
    const int found = pcre_exec(compiled, study, text.data(), length, start, execOptions, offsets, 30);
    if (found < 0) break;
    list.emplace_back(static_cast<uint32_t>(offsets[0]), static_cast<uint32_t>(offsets[1]), colour);
    int next = offsets[1];
    if (next <= start) {
      // An empty match: go on after the character at the start (never inside a UTF-8 sequence).
      next = start + (utf8Checked ? Utf8SequenceLength(static_cast<uint8_t>(text[static_cast<size_t>(start)])) : 1);
    }
    start = next;
  }
  if (study) pcre_free_study(study);
  pcre_free(compiled);
}

const std::string& ScriptEditor::FontFile() {
  static const std::string file = [] {
    std::string path = PlatformFindMonospaceFontFile();
    if (path.empty()) KES_LOG_WARNING("No monospace font is installed: the script editor writes no text");
    return path;
  }();
  return file;
}

ScriptEditor::ScriptEditor() {
  layoutSizer = new AlignSizer(false);
  SetSizer(layoutSizer);
  horizontalScrollBar = new ScrollBar(1);
  verticalScrollBar = new ScrollBar(0);
  layoutSizer->Add(verticalScrollBar, 1, 2);
  layoutSizer->Add(horizontalScrollBar, 0, 2);
  font = GetScriptEditorFont();
  // The shared font is loaded by the first editor; later editors keep the size it has.
  if (!font->IsLoaded()) font->Load(FontFile(), static_cast<float>(fontSize), 0xFFFFFF);
}

void ScriptEditor::SetText(const std::string& utf8) {
  TextBox::SetText(utf8);
  // The gutter holds one digit more than the number of lines has.
  gutterDigits = 2;
  for (uint64_t value = 10; lines.size() >= value; value *= 10) ++gutterDigits;
  SizeGutter();
}

void ScriptEditor::SizeGutter() { textLeft = font->GetTextWidth(std::string(gutterDigits, '0')); }

void ScriptEditor::Highlight() {
  TextBox::TextChanged();
  highlights.clear();
  // Checked once here, so the matcher can run in UTF-8 mode without checking at every start;
  // text that is not UTF-8 is matched byte by byte.
  const bool utf8 = IsValidUtf8(text);
  for (const Scope& scope : kScopes)
    CollectMatches(scope.pattern, text, highlights, ThemeColour(this, scope.key), utf8);
  std::stable_sort(highlights.begin(), highlights.end(), RangeLess);
  MergeRanges(highlights);
}

void ScriptEditor::Zoom(int step) {
  const int size = std::clamp(fontSize + step, kMinFontSize, kMaxFontSize);
  if (size != fontSize) {
    fontSize = size;
    font->Load(FontFile(), static_cast<float>(fontSize), 0xFFFFFF);
    // The digits are as wide as the new size makes them: the line numbers keep their room.
    SizeGutter();
  }
  MarkDirty();
}

bool ScriptEditor::HandleEvent(GuiEvent* event) {
  switch (event->type) {
    case MouseEnter:
      SetCursor(kCursorIBeam);
      break;
    case MouseLeave:
      SetCursor(kCursorNone);
      break;
    case WheelDown:
    case WheelUp:
      if (event->ctrl) {
        Zoom(event->type == WheelUp ? 1 : -1);
      } else {
        // Three lines per notch; a positive delta moves the text towards its beginning.
        const int64_t moved = static_cast<int64_t>(scrollTop) + static_cast<int64_t>(LineHeight()) * event->wheelDelta * 3;
        scrollTop = static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
        if (scrollTop > 0) scrollTop = 0;
        verticalScrollBar->SetValue(scrollTop == INT32_MIN ? INT32_MAX : -scrollTop);
        MarkDirty();
      }
      break;
    case LayoutDone:
      verticalScrollBar->pageSize = static_cast<int32_t>(height);
      break;
    default:
      break;
  }
  if (scrollTop > 0) scrollTop = 0;
  return TextBox::HandleEvent(event);
}

void ScriptEditor::Draw() {
  ClipToBounds();
  const int background = ThemeColour(this, "background");
  const int foreground = ThemeColour(this, "foreground");
  const TRect box{static_cast<int32_t>(DrawOriginX), static_cast<int32_t>(DrawOriginY), static_cast<int32_t>(width),
                  static_cast<int32_t>(height)};
  TGraphicsInterface* g = GetGraphicsInterface();
  if (g) {
    g->FillRect(box, static_cast<uint32_t>(background), 1.0f);
    g->DrawRect(box, kOutlineColour, 1.0f);
  }
  if (background != -1) font->SetLcdBackground(background);
  font->SetTextColour(foreground);

  const int digitWidth = font->GetTextWidth("0");
  const int lineHeight = LineHeight();
  std::string number = "0";
  int64_t y = scrollTop;
  for (const TextLine& line : lines) {
    IncrementNumber(number);
    if (y < -lineHeight) {
      y += lineHeight;  // wholly above the editor; its number still counts
      continue;
    }
    if (y >= static_cast<int64_t>(height)) break;
    if (line.start >= text.size()) break;
    const float top = static_cast<float>(y) + DrawOriginY;
    const int numberX = textLeft - static_cast<int>(number.size() + 1) * digitWidth;
    if (numberX >= 0) {  // a number the gutter has no room for is left out
      font->SetTextColour(kLineNumberColour);
      font->DrawText(static_cast<float>(numberX) + DrawOriginX, top, number, 100, nullptr, 0, nullptr);
    }
    font->SetTextColour(foreground);
    font->DrawText(static_cast<float>(textLeft) + DrawOriginX, top,
                   std::string_view(text).substr(line.start, line.length), 100, &highlights, line.start, nullptr);
    y += lineHeight;
  }

  DrawCursorAndSelection();
  Container::Draw();

  if (g) {
    const uint32_t size = static_cast<uint32_t>(text.size());
    for (const ColourRange& mark : marks) {
      if (mark.start == mark.end || lines.empty()) continue;
      const uint32_t lo = std::min({mark.start, mark.end, size}), hi = std::min(std::max(mark.start, mark.end), size);
      const unsigned first = LineOfPosition(lo), last = LineOfPosition(hi);
      for (unsigned l = first; l <= last; ++l) {
        const int64_t top = static_cast<int64_t>(l) * lineHeight + scrollTop;
        if (top < 0) continue;
        const int start = l == first ? textLeft + LineWidthTo(l, lo - lines[l].start) : 0;
        const int end = textLeft + (l == last ? LineWidthTo(l, hi - lines[l].start) : LineWidthTo(l, lines[l].length));
        g->FillRect(TRect{static_cast<int32_t>(DrawOriginX) + start, static_cast<int32_t>(top + DrawOriginY),
                          end - start, lineHeight},
                    static_cast<uint32_t>(mark.colour), 0.6f);
      }
    }
  }
  ClearClip();
}

// ScriptEditor: a text box for Lua source. It colours comments, strings, numbers, keywords and
// operators by regular expressions (PCRE) in the colours of the skin's script theme, numbers the
// lines in a gutter left of the text, scrolls with the mouse wheel and zooms its font with Ctrl and
// the wheel. Editing, the selection, the clipboard and the marks are the text box's. All editors
// share one font (GetScriptEditorFont), loaded at size 16 from the system's monospace font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guilib/TextBox.h"

class AlignSizer;
class ScrollBar;

class ScriptEditor : public TextBox {
 public:
  static constexpr int kMinFontSize = 6;
  static constexpr int kMaxFontSize = 72;
  static constexpr int kDefaultFontSize = 16;

  // An empty editor with its two scroll bars; loads the shared font when nothing has loaded it.
  ScriptEditor();
  ~ScriptEditor() override = default;

  // Replaces the text (unless it is the editor's own), colours it and sizes the gutter for the
  // number of lines. The cursor stays (inside the text), listeners are not told.
  void SetText(const std::string& utf8);
  // Rebuilds the line table and the colouring; runs wherever the text box's line table is rebuilt.
  virtual void Highlight();
  void TextChanged() override { Highlight(); }

  // The pointer shape, Ctrl+wheel zoom, wheel scrolling and the scroll bar's page, then the text
  // box's editing; true.
  bool HandleEvent(GuiEvent* event) override;
  // Background, line numbers, coloured lines, cursor and selection, the bars and the marks, all
  // clipped to the editor.
  void Draw() override;

  int GetFontSize() const { return fontSize; }
  const std::vector<ColourRange>& GetHighlights() const { return highlights; }
  ScrollBar* GetVerticalScrollBar() const { return verticalScrollBar; }
  ScrollBar* GetHorizontalScrollBar() const { return horizontalScrollBar; }

  // The font file the editor loads: the system's configured monospace font.
  static const std::string& FontFile();

 private:
  void Zoom(int step);
  // textLeft = the width of the gutter's digits in the font as it is now.
  void SizeGutter();

  std::vector<ColourRange> highlights;  // sorted by start, free of overlaps
  int32_t fontSize = kDefaultFontSize;
  int32_t gutterDigits = 2;  // sized by SetText for the number of lines then
  AlignSizer* layoutSizer = nullptr;           // owned by the container
  ScrollBar* verticalScrollBar = nullptr;      // a child
  ScrollBar* horizontalScrollBar = nullptr;    // a child
};

// Appends a range in the colour for every match of the pattern in the text, searching on from the
// end of each match. With utf8Checked the text must be valid UTF-8 (IsValidUtf8) and is matched in
// UTF-8 mode; otherwise its bytes are matched one by one. A pattern that does not compile adds
// nothing.
void CollectMatches(const char* pattern, std::string_view text, std::vector<ColourRange>& list, int32_t colour,
                    bool utf8Checked);
// Sorted ranges: earlier start first, the longer first among equal starts.
bool RangeLess(const ColourRange& a, const ColourRange& b);
// Walks a sorted list and drops every range that starts inside the range kept before it; a range
// that starts exactly where the kept one ends is kept.
void MergeRanges(std::vector<ColourRange>& list);

// TextBox: the toolkit's editable text field: a multi-line UTF-8 text with one cursor, a selection,
// keyboard and mouse editing, the system clipboard, and green marks on every occurrence of a
// double-clicked word. Every position (cursor, selection ends, line starts, marks) is a byte offset
// into the text; the cursor moves by whole UTF-8 sequences (Utf8Steps.h) and every offset is kept
// inside the text. It is a container so that derived editors can own scroll bars; the box itself
// adds no children. It writes with the toolkit font and draws its frame with the skin's "textbox".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guilib/Container.h"
#include "guilib/GuiTextFont.h"
#include "guilib/Rect.h"

// One cursor: its byte offset, the selection as an unordered pair of ends (equal ends: nothing is
// selected) and the remembered character column of vertical movement (0: none).
struct TextCursor {
  uint32_t position = 0;
  uint32_t selectionStart = 0;
  uint32_t selectionEnd = 0;
  uint32_t column = 0;

  TextCursor() = default;
  TextCursor(uint32_t position_, uint32_t selectionStart_, uint32_t selectionEnd_)
      : position(position_), selectionStart(selectionStart_), selectionEnd(selectionEnd_) {}
  bool HasSelection() const { return selectionStart != selectionEnd; }
};

// One line of the text: its first byte and its byte count, the closing newline included.
struct TextLine {
  uint32_t start = 0;
  uint32_t length = 0;
  bool operator==(const TextLine& o) const { return start == o.start && length == o.length; }
};

class TextBox : public Container {
 public:
  TextBox();
  ~TextBox() override = default;

  // Replaces the text (unless it is the box's own) and rebuilds the line table through the virtual
  // TextChanged. The cursor stays where it was, limited to the new text; no listener is told and
  // the box is not marked dirty.
  void SetText(const std::string& utf8);
  const std::string& GetText() const { return text; }
  // Empties the text; the line table follows and the cursor goes to 0 (nothing else is told).
  void Clear();
  bool IsEmpty() const { return text.empty(); }
  // Rebuilds the line table from the text and makes every line's cached geometry be built anew.
  virtual void TextChanged();

  // Keys, typed text and mouse editing; true for every event (listeners are not called and
  // children get nothing).
  bool HandleEvent(GuiEvent* event) override;
  // The skin's frame, the lines, the cursor and the selection.
  void Draw() override;
  // The cursor outline and the selection rectangles (also drawn by derived editors).
  void DrawCursorAndSelection();

  // The index of the line holding the position; the last line for a position at or past the end;
  // 0 without lines.
  unsigned LineOfPosition(unsigned position) const;
  // The byte offset under the point (the box's own coordinates).
  unsigned PositionFromPoint(int px, int py);
  // Marks every occurrence of the word (occurrences may overlap) in green; an empty word clears.
  void MarkOccurrences(const std::string& word);

  GuiTextFont* GetFont() const { return font; }

  int32_t textLeft = 0;   // x at which the text starts inside the box
  int32_t scrollTop = 0;  // vertical offset of the text, 0 or negative
  std::vector<TextCursor> cursors;
  std::vector<TextLine> lines;
  std::vector<ColourRange> marks;
  std::vector<TextBufferCache> lineCache;
  // Told (with 0) after removals, cuts and pastes; not after typing or SetText.
  std::vector<std::function<void(int32_t)>> changeListeners;

 protected:
  // Keeps every cursor's offsets inside the text and on the starts of UTF-8 sequences.
  void ClampCursors();
  // The pixel height of one line, never below 1.
  int LineHeight() const;
  // The width of the first `bytes` bytes of the line (all of them when bytes >= its length).
  int LineWidthTo(unsigned line, unsigned bytes);
  // Removes the bytes between the selection ends of the first cursor, which lands on the smaller.
  void RemoveSelection();
  void Insert(unsigned position, const std::string& bytes);
  void NotifyChange();

  std::string text;
  GuiTextFont* font = nullptr;  // not owned

 private:
  void HandleKey(GuiEvent* event);
  void HandleTextInput(GuiEvent* event);
  // Moves the first cursor to its column on the target line.
  void MoveVertically(unsigned targetLine);
  // Ctrl with a letter; true when the event ends there.
  bool HandleShortcut(int keyCode);
};

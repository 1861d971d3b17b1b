/*
 * Edits UTF-8 text kept as one string, with a line table (start and length of each line, its
 * closing newline or zero byte included) that TextChanged rebuilds after every change and that
 * layout, cursor moves and drawing read. Keys, text input, mouse and shortcuts edit only the first
 * cursor, but every cursor is drawn. Edits go through Insert or erase followed by TextChanged;
 * deletions and cuts also call NotifyChange for the change listeners. Positions and selection ends
 * are byte offsets. Drawing uses the skin's textbox face and text offset when the root container
 * has a skin, and a vertex cache for each line that TextChanged empties.
 */
#include "guilib/TextBox.h"

#include <algorithm>

#include "baselib/Utilities.h"
#include "graphicslib/GraphicsInterface.h"
#include "guilib/BaseContainer.h"
#include "guilib/GuiFont.h"
#include "guilib/GuiSkin.h"
#include "guilib/Utf8Steps.h"
#include "platform/Clipboard.h"

namespace {

constexpr uint32_t kCursorColour = 0xFFFF00FF;
constexpr uint32_t kSelectionColour = 0xFF0000FF;
constexpr int32_t kMarkColour = 0x00FF00;

// One shared empty rectangle, so a caller without a skin still gets a reference that outlives the
// call.
const Rect& NoOffset() {
  static const Rect none;
  return none;
}

// The text offset of the skin's "textbox" control; none without a skin.
const Rect& TextOffset(Component* box) {
  GuiSkin* skin = box->GetRootContainer()->GetSkinManager();
  return skin ? skin->GetTextOffset(SkinControlTextBox) : NoOffset();
}

// An empty result stands both for a clipboard that cannot be opened and for one without text;
// Close is called only after a successful Open.
std::string ReadClipboard() {
  std::string utf8;
  TClipboard& clipboard = GetClipboard();
  if (!clipboard.Open()) return utf8;
  if (!clipboard.GetText(utf8)) utf8.clear();
  clipboard.Close();
  return utf8;
}

void WriteClipboard(const std::string& utf8) {
  TClipboard& clipboard = GetClipboard();
  if (!clipboard.Open()) return;
  clipboard.SetText(utf8);
  clipboard.Close();
}

}  // namespace

// Starts with one cursor, which the handlers index as cursors[0], and one empty line that lasts
// until the first TextChanged.
TextBox::TextBox() {
  cursors.emplace_back(0, 0, 0);
  lines.push_back({0, 0});
  minWidth = 200.0f;
  minHeight = 35.0f;
  maxHeight = 35.0f;
  font = GetGuiFont();
}

void TextBox::SetText(const std::string& utf8) {
  // The guard lets the box pass its own text in; TextChanged rebuilds the lines and ClampCursors
  // brings the cursors onto the new text.
  if (&utf8 != &text) text = utf8;
  TextChanged();
  ClampCursors();
}

// The qualified call below runs TextBox's own line rebuild even in a subclass that overrides
// TextChanged.
void TextBox::Clear() {
  text.clear();
  // The line table must not keep lines of the old text.
  TextBox::TextChanged();
  ClampCursors();
}

// Each line runs up to and including a newline or zero byte, so a text ending in one gets no empty
// line after it and an empty text gets no lines. Example: "ab\ncd" gives {0,3} and {3,2}. Setting
// every cached vertex count to 0 makes each line be laid out again.
void TextBox::TextChanged() {
  for (TextBufferCache& cache : lineCache) cache.vertexCount = 0;
  lines.clear();
  const size_t size = text.size();
  for (size_t p = 0; p < size;) {
    size_t q = p;
    while (q < size && text[q] != '\n' && text[q] != '\0') ++q;
    if (q < size) ++q;  // the closing newline (or zero byte) belongs to the line
    lines.push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(q - p)});
    p = q;
  }
}

// Runs after each text replacement and before each event and each cursor draw; all three offsets
// of every cursor go through Utf8SequenceStart against the current text.
void TextBox::ClampCursors() {
  for (TextCursor& c : cursors) {
    c.position = Utf8SequenceStart(text, c.position);
    c.selectionStart = Utf8SequenceStart(text, c.selectionStart);
    c.selectionEnd = Utf8SequenceStart(text, c.selectionEnd);
  }
}

// Never below 1, so PositionFromPoint can divide by it without a font or with a zero-height font.
int TextBox::LineHeight() const { return std::max(1, font ? font->GetLineHeight() : 1); }

unsigned TextBox::LineOfPosition(unsigned position) const {
  if (lines.empty()) return 0;
  // The lines lie in order without gaps: the last line starting at or before the position.
  auto it = std::upper_bound(lines.begin(), lines.end(), position,
                             [](unsigned p, const TextLine& line) { return p < line.start; });
  if (it == lines.begin()) return 0;
  const unsigned index = static_cast<unsigned>(it - lines.begin()) - 1;
  return index;
}

// Pixel width of the line's first bytes, the count capped at the line's length; 0 for a line
// outside the table or without a font.
int TextBox::LineWidthTo(unsigned line, unsigned bytes) {
  if (line >= lines.size() || !font) return 0;
  const TextLine& l = lines[line];
  const unsigned limit = std::min(bytes, l.length);
  return font->GetSubstringWidth(text, static_cast<int>(l.start), static_cast<int>(l.length),
                                 static_cast<int>(limit));
}

// Maps a point to a byte offset: the row comes from the height below the text offset and the
// scroll, kept within the first and last line, and the column from the font's index at the x
// beyond textLeft and the offset.
unsigned TextBox::PositionFromPoint(int px, int py) {
  if (lines.empty() || !font) return 0;
  const Rect& offset = TextOffset(this);
  int row = static_cast<int>(static_cast<float>(py) - offset.y) - scrollTop;
  if (row < 0) row = 0;
  row /= LineHeight();
  const TextLine& line = lines[std::min(static_cast<size_t>(row), lines.size() - 1)];
  const int x = static_cast<int>(static_cast<float>(px - textLeft) - offset.x);
  const int index = font->GetIndexAtX(text, static_cast<int>(line.start), static_cast<int>(line.length), x);
  // A negative index from the font becomes 0 before it is moved to a sequence start.
  return Utf8SequenceStart(text, static_cast<unsigned>(std::max(index, 0)));
}

// Replaces all marks with one for each match of the word. Each search starts one byte after the
// previous match, so overlapping matches count: "aa" in "aaa" marks 0..2 and 1..3. An empty word
// only clears the marks.
void TextBox::MarkOccurrences(const std::string& word) {
  marks.clear();
  if (word.empty()) return;
  for (size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1))
    marks.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(i + word.size()), kMarkColour);
}

void TextBox::NotifyChange() {
  // The count is taken first, so listeners added during the calls are not called in this pass.
  const size_t count = changeListeners.size();
  for (size_t i = 0; i < count; ++i) changeListeners[i](0);
}

// Deletes the first cursor's selection, its ends in either order and both clamped to the text
// size. Example: selection 5..2 in a 10-byte text erases bytes 2 to 4 and puts the cursor and both
// ends at 2.
void TextBox::RemoveSelection() {
  TextCursor& c = cursors[0];
  const uint32_t size = static_cast<uint32_t>(text.size());
  const uint32_t lo = std::min({c.selectionStart, c.selectionEnd, size});
  const uint32_t hi = std::min(std::max(c.selectionStart, c.selectionEnd), size);
  text.erase(lo, hi - lo);
  c.position = c.selectionStart = c.selectionEnd = lo;
  TextChanged();
  NotifyChange();
}

// A position past the end appends; callers rebuild the lines with TextChanged afterwards.
void TextBox::Insert(unsigned position, const std::string& bytes) {
  text.insert(std::min<size_t>(position, text.size()), bytes);
}

// Consumes every event. Mouse points become byte offsets through PositionFromPoint: a left press
// takes the focus and collapses the selection at the point, and a move with the left button held
// moves the cursor and the selection end.
bool TextBox::HandleEvent(GuiEvent* event) {
  if (cursors.empty()) cursors.emplace_back(0, 0, 0);  // editing needs the first cursor
  ClampCursors();
  TextCursor& c = cursors[0];
  switch (event->type) {
    case KeyDown:
    case KeyRepeat:
      HandleKey(event);
      break;
    case TextInput:
      HandleTextInput(event);
      break;
    case LeftDown:
      RequestFocus();
      c.position = c.selectionStart = c.selectionEnd = PositionFromPoint(event->x, event->y);
      c.column = 0;
      MarkDirty();
      break;
    case MouseMove:
      if (!event->leftHeld) break;
      c.position = c.selectionEnd = PositionFromPoint(event->x, event->y);
      MarkDirty();
      break;
    case DoubleClick:
      // A double click selects the word around the cursor and marks each occurrence of it in the
      // text.
      c.selectionStart = PreviousWordBoundary(text, c.position, false);
      c.selectionEnd = NextWordBoundary(text, c.position, false);
      c.position = c.selectionEnd;
      MarkOccurrences(text.substr(c.selectionStart, c.selectionEnd - c.selectionStart));
      MarkDirty();
      break;
    default:
      break;
  }
  return true;
}

// atStart is taken before the move and tells whether the cursor sat at the low end of the
// selection, so Shift moves that end and keeps the other.
void TextBox::HandleKey(GuiEvent* event) {
  TextCursor& c = cursors[0];
  const uint32_t size = static_cast<uint32_t>(text.size());
  const uint32_t oldPosition = c.position;
  const bool atStart = oldPosition == std::min(c.selectionStart, c.selectionEnd);
  // Without Shift, movement keys set both selection ends to 0.
  auto collapse = [&] {
    if (!event->shift) c.selectionStart = c.selectionEnd = 0;
  };
  switch (event->keyCode) {
    case KeyCodeBackspace:
      // With nothing selected, the bytes Utf8PreviousLength gives before the cursor are selected
      // first, so RemoveSelection can delete them.
      if (c.position > 0) {
        if (!c.HasSelection()) {
          c.selectionStart = c.position - static_cast<uint32_t>(Utf8PreviousLength(text, c.position));
          c.selectionEnd = c.position;
        }
        RemoveSelection();
      }
      break;
    case KeyCodeEnd:
      collapse();
      if (!lines.empty()) {
        const TextLine& line = lines[LineOfPosition(c.position)];
        c.position = line.start + line.length;
      }
      break;
    case KeyCodeHome:
      collapse();
      if (!lines.empty()) c.position = lines[LineOfPosition(c.position)].start;
      break;
    case KeyCodeDelete:
      // With nothing selected, the sequence at the cursor is selected, capped at the text end.
      if (c.position < size) {
        if (!c.HasSelection()) {
          c.selectionStart = c.position;
          c.selectionEnd = std::min(size, c.position + static_cast<uint32_t>(Utf8SequenceLength(&text[c.position])));
        }
        RemoveSelection();
      }
      break;
    case KeyCodeLeft:
      collapse();
      // Horizontal moves reset the remembered column, so the next vertical move counts it again.
      c.column = 0;
      if (c.position > 0)
        c.position = event->ctrl ? PreviousWordBoundary(text, c.position, true)
                                 : c.position - static_cast<uint32_t>(Utf8PreviousLength(text, c.position));
      break;
    case KeyCodeRight:
      collapse();
      c.column = 0;
      if (c.position < size)
        c.position = event->ctrl ? NextWordBoundary(text, c.position, true)
                                 : std::min(size, c.position + static_cast<uint32_t>(Utf8SequenceLength(&text[c.position])));
      break;
    // Up and Down keep the character column through MoveVertically; on the first or last line they
    // do nothing.
    case KeyCodeUp: {
      collapse();
      const unsigned line = LineOfPosition(c.position);
      if (!lines.empty() && line > 0) MoveVertically(line - 1);
      break;
    }
    case KeyCodeDown: {
      collapse();
      const unsigned line = LineOfPosition(c.position);
      if (line + 1 < lines.size()) MoveVertically(line + 1);
      break;
    }
    default:
      break;
  }
  // Example: cursor at 3 with nothing selected and Shift+Right to 4: the anchor becomes 3, atStart
  // was false, so the selection is 3..4. The ends may come out in either order; readers of the
  // selection take min and max.
  if (event->shift && c.position != oldPosition) {
    // The selection grows from the anchor: the old position when nothing was selected.
    if (!c.HasSelection()) c.selectionStart = c.selectionEnd = oldPosition;
    const uint32_t lo = std::min(c.selectionStart, c.selectionEnd);
    const uint32_t hi = std::max(c.selectionStart, c.selectionEnd);
    if (atStart) {
      c.selectionStart = c.position;
      c.selectionEnd = hi;
    } else {
      c.selectionStart = lo;
      c.selectionEnd = c.position;
    }
  }
  // Ctrl+A, C, V and X run after the move logic and mark the box dirty themselves; other Ctrl keys
  // reach the MarkDirty below.
  if (event->ctrl && HandleShortcut(event->keyCode)) return;
  MarkDirty();
}

// A column of 0 means none is remembered: it is then counted in characters from the line start,
// and turned back into bytes on the target line, so moving through a shorter line and back
// restores the column.
void TextBox::MoveVertically(unsigned targetLine) {
  TextCursor& c = cursors[0];
  const TextLine& current = lines[LineOfPosition(c.position)];
  if (c.column == 0) c.column = static_cast<uint32_t>(Utf8CountChars(text, current.start, c.position - current.start));
  const TextLine& target = lines[targetLine];
  // The cursor stays in front of the line's closing newline; on a last line without one it stops
  // at the start of the line's last character.
  const char last = text[target.start + target.length - 1];
  // Example: a target line "ab\n" at 10 caps the offset at 2, so byte 12 at most; a last line
  // "xyz" at 20 caps it at 2 as well, position 22.
  uint32_t cap = target.length - 1;
  if (last != '\n' && last != '\0')
    cap = target.length -
          std::min(target.length, static_cast<uint32_t>(Utf8PreviousLength(text, target.start + target.length)));
  c.position = target.start + std::min(Utf8CharsToBytes(text, target.start, c.column), cap);
}

// Returns true for the four shortcuts it handles; all of them use the low and high ends of the
// first cursor's selection.
bool TextBox::HandleShortcut(int keyCode) {
  TextCursor& c = cursors[0];
  const uint32_t lo = std::min(c.selectionStart, c.selectionEnd);
  const uint32_t hi = std::max(c.selectionStart, c.selectionEnd);
  switch (keyCode) {
    case KeyCodeA:
      c.selectionStart = 0;
      c.selectionEnd = c.position = static_cast<uint32_t>(text.size());
      MarkDirty();
      return true;
    case KeyCodeC:
      WriteClipboard(text.substr(lo, hi - lo));
      MarkDirty();
      return true;
    case KeyCodeV: {
      const std::string pasted = ReadClipboard();
      if (!pasted.empty()) {
        // The pasted text goes in front of the cursor, which stays where it is.
        Insert(c.position, pasted);
        TextChanged();
        NotifyChange();
      }
      MarkDirty();
      return true;
    }
    // Cut copies the selection, erases it and leaves the cursor and both ends at its low end.
    case KeyCodeX:
      WriteClipboard(text.substr(lo, hi - lo));
      text.erase(lo, hi - lo);
      c.position = c.selectionStart = c.selectionEnd = lo;
      TextChanged();
      NotifyChange();
      MarkDirty();
      return true;
    default:
      return false;
  }
}

// Takes one UTF-16 unit per event: Ctrl without Alt swallows the input while Ctrl with Alt still
// types; the backspace, tab and escape codes are dropped and a carriage return becomes a newline.
void TextBox::HandleTextInput(GuiEvent* event) {
  if (event->ctrl && !event->alt) return;
  char16_t unit = static_cast<char16_t>(event->keyCode & 0xFFFF);
  if (unit == 8 || unit == 9 || unit == 27) return;
  if (unit == 13) unit = 10;
  // The first call measures the UTF-8 length without a buffer and the second writes it; afterwards
  // the cursor moves past the inserted bytes.
  const int32_t length = Utf16ToUtf8(0, &unit, 1, nullptr, 0);
  if (length <= 0) return;  // half of a surrogate pair
  std::string bytes(static_cast<size_t>(length), '\0');
  if (Utf16ToUtf8(0, &unit, 1, reinterpret_cast<uint8_t*>(bytes.data()), length) != length) return;
  TextCursor& c = cursors[0];
  Insert(c.position, bytes);
  c.position += static_cast<uint32_t>(length);
  TextChanged();
  MarkDirty();
}

// Draws the skin's textbox face and gives the font its colour as LCD background when there is one,
// then draws each line at textLeft plus the text offset, one line height apart, through that
// line's vertex cache, with cursors and selections on top.
void TextBox::Draw() {
  GuiSkin* skin = GetRootContainer()->GetSkinManager();
  Rect offset;
  if (skin) {
    skin->DrawControl(Rect(DrawOriginX, DrawOriginY, width, height), SkinControlTextBox, SkinStateDefault, 0);
    const int background = skin->GetControlColor(SkinControlTextBox, SkinStateDefault);
    if (background != -1 && font) font->SetLcdBackground(background);
    offset = skin->GetTextOffset(SkinControlTextBox);
  }
  // One cache entry per line; the cache only grows.
  if (lineCache.size() < lines.size()) lineCache.resize(lines.size());
  if (font) {
    const int lineHeight = font->GetLineHeight();
    for (size_t i = 0; i < lines.size(); ++i) {
      const TextLine& line = lines[i];
      if (line.start >= text.size()) break;
      const float x = static_cast<float>(textLeft) + DrawOriginX + offset.x;
      const float y = static_cast<float>(static_cast<int64_t>(i) * lineHeight) + DrawOriginY + offset.y;
      font->DrawString(x, y, std::string_view(text).substr(line.start, line.length), 100, &lineCache[i]);
    }
  }
  DrawCursorAndSelection();
}

// Each cursor is a one-pixel bar one line high, placed at the width of its line's bytes before it;
// lines whose top, shifted by scrollTop, is negative are skipped.
void TextBox::DrawCursorAndSelection() {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g || lines.empty() || !font) return;
  ClampCursors();
  const Rect& offset = TextOffset(this);
  const int lineHeight = LineHeight();
  auto top = [&](unsigned line) { return static_cast<int64_t>(line) * lineHeight + scrollTop; };
  for (const TextCursor& c : cursors) {
    const unsigned line = LineOfPosition(c.position);
    if (top(line) >= 0) {
      const float x = static_cast<float>(textLeft + LineWidthTo(line, c.position - lines[line].start)) + offset.x +
                      DrawOriginX;
      const float y = static_cast<float>(top(line)) + offset.y + DrawOriginY;
      g->DrawRect(TRect{static_cast<int32_t>(x), static_cast<int32_t>(y), 1, lineHeight}, kCursorColour, 1.0f);
    }
    if (!c.HasSelection()) continue;
    const uint32_t lo = std::min(c.selectionStart, c.selectionEnd);
    const uint32_t hi = std::max(c.selectionStart, c.selectionEnd);
    const unsigned first = LineOfPosition(lo), last = LineOfPosition(hi);
    for (unsigned l = first; l <= last; ++l) {
      if (top(l) < 0) continue;
      const int start = l == first ? LineWidthTo(l, lo - lines[l].start) : 0;
      const int end = l == last ? LineWidthTo(l, hi - lines[l].start) : LineWidthTo(l, lines[l].length);
      const float x = static_cast<float>(textLeft + start) + offset.x + DrawOriginX;
      const float y = static_cast<float>(top(l)) + offset.y + DrawOriginY;
      g->FillRect(TRect{static_cast<int32_t>(x), static_cast<int32_t>(y), end - start, lineHeight}, kSelectionColour,
                  0.6f);
    }
  }
}

// Fakes shared by the toolkit tests: a renderer that records scissor boxes and freed buffers, a
// cursor system and a skin that record their calls, a font that fills text-buffer caches, and a
// probe component that records the events it receives (type and position).
#pragma once

#include <string>
#include <vector>

#include "guilib/BaseContainer.h"
#include "guilib/Component.h"
#include "guilib/GuiCursor.h"
#include "guilib/GuiRenderer.h"
#include "guilib/GuiSkin.h"
#include "guilib/GuiTextFont.h"

struct RecordingRenderer : GuiRenderer {
  struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  };
  std::vector<Box> scissors;
  int disables = 0;
  std::vector<int> deletedBuffers;
  int nextBuffer = 1;

  void SetScissor(int x, int y, int w, int h) override { scissors.push_back({x, y, w, h}); }
  void DisableScissor() override { ++disables; }
  void DeleteBuffer(int buffer) override { deletedBuffers.push_back(buffer); }
};

inline std::ostream& operator<<(std::ostream& os, const RecordingRenderer::Box& b) {
  return os << "(" << b.x << "," << b.y << "," << b.w << "," << b.h << ")";
}

// Installs a recording renderer for the life of the object.
struct ScopedRecordingRenderer {
  RecordingRenderer renderer;
  ScopedRecordingRenderer() { SetGuiRenderer(&renderer); }
  ~ScopedRecordingRenderer() { SetGuiRenderer(nullptr); }
};

struct RecordingCursorSystem : GuiCursorSystem {
  std::vector<std::string> calls;
  void SetSystemCursor(int kind) override { calls.push_back("set " + std::to_string(kind)); }
  void ShowSystemCursor(bool show) override { calls.push_back(show ? "show" : "hide"); }
};

// Records the drawing requests as "<face> at x,y", "control c state s variant v at x,y[ wxh]".
struct RecordingSkin : GuiSkin {
  std::vector<std::string>* log;
  Rect textOffset;
  explicit RecordingSkin(std::vector<std::string>* out) : log(out) {}
  static std::string Num(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  bool LoadSkin(const std::string&) override { return false; }
  void DrawControl(const Rect& r, int control, int state, int variant) override {
    log->push_back("control " + std::to_string(control) + " state " + std::to_string(state) + " variant " +
                   std::to_string(variant) + " at " + Num(r.x) + "," + Num(r.y) + " " + Num(r.w) + "x" + Num(r.h));
  }
  void DrawControlAt(const Vec2& p, int control, int state, int variant) override {
    log->push_back("control " + std::to_string(control) + " state " + std::to_string(state) + " variant " +
                   std::to_string(variant) + " at " + Num(p.x) + "," + Num(p.y));
  }
  void DrawFaceAt(const Vec2& p, const std::string& face) override {
    log->push_back(face + " at " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
  }
  int GetControlColor(int, int) override { return -1; }
  const Rect& GetTextOffset(int) override { return textOffset; }
  const Rect& GetElementTextOffset(int) override { return textOffset; }
  int GetColor(const std::string&) override { return 0; }
  int GetScriptThemeColor(const std::string&) override { return 0; }
};

// A font of fixed 8-pixel glyphs that keeps six vertices per byte in the cache's buffer.
struct FakeFont : GuiTextFont {
  RecordingRenderer* renderer;
  std::vector<std::string> drawn;  // "built <text>" or "cached <count>"
  explicit FakeFont(RecordingRenderer* r) : renderer(r) {}
  int GetLineHeight() const override { return 16; }
  int GetTextWidth(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
  // Each draw also lands in `placed` as "<text> at x,y colour c".
  std::vector<std::string> placed;
  int colour = 0xFFFFFF;
  int lcdBackground = 0;
  bool lcdMode = false;
  std::vector<std::string> loads;  // "<path> <size> <colour>"
  int GetTextColour() const override { return colour; }
  void SetTextColour(int c) override { colour = c; }
  void SetLcdMode(bool on) override { lcdMode = on; }
  void SetLcdBackground(int c) override {
    if (c != -1) lcdBackground = c;
  }
  bool Load(const std::string& path, float size, int c) override {
    loads.push_back(path + " " + std::to_string(static_cast<int>(size)) + " " + std::to_string(c));
    loaded = true;
    return true;
  }
  bool loaded = true;
  bool IsLoaded() const override { return loaded; }
  // Like DrawString; with colour ranges the entry ends in " ranges@<offset>".
  void DrawText(float px, float py, std::string_view text, int scale, const std::vector<ColourRange>* ranges,
                uint32_t rangeOffset, TextBufferCache* cache) override {
    DrawString(px, py, text, scale, cache);
    if (ranges) placed.back() += " ranges@" + std::to_string(rangeOffset);
  }
  void DrawString(float px, float py, std::string_view text, int, TextBufferCache* cache) override {
    placed.push_back(std::string(text) + " at " + RecordingSkin::Num(px) + "," + RecordingSkin::Num(py) + " colour " +
                     std::to_string(colour));
    if (cache && cache->vertexCount != 0) {
      drawn.push_back("cached " + std::to_string(cache->vertexCount));
      return;
    }
    if (cache) {
      if (cache->buffer == -1) cache->buffer = renderer->nextBuffer++;
      cache->vertexCount = 6 * static_cast<int>(text.size());
    }
    drawn.push_back("built " + std::string(text));
  }
};

// Records every event it receives as "<name> x,y"; answers `answer`.
struct Probe : Component {
  std::string name;
  std::vector<std::string>* log;
  bool answer = true;
  Probe(std::string n, std::vector<std::string>* out, float px = 0, float py = 0, float w = 0, float h = 0)
      : name(std::move(n)), log(out) {
    x = px;
    y = py;
    width = w;
    height = h;
  }
  static const char* TypeName(int type) {
    switch (type) {
      case FocusRequest:
        return "FocusRequest";
      case FocusLost:
        return "FocusLost";
      case KeyDown:
        return "KeyDown";
      case LeftDown:
        return "LeftDown";
      case LeftUp:
        return "LeftUp";
      case MouseMove:
        return "Move";
      case MouseEnter:
        return "Enter";
      case MouseLeave:
        return "Leave";
      case WheelDown:
        return "WheelDown";
      case LayoutDone:
        return "LayoutDone";
      case GuiEventType::CaptureMouse:
        return "Capture";
      case GuiEventType::ReleaseMouse:
        return "Release";
      default:
        return "Other";
    }
  }
  bool HandleEvent(GuiEvent* event) override {
    Component::HandleEvent(event);
    std::string entry = name + " " + TypeName(event->type);
    if (event->IsMouseButton() || event->type == MouseMove || event->type == WheelDown)
      entry += " " + std::to_string(event->x) + "," + std::to_string(event->y);
    log->push_back(entry);
    return answer;
  }
};

inline GuiEvent PointerEvent(int type, int px, int py) {
  GuiEvent e = MakeGuiEvent(type);
  e.x = px;
  e.y = py;
  return e;
}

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

struct RecordingSkin : GuiSkin {
  std::vector<std::string>* log;
  explicit RecordingSkin(std::vector<std::string>* out) : log(out) {}
  void DrawFaceAt(const Vec2& p, const std::string& face) override {
    log->push_back(face + " at " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
  }
};

// A font of fixed 8-pixel glyphs that keeps six vertices per byte in the cache's buffer.
struct FakeFont : GuiTextFont {
  RecordingRenderer* renderer;
  std::vector<std::string> drawn;  // "built <text>" or "cached <count>"
  explicit FakeFont(RecordingRenderer* r) : renderer(r) {}
  int GetLineHeight() const override { return 16; }
  int GetTextWidth(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
  void DrawString(float, float, std::string_view text, int, TextBufferCache* cache) override {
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

// The two clipboards: SDL's (the window system's) and one kept inside the process.
#include "platform/Clipboard.h"

#include <SDL.h>

namespace {

// The window system's clipboard through SDL; it can be opened while SDL's video subsystem runs.
class TSDLClipboard : public TClipboard {
 public:
  bool Open() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    m_open = true;
    return true;
  }
  void Close() override { m_open = false; }
  bool IsOpen() const override { return m_open; }
  void Clear() override { SDL_SetClipboardText(""); }
  bool HasText() override { return SDL_HasClipboardText() == SDL_TRUE; }
  bool GetText(std::string& utf8) override {
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    utf8 = text;
    SDL_free(text);
    return true;
  }
  bool SetText(const std::string& utf8) override { return SDL_SetClipboardText(utf8.c_str()) == 0; }

 private:
  bool m_open = false;
};

// A clipboard that lives as long as the process and is seen only by it.
class TProcessClipboard : public TClipboard {
 public:
  bool Open() override {
    m_open = true;
    return true;
  }
  void Close() override { m_open = false; }
  bool IsOpen() const override { return m_open; }
  void Clear() override {
    m_text.clear();
    m_hasText = false;
  }
  bool HasText() override { return m_hasText; }
  bool GetText(std::string& utf8) override {
    if (!m_hasText) return false;
    utf8 = m_text;
    return true;
  }
  bool SetText(const std::string& utf8) override {
    m_text = utf8;
    m_hasText = true;
    return true;
  }

 private:
  std::string m_text;
  bool m_hasText = false;
  bool m_open = false;
};

TClipboard* g_installed = nullptr;

}  // namespace

TClipboard& GetProcessClipboard() {
  static TProcessClipboard clipboard;
  return clipboard;
}

TClipboard& GetClipboard() {
  if (g_installed) return *g_installed;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    static TSDLClipboard clipboard;
    return clipboard;
  }
  return GetProcessClipboard();
}

TClipboard* SetClipboard(TClipboard* clipboard) {
  TClipboard* previous = g_installed;
  g_installed = clipboard;
  return previous;
}

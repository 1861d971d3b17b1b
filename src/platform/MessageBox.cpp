/*
 * Shows error boxes through SDL, or writes them to standard error when KES_MESSAGEBOX_TO_LOG asks
 * for that or neither an X nor a Wayland display is named.
 */
#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool MessageBoxesGoToLog() {
  const char* v = std::getenv("KES_MESSAGEBOX_TO_LOG");
  // Any non-empty value other than "0" sends boxes to the log.
  if (v && *v && std::strcmp(v, "0") != 0) return true;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(display && *display) && !(wayland && *wayland);
}

bool ShowMessageBox(const std::string& title, const std::string& text) {
  if (MessageBoxesGoToLog()) {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    return false;
  }
  // SDL reports success with 0.
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

// GuiEvent: the event record that travels through the component tree. The sender builds it
// (usually on its stack) and passes it by pointer; containers move its position into a child's
// coordinates on the way down and back on the way up. Type codes and key codes are part of the
// toolkit's programming interface and keep their numbers.
#pragma once

#include <cstdint>

class Component;

enum GuiEventType : int32_t {
  FocusRequest = 0,
  FocusLost = 1,
  KeyDown = 2,
  KeyRepeat = 3,
  KeyUp = 4,
  LeftDown = 5,
  LeftUp = 6,
  Button2Down = 7,
  Button2Up = 8,
  Button3Down = 9,
  Button3Up = 10,
  UnroutedButton = 11,
  DoubleClick = 12,
  MouseMove = 13,
  MouseEnter = 14,
  MouseLeave = 15,
  WheelDown = 16,
  WheelUp = 17,
  LayoutDone = 18,
  TextInput = 22,
  CaptureMouse = 23,
  ReleaseMouse = 24,
};

// Key codes of key events (keyCode); the letters A to Z are 0 to 25.
enum GuiKeyCode : int32_t {
  KeyCodeA = 0,
  KeyCodeC = 2,
  KeyCodeV = 21,
  KeyCodeX = 23,
  KeyCodeBackspace = 59,
  KeyCodeEnd = 63,
  KeyCodeHome = 64,
  KeyCodeDelete = 66,
  KeyCodeLeft = 71,
  KeyCodeRight = 72,
  KeyCodeUp = 73,
  KeyCodeDown = 74,
};

struct GuiEvent {
  int32_t type = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  int32_t x = 0;  // pointer position in the receiver's coordinates
  int32_t y = 0;
  int32_t wheelDelta = 0;  // positive scrolls towards the top
  bool leftHeld = false;   // buttons held during a MouseMove
  bool button2Held = false;
  bool button3Held = false;
  int32_t keyCode = 0;          // key events: a GuiKeyCode; TextInput: one UTF-16 code unit
  Component* sender = nullptr;  // focus and capture requests: the requesting component

  bool IsKeyEvent() const { return type == KeyDown || type == KeyRepeat || type == KeyUp || type == TextInput; }
  bool IsMouseEvent() const { return type >= LeftDown && type <= WheelUp; }
  bool IsMouseButton() const { return type >= LeftDown && type <= DoubleClick; }
  bool IsButtonDown() const { return type == LeftDown || type == Button2Down || type == Button3Down; }
  bool IsButtonUp() const { return type == LeftUp || type == Button2Up || type == Button3Up; }
  bool IsDragging() const { return type == MouseMove && (leftHeld || button2Held || button3Held); }
  bool IsLeftButtonIdle() const { return !leftHeld; }
  bool IsKeyDown() const { return type == KeyDown; }
  bool IsLeftDown() const { return type == LeftDown; }
  bool IsLeftUp() const { return type == LeftUp; }
  bool IsButton3Down() const { return type == Button3Down; }
  bool IsUnroutedButton() const { return type == UnroutedButton; }
  bool IsDoubleClick() const { return type == DoubleClick; }
  bool IsMouseMove() const { return type == MouseMove; }
  bool IsMouseEnter() const { return type == MouseEnter; }
  bool IsMouseLeave() const { return type == MouseLeave; }
  void GetPosition(float& px, float& py) const {
    px = static_cast<float>(x);
    py = static_cast<float>(y);
  }
};

inline GuiEvent MakeGuiEvent(int32_t type, Component* sender = nullptr) {
  GuiEvent event;
  event.type = type;
  event.sender = sender;
  return event;
}

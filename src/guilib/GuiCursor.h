// The mouse cursor of the toolkit: CursorShape (a skin face drawn at the pointer, with its hotspot)
// and GuiCursorSystem, the window system's own pointer (show, hide, pick one of the system
// shapes). SdlCursorSystem is the SDL implementation; the root container uses it unless the
// host gives it another one.
#pragma once

#include <cstdint>
#include <string>

// A custom cursor: the skin face named `face` drawn so that its point (hotspotX, hotspotY) lies
// on the pointer.
struct CursorShape {
  std::string face;
  int32_t hotspotX = 0;
  int32_t hotspotY = 0;
};

// Cursor kinds a component can ask for: 0 no preference, 1 to 12 system shapes, 13 the custom shape.
inline constexpr int kCursorNone = 0;
inline constexpr int kCursorArrow = 1;
inline constexpr int kCursorIBeam = 2;
inline constexpr int kCursorCustom = 13;

class GuiCursorSystem {
 public:
  virtual ~GuiCursorSystem() = default;
  // Makes the system shape of a cursor kind (0 to 12; other kinds give the arrow) the pointer.
  virtual void SetSystemCursor(int kind) = 0;
  // Shows or hides the system pointer.
  virtual void ShowSystemCursor(bool show) = 0;
};

// SDL's system cursors, each created at its first use and kept. Does nothing while SDL's video
// subsystem is not running. SDL frees every cursor at SDL_Quit, so a host that quits SDL and
// starts it again calls ForgetCursors in between.
class SdlCursorSystem : public GuiCursorSystem {
 public:
  void SetSystemCursor(int kind) override;
  void ShowSystemCursor(bool show) override;
  void ForgetCursors();
  // How many system cursors have been created since the last ForgetCursors (tests).
  int CreatedCount() const { return m_created; }

 private:
  static constexpr int kShapeCount = 12;
  void* m_cursors[kShapeCount] = {};  // SDL_Cursor* by SDL_SystemCursor
  int m_created = 0;
};

// The process-wide SDL cursor system that roots use by default.
SdlCursorSystem* GetSdlCursorSystem();

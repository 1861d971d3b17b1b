// TMasterControl: the base of the game control and the owner of what every running game needs
// (cursor, controllers, loading display, sound, fonts, game-client services, cut-scene player,
// the interaction state). It keeps the script handler lists for mouse and key events, the game's
// screen size, the last mouse position and the flags through which the main loop, the scene
// control and the action interpreter talk to each other, and it paints the frame.
//
// It creates the one sound system (TSoundFFMPEG) and the game-client holder (TGameClientSDK) and
// deletes them with itself. It is a signal receiver (loading progress, world update, frame and
// interface painting by signal code) and the paint control of the whole game screen. The cursor
// control, the game controllers and the loading display are reached through TMasterDevices until
// the master control owns them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "baselib/Signal.h"
#include "baselib/Timer.h"
#include "datastruct/ObjectId.h"
#include "graphicslib/PaintControl.h"
#include "mmedialib/MovieFFMPEG.h"
#include "ruvarero/world/InteractionState.h"

// The mouse-event codes of the main loop, the script handlers and the event-creating command.
enum MouseEventType : int {
  eEvtMouseMove = 1,
  eEvtMouseLeftButtonDoubleClick = 2,
  eEvtMouseLeftButtonDown = 3,
  eEvtMouseLeftButtonUp = 4,
  eEvtMouseLeftButtonHold = 5,
  eEvtMouseLeftButtonHolding = 6,
  eEvtMouseRightButtonDoubleClick = 7,
  eEvtMouseRightButtonDown = 8,
  eEvtMouseRightButtonUp = 9,
  eEvtMouseMiddleButtonDown = 10,
  eEvtMouseMiddleButtonUp = 11,
  eEvtMouseWheelUp = 12,
  eEvtMouseWheelDown = 13,
};

enum KeyEventType : int {
  eEvtKeyDown = 1,
  eEvtKeyUp = 2,
  eEvtKeyTextInput = 3,
  eEvtControllerKeyDown = 4,
  eEvtControllerKeyUp = 5,
  eEvtControllerAxis = 6,
};

struct MouseEventHandler {
  std::wstring name;
  std::vector<int> codes;
};

// Scripting seam: how a registered mouse handler is called (name, code, position). The scripting
// engine installs its Lua call here; while none is installed the handlers are not called.
using TScriptMouseHandlerCaller = void (*)(const std::wstring& name, int code, const TPoint& position);
void SetScriptMouseHandlerCaller(TScriptMouseHandlerCaller caller);
// ... and with two numbers and an integer besides (name, code, position, first, second, value).
using TScriptMouseHandlerValuesCaller = void (*)(const std::wstring& name, int code, const TPoint& position,
                                                 float first, float second, int value);
void SetScriptMouseHandlerValuesCaller(TScriptMouseHandlerValuesCaller caller);

class TKestrune;
class TPictureIO;
class TGScene;
class TSoundInterface;
class TFontManager;
class TGameClientSDK;
class TSceneControl;
class TGInterface;
class TCursorControl;
class TGameController;
class TLoadingControl;

// What happens to the playing sounds when a cut-scene video starts (and ends).
enum TVideoSoundKind : int {
  kVideoSoundsPaused = 0,   // paused, left paused
  kVideoSoundsResumed = 1,  // paused, resumed at the end
  kVideoSoundsKept = 2,     // left playing
  kVideoSoundsStopped = 3,  // stopped
};
// A kind given as a number (the game data's): 0 to 3 as named, any other number leaves the
// sounds alone, as kVideoSoundsKept does.
TVideoSoundKind VideoSoundKindFromNumber(int number);

// What the master control asks of its cursor control, its game controllers and its loading
// display. By default it reaches the three it owns; tests install their own (SetDevices).
class TMasterDevices {
 public:
  virtual ~TMasterDevices() = default;
  // The cursor control: visible, painted, and the point where the action text starts beside it.
  virtual bool IsCursorVisible() const = 0;
  virtual void PaintCursor() = 0;
  virtual TPoint GetActionTextPosition() const = 0;
  // The game controllers: a rumble at a strength of 0 to 1 for a length in ms (-1 without end).
  virtual void StartRumble(float strength, int length) = 0;
  virtual void StopRumble() = 0;
  // The loading display: false when there is none; the current step of a number of steps; paint.
  virtual bool HasLoadingDisplay() const = 0;
  virtual void SetLoadingProgress(int step, int steps) = 0;
  virtual void PaintLoadingDisplay() = 0;
};

// Where the action text stands (GameDrawActionText mode 1: beside the cursor, kept inside the
// screen on the right and at the bottom only; mode 2: centred on the top of the rectangle; any
// other mode: the origin) for a text of the given size.
TPoint ActionTextPosition(int mode, const TPoint& cursorPosition, int textWidth, int textHeight, int screenWidth,
                          int screenHeight, const TRect& rect);

class TMasterControl : public TSignalSlot, public TPaintControl {
 public:
  TMasterControl();
  ~TMasterControl() override;

  void OnSignal(const TSignal& signal, TSignal& reply) override;
  virtual void Update() = 0;
  virtual bool PaintDialog() = 0;
  virtual bool PaintTexts() = 0;
  virtual void PaintConsole() = 0;
  virtual void OnMouseMove(const TPoint& position) = 0;
  virtual void OnMouseClick(const TPoint& position, int code) = 0;
  virtual void OnMouseHolding(const TPoint& position) = 0;

  // The current scene's picture before the game control has set its scene control (the
  // game control paints its scenes here).
  virtual void PaintSceneBackground() {}

  void DispatchMouseEvent(int code, const TPoint& position);
  // Only the script handlers of the code, with two numbers and an integer besides; the position is
  // not stored and the game control is not called.
  void DispatchMouseEvent(int code, const TPoint& position, float first, float second, int value);
  // The frame: with frame (the main loop) it begins, ends and presents the renderer's frame itself;
  // without (signal 8194, inside a transition's frame) only the layers are drawn.
  using TPaintControl::Paint;
  void Paint(bool withFrame);
  // The shown interfaces, last first (the first is on top); none on a menu scene with
  // GameAutoHideInterfacesInMenu, only those with InterfaceShowAlways while GameHideInterfaces.
  void PaintInterfaces();
  // One step of edge scrolling of the current scene's view by the mouse position (once per frame).
  void ScrollAtScreenEdges();
  bool IsCursorInScrollZone() const { return m_cursorInScrollZone; }
  // The screen shake: offsets up to force pixels, a new one every interval ms (at least 1); the
  // controllers rumble while it lasts. A force of 0 or less shakes nothing but still rumbles.
  void StartQuake(int force, int interval);
  void StopQuake();
  bool IsQuaking() const { return m_shakeOn; }
  const TPoint& GetQuakeOffset() const { return m_shakeOffset; }
  // The scene control's current scene view; null without a scene control.
  TGScene* GetCurrentScene() const;
  TSceneControl* GetSceneControl() const { return m_sceneControl; }
  void SetDevices(TMasterDevices* devices) { m_devices = devices; }
  TMasterDevices* GetDevices() const { return m_devices; }

  bool IsVideoPlaying() const { return m_videoPlaying; }
  // Starts a cut-scene video over the current frame (the movie player owns the main loop while
  // it plays); false when videos are off or the name is empty. The full-screen flag is handed
  // to the player unchanged.
  bool PlayVideo(const std::wstring& fileName, bool fullScreen, TVideoSoundKind soundKind);
  // One step of the playing video; false once it has ended (sounds resumed for kVideoSoundsResumed).
  bool UpdateVideo();
  void SetVideosEnabled(bool enabled) { m_videosEnabled = enabled; }
  bool AreVideosEnabled() const { return m_videosEnabled; }
  void RequestQuit() { m_quitRequested = true; }
  bool IsQuitRequested() const { return m_quitRequested; }
  void SetIgnoreMouseEventFlag() { m_ignoreNextMouseEvent = true; }
  bool TakeIgnoreMouseEventFlag() {
    bool v = m_ignoreNextMouseEvent;
    m_ignoreNextMouseEvent = false;
    return v;
  }
  const TPoint& GetMousePosition() const { return m_mousePosition; }
  void GetScreenSize(int& width, int& height) const {
    width = m_screenWidth;
    height = m_screenHeight;
  }

  void AddMouseEventHandler(const std::wstring& name, const std::vector<int>& codes);
  bool RemoveMouseEventHandler(const std::wstring& name);
  void AddKeyEventHandler(const std::wstring& name);
  bool RemoveKeyEventHandler(const std::wstring& name);
  const std::vector<MouseEventHandler>& GetMouseEventHandlers() const { return m_mouseHandlers; }
  const std::vector<std::wstring>& GetKeyEventHandlers() const { return m_keyHandlers; }

  // The sound system; everything that plays, stops or asks about a sound goes through it.
  TSoundInterface* GetSoundInterface() const { return m_sound; }
  // The sound system's volumes (music, sound, speech, movie, global): stored when in 0..100 and
  // applied; read back at shutdown for config.ini.
  void SetVolumes(int music, int sound, int speech, int movie, int global);
  void GetVolumes(int volumes[5]) const;
  // Muted while the window has no focus; disabled for good by the no-sounds switch.
  void SetSoundMute(bool mute);
  bool IsSoundMuted() const;
  void SetSoundDisabled(bool disabled);
  bool IsSoundDisabled() const;
  bool HasSoundSystem() const { return m_sound != nullptr; }

  // The fonts of the running game, through which every text is measured and drawn.
  TFontManager* GetFontManager() const { return m_fontManager.get(); }

  // The Steam and GOG Galaxy bindings; valid for the master control's whole life.
  TGameClientSDK* GetGameClientSDK() const { return m_gameClientSDK.get(); }

  // The devices of the running game, created with the master control and deleted first.
  TCursorControl* GetCursorControl() const { return m_cursorControl.get(); }
  TGameController* GetGameController() const { return m_gameController.get(); }
  TLoadingControl* GetLoadingControl() const { return m_loadingControl.get(); }

 protected:
  TKestrune* m_kestrune = nullptr;  // the running game's database; not owned
  TInteractionState m_interactionState;  // object under the cursor, item in use, action text
  int m_screenWidth = 0;
  int m_screenHeight = 0;
  TSceneControl* m_sceneControl = nullptr;     // the game control's scene control; set at game init
  std::vector<TGInterface*> m_allInterfaces;   // every interface of the game; owned by the game control
  std::vector<TGInterface*> m_shownInterfaces; // the interfaces shown, in the game control's order
  float m_scrollSpeed = 0.0f;                  // edge scrolling, pixels per millisecond

 private:
  void ChooseQuakeOffset();

  bool m_videoPlaying = false;
  TVideoSoundKind m_videoSoundKind = kVideoSoundsKept;  // of the playing or last video
  TPictureIO* m_pauseScreen = nullptr;  // owned; only while a video plays
  TMovie m_movie;
  std::vector<MouseEventHandler> m_mouseHandlers;
  std::vector<std::wstring> m_keyHandlers;
  bool m_quitRequested = false;
  bool m_ignoreNextMouseEvent = false;
  TPoint m_mousePosition;
  bool m_videosEnabled = true;
  bool m_cursorInScrollZone = true;
  bool m_edgeScrollStarted = false;
  TTimer m_edgeScrollTimer;  // since the last edge-scrolling step
  bool m_shakeOn = false;
  int m_shakeForce = 0;
  int m_shakeInterval = 1;
  TPoint m_shakeOffset;
  TTimer m_shakeTimer;  // since the last shake offset was chosen
  std::unique_ptr<TMasterDevices> m_ownDevices;  // the owned devices behind the seam
  TMasterDevices* m_devices = nullptr;            // not owned
  TSoundInterface* m_sound = nullptr;  // owned
  std::unique_ptr<TFontManager> m_fontManager;
  std::unique_ptr<TGameClientSDK> m_gameClientSDK;
  std::unique_ptr<TCursorControl> m_cursorControl;
  std::unique_ptr<TGameController> m_gameController;
  std::unique_ptr<TLoadingControl> m_loadingControl;
};

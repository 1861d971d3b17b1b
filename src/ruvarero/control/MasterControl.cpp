/*
 * Drives the game's frames and devices. OnSignal routes engine signals to loading progress, update
 * and paint. Mouse events go first to the script handlers registered by name, through two
 * process-wide caller pointers, and then to the master's own handlers. PlayVideo and UpdateVideo
 * run cut scenes with the game's subtitle, pause screen and sound settings. Paint draws the scene,
 * draw chunk, interfaces, texts, cursor and console, splits the frame for shader exclusion and
 * applies the quake's shake. The class owns its sound, fonts, client SDK, cursor, controllers and
 * loading display, and reaches the devices through m_devices, which the constructor points at its
 * own TOwnedDevices.
 */
#include "ruvarero/control/MasterControl.h"

#include <algorithm>

#include "baselib/Random.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/FontManager.h"
#include "kstables/GameIds.h"
#include "kstables/GameValues.h"
#include "mmedialib/SoundFFMPEG.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/control/GameClientSDK.h"
#include "ruvarero/control/LoadingControl.h"
#include "ruvarero/control/SceneControl.h"
#include "ruvarero/control/devices/CursorControl.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/scripting/LuaGraphics.h"
#include "ruvarero/world/Interface.h"
#include "ruvarero/world/Scene.h"

namespace {
// Null until set; while null, the script handlers of that dispatch variant are skipped.
TScriptMouseHandlerCaller g_scriptMouseCaller = nullptr;
TScriptMouseHandlerValuesCaller g_scriptMouseValuesCaller = nullptr;
}

void SetScriptMouseHandlerCaller(TScriptMouseHandlerCaller caller) { g_scriptMouseCaller = caller; }
void SetScriptMouseHandlerValuesCaller(TScriptMouseHandlerValuesCaller caller) { g_scriptMouseValuesCaller = caller; }

// Mode 1 puts the text at the cursor and pulls it back to fit the screen: cursor x 780 and width
// 100 on an 800-wide screen give x 700. Mode 2 centres it on rect at rect's top: rect x 100, width
// 200 and text width 50 give x 175. Any other mode gives 0,0.
TPoint ActionTextPosition(int mode, const TPoint& cursorPosition, int textWidth, int textHeight, int screenWidth,
                          int screenHeight, const TRect& rect) {
  TPoint p{0, 0};
  if (mode == 1) {
    p = cursorPosition;
    if (p.x + textWidth > screenWidth) p.x = screenWidth - textWidth;
    if (p.y + textHeight > screenHeight) p.y = screenHeight - textHeight;
  } else if (mode == 2) {
    p.x = rect.x + (rect.width >> 1) - (textWidth >> 1);
    p.y = rect.y;
  }
  return p;
}

namespace {

// The master control's own cursor control, game controllers and loading display behind the seam.
// The game control paints the loading display itself while it loads a game, so loading progress
// reaches this one only through the game control.
class TOwnedDevices : public TMasterDevices {
 public:
  // Only borrows the three pointers; the master control owns them and destroys this object before
  // them.
  TOwnedDevices(TCursorControl* cursor, TGameController* controllers, TLoadingControl* loading)
      : m_cursor(cursor), m_controllers(controllers), m_loading(loading) {}
  bool IsCursorVisible() const override { return m_cursor->IsVisible(); }
  void PaintCursor() override { m_cursor->Paint(); }
  TPoint GetActionTextPosition() const override { return m_cursor->GetActionTextPosition(); }
  void StartRumble(float strength, int length) override { m_controllers->HapticRumblePlay(strength, length); }
  void StopRumble() override { m_controllers->HapticRumbleStop(); }
  // Reporting no loading display makes OnSignal skip loading progress for these devices.
  bool HasLoadingDisplay() const override { return false; }
  void SetLoadingProgress(int step, int steps) override { m_loading->SetProgress(step, steps); }
  void PaintLoadingDisplay() override { m_loading->Paint(); }

 private:
  TCursorControl* m_cursor;
  TGameController* m_controllers;
  TLoadingControl* m_loading;
};

}  // namespace

// The cursor control, the game controller and the loading display are created in this order after
// the other services; the destructor deletes them first, in the same order.
TMasterControl::TMasterControl()
    : m_sound(new TSoundFFMPEG()),
      m_fontManager(std::make_unique<TFontManager>()),
      m_gameClientSDK(std::make_unique<TGameClientSDK>()),
      m_cursorControl(std::make_unique<TCursorControl>()),
      m_gameController(std::make_unique<TGameController>()),
      m_loadingControl(std::make_unique<TLoadingControl>()) {
  // m_devices is the pointer the rest of the class uses for devices; the destructor nulls it
  // before the devices are freed.
  m_ownDevices =
      std::make_unique<TOwnedDevices>(m_cursorControl.get(), m_gameController.get(), m_loadingControl.get());
  m_devices = m_ownDevices.get();
}

TMasterControl::~TMasterControl() {
  // The devices go first, then a playing video lets go of the sound system.
  m_devices = nullptr;
  m_ownDevices.reset();
  m_cursorControl.reset();
  m_gameController.reset();
  m_loadingControl.reset();
  // The movie is closed before the sound system it was given in PlayVideo is deleted.
  m_movie.Close();
  delete m_pauseScreen;
  m_pauseScreen = nullptr;
  m_fontManager.reset();
  delete m_sound;
  m_sound = nullptr;
  m_gameClientSDK.reset();
  m_shownInterfaces.clear();  // the game control owns the interfaces
}

void TMasterControl::OnSignal(const TSignal& signal, TSignal& reply) {
  // Every signal is answered with code 0, handled or not.
  reply.code = 0;
  switch (signal.code) {
    case kSignalLoadingProgress:
      if (!m_devices || !m_devices->HasLoadingDisplay()) break;
      // values[0] is the current step and values[1] the step count; a whole frame is begun and
      // ended around the display.
      m_devices->SetLoadingProgress(signal.values[0], signal.values[1]);
      if (TGraphicsInterface* g = GetGraphicsInterface()) {
        g->BeginScene(true, 0);
        m_devices->PaintLoadingDisplay();
        g->EndScene(true, true);
      }
      break;
    case kSignalFrameUpdate:
      Update();
      break;
    case kSignalPaintInterfaces:
      PaintInterfaces();
      break;
    case kSignalPaintFrame:
      Paint(false);
      break;
    default:
      break;
  }
}

void TMasterControl::DispatchMouseEvent(int code, const TPoint& position) {
  // Every handler whose code list holds the code is called once; results are never examined.
  if (g_scriptMouseCaller) {
    // The loop goes by index and reads the size again each time, since a called handler may change
    // the list.
    for (size_t i = 0; i < m_mouseHandlers.size(); ++i) {
      const auto& codes = m_mouseHandlers[i].codes;
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
      const std::wstring name = m_mouseHandlers[i].name;  // the handler may unregister itself
      g_scriptMouseCaller(name, code, position);
    }
  }
  // The position is stored before the master's own handlers run; ScrollAtScreenEdges reads it.
  m_mousePosition = position;
  switch (code) {
    case eEvtMouseMove: OnMouseMove(position); break;
    case eEvtMouseLeftButtonHolding:
      OnMouseHolding(position);
      break;
    case eEvtMouseLeftButtonDoubleClick:
    case eEvtMouseLeftButtonUp:
    case eEvtMouseLeftButtonHold:
    case eEvtMouseRightButtonUp:
    case eEvtMouseMiddleButtonUp:
    case eEvtMouseWheelUp:
    case eEvtMouseWheelDown:
      OnMouseClick(position, code);
      break;
    default:
      break;  // presses and the right double click reach only the script handlers
  }
}

// This variant reaches only the script handlers: m_mousePosition and the master's own handlers are
// untouched.
void TMasterControl::DispatchMouseEvent(int code, const TPoint& position, float first, float second, int value) {
  if (!g_scriptMouseValuesCaller) return;
  for (size_t i = 0; i < m_mouseHandlers.size(); ++i) {
    const auto& codes = m_mouseHandlers[i].codes;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
    const std::wstring name = m_mouseHandlers[i].name;  // the handler may unregister itself
    g_scriptMouseValuesCaller(name, code, position, first, second, value);
  }
}

// Unknown numbers map to kVideoSoundsKept, which leaves every sound as it is in PlayVideo.
TVideoSoundKind VideoSoundKindFromNumber(int number) {
  switch (number) {
    case kVideoSoundsPaused:
    case kVideoSoundsResumed:
    case kVideoSoundsKept:
    case kVideoSoundsStopped: return static_cast<TVideoSoundKind>(number);
    default: return kVideoSoundsKept;
  }
}

bool TMasterControl::PlayVideo(const std::wstring& fileName, bool fullScreen, TVideoSoundKind soundKind) {
  // Returns false with nothing changed when videos are disabled or the name is empty.
  if (!m_videosEnabled || fileName.empty()) return false;
  m_movie.Initialize(false);
  // The current picture stays behind the video until its first frame.
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    g->BeginScene(true, 0);
    if (m_sceneControl)
      m_sceneControl->Paint();
    else
      PaintSceneBackground();
    PaintInterfaces();
    // The movie player draws its pictures and subtitles in screen coordinates.
    MakeCurrent();
  }
  TMovieSettings settings;
  settings.movieName = fileName;
  settings.sound = m_sound;
  // The font manager draws the subtitles (signal 8196) in GameVideoSubtitleFont, else in
  // GameActionTextFont.
  settings.fontManager = m_fontManager.get();
  if (m_kestrune) {
    const TKesObjRef game = m_kestrune->GetGameObject();
    const TKesObjRef subtitleFont = game.GetLink(TGameXML::GameVideoSubtitleFont);
    m_fontManager->SelectFont(subtitleFont.IsInvalid() ? game.GetLink(TGameXML::GameActionTextFont) : subtitleFont);
  }
  if (m_kestrune) {
    const TKesObjRef game = m_kestrune->GetGameObject();
    const TPoint& position = game.GetPoint(TGameXML::GameVideoSubtitlePosition);
    settings.subtitleX = position.x;
    settings.subtitleY = position.y;
    settings.subtitleLanguage = game.GetString(TGameXML::GameVideoSubtitleLanguage);
    settings.audioLanguage = game.GetString(TGameXML::GameVideoAudioLanguage);
    settings.videosEncrypted = game.GetBool(TGameXML::GameVideosEncrypted);
    settings.blackScreenAfterVideo = game.GetBool(TGameXML::GameShowBlackScreenAfterVideo);
  }
  // Paused and Resumed both pause every sound now, but only Resumed resumes them in UpdateVideo.
  // Stopped stops them, and Kept leaves them alone.
  switch (soundKind) {
    case kVideoSoundsPaused:
    case kVideoSoundsResumed:
      m_sound->PauseAll();
      break;
    case kVideoSoundsStopped:
      m_sound->StopAll();
      break;
    default:
      break;
  }
  // A pause screen left from an earlier video is freed; a new one is loaded only when the game's
  // path has a file name.
  delete m_pauseScreen;
  m_pauseScreen = nullptr;
  if (m_kestrune) {
    const std::filesystem::path pauseScreen = m_kestrune->GetGameObject().GetPath(TGameXML::GameVideoPauseScreen);
    if (!pauseScreen.filename().empty()) {
      m_pauseScreen = new TPictureIO();
      m_pauseScreen->Load(pauseScreen, 0);
    }
  }
  settings.fullScreen = fullScreen;
  settings.pauseScreen = m_pauseScreen;
  const bool started = m_movie.PlayCutScene(settings);
  // The kind and playing flag are set whatever PlayCutScene returned; UpdateVideo clears the flag
  // once the movie no longer updates.
  m_videoSoundKind = soundKind;
  m_videoPlaying = true;
  return started;
}

// Returns true while the movie runs. When it ends, this frees the pause screen and resumes all
// sounds if the kind was Resumed.
bool TMasterControl::UpdateVideo() {
  if (m_movie.Update()) return true;
  m_videoPlaying = false;
  delete m_pauseScreen;
  m_pauseScreen = nullptr;
  if (m_videoSoundKind == kVideoSoundsResumed) m_sound->ResumeAll();
  return false;
}

TGScene* TMasterControl::GetCurrentScene() const {
  return m_sceneControl ? m_sceneControl->GetCurrentScene() : nullptr;
}

void TMasterControl::Paint(bool withFrame) {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  TGScene* view = GetCurrentScene();
  TPoint unshaken;
  TScrollPositionD unshakenExact;
  // The shake moves the scroll position only for this paint, and the last lines restore it.
  const bool shaking = m_shakeOn && view;
  if (shaking) {
    unshaken = view->GetScrollPosition();
    unshakenExact = view->GetScrollPositionD();
    // A new random offset is chosen once per interval; paints in between reuse the same offset.
    if (m_shakeTimer.GetElapsed() > m_shakeInterval) {
      ChooseQuakeOffset();
      m_shakeTimer.Start();
    }
    view->SetScrollPosition(TPoint{unshaken.x - m_shakeOffset.x, unshaken.y - m_shakeOffset.y});
  }
  g->SetSceneMatrixOn(true);
  if (withFrame) g->BeginScene(true, 0);
  if (m_sceneControl) m_sceneControl->Paint();
  else PaintSceneBackground();  // before the game control set its scene control
  // The scripts' drawing chunk (graphics.setDrawFunc) runs right after the scene.
  RunGraphicsDrawChunk();

  const TKesObjRef game = m_kestrune ? m_kestrune->GetGameObject() : TKesObjRef();
  // Without a game object nothing is excluded from the post-processing.
  const int exclude = game.IsInvalid() ? kShaderExcludeNothing : game.GetInt(TGameXML::GameShaderExclude);
  // What comes after a split is drawn over the shaded frame, without the post-processing passes.
  auto split = [&] {
    g->EndScene(false, true);
    g->BeginScene(false, 0);
    g->SetSceneMatrixOn(false);
  };
  // Only one split happens per frame, since exclude has one value: before the interfaces, before
  // the texts and cursor, or before the cursor alone.
  if (exclude == kShaderExcludeInterfaces) split();
  PaintInterfaces();
  if (exclude == kShaderExcludeTextsAndCursor) split();

  // The cursor's visibility is asked where it is painted: painting the dialog shows the cursor.
  auto cursorVisible = [this] { return m_devices && m_devices->IsCursorVisible(); };
  bool cursorPainted = false;
  // Action text needs a visible scene, nothing painted by PaintTexts or PaintDialog, a non-zero
  // mode and a visible cursor. The cursor is painted with it and marked, so it is not painted
  // twice.
  if (view && view->IsVisible() && !PaintTexts()) {
    MakeCurrent();
    const int mode = game.IsInvalid() ? 0 : game.GetInt(TGameXML::GameDrawActionText);
    if (!PaintDialog() && mode != 0 && cursorVisible()) {
      m_fontManager->SelectFont(game.GetLink(TGameXML::GameActionTextFont));
      m_devices->PaintCursor();
      cursorPainted = true;
      const std::wstring text = m_interactionState.GetActionText();
      int w = 0, h = 0;
      m_fontManager->GetTextSize(text, w, h);
      const TPoint at = ActionTextPosition(mode, m_devices->GetActionTextPosition(), w, h, m_screenWidth,
                                           m_screenHeight, game.GetRect(TGameXML::GameActionTextRect));
      m_fontManager->DrawText(text, 0, at.x, at.y, 1.0f);
    }
  }
  if (exclude == kShaderExcludeCursor) split();
  // Otherwise the cursor is painted last, after any cursor split, when it is visible.
  if (!cursorPainted) {
    MakeCurrent();
    if (cursorVisible()) m_devices->PaintCursor();
  }
  g->SetSceneMatrixOn(false);
  // The last argument is true only when no split was made.
  if (withFrame) g->EndScene(false, exclude == kShaderExcludeNothing);
  g->SetScreenProjection();
  PaintConsole();
  if (withFrame) g->Present();
  if (shaking) {
    view->SetScrollPosition(unshaken);
    view->GetScrollPositionD() = unshakenExact;  // an edge scroll's fraction survives the shake
  }
}

void TMasterControl::PaintInterfaces() {
  if (!m_kestrune) return;
  const TKesObjRef game = m_kestrune->GetGameObject();
  const TKesObjRef scene = game.GetLink(TGameXML::GameCurrentScene);
  if (scene.IsInvalid()) return;
  // Interfaces are not painted in a menu scene when the game sets auto-hiding in menus.
  if (game.GetBool(TGameXML::GameAutoHideInterfacesInMenu) && scene.GetBool(TGameXML::SceneIsMenu)) return;
  const bool hidden = game.GetBool(TGameXML::GameHideInterfaces);
  // The list is painted from its end, so its first interface is drawn last, on top.
  for (auto it = m_shownInterfaces.rbegin(); it != m_shownInterfaces.rend(); ++it) {
    TGInterface* face = *it;
    // With GameHideInterfaces set, only interfaces marked InterfaceShowAlways are painted; null
    // entries are skipped.
    if (face && (!hidden || face->GetBool(TGameXML::InterfaceShowAlways))) face->Paint();
  }
}

void TMasterControl::ScrollAtScreenEdges() {
  // The timer starts on the first call, so the first step measures from then.
  if (!m_edgeScrollStarted) {
    m_edgeScrollStarted = true;
    m_edgeScrollTimer.Start();
  }
  // With quit requested the timer is not restarted and m_cursorInScrollZone keeps its last value.
  if (m_quitRequested) return;
  m_cursorInScrollZone = false;
  TGScene* view = GetCurrentScene();
  if (view && view->IsEdgeScrolling() && m_kestrune) {
    const TKesObjRef game = m_kestrune->GetGameObject();
    const double contentWidth = view->GetContentWidth(), contentHeight = view->GetContentHeight();
    const TScrollPositionD scroll = view->GetScrollPositionD();
    const int h = game.GetInt(TGameXML::GameCursorHorizontalScrollDistance);
    const int v = game.GetInt(TGameXML::GameCursorVerticalScrollDistance);
    const TPoint& m = m_mousePosition;
    // The zones are the configured distances from each edge: with h 20 on an 800-wide screen, x of
    // 780 or more scrolls right and x of 20 or less scrolls left.
    const bool right = m.x >= m_screenWidth - h, left = m.x <= h;
    const bool down = m.y >= m_screenHeight - v, up = m.y <= v;
    if (left || right || up || down) m_cursorInScrollZone = true;
    const int elapsed = m_edgeScrollTimer.GetElapsed();
    // The step is elapsed milliseconds times the speed: 40 ms at 0.25 gives 10. A gap of over 500
    // ms since the last call drops it to 1.0, so a stall does not jump the view.
    const double step = elapsed > 500 ? 1.0 : static_cast<double>(elapsed) * m_scrollSpeed;
    // Each direction moves only while content remains that way: right and down while the content
    // extends past the screen, left and up while the scroll is positive.
    if (right && contentWidth > m_screenWidth + scroll.x) view->SetScrollX(static_cast<float>(scroll.x + step));
    if (left && scroll.x > 0) view->SetScrollX(static_cast<float>(scroll.x - step));
    if (down && contentHeight > m_screenHeight + scroll.y) view->SetScrollY(static_cast<float>(scroll.y + step));
    if (up && scroll.y > 0) view->SetScrollY(static_cast<float>(scroll.y - step));
  }
  // Restarted on every call that reaches here, so the next step measures only the time since this
  // one.
  m_edgeScrollTimer.Start();
}

void TMasterControl::ChooseQuakeOffset() {
  // The range needs a positive force; the fields allow 0 and less, which shake nothing.
  if (m_shakeForce <= 0) {
    m_shakeOffset = TPoint{0, 0};
    return;
  }
  // A value below twice the force, minus the force, gives offsets from -force to force-1: force 5
  // gives offsets from -5 to 4 on each axis.
  const uint64_t range = 2 * static_cast<uint64_t>(m_shakeForce);
  m_shakeOffset.x = static_cast<int>(RandomBelow(range)) - m_shakeForce;
  m_shakeOffset.y = static_cast<int>(RandomBelow(range)) - m_shakeForce;
}

void TMasterControl::StartQuake(int force, int interval) {
  m_shakeForce = force;
  m_shakeOn = true;
  // An interval of 0 or less becomes 1, so the offset changes at most once per paint.
  m_shakeInterval = interval > 0 ? interval : 1;
  // Full-strength rumble with length -1, stopped by StopQuake.
  if (m_devices) m_devices->StartRumble(1.0f, -1);
  ChooseQuakeOffset();
  m_shakeTimer.Start();
}

void TMasterControl::StopQuake() {
  if (m_devices) m_devices->StopRumble();
  // Paint no longer shifts the view once m_shakeOn is false; each shaken paint has already
  // restored the scroll.
  m_shakeOn = false;
}

void TMasterControl::AddMouseEventHandler(const std::wstring& name, const std::vector<int>& codes) {
  // A name already registered is ignored and keeps its first code list.
  for (const auto& h : m_mouseHandlers)
    if (h.name == name) return;
  m_mouseHandlers.push_back({name, codes});
}

// Names are unique through AddMouseEventHandler, so removing the first match removes the handler.
bool TMasterControl::RemoveMouseEventHandler(const std::wstring& name) {
  for (auto it = m_mouseHandlers.begin(); it != m_mouseHandlers.end(); ++it) {
    if (it->name == name) {
      m_mouseHandlers.erase(it);
      return true;
    }
  }
  return false;
}

void TMasterControl::AddKeyEventHandler(const std::wstring& name) {
  // Duplicate names are ignored.
  if (std::find(m_keyHandlers.begin(), m_keyHandlers.end(), name) == m_keyHandlers.end())
    m_keyHandlers.push_back(name);
}

bool TMasterControl::RemoveKeyEventHandler(const std::wstring& name) {
  auto it = std::find(m_keyHandlers.begin(), m_keyHandlers.end(), name);
  if (it == m_keyHandlers.end()) return false;
  m_keyHandlers.erase(it);
  return true;
}

void TMasterControl::SetVolumes(int music, int sound, int speech, int movie, int global) {
  m_sound->SetVolumes(music, sound, speech, movie, global);
}

// Order: music, sound, speech, movie, global, the same as SetVolumes' arguments.
void TMasterControl::GetVolumes(int volumes[5]) const {
  volumes[0] = m_sound->GetMusicVolume();
  volumes[1] = m_sound->GetSoundVolume();
  volumes[2] = m_sound->GetSpeechVolume();
  volumes[3] = m_sound->GetMovieVolume();
  volumes[4] = m_sound->GetGlobalVolume();
}

void TMasterControl::SetSoundMute(bool mute) { m_sound->SetMute(mute); }
bool TMasterControl::IsSoundMuted() const { return m_sound->IsMuted(); }
void TMasterControl::SetSoundDisabled(bool disabled) { m_sound->SetDisabled(disabled); }
bool TMasterControl::IsSoundDisabled() const { return m_sound->IsDisabled(); }

#include "ruvarero/control/MasterControl.h"

#include <algorithm>

#include "baselib/SoundInterface.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "mmedialib/SoundFFMPEG.h"
#include "datastruct/Kestrune.h"
#include "kscommon/FontManager.h"
#include "ruvarero/control/CursorControl.h"
#include "ruvarero/control/GameClientSDK.h"
#include "ruvarero/control/GameController.h"
#include "ruvarero/control/LoadingControl.h"
#include "kstables/GameIds.h"

namespace {
TScriptMouseHandlerCaller g_scriptMouseCaller = nullptr;
}

void SetScriptMouseHandlerCaller(TScriptMouseHandlerCaller caller) { g_scriptMouseCaller = caller; }

TMasterControl::TMasterControl()
    : m_sound(new TSoundFFMPEG()),
      m_fontManager(std::make_unique<TFontManager>()),
      m_gameClientSDK(std::make_unique<TGameClientSDK>()),
      m_cursorControl(std::make_unique<TCursorControl>()),
      m_gameController(std::make_unique<TGameController>()),
      m_loadingControl(std::make_unique<TLoadingControl>()) {}

TMasterControl::~TMasterControl() {
  m_cursorControl.reset();
  m_gameController.reset();
  m_loadingControl.reset();
  m_gameClientSDK.reset();
  m_movie.Close();
  delete m_pauseScreen;
  m_pauseScreen = nullptr;
  delete m_sound;
  m_sound = nullptr;
}

void TMasterControl::OnSignal(const TSignal& signal, TSignal& reply) {
  reply.code = 0;
  switch (signal.code) {
    case kSignalLoadingProgress:
      // The loading display is not part of the player yet; the frame is still begun and ended.
      if (TGraphicsInterface* g = GetGraphicsInterface()) {
        g->BeginScene(true, 0);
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
    for (size_t i = 0; i < m_mouseHandlers.size(); ++i) {
      const auto& codes = m_mouseHandlers[i].codes;
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) continue;
      const std::wstring name = m_mouseHandlers[i].name;  // the handler may unregister itself
      g_scriptMouseCaller(name, code, position);
    }
  }
  m_mousePosition = position;
  switch (code) {
    case eEvtMouseMove:
      OnMouseMove(position, false);
      break;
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

bool TMasterControl::PlayVideo(const std::wstring& fileName, bool fullScreen, int soundKind) {
  if (!m_videosEnabled || fileName.empty()) return false;
  m_movie.Initialize(false);
  // The current picture stays behind the video until its first frame.
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    g->BeginScene(true, 0);
    PaintSceneBackground();
    PaintInterfaces();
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
  m_videoSoundKind = soundKind;
  m_videoPlaying = true;
  return started;
}

bool TMasterControl::UpdateVideo() {
  if (m_movie.Update()) return true;
  m_videoPlaying = false;
  delete m_pauseScreen;
  m_pauseScreen = nullptr;
  if (m_videoSoundKind == kVideoSoundsResumed) m_sound->ResumeAll();
  return false;
}

void TMasterControl::Paint(bool withFrame) {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  if (withFrame) g->BeginScene(true, 0);
  // World seam: the scene control paints the scene here, then the script drawing chunk runs.
  // Until then only the current scene's background picture is drawn.
  PaintSceneBackground();
  const int exclude = m_kestrune ? m_kestrune->GetGameObject().GetInt(TGameXML::GameShaderExclude) : 0;
  auto split = [&] {
    g->EndScene(false, true);
    g->BeginScene(false, 0);
  };
  if (exclude == 1) split();
  PaintInterfaces();
  if (exclude == 2) split();
  // World seam: texts, dialog choices and the action text are painted here.
  if (!PaintTexts()) PaintDialog();
  if (exclude == 3) split();
  // Cursor seam: the cursor control paints the cursor here.
  if (withFrame) g->EndScene(false, exclude == 0);
  g->SetScreenProjection();
  PaintConsole();
  if (withFrame) g->Present();
}

void TMasterControl::PaintInterfaces() {
  // World seam: the shown interfaces are painted here, last one first.
}

void TMasterControl::AddMouseEventHandler(const std::wstring& name, const std::vector<int>& codes) {
  for (const auto& h : m_mouseHandlers)
    if (h.name == name) return;
  m_mouseHandlers.push_back({name, codes});
}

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

#include "ruvarero/control/GameControl.h"

#include <unistd.h>

#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/Passwords.h"
#include "baselib/StandardPaths.h"
#include "baselib/SoundInterface.h"
#include "baselib/StringConv.h"
#include "baselib/Timer.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "kstables/TextLanguage.h"
#include "ruvarero/control/ProjectReader.h"

namespace {

TGameControl* g_gameControl = nullptr;

namespace fs = std::filesystem;

fs::path ToPath(const std::wstring& w) { return fs::path(ToUtf8(w)); }
std::wstring FromPath(const fs::path& p) { return FromUtf8(p.string()); }

// Every retained object of a table in table order (sorted by order when asked).
std::vector<TKesObjRef> TableObjects(TKestrune& db, TTableId table, bool sorted) {
  TObjectVector list;
  db.GetTableObjects(table, list, sorted);
  std::vector<TKesObjRef> handles(list.begin(), list.end());
  ReleaseObjectVector(list);
  return handles;
}

std::vector<TKesObjRef> Links(const TKesObjRef& object, TFieldId field, bool sorted) {
  TObjectVector list;
  object.GetLinks(field, sorted ? 1 : 0, list);
  std::vector<TKesObjRef> handles(list.begin(), list.end());
  ReleaseObjectVector(list);
  return handles;
}

// Key codes that a game action may be bound to: space, return, escape, backspace, comma, period,
// plus, minus, F1 to F12, the arrow keys (SDL key codes), the digits, the letters and the
// controller buttons.
bool IsActionKeyCode(int code) {
  static const int kFixed[] = {32, 13, 27, 8, 44, 46, 43, 45};
  for (int k : kFixed)
    if (code == k) return true;
  if (code >= 0x4000003A && code <= 0x40000045) return true;  // F1..F12
  if (code >= 0x4000004F && code <= 0x40000052) return true;  // right, left, down, up
  if (code >= 48 && code <= 57) return true;
  if (code >= 97 && code <= 122) return true;
  return code >= 1000001 && code <= 1000015;
}

bool IsControllerButton(int code) { return code >= 1000001 && code <= 1000015; }

}  // namespace

TGameControl* GetGameControl() { return g_gameControl; }

TGameControl::TGameControl() {
  m_kestrune = new TKestruneGame();
  g_gameControl = this;
}

TGameControl::~TGameControl() {
  m_suppress = true;
  // World seam: running animations, the model cache, running actions, texts, characters and
  // interfaces are deleted here.
  m_keyActions.clear();
  m_sceneBackground.reset();
  TComposedFileManager::FreePartContainers();
  if (g_gameControl == this) g_gameControl = nullptr;
  // The project database is deleted by the shutdown, after scripting has closed.
}

bool TGameControl::PreLoad(std::wstring& fileName, std::wstring& password, bool withLoadingScreen) {
  fs::path gamePath = ToPath(fileName);
  if (!gamePath.is_absolute()) {
    gamePath = ToPath(TStandardPaths().GetResourcesDir(false) + L"/" + fileName);
    KES_LOG_MESSAGE("m_gamePath: %s", FromPath(gamePath));
  }
  m_gamePath = gamePath;
  if (fileName.empty() || !gamePath.has_filename()) return false;
  password.clear();

  std::wstring ext = FromPath(gamePath.extension());
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
  const std::wstring lowerExt = ToLower(ext);
  if (lowerExt == L"kes" || lowerExt == L"exe") {
    password = GetGameDataPassword();
    if (!TComposedFileManager::OpenGameContainer(gamePath, password)) return false;
    const int count = TComposedFileManager::GetGameContainer().GetEntryCount();
    fs::path entry = gamePath;
    entry.replace_extension(ToPath(FromUtf8(KesFormat("%s#k#-01#%05d#", ext, count > 0 ? count - 1 : 0))));
    fileName = FromPath(entry);
  } else if (lowerExt == L"ked" || lowerExt == L"keb") {
    fileName = FromPath(gamePath);
  }

  std::error_code ec;
  if (!fs::is_regular_file(gamePath, ec)) return false;
  if (::chdir(gamePath.parent_path().string().c_str()) != 0)
    KES_LOG_WARNING("Cannot change the working folder to %s", FromPath(gamePath.parent_path()));

  if (!LoadProjectFile(*m_kestrune, fileName, password, 0, nullptr)) return false;

  TKesObjRef game = m_kestrune->GetGameObject();
  if (!game.IsInvalid()) {
    const std::vector<TKesObjRef> loadings = TableObjects(*m_kestrune, eLoadings, false);
    if (withLoadingScreen) {
      LoadingScreenSettings settings;
      if (!loadings.empty()) {
        const TKesObjRef& l = loadings.front();
        settings.statusSprite = l.GetSprite(TGameXML::LoadingStatusSprite);
        const TPoint p = settings.statusSprite.GetPosition();
        settings.statusX = p.x;
        settings.statusY = p.y;
        settings.backgroundSprite = l.GetSprite(TGameXML::LoadingSprite);
        settings.uncover = !l.GetBool(TGameXML::LoadingStatusCover);
        settings.music = l.GetPath(TGameXML::LoadingMusic);
      }
      m_loadingScreen = settings;
    }
  }

  TComposedFileManager::OpenPartContainers(
      password, game.GetInt(TGameXML::GameGameComposedFiles), game.GetPath(TGameXML::GameGameComposedFile),
      game.GetInt(TGameXML::GameSceneComposedFiles), game.GetPath(TGameXML::GameSceneComposedFile),
      game.GetInt(TGameXML::GameCharacterComposedFiles), game.GetPath(TGameXML::GameCharacterComposedFile),
      game.GetInt(TGameXML::GameInterfaceComposedFiles), game.GetPath(TGameXML::GameInterfaceComposedFile),
      game.GetInt(TGameXML::GameMovieComposedFiles), game.GetPath(TGameXML::GameMovieComposedFile));
  return true;
}

bool TGameControl::LoadAndInitGame(const std::wstring& fileName, const std::wstring& password,
                                   std::wstring language, bool withLoadingScreen) {
  TKesObjRef game = m_kestrune->GetGameObject();
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    g->SetTextureFilters(game.GetInt(TGameXML::GameMinificationFilter), game.GetInt(TGameXML::GameMagnificationFilter));
    g->PreallocateTextures(game.GetInt(TGameXML::GamePreallocatedTextures));
  }
  const TPoint resolution = game.GetPoint(TGameXML::GameWindowResolution);
  m_screenWidth = resolution.x;
  m_screenHeight = resolution.y;
  m_loadingScreen.screenWidth = resolution.x;
  m_loadingScreen.screenHeight = resolution.y;
  // Loading-display seam: with a loading screen the display starts here.

  BeginMemoryCheckpoint(L"Struktur");
  if (!LoadProjectFile(*m_kestrune, fileName, password, 1, withLoadingScreen ? this : nullptr)) {
    KES_LOG_ERROR("Error loading game data from file '%s'", FromPath(m_gamePath));
    return false;
  }
  EndMemoryCheckpoint();
  game = m_kestrune->GetGameObject();
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->SetSpriteCacheSize(game.GetInt(TGameXML::GamePictureCacheSize));

  if (language.empty()) language = game.GetLink(TGameXML::GameStandardLanguage).GetName().GetString();
  const std::vector<TKesObjRef> languages = TableObjects(*m_kestrune, eLanguages, false);
  if (!languages.empty()) {
    const TKesObjRef* chosen = &languages.front();
    for (const TKesObjRef& l : languages) {
      if (l.GetName().GetString() == language) {
        chosen = &l;
        break;
      }
    }
    SetCurrentTextLanguage(*chosen);
  }
  // Cursor seam: every Cursors object and the buttons' cursors are registered here.
  m_scrollSpeed = static_cast<float>(game.GetInt(TGameXML::GameScrollSpeed)) / 1000.0f;

  if (!Init()) {
    KES_LOG_ERROR("Failed to initialize game.");
    return false;
  }
  // Loading-display and sound seam: the loading music stops here.
  return true;
}

bool TGameControl::Init() {
  TKesObjRef game = m_kestrune->GetGameObject();
  // Scene seam: the scene control's view is pointed at GameFirstScene here.
  game.AddLink(TGameXML::GameCurrentScene, game.GetLink(TGameXML::GameFirstScene), true);
  game.SetBool(TGameXML::GameScrollCenterCharacter, true, 2);
  game.SetBool(TGameXML::GameScrollTo, false, 2);
  game.SetPoint(TGameXML::GameScrollPosition, TPoint{0, 0}, 2);
  game.SetInt(TGameXML::GameScrollDirectionHorizontal, 0, 2);
  game.SetInt(TGameXML::GameScrollDirectionVertical, 0, 2);
  m_currentCharacter = TKesObjRef();
  m_lastScenePosition = {-1, -1};
  m_lastMousePosition = {-1, -1};
  // World seam: the scene action areas are set up here.
  TTimer timer;
  if (!InitCharacters()) return false;
  // World seam: the interfaces of GameInterfaces are created and the shown interfaces taken from
  // the current character here.
  TakeActiveCommandFromInterfaces();
  // Font seam: every Fonts object is loaded into the font manager here.
  BuildKeyActionTable();
  // Scripting seam: the start scripts (GameScriptLinks of ScriptType 1) run here.
  // Console seam: the console adapts its layout to the game here.
  (void)timer;
  return true;
}

bool TGameControl::InitCharacters() {
  const std::vector<TKesObjRef> characters = TableObjects(*m_kestrune, eCharacters, false);
  if (characters.empty()) {
    KES_LOG_ERROR("There must be at least one character for a valid game.");
    return false;
  }
  // World seam: a run-time character is made for each, placed on its start object's scene at
  // ObjectPosition, facing ObjectDirection (270 for -1).
  TKesObjRef game = m_kestrune->GetGameObject();
  const TKesObjRef first = game.GetLink(TGameXML::GameFirstCharacter);
  for (const TKesObjRef& c : characters) {
    if (first.IsInvalid() || !(c == first)) continue;
    m_currentCharacter = c;
    m_scrollCharacter = c;
    game.AddLink(TGameXML::GameCurrentCharacter, c, false);
    game.AddLink(TGameXML::GameScrollCharacter, c, false);
    game.AddLink(TGameXML::GameActiveCommand, c.GetLink(TGameXML::CharacterActiveCommand), false);
  }
  if (m_currentCharacter.IsInvalid()) {
    KES_LOG_ERROR("An active character must be defined for a valid game.");
    return false;
  }
  return true;
}

void TGameControl::TakeActiveCommandFromInterfaces() {
  // World seam: the current character's interfaces decide the active command (the first whose
  // InterfaceActiveCommand is valid) once run-time interfaces exist.
}

void TGameControl::BuildKeyActionTable() {
  m_keyActions.clear();
  TKesObjRef game = m_kestrune->GetGameObject();
  for (const TKesObjRef& action : Links(game, TGameXML::GameActions, false)) {
    KeyActionEntry entry;
    entry.keyCode = action.GetInt(TGameXML::ActionExecutionType);
    entry.kind = IsControllerButton(entry.keyCode) ? 4 : 1;
    if (IsActionKeyCode(entry.keyCode - 10000)) {
      entry.keyCode -= 10000;
      entry.kind = IsControllerButton(entry.keyCode) ? 5 : 2;
    }
    for (const TKesObjRef& part : Links(action, TGameXML::ActionActionParts, true)) {
      const int command = part.GetInt(TGameXML::ActionPartCommand);
      if (command == 107 || (command == 153 && part.GetInt(TGameXML::ActionPartInt) == 1)) entry.skipsText = true;
    }
    entry.action = action;
    m_keyActions.push_back(entry);
  }
}

void TGameControl::ShowCurrentScene() {
  if (TSoundInterface* sound = GetSoundInterface()) sound->StopAll();
  // Scene seam: the scene control enters the current scene.
}

void TGameControl::RunStartAction() {
  // World seam: GameStartAction starts and the running actions run once.
}

bool TGameControl::ReplaceGame(const std::wstring& gameFile, bool start) {
  // The name is outside input: only a bare file name of the resources folder is taken.
  const fs::path name = ToPath(gameFile);
  if (gameFile.empty() || name.has_parent_path() || name.is_absolute() || gameFile.find(L'\\') != std::wstring::npos ||
      gameFile == L"." || gameFile == L"..") {
    KES_LOG_ERROR("game file is not a file name of the game folder: %s", gameFile);
    return false;
  }
  std::wstring password;
  const fs::path full = ToPath(TStandardPaths().GetResourcesDir(false) + L"/" + gameFile);
  std::error_code ec;
  if (!fs::exists(full, ec)) {
    KES_LOG_ERROR("game file does not exists %s", FromPath(full));
    return false;
  }
  const std::wstring language =
      m_kestrune->GetGameObject().GetLink(TGameXML::GameStandardLanguage).GetName().GetString();
  // Cursor seam: the cursor control forgets its registrations here.
  std::wstring fileName = FromPath(full);
  if (!PreLoad(fileName, password, true)) return false;
  if (!LoadAndInitGame(fileName, password, language, start)) return false;
  RegisterGameObserver();
  if (start) {
    ShowCurrentScene();
    RunStartAction();
  }
  return true;
}

void TGameControl::Update() {
  // World seam: the frame update of the world (scrolling, characters, animations, texts, actions)
  // comes first.
  if (TSoundInterface* sound = GetSoundInterface()) {
    sound->CollectFinishedSounds();
    sound->UpdateFade(false);
  }
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    // Pictures the picture workers decoded are uploaded, which frees their workers' blocks.
    g->GetPictureQueue().UploadLoaded();
    const int count = g->GetCachedSpriteCount();
    if (count != m_cachedSpriteCount) {
      m_cachedSpriteCount = count;
      g->UpdateSpriteCache();
    }
  }
  // World seam: then the tweens, the scripts' mainLoop handlers and the game clients.
}

void TGameControl::PaintSceneBackground() {
  if (!m_kestrune) return;
  const TKesObjRef scene = m_kestrune->GetGameObject().GetLink(TGameXML::GameCurrentScene);
  if (scene.IsInvalid()) {
    m_sceneBackground.reset();
    return;
  }
  if (!m_sceneBackground || !(scene == m_sceneBackgroundScene)) {
    m_sceneBackground = std::make_unique<TPictureIO>(scene.GetSprite(TGameXML::SceneSprite), false);
    m_sceneBackgroundScene = scene;
  }
  if (!m_sceneBackground->IsEmpty()) m_sceneBackground->Draw(1.0f, 0xFFFFFFFF);
}

void TGameControl::OnMouseMove(const TPoint& position, bool) { m_lastMousePosition = position; }
void TGameControl::OnMouseClick(const TPoint&, int) {}
void TGameControl::OnMouseHolding(const TPoint&) {}
void TGameControl::OnKeyEvent(int, const std::wstring&, int, int) {}
void TGameControl::OnControllerAxis(int, int, int) {}
void TGameControl::OnControllerButtonDown(int, int) {}
void TGameControl::OnControllerButtonUp(int, int) {}

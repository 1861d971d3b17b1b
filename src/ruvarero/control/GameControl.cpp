#include "ruvarero/control/GameControl.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/Passwords.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "ruvarero/control/BaseServicesSeam.h"
#include "ruvarero/control/GameDataSeam.h"

namespace {

TGameControl* g_gameControl = nullptr;

namespace fs = std::filesystem;

fs::path ToPath(const std::wstring& w) { return fs::path(ToUtf8(w)); }
std::wstring FromPath(const fs::path& p) { return FromUtf8(p.string()); }

}  // namespace

TGameControl* GetGameControl() { return g_gameControl; }

TGameControl::TGameControl() {
  // Database seam: the project database (the game schema's database) is created here.
  g_gameControl = this;
}

TGameControl::~TGameControl() {
  m_suppress = true;
  // World seam: running animations and actions, texts, characters and interfaces are deleted here.
  GetGameData().FreePartContainers();
  if (g_gameControl == this) g_gameControl = nullptr;
}

bool TGameControl::PreLoad(std::wstring& fileName, std::wstring& password, bool withLoadingScreen) {
  TGameDataSeam& data = GetGameData();
  fs::path gamePath = ToPath(fileName);
  if (!fileName.empty() && !gamePath.is_absolute()) {
    gamePath = ToPath(ShellGetResourcesDir(false) + L"/" + fileName);
    KES_LOG_MESSAGE("m_gamePath: %s", FromPath(gamePath));
  }
  m_gamePath = FromPath(gamePath);
  if (fileName.empty() || !gamePath.has_filename()) return false;
  password.clear();

  std::wstring ext = ToLower(FromPath(gamePath.extension()));
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
  const bool containerGame = ext == L"kes" || ext == L"exe";
  ShellSetContainerGame(containerGame);
  if (containerGame) {
    password = GetGameDataPassword();
    if (!data.OpenGameContainer(m_gamePath, password)) return false;
    int count = data.GetGameContainerEntryCount();
    int last = count > 0 ? count - 1 : 0;
    fs::path entry = gamePath;
    std::wstring originalExt = FromPath(gamePath.extension());
    if (!originalExt.empty() && originalExt[0] == L'.') originalExt.erase(0, 1);
    entry.replace_extension(ToPath(FromUtf8(KesFormat("%s#k#-01#%05d#", originalExt, last))));
    fileName = FromPath(entry);
  } else if (ext == L"ked" || ext == L"keb") {
    fileName = m_gamePath;
  }

  std::error_code ec;
  if (!fs::is_regular_file(gamePath, ec)) return false;
  if (::chdir(gamePath.parent_path().string().c_str()) != 0)
    KES_LOG_WARNING("Cannot change the working folder to %s", FromPath(gamePath.parent_path()));

  if (!data.LoadProject(fileName, password, 0, nullptr)) return false;

  if (data.HasGameObject() && withLoadingScreen) {
    // Database seam: the first Loadings object fills the settings; the defaults stand until then.
    m_loadingScreen = LoadingScreenSettings{};
  }

  TPartContainerNames names;
  names.gameCount = data.GetGameInt("GameGameComposedFiles");
  names.gameName = data.GetGamePath("GameGameComposedFile");
  names.sceneCount = data.GetGameInt("GameSceneComposedFiles");
  names.sceneName = data.GetGamePath("GameSceneComposedFile");
  names.characterCount = data.GetGameInt("GameCharacterComposedFiles");
  names.characterName = data.GetGamePath("GameCharacterComposedFile");
  names.interfaceCount = data.GetGameInt("GameInterfaceComposedFiles");
  names.interfaceName = data.GetGamePath("GameInterfaceComposedFile");
  names.movieCount = data.GetGameInt("GameMovieComposedFiles");
  names.movieName = data.GetGamePath("GameMovieComposedFile");
  data.OpenPartContainers(m_gamePath, password, names);
  return true;
}

bool TGameControl::LoadAndInitGame(const std::wstring& fileName, const std::wstring& password,
                                   std::wstring language, bool withLoadingScreen) {
  TGameDataSeam& data = GetGameData();
  if (TGraphicsInterface* g = GetGraphicsInterface()) {
    g->SetTextureFilters(data.GetGameInt("GameMinificationFilter"), data.GetGameInt("GameMagnificationFilter"));
    // Texture-page seam: GamePreallocatedTextures pages are preallocated here.
  }
  const TPoint resolution = data.GetGamePoint("GameWindowResolution");
  m_screenWidth = resolution.x;
  m_screenHeight = resolution.y;
  m_loadingScreen.screenWidth = resolution.x;
  m_loadingScreen.screenHeight = resolution.y;
  // Loading-display seam: with a loading screen the display starts here.

  BeginMemoryCheckpoint(L"Struktur");
  if (!data.LoadProject(fileName, password, 1, withLoadingScreen ? this : nullptr)) {
    KES_LOG_ERROR("Error loading game data from file '%s'", m_gamePath);
    return false;
  }
  EndMemoryCheckpoint();
  // Sprite-cache seam: the cache size becomes GamePictureCacheSize megabytes here.
  // Schema seam: the current text language is chosen here (the language named, else the game's
  // standard language, else the first Languages object).
  (void)language;
  // Cursor seam: the Cursors objects and the buttons' cursors are registered here.
  m_scrollSpeed = static_cast<float>(data.GetGameInt("GameScrollSpeed")) / 1000.0f;

  if (!Init()) {
    KES_LOG_ERROR("Failed to initialize game.");
    return false;
  }
  return true;
}

bool TGameControl::Init() {
  // World seam: the first scene, the scroll fields, the characters, the interfaces, the fonts, the
  // key-action table, the start scripts and the console are set up here.
  m_lastScenePosition = {-1, -1};
  m_lastMousePosition = {-1, -1};
  return InitCharacters();
}

bool TGameControl::InitCharacters() {
  // World seam: the run-time characters are built here; a game without characters or without
  // its first character fails once they are.
  return true;
}

void TGameControl::ShowCurrentScene() {
  // World and sound seam: every sound stops and the scene control enters the current scene.
}

void TGameControl::RunStartAction() {
  // World seam: GameStartAction starts and the running actions run once.
}

void TGameControl::Update() {
  // World seam: the frame update of the world.
}

void TGameControl::OnMouseMove(const TPoint& position, bool) { m_lastMousePosition = position; }
void TGameControl::OnMouseClick(const TPoint&, int) {}
void TGameControl::OnMouseHolding(const TPoint&) {}
void TGameControl::OnKeyEvent(int, const std::wstring&, int, int) {}
void TGameControl::OnControllerAxis(int, int, int) {}
void TGameControl::OnControllerButtonDown(int, int) {}
void TGameControl::OnControllerButtonUp(int, int) {}

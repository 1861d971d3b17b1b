#include "ruvarero/control/GameControl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/Passwords.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "baselib/Timer.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kscommon/FontManager.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "kstables/TextLanguage.h"
#include "mmedialib/SoundInterface.h"
#include "platform/FileIo.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameClientSDK.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/scripting/playercommands.h"
#include "ruvarero/world/SceneActionArea.h"

namespace {

TGameControl* g_gameControl = nullptr;

namespace fs = std::filesystem;

fs::path ToPath(const std::wstring& w) { return PathFromWide(w); }
std::wstring FromPath(const fs::path& p) { return WideFromPath(p); }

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

// Whether a game file opens as PreLoad opens it: a container game's container with the game-data
// password, holding the project as its last entry; any other game file as a regular file.
bool GameFileOpens(const fs::path& file) {
  const std::wstring ext = ToLower(FromPath(file.extension()));
  if (ext == L".kes" || ext == L".exe") {
    TComposedFile container;
    return container.Open(file, GetGameDataPassword(), -1) && container.GetEntryCount() > 0;
  }
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

enum class TGameFileName { kBelowFolder, kOutside, kMissing };

// Where a game file that game data names (a script, a savegame) lies: the name is taken below the
// game folder whatever it is, an absolute name too ("/sub/demo2.kes" is the folder's
// sub/demo2.kes; backslashes count as separators, as in names written on Windows). With its "."
// and ".." steps resolved the path must lie below the folder (a ".." may leave the folder and come
// back into it). The folder and the file are then resolved with every symbolic link followed
// (realpath), and the file must still lie inside the folder; `resolved` is that real path, the one
// to open. kMissing (with `resolved` the path asked for) when nothing is there.
TGameFileName ResolveGameFileBelow(const fs::path& folder, std::wstring name, fs::path& resolved) {
  std::replace(name.begin(), name.end(), L'\\', L'/');
  fs::path base = folder.lexically_normal();
  if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();  // a trailing "/"
  // Joined as text: the folder, "/" and the name, whatever the name begins with.
  resolved = fs::path(base.native() + "/" + ToPath(name).native()).lexically_normal();
  const auto [inBase, inName] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
  if (inBase != base.end() || inName == resolved.end() || inName->empty()) return TGameFileName::kOutside;
  std::error_code ec;
  if (!fs::exists(resolved, ec)) return TGameFileName::kMissing;
  const fs::path realFolder = fs::canonical(folder, ec);
  if (ec) return TGameFileName::kOutside;
  const fs::path realFile = fs::canonical(resolved, ec);
  if (ec) return TGameFileName::kMissing;
  const auto [inFolder, inFile] = std::mismatch(realFolder.begin(), realFolder.end(), realFile.begin(), realFile.end());
  if (inFolder != realFolder.end() || inFile == realFile.end()) return TGameFileName::kOutside;
  resolved = realFile;
  return TGameFileName::kBelowFolder;
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TGameControl* GetGameControl() { return g_gameControl; }

int WalkingSoundBalance(int x, int scrollX, int viewWidth) {
  if (viewWidth <= 0) return 0;
  int inView = x - scrollX;
  inView = inView < 0 ? 0 : (inView > viewWidth ? viewWidth : inView);
  return static_cast<int>(static_cast<float>(inView) / (static_cast<float>(viewWidth) / 200.0f)) - 100;
}

int WalkingSoundVolume(float characterSize) {
  return static_cast<int>(characterSize < 0.0f ? 0.0f : (characterSize > 100.0f ? 100.0f : characterSize));
}

TGameControl::TGameControl() {
  m_kestrune = new TKestruneGame();
  m_scenes.SetMasterControl(this);
  g_gameControl = this;
  InstallServices();
}

void TGameControl::InstallServices() {
  TWorldServices services = GetWorldServices();
  services.gameControl = this;
  services.characters = this;
  services.texts = this;
  services.interfaces = this;
  services.sceneView = this;
  services.input = this;
  services.savegames = this;
  services.media = this;
  services.scripting = &m_scripting;
  services.drawing = &m_drawing;
  services.actionParts = &m_actionParts;
  SetWorldServices(services);
  SetPlayerCommandHost(&m_commandHost);
  SetAnimationModelServices(&m_animationModels);
}

TGameControl::~TGameControl() {
  m_suppress = true;
  TearDownWorld();
  m_keyActions.clear();
  TComposedFileManager::FreePartContainers();
  if (m_scriptingStarted) {
    PlayerScriptingClose();
    m_scriptingStarted = false;
  }
  if (GetPlayerCommandHost() == &m_commandHost) SetPlayerCommandHost(nullptr);
  if (GetAnimationModelServices() == &m_animationModels) SetAnimationModelServices(nullptr);
  if (GetWorldServices().gameControl == this) {
    TWorldServices services = GetWorldServices();
    services.gameControl = nullptr;
    services.characters = nullptr;
    services.texts = nullptr;
    services.interfaces = nullptr;
    services.sceneView = nullptr;
    services.input = nullptr;
    services.savegames = nullptr;
    services.media = nullptr;
    services.scripting = nullptr;
    services.drawing = nullptr;
    services.actionParts = nullptr;
    SetWorldServices(services);
  }
  if (g_gameControl == this) g_gameControl = nullptr;
  // The project database is deleted by the shutdown, after scripting has closed.
}

void TGameControl::TearDownWorld() {
  const bool suppress = m_suppress;
  m_suppress = true;
  // The interaction state lets go of the objects it points at before they are deleted.
  if (m_kestrune && !m_kestrune->GetGameObject().IsInvalid()) m_interactionState.ResetForScene();
  TGAnimation::ClearRunningAnimations();
  // No animation holds a model any more: the cached models go with the world.
  m_animationModels.FreeModelCache();
  TGAction::ClearRunningActions();
  // The texts let go of their speakers and owners before those are deleted; no dialog runs on.
  ClearTexts();
  m_dialogBox.Clear();
  // The scene views let go of their objects and characters (no end-of-scene actions start)
  // before the characters go.
  m_scenes.ResetViews();
  m_currentCharacter = nullptr;
  m_scrollCharacter = nullptr;
  m_itemCharacter = nullptr;
  for (TGCharacter* character : m_characters) delete character;
  m_characters.clear();
  m_shownInterfaces.clear();
  m_interfacesUnderCursor.clear();
  for (TGInterface* face : m_allInterfaces) delete face;
  m_allInterfaces.clear();
  FreeSceneActionAreas();
  m_tweens.Clear();
  m_mainLoopHandlers.clear();
  m_scenePositionHook.clear();
  m_suppress = suppress;
}

bool TGameControl::PreLoad(std::wstring& fileName, std::wstring& password, bool withLoadingScreen) {
  fs::path gamePath = ToPath(fileName);
  if (!gamePath.is_absolute()) {
    gamePath = ToPath(TStandardPaths().GetResourcesDir(false) + L"/" + fileName);
    KES_LOG_MESSAGE("m_gamePath: %s", FromPath(gamePath));
  }
  m_gamePath = gamePath;
  m_preLoadProblem.clear();
  // (A path that ends in "/" goes on to the checks below: it names a folder, or a file that is none.)
  if (fileName.empty()) return false;
  password.clear();
  // Each refusal names the full path tried, in the log and for the start-up's box.
  const auto refuse = [&](const std::string& sentence) {
    m_preLoadProblem = FromUtf8(sentence);
    KES_LOG_ERROR("%s", m_preLoadProblem);
    return false;
  };
  // A file this user may not read is named so, with the system's reason, rather than left to a
  // reader to call missing or damaged.
  const auto unreadable = [&](const std::string& reason) {
    return refuse(KesFormat("The game file '%s' cannot be read: %s.", FromPath(gamePath), reason));
  };
  const fs::path resolved = ResolveExistingPath(gamePath);
  std::error_code why;
  const fs::file_status found = fs::status(resolved, why);
  // A path the system cannot follow to its end (a folder on the way this user may not enter, a loop
  // of symbolic links, a name longer than the system allows) is not a missing file either.
  if (found.type() == fs::file_type::none) return unreadable(why.message());
  // A path that goes on below a regular file (also one that names a file with a trailing "/") is no
  // missing file, though the system's status says "not found": it is said with the system's reason.
  if (found.type() == fs::file_type::not_found && why == std::errc::not_a_directory) return unreadable(why.message());
  // Nothing under the name (also when its case is ignored, as the game's files are looked up):
  // that is said with the full path tried, before any reader reports it as damaged data.
  if (!fs::exists(found)) return refuse(KesFormat("The game file '%s' does not exist.", FromPath(gamePath)));
  // Something is there that no game is read from (a folder, a FIFO, a device, a socket): that is
  // said too, rather than left to a reader to refuse as damaged data.
  if (!fs::is_regular_file(found))
    return refuse(fs::is_directory(found) ? KesFormat("The game file '%s' is a folder.", FromPath(gamePath))
                                          : KesFormat("The game file '%s' is not a regular file.", FromPath(gamePath)));
  std::FILE* probe = PlatformOpenFile(resolved, "rb");
  if (!probe) return unreadable(std::generic_category().message(errno));
  std::fclose(probe);
  // The game is loaded from the file these checks found: a name given in another letter case
  // (a game file named on Windows) plays the file, and every step below tests what was checked.
  gamePath = resolved;
  m_gamePath = gamePath;

  std::wstring ext = FromPath(gamePath.extension());
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
  const std::wstring lowerExt = ToLower(ext);
  if (lowerExt == L"kes" || lowerExt == L"exe") {
    password = GetGameDataPassword();
    if (!TComposedFileManager::OpenGameContainer(gamePath, password)) return false;
    const int count = TComposedFileManager::GetGameContainer().GetEntryCount();
    fs::path entry = gamePath;
    entry.replace_extension(ToPath(MakeEntryName(ext, kContainerMain, -1, count > 0 ? count - 1 : 0)));
    fileName = FromPath(entry);
  } else if (lowerExt == L"ked" || lowerExt == L"keb") {
    fileName = FromPath(gamePath);
  }

  std::error_code ec;
  if (!fs::is_regular_file(gamePath, ec)) return false;
  if (::chdir(gamePath.parent_path().string().c_str()) != 0)
    KES_LOG_WARNING("Cannot change the working folder to %s", FromPath(gamePath.parent_path()));

  if (!LoadProjectFile(*m_kestrune, fileName, password, kLoadPreLoad, nullptr)) return false;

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
  if (withLoadingScreen) SetupLoadingDisplay();

  BeginMemoryCheckpoint(L"Struktur");
  if (!LoadProjectFile(*m_kestrune, fileName, password, kLoadCompletion, withLoadingScreen ? this : nullptr)) {
    KES_LOG_ERROR("Error loading game data from file '%s'", FromPath(m_gamePath));
    return false;
  }
  EndMemoryCheckpoint();
  game = m_kestrune->GetGameObject();
  // The completion of the binary form reads the game object again: a resolution that cannot be
  // shown, which start-up replaced before the game was set up, stays replaced.
  const TPoint loaded = game.GetPoint(TGameXML::GameWindowResolution);
  if ((loaded.x < kMinimumScreenSide || loaded.y < kMinimumScreenSide) && loaded != resolution)
    game.SetPoint(TGameXML::GameWindowResolution, resolution, TWriteMode::kSilent);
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
  } else {
    // The language of a game played before (a replaced game) means nothing in this one.
    ClearCurrentTextLanguage();
  }
  RegisterCursors();
  m_scrollSpeed = static_cast<float>(game.GetInt(TGameXML::GameScrollSpeed)) / 1000.0f;
  // The hold time is the loaded game's too, whether this is the first game or one that replaces
  // another: a quick tap is judged by the game that is played.
  TakeHoldTime(game.GetInt(TGameXML::GameHoldTime));

  StartScripting();
  if (!Init()) {
    KES_LOG_ERROR("Failed to initialize game.");
    return false;
  }
  m_sceneControl = &m_scenes;
  FinishDevicesAfterInit();
  return true;
}

void TGameControl::StartScripting() {
  // The scripting starts with the game's load, not before the window opens: its globals (game,
  // emptyObject, the table names) come from the game's database, and a game control that loads
  // a game without the start-up's shell (the tests, the tools) needs it as well. No script runs
  // between the window's opening and this point, so a script cannot tell the difference. Start-up
  // may have started the scripting already; otherwise the game control does, on the database of
  // this game, and closes it when it goes.
  if (LuaGetState()) return;
  // The resources folder may be the working folder (the game's folder, which the pre-load made
  // current): a game played from its project file with the local-folder switch off.
  TStandardPaths paths;
  // Two registrations, each ending with a record of the globals as predefined: the scripting
  // library's commands (it cannot reach those of the game control, which lies above it), then the
  // game control's. The second record takes in every global of the first, so that together they
  // keep all commands and modules out of a savegame's script variables, as one would.
  PlayerScriptingInit(m_kestrune, paths.GetConfigDir(), paths.GetResourcesDir(true), paths.GetLogFileDir());
  RegisterGameControlCommands(LuaGetState());
  m_scriptingStarted = LuaGetState() != nullptr;
}

bool TGameControl::Init() {
  TKesObjRef game = m_kestrune->GetGameObject();
  const TKesObjRef firstScene = game.GetLink(TGameXML::GameFirstScene);
  m_scenes.SetCurrentSceneData(firstScene);
  game.AddLink(TGameXML::GameCurrentScene, firstScene, TLinkNotify::kNotify);
  game.SetBool(TGameXML::GameScrollCenterCharacter, true, TWriteMode::kSilent);
  game.SetBool(TGameXML::GameScrollTo, false, TWriteMode::kSilent);
  game.SetPoint(TGameXML::GameScrollPosition, TPoint{0, 0}, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameScrollDirectionHorizontal, 0, TWriteMode::kSilent);
  game.SetInt(TGameXML::GameScrollDirectionVertical, 0, TWriteMode::kSilent);
  m_sceneControl = &m_scenes;
  m_currentCharacter = nullptr;
  m_lastScenePosition = {-1, -1};
  m_lastMousePosition = {-1, -1};
  InitSceneActionAreas(*m_kestrune);
  TTimer timer;
  if (!InitCharacters()) return false;

  for (const TKesObjRef& face : Links(game, TGameXML::GameInterfaces, true))
    m_allInterfaces.push_back(new THInterface(face));
  for (TGCharacter* character : m_characters) character->UpdateInterfaceList();
  UpdateInterfaces();
  ApplyInterfaceActiveCommand();
  KES_LOG_MESSAGE("Interfaces loaded. Needed time: %ld ms", static_cast<long>(timer.GetElapsed()));
  timer.Start();

  const auto fontObjects = TableObjects(*m_kestrune, eFonts, true);
  GetFontManager()->LoadFonts(fontObjects);
  KES_LOG_MESSAGE("Fonts loaded: %d of the game, %d held", static_cast<int>(fontObjects.size()),
                  GetFontManager()->GetFontCount());
  BuildKeyActionTable();
  RunStartScripts();
  KES_LOG_MESSAGE("Scripts loaded. Needed time: %ld ms", static_cast<long>(timer.GetElapsed()));
  timer.Start();
  m_console.Init();
  return true;
}

void TGameControl::RunStartScripts() {
  TKesObjRef game = m_kestrune->GetGameObject();
  for (const TKesObjRef& script : Links(game, TGameXML::GameScriptLinks, true)) {
    if (script.GetInt(TGameXML::ScriptType) != 1) continue;
    const std::wstring text = ReplaceAll(script.GetString(TGameXML::ScriptScript), L"<br/>", L"\n");
    LuaDoString(text, script.GetName().GetString());
  }
}

bool TGameControl::InitCharacters() {
  const std::vector<TKesObjRef> characters = TableObjects(*m_kestrune, eCharacters, false);
  if (characters.empty()) {
    KES_LOG_ERROR("There must be at least one character for a valid game.");
    return false;
  }
  for (const TKesObjRef& data : characters) {
    const TKesObjRef start = data.GetLink(TGameXML::CharacterStartObject);
    const TKesObjRef scene = start.GetParent();
    auto* character = new THCharacter(data, scene);
    const TPoint position = start.GetPoint(TGameXML::ObjectPosition);
    int direction = start.GetInt(TGameXML::ObjectDirection);
    if (direction == -1) direction = 270;
    character->LoadSettings();
    character->PlaceOnScene(scene, position, direction);
    m_characters.push_back(character);
  }
  TKesObjRef game = m_kestrune->GetGameObject();
  const TKesObjRef first = game.GetLink(TGameXML::GameFirstCharacter);
  for (TGCharacter* character : m_characters) {
    if (first.IsInvalid() || !(*character == first)) continue;
    m_currentCharacter = character;
    m_scrollCharacter = character;
    game.AddLink(TGameXML::GameCurrentCharacter, *character, TLinkNotify::kQuiet);
    game.AddLink(TGameXML::GameScrollCharacter, *character, TLinkNotify::kQuiet);
    game.AddLink(TGameXML::GameActiveCommand, character->GetLink(TGameXML::CharacterActiveCommand),
                 TLinkNotify::kQuiet);
  }
  if (!m_currentCharacter) {
    KES_LOG_ERROR("An active character must be defined for a valid game.");
    return false;
  }
  m_itemCharacter = m_currentCharacter;
  RefreshMousePosition();
  return true;
}

void TGameControl::ApplyInterfaceActiveCommand() {
  if (!m_currentCharacter) return;
  TKesObjRef character = *m_currentCharacter;
  for (TGInterface* face : m_currentCharacter->GetInterfaces()) {
    const TKesObjRef command = face->GetLink(TGameXML::InterfaceActiveCommand);
    if (command.IsInvalid()) continue;
    if (command == character.GetLink(TGameXML::CharacterActiveCommand))
      m_kestrune->GetGameObject().AddLink(TGameXML::GameActiveCommand, command, TLinkNotify::kNotify);
    else
      character.AddLink(TGameXML::CharacterActiveCommand, command, TLinkNotify::kNotify);
    return;
  }
}

void TGameControl::UpdateInterfaces() {
  const std::vector<TGInterface*> next =
      m_currentCharacter ? m_currentCharacter->GetInterfaces() : std::vector<TGInterface*>();
  for (TGInterface* shown : m_shownInterfaces) {
    bool kept = false;
    for (TGInterface* face : next)
      if (static_cast<const TKesObjRef&>(*face) == static_cast<const TKesObjRef&>(*shown)) kept = true;
    if (!kept) shown->ResetButtons();
  }
  m_shownInterfaces.clear();
  for (TGInterface* face : next) {
    face->UpdateButtons(false);
    m_shownInterfaces.push_back(face);
  }
}

void TGameControl::UpdateAllCharacterInterfaceLists() {
  for (TGCharacter* character : m_characters) character->UpdateInterfaceList();
}

void TGameControl::ResetInteraction() {
  m_interactionState.ClearCurrentObject();
  m_interactionState.ClearUsedItem();
  if (m_kestrune) m_kestrune->GetGameObject().ClearLink(TGameXML::GameSavedObject, TLinkNotify::kQuiet);
  m_interactionState.DropUsedItem(true);
  m_interfacesUnderCursor.clear();
}

void TGameControl::BuildKeyActionTable() {
  m_keyActions.clear();
  TKesObjRef game = m_kestrune->GetGameObject();
  for (const TKesObjRef& action : Links(game, TGameXML::GameActions, false)) {
    KeyActionEntry entry;
    entry.keyCode = action.GetInt(TGameXML::ActionExecutionType);
    entry.kind = IsControllerButton(entry.keyCode) ? eEvtControllerKeyDown : eEvtKeyDown;
    if (IsActionKeyCode(entry.keyCode - 10000)) {
      entry.keyCode -= 10000;
      entry.kind = IsControllerButton(entry.keyCode) ? eEvtControllerKeyUp : eEvtKeyUp;
    }
    for (const TKesObjRef& part : Links(action, TGameXML::ActionActionParts, true)) {
      const int command = part.GetInt(TGameXML::ActionPartCommand);
      if (command == TActionCommand::SkipText ||
          (command == TActionCommand::ObjectHints && part.GetInt(TGameXML::ActionPartInt) == 1))
        entry.skipsText = true;
    }
    entry.action = action;
    m_keyActions.push_back(entry);
  }
}

void TGameControl::ShowCurrentScene() {
  if (TSoundInterface* sound = GetSoundInterface()) sound->StopAll();
  const TKesObjRef scene = *m_scenes.GetCurrentScene();
  if (!scene.IsInvalid()) m_scenes.ChangeScene(scene, false, false);
}

void TGameControl::RunStartAction() {
  const TKesObjRef action = m_kestrune->GetGameObject().GetLink(TGameXML::GameStartAction);
  if (action.IsInvalid()) return;
  TGAction::AddRunningAction(action);
  TGAction::ExecuteRunningActions();
}

bool TGameControl::ReplaceGame(const std::wstring& gameFile, bool start) {
  // The name is outside input: only a file below the resources folder is taken.
  std::wstring password;
  fs::path full;
  switch (ResolveGameFileBelow(ToPath(TStandardPaths().GetResourcesDir(false)), gameFile, full)) {
    case TGameFileName::kOutside:
      KES_LOG_ERROR("game file is not a file name of the game folder: %s", gameFile);
      return false;
    case TGameFileName::kMissing:
      KES_LOG_ERROR("game file does not exists %s", FromPath(full));
      return false;
    case TGameFileName::kBelowFolder:
      break;
  }
  // What can be known without touching the running game is checked first: a file that does not
  // even open leaves the running game as it is.
  if (!GameFileOpens(full)) {
    KES_LOG_ERROR("game file %s cannot be opened; the running game goes on", FromPath(full));
    return false;
  }
  const std::wstring language =
      m_kestrune->GetGameObject().GetLink(TGameXML::GameStandardLanguage).GetName().GetString();
  const fs::path running = m_gamePath;
  // The running world goes first, as the destructor takes it down (the database stays): the old
  // characters, interfaces, running animations, actions and tweens must not live on in the new game.
  ClearWorldForLoad();
  std::wstring fileName = FromPath(full);
  if (!PreLoad(fileName, password, true) || !LoadAndInitGame(fileName, password, language, start)) {
    // The running world is gone by now: the running game starts again from its beginning rather
    // than leaving the player without a world.
    KES_LOG_ERROR("game file %s could not be loaded; the game %s starts again", FromPath(full), FromPath(running));
    RestartGame(running, language);
    return false;
  }
  RegisterGameObserver();
  if (start) {
    ShowCurrentScene();
    RunStartAction();
  }
  return true;
}

void TGameControl::ClearWorldForLoad() {
  GetCursorControl()->ClearCursors();
  UnregisterGameObserver();
  TearDownWorld();
  m_keyActions.clear();
  // The game that comes loads its own fonts; the old ones would stay behind them (faces and
  // glyph textures) and keep the console on the old game's font.
  GetFontManager()->ClearFonts();
}

bool TGameControl::RestartGame(const fs::path& gameFile, const std::wstring& language) {
  // A failed load may have built part of its world.
  ClearWorldForLoad();
  std::wstring fileName = FromPath(gameFile), password;
  if (!PreLoad(fileName, password, false) || !LoadAndInitGame(fileName, password, language, false)) {
    KES_LOG_ERROR("The game %s could not be loaded again", FromPath(gameFile));
    return false;
  }
  RegisterGameObserver();
  ShowCurrentScene();
  RunStartAction();
  return true;
}

void TGameControl::AddVariableTween(const Tween& tween, const std::string& variable) {
  m_tweens.AddVariableTween(tween, variable, TTimer::Now());
}

void TGameControl::AddObjectTween(const ObjectTween& tween) { m_tweens.AddObjectTween(tween, TTimer::Now()); }

// ---- the frame ----

void TGameControl::Update() {
  UpdateScrolling();
  UpdateWalkingSounds();
  UpdateSceneCharacters();
  TGAnimation::UpdateRunningAnimations();
  UpdateCharacterMovement();
  UpdateCursorForm();
  UpdateTexts();
  TGAction::ExecuteRunningActions();
  TGAction::RemoveFinishedActions();
  ScrollAtScreenEdges();
  if (TGScene* scene = m_scenes.GetCurrentScene(); scene && !scene->IsInvalid()) {
    scene->SortDrawOrder();
    // The scene's one fade is that of its object hints: it advances every frame.
    scene->UpdateSnoopFade();
  }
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
  // A tween that started after the previous step (one a start script started before the first
  // frame, say) advances by the time since its start, not by the whole step.
  m_tweens.UpdateAt(TTimer::Now(), m_lastTweenTime);
  m_lastTweenTime = TTimer::Now();
  if (LuaGetState()) {
    // A handler may register or unregister handlers: the ones registered when the step begins run.
    const std::vector<std::wstring> handlers = m_mainLoopHandlers;
    for (const std::wstring& handler : handlers) LuaExecuteFunction(handler, TArgValueList(), TArgValueList());
  }
  // The Galaxy client processes its pending work (its listeners are called from here).
  if (TGameClientSDK* clients = TMasterControl::GetGameClientSDK()) clients->ProcessData();
}

void TGameControl::UpdateSceneCharacters() {
  TGScene* scene = m_scenes.GetCurrentScene();
  if (!scene) return;
  const std::vector<TGCharacter*> characters = scene->GetCharacterList();
  for (TGCharacter* character : characters) character->UpdateRandomAnimation();
}

void TGameControl::UpdateCharacterMovement() {
  TGScene* scene = m_scenes.GetCurrentScene();
  if (scene && scene->IsMenu()) return;
  for (TGCharacter* character : m_characters) {
    character->UpdateWalk();
    character->UpdateFollowing();
  }
}

void TGameControl::UpdateWalkingSounds() {
  if (!m_walkingSoundTimerStarted) {
    m_walkingSoundTimer.Start();
    m_walkingSoundTimerStarted = true;
  }
  if (m_walkingSoundTimer.GetElapsed() < 500) return;
  TSoundInterface* sound = GetSoundInterface();
  TGScene* scene = m_scenes.GetCurrentScene();
  if (sound && scene) {
    const int viewWidth = scene->GetViewSize().x;
    const int scrollX = scene->GetScrollPosition().x;
    for (TGCharacter* character : scene->GetCharacterList()) {
      if (!character->IsWalkingSoundPlaying()) continue;
      sound->SetSoundPropertiesByFile(WideFromPath(character->GetWalkingSound()),
                                      WalkingSoundVolume(character->GetFloat(TGameXML::CharacterSize)),
                                      WalkingSoundBalance(character->GetPosition().x, scrollX, viewWidth), 3, false, 0);
    }
  }
  m_walkingSoundTimer.Start();
}

// ---- script handlers ----

bool TGameControl::AddMainLoopHandler(const std::wstring& function) {
  for (const std::wstring& name : m_mainLoopHandlers)
    if (name == function) return false;
  m_mainLoopHandlers.push_back(function);
  return true;
}

bool TGameControl::RemoveMainLoopHandler(const std::wstring& function) {
  for (auto it = m_mainLoopHandlers.begin(); it != m_mainLoopHandlers.end(); ++it) {
    if (*it == function) {
      m_mainLoopHandlers.erase(it);
      return true;
    }
  }
  return false;
}

TKesObjRef TGameControl::TCommandHost::StartAnimationByUser(const TKesObjRef& animation, bool reverse) {
  // The shared start marks the animation as started by the user, so that a savegame keeps it.
  TGAnimation* running = ::StartAnimationByUser(animation, reverse);
  return running ? TKesObjRef(static_cast<const TKesObjRef&>(*running)) : TKesObjRef();
}

void TGameControl::TCommandHost::StopAnimationByUser(const TKesObjRef& animation) {
  ::StopAnimationByUser(animation);
}

// ---- characters, objects, interfaces ----

const TKesObjRef& TGameControl::GetCurrentCharacterData() const {
  static const TKesObjRef kNone;
  return m_currentCharacter ? static_cast<const TKesObjRef&>(*m_currentCharacter) : kNone;
}

TGCharacter* TGameControl::FindCharacter(const TKesObjRef& character) const {
  if (character.IsInvalid()) return nullptr;
  for (TGCharacter* c : m_characters)
    if (static_cast<const TKesObjRef&>(*c) == character) return c;
  return nullptr;
}

TGCharacter* TGameControl::ResolveCharacter(const TKesObjRef& character) const {
  TGCharacter* found = FindCharacter(character);
  return found ? found : m_currentCharacter;
}

TManagedObject* TGameControl::FindManagedObject(const TKesObjRef& object) const {
  if (object.IsInvalid()) return nullptr;
  if (TGScene* scene = m_scenes.GetCurrentScene())
    if (TManagedObject* found = scene->FindObject(object)) return found;
  if (TGCharacter* character = FindCharacter(object)) return character;
  for (TGInterface* face : m_shownInterfaces)
    if (TManagedObject* found = face->FindObject(object)) return found;
  return nullptr;
}

TGInterface* TGameControl::FindInterface(const TKesObjRef& face) const {
  if (face.IsInvalid()) return nullptr;
  for (TGInterface* i : m_allInterfaces)
    if (static_cast<const TKesObjRef&>(*i) == face) return i;
  return nullptr;
}

TGInterface* TGameControl::FindShownInterface(const TKesObjRef& face) const {
  if (face.IsInvalid()) return nullptr;
  for (TGInterface* i : m_shownInterfaces)
    if (static_cast<const TKesObjRef&>(*i) == face) return i;
  return nullptr;
}

TKesObjRef TGameControl::GetCurrentSceneData() const {
  const TGScene* scene = m_scenes.GetCurrentScene();
  return scene ? TKesObjRef(static_cast<const TKesObjRef&>(*scene)) : TKesObjRef();
}

void TGameControl::SetCurrentCharacter(const TKesObjRef& character, bool transition, const TKesObjRef& scene) {
  TKesObjRef game = m_kestrune->GetGameObject();
  if (!(character == GetCurrentCharacterData())) {
    TGCharacter* next = ResolveCharacter(character);
    if (next) {
      if (m_currentCharacter) m_currentCharacter->StartRandomAnimationTimer();
      m_currentCharacter = next;
      m_scrollCharacter = next;
      game.AddLink(TGameXML::GameCurrentCharacter, *next, TLinkNotify::kQuiet);
      game.AddLink(TGameXML::GameScrollCharacter, *next, TLinkNotify::kQuiet);
      next->StartRandomAnimationTimer();
      ResetInteraction();
      UpdateInterfaces();
      ApplyInterfaceActiveCommand();
    }
  }
  const TKesObjRef shown =
      !scene.IsInvalid() ? scene
                         : (m_currentCharacter ? m_currentCharacter->GetLink(TGameXML::CharacterScene) : TKesObjRef());
  if (shown == GetCurrentSceneData()) {
    LayoutInterfaces();
    UpdateScrollDirections(character);
  } else {
    m_scenes.ChangeScene(shown, transition, false);
  }
  RefreshMousePosition();
}

void TGameControl::ChangeScene(const TKesObjRef& scene) { m_scenes.ChangeScene(scene, true, false); }

void TGameControl::ChangeSceneToObject(const TKesObjRef& scene, const TKesObjRef& object) {
  if (object.IsInvalid() || !(object.GetParent() == scene)) {
    m_scenes.ChangeScene(scene, true, false);
    return;
  }
  m_scenes.ChangeSceneToObject(TKesObjRef(), object, true, -1);
}

void TGameControl::SetCharacterToObject(const TKesObjRef& character, const TKesObjRef& object) {
  if (character.IsInvalid() || object.IsInvalid()) return;
  TGCharacter* placed = FindCharacter(character);
  if (TGScene* scene = m_scenes.GetCurrentScene()) scene->SetCharacterToObject(placed, object, -1);
  // The current character placed on another scene takes the view with it.
  if (placed && placed == m_currentCharacter && !(placed->GetLink(TGameXML::CharacterScene) == GetCurrentSceneData()))
    m_scenes.ChangeScene(placed->GetLink(TGameXML::CharacterScene), true, false);
}

void TGameControl::ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene,
                                            const TPoint& position, int direction) {
  m_scenes.ChangeSceneWithCharacter(character, scene, true, position, direction);
}

void TGameControl::MoveCharacterToScene(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                        int) {
  if (TGScene* shown = m_scenes.GetCurrentScene()) shown->MoveCharacterToScene(FindCharacter(character), scene, position);
}

void TGameControl::RestartStandingAnimations() {
  const TKesObjRef shown = GetCurrentSceneData();
  for (TGCharacter* character : m_characters)
    if (character->GetLink(TGameXML::CharacterScene) == shown) character->StartStandingAnimation();
}

void TGameControl::SetCharacterStanding(TManagedObject* character) {
  if (auto* c = dynamic_cast<TGCharacter*>(character)) c->SetStanding(true);
}

void TGameControl::PlayCharacterComment(TManagedObject* character, const TKesObjRef& command) {
  if (auto* c = dynamic_cast<TGCharacter*>(character)) c->PlayComment(command);
}

TPoint TGameControl::GetSceneScrollPosition() const {
  const TGScene* scene = m_scenes.GetCurrentScene();
  return scene ? scene->GetScrollPosition() : TPoint{};
}

uint32_t TGameControl::GetSceneLightColor(const TPoint& point) const {
  const TGScene* scene = m_scenes.GetCurrentScene();
  return scene ? scene->GetLightColor(point) : 0xFFFFFFFFu;
}

float TGameControl::GetSceneBrightness() const {
  const TGScene* scene = m_scenes.GetCurrentScene();
  return scene ? scene->GetBrightness() : 1.0f;
}

float TGameControl::GetSnoopAlpha() const {
  const TGScene* scene = m_scenes.GetCurrentScene();
  return scene ? scene->GetSnoopAlpha() : 0.0f;
}

void TGameControl::RefreshMousePosition() {
  if (m_lastMousePosition.x != -1 || m_lastMousePosition.y != -1) OnMouseMove(m_lastMousePosition);
}

TManagedObject* TGameControl::FindItemPlaceholder(TManagedObject* item) {
  for (TGInterface* face : m_shownInterfaces)
    if (TManagedObject* placeholder = face->FindPlaceholder(item)) return placeholder;
  return nullptr;
}

void TGameControl::ClearInteractionObjects() { m_interactionState.ResetForScene(); }

void TGameControl::SetInterfaceItems(TGInterface* face, const TKesObjRef& character) {
  if (!face) return;
  std::vector<TKesObjRef> items = Links(character, TGameXML::CharacterItems, true);
  face->SetItems(items);
}

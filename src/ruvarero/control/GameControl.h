// TGameControl: the controller of the running game, the one object that owns it. It derives
// from the master control, creates the project database and adds what belongs to one loaded
// game. Start-up creates exactly one (as THGameControl), pre-loads the game data before the window
// exists and loads and initialises the game after it; the main loop drives it every frame.
// GetGameControl() reaches it.
//
// It owns the world of the loaded game: the run-time characters, the interfaces, the scene
// control with its two scene views, the tweens and the scripts' main-loop handlers. It answers
// the world's services of the game control (TWorldGameControl, TWorldCharacters, TWorldTexts,
// TWorldInterfaces, TWorldSceneView, TWorldInput, TWorldSavegames and TWorldMedia) and installs
// them, its scripting and its drawing as the world's services while it lives, with the action
// parts that change the world; the world reaches those operations only through the services.
// It owns the running texts (the current text, background texts and object texts) and the dialog box. Its
// input, scene view, device, text and dialog operations live in GameControlInput.cpp,
// GameControlView.cpp, GameControlDevices.cpp and GameControlTexts.cpp; it saves and loads the
// game state in GameControlSave.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/FileNames.h"
#include "baselib/Timer.h"
#include "datastruct/KesObjRef.h"
#include "datastruct/Sprite.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/control/GameAnimationModels.h"
#include "ruvarero/control/GameWorldServices.h"
#include "ruvarero/control/MasterControl.h"
#include "ruvarero/control/SceneControl.h"
#include "ruvarero/control/console/Console.h"
#include "ruvarero/control/devices/CursorControl.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/scripting/ScriptTweens.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/DialogChoiceBox.h"
#include "ruvarero/world/Interface.h"

class TKestrune;
class THText;
class TMSavegame;

// What the loading display shows, from the game's first Loadings object.
struct LoadingScreenSettings {
  TSprite backgroundSprite;
  TSprite statusSprite;
  bool uncover = true;
  std::filesystem::path music;
  int statusX = 0;
  int statusY = 0;
  int screenWidth = 0;
  int screenHeight = 0;
};

// One game action started by a key or a controller button.
struct KeyActionEntry {
  int keyCode = 0;
  bool skipsText = false;
  KeyEventType kind = eEvtKeyDown;  // key or controller button, down or up
  TKesObjRef action;
};

class TGameControl : public TMasterControl,
                     public TWorldGameControl,
                     public TWorldCharacters,
                     public TWorldTexts,
                     public TWorldInterfaces,
                     public TWorldSceneView,
                     public TWorldInput,
                     public TWorldSavegames,
                     public TWorldMedia {
 public:
  TGameControl();
  ~TGameControl() override;
  TGameControl(const TGameControl&) = delete;
  TGameControl& operator=(const TGameControl&) = delete;

  // Opens the game data and reads the project once. fileName is completed (a container game
  // names the container's last entry), password receives the container's password.
  bool PreLoad(std::wstring& fileName, std::wstring& password, bool withLoadingScreen);
  // Why the last PreLoad failed, when it is something a player can mend (the game file does not
  // exist, cannot be read or reached, is a folder or is no regular file: the logged sentence with
  // the full path tried); empty otherwise.
  const std::wstring& GetPreLoadProblem() const { return m_preLoadProblem; }
  bool LoadAndInitGame(const std::wstring& fileName, const std::wstring& password, std::wstring language,
                       bool withLoadingScreen);
  bool Init();
  bool InitCharacters();
  // Stops every sound and enters the scene the scene control points at (no transition).
  void ShowCurrentScene();
  // Starts GameStartAction and runs the running actions once.
  void RunStartAction();
  // Loads another game file of the resources folder in place of the running one; the running
  // world is torn down first (the database stays and is read again). The name comes from game
  // data (a script, a savegame), so only a relative path that stays below the resources folder,
  // symbolic links followed, is accepted. False when the game was not
  // replaced: a name refused or a file that does not open leaves the running game as it is; a
  // game that fails to load once the world is down starts the running game again from its
  // beginning (shown, its start action run), so that a playable world remains.
  bool ReplaceGame(const std::wstring& gameFile, bool start);
  // Cursors, game observer, world and key actions go before a game is loaded into the database.
  void ClearWorldForLoad();
  // Loads the game file again, shows its first scene and runs its start action; false (logged)
  // when it does not load.
  bool RestartGame(const std::filesystem::path& gameFile, const std::wstring& language);

  void Update() override;
  bool PaintDialog() override;
  bool PaintTexts() override;
  void PaintConsole() override { m_console.Paint(); }
  void OnMouseMove(const TPoint& position) override;
  void OnMouseClick(const TPoint& position, int code) override;
  void OnMouseHolding(const TPoint& position) override;
  // Keyboard and controller input (the game control's input handling).
  virtual void OnKeyEvent(KeyEventType kind, const std::wstring& text, int keyCode, int modifiers);
  virtual void OnControllerAxis(int axis, int value, int controller);
  virtual void OnControllerButtonDown(int button, int controller);
  virtual void OnControllerButtonUp(int button, int controller);

  // Called on the game control, PlayVideo is the master control's (the world's media service
  // has its own, which the action parts call).
  using TMasterControl::PlayVideo;

  TKestrune* GetKestrune() const override { return m_kestrune; }
  const std::filesystem::path* GetGamePath() const { return &m_gamePath; }
  bool IsLoadingSavegame() const override { return m_suppress; }
  const LoadingScreenSettings& GetLoadingScreenSettings() const { return m_loadingScreen; }
  const std::vector<KeyActionEntry>& GetKeyActions() const { return m_keyActions; }
  float GetScrollSpeed() const { return m_scrollSpeed; }
  // The developer console; it takes every key first.
  TConsole& GetConsole() { return m_console; }

  // ---- the world ----
  TSceneControl* GetSceneControl() override { return &m_scenes; }
  TGScene* GetCurrentScene() const override { return m_scenes.GetCurrentScene(); }
  TInteractionState* GetInteractionState() override { return &m_interactionState; }
  const std::vector<TGCharacter*>& GetCharacters() const { return m_characters; }
  TGCharacter* GetCurrentCharacter() const override { return m_currentCharacter; }
  const TKesObjRef& GetCurrentCharacterData() const override;
  TGCharacter* GetScrollCharacter() const { return m_scrollCharacter; }
  // The character whose data object equals the argument; null for none.
  TGCharacter* FindCharacter(const TKesObjRef& character) const override;
  // The matching character, else the current character.
  TGCharacter* ResolveCharacter(const TKesObjRef& character) const;
  // The current scene's object, else the character, else a button or item of a shown interface.
  TManagedObject* FindManagedObject(const TKesObjRef& object) const override;
  TGInterface* FindInterface(const TKesObjRef& face) const override;
  TGInterface* FindShownInterface(const TKesObjRef& face) const;
  std::vector<TGInterface*> GetInterfaces() const { return m_shownInterfaces; }
  std::vector<TGInterface*> GetAllInterfaces() const { return m_allInterfaces; }
  void UpdateAllCharacterInterfaceLists();
  // The shown interfaces become the current character's.
  void UpdateInterfaces() override;
  // The active command from the current character's interfaces.
  void ApplyInterfaceActiveCommand();
  // Forgets the object under the cursor and the item in use.
  void ResetInteraction();

  // What the developer console and the game-object observer change in the running game.
  // Makes the character current (the current one when none matches) and shows its scene, or the
  // given scene when it is valid.
  void SetCurrentCharacter(const TKesObjRef& character, bool transition, const TKesObjRef& scene = TKesObjRef());
  // The scene is shown (with the game's transition).
  void ChangeScene(const TKesObjRef& scene);
  // The current character is placed at the object and the object's scene is shown.
  void ChangeSceneToObject(const TKesObjRef& scene, const TKesObjRef& object);
  // The character is placed at the object through the shown scene (changing its scene when needed).
  void SetCharacterToObject(const TKesObjRef& character, const TKesObjRef& object);

  // ---- script handlers, hooks and tweens ----
  // Appended unless registered; false when it was.
  bool AddMainLoopHandler(const std::wstring& function);
  bool RemoveMainLoopHandler(const std::wstring& function);
  const std::vector<std::wstring>& GetMainLoopHandlers() const { return m_mainLoopHandlers; }
  void SetSceneMousePositionHook(const std::wstring& function) { m_scenePositionHook = function; }
  const std::wstring& GetSceneMousePositionHook() const { return m_scenePositionHook; }
  // A tween's first step counts from now, when it starts.
  void AddVariableTween(const Tween& tween, const std::string& variable);
  void AddObjectTween(const ObjectTween& tween) override;
  const TScriptTweens& GetTweens() const { return m_tweens; }

  // ---- the world's services; those of the texts, the view and the savegames follow with their files ----
  TKesObjRef GetCurrentSceneData() const override;
  TCursorControl* GetCursorControl() override { return TMasterControl::GetCursorControl(); }
  TSoundInterface* GetSoundInterface() const override { return TMasterControl::GetSoundInterface(); }
  bool IsVideoPlaying() const override { return TMasterControl::IsVideoPlaying(); }
  // The master control's video start, reached by one name from the world and the shell alike.
  bool PlayVideo(const std::filesystem::path& file, bool fullScreen, int soundKind) override {
    return TMasterControl::PlayVideo(WideFromPath(file), fullScreen, VideoSoundKindFromNumber(soundKind));
  }
  void RequestQuit() override { TMasterControl::RequestQuit(); }
  bool SavegameExists(int slot) const override;
  void RestartStandingAnimations() override;
  void ApplyScrollToPoint() override;
  void SetCharacterStanding(TManagedObject* character) override;
  void PlayCharacterComment(TManagedObject* character, const TKesObjRef& command) override;
  TPoint GetSceneScrollPosition() const override;
  int GetScreenWidth() const override { return m_screenWidth; }
  int GetScreenHeight() const override { return m_screenHeight; }
  uint32_t GetSceneLightColor(const TPoint& point) const override;
  void ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                int direction) override;
  void MoveCharacterToScene(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                            int direction) override;
  float GetSceneBrightness() const override;
  float GetSnoopAlpha() const override;
  void RefreshMousePosition() override;
  TManagedObject* FindItemPlaceholder(TManagedObject* item) override;
  TFontManager* GetFontManager() const override { return TMasterControl::GetFontManager(); }
  void CenterScrollOnCharacter() override;
  void ClearInteractionObjects() override;
  TPoint GetMousePosition() const override { return TMasterControl::GetMousePosition(); }
  void SetInterfaceItems(TGInterface* face, const TKesObjRef& character) override;

  // ---- running texts and the dialog box (GameControlTexts.cpp) ----
  // Texts are Texts objects; a speaker is a Characters object (empty: none). The font and position
  // place a text that has no speaker.
  // The current text: the speaker's first background text and the previous current text go first.
  void StartCurrentText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment) override;
  void StartCurrentTextAt(const TKesObjRef& text, const TKesObjRef& speaker, int alignment, const TKesObjRef& font,
                          const TPoint& position) override;
  void StopCurrentText();
  // Advances the current text to its next part (not while the cursor is hidden by the game, unless
  // the game always allows skipping).
  void SkipCurrentText() override;
  // A background text, unless the speaker already speaks one or the active current text.
  void StartBackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment, const TKesObjRef& font,
                           const TPoint& position) override;
  // Replaces the object's text; the object's run-time object shows it.
  void StartObjectText(const TKesObjRef& text, const TKesObjRef& object, int alignment, const TKesObjRef& font,
                       const TPoint& position) override;
  void StopObjectText(const TKesObjRef& object) override;
  // Stops the background text and the current text that show the text.
  void StopText(const TKesObjRef& text) override;
  void AttachObjectTexts() override;
  // Stops and deletes every running text.
  void ClearTexts();
  // Once per frame: background texts and the current text advance; an ended current text goes.
  void UpdateTexts();
  bool IsCurrentTextActive(const TKesObjRef& text) const override;
  bool IsCharacterSpeaking(const TKesObjRef& character) const override;
  bool HasNoTextOrDialog() const override;
  void PauseTexts() override;
  void ResumeTexts() override;
  void RestartTalkAnimations(const TKesObjRef& scene) override;
  THText* GetCurrentText() const { return m_currentText; }
  const std::vector<THText*>& GetBackgroundTexts() const { return m_backgroundTexts; }
  const std::vector<THText*>& GetObjectTexts() const { return m_objectTexts; }
  // Fills the dialog box for the dialog; false while another dialog runs (it keeps running).
  bool OpenDialog(const TKesObjRef& dialog);
  void EndDialog() override;
  TKesObjRef GetRunningDialog() const override;
  TDialogChoiceBox& GetDialogBox() { return m_dialogBox; }

  // ---- input: keys, controllers and the mouse (GameControlInput.cpp) ----
  // The first key action of the key code and event kind runs, unless a dialog or an active text
  // holds it back (actions that skip texts always run).
  void RunKeyAction(KeyEventType kind, const std::wstring& text, int keyCode, int modifiers);
  // Controller button b (0..14, SDL's order) has the key code 1000001 + b; any other -1.
  static int GetControllerKeyCode(int button);
  // "LEFTX", "LEFTY", "RIGHTX", "RIGHTY", "TRIGGERLEFT", "TRIGGERRIGHT" for the axes 0..5; else empty.
  static std::wstring GetControllerAxisName(int axis);
  // The shown interfaces that contained the last mouse position, in the shown order.
  const std::vector<TGInterface*>& GetInterfacesUnderCursor() const { return m_interfacesUnderCursor; }
  const TPoint& GetLastMousePosition() const { return m_lastMousePosition; }
  const TPoint& GetLastScenePosition() const { return m_lastScenePosition; }
  // The left stick (the game controllers' character-move axes): the current character walks a
  // short way in the stick's direction, or stops when the stick came back; not while a cut-scene runs.
  void WalkCurrentCharacterByStick();
  // Where one stick step leads: the direction (length 100) scaled by the walking speed and the
  // character's size, from the position.
  static TPoint StickWalkTarget(const TPoint& direction, const TPoint& position, int speed, float size);

  // ---- scene view, scrolling and interface layout (GameControlView.cpp) ----
  // One scroll pass (once per frame): a scroll to GameScrollToPoint, else the view follows the
  // scroll character. True when the view moved.
  bool UpdateScrolling();
  void UpdateScrollDirections(const TKesObjRef& character) override;
  // Places the shown interfaces around the scene view and sizes the view to the space left. The
  // interface is the one whose fields changed (null: none); justShown: it has just been shown.
  void LayoutInterfaces(bool justShown, TGInterface* face);
  void LayoutInterfaces() override { LayoutInterfaces(false, nullptr); }
  // Every character standing in the shown scene shows its standing animation again.
  void ResetCharacterAnimations();

  // ---- the devices (GameControlDevices.cpp) ----
  // The loading display takes the game's loading screen and the screen size.
  void SetupLoadingDisplay();
  // Loading progress (256) moves and paints the loading display; every other signal goes to the
  // master control.
  void OnSignal(const TSignal& signal, TSignal& reply) override;

  // ---- savegames (GameControlSave.cpp) ----
  // Slot n >= 0 is bookmark n, kSlotSelected the slot selected in the shown savegame menu scene
  // (created when saving; without one nothing happens). SaveGame is false when nothing was written.
  bool SaveGame(int slot) override;
  // Prepares the state and writes it into that savegame object's file (SaveGame's work).
  bool SaveGameTo(TMSavegame& savegame);
  // Loads the slot's savegame; false when it was refused or failed (the running game goes on).
  bool LoadGame(int slot) override;
  bool DeleteSavegame(int slot) override;
  // Loads a savegame into the running game (start-up calls it directly). The savegame is checked
  // first: a missing or damaged file is refused with an error logged and the running game (and
  // its shown scene) unchanged. A savegame of another game brings that game in (ReplaceGame)
  // before its state loads; when that game cannot be brought in, the running game goes on (or,
  // once its world is down, starts again), and when the state then fails, the game brought in
  // starts from its beginning. False when refused or failed, with an error logged.
  bool LoadFromSavegame(TMSavegame& savegame);
  // -s N at start-up: savegame N of the savegame menu, or bookmark N when there is no such
  // savegame but that bookmark. False when nothing was loaded (the caller starts the game).
  bool LoadSavegameAtStart(int number);
  // Writes the run-time state into the database, ready to be serialised.
  void PrepareSaveState();
  // The registered script handlers as GameRegisteredEventHandlers keeps them, and back.
  void StoreEventHandlers();
  void RestoreEventHandlers();
  static std::wstring BuildEventHandlerText(const std::vector<std::wstring>& mainLoop,
                                            const std::vector<MouseEventHandler>& mouse,
                                            const std::vector<std::wstring>& keys, const std::wstring& animationStarted,
                                            const std::wstring& animationStopped, const std::wstring& textStarted,
                                            const std::wstring& textStopped);
  // Rebuilds the running world from a database that a savegame was just loaded into.
  void RestoreAfterLoad();
  // The texts' part of a save and of a load: the current, background and object texts and the
  // dialog box store their state before a save, and are rebuilt from the loaded state after a
  // load (the texts shown before are gone). The owner of the running texts fills them.
  void SaveTextStates();
  void RestoreTextStates();
  bool ListSavegameNumbers(std::vector<int>& numbers) const override;
  TSavegameSlot* CreateSavegameSlot(int number, int width, int height) override;
  void DeleteCloudSavegame(const std::wstring& fileName) override;

 protected:
  // The cursor control shows its active form over a target (a dialog part while a dialog runs).
  void UpdateCursorForm();

  // Paints the scene views of the scene control.
  void PaintSceneBackground() override { m_scenes.Paint(); }
  // Takes the game's hold time (ms), from a GameHoldTime change, a game's load (the first game or
  // one that replaces it) or a savegame's load; where it goes is the owner's (the main loop's hold
  // time for the game control that start-up makes).
  virtual void TakeHoldTime(int) {}
  // Re-registers the observer of the game object after a game was replaced.
  virtual void RegisterGameObserver() {}
  // Stops observing the game object while a game is replaced (loading changes get no reaction).
  virtual void UnregisterGameObserver() {}
  // Deletes the world of the loaded game (everything but the database): running animations and
  // actions, characters, interfaces, tweens, handlers, scene action areas, the scene views' contents.
  void TearDownWorld();
  void UpdateWalkingSounds();
  void UpdateSceneCharacters();
  void UpdateCharacterMovement();
  // The dialog box takes the mouse while a dialog runs (GetRunningDialog).
  void UpdateDialogHover(const TPoint& position) { m_dialogBox.UpdateHover(position); }
  void SelectDialogPart(const TPoint&) { m_dialogBox.SelectDialogPart(); }
  void ScrollDialog(int code) { m_dialogBox.OnMouseWheel(code); }
  // The cursor control's registrations of the loaded game: every Cursors object, the buttons' cursors.
  void RegisterCursors();
  // The scene position of a screen point: the "sceneMousePosition" hook's answer, else the point.
  TPoint SceneMousePosition(const TPoint& position);
  bool IsCursorShown();
  // Whether the cursor stands in the master control's edge-scrolling zone.
  bool IsCursorInEdgeScrollZone() const;
  // After the game was initialised: the loading music stops and the active command's cursor shows.
  void FinishDevicesAfterInit();

  TGCharacter* m_scrollCharacter = nullptr;

 private:
  // The world's service calls that only forward to the game control's own operations.
  void GetCharacters(std::vector<TGCharacter*>& out) const override { out = m_characters; }
  void ResetInteractionState() override { ResetInteraction(); }
  void SetCurrentCharacter(const TKesObjRef& character, const TKesObjRef& scene) override {
    SetCurrentCharacter(character, false, scene);
  }
  void PaintWorldInterfaces() override { PaintInterfaces(); }
  void PaintWorldTexts() override { PaintTexts(); }
  void ChangeCurrentCharacter(const TKesObjRef& character, bool withTransition, const TKesObjRef& scene) override {
    SetCurrentCharacter(character, withTransition, scene);
  }
  void GetInterfaces(std::vector<TGInterface*>& out) const override { out = m_shownInterfaces; }
  void StartDialog(const TKesObjRef& dialog) override { OpenDialog(dialog); }
  void RelayoutInterface(bool visibleChanged, TGInterface* face) override { LayoutInterfaces(visibleChanged, face); }

  // The commands' view of the game control (sound, animations and tweens).
  class TCommandHost : public TPlayerCommandHost {
   public:
    explicit TCommandHost(TGameControl& owner) : m_owner(owner) {}
    TSoundInterface* GetSoundInterface() override { return m_owner.GetSoundInterface(); }
    TKesObjRef StartAnimationByUser(const TKesObjRef& animation, bool reverse) override;
    void StopAnimationByUser(const TKesObjRef& animation) override;
    void AddVariableTween(const Tween& tween, const std::string& name) override {
      m_owner.AddVariableTween(tween, name);
    }
    void AddObjectTween(const ObjectTween& tween) override { m_owner.AddObjectTween(tween); }

   private:
    TGameControl& m_owner;
  };

  void BuildKeyActionTable();
  void RunStartScripts();
  void StartScripting();
  void InstallServices();

  TSceneControl m_scenes;
  TScriptTweens m_tweens;
  int64_t m_lastTweenTime = 0;
  TGCharacter* m_currentCharacter = nullptr;
  std::vector<TGCharacter*> m_characters;  // owned
  TGCharacter* m_itemCharacter = nullptr;
  TPoint m_lastScenePosition{-1, -1};
  TPoint m_lastMousePosition{-1, -1};
  std::vector<TGInterface*> m_interfacesUnderCursor;  // not owned
  TTimer m_scrollTimer;  // since the previous scroll pass
  bool m_scrollTimerStarted = false;
  bool m_loadingDisplayShown = false;
  std::vector<KeyActionEntry> m_keyActions;
  std::vector<std::wstring> m_mainLoopHandlers;
  TConsole m_console;
  std::wstring m_scenePositionHook;
  std::filesystem::path m_gamePath;
  std::wstring m_preLoadProblem;
  bool m_suppress = false;
  int m_cachedSpriteCount = 0;  // the sprite cache's entry count seen by the previous frame
  LoadingScreenSettings m_loadingScreen;
  TTimer m_walkingSoundTimer;
  bool m_walkingSoundTimerStarted = false;
  bool m_scriptingStarted = false;  // this game control started the scripting and closes it
  TLuaWorldScripting m_scripting;
  TGameWorldDrawing m_drawing;
  // The model and skeleton caches behind the animation player, installed while this control lives.
  TGameAnimationModels m_animationModels;
  TCommandHost m_commandHost{*this};
  TActionParts m_actionParts;
  // Running texts (owned) and the dialog box; the dialog box draws on the unscrolled screen.
  THText* m_currentText = nullptr;
  std::vector<THText*> m_backgroundTexts;
  std::vector<THText*> m_objectTexts;
  TDialogChoiceBox m_dialogBox;
  TPaintControl m_screenView;
};

TGameControl* GetGameControl();

// The balance of a walking sound: the character's x in the view (limited to 0..view width) gives
// -100 at the left edge, 0 in the middle and 100 at the right edge.
int WalkingSoundBalance(int x, int scrollX, int viewWidth);
// Its volume: the character's size in percent, limited to 0..100.
int WalkingSoundVolume(float characterSize);

// A headless game world for the world tests: a game database built in code, fakes of the game
// control (with its interaction state, scene control and cursor control), a recording renderer
// (the world's drawing seam), a recording sound interface, a recording scripting engine and
// action-part handler, the settable clock behind TTimer and the seeded random source. The
// harness installs itself as the world's services and clears the running animations (and their
// handler names) and the running actions when it goes; Frame runs the running animations, then
// the running actions. A test that draws pictures adds a TRecordingRenderer, a renderer without a
// window.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "kstables/KestruneGame.h"
#include "mmedialib/SilentSound.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/ObjectTween.h"
#include "ruvarero/world/ManagedObject.h"
#include "ruvarero/world/WorldServices.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/TestClock.h"

// The sound system as the world sees it: records every request and the sounds started; files in
// `playing` play; the rest answers as a sound system with nothing loaded.
class TRecordingSound : public TSilentSound {
 public:
  void OnSignal(const TSignal& request, TSignal& reply) override;
  void StopAll() override { playing.clear(); }
  // Records "file volume balance type".
  int Play(const std::wstring& file, int volume, int balance, bool, bool, bool, int type, int) override {
    played.push_back(file + L" " + std::to_wstring(volume) + L" " + std::to_wstring(balance) + L" " +
                     std::to_wstring(type));
    return playId;
  }
  void StopSoundByFile(const std::wstring& file) override { playing.erase(file); }
  bool IsSoundPlayingByFile(const std::wstring& file) override { return playing.count(file) != 0; }
  int GetSoundOffset(int) override { return 0; }
  int GetSoundDuration(int) override { return 0; }
  // Records "file volume balance type loop offset".
  bool SetSoundPropertiesByFile(const std::wstring& file, int volume, int balance, int type, bool loop,
                                int offset) override {
    properties.push_back(file + L" " + std::to_wstring(volume) + L" " + std::to_wstring(balance) + L" " +
                         std::to_wstring(type) + L" " + std::to_wstring(loop) + L" " + std::to_wstring(offset));
    return true;
  }
  void KeepSound(const std::wstring& file) override { kept.push_back(file); }
  // The id that Play answers (-1: as a sound system that refuses).
  int playId = -1;
  std::vector<std::wstring> properties;
  std::vector<std::wstring> kept;
  std::set<std::wstring> playing;
  std::vector<TSignal> requests;
  std::vector<std::wstring> played;
  // Answers the speech-volume question when set (0..100), so that running texts start speech.
  int speechVolume = -1;
};

// The world's drawing seam, recording every call as one line ("picture 0.50 ffffffff").
class TRecordingDrawing : public TWorldDrawing {
 public:
  void DrawPicture(TPictureIO* picture, float alpha, uint32_t tint) override;
  void ReleasePicture(TPictureIO* picture) override;
  // What the world asks of the renderer goes to the test's renderer (GetGraphicsInterface()) as
  // the game's drawing service sends it; without one nothing is drawn or changed.
  bool IsSceneMatrixOn() const override;
  void SetSceneMatrixOn(bool on) override;
  bool BeginFrame() override;
  void DrawParticleSystem(TParticleSystem& system) override;
  void FillRect(const TRect& rect, uint32_t colour, float alpha) override;
  TPictureIO* GetScreenPicture() override;
  void ReleaseScreenPicture() override;
  TMemoryBlock* GetTextureMemoryBlock() override;
  TMemoryBlock* GetLightMapBlock() override;
  void AddPictureRequests(const std::vector<TPictureIO*>& pictures) override;
  void RemovePictureRequests(const std::vector<TPictureIO*>& pictures) override;
  void RemoveCachedSprite(const std::wstring& key) override;

  std::vector<std::string> calls;
};

// A renderer without a window: an uploaded sprite only takes its size (4 bytes per pixel), and
// every sprite draw and filled rectangle is recorded. Installs itself as the program's graphics
// interface while it lives (one picture worker, small memory blocks).
class TRecordingRenderer : public TNullRenderer {
 public:
  struct SpriteDraw {
    TRectF dest;
    float alpha = 0.0f;
    bool mirrored = false;
    uint32_t colour = 0;
    int passIndex = 0;
    float rotation = 0.0f;
    int pivot[2] = {0, 0};
    float scale = 0.0f;
    bool applyWorld = false;
    bool sceneDrawing = false;  // the scene-matrix switch at the draw: the world transform applies with applyWorld
  };
  TRecordingRenderer();
  ~TRecordingRenderer() override;

  void FillRect(const TRect& rect, uint32_t colour, float alpha) override { fills.push_back(rect); }
  bool UploadSprite(TTextureSprite*& out, const uint8_t* pixels, int width, int height, int bytesPerPixel, int pitch,
                    bool untrimmed) override;
  void DrawSprite(const TTextureSprite* sprite, const TRect& source, const TRectF& dest, float alpha, bool mirrored,
                  const uint32_t* colour, int passIndex, float rotation, const int* pivot, float scale,
                  bool applyWorldTransform) override;
  void DrawSpriteLightmapped(const TTextureSprite*, const TRect&, const TRectF& dest, float alpha, bool mirrored,
                             const TTextureSprite*, const void*) override;

  std::vector<SpriteDraw> draws;
  std::vector<TRect> fills;
  int uploads = 0;
};

class TRecordingScripting : public TWorldScripting {
 public:
  struct Run {
    std::string text;
    std::string chunkName;
    TKesObjRef activeAction;
  };
  void RunScript(const std::string& text, const std::string& chunkName, const TKesObjRef& activeAction) override {
    runs.push_back({text, chunkName, activeAction});
  }
  // Records "function(object name)"; `onCall` may act as the Lua function would.
  void CallFunctionWithObject(const std::string& function, const TKesObjRef& object) override {
    calls.push_back(function + "(" + std::string(object.GetName().View()) + ")");
    if (onCall) onCall(function, object);
  }
  std::vector<Run> runs;
  std::vector<std::string> calls;
  std::function<void(const std::string&, const TKesObjRef&)> onCall;
  // The typed hook call: answered by `intHook` when set (its result, or false for a failing call).
  bool CallIntFunction(const std::string& function, const TKesObjRef& object, int first, int second,
                       int& result) override {
    calls.push_back(function + "(" + std::string(object.GetName().View()) + ", " + std::to_string(first) + ", " +
                    std::to_string(second) + ")");
    return intHook ? intHook(first, second, result) : false;
  }
  std::function<bool(int, int, int&)> intHook;
  // The graphics module's matrices by name; only one of exactly nine numbers is answered.
  bool GetMatrix(const std::string& name, float out[9]) override {
    auto it = matrices.find(name);
    if (it == matrices.end() || it->second.size() != 9) return false;
    for (size_t i = 0; i < 9; ++i) out[i] = it->second[i];
    return true;
  }
  std::map<std::string, std::vector<float>> matrices;
  // The string hook call: answered by `stringHook` when set.
  bool CallStringFunction(const std::string& function, const TPoint& point, std::wstring& result) override {
    calls.push_back(function + "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")");
    return stringHook ? stringHook(point, result) : false;
  }
  std::function<bool(const TPoint&, std::wstring&)> stringHook;
  // The bool hook call: answered by `boolHook` when set.
  bool CallBoolFunction(const std::string& function, const TKesObjRef& object, bool& result) override {
    calls.push_back(function + "(" + std::string(object.GetName().View()) + ")");
    return boolHook ? boolHook(object, result) : false;
  }
  std::function<bool(const TKesObjRef&, bool&)> boolHook;
};

// The action-part seam: records the commands it is given; `handler` may answer them.
class TRecordingActionParts : public TWorldActionParts {
 public:
  using THandler = std::function<void(THAction&, const TKesObjRef&, int, bool, TActionPartOutcome&)>;
  void ExecutePart(THAction& action, const TKesObjRef& part, int command, bool skipMode, CutsceneSkipResult* result,
                   TActionPartOutcome& outcome) override;
  void HideSkippedAnimation(const TKesObjRef& animation) override { hiddenAnimations.push_back(animation); }
  std::vector<int> commands;
  std::vector<bool> skipModes;
  std::vector<TKesObjRef> hiddenAnimations;
  THandler handler;
};

// The game control with its services, interaction state, scene control and cursor control: state
// that the test sets, and a record of what the world asked. The calls that no world test looks at
// answer as a game control with nothing of that kind (no interface, no light, no stored scroll
// point) and are not recorded.
class TFakeGameControl : public TWorldGameControl,
                         public TWorldCharacters,
                         public TWorldTexts,
                         public TWorldInterfaces,
                         public TWorldSceneView,
                         public TWorldInput,
                         public TWorldSavegames,
                         public TWorldMedia,
                         public TWorldInteraction,
                         public TWorldSceneControl,
                         public TWorldCursorControl {
 public:
  explicit TFakeGameControl(TKestrune& database) : m_database(database) {}

  TKestrune* GetKestrune() const override { return &m_database; }
  TKesObjRef GetCurrentSceneData() const override { return currentScene; }
  TManagedObject* GetCurrentCharacter() const override { return currentCharacter; }
  const TKesObjRef& GetCurrentCharacterData() const override { return currentCharacterData; }
  TWorldInteraction* GetInteractionState() override { return this; }
  TWorldSceneControl* GetSceneControl() override { return this; }
  TWorldCursorControl* GetCursorControl() override { return this; }
  TSoundInterface* GetSoundInterface() const override { return sound; }
  bool IsVideoPlaying() const override { return videoPlaying; }
  void RequestQuit() override { ++quitRequests; }
  bool SavegameExists(int slot) const override { return savegames.count(slot) != 0; }
  void StopText(const TKesObjRef& text) override { stoppedTexts.push_back(text); }
  void AddObjectTween(const ObjectTween& tween) override { objectTweens.push_back(tween); }
  void RestartStandingAnimations() override { calls.push_back("RestartStandingAnimations"); }
  void ApplyScrollToPoint() override { calls.push_back("ApplyScrollToPoint"); }
  void ResetInteractionState() override { calls.push_back("ResetInteractionState"); }
  void SetCurrentCharacter(const TKesObjRef& character, const TKesObjRef& scene) override;
  void SetCharacterStanding(TManagedObject* character) override { standing.push_back(character); }
  void PlayCharacterComment(TManagedObject* character, const TKesObjRef& command) override {
    comments.push_back(command);
  }
  // What the run-time characters ask: `characters` are found by their data object.
  TManagedObject* FindCharacter(const TKesObjRef& character) const override;
  bool IsCharacterSpeaking(const TKesObjRef& character) const override {
    for (const TKesObjRef& c : speaking)
      if (c == character) return true;
    return false;
  }
  bool HasNoTextOrDialog() const override { return noTextOrDialog; }
  bool IsLoadingSavegame() const override { return loadingSavegame; }
  TPoint GetSceneScrollPosition() const override { return scrollPosition; }
  int GetScreenWidth() const override { return screenWidth; }
  void UpdateScrollDirections(const TKesObjRef& character) override { calls.push_back("UpdateScrollDirections"); }
  void PaintWorldInterfaces() override { calls.push_back("PaintInterfaces"); }
  void PaintWorldTexts() override { calls.push_back("PaintTexts"); }
  void ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                int direction) override {
    sceneMoves.push_back({"change", scene, position, direction});
  }
  void MoveCharacterToScene(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                            int direction) override {
    sceneMoves.push_back({"move", scene, position, direction});
  }
  void StartCurrentText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment) override {
    startedTexts.push_back(text);
  }
  float GetSceneBrightness() const override { return brightness; }
  void RefreshMousePosition() override { calls.push_back("RefreshMousePosition"); }
  TManagedObject* FindItemPlaceholder(TManagedObject* item) override { return placeholder; }
  void GetCharacters(std::vector<TGCharacter*>& out) const override { out = gameCharacters; }
  TKesObjRef GetRunningDialog() const override { return runningDialog; }
  void StartDialog(const TKesObjRef& dialog) override { calls.push_back("StartDialog " + std::string(dialog.GetName().View())); }
  void EndDialog() override { calls.push_back("EndDialog"); }
  void PauseTexts() override { calls.push_back("PauseTexts"); }
  void ResumeTexts() override { calls.push_back("ResumeTexts"); }
  bool ListSavegameNumbers(std::vector<int>& numbers) const override {
    numbers = savegameNumbers;
    return true;
  }
  TSavegameSlot* CreateSavegameSlot(int number, int width, int height) override {
    return createSlot ? createSlot(number, width, height) : nullptr;
  }
  bool IsLeftSceneMenu() const override { return leftSceneMenu; }
  TGScene* GetCurrentScene() const override { return shownScene; }
  TPoint GetMousePosition() const override { return mousePosition; }
  TFontManager* GetFontManager() const override { return fonts; }
  int GetScreenHeight() const override { return screenHeight; }
  // Not looked at by the world tests.
  TManagedObject* FindManagedObject(const TKesObjRef& object) const override { return nullptr; }
  void ClearInteractionObjects() override {}
  void RestartTalkAnimations(const TKesObjRef& scene) override {}
  void AttachObjectTexts() override {}
  TGInterface* FindInterface(const TKesObjRef& face) const override { return nullptr; }
  void UpdateInterfaces() override {}
  void LayoutInterfaces() override {}
  void RelayoutInterface(bool visibleChanged, TGInterface* face) override {}
  void SetInterfaceItems(TGInterface* face, const TKesObjRef& character) override {}
  uint32_t GetSceneLightColor(const TPoint& point) const override { return 0xFFFFFFFFu; }
  float GetSnoopAlpha() const override { return 0.0f; }
  void CenterScrollOnCharacter() override {}
  void DeleteCloudSavegame(const std::wstring& fileName) override {}
  std::wstring GetActionText() override { return std::wstring(); }
  void RememberPlayableScroll() override {}
  TPoint GetPlayableScroll() const override { return TPoint{-1, -1}; }
  TPoint GetStoredPoint() const override { return TPoint{-1, -1}; }
  void SetStoredPoint(const TPoint& point) override {}
  void SetLastPlayableScene(const TKesObjRef& scene) override {}

  // TWorldInteraction
  TKesObjRef GetCurrentObject() const override { return currentObject; }
  void DropUsedItem(bool force) override { calls.push_back("DropUsedItem"); }
  void StoreDestinationEvent(int clickType) override { destinationEvents.push_back(clickType); }
  void ForgetObject(const TKesObjRef& object) override { forgotten.push_back(object); }
  void OnCharacterArrived(TManagedObject* character, const TKesObjRef& target) override { arrivals.push_back(target); }
  void ExecuteDestinationEvent(TManagedObject* object) override { destinationExecutions.push_back(object); }
  // TWorldSceneControl
  void ClearStoredPoint() override { calls.push_back("ClearStoredPoint"); }
  // TWorldCursorControl
  void SelectCursor(const TKesObjRef& cursorOrCommand, bool byCursorIndex) override {
    calls.push_back("SelectCursor");
    cursorSelections.push_back(NameOf(cursorOrCommand) + " " + std::to_string(byCursorIndex));
  }
  void SetItemCursor(const TKesObjRef& item) override { calls.push_back("SetItemCursor"); }
  void RemoveItemCursor() override { calls.push_back("RemoveItemCursor"); }
  void SetCursorVisible(bool visible) override { calls.push_back(visible ? "ShowCursor" : "HideCursor"); }

  // What the action parts ask, recorded in `calls` as "Operation arguments" with object names.
  static std::string NameOf(const TKesObjRef& object) { return std::string(object.GetName().View()); }
  bool IsFading() const override { return fading; }
  void ChangeScene(const TKesObjRef& scene, bool withTransition) override {
    calls.push_back("ChangeScene " + NameOf(scene) + " " + std::to_string(withTransition));
  }
  void ChangeSceneToObject(const TKesObjRef& character, const TKesObjRef& object, bool withTransition,
                           int direction) override {
    calls.push_back("ChangeSceneToObject " + NameOf(character) + " " + NameOf(object) + " " +
                    std::to_string(withTransition) + " " + std::to_string(direction));
  }
  void ChangeCurrentCharacter(const TKesObjRef& character, bool withTransition, const TKesObjRef& scene) override {
    calls.push_back("ChangeCurrentCharacter " + NameOf(character) + " " + std::to_string(withTransition));
  }
  void StartCurrentTextAt(const TKesObjRef& text, const TKesObjRef& speaker, int alignment, const TKesObjRef& owner,
                          const TPoint& position) override {
    calls.push_back("StartCurrentText " + NameOf(text) + " " + NameOf(speaker) + " " + std::to_string(alignment) + " " +
                    NameOf(owner) + " " + std::to_string(position.x) + "," + std::to_string(position.y));
    activeText = text;
  }
  void StartBackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment, const TKesObjRef& owner,
                           const TPoint& position) override {
    calls.push_back("StartBackgroundText " + NameOf(text) + " " + NameOf(speaker) + " " + std::to_string(alignment) +
                    " " + NameOf(owner) + " " + std::to_string(position.x) + "," + std::to_string(position.y));
  }
  bool IsCurrentTextActive(const TKesObjRef& text) const override {
    return activeText.GetObject() != nullptr && activeText == text;
  }
  void StartObjectText(const TKesObjRef& text, const TKesObjRef& object, int alignment, const TKesObjRef& font,
                       const TPoint& position) override {
    calls.push_back("StartObjectText " + NameOf(text) + " " + NameOf(object) + " " + std::to_string(alignment) + " " +
                    NameOf(font) + " " + std::to_string(position.x) + "," + std::to_string(position.y));
  }
  void StopObjectText(const TKesObjRef& object) override { calls.push_back("StopObjectText " + NameOf(object)); }
  void SkipCurrentText() override { calls.push_back("SkipCurrentText"); }
  void GetInterfaces(std::vector<TGInterface*>& out) const override { out = shownInterfaces; }
  bool PlayVideo(const std::filesystem::path& file, bool fullScreen, int soundKind) override {
    calls.push_back("PlayVideo " + file.string() + " " + std::to_string(fullScreen) + " " + std::to_string(soundKind));
    return servicesAvailable;
  }
  bool LoadGame(int slot) override {
    calls.push_back("LoadGame " + std::to_string(slot));
    return servicesAvailable;
  }
  bool SaveGame(int slot) override {
    calls.push_back("SaveGame " + std::to_string(slot));
    if (onSave) onSave(slot);
    return servicesAvailable;
  }
  bool DeleteSavegame(int slot) override {
    calls.push_back("DeleteSavegame " + std::to_string(slot));
    return servicesAvailable;
  }
  void SetUsedItem(const TKesObjRef& item, bool picked) override {
    calls.push_back("SetUsedItem " + NameOf(item) + " " + std::to_string(picked));
  }
  void ClearUsedItemIfEqual(const TKesObjRef& item) override { calls.push_back("ClearUsedItemIfEqual " + NameOf(item)); }
  void SaveCurrentObject() override { calls.push_back("SaveCurrentObject"); }
  void RestoreSavedObject() override { calls.push_back("RestoreSavedObject"); }

  TKesObjRef currentScene;
  TManagedObject* currentCharacter = nullptr;
  TKesObjRef currentCharacterData;
  TKesObjRef currentObject;
  TSoundInterface* sound = nullptr;
  bool videoPlaying = false;
  int quitRequests = 0;
  std::set<int> savegames;
  std::vector<TKesObjRef> stoppedTexts;
  std::vector<ObjectTween> objectTweens;
  std::vector<TManagedObject*> standing;
  std::vector<TKesObjRef> comments;
  std::vector<int> destinationEvents;
  std::vector<TKesObjRef> forgotten;
  std::vector<std::string> calls;
  // Characters.
  struct SceneMove {
    std::string kind;
    TKesObjRef scene;
    TPoint position;
    int direction = -1;
  };
  std::vector<TManagedObject*> characters;
  std::vector<TKesObjRef> speaking;
  bool noTextOrDialog = true;
  bool loadingSavegame = false;
  TPoint scrollPosition;
  int screenWidth = 640;
  std::vector<SceneMove> sceneMoves;
  std::vector<TKesObjRef> startedTexts;
  std::vector<TKesObjRef> arrivals;
  std::vector<TManagedObject*> destinationExecutions;
  // Scene objects and items.
  float brightness = 1.0f;
  TManagedObject* placeholder = nullptr;
  // Scenes.
  std::vector<TGCharacter*> gameCharacters;
  TKesObjRef runningDialog;
  std::vector<int> savegameNumbers;
  std::function<TSavegameSlot*(int, int, int)> createSlot;
  bool leftSceneMenu = false;
  // Interaction state.
  TGScene* shownScene = nullptr;
  TPoint mousePosition;
  // Action parts: a running scene transition, the active current text, the shown interfaces,
  // whether the cut-scene player and the savegames answer, and a look at each save.
  bool fading = false;
  TKesObjRef activeText;
  std::vector<TGInterface*> shownInterfaces;
  bool servicesAvailable = true;
  std::function<void(int)> onSave;
  std::vector<std::string> cursorSelections;  // "name byCursorIndex"
  // Texts and dialogs.
  TFontManager* fonts = nullptr;
  int screenHeight = 480;

 private:
  TKestrune& m_database;
};

// One part of an action as the tests write it.
struct TPartSpec {
  int command = 0;
  int intValue = 0;
  int altInt = 0;
  TKesObjRef link;
  TKesObjRef altLink;
  int altInt2 = 0;
  std::string text;
  std::string path;
};

class TWorldHarness {
 public:
  explicit TWorldHarness(uint64_t seed = 1);
  ~TWorldHarness();
  TWorldHarness(const TWorldHarness&) = delete;
  TWorldHarness& operator=(const TWorldHarness&) = delete;

  // One frame: the clock moves on, then the running animations step, then the running actions
  // run and the finished ones go (the game control's order).
  void Frame(int64_t ms = 16);

  // Database objects made in code.
  TKesObjRef Game() { return database.GetGameObject(); }
  TKesObjRef Scene(const char* name, bool menu = false);
  TKesObjRef Character(const char* name);
  TKesObjRef Value(const char* name, int value);
  TKesObjRef Condition(const char* name, bool value);
  TKesObjRef Object(const TKesObjRef& scene, const char* name);
  TKesObjRef Item(const char* name);
  // An interface with its standard command and further command buttons (ButtonType 3).
  TKesObjRef Interface(const char* name);
  TKesObjRef CommandButton(const TKesObjRef& face, const char* name, bool standard = false);
  // An action of the game (GameActions) or of an owner's actions field, with its parts in order.
  TKesObjRef Action(const char* name, std::initializer_list<TPartSpec> parts, int executionType = 5);
  TKesObjRef OwnedAction(const TKesObjRef& owner, TFieldId field, const char* name, int executionType,
                         std::initializer_list<TPartSpec> parts = {});
  void AddPart(const TKesObjRef& action, const TPartSpec& spec);
  // An animation in an owner's animation field (ObjectAnimations, ButtonAnimations, an outfit's
  // lists, a cursor's animation link) with `frames` sprites named "name_1.png" ... at (0, 0).
  TKesObjRef Animation(const TKesObjRef& owner, TFieldId field, const char* name, int frames, int pause = 100,
                       int loops = 1);

  TTestClock clock;
  TKestruneGame database;
  TFakeGameControl control{database};
  TRecordingSound sound;
  TRecordingDrawing drawing;
  TRecordingScripting scripting;
  TRecordingActionParts actionParts;
};

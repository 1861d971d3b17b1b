// The interfaces through which the game world calls upward: the game control, its scene control,
// cursor control and interaction state, the scripting engine, the drawing of the managed objects'
// pictures with the renderer's services, and the action parts that change scenes, characters,
// texts and sounds. The world owns these interfaces; the game control and the services it owns implement
// them, and tests install fakes (tests/support/WorldHarness.h). Every interface is abstract, so
// an implementation that misses a call does not compile. Every service pointer may be null: the
// world then does without that service, and each caller says what it does instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "datastruct/KesObjRef.h"

class TKestrune;
class TManagedObject;
class TPictureIO;
class TSoundInterface;
class TGInterface;
class TGCharacter;
class TSavegameSlot;
class TFontManager;
class TGScene;
class THAction;
struct ObjectTween;
struct CutsceneSkipResult;

// What the world asks of the interaction state: the used item, the object under the cursor and
// the recorded destination interaction.
class TWorldInteraction {
 public:
  virtual ~TWorldInteraction() = default;
  // The data object under the cursor (GameCurrentObject); empty when none.
  virtual TKesObjRef GetCurrentObject() const = 0;
  // Drops the used item (true: also when it was dragged).
  virtual void DropUsedItem(bool force) = 0;
  // Records the destination interaction for the click type (GameDestination* fields).
  virtual void StoreDestinationEvent(int clickType) = 0;
  // Clears GameCurrentObject or GameSavedObject when they refer to the object.
  virtual void ForgetObject(const TKesObjRef& object) = 0;
  // A walking character reached the object (or the character) it was sent to: the recorded
  // destination interaction goes to that object.
  virtual void OnCharacterArrived(TManagedObject* character, const TKesObjRef& target) = 0;
  // Sends the recorded destination interaction to the object (nothing for null).
  virtual void ExecuteDestinationEvent(TManagedObject* object) = 0;
  // The action text that interfaces draw ("Look at door").
  virtual std::wstring GetActionText() = 0;
  // What the item and object action parts ask.
  // The item becomes the used item (picked: dragged rather than selected).
  virtual void SetUsedItem(const TKesObjRef& item, bool picked) = 0;
  // Drops the used item when it is this item.
  virtual void ClearUsedItemIfEqual(const TKesObjRef& item) = 0;
  // Remembers the object under the cursor (GameSavedObject), and makes it current again.
  virtual void SaveCurrentObject() = 0;
  virtual void RestoreSavedObject() = 0;
};

// What the world asks of the scene control.
class TWorldSceneControl {
 public:
  virtual ~TWorldSceneControl() = default;
  // The stored scroll point to restore becomes (-1, -1).
  virtual void ClearStoredPoint() = 0;
  // What a scene asks on its enter.
  // The scene object being left is a menu scene.
  virtual bool IsLeftSceneMenu() const = 0;
  // Stores the left scene's scroll position as the remembered playable scroll position.
  virtual void RememberPlayableScroll() = 0;
  virtual TPoint GetPlayableScroll() const = 0;
  // The scroll point to restore ((-1, -1) none) and its setter.
  virtual TPoint GetStoredPoint() const = 0;
  virtual void SetStoredPoint(const TPoint& point) = 0;
  virtual void SetLastPlayableScene(const TKesObjRef& scene) = 0;
  // What the scene-change action parts ask.
  // A transition from one scene to another is running.
  virtual bool IsFading() const = 0;
  // Shows the scene through the scene switch, with the game's scene transition or at once.
  virtual void ChangeScene(const TKesObjRef& scene, bool withTransition) = 0;
  // Shows the scene that owns the object with the character (empty: GameCurrentCharacter) placed
  // at it, facing the direction (-1: the object's ObjectDirection).
  virtual void ChangeSceneToObject(const TKesObjRef& character, const TKesObjRef& object, bool withTransition,
                                   int direction) = 0;
};

// What the world asks of the cursor control.
class TWorldCursorControl {
 public:
  virtual ~TWorldCursorControl() = default;
  // Shows the cursor of a Cursors object, or the one of a command button; an object of neither
  // table (an empty one) is looked up as a cursor when byCursorIndex, else as a command button.
  virtual void SelectCursor(const TKesObjRef& cursorOrCommand, bool byCursorIndex) = 0;
  virtual void SetItemCursor(const TKesObjRef& item) = 0;
  virtual void RemoveItemCursor() = 0;
  // Shows or hides the cursor (scene changes hide it; texts and GameHideCursor decide).
  virtual void SetCursorVisible(bool visible) = 0;
};

// What the world asks of the game control itself: the database, the shown scene, the current
// character, the objects of the running world, and the interaction state, scene control and
// cursor control it owns (each may be null).
class TWorldGameControl {
 public:
  virtual ~TWorldGameControl() = default;
  virtual TKestrune* GetKestrune() const = 0;
  // The data object of the shown scene; empty when no scene is shown.
  virtual TKesObjRef GetCurrentSceneData() const = 0;
  // The shown scene object; null when none.
  virtual TGScene* GetCurrentScene() const = 0;
  // The current, player-controlled character: its run-time object (null when it has none or is not
  // on the shown scene) and its data object.
  virtual TManagedObject* GetCurrentCharacter() const = 0;
  virtual const TKesObjRef& GetCurrentCharacterData() const = 0;
  // The managed object of a data object: a scene object, a character, a button or an item; null
  // when none.
  virtual TManagedObject* FindManagedObject(const TKesObjRef& object) const = 0;
  virtual TWorldInteraction* GetInteractionState() = 0;
  virtual TWorldSceneControl* GetSceneControl() = 0;
  virtual TWorldCursorControl* GetCursorControl() = 0;
  // Forgets the object under the cursor and the item in use (the cut-scene skip).
  virtual void ResetInteractionState() = 0;
  // Clears the current object, the used item and the saved object of the interaction state.
  virtual void ClearInteractionObjects() = 0;
  // Keeps a copy of the record and steps it every frame.
  virtual void AddObjectTween(const ObjectTween& tween) = 0;
  // The font manager of the master control; null when there is none.
  virtual TFontManager* GetFontManager() const = 0;
  // The main loop shuts down after the current pass.
  virtual void RequestQuit() = 0;
};

// What the world asks of the run-time characters the game control owns.
class TWorldCharacters {
 public:
  virtual ~TWorldCharacters() = default;
  // The run-time character of a Characters object; null when it has none.
  virtual TManagedObject* FindCharacter(const TKesObjRef& character) const = 0;
  // Every run-time character of the game, in the game's order.
  virtual void GetCharacters(std::vector<TGCharacter*>& out) const = 0;
  // The character becomes current and the scene is shown (the cut-scene skip, without a transition).
  virtual void SetCurrentCharacter(const TKesObjRef& character, const TKesObjRef& scene) = 0;
  // The same through the scene switch, with the game's scene transition or at once; an empty
  // scene means the character's CharacterScene.
  virtual void ChangeCurrentCharacter(const TKesObjRef& character, bool withTransition, const TKesObjRef& scene) = 0;
  // Shows the scene with the (current) character placed there.
  virtual void ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                        int direction) = 0;
  // Moves another character to a scene (the shown scene's MoveCharacterToScene).
  virtual void MoveCharacterToScene(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                    int direction) = 0;
  // What a managed object asks of the acting character: stop walking (standing state), and
  // speak the comment for a command.
  virtual void SetCharacterStanding(TManagedObject* character) = 0;
  virtual void PlayCharacterComment(TManagedObject* character, const TKesObjRef& command) = 0;
  // The cut-scene skip: every character on the shown scene restarts its standing animation.
  virtual void RestartStandingAnimations() = 0;
};

// What the world asks of the running texts and the dialog box.
class TWorldTexts {
 public:
  virtual ~TWorldTexts() = default;
  // Shows a text as the current text spoken by the character.
  virtual void StartCurrentText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment) = 0;
  // Shows a text as the current text (GameCurrentText) with its speaker (may be empty), alignment,
  // owner object (may be empty) and position; drops the speaker's background texts and the
  // previous current text.
  virtual void StartCurrentTextAt(const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                                  const TKesObjRef& owner, const TPoint& position) = 0;
  // Adds a background text unless the speaker already speaks.
  virtual void StartBackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                                   const TKesObjRef& owner, const TPoint& position) = 0;
  // Replaces or removes the text that an object owns.
  virtual void StartObjectText(const TKesObjRef& text, const TKesObjRef& object, int alignment,
                               const TKesObjRef& font, const TPoint& position) = 0;
  virtual void StopObjectText(const TKesObjRef& object) = 0;
  // Stops and deletes the background text of a text object; ends it when it is the current text.
  virtual void StopText(const TKesObjRef& text) = 0;
  // Advances or skips the current text when allowed.
  virtual void SkipCurrentText() = 0;
  // The current text exists, is this text object and is active.
  virtual bool IsCurrentTextActive(const TKesObjRef& text) const = 0;
  // The active current text or a background text belongs to the character.
  virtual bool IsCharacterSpeaking(const TKesObjRef& character) const = 0;
  // No active current text is shown and no dialog runs.
  virtual bool HasNoTextOrDialog() const = 0;
  virtual void PauseTexts() = 0;
  virtual void ResumeTexts() = 0;
  // Running texts whose idle or standing speaker stands on the scene restart its talk animation.
  virtual void RestartTalkAnimations(const TKesObjRef& scene) = 0;
  // Attaches the texts owned by objects to the shown scene's new objects.
  virtual void AttachObjectTexts() = 0;
  // The running texts as a layer above the scene in a frame painted for a scene transition.
  virtual void PaintWorldTexts() = 0;
  // The dialog that the dialog box runs (empty when none), starting one and ending it.
  virtual TKesObjRef GetRunningDialog() const = 0;
  virtual void StartDialog(const TKesObjRef& dialog) = 0;
  virtual void EndDialog() = 0;
};

// What the world asks of the interfaces the game control shows.
class TWorldInterfaces {
 public:
  virtual ~TWorldInterfaces() = default;
  // The run-time interface of an Interfaces object; null when none.
  virtual TGInterface* FindInterface(const TKesObjRef& face) const = 0;
  // The shown interfaces, in their order.
  virtual void GetInterfaces(std::vector<TGInterface*>& out) const = 0;
  // The shown interfaces become the current character's.
  virtual void UpdateInterfaces() = 0;
  virtual void LayoutInterfaces() = 0;
  // Lays the interfaces out again after a field of this one changed (visibleChanged: InterfaceVisible).
  virtual void RelayoutInterface(bool visibleChanged, TGInterface* face) = 0;
  // The items an interface shows: the character's.
  virtual void SetInterfaceItems(TGInterface* face, const TKesObjRef& character) = 0;
  // The first placeholder of the shown interfaces, in their order, that shows the item; null when none.
  virtual TManagedObject* FindItemPlaceholder(TManagedObject* item) = 0;
  // The shown interfaces as a layer above the scene in a frame painted for a scene transition.
  virtual void PaintWorldInterfaces() = 0;
};

// What the world asks of the scene view: scrolling, the screen and the shown scene's light.
class TWorldSceneView {
 public:
  virtual ~TWorldSceneView() = default;
  // The shown scene's scroll position and the game's screen size in pixels.
  virtual TPoint GetSceneScrollPosition() const = 0;
  virtual int GetScreenWidth() const = 0;
  virtual int GetScreenHeight() const = 0;
  // The light colour of the shown scene at a point (the character's tint when its top byte is set).
  virtual uint32_t GetSceneLightColor(const TPoint& point) const = 0;
  // The shown scene's brightness (1.0 full) and the hint animations' alpha of its hint fade.
  virtual float GetSceneBrightness() const = 0;
  virtual float GetSnoopAlpha() const = 0;
  // Sets the game's scroll directions when the scroll character nears the edges of the view.
  virtual void UpdateScrollDirections(const TKesObjRef& character) = 0;
  virtual void CenterScrollOnCharacter() = 0;
  // The view scrolls to GameScrollToPoint (the cut-scene skip).
  virtual void ApplyScrollToPoint() = 0;
};

// What the world asks of the mouse input.
class TWorldInput {
 public:
  virtual ~TWorldInput() = default;
  virtual TPoint GetMousePosition() const = 0;
  // Sends the last mouse position again (the object under the cursor may have changed).
  virtual void RefreshMousePosition() = 0;
};

// The slots that the savegame operations take besides the numbers 0 or more of the files (the
// bookmarks and autosaves).
enum TSavegameSlotSelector : int {
  kSlotSelected = -1,    // the slot selected in the shown savegame menu scene
  kSlotUnderMouse = -2,  // the slot under the last scene mouse position (existence test only)
  kSlotAny = -3,         // any savegame file (existence test only)
};

// What the world asks of the savegames.
class TWorldSavegames {
 public:
  virtual ~TWorldSavegames() = default;
  // Whether the savegame of the slot (a number or kSlotSelected, kSlotUnderMouse) exists, or with
  // kSlotAny whether any does.
  virtual bool SavegameExists(int slot) const = 0;
  virtual bool IsLoadingSavegame() const = 0;
  // The numbers of the savegame files, ascending; false when they cannot be listed.
  virtual bool ListSavegameNumbers(std::vector<int>& numbers) const = 0;
  // A savegame slot object (not a bookmark) for the number with the slot size; null when none.
  virtual TSavegameSlot* CreateSavegameSlot(int number, int width, int height) = 0;
  // A savegame file is being deleted: its copy in the game client's cloud storage goes too (the
  // Steam client of the game-client services, when one is loaded).
  virtual void DeleteCloudSavegame(const std::wstring& fileName) = 0;
  // Loads, writes or deletes the savegame of a slot (0 or more, or kSlotSelected); false when
  // nothing was done.
  virtual bool LoadGame(int slot) = 0;
  virtual bool SaveGame(int slot) = 0;
  virtual bool DeleteSavegame(int slot) = 0;
};

// What the world asks of the master control's sound system and cut-scene player.
class TWorldMedia {
 public:
  virtual ~TWorldMedia() = default;
  // The sound system; null when there is none.
  virtual TSoundInterface* GetSoundInterface() const = 0;
  // A cut-scene video owns the main loop.
  virtual bool IsVideoPlaying() const = 0;
  // Hands a cut-scene video to the cut-scene player, shown full screen or at its own size, with
  // what happens to the game's sounds meanwhile (soundKind: the action part's number, paused,
  // resumed, kept or stopped); false when the request went nowhere.
  virtual bool PlayVideo(const std::filesystem::path& file, bool fullScreen, int soundKind) = 0;
};

// Scripting seam: runs one chunk of Lua with the global currentAction set to the ActiveActions row
// (and set back to the empty object afterwards). The scripting engine implements it.
class TWorldScripting {
 public:
  virtual ~TWorldScripting() = default;
  virtual void RunScript(const std::string& text, const std::string& chunkName, const TKesObjRef& activeAction) = 0;
  // Calls the global Lua function of that name (UTF-8) with the object as its one argument; a
  // failing function is reported by the scripting engine. The running animations call their
  // "animationStarted" and "animationStopped" handlers through it.
  virtual void CallFunctionWithObject(const std::string& function, const TKesObjRef& object) = 0;
  // Typed call of the global Lua function (UTF-8) with the object and two integers, expecting one
  // integer back (the characters' "getCharacterAnimationIndex" hook). False when the function is
  // missing or fails.
  virtual bool CallIntFunction(const std::string& function, const TKesObjRef& object, int first, int second,
                               int& result) = 0;
  // The Lua global of that name (a script matrix such as "matrix1") when it is a table of exactly
  // nine numbers, row by row; false otherwise.
  virtual bool GetMatrix(const std::string& name, float out[9]) = 0;
  // Calls the global Lua function (UTF-8) with a point, expecting one string back (the
  // "getActionText" hook). False when the function is missing or fails.
  virtual bool CallStringFunction(const std::string& function, const TPoint& point, std::wstring& result) = 0;
  // Calls the global Lua function (UTF-8) with the object, expecting one bool back (the running
  // texts' "setTextPosition" hook). False when the function is missing or fails.
  virtual bool CallBoolFunction(const std::string& function, const TKesObjRef& object, bool& result) = 0;
};

class TMemoryBlock;
class TParticleSystem;

// The world's way to the pictures it shows and to the renderer's services: the managed objects
// draw and release their pictures through it; scenes and scene objects (particles, the frames of a
// transition), savegame slots and running animations (picture requests) ask the renderer through
// it. The running animations and texts are the world's own (animations/AnimationGame.h, GameText.h).
// Without a renderer the renderer calls draw nothing, answer null or false and change nothing.
class TWorldDrawing {
 public:
  virtual ~TWorldDrawing() = default;
  virtual void DrawPicture(TPictureIO* picture, float alpha, uint32_t tint) = 0;
  virtual void ReleasePicture(TPictureIO* picture) = 0;

  // The renderer. The scene-matrix switch: while it is on, the scripts' scene matrix applies to
  // what is drawn. The master control keeps it on from a frame's beginning to its last EndScene
  // (or a shader-exclusion split); it is off between frames.
  virtual bool IsSceneMatrixOn() const = 0;
  virtual void SetSceneMatrixOn(bool on) = 0;
  // Begins a frame cleared to the clear colour (a scene painted for a transition); false without
  // a renderer.
  virtual bool BeginFrame() = 0;
  // Every emitter of the particle system.
  virtual void DrawParticleSystem(TParticleSystem& system) = 0;
  virtual void FillRect(const TRect& rect, uint32_t colour, float alpha) = 0;
  // The picture of the grabbed screen (null without a renderer) and its release.
  virtual TPictureIO* GetScreenPicture() = 0;
  virtual void ReleaseScreenPicture() = 0;
  // The renderer's blocks for decoding pictures and light maps; null without a renderer.
  virtual TMemoryBlock* GetTextureMemoryBlock() = 0;
  virtual TMemoryBlock* GetLightMapBlock() = 0;
  // The pictures go into or out of the picture queue's loading requests.
  virtual void AddPictureRequests(const std::vector<TPictureIO*>& pictures) = 0;
  virtual void RemovePictureRequests(const std::vector<TPictureIO*>& pictures) = 0;
  // The sprite cache lets go of the sprite under the key.
  virtual void RemoveCachedSprite(const std::wstring& key) = 0;

  // Turns the scene-matrix switch off for a scope (when `off`; else it is left as it is) and puts
  // the previous value back at its end; does nothing without a drawing service.
  class TSceneMatrixOff {
   public:
    TSceneMatrixOff(TWorldDrawing* drawing, bool off)
        : m_drawing(drawing), m_previous(drawing && drawing->IsSceneMatrixOn()) {
      if (m_drawing && off) m_drawing->SetSceneMatrixOn(false);
    }
    ~TSceneMatrixOff() {
      if (m_drawing) m_drawing->SetSceneMatrixOn(m_previous);
    }
    TSceneMatrixOff(const TSceneMatrixOff&) = delete;
    TSceneMatrixOff& operator=(const TSceneMatrixOff&) = delete;

   private:
    TWorldDrawing* m_drawing;
    bool m_previous;
  };
};

// What an action part answers the interpreter.
struct TActionPartOutcome {
  bool wait = false;         // the part stays current and runs again in the next call
  bool indexSet = false;     // the part stored the next part index itself
  bool returnNow = false;    // the call ends at once (with the end handling)
  bool dialogEnded = false;  // an end-dialog part ran in this call of the interpreter (set on entry
                             // when an earlier part's did)
};

// Action-part seam: the parts that change scenes, characters, objects, texts, sounds, animations,
// interfaces and savegames. TActionParts (ruvarero/actions/ActionParts.h) implements them; the game control
// installs one. Without an installed handler such parts do nothing and the action advances.
class TWorldActionParts {
 public:
  virtual ~TWorldActionParts() = default;
  virtual void ExecutePart(THAction& action, const TKesObjRef& part, int command, bool skipMode,
                           CutsceneSkipResult* result, TActionPartOutcome& outcome) = 0;
  // The skip-mode clean-up hides an animation that a skipped start-animation part started.
  virtual void HideSkippedAnimation(const TKesObjRef& animation) = 0;
};

struct TWorldServices {
  TWorldGameControl* gameControl = nullptr;
  TWorldCharacters* characters = nullptr;
  TWorldTexts* texts = nullptr;
  TWorldInterfaces* interfaces = nullptr;
  TWorldSceneView* sceneView = nullptr;
  TWorldInput* input = nullptr;
  TWorldSavegames* savegames = nullptr;
  TWorldMedia* media = nullptr;
  TWorldScripting* scripting = nullptr;
  TWorldDrawing* drawing = nullptr;
  TWorldActionParts* actionParts = nullptr;
};

// The services of the running world; the game control installs them, and clears them when it goes.
void SetWorldServices(const TWorldServices& services);
const TWorldServices& GetWorldServices();
inline TWorldGameControl* GetWorldGameControl() { return GetWorldServices().gameControl; }
inline TWorldCharacters* GetWorldCharacters() { return GetWorldServices().characters; }
inline TWorldTexts* GetWorldTexts() { return GetWorldServices().texts; }
inline TWorldInterfaces* GetWorldInterfaces() { return GetWorldServices().interfaces; }
inline TWorldSceneView* GetWorldSceneView() { return GetWorldServices().sceneView; }
inline TWorldInput* GetWorldInput() { return GetWorldServices().input; }
inline TWorldSavegames* GetWorldSavegames() { return GetWorldServices().savegames; }
inline TWorldMedia* GetWorldMedia() { return GetWorldServices().media; }

// A screen point of the hit tests mapped through the scripts' inverse scene matrix ("invMatrix1",
// exactly one 3 x 3 matrix) around the shown scene's scroll position: (sx, sy) + M x (p - (sx, sy), 1),
// truncated. False (and the point unchanged) without that matrix.
bool MapThroughInverseSceneMatrix(TPoint& point);

// The game-wide trace-flag word that the developer console sets.
enum : int {
  kTraceAnimations = 1,
  kTraceActions = 2,
  kTracePictures = 4,
};
int GetTraceFlags();
void SetTraceFlags(int flags);
inline bool IsTracing(int bit) { return (GetTraceFlags() & bit) != 0; }

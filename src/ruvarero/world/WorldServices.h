// The interfaces through which the game world calls upward: the game control, its scene control,
// cursor control and interaction state, the scripting engine, the drawing of pictures, running
// animations and running texts, and the action parts that change scenes, characters, texts and
// sounds. The world owns these interfaces; the application shell and the later world classes
// implement them, and tests install fakes (tests/support/WorldHarness.h). Every pointer may be
// null: the world then does without that service.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "datastruct/KesObjRef.h"

class TKestrune;
class TManagedObject;
class TPictureIO;
class TGAnimation;
class TGText;
class TSoundInterface;
class TGInterface;
class TGCharacter;
class TSavegameSlot;
class TFontManager;
class TGScene;
class THAction;
struct ObjectTween;
struct CutsceneSkipResult;

// Interaction state seam: what the world asks of the interaction state (used item, the object under
// the cursor, the recorded destination interaction) until the interaction state is part of the world.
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
  virtual void OnCharacterArrived(TManagedObject* character, const TKesObjRef& target) {}
  // Sends the recorded destination interaction to the object (nothing for null).
  virtual void ExecuteDestinationEvent(TManagedObject* object) {}
  // The action text that interfaces draw ("Look at door"); empty without an override.
  virtual std::wstring GetActionText() { return std::wstring(); }
  // What the item and object action parts ask. Without an override they do nothing.
  // The item becomes the used item (picked: dragged rather than selected).
  virtual void SetUsedItem(const TKesObjRef& item, bool picked) {}
  // Drops the used item when it is this item.
  virtual void ClearUsedItemIfEqual(const TKesObjRef& item) {}
  // Remembers the object under the cursor (GameSavedObject), and makes it current again.
  virtual void SaveCurrentObject() {}
  virtual void RestoreSavedObject() {}
};

// What the world asks of the scene control.
class TWorldSceneControl {
 public:
  virtual ~TWorldSceneControl() = default;
  // The stored scroll point to restore becomes (-1, -1).
  virtual void ClearStoredPoint() = 0;
  // What a scene asks on its enter. Without an override: the left scene was playable, nothing is
  // remembered and no scroll point is stored.
  // The scene object being left is a menu scene.
  virtual bool IsLeftSceneMenu() const { return false; }
  // Stores the left scene's scroll position as the remembered playable scroll position.
  virtual void RememberPlayableScroll() {}
  virtual TPoint GetPlayableScroll() const { return TPoint{-1, -1}; }
  // The scroll point to restore ((-1, -1) none) and its setter.
  virtual TPoint GetStoredPoint() const { return TPoint{-1, -1}; }
  virtual void SetStoredPoint(const TPoint& point) {}
  virtual void SetLastPlayableScene(const TKesObjRef& scene) {}
  // What the scene-change action parts ask. Without an override no transition runs and the
  // scene changes do nothing.
  // A transition from one scene to another is running.
  virtual bool IsFading() const { return false; }
  // Shows the scene through the scene switch; the flag goes to the switch unchanged.
  virtual void ChangeScene(const TKesObjRef& scene, bool flag) {}
  // Shows the scene that owns the object with the character (empty: GameCurrentCharacter) placed
  // at it, facing the direction (-1: the object's ObjectDirection).
  virtual void ChangeSceneToObject(const TKesObjRef& character, const TKesObjRef& object, bool flag, int direction) {}
};

// What the world asks of the cursor control.
class TWorldCursorControl {
 public:
  virtual ~TWorldCursorControl() = default;
  virtual void SelectCursor(const TKesObjRef& cursorOrCommand, bool flag) = 0;
  virtual void SetItemCursor(const TKesObjRef& item) = 0;
  virtual void RemoveItemCursor() = 0;
  // Shows or hides the cursor (scene changes hide it; texts and GameHideCursor decide). Without an
  // override nothing changes.
  virtual void SetCursorVisible(bool visible) {}
};

// What the world asks of the game control (and its master control). The running game control
// implements it; its operations follow the game control's own.
class TWorldGameControl {
 public:
  virtual ~TWorldGameControl() = default;
  virtual TKestrune* GetKestrune() const = 0;
  // The data object of the shown scene; empty when no scene is shown.
  virtual TKesObjRef GetCurrentSceneData() const = 0;
  // The current, player-controlled character: its run-time object (null when it has none or is not
  // on the shown scene) and its data object.
  virtual TManagedObject* GetCurrentCharacter() const = 0;
  virtual const TKesObjRef& GetCurrentCharacterData() const = 0;
  virtual TWorldInteraction* GetInteractionState() = 0;
  virtual TWorldSceneControl* GetSceneControl() = 0;
  virtual TWorldCursorControl* GetCursorControl() = 0;
  virtual TSoundInterface* GetSoundInterface() const = 0;
  // A cut-scene video owns the main loop.
  virtual bool IsVideoPlaying() const = 0;
  // The main loop shuts down after the current pass.
  virtual void RequestQuit() = 0;
  // Slot 0 or more: that savegame exists; -1 the selected slot, -2 the named slot, -3 any.
  virtual bool SavegameExists(int slot) const = 0;
  // Stops and deletes the background text of a text object; ends it when it is the current text.
  virtual void StopText(const TKesObjRef& text) = 0;
  // Keeps a copy of the record and steps it every frame.
  virtual void AddObjectTween(const ObjectTween& tween) = 0;
  // The cut-scene skip: every character on the shown scene restarts its standing animation, the
  // view scrolls to GameScrollToPoint, the interaction state is reset, and the character becomes
  // current and the scene is shown.
  virtual void RestartStandingAnimations() = 0;
  virtual void ApplyScrollToPoint() = 0;
  virtual void ResetInteractionState() = 0;
  virtual void SetCurrentCharacter(const TKesObjRef& character, const TKesObjRef& scene) = 0;
  // Character seam: what a managed object asks of the acting character until run-time characters
  // are part of the world: stop walking (standing state), and speak the comment for a command.
  virtual void SetCharacterStanding(TManagedObject* character) = 0;
  virtual void PlayCharacterComment(TManagedObject* character, const TKesObjRef& command) = 0;

  // What the run-time characters ask of the game control, the scene control and the shown scene.
  // Without an override: nobody speaks, no text or dialog is shown, no savegame is loading, the
  // scene neither scrolls nor lights, and scene changes, texts and interfaces do nothing.
  // The run-time character of a Characters object; null when it has none.
  virtual TManagedObject* FindCharacter(const TKesObjRef& character) const { return nullptr; }
  // The active current text or a background text belongs to the character.
  virtual bool IsCharacterSpeaking(const TKesObjRef& character) const { return false; }
  // No active current text is shown and no dialog runs.
  virtual bool HasNoTextOrDialog() const { return true; }
  virtual bool IsLoadingSavegame() const { return false; }
  // The shown scene's scroll position and the game's screen width in pixels.
  virtual TPoint GetSceneScrollPosition() const { return TPoint{}; }
  virtual int GetScreenWidth() const { return 0; }
  // The light colour of the shown scene at a point (the character's tint when its top byte is set).
  virtual uint32_t GetSceneLightColor(const TPoint& point) const { return 0xFFFFFFFFu; }
  // Sets the game's scroll directions when the scroll character nears the edges of the view.
  virtual void UpdateScrollDirections(const TKesObjRef& character) {}
  // The layers above the scene in a frame painted for a scene transition: the shown interfaces and
  // the running texts.
  virtual void PaintWorldInterfaces() {}
  virtual void PaintWorldTexts() {}
  // Shows the scene with the (current) character placed there.
  virtual void ChangeSceneWithCharacter(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                        int direction) {}
  // Moves another character to a scene (the shown scene's MoveCharacterToScene).
  virtual void MoveCharacterToScene(const TKesObjRef& character, const TKesObjRef& scene, const TPoint& position,
                                    int direction) {}
  // Shows a text as the current text spoken by the character.
  virtual void StartCurrentText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment) {}
  // Interfaces: the run-time interface of an Interfaces object (null when none), the shown
  // interfaces replaced by the current character's, the layout, and the items an interface shows.
  virtual TGInterface* FindInterface(const TKesObjRef& face) const { return nullptr; }
  virtual void UpdateInterfaces() {}
  virtual void LayoutInterfaces() {}
  virtual void SetInterfaceItems(TGInterface* face, const TKesObjRef& character) {}

  // What the scene objects and items ask of the shown scene, the game control and the interfaces.
  // Without an override: full brightness, no screen height, no hint shown, no placeholder found.
  // The shown scene's brightness (1.0 full) and the hint animations' alpha of its hint fade.
  virtual float GetSceneBrightness() const { return 1.0f; }
  virtual float GetSnoopAlpha() const { return 0.0f; }
  virtual int GetScreenHeight() const { return 0; }
  // Sends the last mouse position again (the object under the cursor may have changed).
  virtual void RefreshMousePosition() {}
  // The first placeholder of the shown interfaces, in their order, that shows the item; null when none.
  virtual TManagedObject* FindItemPlaceholder(TManagedObject* item) { return nullptr; }

  // What the scenes ask of the game control. Without an override: no characters, no texts, no
  // dialog, no savegame files, and the scroll, text and interaction requests do nothing.
  // Every run-time character of the game, in the game's order.
  virtual void GetCharacters(std::vector<TGCharacter*>& out) const { out.clear(); }
  virtual void PauseTexts() {}
  virtual void ResumeTexts() {}
  // Running texts whose idle or standing speaker stands on the scene restart its talk animation.
  virtual void RestartTalkAnimations(const TKesObjRef& scene) {}
  // The dialog that the dialog box runs (empty when none), starting one and ending it.
  virtual TKesObjRef GetRunningDialog() const { return TKesObjRef(); }
  virtual void StartDialog(const TKesObjRef& dialog) {}
  virtual void EndDialog() {}
  virtual void CenterScrollOnCharacter() {}
  // Attaches the texts owned by objects to the shown scene's new objects.
  virtual void AttachObjectTexts() {}
  // Clears the current object, the used item and the saved object of the interaction state.
  virtual void ClearInteractionObjects() {}
  // The numbers of the savegame files, ascending; false when they cannot be listed.
  virtual bool ListSavegameNumbers(std::vector<int>& numbers) const { return false; }
  // A savegame slot object (not a bookmark) for the number with the slot size; null when none.
  virtual TSavegameSlot* CreateSavegameSlot(int number, int width, int height) { return nullptr; }
  // A savegame file is being deleted: its copy in the game client's cloud storage goes too (the
  // Steam client of the game-client services, when one is loaded). Without an override: nothing.
  virtual void DeleteCloudSavegame(const std::wstring& fileName) {}

  // What the interfaces ask. Without an override: no fonts and no layout.
  // The font manager of the master control; null when there is none.
  virtual TFontManager* GetFontManager() const { return nullptr; }
  // Lays the interfaces out again after a field of this one changed (visibleChanged: InterfaceVisible).
  virtual void RelayoutInterface(bool visibleChanged, TGInterface* face) {}

  // What the interaction state asks. Without an override: no shown scene object, nothing found,
  // the mouse at (0, 0).
  virtual TGScene* GetCurrentScene() const { return nullptr; }
  // The managed object of a data object: a scene object, a character, a button or an item.
  virtual TManagedObject* FindManagedObject(const TKesObjRef& object) const { return nullptr; }
  virtual TPoint GetMousePosition() const { return TPoint{}; }

  // What the action parts ask. Without an override: no text is active and the text, dialog and
  // character requests do nothing; there are no shown interfaces; videos and savegames are not
  // available.
  // SetCurrentCharacter with the scene switch's flag: the character becomes current, then the
  // scene (empty: the character's CharacterScene) is shown.
  virtual void ChangeCurrentCharacter(const TKesObjRef& character, bool flag, const TKesObjRef& scene) {}
  // Shows a text as the current text (GameCurrentText) with its speaker (may be empty), alignment,
  // owner object (may be empty) and position; drops the speaker's background texts and the
  // previous current text.
  virtual void StartCurrentTextAt(const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                                  const TKesObjRef& owner, const TPoint& position) {
    StartCurrentText(text, speaker, alignment);
  }
  // Adds a background text unless the speaker already speaks.
  virtual void StartBackgroundText(const TKesObjRef& text, const TKesObjRef& speaker, int alignment,
                                   const TKesObjRef& owner, const TPoint& position) {}
  // The current text exists, is this text object and is active.
  virtual bool IsCurrentTextActive(const TKesObjRef& text) const { return false; }
  // Replaces or removes the text that an object owns.
  virtual void StartObjectText(const TKesObjRef& text, const TKesObjRef& object, int alignment,
                               const TKesObjRef& font, const TPoint& position) {}
  virtual void StopObjectText(const TKesObjRef& object) {}
  // Advances or skips the current text when allowed.
  virtual void SkipCurrentText() {}
  // The shown interfaces, in their order.
  virtual void GetInterfaces(std::vector<TGInterface*>& out) const { out.clear(); }
  // Hands a cut-scene video to the cut-scene player (flag and mode unchanged). False when the game
  // control has no cut-scene player: the request went nowhere.
  virtual bool PlayVideo(const std::filesystem::path& file, bool flag, int mode) { return false; }
  // Loads, writes or deletes the savegame of a slot (-1: the selected slot). False when the game
  // control has no savegames: the request went nowhere.
  virtual bool LoadGame(int slot) { return false; }
  virtual bool SaveGame(int slot) { return false; }
  virtual bool DeleteSavegame(int slot) { return false; }
};

// Scripting seam: runs one chunk of Lua with the global currentAction set to the ActiveActions row
// (and set back to the empty object afterwards). The scripting engine implements it.
class TWorldScripting {
 public:
  virtual ~TWorldScripting() = default;
  virtual void RunScript(const std::string& text, const std::string& chunkName, const TKesObjRef& activeAction) = 0;
  // Calls the global Lua function of that name (UTF-8) with the object as its one argument; a
  // failing function is reported by the scripting engine. The running animations call their
  // "animationStarted" and "animationStopped" handlers through it. Without an override no
  // function is called.
  virtual void CallFunctionWithObject(const std::string& function, const TKesObjRef& object) {}
  // Typed call of the global Lua function (UTF-8) with the object and two integers, expecting one
  // integer back (the characters' "getCharacterAnimationIndex" hook). False when the function is
  // missing or fails. Without an override no function is called.
  virtual bool CallIntFunction(const std::string& function, const TKesObjRef& object, int first, int second,
                               int& result) {
    return false;
  }
  // The Lua global of that name (a script matrix such as "matrix1") when it is a table of exactly
  // nine numbers, row by row; false otherwise. Without an override there is no matrix.
  virtual bool GetMatrix(const std::string& name, float out[9]) { return false; }
  // Calls the global Lua function (UTF-8) with a point, expecting one string back (the
  // "getActionText" hook). False when the function is missing or fails. Without an override no
  // function is called.
  virtual bool CallStringFunction(const std::string& function, const TPoint& point, std::wstring& result) {
    return false;
  }
  // Calls the global Lua function (UTF-8) with the object, expecting one bool back (the running
  // texts' "setTextPosition" hook). False when the function is missing or fails. Without an
  // override no function is called.
  virtual bool CallBoolFunction(const std::string& function, const TKesObjRef& object, bool& result) {
    return false;
  }
};

class TMemoryBlock;
class TParticleSystem;

// Running-animation, running-text and picture seam, and the world's one way to the renderer: the
// managed objects draw and release through it until the running animations and texts are part of
// the world and pictures draw themselves, and the world asks the renderer only through it.
// The running animations (ruvarero/animations/AnimationGame.h) answer the animation calls:
// TGAnimation::IsDrawable, Draw, HideAnimation (animation, owner), RemoveOwner, ReleaseFrames and
// GetAnimation. Without a renderer the renderer calls draw nothing, answer null or false and
// change nothing.
class TWorldDrawing {
 public:
  virtual ~TWorldDrawing() = default;
  virtual void DrawPicture(TPictureIO* picture, float alpha, uint32_t tint) = 0;
  virtual void ReleasePicture(TPictureIO* picture) = 0;
  // The animation has a frame to draw, or is a skeletal animation or a 3D model.
  virtual bool IsAnimationDrawable(TGAnimation* animation) = 0;
  virtual void DrawAnimation(TGAnimation* animation, float alpha, uint32_t tint, int direction) = 0;
  virtual void HideAnimation(TGAnimation* animation, TManagedObject* owner) = 0;
  virtual void RemoveAnimationOwner(TGAnimation* animation, TManagedObject* owner) = 0;
  virtual void ReleaseAnimationFrames(TGAnimation* animation) = 0;
  // The Animations object that the running animation plays.
  virtual TKesObjRef GetAnimationDefinition(TGAnimation* animation) = 0;
  virtual void SetTextOwner(TGText* text, TManagedObject* owner) = 0;
  virtual void ClearTextOwner(TGText* text) = 0;
  // Steps the text (which may end it and detach it from its owner), then draws it when still attached.
  virtual void UpdateText(TGText* text) = 0;
  virtual void DrawText(TGText* text, float alpha) = 0;

  // The renderer. The scene-matrix switch: on while the scene layer of a frame is drawn, when the
  // scripts' scene matrix applies to what is drawn with it.
  virtual bool IsSceneMatrixOn() const = 0;
  virtual void SetSceneMatrixOn(bool on) = 0;
  // Begins a frame cleared to the clear colour (a scene painted for a transition); false without
  // a renderer.
  virtual bool BeginFrame() = 0;
  // Every emitter of the particle system; the two ints are handed on unread.
  virtual void DrawParticleSystem(TParticleSystem& system, int unused1, int unused2) = 0;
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
  TWorldScripting* scripting = nullptr;
  TWorldDrawing* drawing = nullptr;
  TWorldActionParts* actionParts = nullptr;
};

// The services of the running world; the game control installs them, and clears them when it goes.
void SetWorldServices(const TWorldServices& services);
const TWorldServices& GetWorldServices();
inline TWorldGameControl* GetWorldGameControl() { return GetWorldServices().gameControl; }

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

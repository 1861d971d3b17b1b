// TGameControl: the controller of the running game, the one object that owns it. It derives
// from the master control, creates the project database and adds what belongs to one loaded
// game. Start-up creates exactly one (as THGameControl), pre-loads the game data before the window
// exists and loads and initialises the game after it; the main loop drives it every frame.
// GetGameControl() reaches it.
//
// The world objects (run-time characters, interfaces, texts, scenes), scripting, fonts, cursor
// and sound are not part of the player yet: the steps that build or use them are seams, named
// where they stand ("World seam", "Scripting seam", ...).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datastruct/KesObjRef.h"
#include "datastruct/Sprite.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/control/Console.h"
#include "ruvarero/control/MasterControl.h"

class TKestrune;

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
  int kind = 0;  // 1 key down, 2 key up, 4 controller button down, 5 controller button up
  TKesObjRef action;
};

class TGameControl : public TMasterControl {
 public:
  TGameControl();
  ~TGameControl() override;

  // Opens the game data and reads the project once. fileName is completed (a container game
  // names the container's last entry), password receives the container's password.
  bool PreLoad(std::wstring& fileName, std::wstring& password, bool withLoadingScreen);
  bool LoadAndInitGame(const std::wstring& fileName, const std::wstring& password, std::wstring language,
                       bool withLoadingScreen);
  bool Init();
  bool InitCharacters();
  void ShowCurrentScene();
  void RunStartAction();
  // Loads another game file of the resources folder in place of the running one. The name comes
  // from game data (a script, a savegame), so only a bare file name is accepted.
  bool ReplaceGame(const std::wstring& gameFile, bool start);

  void Update() override;
  bool PaintDialog() override { return false; }
  bool PaintTexts() override { return false; }
  void PaintConsole() override { m_console.Paint(); }
  void OnMouseMove(const TPoint& position, bool flag) override;
  void OnMouseClick(const TPoint& position, int code) override;
  void OnMouseHolding(const TPoint& position) override;
  // Keyboard and controller input (the game control's input handling).
  virtual void OnKeyEvent(int kind, const std::wstring& text, int keyCode, int modifiers);
  virtual void OnControllerAxis(int axis, int value, int controller);
  virtual void OnControllerButtonDown(int button, int controller);
  virtual void OnControllerButtonUp(int button, int controller);

  TKestrune* GetKestrune() const { return m_kestrune; }
  TKestrune* GetProjectDatabase() const { return m_kestrune; }
  const std::filesystem::path* GetGamePath() const { return &m_gamePath; }
  bool IsLoadingSavegame() const { return m_suppress; }
  const LoadingScreenSettings& GetLoadingScreenSettings() const { return m_loadingScreen; }
  const std::vector<KeyActionEntry>& GetKeyActions() const { return m_keyActions; }
  float GetScrollSpeed() const { return m_scrollSpeed; }
  const TKesObjRef& GetCurrentCharacterData() const { return m_currentCharacter; }
  // The developer console; it takes every key first.
  TConsole& GetConsole() { return m_console; }

  // What the developer console changes in the running game.
  // The character becomes the current one (GameCurrentCharacter).
  void SetCurrentCharacter(const TKesObjRef& character, bool transition);
  // The scene is shown (GameCurrentScene).
  void ChangeScene(const TKesObjRef& scene);
  // The current character is placed at the object and its scene is shown.
  void ChangeSceneToObject(const TKesObjRef& scene, const TKesObjRef& object);
  // The character is placed at the object, on the object's scene (the shown one for an object of
  // no scene); when it is the current character that scene is shown.
  void SetCharacterToObject(const TKesObjRef& character, const TKesObjRef& object);

 protected:
  // Scene seam: draws the current scene's background sprite (SceneSprite) at its position until
  // the scene control takes the scene's painting over.
  void PaintSceneBackground() override;
  // Re-registers the observer of the game object after a game was replaced.
  virtual void RegisterGameObserver() {}

 private:
  void BuildKeyActionTable();
  void TakeActiveCommandFromInterfaces();

  TKesObjRef m_currentCharacter;  // World seam: the run-time character stands here once it exists
  TKesObjRef m_scrollCharacter;
  std::vector<KeyActionEntry> m_keyActions;
  TPoint m_lastScenePosition{-1, -1};
  TPoint m_lastMousePosition{-1, -1};
  std::filesystem::path m_gamePath;
  bool m_suppress = false;
  LoadingScreenSettings m_loadingScreen;
  int m_cachedSpriteCount = 0;  // the sprite cache's entry count seen by the previous frame
  std::unique_ptr<TPictureIO> m_sceneBackground;  // Scene seam: the scene control owns this later
  TKesObjRef m_sceneBackgroundScene;
  TConsole m_console;
};

TGameControl* GetGameControl();

// TGameControl: the controller of the running game, the one object that owns it. It derives
// from the master control and adds what belongs to one loaded game. Start-up creates exactly one
// (as THGameControl), pre-loads the game data before the window exists and loads and initialises
// the game after it; the main loop drives it every frame. GetGameControl() reaches it.
//
// The world objects (characters, interfaces, texts, scenes), scripting and sound are not part of
// the player yet: the steps that build or use them are seams, named where they stand.
#pragma once

#include <string>

#include "ruvarero/control/MasterControl.h"

// What the loading display shows, from the game's first Loadings object.
struct LoadingScreenSettings {
  std::wstring backgroundSprite;  // picture paths of LoadingSprite and LoadingStatusSprite
  std::wstring statusSprite;
  bool uncover = true;
  std::wstring music;
  int statusX = 0;
  int statusY = 0;
  int screenWidth = 0;
  int screenHeight = 0;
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

  void Update() override;
  bool PaintDialog() override { return false; }
  bool PaintTexts() override { return false; }
  void PaintConsole() override {}
  void OnMouseMove(const TPoint& position, bool flag) override;
  void OnMouseClick(const TPoint& position, int code) override;
  void OnMouseHolding(const TPoint& position) override;
  // Keyboard and controller input (the game control's input handling).
  virtual void OnKeyEvent(int kind, const std::wstring& text, int keyCode, int modifiers);
  virtual void OnControllerAxis(int axis, int value, int controller);
  virtual void OnControllerButtonDown(int button, int controller);
  virtual void OnControllerButtonUp(int button, int controller);

  const std::wstring& GetGamePath() const { return m_gamePath; }
  bool IsLoadingSavegame() const { return m_suppress; }
  const LoadingScreenSettings& GetLoadingScreenSettings() const { return m_loadingScreen; }
  float GetScrollSpeed() const { return m_scrollSpeed; }

 private:
  std::wstring m_gamePath;
  bool m_suppress = false;
  LoadingScreenSettings m_loadingScreen;
  float m_scrollSpeed = 0.0f;
  TPoint m_lastScenePosition{-1, -1};
  TPoint m_lastMousePosition{-1, -1};
};

TGameControl* GetGameControl();

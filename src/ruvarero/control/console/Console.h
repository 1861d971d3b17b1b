// TConsole: the developer console drawn over the running game. It keeps the command line being
// edited, the history of executed lines, the output of the last command and the completion popup;
// it parses a line of the console's command language, executes it against the running game and
// paints itself (and the memory overlay) after the frame. The game control holds one by value and
// hands it every key first. It is only available in a game started from a plain project file: in a
// container game it never opens, since EXEC runs Lua. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "baselib/Timer.h"

enum KeyEventType : int;  // of the master control

class TConsole {
 public:
  TConsole();
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // After the game is loaded: margins from the game's width, then the layout.
  void Init();
  void UpdateLayout();
  void ResetLine();
  // True when the console consumed the event.
  bool HandleKey(KeyEventType kind, const std::wstring& text, int keyCode, int modifiers);
  void Paint();

  // The command language.
  void ParseVerb();
  static bool ParseColor(const std::wstring& word, uint32_t& colour);
  void PrintHelp();
  // Execution.
  void ExecuteCommand();

  // Completion.
  void FindTokenAtCursor(int& index, int& start, int& end, std::wstring& text, bool& inside) const;
  void BuildExpectedKinds();
  int BuildCompletionList(int kind);
  void FilterCompletionList(const std::wstring& token);

  // What tests and the painting read.
  bool IsVisible() const { return m_visible; }
  bool IsMemoryOverlayOn() const { return m_memoryOverlay; }
  const std::wstring& GetLine() const { return m_line; }
  int GetCursor() const { return m_cursor; }
  const std::vector<std::wstring>& GetOutput() const { return m_output; }
  const std::list<std::wstring>& GetHistory() const { return m_history; }
  int GetPage() const { return m_page; }
  int GetDisplayMode() const { return m_displayMode; }
  int GetViewerIndex() const { return m_viewerIndex; }
  int GetPanX() const { return m_panX; }
  int GetPanY() const { return m_panY; }
  float GetZoom() const { return m_zoom; }
  int GetMarginX() const { return m_marginX; }
  int GetMarginY() const { return m_marginY; }
  int GetMaximumRows() const { return m_maximumRows; }
  float GetTextAlpha() const { return m_textAlpha; }
  float GetOutputBackgroundAlpha() const { return m_outputBackgroundAlpha; }
  float GetCommandBackgroundAlpha() const { return m_commandBackgroundAlpha; }
  uint32_t GetOutputBackgroundColour() const { return m_outputBackgroundColour; }
  uint32_t GetCommandBackgroundColour() const { return m_commandBackgroundColour; }
  bool IsTextWrap() const { return m_textWrap; }
  int GetFontIndex() const { return m_fontIndex; }
  // Parse slots.
  int GetVerbCode() const { return m_verb; }
  int GetObjectCode() const { return m_object; }
  int GetSwitchCode() const { return m_switch; }
  int GetTraceTarget() const { return m_traceTarget; }
  const std::wstring& GetArgument(int slot) const { return m_arguments[slot]; }
  bool HasSurplusWords() const { return m_surplus; }
  // The completion popup: the shown run of candidates and the selected row.
  std::vector<std::wstring> GetShownCandidates() const;
  int GetSelection() const { return m_selection; }
  const std::vector<int>& GetExpectedKinds() const { return m_expectedKinds; }
  // Sets the line as if typed (tests): the caret at its end.
  void SetLine(const std::wstring& line) {
    m_line = line;
    m_cursor = static_cast<int>(line.size());
  }

  // The animation memory line for a total in bytes.
  static std::wstring FormatAnimationMemory(int64_t bytes);

 private:
  // Key handling: a handler per key of the open console, the typed text for any other key.
  // One key press as the handlers see it; they tell the completion what changed, and Tab and
  // Return settle it themselves.
  struct TKeyPress {
    const std::wstring& text;
    bool ctrl = false;
    bool alt = false;
    bool lineChanged = false;
    bool blankTyped = false;
    bool settled = false;
  };
  using TKeyHandler = void (TConsole::*)(TKeyPress& key);
  bool HandleVisibleKey(int kind, const std::wstring& text, int keyCode, int modifiers);
  void KeyBackspace(TKeyPress& key);
  void KeyDelete(TKeyPress& key);
  void KeyTab(TKeyPress& key);
  void KeyReturn(TKeyPress& key);
  void KeyEscape(TKeyPress& key);
  void KeyHome(TKeyPress& key);
  void KeyEnd(TKeyPress& key);
  void KeyPageUp(TKeyPress& key);
  void KeyPageDown(TKeyPress& key);
  void KeyRight(TKeyPress& key);
  void KeyLeft(TKeyPress& key);
  void KeyDown(TKeyPress& key);
  void KeyUp(TKeyPress& key);
  void KeyText(TKeyPress& key);
  // Display modes 1 and 2 show the texture pages and the running animations, one at a time.
  bool IsViewerShown() const { return m_displayMode == 1 || m_displayMode == 2; }
  int ViewerItemCount() const;
  void OfferVerbs();
  void RemoveCandidates();
  void UpdateCompletion(int keyCode, bool lineChanged, bool blankTyped, bool rebuild);
  void AcceptCandidate();
  void RecallHistory(bool newer);
  void ApplyZoom(float zoom);
  // Painting.
  void PaintOutput(int H, int W, int S);
  void PaintTextureViewer(int H);
  void PaintAnimationViewer(int H);
  void PaintPopup(int H);

  // Parsing.
  std::wstring TakeWord();
  void ParseChange();
  void ParseSet();
  void ParsePrint();
  void ParseShow();
  void ParseClear();
  void ParseAdd();
  void ParseRemove();
  void ParseQuotedName(int slot);
  void ParseValueWord();
  void ParseOnOff();
  void ParseTrueFalse();
  void ParseTraceTarget();

  // Executors.
  void AddItem();
  void RemoveItem();
  void RemoveAction();
  void RemoveAnimation();
  void ChangeCharacter();
  void ChangeScene();
  void SetCondition();
  void SetValue();
  void SetOutfit();
  void SetCharacterToObject();
  void SetCharacterToScene();
  void SetCharacterToSceneObject();
  void AddTrace();
  void ClearTrace();
  void ClearLog();
  void PrintLog();
  void PrintAnimations();
  void PrintPreloadedAnimations();
  void PrintActions();
  void PrintCache();
  void PrintTextures();
  void ShowCharacter();
  void ShowCharacterAnimation();
  void ShowObjectAnimation();
  void ShowScene();
  void ExecuteScript();
  void SetPercent(int low, int high, float& target);
  void SetColour(uint32_t& target);
  void ReportObjectNotFound(const std::wstring& name);
  void ReportInvalidCommand();
  void ReportInvalidArgument();
  void ReportInvalidValue();
  void ReportTooManyArguments();
  void PrintAnimationMemory();
  void Append(const std::wstring& line) { m_output.push_back(line); }

  std::list<std::wstring> m_history;
  std::list<std::wstring>::iterator m_historyCursor;
  int m_page = 0;
  std::vector<std::wstring> m_output;
  bool m_visible = false;
  bool m_memoryOverlay = false;
  int m_panX = 0;
  int m_panY = 0;
  float m_zoom = 2.5f;
  std::wstring m_line;
  std::wstring m_arguments[4];
  bool m_surplus = false;
  int m_cursor = 0;
  int m_lineScroll = 0;
  TTimer m_blinkTimer;
  bool m_caretShown = true;
  bool m_textWrap = true;
  int m_fontIndex = 0;
  float m_textAlpha = 1.0f;
  float m_outputBackgroundAlpha = 0.6f;
  float m_commandBackgroundAlpha = 0.7f;
  uint32_t m_outputBackgroundColour = 0xFF0000;
  uint32_t m_commandBackgroundColour = 0xA00000;
  int m_marginX = 10;
  int m_marginY = 10;
  int m_verb = 0;
  int m_object = 0;
  int m_switch = 0;
  int m_traceTarget = 0;
  int m_displayMode = 0;
  int m_viewerIndex = 0;
  int m_completionTokenIndex = 0;
  int m_sceneArgumentIndex = -1;
  std::vector<int> m_expectedKinds{0};
  std::vector<std::wstring> m_candidates;
  int m_shownCount = 0;
  int m_firstShown = 0;
  int m_popupX = 0;
  bool m_popupXPending = true;
  int m_selection = 0;
  int m_maximumRows = 1;
  uint32_t m_popupBackgroundColour = 0x000000;
  uint32_t m_selectionColour = 0x0000D0;
  uint32_t m_popupFrameColour = 0xA0A0A0;
  float m_popupBackgroundAlpha = 0.7f;
  float m_selectionAlpha = 0.9f;
};

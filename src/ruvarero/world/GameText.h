// Running texts on screen. TGText adds to the timing and speech of TSText what the player sees: the
// speaker and its talk animation, the speech balance from the speaker's place in the view, the
// line layout with the font manager, the placement of a speaker's text above or beside it, the
// drawing, the pause while a menu is shown, the savegame state, and the script events
// "textStarted" and "textStopped" and the hook "setTextPosition". THText follows the field changes
// of the text's ActiveTexts object. The game control creates and deletes the texts (its current
// text, background texts and object texts), steps them with TSText::Update once per frame and
// draws them; every living text is in the running-text list. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "datastruct/DataGroup.h"
#include "kstables/Text.h"

class TGCharacter;
class TTextOwner;

// "<br/>" tags of a text replaced by line feeds.
std::wstring ReplaceLineBreakTags(std::wstring text);

class TGText : public TSText {
 public:
  // A new running text: activeText is its ActiveTexts object (its name becomes the Texts object's
  // name), text the Texts object shown. A speaker (or null) says it; ownerObject is the object
  // that shows it (empty for none; a Characters object or any other object); font and position
  // are used without a speaker. The text starts at once and joins the running-text list.
  TGText(const TKesObjRef& activeText, const TKesObjRef& text, TGCharacter* speaker, const TKesObjRef& ownerObject,
         int alignment, const TKesObjRef& font, const TPoint& position, bool background, bool autoEnd);
  // A text rebuilt from a savegame: nothing is set up or started, and it is not in the running-text
  // list (RestoreState completes it).
  TGText(const TKesObjRef& activeText, const TKesObjRef& text);
  // Leaves the list, detaches from the owner, stops and deletes the ActiveTexts object.
  ~TGText() override;

  void Stop() override;
  void CalculateRestText() override;

  // Once per frame: TSText::Update, except while paused for a menu, so that a part can not run
  // out while the menu is shown (the time paused is made up when the texts resume).
  void Update();
  // Draws the current part (owners with their alpha, the game control with 1.0).
  void Draw(float alpha);
  // Places a speaker's text above or beside it; a registered "setTextPosition" hook goes first.
  void UpdatePosition();
  // Breaks TextCurrentText into lines with TextFont and measures them.
  void LayoutText();

  TGCharacter* GetCharacter() const { return m_speaker; }
  // The data object of the character that the text was started for; unlike GetCharacter it stays
  // after the text ended (the game control counts an ended background text as still spoken until
  // it removes it).
  const TKesObjRef& GetSpeakerData() const { return m_speakerData; }
  // The managed object that shows the text (TManagedObject::SetText); ClearOwner forgets it when it
  // is that owner (null: whichever owner).
  void SetOwner(TTextOwner* owner) { m_owner = owner; }
  void ClearOwner(TTextOwner* owner);
  TTextOwner* GetOwner() const { return m_owner; }

  // Savegames: TextTimeElapsed from the display timer, and the way back after a load.
  void SaveState();
  void RestoreState();

  const std::vector<std::wstring>& GetLines() const { return m_lines; }
  const std::vector<int>& GetLineWidths() const { return m_widths; }
  bool IsPaused() const { return m_paused; }
  bool IsPlaced() const { return m_placed; }
  bool IsPositionChanged() const { return m_positionChanged; }

  // The running-text list (creation order) and what a scene asks of it when a menu is entered or
  // left or a scene is entered.
  static const std::vector<TGText*>& GetRunningTexts();
  static void PauseTexts();
  static void ResumeTexts();
  static void RestartTalkAnimations(const TKesObjRef& scene);

  // Names of the Lua functions registered for the events and the hook (empty: none).
  static void SetTextStartedHandler(const std::wstring& function);
  static void SetTextStoppedHandler(const std::wstring& function);
  static void SetTextPositionHook(const std::wstring& function);
  static std::wstring GetTextStartedHandler();
  static std::wstring GetTextStoppedHandler();
  static std::wstring GetTextPositionHook();

 protected:
  void Setup(TGCharacter* speaker, const TKesObjRef& ownerObject, int alignment, const TKesObjRef& font,
             const TPoint& position, bool background);
  // -100 (left) .. 100 (right) from the speaker's place in the view and SpeakerSoundPanFactor.
  int ComputeBalance(TGCharacter& speaker) const;

  bool m_positionChanged = false;
  std::vector<std::wstring> m_lines;
  std::vector<int> m_widths;
  bool m_paused = false;
  bool m_placed = false;
  TGCharacter* m_speaker = nullptr;
  TKesObjRef m_speakerData;
  TTextOwner* m_owner = nullptr;
  bool m_listed = false;
};

class THText : public TGText, public TEventHandlerInterface {
 public:
  // As TGText's two constructors; the handler is registered on the ActiveTexts object last.
  THText(const TKesObjRef& activeText, const TKesObjRef& text, TGCharacter* speaker, const TKesObjRef& ownerObject,
         int alignment, const TKesObjRef& font, const TPoint& position, bool background, bool autoEnd);
  THText(const TKesObjRef& activeText, const TKesObjRef& text);
  ~THText() override;
  // A change of TextPosition marks the position as changed by a script or an action.
  void OnEvent(int kind, TFieldId field, TKestruneObject* object) override;
};

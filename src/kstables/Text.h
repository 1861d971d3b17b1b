// TSText: the running part of a game text that does not draw. It takes the text of the current
// language, replaces its value tags, cuts it into parts at its pause tags ("<p...>"), times each
// part, plays the text's speech through the sound system and ends the text. All progress lives in
// the ActiveTexts object it wraps, so a savegame holds the text exactly as far as it has come and
// observers of that object see every step. Lengths count characters (Unicode code points).
#pragma once

#include <filesystem>
#include <string>

#include "baselib/Timer.h"
#include "datastruct/KesObjRef.h"

class TSignalSlot;

// GameTextOutput / GameObjectTextOutput values.
enum TTextOutputMode : int {
  eTextAndSpeechOutput = 0,
  eOnlySpeechOutput = 1,
  eOnlyTextOutput = 2,
};

// Reading time of text parts and of the "<pt>" tag, per character.
inline constexpr int kReadingTimePerCharacter = 130;

// The waiting time of a numeric pause-tag body: digits, then nothing or "s" (seconds) or "ms"
// (milliseconds). False for any other character, for a body without digits and for a time that
// does not fit an int.
bool ParsePauseTagNumber(const std::wstring& body, int& milliseconds);

class TSText : public TKesObjRef {
 public:
  // activeText: the ActiveTexts object that holds the state; text: the Texts object shown; sound:
  // the sound system or null (no speech then); autoEnd: the last part ends by itself.
  TSText(const TKesObjRef& activeText, const TKesObjRef& text, TSignalSlot* sound, bool autoEnd);
  // The world's text class is destroyed through this base.
  virtual ~TSText() = default;
  TSText(const TSText&) = delete;
  TSText& operator=(const TSText&) = delete;

  // Starts the given Texts object with the game's GameTextOutput and balance 0.
  virtual void StartText(const TKesObjRef& text);
  // Starts the text from its beginning; balance -100..100 goes to the speech.
  virtual void Start(int outputMode, int balance);
  // Ends the text and its speech.
  virtual void Stop();
  // Ends the current part and computes the next one; stops the text when nothing is left.
  virtual void CalculateRestText();

  // Once per frame while the text runs: ends the part when its time is over or its speech ended.
  void Update();
  // The player skipped the current part.
  void Skip() { CalculateRestText(); }
  TKesObjRef GetTextObject() const { return m_text; }
  // Warning "Invalid tag in text: '%s'" with TextRemainingText.
  void InvalidTag();

 protected:
  // A question to the sound system about the speech file; true when the reply carries the code
  // (answer is then its first value). False without a sound system.
  bool AskSound(int32_t code, int32_t& answer) const;
  // The speech file is set and found (a container entry or a file on disk).
  bool SpeechFileExists() const;
  // Reads a pause-tag body for the part of `partLength` characters before it.
  void ApplyPauseTag(const std::wstring& body, size_t partLength, int& wait, bool& scaled);

  std::filesystem::path m_speechFile;
  bool m_speechSuppressed = false;
  bool m_autoEnd;
  TTimer m_partTimer;
  TKesObjRef m_text;
  TSignalSlot* m_sound;  // the sound system, known only by its signals
};

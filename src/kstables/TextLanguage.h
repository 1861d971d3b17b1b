// The current text and speech languages of the process and TTText, the handle on a Texts object
// that picks the entry of a language. Main thread only.
#pragma once

#include <filesystem>
#include <string>

#include "datastruct/KesObjRef.h"

// Indices of Languages objects (table 18); -1 when none is set.
int GetCurrentTextLanguage();
int GetCurrentSpeechLanguage();
// Take the language's index when the handle holds a valid object of table 18; otherwise nothing.
void SetCurrentTextLanguage(const TKesObjRef& language);
void SetCurrentSpeechLanguage(const TKesObjRef& language);
// No text language (-1): the state of a game without Languages objects.
void ClearCurrentTextLanguage();
// No speech language (-1): the text language speaks.
void ClearCurrentSpeechLanguage();

// A handle on a Texts object (table 14), whose TextTextLanguages hold one entry per language.
class TTText : public TKesObjRef {
 public:
  TTText() = default;
  explicit TTText(const TKesObjRef& text) : TKesObjRef(text) {}
  TTText& operator=(const TKesObjRef& text) {
    TKesObjRef::operator=(text);
    return *this;
  }

  // The first entry of the current text language, or of the given one; a shared empty entry
  // (language -1) when the handle is empty or invalid or no entry matches.
  const TTextItem& GetTextEntry() const;
  const TTextItem& FindLanguageEntry(int language) const;
  // The text of the current text language's entry; "" when there is none (no other language is
  // tried instead).
  std::wstring GetText() const;

  // The entry of the language; when there is none, a new entry (empty text and sound file) is
  // appended to the stored list in place, without notification. For an empty or invalid handle,
  // or an object without a text list, a scratch entry that is emptied on every such call.
  TTextItem& GetOrAddLanguageEntry(int language);

  // text: as GetText. speech: the sound file of the current speech language's entry when a speech
  // language is set, else of the current text language's entry; empty when that entry has none.
  void GetTextAndSpeech(std::wstring& text, std::filesystem::path& speech) const;
};

// The current text and speech languages and the language entries of a Texts object.
#include "kstables/TextLanguage.h"

#include "kstables/GameIds.h"

namespace {

// Both start at -1, meaning no language, until a Set call is given a valid Languages object.
int g_textLanguage = -1;
int g_speechLanguage = -1;

// What lookups that find nothing answer; never changed.
const TTextItem& EmptyEntry() {
  // Callers hold this by reference, so it is a function-local static: one instance, built on first
  // use, that outlives every caller.
  static const TTextItem empty{TUtf8String(), TUtf8String(), -1};
  return empty;
}

bool TakeLanguage(const TKesObjRef& language, int& target) {
  // An invalid handle or an object of another table leaves target unchanged, so a wrong Set keeps
  // the old language.
  if (language.IsInvalid() || language.GetId().GetTable() != eLanguages) return false;
  target = language.GetId().GetIndex();
  return true;
}

}  // namespace

int GetCurrentTextLanguage() { return g_textLanguage; }
int GetCurrentSpeechLanguage() { return g_speechLanguage; }
void SetCurrentTextLanguage(const TKesObjRef& language) { TakeLanguage(language, g_textLanguage); }
void SetCurrentSpeechLanguage(const TKesObjRef& language) { TakeLanguage(language, g_speechLanguage); }
void ClearCurrentTextLanguage() { g_textLanguage = -1; }
void ClearCurrentSpeechLanguage() { g_speechLanguage = -1; }

const TTextItem& TTText::GetTextEntry() const { return FindLanguageEntry(g_textLanguage); }

const TTextItem& TTText::FindLanguageEntry(int language) const {
  if (IsInvalid()) return EmptyEntry();
  TTextVector* entries = nullptr;
  const int count = GetTextList(TGameXML::TextTextLanguages, entries);
  // The search returns the first match, so a later entry of the same language is never found. A
  // null list leaves the loop unrun.
  for (int i = 0; entries && i < count; ++i)
    if ((*entries)[static_cast<size_t>(i)].languageId == language) return (*entries)[static_cast<size_t>(i)];
  return EmptyEntry();
}

std::wstring TTText::GetText() const { return GetTextEntry().text.GetString(); }

TTextItem& TTText::GetOrAddLanguageEntry(int language) {
  // The entry is static so the returned reference stays valid. Every failing call resets it, so
  // anything written into it is lost at the next failure.
  static TTextItem scratch;
  TTextVector* entries = nullptr;
  if (IsInvalid() || GetFieldType(TGameXML::TextTextLanguages) != t_texts) {
    scratch = TTextItem{TUtf8String(), TUtf8String(), -1};
    return scratch;
  }
  GetTextList(TGameXML::TextTextLanguages, entries);
  for (TTextItem& entry : *entries)
    if (entry.languageId == language) return entry;
  entries->push_back(TTextItem{TUtf8String(), TUtf8String(), language});
  return entries->back();
}

void TTText::GetTextAndSpeech(std::wstring& text, std::filesystem::path& speech) const {
  text = GetText();
  // When a speech language is set, its own entry is used even if that entry has no sound; the text
  // language's entry is used only when no speech language is set.
  const TTextItem& entry = g_speechLanguage != -1 ? FindLanguageEntry(g_speechLanguage) : GetTextEntry();
  entry.sound.GetFileName(speech);
}

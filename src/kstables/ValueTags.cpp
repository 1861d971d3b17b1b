/*
 * Expands value tags by repeatedly finding the first "<v", parsing its kind and name, looking the
 * name up among Values objects and splicing in the result. Also turns a character count into a
 * reading time.
 */
#include "kstables/ValueTags.h"

#include <climits>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"

bool ReplaceValueTags(std::wstring& text, const TKestrune& database) {
  int replaced = 0;
  for (;;) {
    const size_t a = text.find(L"<v");
    if (a == std::wstring::npos) return true;
    if (replaced >= kMaxValueTagReplacements) return false;
    const size_t e = text.find(L'>', a);
    if (e == std::wstring::npos) return false;

    bool isString = false;
    size_t nameStart = 0;
    if (text[a + 2] == L'=') {  // e >= a + 2, so a + 2 is inside the text
      nameStart = a + 3;
    } else {
      // Fewer than six characters from a cannot hold a kind, "=", a name and ">"; "<vi=>" has five
      // and fails.
      if (text.size() - a < 6) return false;
      const wchar_t kind = text[a + 2];
      if ((kind != L'i' && kind != L's') || text[a + 3] != L'=') return false;
      isString = kind == L's';
      nameStart = a + 4;  // the "=" at a + 3 is not ">", so e >= a + 4
    }

    TKesObjRef value;
    std::wstring replacement;
    // The name lies between the "=" and the first ">": "<vs=Title>" gives "Title".
    if (!database.FindObjectByName(text.substr(nameStart, e - nameStart), eValues, value))
      replacement = L"'?'";
    else if (isString)
      replacement = value.GetString(TGameXML::ValueString);
    else
      replacement = FormatIntValue(value.GetInt(TGameXML::ValueInt));

    // The whole tag, ">" included, is replaced.
    text.replace(a, e - a + 1, replacement);
    ++replaced;
  }
}

std::wstring FormatIntValue(int value) { return FromUtf8(KesFormat("%d", value)); }

int GetReadingTime(int characterCount) {
  if (characterCount <= 0) return 0;
  // Example: 10 characters give 1300.
  const float time = static_cast<float>(characterCount) * 130.0f;
  if (time >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(time);
}

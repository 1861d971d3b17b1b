/*
 * Builds readable names for text objects from the chain of their parents, and for action parts
 * from a list of command names plus their links and path. One function-local static settings
 * struct holds the owner label, the id flag and the command names; the setters fill it and the
 * name builders read it on every call, so a changed setting affects only later names.
 */
#include "kstables/DisplayNames.h"

#include <vector>

#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "baselib/Utf8String.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"

namespace {

struct TDisplayNameSettings {
  std::wstring ownerLabel;
  bool showIds = true;
  std::vector<TUtf8String> commandNames;
};

// A function-local static is built on the first call, so the settings exist before any setter or
// builder uses them.
TDisplayNameSettings& Settings() {
  static TDisplayNameSettings settings;
  return settings;
}

std::wstring NameOf(const TKesObjRef& object) { return object.GetName().GetString(); }
TTableId TableOf(const TKesObjRef& object) { return object.GetId().GetTable(); }

// The first `count` characters.
std::wstring Head(const std::wstring& text, size_t count) { return text.substr(0, count); }

// Tries the owner patterns in a fixed order and returns at the first match, using the parent,
// grandparent and great-grandparent of the text.
std::wstring BuildTextName(const TKesObjRef& text) {
  const TKesObjRef p1 = text.GetParent();
  const TKesObjRef p2 = p1.GetParent();
  const TKesObjRef p3 = p2.GetParent();
  const std::wstring separator = L": ";

  // Text under a comment set always shows its first 10 characters followed by "...", even when the
  // text is shorter.
  if (TableOf(p2) == eCommentSets)
    return NameOf(p2) + separator + Settings().ownerLabel + separator + Head(TTText(text).GetText(), 10) + L"..." +
           separator + NameOf(text);

  if (TableOf(p3) == eCharacters) return NameOf(p3) + separator + NameOf(p2) + separator + NameOf(text);

  if (TableOf(p1) == eDialogParts) {
    std::wstring result;
    std::wstring dialogName;
    TKesObjRef current = p1;
    // Walks up to the nearest Characters ancestor; dialogName is overwritten at each Dialogs
    // object on the way, so the highest one below the character wins. Without a character, only
    // the words are shown.
    while (!current.IsInvalid() && TableOf(current) != eCharacters) {
      if (TableOf(current) == eDialogs) dialogName = NameOf(current);
      current = current.GetParent();
    }
    if (!current.IsInvalid()) result = NameOf(current) + separator + dialogName + separator;
    const std::wstring words = TTText(text).GetText();
    // Texts up to 13 characters are shown whole; a 14-character text becomes its first 10 plus
    // "...", 13 characters in all, so shortening never makes a name longer.
    result += words.size() > 13 ? Head(words, 10) + L"..." : words;
    return result;
  }

  if (TableOf(p3) == eObjects) {
    const TKesObjRef p4 = p3.GetParent();
    if (TableOf(p4) == eScenes) return NameOf(p4) + separator + NameOf(p3) + separator + NameOf(p2);
    return NameOf(p3) + separator + NameOf(p2);
  }

  // An object linked directly in the game's item list is named by that object alone.
  if (TableOf(p1) == eObjects && p1.GetParentFieldId() == TGameXML::GameItems) return NameOf(p1);

  // Any other text is named by its grandparent, then its parent.
  return NameOf(p2) + separator + NameOf(p1);
}

}  // namespace

std::wstring GetTextDisplayName(const TKesObjRef& text) {
  if (text.IsInvalid()) return std::wstring();
  const std::wstring name = BuildTextName(text);
  if (!Settings().showIds) return name;
  return FromUtf8(KesFormat("Id: %d - %s", text.GetId().GetIndex(), name));
}

std::wstring GetActionPartDisplayName(const TKesObjRef& actionPart) {
  const std::vector<TUtf8String>& names = Settings().commandNames;
  const int command = actionPart.GetInt(TGameXML::ActionPartCommand);
  std::wstring result;
  // A negative command or one beyond the registered names leaves the command part empty, and the
  // arguments follow on their own.
  if (command >= 0 && static_cast<size_t>(command) < names.size()) result = names[static_cast<size_t>(command)].GetString();

  const TKesObjRef link = actionPart.GetLink(TGameXML::ActionPartLink);
  if (link.GetObject()) result += L" '" + NameOf(link) + L"'";
  const TKesObjRef altLink = actionPart.GetLink(TGameXML::ActionPartAltLink);
  if (altLink.GetObject()) result += L" '" + NameOf(altLink) + L"'";
  const std::wstring path = WideFromPath(actionPart.GetPath(TGameXML::ActionPartPath));
  // Only the file-name part of the path is shown, not its folders.
  if (!path.empty()) result += L" '" + GetFileNamePart(path) + L"'";
  return result;
}

void SetTextDisplayLabel(const std::wstring& label) { Settings().ownerLabel = label; }

void SetShowTextIds(bool show) { Settings().showIds = show; }

void AddActionPartCommandName(bool append, const std::wstring& name) {
  // Without append the list is cleared first, so the ids start again at 0 with this name.
  if (!append) Settings().commandNames.clear();
  Settings().commandNames.emplace_back(name);
}

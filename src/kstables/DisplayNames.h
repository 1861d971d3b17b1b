// Readable names of Texts objects (which have no meaningful names of their own) and of action
// parts (made from their command and arguments), for the tools that list objects. The settings
// below are process-wide; main thread only.
#pragma once

#include <string>

#include "datastruct/KesObjRef.h"

// The display-name function of the Texts group: built from the owners of the text ("" for an
// empty or invalid handle), prefixed "Id: %d - " while ids are shown.
std::wstring GetTextDisplayName(const TKesObjRef& text);
// The display-name function of the ActionParts group: the command's name, then the names of the
// linked objects and the file name of the path, each as " '...'".
std::wstring GetActionPartDisplayName(const TKesObjRef& actionPart);

// The label put between a comment set and its text (initially empty).
void SetTextDisplayLabel(const std::wstring& label);
// Whether text display names start with the text's id (initially true).
void SetShowTextIds(bool show);
// Appends a command name (ids count from 0 in the order of the calls); without append the list
// is emptied first.
void AddActionPartCommandName(bool append, const std::wstring& name);

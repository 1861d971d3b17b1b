// Small table-specific helpers of the game schema: the direction order of an outfit's animation
// lists and the caption by which a dialog part is named.
#pragma once

#include <string>

#include "datastruct/KesObjRef.h"

// Smaller AnimationDirection first; equal directions by smaller order.
bool CompareAnimationsByDirection(const TKesObjRef& a, const TKesObjRef& b);

// The dialog part's position numbers in its dialogs ("3." or "2.3."), a blank, and its text in the
// current text language, cut to 77 characters and "..." when it is longer than 80.
std::wstring GetDialogPartCaption(const TKesObjRef& dialogPart);

// The texts that a game really uses: collected from actions, dialogs and the names of objects,
// characters and buttons, in the order of TKestruneGame::GetTableObjectsInUse. Each function
// appends what it finds, one retained entry per use (a text used twice is listed twice).
#pragma once

#include "datastruct/KesObjRef.h"

// A Texts object with at least one language entry whose text is not empty.
bool IsFilledText(const TKesObjRef& text);
// Appends the text when it is filled.
void CollectFilledText(TObjectVector& objects, const TKesObjRef& text);
// Appends the Texts objects that the action's parts link, in part order.
void CollectActionTexts(TObjectVector& objects, const TKesObjRef& action);
// Appends, part by part, the texts of the dialog and of the dialogs and actions it leads to.
// Every dialog is entered once per call, so dialogs that lead back to each other end.
void CollectDialogTexts(TObjectVector& objects, const TKesObjRef& dialog);

// The fonts installed in the system (on Windows the registry's font list and the fonts folder;
// here fontconfig): the file of a font by its display name.
#pragma once

#include <string>

// The file of an installed font whose name begins with the display name (case does not matter):
// a full name equal to it first, then a family name equal to it, then the shortest name that
// begins with it; equal names are decided by the file path. Empty when none has it.
std::string PlatformFindFontFile(const std::string& displayName);

// The file of the system's configured monospace font (fontconfig's "monospace" family); empty when
// fontconfig names none.
std::string PlatformFindMonospaceFontFile();

// Modal message boxes of the player (start-up failures, fatal errors). A headless run sets
// KES_MESSAGEBOX_TO_LOG=1 so that no box ever blocks; the text then goes to standard error.
#pragma once

#include <string>

// Shows a modal error box; returns false when the box was not shown (headless or no display).
bool ShowMessageBox(const std::string& title, const std::string& text);

// True when boxes are sent to the log instead of the screen.
bool MessageBoxesGoToLog();

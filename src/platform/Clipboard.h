// The system clipboard as plain text: the editing code opens it, reads or replaces its text and
// closes it again. With a window system (SDL's video subsystem running) the text goes through
// SDL's clipboard; without one, through a clipboard kept inside this process. Main thread only.
#pragma once

#include <string>

class TClipboard {
 public:
  virtual ~TClipboard() = default;

  // Opens the clipboard for one copy or paste; false when no clipboard can be had.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Empties the clipboard.
  virtual void Clear() = 0;
  // Whether the clipboard offers plain text.
  virtual bool HasText() = 0;
  // The clipboard's text (UTF-8); false when it cannot be fetched.
  virtual bool GetText(std::string& utf8) = 0;
  // Puts the text (UTF-8) on the clipboard; false when the clipboard did not take it.
  virtual bool SetText(const std::string& utf8) = 0;
};

// The clipboard of the process: the one installed with SetClipboard, else SDL's while its video
// subsystem runs, else the in-process clipboard.
TClipboard& GetClipboard();
// Installs a clipboard of the caller's (not owned; null returns to the default choice) and
// returns the one installed before.
TClipboard* SetClipboard(TClipboard* clipboard);
// The clipboard kept inside this process.
TClipboard& GetProcessClipboard();

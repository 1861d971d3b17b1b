// Stand-ins for base-library services that the shell needs before the base library offers them:
// the millisecond stopwatch, the size parser of "640x480" and the standard folders of the game.
// Each forwards to its base-library counterpart once that exists; callers use only these names.
#pragma once

#include <cstdint>
#include <string>

// A millisecond stopwatch on the monotonic clock; construction starts it.
class TShellTimer {
 public:
  TShellTimer() { Start(); }
  int64_t Start();
  int32_t GetElapsed() const;
  void AddToStart(int32_t ms) { m_start += ms; }

 private:
  int64_t m_start = 0;
};

// Digits, a lower-case x, digits and nothing else; false leaves width and height alone.
bool ParseSizeString(const std::wstring& text, int& width, int& height);

// The folders of the running game. The configuration and log folders end with "/" and are
// created when missing; the resources folder is the program's folder (or, when allowed and the
// game is not a container game, the working folder).
void ShellSetUseLocalAppDataDir(bool local);
void ShellSetConfigDirNames(const std::wstring& company, const std::wstring& game, const std::wstring& fallback);
void ShellSetContainerGame(bool containerGame);
std::wstring ShellGetConfigDir();
std::wstring ShellGetLogFileDir();
std::wstring ShellGetResourcesDir(bool allowWorkingDir);

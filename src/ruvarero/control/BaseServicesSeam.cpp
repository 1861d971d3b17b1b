/*
 * Supplies the shell's monotonic millisecond stopwatch, a width-by-height parser and the game's
 * folders. The folder names live in file-level globals set by the ShellSet calls, and GameFolder
 * reads them on every call, so they must be set before the config or log folder is requested.
 */
#include "ruvarero/control/BaseServicesSeam.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "baselib/Log.h"
#include "baselib/StringConv.h"

namespace {

std::wstring g_company;
std::wstring g_game;
std::wstring g_fallback;
bool g_local = true;
bool g_containerGame = false;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

// $XDG_DATA_HOME, else $HOME/.local/share; always ending with "/".
std::wstring UserDataBase() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  if (base.empty() || base.back() != '/') base += '/';
  return FromUtf8(base);
}

std::wstring GameFolder() {
  std::wstring dir = UserDataBase();
  // Company A with game B gives base + "A/B/", company A alone gives "A/", game B alone gives
  // "B/", and with neither the fallback name goes under the fixed studio folder.
  if (!g_company.empty()) {
    dir += g_company + L"/";
    if (!g_game.empty()) dir += g_game + L"/";
  } else if (!g_game.empty()) {
    dir += g_game + L"/";
  } else {
    dir += L"KestruneStudio/" + g_fallback + L"/";
  }
  return dir;
}

bool EnsureFolder(const std::wstring& dir) {
  std::error_code ec;
  std::filesystem::path p(ToUtf8(dir));
  // Errors stay in ec rather than being thrown, and the final is_directory check decides the
  // result, so a folder made meanwhile by another process still counts.
  if (std::filesystem::is_directory(p, ec)) return true;
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

}  // namespace

int64_t TShellTimer::Start() {
  m_start = NowMs();
  return m_start;
}

int32_t TShellTimer::GetElapsed() const {
  // Subtracting in 32 bits wraps modulo 2^32: start low bits 0xFFFFFF00 and now 0x00000100 give
  // 512 ms, and past 2^31 ms the result turns negative.
  return static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(m_start));
}

bool ParseSizeString(const std::wstring& text, int& width, int& height) {
  size_t i = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
  // For "640x480" the digits end at i = 3 on the x, and j = 4; empty width, a missing or
  // upper-case x, or nothing after it all fail.
  if (i == 0 || i >= text.size() || text[i] != L'x') return false;
  size_t j = i + 1;
  if (j >= text.size()) return false;
  for (size_t k = j; k < text.size(); ++k)
    if (text[k] < L'0' || text[k] > L'9') return false;
  auto w = ParseInt64(ToUtf8(text.substr(0, i)));
  auto h = ParseInt64(ToUtf8(text.substr(j)));
  // Values above INT32_MAX, or digit runs that ParseInt64 rejects, fail before either output is
  // written.
  if (!w || !h || *w > INT32_MAX || *h > INT32_MAX) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

void ShellSetUseLocalAppDataDir(bool local) { g_local = local; }

void ShellSetConfigDirNames(const std::wstring& company, const std::wstring& game, const std::wstring& fallback) {
  g_company = company;
  g_game = game;
  g_fallback = fallback;
}

void ShellSetContainerGame(bool containerGame) { g_containerGame = containerGame; }

std::wstring ShellGetConfigDir() {
  std::wstring dir = GameFolder();
  if (!EnsureFolder(dir)) KES_LOG_ERROR("cannot create directory (%s) for config", dir);
  return dir;
}

std::wstring ShellGetLogFileDir() {
  std::wstring dir = GameFolder();
  if (!EnsureFolder(dir)) KES_LOG_ERROR("cannot create directory (%s) for logfile", dir);
  return dir;
}

std::wstring ShellGetResourcesDir(bool allowWorkingDir) {
  if (allowWorkingDir && !g_containerGame) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) return FromUtf8(cwd.string());
  }
  char buffer[4096];
  // readlink writes no terminator, so one byte is kept for it; an error or empty result yields
  // ".".
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return L".";
  buffer[n] = 0;
  return FromUtf8(std::filesystem::path(buffer).parent_path().string());
}

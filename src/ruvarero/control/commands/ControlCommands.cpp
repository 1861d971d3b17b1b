// What the command families of ControlCommands.h share: their registration, the controller
// service they use, the kept text registrations and the system opener for web pages.
#include "ruvarero/control/commands/ControlCommands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <string>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/kesLua.h"
#include "ruvarero/control/MasterControl.h"
#include "ruvarero/control/commands/GameClientCommands.h"
#include "ruvarero/control/devices/GameController.h"

namespace {

TGameController* g_installedController = nullptr;

// The Lua call of a script mouse handler: the event code and the mouse position (x, y).
void CallScriptMouseHandler(const std::wstring& name, int code, const TPoint& position) {
  TArgValue codeValue;
  codeValue.SetInt(code);
  TArgValue positionValue;
  positionValue.SetPoint(position);
  LuaExecuteFunction(name, TArgValueList{&codeValue, &positionValue}, TArgValueList());
}

}  // namespace

void RegisterGameControlCommands(lua_State* L) {
  if (!L) return;
  RegisterGameClientCommands(L);
  RegisterEventCommands(L);
  RegisterWindowCommands(L);
  RegisterPropertyCommands(L);
  RegisterHapticCommands(L);
  LuaSnapshotGlobals(L);
  SetScriptMouseHandlerCaller(&CallScriptMouseHandler);
}

void SetScriptGameController(TGameController* controller) { g_installedController = controller; }

TGameController& GetScriptGameController() {
  if (g_installedController) return *g_installedController;
  // Never destroyed: its destructor would close the process-wide controllers at exit.
  static TGameController* own = new TGameController();
  return *own;
}

bool IsOpenableWebAddress(const std::wstring& url) {
  std::wstring scheme;
  const size_t colon = url.find(L"://");
  if (colon != std::wstring::npos) {
    for (size_t i = 0; i < colon; ++i) scheme += static_cast<wchar_t>(std::towlower(url[i]));
  }
  if ((scheme != L"http" && scheme != L"https") || url.size() == colon + 3) {
    KES_LOG_WARNING("Only http and https addresses can be opened: %s", url);
    return false;
  }
  for (wchar_t c : url) {
    if (std::iswcntrl(c)) {
      KES_LOG_WARNING("The address holds a control character and is not opened.");
      return false;
    }
  }
  return true;
}

bool OpenWebPageWithSystemOpener(const std::wstring& url) {
  if (!IsOpenableWebAddress(url)) return false;
  const std::string address = ToUtf8(url);
  // The opener runs in a grandchild, so nothing waits for the browser; a pipe closed on exec tells
  // whether the opener could be started at all.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    close(pipeFds[0]);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
      execvp("xdg-open", argv);
      const int error = errno;
      (void)!write(pipeFds[1], &error, sizeof error);
      _exit(127);
    }
    if (grandchild < 0) {
      const int error = errno;
      (void)!write(pipeFds[1], &error, sizeof error);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(pipeFds[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  if (got > 0) {
    KES_LOG_WARNING("The web browser could not be started (xdg-open): %s", std::string(strerror(error)));
    return false;
  }
  return true;
}

// The remote debugger module that scripts load with require("mobdebug"): our own module speaking
// the debugger's line protocol over LuaSocket. The script's side (start, loop, on, off, pause,
// coro, yield, setbreakpoint, done) connects only when start(host, port), loop(host, port) or
// connect(host, port) is called, to the host the script names (default the loopback address, port
// 8172); the front end's side (handle, and listen, a console front end on the loopback address by
// default) drives such a script. line and dump write values as Lua text.
#pragma once

#include <cstddef>

// The module's Lua text and its size.
const char* GetLuaDebuggerText(size_t& size);

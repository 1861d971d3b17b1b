// The remote debugger client that scripts load with require("mobdebug"): our own module speaking
// the debugger's line protocol over LuaSocket. Loading it opens no connection; only start(host,
// port) connects, to the host the script names (default the loopback address, port 8172).
#pragma once

#include <cstddef>

// The module's Lua text and its size.
const char* GetLuaDebuggerText(size_t& size);

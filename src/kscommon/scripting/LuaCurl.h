// The Lua module `curl`: libcurl's easy interface (one blocking transfer per handle) and its multi
// interface (several easy handles driven together without blocking) for the game's scripts, with
// libcurl's option, information and error numbers as named fields. It keeps the name and version
// of the Lua binding it extends ("luacurl" 1.1.0); the multi handle is our addition.
// Everything runs on the thread that runs the scripts; callbacks call back into the Lua state.
// The module never switches TLS verification off by itself.
#pragma once

struct lua_State;

// Creates the metatables "curlT" and "curlmT" and registers the global table
// `curl` (also what require("curl") answers). Leaves the module table on the stack: 1 result. libcurl
// itself opens (and is initialised) when a script first uses it.
int OpenCurlModule(lua_State* L);

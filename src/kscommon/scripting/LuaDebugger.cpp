#include "kscommon/scripting/LuaDebugger.h"

#include <cstring>

namespace {

// Commands (one line each) and answers:
//   SETB file line / DELB file line  -> "200 OK" (DELB * 0 removes every breakpoint)
//   SETW expression                  -> "200 OK index";  DELW index -> "200 OK"
//   EXEC chunk                       -> "200 OK length\n" + results, or "401 Error in Expression length\n" + message
//   STEP, OVER, OUT, RUN             -> "200 OK", then "202 Paused file line" (or "203 Paused file line
//                                       watch") when execution stops again
//   STACK                            -> "200 OK " + the frames as a Lua table text
//   SUSPEND, BASEDIR dir, OUTPUT ... -> "200 OK";  DONE, EXIT -> "200 OK" and the session ends
//   anything else (LOAD included)    -> "400 Bad Request"
// EXIT ends the debugging session only, never the game.
const char kDebuggerText[] = R"LUA(
local debug = require("debug")
local M = { _NAME = "mobdebug", host = "127.0.0.1", port = 8172 }

local connection = nil
local breakpoints = {}
local watches = {}
local basedir = ""
local stepMode, stepDepth = nil, 0
local ownSource = debug.getinfo(1, "S").source

local function normalise(source)
  source = source:gsub("^[@=]", ""):gsub("\\", "/")
  if basedir ~= "" and source:sub(1, #basedir) == basedir then source = source:sub(#basedir + 1) end
  return source
end

local function depth()
  local level = 3
  while debug.getinfo(level, "l") do level = level + 1 end
  return level
end

local function serialise(value, seen)
  local kind = type(value)
  if kind == "string" then return string.format("%q", value) end
  if kind == "number" or kind == "boolean" or kind == "nil" then return tostring(value) end
  if kind == "table" then
    seen = seen or {}
    if seen[value] then return "nil --[[cycle]]" end
    seen[value] = true
    local parts = {}
    for k, v in pairs(value) do
      parts[#parts + 1] = "[" .. serialise(k, seen) .. "]=" .. serialise(v, seen)
    end
    return "{" .. table.concat(parts, ",") .. "}"
  end
  return string.format("%q", tostring(value))
end

local function send(text) if connection then connection:send(text) end end

-- The locals and upvalues of the paused function, for EXEC and watches.
local function frameEnvironment(level)
  local env = {}
  local info = debug.getinfo(level, "f")
  if info and info.func then
    local i = 1
    while true do
      local name, value = debug.getupvalue(info.func, i)
      if not name then break end
      env[name] = value
      i = i + 1
    end
  end
  local i = 1
  while true do
    local name, value = debug.getlocal(level, i)
    if not name then break end
    if name:sub(1, 1) ~= "(" then env[name] = value end
    i = i + 1
  end
  return setmetatable(env, { __index = _G })
end

local function evaluate(chunk, env)
  local f, err = loadstring(chunk, "=(debugger)")
  if not f then return false, err end
  setfenv(f, env)
  local results = { pcall(f) }
  if not results[1] then return false, tostring(results[2]) end
  return true, serialise({ unpack(results, 2, table.maxn(results)) })
end

local function stack()
  local frames = {}
  local level = 4
  while true do
    local info = debug.getinfo(level, "Sln")
    if not info then break end
    if info.source ~= ownSource then
      frames[#frames + 1] = { info.name or "?", normalise(info.source), info.currentline }
    end
    level = level + 1
  end
  return serialise(frames)
end

local function commands(env)
  while connection do
    local line = connection:receive("*l")
    if not line then M.done() return end
    local command, rest = line:match("^(%S+)%s*(.-)%s*$")
    command = command and command:upper() or ""
    if command == "SETB" or command == "DELB" then
      local file, number = rest:match("^(.-)%s+(%d+)$")
      number = tonumber(number)
      if not file then
        send("400 Bad Request\n")
      elseif command == "SETB" then
        breakpoints[number] = breakpoints[number] or {}
        breakpoints[number][normalise(file)] = true
        send("200 OK\n")
      else
        if file == "*" and number == 0 then breakpoints = {}
        elseif breakpoints[number] then breakpoints[number][normalise(file)] = nil end
        send("200 OK\n")
      end
    elseif command == "SETW" then
      local f = loadstring("return (" .. rest .. ")", "=(watch)")
      if f then
        watches[#watches + 1] = f
        send("200 OK " .. #watches .. "\n")
      else
        send("400 Bad Request\n")
      end
    elseif command == "DELW" then
      local index = tonumber(rest)
      if index then watches[index] = false end
      send("200 OK\n")
    elseif command == "EXEC" then
      local ok, text = evaluate(rest, env or setmetatable({}, { __index = _G }))
      if ok then send("200 OK " .. #text .. "\n" .. text)
      else send("401 Error in Expression " .. #text .. "\n" .. text) end
    elseif command == "STEP" then stepMode = "into" send("200 OK\n") return
    elseif command == "OVER" then stepMode, stepDepth = "over", depth() - 1 send("200 OK\n") return
    elseif command == "OUT" then stepMode, stepDepth = "out", depth() - 1 send("200 OK\n") return
    elseif command == "RUN" then stepMode = nil send("200 OK\n") return
    elseif command == "STACK" then send("200 OK " .. stack() .. "\n")
    elseif command == "BASEDIR" then basedir = rest send("200 OK\n")
    elseif command == "SUSPEND" or command == "OUTPUT" then send("200 OK\n")
    elseif command == "DONE" or command == "EXIT" then send("200 OK\n") M.done() return
    else send("400 Bad Request\n") end
  end
end

local function hook(event, line)
  local info = debug.getinfo(2, "S")
  if not info or info.source == ownSource then return end
  local file = normalise(info.source)
  local pause = stepMode == "into"
    or (stepMode == "over" and depth() <= stepDepth)
    or (stepMode == "out" and depth() < stepDepth)
    or (breakpoints[line] ~= nil and breakpoints[line][file] == true)
  local watchIndex
  local env
  if not pause then
    for index, watch in ipairs(watches) do
      if watch then
        env = env or frameEnvironment(3)
        setfenv(watch, env)
        local ok, value = pcall(watch)
        if ok and value then pause, watchIndex = true, index break end
      end
    end
  end
  if not pause and connection then
    -- A SUSPEND sent while running stops at the next line.
    connection:settimeout(0)
    local request = connection:receive("*l")
    connection:settimeout()
    if request and request:upper():match("^SUSPEND") then pause = true end
  end
  if not pause then return end
  if watchIndex then send(string.format("203 Paused %s %d %d\n", file, line, watchIndex))
  else send(string.format("202 Paused %s %d\n", file, line)) end
  commands(env or frameEnvironment(3))
end

-- Connects to the debugger front end and stops at the next line. Nothing connects before.
function M.start(host, port)
  if connection then return true end
  local socket = require("socket")
  local client, err = socket.connect(host or M.host, port or M.port)
  if not client then
    print(string.format("Could not connect to %s:%s: %s", host or M.host, port or M.port, tostring(err)))
    return false
  end
  connection = client
  stepMode = "into"
  if jit and jit.off then jit.off() end
  debug.sethook(hook, "l")
  return true
end

function M.off() debug.sethook() end
function M.on() if connection then debug.sethook(hook, "l") end end
function M.pause() stepMode = "into" end

function M.done()
  debug.sethook()
  if connection then connection:close() end
  connection = nil
  stepMode = nil
  if jit and jit.on then jit.on() end
end

return M
)LUA";

}  // namespace

const char* GetLuaDebuggerText(size_t& size) {
  size = std::strlen(kDebuggerText);
  return kDebuggerText;
}

/*
 * Keeps a debugger for Lua scripts as Lua source text in one raw string, which GetLuaDebuggerText
 * hands out together with its length. On the script's side, start or loop connects to a front end
 * over TCP through the socket library, switches the JIT off where one exists, and installs a line
 * hook. The hook pauses at steps, breakpoints or true watch expressions, and answers commands
 * through module-local state (connection, breakpoints, watches, step mode). done removes the hook,
 * gives print back and switches the JIT on again. On the front end's side, handle and listen send
 * the same one-line commands and read the answers.
 */
#include "kscommon/scripting/LuaDebugger.h"

#include <cstring>

namespace {

// Commands (one line each) and answers:
//   SETB file line / DELB file line  -> "200 OK" (DELB * 0 removes every breakpoint)
//   SETW expression                  -> "200 OK index";  DELW index -> "200 OK"
//   EXEC chunk                       -> "200 OK length\n" + results, or "401 Error in Expression length\n" + message
//   STEP, OVER, OUT, RUN             -> "200 OK", then "202 Paused file line" (or "203 Paused file line
//                                       watch") when execution stops again
//   STACK                            -> "200 OK " + the frames as one line of Lua text
//   OUTPUT stdout c|r|d              -> "200 OK": print's lines are copied to the front end (c),
//                                       sent there only (r), or printed as before (d); any other
//                                       stream or mode -> "400 Bad Request"
//   SUSPEND, BASEDIR dir             -> "200 OK";  DONE, EXIT -> "200 OK" and the session ends
//   anything else (LOAD included)    -> "400 Bad Request" (a LOAD's chunk is read and dropped)
// A line that print writes while its output goes to the front end reaches it, between the answers,
// as "204 Output stdout length\n" and the line's bytes (its values joined by tabs, and a newline).
// While the script runs, SUSPEND stops it at the next line looked at, SETB and DELB take effect at
// once and other commands wait for the next pause. EXIT ends the debugging session only, never
// the game. The script connects only where it asks (start, loop, connect; default the loopback
// address) and the console front end (listen) listens on the loopback address unless told
// otherwise.
const char kDebuggerText[] = R"LUA(
local debug = require("debug")
local M = { _NAME = "mobdebug", host = "127.0.0.1", port = 8172 }

local connection = nil       -- the socket to the front end while a session runs
local pendingInput = nil     -- the start of a line that arrived while the script ran
local deferred = nil         -- a command that arrived while the script ran, answered at the next pause
local breakpoints = {}       -- [line][file] = true
local watches = {}           -- compiled watch expressions; false where one was removed
local watchCount = 0
local basedir = ""
local stepMode, stepHeight, stepCoroutine = nil, 0, nil
local evaluating = false     -- an EXEC at a pause runs without stopping anywhere
local coroutinesToo = false
local coroutineState = setmetatable({}, { __mode = "k" })  -- [co] = true after on(), false after off()
local checkCountdown = 0
local CHECK_EVERY = 100      -- lines run between two looks for a command sent while running
local ownSource = debug.getinfo(1, "S").source
local EVAL_SOURCE, WATCH_SOURCE = "=(debugger)", "=(watch)"
local STACK_DEPTH = 6        -- nesting shown of the values in a STACK answer
local ownPrint = nil         -- the program's print while OUTPUT has put outputPrint in its place
local outputPrint = nil

local function normalise(source)
  source = source:gsub("^[@=]", ""):gsub("\\", "/")
  if basedir ~= "" and source:sub(1, #basedir) == basedir then source = source:sub(#basedir + 1) end
  return source
end

-- The number of frames from `level` (1 = the caller) to the bottom of the running stack.
local function heightAt(level)
  local n = 0
  while debug.getinfo(level + 1 + n, "l") do n = n + 1 end
  return n
end

-- ---- values as Lua text ----

local function keyOrder(a, b)
  local ta, tb = type(a), type(b)
  if ta ~= tb then return ta < tb end
  if ta == "number" or ta == "string" then return a < b end
  return tostring(a) < tostring(b)
end

local function serialise(value, path, depth, maxDepth)
  local kind = type(value)
  if kind == "string" then return (string.format("%q", value):gsub("\\\n", "\\n")) end
  if kind == "number" then
    if value ~= value then return "0/0" end
    if value == math.huge then return "1/0" end
    if value == -math.huge then return "-1/0" end
    if tonumber(tostring(value)) == value then return tostring(value) end
    return string.format("%.17g", value)
  end
  if kind == "boolean" or kind == "nil" then return tostring(value) end
  if kind ~= "table" or depth >= maxDepth then return (string.format("%q", tostring(value)):gsub("\\\n", "\\n")) end
  if path[value] then return "nil --[[cycle]]" end
  path[value] = true
  local parts, count = {}, #value
  for i = 1, count do parts[#parts + 1] = "[" .. i .. "]=" .. serialise(value[i], path, depth + 1, maxDepth) end
  local keys = {}
  for k in pairs(value) do
    if not (type(k) == "number" and k >= 1 and k <= count and k % 1 == 0) then keys[#keys + 1] = k end
  end
  table.sort(keys, keyOrder)
  for _, k in ipairs(keys) do
    parts[#parts + 1] = "[" .. serialise(k, path, depth + 1, maxDepth) .. "]=" .. serialise(value[k], path, depth + 1, maxDepth)
  end
  path[value] = nil
  return "{" .. table.concat(parts, ",") .. "}"
end

-- One line of Lua text for the value: tables in braces with their keys sorted, strings quoted,
-- what cannot be written (functions, userdata, threads) as the quoted text tostring gives, a
-- table that contains itself cut off as nil.
function M.line(value) return serialise(value, {}, 0, math.huge) end
-- A chunk that gives the value back when run: "return " and its line.
function M.dump(value) return "return " .. M.line(value) end

-- ---- the script's side ----

local function send(text) if connection then connection:send(text) end end

-- print as the program had it, after OUTPUT d or the end of the session (unless the script has
-- put a print of its own in place since).
local function restoreOutput()
  if ownPrint and rawequal(print, outputPrint) then print = ownPrint end
  ownPrint, outputPrint = nil, nil
end

-- OUTPUT stdout c|r|d: print's lines go to the front end as well (c) or only (r), framed as an
-- answer with a body; d gives print back. Without a session the lines are printed as before.
local function setOutput(stream, mode)
  if stream ~= "stdout" or not (mode == "c" or mode == "r" or mode == "d") then return false end
  restoreOutput()
  if mode == "d" then return true end
  local own = print
  ownPrint = own
  outputPrint = function(...)
    if connection then
      local parts = {}
      for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
      local text = table.concat(parts, "\t") .. "\n"
      send("204 Output stdout " .. #text .. "\n" .. text)
      if mode == "r" then return end
    end
    return own(...)
  end
  print = outputPrint
  return true
end

-- The variables the frame at `level` (1 = the caller) sees, for EXEC and watches: its locals, its
-- upvalues, then the globals. Assigning to a local or an upvalue changes it in the frame;
-- anything else becomes a global.
local function frameEnvironment(level)
  level = level + 1
  local info = debug.getinfo(level, "f")
  local func = info and info.func
  local height = heightAt(level)
  local localIndex, upvalueIndex, values = {}, {}, {}
  if func then
    for i = 1, math.huge do
      local name, value = debug.getupvalue(func, i)
      if not name then break end
      upvalueIndex[name], values[name] = i, value
    end
  end
  for i = 1, math.huge do
    local name, value = debug.getlocal(level, i)
    if not name then break end
    if name:sub(1, 1) ~= "(" then
      localIndex[name], values[name], upvalueIndex[name] = i, value, nil
    end
  end
  return setmetatable({}, {
    __index = function(_, name)
      if localIndex[name] or upvalueIndex[name] then return values[name] end
      return _G[name]
    end,
    __newindex = function(_, name, value)
      if localIndex[name] then
        values[name] = value
        debug.setlocal(heightAt(1) - height + 1, localIndex[name], value)
      elseif upvalueIndex[name] then
        values[name] = value
        debug.setupvalue(func, upvalueIndex[name], value)
      else
        _G[name] = value
      end
    end,
  })
end

local function evaluate(chunk, env, debugged)
  local f, err = loadstring(chunk, EVAL_SOURCE)
  if not f then return false, err end
  setfenv(f, env)
  local was = evaluating
  evaluating = not debugged
  local results = { pcall(f) }
  evaluating = was
  if not results[1] then return false, tostring(results[2]) end
  return true, M.line({ unpack(results, 2, table.maxn(results)) })
end

local function variables(level, func)
  local locals, upvalues = {}, {}
  for i = 1, math.huge do
    local name, value = debug.getlocal(level + 1, i)
    if not name then break end
    if name:sub(1, 1) ~= "(" then locals[name] = { value, tostring(value) } end
  end
  if func then
    for i = 1, math.huge do
      local name, value = debug.getupvalue(func, i)
      if not name then break end
      upvalues[name] = { value, tostring(value) }
    end
  end
  return locals, upvalues
end

-- The frames from the paused one down: { {name, source, first line, current line, what, name
-- kind, short source}, locals, upvalues }, each variable as { value, tostring of it }.
local function stack(pausedHeight)
  local frames = {}
  local level = heightAt(1) - pausedHeight + 1
  while true do
    local info = debug.getinfo(level, "Snlf")
    if not info then break end
    if info.source ~= ownSource then
      local locals, upvalues = variables(level, info.func)
      frames[#frames + 1] = {
        { info.name, normalise(info.source), info.linedefined, info.currentline, info.what, info.namewhat,
          info.short_src },
        locals, upvalues }
    end
    level = level + 1
  end
  return serialise(frames, {}, 0, STACK_DEPTH)
end

local function setBreakpoint(file, line, on)
  if on then
    breakpoints[line] = breakpoints[line] or {}
    breakpoints[line][normalise(file)] = true
  elseif file == "*" and line == 0 then
    breakpoints = {}
  elseif breakpoints[line] then
    breakpoints[line][normalise(file)] = nil
  end
end

-- A LOAD is refused; its chunk is read and dropped so that the next command is read whole.
local function dropBytes(count)
  while connection and count > 0 do
    local part = connection:receive(math.min(count, 65536))
    if not part then return end
    count = count - #part
  end
end

-- Answers the front end at a pause until a command lets the script go on (true) or the session
-- ends (false). At the top of a loop() session EXEC runs with breakpoints and steps in force.
local function commands(env, pausedHeight, co, top)
  while connection do
    local line = deferred
    deferred = nil
    if not line then
      line = connection:receive("*l", pendingInput)
      pendingInput = nil
    end
    if not line then M.done() return false end
    local command, rest = line:match("^(%S+)%s*(.-)%s*$")
    command = command and command:upper() or ""
    if command == "SETB" or command == "DELB" then
      local file, number = rest:match("^(.-)%s+(%d+)$")
      if not file or file == "" then
        send("400 Bad Request\n")
      else
        setBreakpoint(file, tonumber(number), command == "SETB")
        send("200 OK\n")
      end
    elseif command == "SETW" then
      local f = rest ~= "" and loadstring("return (" .. rest .. ")", WATCH_SOURCE)
      if f then
        watches[#watches + 1] = f
        watchCount = watchCount + 1
        send("200 OK " .. #watches .. "\n")
      else
        send("400 Bad Request\n")
      end
    elseif command == "DELW" then
      local index = tonumber(rest)
      if index and watches[index] then watches[index] = false watchCount = watchCount - 1 end
      send("200 OK\n")
    elseif command == "EXEC" then
      local ok, text = evaluate(rest, env, top)
      if top then stepMode = nil end
      if ok then send("200 OK " .. #text .. "\n" .. text)
      else send("401 Error in Expression " .. #text .. "\n" .. text) end
    elseif command == "STEP" or command == "OVER" or command == "OUT" or command == "RUN" then
      stepMode = ({ STEP = "into", OVER = "over", OUT = "out" })[command]
      stepHeight, stepCoroutine = pausedHeight, co
      send("200 OK\n")
      return true
    elseif command == "STACK" then
      send("200 OK " .. stack(pausedHeight) .. "\n")
    elseif command == "BASEDIR" then
      basedir = rest:gsub("\\", "/")
      send("200 OK\n")
    elseif command == "OUTPUT" then
      local stream, mode = rest:match("^(%S+)%s+(%S+)$")
      send(setOutput(stream, mode) and "200 OK\n" or "400 Bad Request\n")
    elseif command == "SUSPEND" then
      send("200 OK\n")
    elseif command == "DONE" or command == "EXIT" then
      -- EXIT ends the debugging session only, never the program.
      send("200 OK\n")
      M.done()
      return false
    else
      if command == "LOAD" then dropBytes(tonumber(rest:match("^(%d+)")) or 0) end
      send("400 Bad Request\n")
    end
  end
  return false
end

local function pauseAt(file, line, watchIndex, env, height, co, top)
  if watchIndex then send(string.format("203 Paused %s %d %d\n", file, line, watchIndex))
  else send(string.format("202 Paused %s %d\n", file, line)) end
  return commands(env, height, co, top)
end

-- A line the front end sent while the script ran, read without waiting; nil when none is whole.
local function takePending()
  if not connection then return nil end
  connection:settimeout(0)
  local line, err, partial = connection:receive("*l", pendingInput)
  connection:settimeout()
  if line then pendingInput = nil return line end
  if err == "closed" then M.done() return nil end
  pendingInput = partial ~= "" and partial or nil
  return nil
end

-- What a command sent while the script runs does: SUSPEND stops it (true); breakpoints change at
-- once; anything else is answered at the next pause.
local function handleWhileRunning(line)
  local command, rest = line:match("^(%S+)%s*(.-)%s*$")
  command = command and command:upper() or ""
  if command == "SUSPEND" then return true end
  local file, number = rest:match("^(.-)%s+(%d+)$")
  if (command == "SETB" or command == "DELB") and file and file ~= "" then
    setBreakpoint(file, tonumber(number), command == "SETB")
  else
    deferred = line
  end
  return false
end

local function debugged(co)
  if not co then return true end
  local state = coroutineState[co]
  if state ~= nil then return state end
  return coroutinesToo
end

local function hook(event, line)
  if evaluating or not connection then return end
  local co = coroutine.running()
  if not debugged(co) then return end
  local info = debug.getinfo(2, "S")
  if not info or info.source == ownSource or info.source == EVAL_SOURCE or info.source == WATCH_SOURCE then return end
  local file = normalise(info.source)
  local pause = stepMode == "into"
  if not pause and stepMode and co == stepCoroutine then
    local height = heightAt(2)
    pause = (stepMode == "over" and height <= stepHeight) or (stepMode == "out" and height < stepHeight)
  end
  if not pause then
    local atLine = breakpoints[line]
    pause = atLine ~= nil and atLine[file] == true
  end
  local watchIndex, env
  if not pause and watchCount > 0 then
    env = frameEnvironment(2)
    for index, watch in ipairs(watches) do
      if watch then
        setfenv(watch, env)
        local ok, value = pcall(watch)
        if ok and value then pause, watchIndex = true, index break end
      end
    end
  end
  if not pause then
    checkCountdown = checkCountdown - 1
    if checkCountdown > 0 then return end
    checkCountdown = CHECK_EVERY
    local request = takePending()
    if not (request and handleWhileRunning(request)) then return end
  end
  pauseAt(file, line, watchIndex, env or frameEnvironment(2), heightAt(2), co, false)
end

-- Opens a connection to the front end (default the loopback address, port 8172) and gives the
-- socket, or nil and a message. It starts no debugging.
function M.connect(host, port)
  local socket = require("socket")
  host, port = host or M.host, port or M.port
  local client, err = socket.connect(host, port)
  if not client then return nil, string.format("Could not connect to %s:%s: %s", host, port, tostring(err)) end
  client:setoption("tcp-nodelay", true)
  return client
end

local function open(host, port)
  local client, err = M.connect(host, port)
  if not client then
    print(err)
    return false, err
  end
  connection, pendingInput, deferred, checkCountdown = client, nil, nil, CHECK_EVERY
  if jit and jit.off then jit.off() end
  debug.sethook(hook, "l")
  return true
end

-- Connects to the front end and stops at the next line. Nothing connects before.
function M.start(host, port)
  if connection then return true end
  local ok = open(host, port)
  if ok then stepMode, stepCoroutine = "into", nil end
  return ok
end

-- Connects and hands the script to the front end where it stands: the front end's EXEC commands
-- run in the caller's scope with breakpoints and steps in force, until DONE or EXIT ends the
-- session or the front end goes away (true). False and a message when it cannot connect.
function M.loop(host, port)
  if connection then return false, "A debugging session is already running" end
  local ok, err = open(host, port)
  if not ok then return false, err end
  stepMode = nil
  local info = debug.getinfo(2, "Sl")
  local file, line = normalise(info.source), info.currentline
  local env, height = frameEnvironment(2), heightAt(2)
  while connection do pauseAt(file, line, nil, env, height, coroutine.running(), true) end
  return true
end

-- Lets the debugger answer the front end now, also while line hooks are off: a SUSPEND that has
-- arrived stops the script at the caller's line.
function M.yield()
  if not connection then return end
  local request = takePending()
  if request and handleWhileRunning(request) then
    local info = debug.getinfo(2, "Sl")
    pauseAt(normalise(info.source), info.currentline, nil, frameEnvironment(2), heightAt(2), coroutine.running(), false)
  end
end

-- Coroutines are debugged too from now on (each may still switch itself off with off()).
function M.coro() coroutinesToo = true end

-- Debugging on or off: inside a coroutine for that coroutine, elsewhere for the whole script.
function M.on()
  local co = coroutine.running()
  if co then coroutineState[co] = true end
  if connection then debug.sethook(hook, "l") end
end
function M.off()
  local co = coroutine.running()
  if co then coroutineState[co] = false else debug.sethook() end
end

function M.pause() stepMode = "into" end

function M.setbreakpoint(file, line)
  setBreakpoint(file, tonumber(line), true)
  return true
end

function M.done()
  debug.sethook()
  restoreOutput()
  if connection then connection:close() end
  connection, pendingInput, deferred, stepMode = nil, nil, nil, nil
  if jit and jit.on then jit.on() end
end

-- ---- the front end's side ----

local function payloadOf(client, header)
  local size = tonumber(header:match("(%d+)%s*$"))
  if not size or size == 0 then return "" end
  return client:receive(size) or ""
end

local function valuesOf(text)
  local f = loadstring("return " .. text)
  local ok, values = pcall(f or error)
  if not ok or type(values) ~= "table" then return {} end
  return values
end

-- Sends one command of the console language to the script at the other end of `client` and reads
-- its answers. Commands: setb FILE LINE, delb FILE LINE, delallb, setw EXPRESSION, delw INDEX,
-- run, step, over, out (each gives the file, line and watch index of the next pause), suspend,
-- eval EXPRESSION, exec STATEMENT (true and the values, or nil and the error), stack (the
-- frames), basedir FOLDER, done, exit. Nil and a message when the command fails.
function M.handle(params, client)
  local command, rest = (params or ""):match("^%s*(%S+)%s*(.-)%s*$")
  command = command and command:lower() or ""
  local function request(line)
    local sent, err = client:send(line .. "\n")
    if not sent then return nil, err end
    local answer, rerr = client:receive("*l")
    if not answer then return nil, rerr end
    return answer
  end
  if command == "setb" or command == "delb" then
    local file, line = rest:match("^(.-)%s+(%d+)$")
    if not file or file == "" then return nil, "Usage: " .. command .. " FILE LINE" end
    local answer, err = request(command:upper() .. " " .. file .. " " .. line)
    if answer and answer:match("^200 OK") then return true end
    return nil, answer or err
  elseif command == "delallb" then
    local answer, err = request("DELB * 0")
    if answer and answer:match("^200 OK") then return true end
    return nil, answer or err
  elseif command == "setw" then
    if rest == "" then return nil, "Usage: setw EXPRESSION" end
    local answer, err = request("SETW " .. rest)
    local index = answer and tonumber(answer:match("^200 OK (%d+)"))
    if index then return index end
    return nil, answer or err
  elseif command == "delw" or command == "basedir" then
    local answer, err = request(command:upper() .. " " .. rest)
    if answer and answer:match("^200 OK") then return true end
    return nil, answer or err
  elseif command == "run" or command == "step" or command == "over" or command == "out" then
    local answer, err = request(command:upper())
    if not (answer and answer:match("^200 OK")) then return nil, answer or err end
    local pause = client:receive("*l")
    if not pause then return nil, "closed" end
    local file, line, watch = pause:match("^20[23] Paused%s+(.-)%s+(%d+)%s*(%d*)%s*$")
    if file then return file, tonumber(line), tonumber(watch) end
    -- An evaluation that the front end started has finished (a loop session) or failed.
    local payload = payloadOf(client, pause)
    if pause:match("^200 OK") then return nil, "evaluated", unpack(valuesOf(payload)) end
    return nil, payload ~= "" and payload or pause
  elseif command == "suspend" then
    local sent, err = client:send("SUSPEND\n")
    if not sent then return nil, err end
    return true
  elseif command == "eval" or command == "exec" then
    if rest == "" then return nil, "Usage: " .. command .. " " .. (command == "eval" and "EXPRESSION" or "STATEMENT") end
    local header, err = request("EXEC " .. (command == "eval" and "return " .. rest or rest))
    if not header then return nil, err end
    if header:match("^20[23] Paused") then return nil, header end
    local payload = payloadOf(client, header)
    if header:match("^200 OK") then
      local values = valuesOf(payload)
      return true, unpack(values, 1, table.maxn(values))
    end
    return nil, payload ~= "" and payload or header
  elseif command == "stack" then
    local answer, err = request("STACK")
    if answer and answer:match("^200 OK ") then return valuesOf(answer:sub(8)) end
    return nil, answer or err
  elseif command == "done" or command == "exit" then
    local answer, err = request(command:upper())
    client:close()
    if answer and answer:match("^200 OK") then return true end
    return nil, answer or err
  end
  return nil, "Unknown command: " .. command
end

local function report(command, results)
  local first, second = results[1], results[2]
  if first == nil then
    print("Error: " .. tostring(second))
  elseif command == "run" or command == "step" or command == "over" or command == "out" then
    print(string.format("Paused at file %s line %d%s", first, second,
      results[3] and string.format(" (watch expression %d)", results[3]) or ""))
  elseif command == "eval" or command == "exec" then
    local parts = {}
    for i = 2, results.n do parts[#parts + 1] = M.line(results[i]) end
    print(#parts > 0 and table.concat(parts, ", ") or "OK")
  elseif command == "stack" then
    for _, frame in ipairs(first) do
      print(string.format("%s (%s:%s)", tostring(frame[1][1] or "main chunk"), tostring(frame[1][2]), tostring(frame[1][4])))
    end
  elseif command == "setw" then
    print(string.format("Watch expression %d set", first))
  else
    print("OK")
  end
end

-- A console front end: listens (default the loopback address, port 8172) for one script that
-- starts debugging, then reads commands from the standard input (the language of handle) and
-- prints the answers, until done, exit or the end of the input. False and a message when it
-- cannot listen or the script does not answer as expected.
function M.listen(host, port)
  local socket = require("socket")
  host, port = host or M.host, port or M.port
  local server, err = socket.bind(host, port)
  if not server then
    err = string.format("Could not listen on %s:%s: %s", host, port, tostring(err))
    print(err)
    return false, err
  end
  print(string.format("Waiting for a script to debug on %s:%s", host, port))
  local client = server:accept()
  server:close()
  if not client then return false, "No script connected" end
  local first = client:receive("*l") or ""
  local file, line = first:match("^20[23] Paused%s+(.-)%s+(%d+)")
  if not file then
    client:close()
    return false, "Unexpected answer: " .. first
  end
  print(string.format("Paused at file %s line %s", file, line))
  while true do
    local text = io.read("*l")
    if not text then
      M.handle("done", client)
      break
    end
    local command = text:match("^%s*(%S+)")
    if command then
      command = command:lower()
      local results = { n = 0 }
      local function keep(...) results = { n = select("#", ...), ... } end
      keep(M.handle(text, client))
      report(command, results)
      if command == "done" or command == "exit" or (results[1] == nil and results[2] == "closed") then break end
    end
  end
  client:close()
  return true
end

return M
)LUA";

}  // namespace

const char* GetLuaDebuggerText(size_t& size) {
  // strlen stops at the first NUL byte. The literal holds none, so size comes out as
  // sizeof(kDebuggerText) - 1: every byte of the text, without the terminator.
  size = std::strlen(kDebuggerText);
  return kDebuggerText;
}

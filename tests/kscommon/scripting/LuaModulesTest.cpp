// The modules scripts reach without files on disk: LuaSocket's Lua modules and cores, the remote
// debugger client (connecting only when started, and speaking its line protocol), lfs and
// rex_pcre.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LuaFixture.h"

extern "C" {
#include <lualib.h>
}
#include "kscommon/scripting/LuaModules.h"
#include "tests/support/TestUtil.h"

namespace {

class LuaModulesTest : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    // No module may come from a file.
    Run("package.path = '' package.cpath = ''");
  }
};

TEST_F(LuaModulesTest, SocketHttpLoadsWithoutFilesAndOnce) {
  EXPECT_EQ(Eval("local http = require('socket.http') return type(http.request)"), "function");
  EXPECT_EQ(Eval("return require('socket.http') == package.loaded['socket.http']"), "true");
  EXPECT_EQ(Eval("local a = require('socket.http') package.preload['socket.http'] = nil"
                 " return rawequal(a, require('socket.http'))"),
            "true");
  for (const char* name : {"socket", "socket.ftp", "socket.smtp", "socket.tp", "socket.url", "ltn12", "mime",
                           "socket.core", "mime.core"})
    EXPECT_EQ(Eval(std::string("return type(require('") + name + "'))"), "table") << name;
  EXPECT_EQ(Eval("return require('mime').b64('hi')"), "aGk=");
  EXPECT_EQ(Eval("return require('socket.url').escape('a b')"), "a%20b");
  EXPECT_NE(Eval("return require('socket.mbox')").find("error:"), std::string::npos);
}

TEST_F(LuaModulesTest, ChunkNamesAreTheModuleFileNames) {
  EXPECT_STREQ(FindEmbeddedLuaModule("ltn12")->chunkName, "socket/ltn12.lua");
  EXPECT_STREQ(FindEmbeddedLuaModule("socket.http")->chunkName, "socket/http.lua");
  EXPECT_EQ(FindEmbeddedLuaModule("mobdebug"), nullptr);
  EXPECT_EQ(Eval("return debug.getinfo(require('socket.url').escape, 'S').source"), "socket/url.lua");
}

TEST_F(LuaModulesTest, SocketCoreTalksOverLoopback) {
  EXPECT_EQ(Eval("local socket = require('socket')\n"
                 "local server = assert(socket.bind('127.0.0.1', 0))\n"
                 "local _, port = server:getsockname()\n"
                 "local client = assert(socket.connect('127.0.0.1', port))\n"
                 "local peer = server:accept()\n"
                 "client:send('ping\\n')\n"
                 "local line = peer:receive('*l')\n"
                 "client:close() peer:close() server:close()\n"
                 "return line"),
            "ping");
}

TEST_F(LuaModulesTest, LibraryModulesOpenAsGlobals) {
  LuaOpenLibraryModules(L);
  EXPECT_EQ(Eval("return lfs.attributes('/', 'mode')"), "directory");
  EXPECT_EQ(Eval("return rex_pcre.match('room 42b', '\\\\d+')"), "42");
  EXPECT_EQ(Eval("local n = 0 for w in rex_pcre.gmatch('a1 b22 c333', '[a-z](\\\\d+)') do n = n + #w end return n"),
            "6");
  EXPECT_NE(Eval("return rex_pcre.new('(')").find("error:"), std::string::npos);
  EXPECT_EQ(Eval("return require('rex_pcre') == rex_pcre and require('lfs') == lfs"), "true");
}

// A debugger front end on a loopback port: listens, accepts one client and exchanges lines. Its
// reads wait for as long as the debugged script takes on a busy machine (the test's own time limit
// ends a wait for what never comes).
class TDebugFrontEnd {
 public:
  TDebugFrontEnd() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listener, 1);
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~TDebugFrontEnd() {
    CloseClient();
    close(m_listener);
  }
  int Port() const { return m_port; }

  // True when a client is waiting to be accepted (no waiting).
  bool HasPendingClient() {
    timeval none{};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_listener, &set);
    return select(m_listener + 1, &set, nullptr, nullptr, &none) > 0;
  }
  bool Accept() {
    m_client = accept(m_listener, nullptr, nullptr);
    return m_client >= 0;
  }
  void Send(const std::string& text) { (void)send(m_client, text.data(), text.size(), MSG_NOSIGNAL); }
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (recv(m_client, &c, 1, 0) == 1 && c != '\n') line += c;
    return line;
  }
  std::string ReadBytes(size_t count) {
    std::string text;
    char c = 0;
    while (text.size() < count && recv(m_client, &c, 1, 0) == 1) text += c;
    return text;
  }
  void CloseClient() {
    if (m_client >= 0) close(m_client);
    m_client = -1;
  }

 private:
  int m_listener = -1;
  int m_client = -1;
  int m_port = 0;
};

// The first two lines of a debugged chunk: the module, and the start that connects to the port.
std::string DebuggeeOpening(int port) {
  return "local md = require('mobdebug')\nassert(md.start('127.0.0.1', " + std::to_string(port) + "))\n";
}
std::string DebuggeeOpening(const std::string& port) { return DebuggeeOpening(std::stoi(port)); }

// A loopback port that was just listened on and is closed again: a connection there is refused.
int PortNobodyListensOn() {
  TDebugFrontEnd frontEnd;
  return frontEnd.Port();
}

TEST_F(LuaModulesTest, RequiringTheDebuggerConnectsNowhere) {
  TDebugFrontEnd frontEnd;
  EXPECT_EQ(Eval("local md = require('mobdebug') return type(md.start) .. ' ' .. md.port .. ' ' .. md.host"),
            "function 8172 127.0.0.1");
  EXPECT_FALSE(frontEnd.HasPendingClient());
  EXPECT_EQ(Eval("return package.loaded['socket'] == nil"), "true");
}

TEST_F(LuaModulesTest, DebuggerSessionFollowsTheLineProtocol) {
  TDebugFrontEnd frontEnd;
  std::vector<std::string> answers;
  std::thread session([&] {
    if (!frontEnd.Accept()) return;
    answers.push_back(frontEnd.ReadLine());  // paused after start
    frontEnd.Send("SETB dbgtest 6\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("SETW b == 2\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("RUN\n");
    answers.push_back(frontEnd.ReadLine());
    answers.push_back(frontEnd.ReadLine());  // the watch stops first
    frontEnd.Send("DELW 1\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("RUN\n");
    answers.push_back(frontEnd.ReadLine());
    answers.push_back(frontEnd.ReadLine());  // then the breakpoint
    frontEnd.Send("EXEC return a + b, total\n");
    const std::string header = frontEnd.ReadLine();
    answers.push_back(header + "|" + frontEnd.ReadBytes(std::stoul("0" + header.substr(header.rfind(' ') + 1))));
    frontEnd.Send("EXEC error('nope')\n");
    const std::string error = frontEnd.ReadLine();
    const std::string message = frontEnd.ReadBytes(std::stoul("0" + error.substr(error.rfind(' ') + 1)));
    answers.push_back(error.substr(0, 24) + "|" + message);
    frontEnd.Send("STACK\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("LOAD 5 x.lua\nprint");  // the chunk is read and dropped
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("DONE\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.CloseClient();
  });
  const std::string script = DebuggeeOpening(frontEnd.Port()) +
                             "local a = 1\n"
                             "local b = 2\n"
                             "total = a + b\n"
                             "md.done()\n"
                             "return 'finished'";
  ASSERT_EQ(luaL_loadbuffer(L, script.data(), script.size(), "=dbgtest"), 0);
  const int status = lua_pcall(L, 0, 1, 0);
  const std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  session.join();
  EXPECT_EQ(status, 0) << result;
  EXPECT_EQ(result, "finished");
  const std::vector<std::string> expected = {
      "202 Paused dbgtest 2",  // start returns into its own line
      "200 OK",                 // SETB
      "200 OK 1",               // SETW
      "200 OK",                 // RUN
      "203 Paused dbgtest 5 1", // the watch b == 2
      "200 OK",                 // DELW
      "200 OK",                 // RUN
      "202 Paused dbgtest 6",   // the breakpoint
      "200 OK 13|{[1]=3,[2]=3}",
      "401 Error in Expression |(debugger):1: nope",
      "",                       // STACK, checked below
      "400 Bad Request",        // LOAD is not offered
      "200 OK",                 // DONE
  };
  ASSERT_EQ(answers.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i == 10) {
      // The main chunk's frame: no name, the file, defined at 0, standing at line 6, with a and b.
      EXPECT_EQ(answers[i].rfind("200 OK {[1]={[1]={", 0), 0u) << answers[i];
      EXPECT_NE(answers[i].find("[2]=\"dbgtest\",[3]=0,[4]=6,[5]=\"main\""), std::string::npos) << answers[i];
      EXPECT_NE(answers[i].find("[\"b\"]={[1]=2,[2]=\"2\"}"), std::string::npos) << answers[i];
    } else {
      EXPECT_EQ(answers[i], expected[i]) << "answer " << i;
    }
  }
}

TEST_F(LuaModulesTest, DebuggerStartWithoutFrontEndFailsQuietly) {
  const int port = PortNobodyListensOn();
  EXPECT_EQ(Eval("return tostring(require('mobdebug').start('127.0.0.1', " + std::to_string(port) + "))"), "false");
  EXPECT_TRUE(log.Contains(kLogMessage, "Could not connect to 127.0.0.1:")) << log.Dump();
}

// Runs a debugged chunk (chunk name "dbgtest") on the engine's state; its result through tostring,
// or "error: ..." when it fails.
std::string RunDebuggee(lua_State* L, const std::string& script) {
  if (luaL_loadbuffer(L, script.data(), script.size(), "=dbgtest") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string error = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_pop(L, 1);
    return error;
  }
  lua_getglobal(L, "tostring");
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  std::string result = lua_tostring(L, -1);
  lua_pop(L, 1);
  return result;
}

// An answer with its payload ("200 OK 9" and then 9 bytes) as "header|payload".
std::string ReadAnswer(TDebugFrontEnd& frontEnd) {
  const std::string header = frontEnd.ReadLine();
  const size_t space = header.rfind(' ');
  if (header.rfind("200 OK ", 0) != 0 && header.rfind("401 ", 0) != 0) return header;
  return header + "|" + frontEnd.ReadBytes(std::stoul("0" + header.substr(space + 1)));
}

// OUTPUT stdout c copies print's lines to the front end, r sends them there only, d gives print
// back, and the end of the session does too; each line reaches the front end framed as
// "204 Output stdout length" and its bytes, before the answer that follows it.
TEST_F(LuaModulesTest, DebuggerOutputCopiesRedirectsAndRestoresPrint) {
  TDebugFrontEnd frontEnd;
  std::vector<std::string> answers;
  // The next answer; one with a body (an output frame, an EXEC's results) as "header|bytes".
  auto next = [&frontEnd] {
    const std::string header = frontEnd.ReadLine();
    const size_t space = header.rfind(' ');
    const std::string size = header.substr(space + 1);
    const bool body = (header.rfind("204 Output stdout ", 0) == 0 || header.rfind("200 OK ", 0) == 0) &&
                      !size.empty() && size.find_first_not_of("0123456789") == std::string::npos;
    return body ? header + "|" + frontEnd.ReadBytes(std::stoul(size)) : header;
  };
  struct TStep {
    const char* command;
    size_t answers;  // output frames included
  };
  const TStep steps[] = {
      {"STEP", 2},
      {"OUTPUT stdout c", 1},
      {"STEP", 3},
      {"OUTPUT stdout d", 1},
      {"STEP", 2},
      {"OUTPUT stdout r", 1},
      {"STEP", 3},
      {"OUTPUT stderr r", 1},
      {"OUTPUT stdout x", 1},
      {"OUTPUT stdout", 1},
      {"EXEC print('asked', nil)", 2},
      {"SETB dbgtest 8", 1},
      {"RUN", 3},
      {"DONE", 1},
  };
  std::thread ide([&] {
    if (!frontEnd.Accept()) return;
    answers.push_back(next());  // paused after start
    for (const TStep& step : steps) {
      frontEnd.Send(std::string(step.command) + "\n");
      for (size_t i = 0; i < step.answers; ++i) answers.push_back(next());
    }
    frontEnd.CloseClient();
  });
  const std::string result = RunDebuggee(L, DebuggeeOpening(frontEnd.Port()) +
                                                "print('copied', 1)\n"
                                                "print('printed')\n"
                                                "print('sent')\n"
                                                "local a = 1\n"
                                                "print('while running')\n"
                                                "local b = 2\n"
                                                "print('after the session')\n"
                                                "return a + b");
  ide.join();
  EXPECT_EQ(result, "3");
  const std::vector<std::string> expected = {
      "202 Paused dbgtest 2",
      "200 OK",  // STEP
      "202 Paused dbgtest 3",
      "200 OK",  // OUTPUT stdout c
      "200 OK",  // STEP over line 3
      "204 Output stdout 9|copied\t1\n",
      "202 Paused dbgtest 4",
      "200 OK",  // OUTPUT stdout d
      "200 OK",  // STEP over line 4: printed as before, no frame
      "202 Paused dbgtest 5",
      "200 OK",  // OUTPUT stdout r
      "200 OK",  // STEP over line 5
      "204 Output stdout 5|sent\n",
      "202 Paused dbgtest 6",
      "400 Bad Request",                    // OUTPUT stderr r
      "400 Bad Request",                    // OUTPUT stdout x
      "400 Bad Request",                    // OUTPUT stdout
      "204 Output stdout 10|asked\tnil\n",  // EXEC: the frame comes before the answer
      "200 OK 2|{}",
      "200 OK",  // SETB
      "200 OK",  // RUN to the breakpoint
      "204 Output stdout 14|while running\n",
      "202 Paused dbgtest 8",
      "200 OK",  // DONE
  };
  EXPECT_EQ(answers, expected);
  // The log holds what print wrote while it was the program's: copied, given back, after the end.
  for (const char* line : {"copied\t1", "printed", "after the session"})
    EXPECT_TRUE(log.Contains(kLogMessage, line)) << line << "\n" << log.Dump();
  for (const char* line : {"sent", "asked", "while running"}) EXPECT_FALSE(log.Contains(kLogMessage, line)) << line;
  EXPECT_EQ(Eval("return debug.getinfo(print, 'S').what"), "C");
}

// The session an IDE holds: a breakpoint in a function, run to it, the stack with the function's
// local, an expression over it, a step, an assignment that the script goes on with, and run to the
// end (the script ends the session, the front end reads the end of the connection).
TEST_F(LuaModulesTest, DebuggerServesAnIdeSessionOverLoopback) {
  TDebugFrontEnd frontEnd;
  std::vector<std::string> answers;
  std::thread ide([&] {
    if (!frontEnd.Accept()) return;
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("SETB dbgtest 4\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("RUN\n");
    answers.push_back(frontEnd.ReadLine());
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("STACK\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("EXEC return a * 10\n");
    answers.push_back(ReadAnswer(frontEnd));
    frontEnd.Send("STEP\n");
    answers.push_back(frontEnd.ReadLine());
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("EXEC b = b + 1\n");
    answers.push_back(ReadAnswer(frontEnd));
    frontEnd.Send("RUN\n");
    answers.push_back(frontEnd.ReadLine());
    answers.push_back(frontEnd.ReadLine());  // the end of the connection
    frontEnd.CloseClient();
  });
  const std::string result = RunDebuggee(L,
                                         DebuggeeOpening(frontEnd.Port()) +
                                         "local function twice(a)\n"
                                         "  local b = a * 2\n"
                                         "  return b\n"
                                         "end\n"
                                         "local x = twice(20)\n"
                                         "total = x + 1\n"
                                         "md.done()\n"
                                         "return total");
  ide.join();
  EXPECT_EQ(result, "42") << "the script went on with the assigned local";
  ASSERT_EQ(answers.size(), 11u);
  EXPECT_EQ(answers[0], "202 Paused dbgtest 2");
  EXPECT_EQ(answers[1], "200 OK");
  EXPECT_EQ(answers[2], "200 OK");
  EXPECT_EQ(answers[3], "202 Paused dbgtest 4");
  // Frame 1 is twice (defined at 3, standing at 4, with a = 20), frame 2 the main chunk at line 7.
  EXPECT_NE(answers[4].find("{[1]={[1]=\"twice\",[2]=\"dbgtest\",[3]=3,[4]=4,[5]=\"Lua\",[6]=\"local\""),
            std::string::npos)
      << answers[4];
  EXPECT_NE(answers[4].find("[\"a\"]={[1]=20,[2]=\"20\"}"), std::string::npos) << answers[4];
  EXPECT_NE(answers[4].find("[2]=\"dbgtest\",[3]=0,[4]=7,[5]=\"main\""), std::string::npos) << answers[4];
  EXPECT_EQ(answers[5], "200 OK 9|{[1]=200}");
  EXPECT_EQ(answers[6], "200 OK");
  EXPECT_EQ(answers[7], "202 Paused dbgtest 5");
  EXPECT_EQ(answers[8], "200 OK 2|{}");
  EXPECT_EQ(answers[9], "200 OK");
  EXPECT_EQ(answers[10], "");
}

// A second Lua state with the preloaded modules, for the front end's side of a session; print
// collects into the global table `printed`.
class TFrontEndState {
 public:
  TFrontEndState() {
    F = luaL_newstate();
    luaL_openlibs(F);
    LuaRegisterPreloadedModules(F);
    LuaEval(F, "printed = {} print = function(...) local t = {} for i = 1, select('#', ...) do "
               "t[i] = tostring((select(i, ...))) end printed[#printed + 1] = table.concat(t, '\\t') end");
  }
  ~TFrontEndState() { lua_close(F); }
  lua_State* F;
};

// The module's own front end: handle drives the script at the other end of a socket (breakpoint,
// run, stack, expressions, a step, an assignment, a watch, done) and gives the answers as values.
TEST_F(LuaModulesTest, DebuggerFrontEndFunctionsDriveASession) {
  TFrontEndState front;
  lua_State* F = front.F;
  ASSERT_EQ(LuaEval(F, "socket = require('socket') server = assert(socket.bind('127.0.0.1', 0)) "
                       "local _, port = server:getsockname() return port") != "", true);
  const std::string port = LuaEval(F, "local _, port = server:getsockname() return port");
  std::string result;
  std::thread script([&] {
    result = RunDebuggee(L, DebuggeeOpening(port) +
                            "local function twice(a)\n"
                            "  local b = a * 2\n"
                            "  return b\n"
                            "end\n"
                            "local x = twice(20)\n"
                            "total = x + 1\n"
                            "md.done()\n"
                            "return total");
  });
  const std::string transcript = LuaEval(F, R"(
    local md = require('mobdebug')
    local client = assert(server:accept())
    server:close()
    local out = { client:receive('*l') }
    local function add(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
      out[#out + 1] = table.concat(t, ' ') end
    add(md.handle('setb dbgtest 4', client))
    add(md.handle('run', client))
    local frames = md.handle('stack', client)
    add(frames[1][1][1], frames[1][1][4], frames[1][2].a[1], frames[2][1][4], #frames)
    add(md.handle('eval a * 10, a + 1', client))
    add(md.handle('eval nosuch.field', client))
    add(md.handle('step', client))
    add(md.handle('exec b = b + 1', client))
    add(md.handle('setw total ~= nil', client))
    add(md.handle('run', client))
    add(md.handle('eval total', client))
    add(md.handle('frobnicate', client))
    add(md.handle('done', client))
    return table.concat(out, '\n'))");
  script.join();
  EXPECT_EQ(result, "42");
  EXPECT_EQ(transcript,
            "202 Paused dbgtest 2\n"
            "true\n"
            "dbgtest 4 nil\n"
            "twice 4 20 7 2\n"
            "true 200 21\n"
            "nil (debugger):1: attempt to index global 'nosuch' (a nil value)\n"
            "dbgtest 5 nil\n"
            "true\n"
            "1\n"
            "dbgtest 9 1\n"
            "true 42\n"
            "nil Unknown command: frobnicate\n"
            "true");
}

// listen: the console front end binds the loopback address by default, waits for the script,
// and reads its commands from the standard input, printing what comes back.
TEST_F(LuaModulesTest, DebuggerConsoleListensOnLoopbackAndReadsCommands) {
  TTempDir dir;
  const std::string commands = dir.File("commands.txt");
  std::ofstream(commands) << "setb dbgtest 4\nrun\neval a + 1\nstack\nbogus\nrun\n";
  TFrontEndState front;
  lua_State* F = front.F;
  // The script starts once the front end is bound: socket.bind is wrapped to say where.
  static std::function<void(const std::string&, int)> s_bound;
  std::string boundHost, result;
  std::thread script;
  s_bound = [&](const std::string& host, int port) {
    boundHost = host;
    script = std::thread([&, port] {
      result = RunDebuggee(L, DebuggeeOpening(port) +
                              "local function twice(a)\n"
                              "  local b = a * 2\n"
                              "  return b\n"
                              "end\n"
                              "local r = twice(20)\n"
                              "md.done()\n"
                              "return r");
    });
  };
  lua_pushcfunction(F, [](lua_State* S) -> int {
    s_bound(luaL_checkstring(S, 1), static_cast<int>(luaL_checkinteger(S, 2)));
    return 0;
  });
  lua_setglobal(F, "bound");
  const std::string ok = LuaEval(F, "local socket = require('socket') local bind = socket.bind\n"
                                    "socket.bind = function(host, port)\n"
                                    "  local server, err = bind(host, port)\n"
                                    "  if server then local h, p = server:getsockname() bound(h, p) end\n"
                                    "  return server, err\n"
                                    "end\n"
                                    "io.input('" + commands + "')\n"
                                    "return require('mobdebug').listen(nil, 0)");
  if (script.joinable()) script.join();
  s_bound = nullptr;
  EXPECT_EQ(ok, "true");
  EXPECT_EQ(boundHost, "127.0.0.1");
  EXPECT_EQ(result, "40");
  EXPECT_EQ(LuaEval(F, "return table.concat(printed, '\\n')"),
            "Waiting for a script to debug on 127.0.0.1:0\n"
            "Paused at file dbgtest line 2\n"
            "OK\n"
            "Paused at file dbgtest line 4\n"
            "21\n"
            "twice (dbgtest:4)\n"
            "main chunk (dbgtest:7)\n"
            "Error: Unknown command: bogus\n"
            "Error: closed");
}

// Lines run inside coroutines stop only after coro() (or on() inside the coroutine); a breakpoint
// the script sets itself holds like one the front end sets.
TEST_F(LuaModulesTest, DebuggerCoroutinesAndScriptBreakpoints) {
  struct TCase {
    const char* name;
    const char* prelude;
    const char* frontEndBreakpoint;
    const char* pause;  // the answer after RUN; "" when the script runs to its end
  };
  const TCase cases[] = {
      {"coroutine without coro", "", "SETB dbgtest 6\n", ""},
      {"coroutine with coro", "md.coro()", "SETB dbgtest 6\n", "202 Paused dbgtest 6"},
      {"on() inside the coroutine", "", "SETB dbgtest 6\n", "202 Paused dbgtest 6"},
      {"breakpoint set by the script", "md.setbreakpoint('dbgtest', 9)", "", "202 Paused dbgtest 9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDebugFrontEnd frontEnd;
    std::vector<std::string> answers;
    std::thread ide([&] {
      if (!frontEnd.Accept()) return;
      answers.push_back(frontEnd.ReadLine());
      if (*c.frontEndBreakpoint) {
        frontEnd.Send(c.frontEndBreakpoint);
        answers.push_back(frontEnd.ReadLine());
      }
      frontEnd.Send("RUN\n");
      answers.push_back(frontEnd.ReadLine());
      answers.push_back(frontEnd.ReadLine());
      if (!answers.back().empty()) {
        frontEnd.Send("RUN\n");
        answers.push_back(frontEnd.ReadLine());
      }
      frontEnd.CloseClient();
    });
    const std::string result =
        RunDebuggee(L, std::string("local md = require('mobdebug') ") + c.prelude + "\n"
                       "assert(md.start('127.0.0.1', " + std::to_string(frontEnd.Port()) + "))\n"
                       "local co = coroutine.wrap(function(n)\n"
                       "  local inside = n + 1\n" +
                       (std::string(c.name) == "on() inside the coroutine" ? "  md.on()\n" : "  inside = inside + 0\n") +
                       "  inside = inside * 1\n"
                       "  return inside\n"
                       "end)\n"
                       "local r = co(1)\n"
                       "md.done()\n"
                       "return r");
    ide.join();
    EXPECT_EQ(result, "2");
    ASSERT_GE(answers.size(), 3u);
    EXPECT_EQ(answers[0], "202 Paused dbgtest 2");
    EXPECT_EQ(answers[answers.size() - (*c.pause ? 3 : 2)], "200 OK");
    EXPECT_EQ(answers[answers.size() - (*c.pause ? 2 : 1)], c.pause);
  }
}

// A SUSPEND sent while the script runs stops it: at the next line looked at while line hooks are
// on, and at yield() while they are off.
TEST_F(LuaModulesTest, DebuggerSuspendStopsARunningScript) {
  struct TCase {
    const char* name;
    const char* body;
    const char* pauses;  // the answer to SUSPEND begins with this
  };
  const TCase cases[] = {
      {"line hooks", "while not stop do\n  n = n + 1\nend\n", "202 Paused dbgtest "},
      {"yield with hooks off", "md.off()\nwhile not stop do\n  n = n + 1\n  md.yield()\nend\n", "202 Paused dbgtest 7"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDebugFrontEnd frontEnd;
    std::vector<std::string> answers;
    std::thread ide([&] {
      if (!frontEnd.Accept()) return;
      answers.push_back(frontEnd.ReadLine());
      frontEnd.Send("RUN\n");
      answers.push_back(frontEnd.ReadLine());
      frontEnd.Send("SUSPEND\n");
      answers.push_back(frontEnd.ReadLine());
      frontEnd.Send("EXEC stop = true\n");
      answers.push_back(ReadAnswer(frontEnd));
      frontEnd.Send("EXEC return n > 0\n");
      answers.push_back(ReadAnswer(frontEnd));
      frontEnd.Send("RUN\n");
      answers.push_back(frontEnd.ReadLine());
      frontEnd.CloseClient();
    });
    const std::string result = RunDebuggee(L, DebuggeeOpening(frontEnd.Port()) +
                                              "local n = 0 stop = nil\n" + std::string(c.body) +
                                              "md.done()\n"
                                              "return n > 0");
    ide.join();
    EXPECT_EQ(result, "true");
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[1], "200 OK");
    EXPECT_EQ(answers[2].rfind(c.pauses, 0), 0u) << answers[2];
    EXPECT_EQ(answers[3], "200 OK 2|{}");
    EXPECT_EQ(answers[4], "200 OK 10|{[1]=true}");
    EXPECT_EQ(answers[5], "200 OK");
  }
}

// loop hands the script to the front end where it stands: EXEC runs the script's functions with
// breakpoints in force (a pause inside is served before the EXEC's own answer) until DONE.
TEST_F(LuaModulesTest, DebuggerLoopRunsTheFrontEndsCode) {
  TDebugFrontEnd frontEnd;
  std::vector<std::string> answers;
  std::thread ide([&] {
    if (!frontEnd.Accept()) return;
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("SETB dbgtest 3\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("EXEC result = twice(5)\n");
    answers.push_back(frontEnd.ReadLine());  // the breakpoint inside twice
    frontEnd.Send("EXEC return a\n");
    answers.push_back(ReadAnswer(frontEnd));
    frontEnd.Send("RUN\n");
    answers.push_back(frontEnd.ReadLine());
    answers.push_back(ReadAnswer(frontEnd));  // the first EXEC's answer
    frontEnd.Send("EXEC return result, here\n");
    answers.push_back(ReadAnswer(frontEnd));
    frontEnd.Send("DONE\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.CloseClient();
  });
  const std::string result = RunDebuggee(L, "local md = require('mobdebug')\n"
                                            "function twice(a)\n"
                                            "  local b = a * 2\n"
                                            "  return b\n"
                                            "end\n"
                                            "local here = 'main'\n"
                                            "local ok = md.loop('127.0.0.1', " + std::to_string(frontEnd.Port()) + ")\n"
                                            "return tostring(ok) .. ' ' .. tostring(result)");
  ide.join();
  EXPECT_EQ(result, "true 10");
  const std::vector<std::string> expected = {"202 Paused dbgtest 7",  "200 OK", "202 Paused dbgtest 3", "200 OK 7|{[1]=5}",
                                             "200 OK", "200 OK 2|{}", "200 OK 19|{[1]=10,[2]=\"main\"}", "200 OK"};
  EXPECT_EQ(answers, expected);
}

TEST_F(LuaModulesTest, DebuggerWritesValuesAsLuaText) {
  struct TCase {
    const char* chunk;
    const char* expected;
  };
  const TCase cases[] = {
      {"return md.line({1, 'a\\nb', x = true, [2.5] = 0/0, nested = {y = 1}})",
       "{[1]=1,[2]=\"a\\nb\",[2.5]=0/0,[\"nested\"]={[\"y\"]=1},[\"x\"]=true}"},
      {"local t = {} t.self = t return md.line(t)", "{[\"self\"]=nil --[[cycle]]}"},
      {"local shared = {1} return md.line({shared, shared})", "{[1]={[1]=1},[2]={[1]=1}}"},
      {"return md.line(0.1) .. ' ' .. md.line(-1/0) .. ' ' .. md.line(nil)", "0.1 -1/0 nil"},
      {"return md.line(print):match('^\"builtin') ~= nil or md.line(print):match('^\"function') ~= nil", "true"},
      {"local t = loadstring(md.dump({a = {1, 2}, s = 'q\"\\n'}))() return t.a[2] .. t.s", "2q\"\n"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Eval(std::string("local md = require('mobdebug') ") + c.chunk), c.expected) << c.chunk;
}

TEST_F(LuaModulesTest, DebuggerConnectOpensOnlyWhereTheScriptSays) {
  TDebugFrontEnd frontEnd;
  EXPECT_EQ(Eval("client = require('mobdebug').connect('127.0.0.1', " + std::to_string(frontEnd.Port()) +
                 ") return client ~= nil"),
            "true");
  EXPECT_TRUE(frontEnd.HasPendingClient());
  Run("client:close() client = nil");
  const int port = PortNobodyListensOn();
  EXPECT_EQ(Eval("local c, err = require('mobdebug').connect('127.0.0.1', " + std::to_string(port) +
                 ") return tostring(c) .. ' ' .. err"),
            "nil Could not connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
}

}  // namespace

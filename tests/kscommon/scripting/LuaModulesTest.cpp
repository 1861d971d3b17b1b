// The modules scripts reach without files on disk: LuaSocket's Lua modules and cores, the remote
// debugger client (connecting only when started, and speaking its line protocol), lfs and
// rex_pcre.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "LuaFixture.h"
#include "kscommon/scripting/LuaModules.h"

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

// A debugger front end on a loopback port: listens, accepts one client and exchanges lines.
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
    timeval timeout{10, 0};
    setsockopt(m_client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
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
    frontEnd.Send("LOAD 5 x.lua\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.Send("DONE\n");
    answers.push_back(frontEnd.ReadLine());
    frontEnd.CloseClient();
  });
  const std::string script = "local md = require('mobdebug')\n"
                             "assert(md.start('127.0.0.1', " + std::to_string(frontEnd.Port()) + "))\n"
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
      EXPECT_NE(answers[i].find("[2]=\"dbgtest\",[3]=6"), std::string::npos) << answers[i];
    } else {
      EXPECT_EQ(answers[i], expected[i]) << "answer " << i;
    }
  }
}

TEST_F(LuaModulesTest, DebuggerStartWithoutFrontEndFailsQuietly) {
  TDebugFrontEnd frontEnd;
  const int port = frontEnd.Port();
  frontEnd.~TDebugFrontEnd();
  new (&frontEnd) TDebugFrontEnd();  // a fresh listener on another port; the old one is closed
  EXPECT_EQ(Eval("return tostring(require('mobdebug').start('127.0.0.1', " + std::to_string(port) + "))"), "false");
  EXPECT_TRUE(log.Contains(kLogMessage, "Could not connect to 127.0.0.1:")) << log.Dump();
}

}  // namespace

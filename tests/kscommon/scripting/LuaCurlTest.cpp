// The Lua curl module: its constants, its argument checks and error texts, and transfers against a
// small HTTP server of our own on 127.0.0.1 (a thread answering each request with a fixed body),
// through the easy and the multi interface. Every wait is bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <lualib.h>
}

#include "LuaFixture.h"
#include "baselib/Log.h"
#include "kscommon/scripting/CurlLibrary.h"
#include "kscommon/scripting/LuaModules.h"
#include "tests/support/TestUtil.h"

namespace {

// Answers every request on a loopback port with "200 OK" and the body "hello <path>", and keeps
// the requests it read. Stops when destroyed. Its reads wait for as long as the client takes on a
// busy machine (the test's own time limit ends a wait for what never comes).
class TLoopbackHttpServer {
 public:
  // The zeroed address has port 0, so the kernel picks a free loopback port, read back with
  // getsockname; the serving thread starts last, once m_listener and m_port are set.
  TLoopbackHttpServer() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_listener, 8);
    socklen_t length = sizeof(address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  // Serve sees the stop flag within one 50 ms poll unless a request is being read; the listener is
  // closed only after the join, so the thread never polls a closed descriptor.
  ~TLoopbackHttpServer() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
  }
  // Url("") gives the bare base that WithServer puts into the script.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // Returns a copy taken under the lock, since Serve appends from its own thread.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
  }

 private:
  void Serve() {
    // One connection at a time: read the request, record it, answer and close.
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      // The 50 ms timeout brings the loop back to check m_stop; no connection or a poll error just
      // loops again.
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(m_listener, nullptr, nullptr);
      if (client < 0) continue;
      // The request is recorded before the reply is sent, so once a client's transfer has
      // finished, Requests() already holds it.
      const std::string request = ReadRequest(client);
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(request);
      }
      // The path is the text between the first two spaces of the request line: "GET /greeting
      // HTTP/1.1" gives "/greeting" and the body "hello /greeting".
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      const std::string body = "hello " + path;
      // Content-Length and Connection: close tell the client where the body ends; each connection
      // carries one request.
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      (void)send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
  // Reads until the blank line after the headers and then as many body bytes as Content-Length
  // names, or until the peer closes or recv fails, returning what it has.
  static std::string ReadRequest(int client) {
    std::string text;
    char buffer[4096];
    size_t bodyWanted = std::string::npos;
    for (;;) {
      const size_t headEnd = text.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        if (bodyWanted == std::string::npos) {
          bodyWanted = 0;
          // The body length is looked up once and only within the headers; 16 is the length of
          // "Content-Length: ", and stoul stops at the "\r" after the digits.
          const size_t cl = text.find("Content-Length: ");
          if (cl != std::string::npos && cl < headEnd) bodyWanted = std::stoul(text.substr(cl + 16));
        }
        // For example, with the blank line at 100 and Content-Length 9, the request is complete at
        // 100 + 4 + 9 = 113 bytes.
        if (text.size() >= headEnd + 4 + bodyWanted) break;
      }
      const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  int m_listener = -1;
  int m_port = 0;
  // Atomic because the destructor writes it while the serving thread reads it.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  // Guards m_requests between the serving thread and Requests().
  std::mutex m_lock;
  std::vector<std::string> m_requests;
};

class LuaCurlTest : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    // Opens the library modules, which give the fixture's state its curl global.
    LuaOpenLibraryModules(L);
  }
  // Defines URL(path) for the chunk.
  std::string WithServer(const std::string& chunk) {
    // For example URL('/a') gives the server's base URL followed by /a.
    return "local base = '" + m_server.Url("") + "'\nlocal function URL(p) return base .. p end\n" + chunk;
  }
  // A new server for each test, stopped when the fixture is destroyed.
  TLoopbackHttpServer m_server;
};

TEST_F(LuaCurlTest, ConstantsFollowTheBindingsNumbering) {
  const struct {
    const char* expression;
    const char* expected;
  } rows[] = {
      {"curl.OBSOLETE", "9"},  // the form option overwrites the error code 50
      {"curl._NAME", "luacurl"},
      {"curl._VERSION", "1.1.0"},
      {"curl._SUPPORTED_CURLVERSION", "7.43.0"},
      {"curl._DESCRIPTION", "LuaCurl binds the CURL easy interface to Lua"},
      {"curl._CURLVERSION:sub(1, 8)", "libcurl/"},
      {"curl.OK", "0"},
      {"curl.COULDNT_CONNECT", "7"},
      {"curl.LOGIN_DENIED", "67"},
      {"curl.OPT_URL", "10002"},
      {"curl.OPT_PORT", "3"},
      {"curl.OPT_WRITEFUNCTION", "20011"},
      {"curl.OPT_HTTPHEADER", "10023"},
      {"curl.OPT_POSTFIELDSIZE_LARGE", "30120"},
      {"curl.OPT_SOURCE_URL", "-3335"},
      {"curl.OPT_SOURCE_USERPWD", "-68613"},
      {"curl.INFO_NONE", "0"},
      {"curl.INFO_RESPONSE_CODE", "2097154"},
      {"curl.INFO_EFFECTIVE_URL", "1048577"},
      {"curl.INFO_TOTAL_TIME", "3145731"},
      {"curl.INFO_COOKIELIST", "4194332"},
      {"curl.AUTH_ANY", "4294967279"},
      {"curl.READFUNC_ABORT", "268435456"},
      {"curl.CLOSEPOLICY_CALLBACK", "5"},
      {"require('curl') == curl", "true"},
  };
  // Each expression is evaluated with "return " in front and compared with its text.
  for (const auto& row : rows) EXPECT_EQ(Eval(std::string("return ") + row.expression), row.expected) << row.expression;
  // Counts the module's keys that begin with OPT_; 113 are expected.
  EXPECT_EQ(Eval("local n = 0 for k in pairs(curl) do if k:sub(1, 4) == 'OPT_' then n = n + 1 end end return n"), "113");
}

// libcurl opens when a script first uses it: the module's numbers and names need none of it, its
// version, a handle or an escape open it.
TEST_F(LuaCurlTest, LibcurlOpensOnFirstUse) {
  // Forgets the loaded library so this test sees the first open, and gives the modules to a
  // separate fresh state.
  CurlForgetLibraryForTests();
  lua_State* fresh = luaL_newstate();
  luaL_openlibs(fresh);
  LuaOpenLibraryModules(fresh);
  EXPECT_EQ(LuaEval(fresh, "return curl.OPT_URL .. ' ' .. curl._NAME"), "10002 luacurl");
  EXPECT_FALSE(CurlLibraryLoaded()) << "opening the module opened libcurl";
  EXPECT_EQ(LuaEval(fresh, "return curl._CURLVERSION:sub(1, 8)"), "libcurl/");
  EXPECT_TRUE(CurlLibraryLoaded());
  lua_close(fresh);
  // Forgotten again, the library is then opened by curl.escape in the fixture's own state.
  CurlForgetLibraryForTests();
  EXPECT_EQ(Eval("return curl.escape('a b')"), "a%20b");
  EXPECT_TRUE(CurlLibraryLoaded());
}

// Without libcurl a script's transfer fails with a Lua error, the library and the reason are logged
// once, and the module's numbers still answer.
TEST_F(LuaCurlTest, AMissingLibcurlFailsTheScriptsCallsWithTheReasonOnce) {
  // A file name that is not installed makes the open fail, and forgetting the library makes the
  // next use try it.
  CurlUseLibraryFileNameForTests("libkes-missing-curl.so.4");
  CurlForgetLibraryForTests();
  {
    // Only error messages logged inside this block are captured.
    TLogCapture log(kLogError);
    for (const char* chunk : {"return curl.new()", "return curl.new_multi()", "return curl.escape('a b')",
                              "return curl.unescape('a%20b')"}) {
      // Each of the four entry points must return an error naming libcurl as unavailable.
      const std::string result = Eval(chunk);
      EXPECT_NE(result.find("error:"), std::string::npos) << chunk << " gave " << result;
      EXPECT_NE(result.find("libcurl is not available"), std::string::npos) << chunk << " gave " << result;
    }
    EXPECT_EQ(Eval("return tostring(curl._CURLVERSION) .. ' ' .. curl.OPT_URL"), "nil 10002");
    // Several uses tried the missing library, yet exactly one error must be logged.
    ASSERT_EQ(log.Count(kLogError), 1u) << log.Dump();
    EXPECT_TRUE(log.Contains(kLogError, "Cannot open the library libkes-missing-curl.so.4: ")) << log.Dump();
  }
  // With the file name cleared and the library forgotten, the next curl.new opens libcurl again.
  CurlUseLibraryFileNameForTests("");
  CurlForgetLibraryForTests();
  EXPECT_EQ(Eval("local c = curl.new() c:close() return 'ok'"), "ok") << "the installed library opens again";
}

TEST_F(LuaCurlTest, ArgumentChecksRaiseTheirTexts) {
  const struct {
    const char* chunk;
    const char* expected;  // contained in the error or result
  } rows[] = {
      {"curl.new():setopt(curl.OPT_VERBOSE, 1)", "boolean value expected"},
      {"curl.new():setopt(curl.OPT_URL)", "Invalid number of arguments 2 to `setopt' method"},
      {"curl.new():setopt(curl.OPT_HTTPPOST, 'a=b', {})", "string expected, got table"},
      {"curl.new():setopt(4242, 1)", "Not supported curl option 4242"},
      {"curl.new():setopt(curl.OPT_URL, function() end)",
       "argument #2 type function is not compatible with this option"},
      {"curl.new():setopt(curl.OPT_HTTPHEADER, {})", "argument #2 type table is not compatible with this option"},
      {"curl.new():setopt('x', 1)", "number expected"},
      {"curl.escape({})", "string parameter expected"},
      {"curl.unescape(nil)", "string parameter expected"},
      {"local c = curl.new() c:close() c:perform()", "attempt to use closed curl object"},
      {"local c = curl.new() c:close() c:setopt(curl.OPT_URL, 'x')", "attempt to use closed curl object"},
      {"local m = curl.new_multi() m:close() m:perform()", "attempt to use closed curl object"},
      {"curl.new().perform(curl.new_multi())", "bad argument #1"},
  };
  // Each chunk's result must hold "error:" and the expected text.
  for (const auto& row : rows) {
    const std::string result = Eval(row.chunk);
    EXPECT_NE(result.find("error:"), std::string::npos) << row.chunk << " gave " << result;
    EXPECT_NE(result.find(row.expected), std::string::npos) << row.chunk << " gave " << result;
  }
  // getinfo answers an unknown number with nil and a message instead of raising.
  EXPECT_EQ(Eval("local v, m = curl.new():getinfo(curl.INFO_NONE) return tostring(v) .. '|' .. m"),
            "nil|Invalid CURLINFO number: 0");
  // 2097152 + 999 = 2098151, which getinfo rejects just as it does INFO_NONE.
  EXPECT_EQ(Eval("local v, m = curl.new():getinfo(2097152 + 999) return tostring(v) .. '|' .. m"),
            "nil|Invalid CURLINFO number: 2098151")
      << "only the listed numbers are read";
  // In C++ '\\0' is a backslash and 0, which Lua reads as a NUL byte, escaped as %00; the number
  // 12 is escaped as the text 12, and %41 unescapes to A.
  EXPECT_EQ(Eval("return curl.escape('a b&c/\\0') .. ' ' .. curl.escape(12) .. ' ' .. curl.unescape('a%20b%41')"),
            "a%20b%26c%2F%00 12 a bA");
  // Failures of libcurl come back as three results.
  EXPECT_EQ(Eval("local c = curl.new() c:setopt(curl.OPT_URL, 'nosuch://x') local a, m, e = c:perform() "
                 "c:close() return tostring(a) .. '|' .. type(m) .. '|' .. e"),
            "nil|string|1");
  // setopt reports this failure as results, 48 being the third, instead of raising;
  // OPT_SOURCE_QUOTE with two strings gives the same.
  EXPECT_EQ(Eval("local c = curl.new() local a, m, e = c:setopt(curl.OPT_SOURCE_URL, 'x') c:close() "
                 "return tostring(a) .. '|' .. e"),
            "nil|48");
  EXPECT_EQ(Eval("local c = curl.new() local a, m, e = c:setopt(curl.OPT_SOURCE_QUOTE, 'x', 'y') c:close() "
                 "return tostring(a) .. '|' .. e"),
            "nil|48");
  // Closing twice and collecting after a close are harmless.
  EXPECT_EQ(Eval("local m = curl.new_multi() m:close() m:close() local c = curl.new() c:close() "
                 "m = nil c = nil collectgarbage() collectgarbage() return 'ok'"),
            "ok");
}

TEST_F(LuaCurlTest, EasyTransferDeliversBodyHeadersAndInformation) {
  // The write callback gets the table given as OPT_WRITEDATA and appends each chunk; the header
  // callback's first line is the 15-character status line.
  EXPECT_EQ(Eval(WithServer(R"(
    local c = curl.new()
    local sink = {}
    assert(c:setopt(curl.OPT_URL, URL('/greeting')))
    assert(c:setopt(curl.OPT_TIMEOUT, 0))  -- no time limit: a busy machine may take long
    assert(c:setopt(curl.OPT_HTTPHEADER, 'X-First: one', 'X-Second: two'))
    assert(c:setopt(curl.OPT_WRITEDATA, sink))
    assert(c:setopt(curl.OPT_WRITEFUNCTION, function(d, s) d[#d + 1] = s return #s end))
    local headers = {}
    assert(c:setopt(curl.OPT_HEADERFUNCTION, function(d, s) headers[#headers + 1] = s return #s end))
    assert(c:perform())
    local code = c:getinfo(curl.INFO_RESPONSE_CODE)
    local kind = c:getinfo(curl.INFO_CONTENT_TYPE)
    local url = c:getinfo(curl.INFO_EFFECTIVE_URL)
    local t = c:getinfo(curl.INFO_TOTAL_TIME)
    c:close()
    return table.concat(sink) .. '|' .. code .. '|' .. kind .. '|' .. (url == URL('/greeting') and 'url' or url)
      .. '|' .. type(t) .. '|' .. headers[1]:sub(1, 15)
  )")),
            "hello /greeting|200|text/plain|url|number|HTTP/1.1 200 OK");
  // The two header strings passed to one setopt must each reach the server as a header line of its
  // own.
  const std::vector<std::string> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("\r\nX-First: one\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("\r\nX-Second: two\r\n"), std::string::npos) << requests[0];
}

// The expected text lists the four data values in order: the table's first element, then tostring
// of what arrived for 42, 'text' and false.
TEST_F(LuaCurlTest, DataValuesReachTheCallbacksAsTheBindingKeepsThem) {
  // A table arrives as itself; a number as 0; a string as nil; nothing as nil.
  EXPECT_EQ(Eval(WithServer(R"(
    local seen = {}
    for _, data in ipairs({ {'table'}, 42, 'text', false }) do
      local c = curl.new()
      c:setopt(curl.OPT_URL, URL('/d'))
      c:setopt(curl.OPT_WRITEDATA, data)
      c:setopt(curl.OPT_WRITEFUNCTION, function(d, s)
        seen[#seen + 1] = type(d) == 'table' and d[1] or tostring(d) return #s end)
      assert(c:perform())
      c:close()
    end
    return table.concat(seen, ',')
  )")),
            "table,0,nil,false");
}

TEST_F(LuaCurlTest, PostDataIsCopiedAndCallbackErrorsComeBackAfterTheTransfer) {
  // The post data is built by table.concat and dropped by the script before two collections, so a
  // request still ending in "name=wren" shows that the binding sent a copy of its own.
  EXPECT_EQ(Eval(WithServer(R"(
    local c = curl.new()
    c:setopt(curl.OPT_URL, URL('/post'))
    c:setopt(curl.OPT_POSTFIELDS, table.concat({'name', '=', 'wren'}))
    collectgarbage() collectgarbage()
    c:setopt(curl.OPT_WRITEFUNCTION, function(d, s) return #s end)
    assert(c:perform())
    c:close()
    return 'ok'
  )")),
            "ok");
  const std::vector<std::string> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // 10 is the length of "POST /post" and 9 that of "name=wren", the last bytes of the body.
  EXPECT_EQ(requests[0].substr(0, 10), "POST /post");
  EXPECT_EQ(requests[0].substr(requests[0].size() - 9), "name=wren");

  // A Lua error inside a callback ends the transfer and is raised by perform.
  EXPECT_EQ(Eval(WithServer(R"(
    local c = curl.new()
    c:setopt(curl.OPT_URL, URL('/boom'))
    c:setopt(curl.OPT_WRITEFUNCTION, function(d, s) error('callback failed') end)
    local ok, message = pcall(c.perform, c)
    c:close()
    return tostring(ok) .. '|' .. message:match('callback failed')
  )")),
            "false|callback failed");
}

// OPT_HTTPPOST takes any strings, as the fields of a multipart form post ("name=contents"; without
// '=' a name and no contents); the form is the handle's own copy, replaced whole by the next one
// and freed with the handle.
TEST_F(LuaCurlTest, FormPostSendsEachFieldAsOnePart) {
  // The first form is replaced by the second; a further handle with its own form is then dropped
  // and collected before the script returns.
  EXPECT_EQ(Eval(WithServer(R"(
    local c = curl.new()
    c:setopt(curl.OPT_URL, URL('/form'))
    c:setopt(curl.OPT_TIMEOUT, 10)
    assert(c:setopt(curl.OPT_HTTPPOST, 'dropped=by the next form'))
    assert(c:setopt(curl.OPT_HTTPPOST, table.concat({'player', '=', 'Wren'}), 'sum=1+1=2', 'empty=', 'plain',
                    '=nameless', ''))
    collectgarbage() collectgarbage()
    c:setopt(curl.OPT_WRITEFUNCTION, function(d, s) return #s end)
    assert(c:perform())
    c:close()
    local other = curl.new()
    other:setopt(curl.OPT_HTTPPOST, 'left=behind')
    other = nil
    collectgarbage() collectgarbage()
    return 'ok'
  )")),
            "ok");
  const std::vector<std::string> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(request.substr(0, 10), "POST /form") << request;
  EXPECT_NE(request.find("Content-Type: multipart/form-data; boundary="), std::string::npos) << request;
  // Every part in its place: its disposition line, an empty line and its contents.
  std::vector<std::string> parts;
  // 32 is the length of "Content-Disposition: form-data; "; each part runs from there to the next
  // "\r\n--" that opens a boundary line.
  for (size_t at = request.find("Content-Disposition: form-data; "); at != std::string::npos;
       at = request.find("Content-Disposition: form-data; ", at + 1)) {
    const size_t from = at + 32;
    parts.push_back(request.substr(from, request.find("\r\n--", from) - from));
  }
  // Six parts in order: 'plain', with no '=', has a name and empty contents, '=nameless' an empty
  // name, and the empty string an empty name and empty contents.
  EXPECT_EQ(parts, (std::vector<std::string>{"name=\"player\"\r\n\r\nWren", "name=\"sum\"\r\n\r\n1+1=2",
                                             "name=\"empty\"\r\n\r\n", "name=\"plain\"\r\n\r\n",
                                             "name=\"\"\r\n\r\nnameless", "name=\"\"\r\n\r\n"}))
      << request;
  // Nothing of the replaced first form is sent.
  EXPECT_EQ(request.find("dropped"), std::string::npos) << request;
}

// Uploads to a file: the first read call returns 100 bytes more than the n it was offered, and the
// second returns nil to end the upload.
TEST_F(LuaCurlTest, ReadFunctionHandsOverAtMostTheBuffer) {
  TTempDir dir;
  const std::string target = dir.File("upload.bin");
  const std::string room = Eval("local c = curl.new()\n"
                 "c:setopt(curl.OPT_URL, 'file://" + target + "')\n"
                 "c:setopt(curl.OPT_UPLOAD, true)\n"
                 "local calls, room = 0, 0\n"
                 "c:setopt(curl.OPT_READFUNCTION, function(d, n)\n"
                 "  calls = calls + 1\n"
                 "  if calls == 1 then room = n return string.rep('x', n + 100) end\n"
                 "  return nil end)\n"
                 "assert(c:perform())\n"
                 "c:close()\n"
                 "return room");
  // room is streamed so that a failed transfer's error text shows.
  ASSERT_TRUE(std::filesystem::exists(target)) << room;
  EXPECT_GT(std::filesystem::file_size(target), 0u);
  // The file holds exactly n bytes, the size offered on the first call, so the 100 extra bytes
  // were not written.
  EXPECT_EQ(room, std::to_string(std::filesystem::file_size(target)));
}

// m:info() gives -1 while no message waits; perform repeats until no transfer runs, then two
// distinct userdata messages come out, one per transfer, and the third call gives -1 again.
TEST_F(LuaCurlTest, MultiHandleDrivesTwoTransfersAndReportsEach) {
  EXPECT_EQ(Eval(WithServer(R"(
    local m = curl.new_multi()
    assert(m:info() == -1)
    local bodies = {}
    local handles = {}
    for i, path in ipairs({'/a', '/b'}) do
      local c = curl.new()
      c:setopt(curl.OPT_URL, URL(path))
      c:setopt(curl.OPT_WRITEFUNCTION, function(d, s) bodies[path] = (bodies[path] or '') .. s return #s end)
      m:add(c)
      handles[i] = c
    end
    local running = 1
    while running > 0 do running = m:perform() end
    local first, second, third = m:info(), m:info(), m:info()
    local ids = type(first) .. ',' .. type(second) .. ',' .. tostring(third) .. ',' .. tostring(first ~= second)
    m:close()
    m:close()
    for _, c in ipairs(handles) do c:close() end
    return tostring(running) .. '|' .. ids .. '|' .. bodies['/a'] .. '|' .. bodies['/b']
  )")),
            "0|userdata,userdata,-1,true|hello /a|hello /b");
}

// After the collections the easy handles are reachable only through m; the expected 2 shows both
// transfers still wrote, and m is then dropped and collected with its handles still added.
TEST_F(LuaCurlTest, MultiKeepsItsHandlesAliveAndHandlesCloseInAnyOrder) {
  // The script drops its own references: the multi handle keeps the easy handles alive.
  EXPECT_EQ(Eval(WithServer(R"(
    local m = curl.new_multi()
    local got = 0
    for _, path in ipairs({'/x', '/y'}) do
      local c = curl.new()
      c:setopt(curl.OPT_URL, URL(path))
      c:setopt(curl.OPT_WRITEFUNCTION, function(d, s) got = got + 1 return #s end)
      m:add(c)
    end
    collectgarbage() collectgarbage()
    local running = 1
    while running > 0 do running = m:perform() end
    m = nil
    collectgarbage() collectgarbage()
    return got
  )")),
            "2");
}

// Both handles get equal header lists; a then replaces its list and closes, yet b's request must
// still carry both headers, as checked below.
TEST_F(LuaCurlTest, ClosingOneOfTwoHandlesWithTheSameHeadersLeavesTheOtherIntact) {
  EXPECT_EQ(Eval(WithServer(R"(
    local a, b = curl.new(), curl.new()
    for _, c in ipairs({a, b}) do
      c:setopt(curl.OPT_HTTPHEADER, 'X-Shared: yes', 'X-Other: also')
    end
    a:setopt(curl.OPT_HTTPHEADER, 'X-Replaced: once')  -- frees a's first list only
    a:close()
    b:setopt(curl.OPT_URL, URL('/shared'))
    b:setopt(curl.OPT_WRITEFUNCTION, function(d, s) return #s end)
    assert(b:perform())
    b:close()
    return 'ok'
  )")),
            "ok");
  const std::vector<std::string> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("\r\nX-Shared: yes\r\n"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("\r\nX-Other: also\r\n"), std::string::npos) << requests[0];
}

}  // namespace

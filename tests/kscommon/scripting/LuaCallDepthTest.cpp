// The bound on scripts nesting on the C stack: recursion through the C functions that call back
// into Lua ends with the Lua error "stack overflow" at the same depth every time, the script can
// catch it, a named script logs it, and a thread with little stack gets the error before its
// stack runs out.
#include <pthread.h>

#include <string>

#include "LuaFixture.h"
#include "kscommon/scripting/LuaCallDepth.h"

namespace {

// Each chunk defines `levels` (how many times the recursing function was entered) and `deep(n)`,
// which recurses n levels through one C function and returns "done" at the bottom.
struct TShape {
  const char* name;
  const char* chunk;
};

const TShape kShapes[] = {
    {"string.gsub replacement function",
     "levels = 0\n"
     "function deep(n) levels = levels + 1 if n == 0 then return 'done' end\n"
     "  return (string.gsub('a', 'a', function() return deep(n - 1) end)) end"},
    {"gsub as a string method",
     "levels = 0\n"
     "function deep(n) levels = levels + 1 if n == 0 then return 'done' end\n"
     "  return (('a'):gsub('a', function() return deep(n - 1) end)) end"},
    {"table.sort comparison",
     "levels = 0\n"
     "function deep(n) levels = levels + 1 if n == 0 then return 'done' end\n"
     "  local r table.sort({2, 1}, function(a, b) r = r or deep(n - 1) return a < b end) return r end"},
    {"coroutine.wrap",
     "levels = 0\n"
     "function deep(n) levels = levels + 1 if n == 0 then return 'done' end\n"
     "  return coroutine.wrap(function() return deep(n - 1) end)() end"},
    {"coroutine.resume",
     "levels = 0\n"
     "function deep(n) levels = levels + 1 if n == 0 then return 'done' end\n"
     "  local ok, r = coroutine.resume(coroutine.create(function() return deep(n - 1) end))\n"
     "  if not ok then error(r, 0) end return r end"},
};

// The error message e without the position Lua puts before it ("[string \"...\"]:3: ").
const std::string kWithoutPosition = "(string.gsub(e, '^%[string \"[^\"]*\"%]:%d+: ', ''))";

class LuaCallDepthTest : public LuaFixture {};

}  // namespace

TEST_F(LuaCallDepthTest, RecursionThroughCFunctionsEndsWithStackOverflowAtTheBound) {
  for (const TShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    Run(shape.chunk);
    // Within the bound the recursion runs to its end.
    EXPECT_EQ(Eval("return deep(150)"), "done");
    // A few thousand levels: the error, caught by the script, after the bound's levels each time.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(Eval("levels = 0 local ok, e = pcall(deep, 5000) return tostring(ok) .. ' ' .. " + kWithoutPosition),
                "false stack overflow");
      EXPECT_EQ(Eval("return levels"), std::to_string(kMaxLuaCCallDepth + 1));
      EXPECT_EQ(LuaGetCCallDepth(), 0);
    }
  }
}

TEST_F(LuaCallDepthTest, BoundedFunctionsKeepTheirResults) {
  EXPECT_EQ(Eval("local s, n = string.gsub('abcab', 'ab', function(m) return m:upper() end) return s .. n"),
            "ABcAB2");
  EXPECT_EQ(Eval("local t = {3, 1, 2} table.sort(t) return table.concat(t, ',')"), "1,2,3");
  EXPECT_EQ(Eval("local t = {3, 1, 2} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')"),
            "3,2,1");
  EXPECT_EQ(Eval("local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
                 "local _, x = coroutine.resume(co, 1) local _, y = coroutine.resume(co, 10)\n"
                 "return x .. ' ' .. y .. ' ' .. coroutine.status(co)"),
            "2 20 dead");
  EXPECT_EQ(Eval("local f = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
                 "return f() + f() + f()"),
            "6");
  EXPECT_EQ(Eval("local ok, e = pcall(coroutine.wrap(function() error('inner', 0) end)) return e"), "inner");
  EXPECT_EQ(LuaGetCCallDepth(), 0);
}

TEST_F(LuaCallDepthTest, NamedScriptLogsTheOverflowAndTheStateGoesOn) {
  LuaDoString(L"local function deep(s) return (string.gsub(s, 'a', deep)) end\ndeep('a')\nprint('not reached')",
              L"Start");
  EXPECT_TRUE(log.Contains(kLogMessage, "stack overflow")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "stack traceback:")) << log.Dump();
  EXPECT_FALSE(log.Contains("not reached")) << log.Dump();
  EXPECT_EQ(log.Count(kLogError), 0u) << log.Dump();
  EXPECT_EQ(LuaGetCCallDepth(), 0);
  log.Clear();
  LuaDoString(L"print('next script ' .. string.gsub('x', 'x', 'y'))", L"Next");
  EXPECT_TRUE(log.Contains(kLogMessage, "next script y")) << log.Dump();
}

namespace {

struct TThreadRun {
  lua_State* L;
  std::string result;
};

void* RunDeepGsub(void* argument) {
  auto* run = static_cast<TThreadRun*>(argument);
  run->result =
      LuaEval(run->L, "levels = 0 local ok, e = pcall(deep, 150) return tostring(ok) .. ' ' .. " + kWithoutPosition);
  return nullptr;
}

}  // namespace

TEST_F(LuaCallDepthTest, ThreadWithLittleStackGetsTheErrorBeforeItsStackRunsOut) {
  // 150 gsub levels need about 1.3 MB of stack: below the count bound, beyond a 1 MB thread.
  Run(kShapes[0].chunk);
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1024 * 1024), 0);
  TThreadRun run{L, ""};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, RunDeepGsub, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.result, "false stack overflow");
  const int levels = std::stoi(Eval("return levels"));
  EXPECT_GT(levels, 10);
  EXPECT_LT(levels, 150);
  // The main thread's stack holds the whole recursion.
  EXPECT_EQ(Eval("return deep(150)"), "done");
}

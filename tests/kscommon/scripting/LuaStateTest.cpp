// The engine's Lua state: print to the log, named (guarded and timed) and plain script runs,
// files, hook calls with typed arguments and results, and what the log may show of a script.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LuaFixture.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/ArgValue.h"
#include "tests/support/TestUtil.h"

namespace {

// This is the engine's time source during these tests. LuaSetClock makes the engine read this
// value, and scripts move it with advance, so timing checks see exact milliseconds without
// waiting.
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }
// advance(ms) moves the fake clock on from inside a script.
int Advance(lua_State* L) {
  // luaL_checkinteger raises a Lua error for a non-integer argument, so a bad call fails the
  // script instead of moving the clock.
  g_fakeNow += luaL_checkinteger(L, 1);
  return 0;
}

class LuaStateTest : public LuaFixture {
 protected:
  void SetUp() override {
    LuaFixture::SetUp();
    // Every test starts from the same time, and registering advance lets each script move the
    // clock by a known amount.
    g_fakeNow = 1000;
    LuaSetClock(FakeClock);
    lua_register(L, "advance", Advance);
  }
};

TEST_F(LuaStateTest, PrintWritesOneMessageRecordJoinedByTabs) {
  // All arguments go into one message record joined by tabs, with nil and booleans written as
  // text. The record is logged under the function name LuaPrint.
  Run("print(1, nil, true)");
  ASSERT_EQ(log.Count(kLogMessage), 1u) << log.Dump();
  EXPECT_EQ(log.Records()[0].message, "1\tnil\ttrue");
  EXPECT_EQ(log.Records()[0].function, "LuaPrint");

  log.Clear();
  // print with no arguments still writes exactly one record, with an empty message.
  Run("print()");
  ASSERT_EQ(log.Count(kLogMessage), 1u);
  EXPECT_EQ(log.Records()[0].message, "");

  log.Clear();
  // print converts through the global tostring, so a replacement that returns nil makes print
  // raise this error.
  EXPECT_NE(Eval("tostring = function() return nil end; print(1)").find("'tostring' must return a string to 'print'"),
            std::string::npos);
}

TEST_F(LuaStateTest, NamedScriptWithSyntaxErrorLogsTwoErrorsAndNoTiming) {
  // The syntax error stops the chunk before it runs, so advance(50) never moves the clock and no
  // timing line appears. Two errors are logged: the load failure naming the chunk, and the script
  // text prefixed by its name.
  LuaDoString(L"advance(50) local x = = 1", L"Start script");
  EXPECT_TRUE(log.Contains(kLogError, "Failed to run string in Lua: [string \"Start script\"]")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "String content: Start script: advance(50) local x = = 1")) << log.Dump();
  EXPECT_FALSE(log.Contains("took")) << log.Dump();
}

TEST_F(LuaStateTest, NamedScriptRuntimeErrorGoesThroughPrintWithTraceback) {
  // A runtime error in a named script is printed with a traceback rather than logged as an error.
  // The reported line is 3, although the failing statement is on the second line of the text.
  LuaDoString(L"local t = nil\nlocal y = t.field", L"Broken");
  EXPECT_EQ(log.Count(kLogError), 0u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Broken\"]:3: attempt to index local 't'")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "stack traceback:")) << log.Dump();
  // The wrapper's locals never become globals.
  EXPECT_EQ(Eval("return status"), "nil");
  EXPECT_EQ(Eval("return err"), "nil");
}

TEST_F(LuaStateTest, ScriptsTakingMoreThanTwentyMillisecondsAreReported) {
  // The limit is strict: 20 ms logs nothing, while 21 ms logs one message with the name and the
  // script text.
  LuaDoString(L"advance(20)", L"Quick");
  EXPECT_FALSE(log.Contains("took")) << log.Dump();
  LuaDoString(L"advance(21)", L"Slow");
  ASSERT_EQ(log.Count(kLogMessage), 1u) << log.Dump();
  EXPECT_EQ(log.Records()[0].message, "Script Slow: advance(21) took 21 ms");

  log.Clear();
  // Without a name argument the run is still timed, and the message shows only the script text. An
  // explicit empty name, in the next test, behaves differently.
  LuaDoString(L"advance(25)");
  EXPECT_TRUE(log.Contains(kLogMessage, "Script advance(25) took 25 ms")) << log.Dump();
}

TEST_F(LuaStateTest, PlainModeForEmptyNameOrOutsideRunTimeMode) {
  // An explicit empty name selects plain mode. Failures go to the error log together with the
  // content, with the string literal redacted to ***, and the 30 ms on the clock is never
  // reported.
  LuaDoString(L"advance(30) error('boom')", L"");
  EXPECT_TRUE(log.Contains(kLogError, "Failed to run string in Lua:")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "boom")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "String content: advance(30) error('***')")) << log.Dump();
  EXPECT_FALSE(log.Contains("took")) << log.Dump();

  log.Clear();
  SetRuntimeMode(false);
  // Outside run-time mode the name is ignored, so the failure is logged without it. The mode is
  // restored before the unnamed run below.
  LuaDoString(L"x = = 2", L"Named but not at run time");
  EXPECT_TRUE(log.Contains(kLogError, "Failed to run string in Lua:")) << log.Dump();
  EXPECT_FALSE(log.Contains("Named but not at run time")) << log.Dump();
  SetRuntimeMode(true);

  // A plain run sets globals, which later Eval calls can read.
  LuaDoString(L"answer = 42");
  EXPECT_EQ(Eval("return answer"), "42");
}

TEST_F(LuaStateTest, LogShowsOnlyARedactedExcerptOfAFailingOrSlowScript) {
  const std::wstring secret = L"client-secret-0123456789";
  // One literal appears in a failing named script, a slow named script, and a failing plain one,
  // and no record may contain it. Quoted and long-bracket strings become ***, while the apostrophe
  // inside the comment does not open a string. The 300 spaces push the error past the length kept,
  // yet each content record stays within 200 characters.
  const std::wstring script = L"local key = \"" + secret + L"\" advance(40) local other = [[" + secret +
                              L"]] -- it's fine\n" + std::wstring(300, L' ') + L"local broken = = 1";
  LuaDoString(script, L"Login");
  LuaDoString(L"local k = '" + secret + L"' advance(22)", L"Timed");
  LuaDoString(L"local k = '" + secret + L"' x = = 1", L"");
  EXPECT_FALSE(log.Contains("client-secret")) << log.Dump();
  EXPECT_TRUE(log.Contains("String content: Login: local key = \"***\" advance(40) local other = [[***]]")) << log.Dump();
  EXPECT_TRUE(log.Contains("Script Timed: local k = '***' advance(22) took 22 ms")) << log.Dump();
  for (const TLogRecord& record : log.Records()) {
    if (record.message.rfind("String content:", 0) == 0) {
      EXPECT_LE(record.message.size(), 200u) << record.message;
    }
  }
}

TEST(ScriptTextTest, ShortenAndRedact) {
  // Shortening keeps the first 120 characters. A backslash followed by n in the text becomes a
  // space, while a real newline stays.
  EXPECT_EQ(ShortenScriptText(std::wstring(130, L'a')), std::wstring(120, L'a'));
  EXPECT_EQ(ShortenScriptText(L"print('a\\nb')\nx"), L"print('a b')\nx");
  // Each case pairs a script with its redaction. A string body becomes ***, and escaped quotes and
  // the level of a long bracket are respected. Quotes inside line or block comments are skipped, a
  // string left open is redacted to the end, and index brackets are left alone.
  struct {
    const wchar_t* text;
    const wchar_t* redacted;
  } cases[] = {
      {L"a = 'x' .. \"y\"", L"a = '***' .. \"***\""},
      {L"a = 'it\\'s'", L"a = '***'"},
      {L"a = [==[ ]] still ]==] b", L"a = [==[***]==] b"},
      {L"-- don't\na = 'k'", L"-- don't\na = '***'"},
      {L"--[[ 'q' ]] a = 'k'", L"--[[ 'q' ]] a = '***'"},
      {L"a = 'unterminated", L"a = '***"},
      {L"a = [[open", L"a = [[***"},
      {L"t[1] = x", L"t[1] = x"},
  };
  // ToUtf8 turns the wide input into readable text for the failure message.
  for (const auto& c : cases) EXPECT_EQ(RedactScriptText(c.text), c.redacted) << ToUtf8(c.text);
}

TEST_F(LuaStateTest, DoFileRunsAFileAndReportsFailures) {
  TTempDir dir;
  // The good file returns two values and still counts as a success. LuaDoFile is called once with
  // a wide path and then with narrow ones. Both a syntax error and a missing file log an error
  // that names the file.
  std::ofstream(dir.File("ok.lua")) << "fromFile = 7\nreturn 1, 2";
  std::ofstream(dir.File("bad.lua")) << "x = = 1";
  LuaDoFile(FromUtf8(dir.File("ok.lua")));
  EXPECT_EQ(Eval("return fromFile"), "7");
  LuaDoFile(dir.File("bad.lua").c_str());
  EXPECT_TRUE(log.Contains(kLogError, "Failed to load and run file '" + dir.File("bad.lua") + "' in Lua:")) << log.Dump();
  LuaDoFile(dir.File("missing.lua").c_str());
  EXPECT_TRUE(log.Contains(kLogError, "missing.lua' in Lua:")) << log.Dump();
}

TEST_F(LuaStateTest, UndefinedHookFailsWithLuaMessage) {
  TArgValue result;
  result.Reset(eArgBool);
  // Calling a global that does not exist fails, and Lua's own message is logged under the hook's
  // name.
  EXPECT_FALSE(LuaExecuteFunction(L"mainLoop", {}, {&result}));
  EXPECT_TRUE(log.Contains(kLogError, "Failed to execute hook function 'mainLoop': attempt to call a nil value"))
      << log.Dump();
}

TEST_F(LuaStateTest, HookResultsOfTheWrongKind) {
  Run("function sceneMousePosition() return nil end\n"
      "function getActionText() return 5 end\n"
      "function isBusy() return 1 end\n"
      "function where() return {x=1}, {x=2,y=3,width=4,height=5} end");
  TArgValue point;
  point.SetPoint({7, 8});
  // A nil result for a point slot logs an error, but the call still returns true and the point
  // keeps (7,8).
  EXPECT_TRUE(LuaExecuteFunction(L"sceneMousePosition", {}, {&point}));
  EXPECT_TRUE(log.Contains(kLogError, "Function 'sceneMousePosition' must return a table (with x,y values)"))
      << log.Dump();
  EXPECT_EQ(point.GetPoint(), (TPoint{7, 8}));

  TArgValue text;
  text.Reset(eArgString);
  // A number returned for a string slot is converted to its text rather than rejected.
  EXPECT_TRUE(LuaExecuteFunction(L"getActionText", {}, {&text}));
  EXPECT_EQ(text.GetString(), L"5");

  TArgValue flag;
  flag.Reset(eArgBool);
  // A number returned for a bool slot makes the whole call fail, and the error is logged from
  // LuaExecuteFunction.
  EXPECT_FALSE(LuaExecuteFunction(L"isBusy", {}, {&flag}));
  EXPECT_TRUE(log.Contains(kLogError, "Function 'isBusy' must return a boolean value")) << log.Dump();
  EXPECT_EQ(log.Records().back().function, "LuaExecuteFunction");

  // Several slots: the first slot takes the last value returned.
  log.Clear();
  TArgValue rect, second;
  rect.Reset(eArgRect);
  second.SetPoint({9, 9});
  // rect receives the full rect returned last. second is matched with {x=1}, which lacks y, so the
  // error names return value 2 and second keeps (9,9). The call still reports success.
  EXPECT_TRUE(LuaExecuteFunction(L"where", {}, {&rect, &second}));
  EXPECT_EQ(rect.GetRect().height, 5);
  EXPECT_EQ(second.GetPoint(), (TPoint{9, 9}));
  EXPECT_TRUE(log.Contains(kLogError, "Function 'where' must return a table (with x,y values) as 2. return value"))
      << log.Dump();
}

TEST_F(LuaStateTest, HookArgumentsArriveTyped) {
  // The format string makes every argument's type visible in one result string.
  Run("function describe(b, i, f, p, r, s, path, o)\n"
      "  return string.format('%s %d %.2f %d,%d %d %s %s %s', tostring(b), i, f, p.x, p.y, r.height, s, path,"
      "    type(o))\n"
      "end");
  TArgValue b, i, f, p, r, s, path, o, result;
  b.SetBool(true);
  i.SetInt(-3);
  f.SetFloat(2.5);
  p.SetPoint({4, 5});
  r.SetRect({1, 2, 3, 4});
  s.SetString(L"W\u00e4rme");
  path.SetPath(L"kespath:a/b.png");
  o.SetObject(game.GetGameObject());
  result.Reset(eArgString);
  // Each kind arrives in its Lua form: bool, integer, float, tables for the point and the rect,
  // and the non-ASCII string unchanged. The path arrives with its kespath: prefix removed, and the
  // object arrives as userdata.
  EXPECT_TRUE(LuaExecuteFunction(L"describe", {&b, &i, &f, &p, &r, &s, &path, &o}, {&result}));
  EXPECT_EQ(result.GetString(), L"true -3 2.50 4,5 4 W\u00e4rme a/b.png userdata");

  TArgValue sprite;
  sprite.SetSprite(TSprite());
  // A sprite argument makes the call fail before describe runs.
  EXPECT_FALSE(LuaExecuteFunction(L"describe", {&sprite}, {&result}));

  Run("function objectSeen(o) seenType = type(o) end");
  // LuaExecuteFunctionWithObject passes the object as the only argument.
  EXPECT_TRUE(LuaExecuteFunctionWithObject(L"objectSeen", game.GetGameObject()));
  EXPECT_EQ(Eval("return seenType"), "userdata");
}

TEST_F(LuaStateTest, HookNumbersNarrowWithoutWrapping) {
  // 2^40 lies outside the int range, so the results clamp to 2147483647 and to -2147483648 instead
  // of wrapping.
  Run("function big() return 2^40 end function small() return -2^40 end");
  TArgValue value;
  value.Reset(eArgInt);
  EXPECT_TRUE(LuaExecuteFunction(L"big", {}, {&value}));
  EXPECT_EQ(value.GetInt(), 2147483647);
  EXPECT_TRUE(LuaExecuteFunction(L"small", {}, {&value}));
  EXPECT_EQ(value.GetInt(), -2147483647 - 1);
}

TEST(LuaStateLifecycleTest, ClosedStateIgnoresCallsAndReopens) {
  // This test runs without the fixture, so it starts with no state. Calls made before LuaInit do
  // nothing, and a hook call returns false. LuaInit records the game as the database, and LuaClose
  // puts the state back to null.
  EXPECT_EQ(LuaGetState(), nullptr);
  LuaDoString(L"x = 1", L"name");
  TArgValue result;
  result.Reset(eArgBool);
  EXPECT_FALSE(LuaExecuteFunction(L"f", {}, {&result}));
  TKestruneGame game;
  LuaInit(&game, L"", L"");
  EXPECT_EQ(LuaGetDatabase(), &game);
  LuaInit(&game, L"", L"");  // a second start closes the first state
  EXPECT_NE(LuaGetState(), nullptr);
  LuaClose();
  EXPECT_EQ(LuaGetState(), nullptr);
}

}  // namespace

// The argument syntax, the argument parser, the command framework with its undo/redo queue, and
// the common commands getObject and getTime.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ObjectFixture.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/commoncommands.h"
#include "tests/support/TestClock.h"

namespace {

// ---- argument syntax ----

TEST(ArgSyntaxTest, MandatoryArgumentsComeFirst) {
  TLogCapture log(kLogInfo);
  TArgSyntax late;
  // Adding a mandatory argument after an optional one logs an error and adds it as optional.
  // Mandatory count 0 and argument count 2 show that.
  late.AddArg(eArgBool, false);
  late.AddArg(eArgInt, true);
  EXPECT_EQ(late.GetMandatoryCount(), 0);
  EXPECT_EQ(late.GetArgCount(), 2);
  EXPECT_TRUE(log.Contains(kLogError, "Can't add mandatory argument after optional argument (argument added as optional)."));

  TArgSyntax normal;
  normal.AddArg(eArgString, true);
  normal.AddArg(eArgString, true);
  normal.AddArg(eArgInt, false);
  EXPECT_EQ(normal.GetMandatoryCount(), 2);
  // Docs attach to undocumented arguments in order. A fourth doc finds none left and only logs a
  // warning, so three docs remain.
  normal.AddArgDoc(L"a", L"A");
  normal.AddArgDoc(L"b", L"B");
  normal.AddArgDoc(L"c", L"C");
  log.Clear();
  normal.AddArgDoc(L"d", L"D");
  EXPECT_EQ(normal.GetArgDocs().size(), 3u);
  EXPECT_TRUE(log.Contains(kLogWarning, "Can't add doc, no undocumented arguments present"));
}

TEST(ArgSyntaxTest, FlagsNeedValidUniqueNames) {
  TLogCapture log(kLogInfo);
  TArgSyntax syntax;
  // Flag names must be unique. Reusing short name "r" with a new long name is refused.
  EXPECT_TRUE(syntax.AddFlag(L"r", L"reset", eArgBool, false));
  EXPECT_FALSE(syntax.AddFlag(L"r", L"restart", eArgBool, false));
  EXPECT_TRUE(log.Contains(kLogError, "The flag \"restart\" already exists."));
  // The pair vol/vol is refused with the short-name error. Elsewhere "vol" is accepted as a short
  // name beside the long name "volume".
  EXPECT_FALSE(syntax.AddFlag(L"vol", L"vol", eArgInt, false));
  EXPECT_TRUE(log.Contains(kLogError, "Der Kurzname darf max. 3 Zeichen"));
  EXPECT_FALSE(syntax.AddFlag(L"", L"volume", eArgInt, false));
  EXPECT_TRUE(log.Contains(kLogError, "You must specify both short and long name for the flag."));

  // AddFlagDoc finds a flag by its short or its long name. A later doc replaces the description.
  // The display name joins short and long names with a slash.
  syntax.AddFlagDoc(L"r", L"by short", L"", L"");
  EXPECT_EQ(syntax.FindFlag(L"reset")->displayName, L"r/reset");
  EXPECT_EQ(syntax.FindFlag(L"reset")->description, L"by short");
  syntax.AddFlagDoc(L"reset", L"by long", L"", L"");
  EXPECT_EQ(syntax.FindFlag(L"r")->description, L"by long");
  // Documentation for a flag that was never declared is logged and dropped.
  log.Clear();
  // Neither name matches a declared flag, so each call logs one error.
  syntax.AddFlagDoc(L"x", L"nothing", L"", L"");
  syntax.AddFlagDoc(L"xylophone", L"nothing", L"", L"");
  EXPECT_EQ(log.Count(kLogError), 2u) << log.Dump();

  std::wstring name = L"r";
  // The name is rewritten in place, from short to long and back. For an unknown name the call
  // answers false and leaves the name untouched.
  EXPECT_TRUE(syntax.GetLongFlagName(name));
  EXPECT_EQ(name, L"reset");
  EXPECT_TRUE(syntax.GetShortFlagName(name));
  EXPECT_EQ(name, L"r");
  name = L"q";
  EXPECT_FALSE(syntax.GetLongFlagName(name));
  EXPECT_EQ(name, L"q");
}

TEST(ArgSyntaxTest, TypeTextsAndHtml) {
  // TypeName answers an empty text for 16 and 21. LogTypeName answers a narrow name of its own,
  // separate from the user-facing text.
  EXPECT_EQ(TArgSyntax::TypeName(16), L"");
  EXPECT_EQ(TArgSyntax::TypeName(21), L"");
  EXPECT_EQ(TArgSyntax::TypeName(9), L"\"object path\"|\"object id\"|object");
  EXPECT_STREQ(TArgSyntax::LogTypeName(9), "kesobject");

  TArgSyntax getObject;
  CmdGetObject::DefineSyntax(getObject);
  // The HTML is the call signature inside a pre tag of class command-syntax. Optional arguments
  // appear in brackets after a comma.
  EXPECT_EQ(getObject.HtmlText(L"getObject"),
            "<pre class=\"command-syntax\">getObject(path_or_tuple [, logWarning])</pre>\n");
  TArgSyntax getTime;
  CmdGetTime::DefineSyntax(getTime);
  // Flags render as one table argument beginning with flags=1. Each flag appears by long name with
  // its value choices.
  EXPECT_EQ(getTime.HtmlText(L"getTime"),
            "<pre class=\"command-syntax\">getTime({flags=1, \n    reset = true|false})</pre>\n");
  TArgSyntax optional;
  optional.AddArg(eArgInt, false);
  optional.AddArgDoc(L"count", L"");
  // An optional first argument keeps the space before its bracket.
  EXPECT_EQ(optional.HtmlText(L"f"), "<pre class=\"command-syntax\">f( [count])</pre>\n");

  // WriteHtml writes the same text HtmlText answers. The zeroed 128-byte buffer reads at most 127
  // bytes, so the string stays terminated.
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  getObject.WriteHtml(L"getObject", file);
  std::rewind(file);
  char buffer[128] = {};
  ASSERT_GT(std::fread(buffer, 1, sizeof buffer - 1, file), 0u);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer), getObject.HtmlText(L"getObject"));

  TLogCapture log(kLogInfo);
  // Dump logs the syntax at info level, one line per flag with short name, long name and type
  // separated by tabs.
  getTime.Dump();
  EXPECT_TRUE(log.Contains(kLogInfo, "command-syntax:"));
  EXPECT_TRUE(log.Contains(kLogInfo, " Flag: r\treset\ttype: bool"));
  getObject.Dump();
  // Arguments are numbered from 0 in the dump: getObject's second argument, the bool logWarning,
  // is Arg[1].
  EXPECT_TRUE(log.Contains(kLogInfo, " Arg[1]: bool"));
}

// ---- parser and common commands ----

using CommandTest = ObjectFixture;

TEST_F(CommandTest, GetTimeCountsFromItsFirstCallAndResets) {
  // The test clock drives getTime. The first call with reset starts the count, and 30 ticks later
  // getTime answers 30.
  TTestClock clock;
  Run("first = getTime({flags=1, reset=true})");
  clock.Advance(30);
  EXPECT_EQ(Eval("return getTime()"), "30");
  // With reset, the call answers the time before resetting, and the next call answers 0.
  EXPECT_EQ(Eval("return getTime({flags=1, r=true})"), "30") << "the time before the reset";
  EXPECT_EQ(Eval("return getTime()"), "0");
  clock.Advance(40);
  EXPECT_EQ(Eval("return getTime()"), "40");
  // When both names of the flag are given, the long name's value is used, so the reset still
  // happens.
  Run("getTime({flags=1, reset=true, r=false})");  // the long name wins
  EXPECT_EQ(Eval("return getTime()"), "0");
  // math.type is absent in this Lua, so the expression falls through to type(getTime()), which is
  // "number".
  EXPECT_EQ(Eval("return math.type and 'n' or type(getTime())"), "number");
}

TEST_F(CommandTest, WrongCallsLogTheReasonAndRaise) {
  struct Case {
    const char* call;
    const char* reason;
    const char* error;
  };
  const Case cases[] = {
      {"getTime({reset=true})", "Command has more arguments than defined in command syntax.",
       "Invalid syntax for command getTime"},
      {"getTime({flags=1, reset='yes'})", "Wrong argument type for Flag reset (expected bool)",
       "Invalid syntax for command getTime"},
      {"getObject()", "Command has too few arguments.", "Invalid syntax for command getObject"},
      {"getObject({flags=1})", "Command has too few arguments, flags found instead of Argument #1.",
       "Invalid syntax for command getObject"},
      {"getObject('Game', {flags=1}, 3)", "Flags must be last parameter.", "Invalid syntax for command getObject"},
      {"getObject(nil)", "Wrong argument type for Argument #1 (expected string)",
       "Invalid syntax for command getObject"},
      {"getObject(5)", "Wrong argument type for Argument #1 (expected string)",
       "Invalid syntax for command getObject"},
  };
  for (const Case& c : cases) {
    log.Clear();
    // Eval answers the Lua error text, which names the command. The specific reason appears only
    // in the error log.
    const std::string result = Eval(std::string("return ") + c.call);
    EXPECT_NE(result.find(c.error), std::string::npos) << c.call << ": " << result;
    EXPECT_TRUE(log.Contains(kLogError, c.reason)) << c.call << "\n" << log.Dump();
  }
  // A flags table on a command without flags is accepted.
  EXPECT_EQ(Eval("return getObject('Scenes[Hall]', true, {flags=1, anything=2}):getName()"), "Hall");
}

TEST_F(CommandTest, GetObjectResolvesPathsAndTuples) {
  // tostring of an object gives its name followed by a tuple. A tuple string such as "(0,1)"
  // resolves directly to an object.
  EXPECT_EQ(Eval("return tostring(getObject('Scenes[Hall].SceneObjects[Door]'))"), "Door (6,12)");
  EXPECT_EQ(Eval("return getObject('(0,1)'):getName()"), "Sidekick");
  // An empty path gives an empty object rather than an error.
  EXPECT_EQ(Eval("return getObject(''):isEmpty()"), "true");
  log.Clear();
  // A missing object gives an empty object. With logWarning false nothing is logged; by default a
  // warning names the object and its table.
  EXPECT_EQ(Eval("return getObject('Scenes[Attic]', false):isEmpty()"), "true");
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  EXPECT_EQ(Eval("return getObject('Scenes[Attic]'):isEmpty()"), "true");
  EXPECT_TRUE(log.Contains(kLogWarning, "Can't find object \"Attic\" in table \"Scenes\".")) << log.Dump();
  // getObject returns exactly one Lua value.
  EXPECT_EQ(Eval("return select('#', getObject('Game'))"), "1");
}

TEST_F(CommandTest, CommandsInCoroutinesAnswerOnTheCoroutinesStack) {
  // Results are pushed on the stack of the coroutine that calls, so yield passes the scene out.
  // The later getTime result returns from the same coroutine.
  EXPECT_EQ(Eval("local co = coroutine.wrap(function() local s = getObject('Scenes[Hall]') coroutine.yield(s) "
                 "return getTime({flags=1, r=false}) end) "
                 "local s = co() local t = co() return s:getName() .. ' ' .. type(t)"),
            "Hall number");
}

TEST_F(CommandTest, VariantTablesAreDetected) {
  struct Case {
    const char* lua;
    int type;
  };
  const Case cases[] = {
      {"return 5", eArgFloat},
      {"return {1, 2}", eArgFloats},
      {"return {'a'}", eArgStrings},
      {"return {}", eArgNone},
      {"return {x=1, y=2, width=3, height=4}", eArgRect},
      {"return {x=1, y=2}", eArgPoint},
      {"return {{x=1, y=2}}", eArgPoints},
      {"return {{x=1, y=2, width=3, height=4}}", eArgRects},
      {"return {true}", eArgNone},
      {"return {text='hi', sound=''}", eArgText},
      {"return {{text='hi', sound='', language=1}}", eArgTexts},
      {"return {path='a.png'}", eArgSprite},
      {"return {game}", eArgObjects},
      {"return 'word'", eArgString},
      {"return true", eArgBool},
      {"return game", eArgObject},
  };
  // The value is preset to an int so each case shows that detection replaces it. Numbers become
  // float; tables are classified by their keys or by their first element. Empty tables and tables
  // of bools give none.
  for (const Case& c : cases) {
    ASSERT_EQ(luaL_dostring(L, c.lua), 0) << c.lua;
    TArgValue value;
    value.SetInt(99);
    EXPECT_TRUE(LuaToArgValue(L, value, eArgVariant, -1)) << c.lua;
    EXPECT_EQ(value.GetType(), c.type) << c.lua;
    lua_settop(L, 0);
  }
  // A raw table is accepted untouched; nil fits nothing.
  lua_newtable(L);
  TArgValue raw;
  // A raw table is accepted without reading it, so the type stays none. Nil fails even a string
  // argument.
  EXPECT_TRUE(LuaToArgValue(L, raw, eArgRawTable, 1));
  EXPECT_EQ(raw.GetType(), eArgNone);
  lua_pushnil(L);
  EXPECT_FALSE(LuaToArgValue(L, raw, eArgString, 2));
  lua_settop(L, 0);
}

TEST_F(CommandTest, ParserGivesArgumentsAndFlags) {
  TArgSyntax syntax;
  syntax.AddArg(eArgString, true);
  syntax.AddArg(eArgInt, false);
  syntax.AddFlag(L"vol", L"volume", eArgInt, false);
  syntax.AddFlag(L"m", L"mode", eArgString, true);
  // Only a string is on the stack, so the mandatory "mode" flag is missing and parsing fails with
  // a logged error.
  lua_pushstring(L, "word");
  TArgParser missing;
  EXPECT_FALSE(missing.ParseArguments(&syntax, L));
  EXPECT_TRUE(log.Contains(kLogError, "Mandatory flag mode is missing.")) << log.Dump();
  ASSERT_EQ(luaL_dostring(L, "return {flags=1, vol=70.9, mode='fast'}"), 0);
  TArgParser parser;
  // Parsing reads the stack without popping it. vol=70.9 is truncated to 70 for the int flag.
  ASSERT_TRUE(parser.ParseArguments(&syntax, L));
  EXPECT_EQ(lua_gettop(L), 2) << "the stack is left as it was";
  TArgValue* value = nullptr;
  ASSERT_TRUE(parser.GetArgument(0, &value));
  EXPECT_EQ(value->GetString(), L"word");
  // The optional int argument was not given, so GetArgument answers false.
  EXPECT_FALSE(parser.GetArgument(1, &value));
  ASSERT_TRUE(parser.GetFlag(L"vol", &value));
  EXPECT_EQ(value->GetInt(), 70);
  ASSERT_TRUE(parser.GetFlag(L"mode", &value));
  EXPECT_EQ(value->GetString(), L"fast");
  // A null out-pointer makes GetFlag answer false even for a flag that was given.
  EXPECT_FALSE(parser.GetFlag(L"mode", nullptr));
  log.Clear();
  EXPECT_FALSE(parser.GetFlag(L"xyz", &value));
  EXPECT_TRUE(log.Contains(kLogError, "TArgParser::FindFlagArgument Invalid flag \"xyz\".")) << log.Dump();
  std::wstring name;
  // Position 5 lies past the flags, so GetFlagName logs and fails; position 0 succeeds.
  EXPECT_FALSE(parser.GetFlagName(5, name));
  EXPECT_TRUE(log.Contains(kLogError, "TArgParser::GetFlagName Position out of range."));
  EXPECT_TRUE(parser.GetFlagName(0, name));
  EXPECT_FALSE(parser.IsEditFlagSet());
  lua_settop(L, 0);
}

TEST_F(CommandTest, ParserKeepsEveryArgumentOfALongCall) {
  // More arguments than the parser holds in place; the later ones live apart from the first.
  TArgSyntax syntax;
  // Seven arguments: the first two mandatory and all ints except index 5, which is a string.
  for (int i = 0; i < 7; ++i) syntax.AddArg(i == 5 ? eArgString : eArgInt, i < 2);
  syntax.AddFlag(L"o", L"optional", eArgInt, false);
  syntax.AddFlag(L"m", L"mode", eArgInt, false);
  // The long name is taken: the earlier optional flag stays the one of that name, so none is mandatory.
  syntax.AddFlag(L"mm", L"mode", eArgInt, true);
  // Each int argument i is 10 + i. The last, 16.9, truncates to 16.
  ASSERT_EQ(luaL_dostring(L, "return 10, 11, 12, 13, 14, 'fifteen', 16.9"), 0);
  TArgParser parser;
  ASSERT_TRUE(parser.ParseArguments(&syntax, L)) << log.Dump();
  ASSERT_EQ(parser.GetArgumentCount(), 7);
  TArgValue* value = nullptr;
  for (int i : {0, 1, 2, 3, 4, 6}) {
    ASSERT_TRUE(parser.GetArgument(i, &value));
    EXPECT_EQ(value->GetInt(), 10 + i) << "argument " << i;
  }
  ASSERT_TRUE(parser.GetArgument(5, &value));
  EXPECT_EQ(value->GetString(), L"fifteen");
  // Index 7 lies past the seven arguments parsed.
  EXPECT_FALSE(parser.GetArgument(7, &value));
  lua_settop(L, 0);

  // A wrong type among the later arguments drops only that one and refuses the call.
  ASSERT_EQ(luaL_dostring(L, "return 1, 2, 3, 4, 5, 6"), 0);
  TArgParser refused;
  EXPECT_FALSE(refused.ParseArguments(&syntax, L));
  EXPECT_TRUE(log.Contains(kLogError, "Wrong argument type for Argument #6 (expected string)")) << log.Dump();
  EXPECT_EQ(refused.GetArgumentCount(), 5);
  ASSERT_TRUE(refused.GetArgument(4, &value));
  EXPECT_EQ(value->GetInt(), 5);
  // Clear empties the parsed arguments, so the count returns to 0.
  refused.Clear();
  EXPECT_EQ(refused.GetArgumentCount(), 0);
  lua_settop(L, 0);
}

// ---- the framework ----

// A command without a result that runs a script calling another command.
class CmdRunNested : public TCommand {
 public:
  // Do and Redo share one path, so running first and redoing behave alike.
  bool Do() override { return Redo(); }
  bool Redo() override {
    // A command runs a script that calls another command, whose result must not leak into the
    // outer call's return values.
    LuaDoString(L"nestedResult = getObject('Scenes[Hall]')");
    return true;
  }
};
// RunCommandEntry runs the command class under the given name. The name must have a registered
// syntax, as the unregistered entry below shows.
int lua_CmdRunNested(lua_State* L) { return RunCommandEntry<CmdRunNested>(L, L"runNested"); }

// A command that refuses its arguments.
class CmdRefuse : public TCommand {
 public:
  bool Do() override { return false; }
  bool Redo() override { return false; }
};
int lua_CmdRefuse(lua_State* L) { return RunCommandEntry<CmdRefuse>(L, L"refuse"); }
// Same refusing class under a name that has no syntax registered.
int lua_CmdUnregistered(lua_State* L) { return RunCommandEntry<CmdRefuse>(L, L"unregistered"); }

void NoArguments(TArgSyntax&) {}

TEST_F(CommandTest, EntriesReturnOnlyWhatTheirOwnCallPushed) {
  RegisterCommandFunction(L, "runNested", lua_CmdRunNested, NoArguments);
  // runNested pushes nothing of its own, so select counts 0 even though the nested getObject
  // pushed a scene.
  EXPECT_EQ(Eval("return select('#', runNested())"), "0");
  EXPECT_EQ(Eval("return nestedResult:getName()"), "Hall");
  // b gets nil because runNested returns no value.
  EXPECT_EQ(Eval("local a, b = 1, runNested() return tostring(b)"), "nil");
}

// A command that answers what its parser read: "i7,i-2,sword" (int, float, string arguments in
// order), then " vol=3" when the flag was given.
class CmdEcho : public TCommand {
 public:
  bool Do() override { return Redo(); }
  bool Redo() override {
    std::string text;
    for (int i = 0; i < GetParser().GetArgumentCount(); ++i) {
      // Arguments come back in the order parsed, so the echo spells out what the parser read.
      const TArgValue* value = Argument(i);
      if (!text.empty()) text += ',';
      if (value->GetType() == eArgInt) text += "i" + std::to_string(value->GetInt());
      else if (value->GetType() == eArgString) text += "s" + ToUtf8(value->GetString());
      else text += "?" + std::to_string(value->GetType());
    }
    // FindFlagArgument answers null when the flag was not given, so " vol=" is appended only when
    // it was.
    if (TArgValue* volume = GetParser().FindFlagArgument(L"volume")) text += " vol=" + std::to_string(volume->GetInt());
    // The result is stored in CommandResult and then pushed, which makes it the Lua return value.
    CommandResult.SetString(FromUtf8(text));
    PushResult();
    return true;
  }
};
int lua_CmdEcho(lua_State* L) { return RunCommandEntry<CmdEcho>(L, L"echo"); }
// Two ints (the first mandatory), then a string, and an optional flag.
void EchoSyntax(TArgSyntax& syntax) {
  syntax.AddArg(eArgInt, true);
  syntax.AddArg(eArgInt, false);
  syntax.AddArg(eArgString, false);
  syntax.AddFlag(L"vol", L"volume", eArgInt, false);
}
// Same class as echo, registered under another name with a syntax of its own.
int lua_CmdEchoNone(lua_State* L) { return RunCommandEntry<CmdEcho>(L, L"echoNone"); }
// No arguments, and a mandatory flag.
void EchoNoneSyntax(TArgSyntax& syntax) { syntax.AddFlag(L"vol", L"volume", eArgInt, true); }

TEST_F(CommandTest, NumbersForIntArgumentsReadLikeAnyOtherArgument) {
  RegisterCommandFunction(L, "echo", lua_CmdEcho, EchoSyntax);
  RegisterCommandFunction(L, "echoNone", lua_CmdEchoNone, EchoNoneSyntax);
  struct Case {
    const char* call;
    const char* answer;  // the answer, or the text of the Lua error
    const char* reason;  // the logged reason of a refusal
  };
  const Case cases[] = {
      {"echo(7)", "i7", nullptr},
      {"echo(7.9, -2.5)", "i7,i-2", nullptr},
      {"echo(1e12, -1e12)", "i2147483647,i-2147483648", nullptr},
      {"echo(0/0)", "i0", nullptr},
      {"echo(7, 8, 'word')", "i7,i8,sword", nullptr},
      {"echo(7, {flags=1, vol=3.5})", "i7 vol=3", nullptr},
      {"echo(7, 8, 'word', {flags=1, volume=4})", "i7,i8,sword vol=4", nullptr},
      {"echo('7')", "Invalid syntax for command echo", "Wrong argument type for Argument #1 (expected int)"},
      {"echo(7, '8')", "Invalid syntax for command echo", "Wrong argument type for Argument #2 (expected int)"},
      {"echo(nil)", "Invalid syntax for command echo", "Wrong argument type for Argument #1 (expected int)"},
      {"echo(true, 2)", "Invalid syntax for command echo", "Wrong argument type for Argument #1 (expected int)"},
      {"echo(7, 8, 9)", "Invalid syntax for command echo", "Wrong argument type for Argument #3 (expected string)"},
      {"echo()", "Invalid syntax for command echo", "Command has too few arguments."},
      {"echo({flags=1, vol=3})", "Invalid syntax for command echo",
       "Command has too few arguments, flags found instead of Argument #1."},
      {"echo(7, 8, 'word', 9)", "Invalid syntax for command echo",
       "Command has more arguments than defined in command syntax."},
      {"echo(7, {flags=1}, 8)", "Invalid syntax for command echo", "Flags must be last parameter."},
      {"echo(7, {flags=1, vol='loud'})", "Invalid syntax for command echo",
       "Wrong argument type for Flag volume (expected int)"},
      {"echoNone({flags=1, vol=2})", " vol=2", nullptr},
      {"echoNone()", "Invalid syntax for command echoNone", "Mandatory flag volume is missing."},
      {"echoNone({flags=1})", "Invalid syntax for command echoNone", "Mandatory flag volume is missing."},
      {"echoNone(1)", "Invalid syntax for command echoNone",
       "Command has more arguments than defined in command syntax."},
  };
  for (const Case& c : cases) {
    log.Clear();
    const std::string result = Eval(std::string("return ") + c.call);
    if (c.reason) {
      // For a refusal, Eval's text contains the error and the reason is logged by the parser. For
      // a success, the answer is exact and nothing is logged.
      EXPECT_NE(result.find(c.answer), std::string::npos) << c.call << ": " << result;
      EXPECT_TRUE(log.Contains(kLogError, c.reason)) << c.call << "\n" << log.Dump();
      // Whichever step of the parser refuses, the record is the parser's answer to the command.
      const TLogRecord* record = log.Find(c.reason);
      ASSERT_NE(record, nullptr) << c.call;
      EXPECT_EQ(record->function, "TArgParser::ParseArguments") << c.call;
    } else {
      EXPECT_EQ(result, c.answer) << c.call;
      EXPECT_TRUE(log.Records().empty()) << c.call << "\n" << log.Dump();
    }
  }
  // The count of leading int arguments follows the declarations and a clearing.
  TArgSyntax syntax;
  EchoSyntax(syntax);
  // Leading ints are the ints before the first other type. int, int, string gives 2, and an int
  // after the string does not count.
  EXPECT_EQ(syntax.GetLeadingIntCount(), 2);
  syntax.AddArg(eArgInt, false);
  EXPECT_EQ(syntax.GetLeadingIntCount(), 2) << "an int after the string is not leading";
  syntax.Clear();
  EXPECT_EQ(syntax.GetLeadingIntCount(), 0);
  // Clear resets the count to 0. A float first leaves no leading int, even with an int after it.
  syntax.AddArg(eArgFloat, true);
  syntax.AddArg(eArgInt, true);
  EXPECT_EQ(syntax.GetLeadingIntCount(), 0);
}

TEST_F(CommandTest, RegistryRefusesSecondNamesAndReportsMissingSyntax) {
  auto* second = new TArgSyntax;
  // A second registration under a taken name is refused with an error. The refused syntax is
  // deleted by the test afterwards.
  EXPECT_FALSE(RegisterCommand(L"getObject", second));
  EXPECT_TRUE(log.Contains(kLogError, "Command \"getObject\" already defined.")) << log.Dump();
  delete second;
  // A null syntax is refused. The original getObject still works afterwards.
  EXPECT_FALSE(RegisterCommand(L"nothing", nullptr));
  EXPECT_EQ(Eval("return getObject('Game'):getName()"), game.GetGameObject().GetName().c_str());

  // lua_register skips the syntax registration, so the call logs the missing syntax and returns
  // nothing.
  lua_register(L, "unregistered", lua_CmdUnregistered);
  EXPECT_EQ(Eval("return select('#', unregistered())"), "0");
  EXPECT_TRUE(log.Contains(kLogError, "No syntax defined for command unregistered")) << log.Dump();

  RegisterCommandFunction(L, "refuse", lua_CmdRefuse, NoArguments);
  // Do answering false raises a Lua error saying the command failed to execute.
  EXPECT_NE(Eval("refuse()").find("Failed to execute command refuse"), std::string::npos);
}

// An undoable command that records what happened to it.
std::vector<std::string> g_events;
class CmdMark : public TCommand {
 public:
  // The constructor name serves commands queued directly. Do overwrites it from the first argument
  // when the command runs from Lua.
  explicit CmdMark(std::string name = "") : m_name(std::move(name)) {}
  bool CanUndo() override { return true; }
  bool Do() override {
    TArgValue* value = nullptr;
    if (GetParser().GetArgument(0, &value)) m_name = ToUtf8(value->GetString());
    return true;
  }
  bool Redo() override {
    g_events.push_back("redo " + m_name);
    return true;
  }
  bool Undo() override {
    g_events.push_back("undo " + m_name);
    return true;
  }
  // Discard records the event so the test can see which commands the queue drops.
  void Discard() override { g_events.push_back("discard " + m_name); }

 private:
  std::string m_name;
};
int lua_CmdMark(lua_State* L) { return RunCommandEntry<CmdMark>(L, L"mark"); }
void MarkSyntax(TArgSyntax& syntax) { syntax.AddArg(eArgString, true); }

TEST_F(CommandTest, QueueUndoesAndRedoesGroupsAsAWhole) {
  g_events.clear();
  TCommandQueue queue;
  // Undo and redo on an empty queue answer false and log at info level. The current index is then
  // -1.
  EXPECT_FALSE(queue.Undo());
  EXPECT_TRUE(log.Contains(kLogInfo, "No command to undo in queue.")) << log.Dump();
  EXPECT_EQ(queue.GetCurrent(), -1);
  EXPECT_FALSE(queue.Redo());
  EXPECT_TRUE(log.Contains(kLogInfo, "No command to redo in queue."));

  // Markers 1, 0 and 2 open, continue and close one group. One undo reverts R, Q and P in reverse
  // order, and one redo replays them forward.
  const int markers[] = {1, 0, 2};
  const char* names[] = {"P", "Q", "R"};
  for (int i = 0; i < 3; ++i) {
    auto* command = new CmdMark(names[i]);
    command->SetGroupMarker(markers[i]);
    queue.Add(command);
  }
  EXPECT_EQ(queue.GetCurrent(), 2);
  EXPECT_TRUE(queue.Undo());
  EXPECT_EQ(queue.GetCurrent(), -1);
  EXPECT_TRUE(queue.Redo());
  EXPECT_EQ(queue.GetCurrent(), 2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"undo R", "undo Q", "undo P", "redo P", "redo Q", "redo R"}));

  // Single commands: two undos, then a new command drops both undone ones.
  queue.Clear();
  g_events.clear();
  // After two undos the current index is 0. Adding D discards the undone C and B, leaving A and D
  // with D current.
  for (const char* name : {"A", "B", "C"}) queue.Add(new CmdMark(name));
  EXPECT_TRUE(queue.Undo());
  EXPECT_TRUE(queue.Undo());
  EXPECT_EQ(queue.GetCurrent(), 0);
  queue.Add(new CmdMark("D"));
  EXPECT_EQ(queue.GetCount(), 2);
  EXPECT_EQ(queue.GetCurrent(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"undo C", "undo B", "discard C", "discard B"}));
  // An index past the queue gives "NA" and logs a warning.
  EXPECT_EQ(queue.GetAsString(2), L"NA");
  EXPECT_TRUE(log.Contains(kLogWarning, "Command-queue index out of bounds"));
  // Removing the first command moves the current index down to 0. Removing index 5 fails.
  EXPECT_TRUE(queue.Remove(0));
  EXPECT_EQ(queue.GetCurrent(), 0);
  EXPECT_FALSE(queue.Remove(5));
}

TEST_F(CommandTest, ExecuteCommandMarksTheQueuedCommand) {
  g_events.clear();
  RegisterCommandFunction(L, "mark", lua_CmdMark, MarkSyntax);
  TCommandQueue* queue = GetCommandQueue();
  ASSERT_NE(queue, nullptr);
  TArgValue* result = nullptr;
  // A script without commands still succeeds and points the result at CommandResult, but queues
  // nothing.
  EXPECT_TRUE(ExecuteCommand(L"local x = 1", &result, 1, L"nothing"));
  EXPECT_EQ(result, &CommandResult);
  EXPECT_EQ(queue->GetCount(), 0);

  // Marker 1 opens a group described "open", and marker 0 adds the second command to it.
  // FindOpenCommandGroup answers the first command until EndCommandGroup marks the last one with
  // 2.
  EXPECT_TRUE(ExecuteCommand(L"mark('first')", nullptr, 1, L"open"));
  EXPECT_TRUE(ExecuteCommand(L"mark('second')", nullptr, 0, L""));
  ASSERT_EQ(queue->GetCount(), 2);
  EXPECT_EQ(queue->GetAsString(0), L"mark('first')");
  EXPECT_EQ(queue->GetCommand(0)->GetDescription(), L"open");
  EXPECT_EQ(FindOpenCommandGroup(), queue->GetCommand(0));
  EndCommandGroup();
  EXPECT_EQ(queue->GetCommand(1)->GetGroupMarker(), 2);
  EXPECT_EQ(FindOpenCommandGroup(), nullptr);
  // The group undoes as a whole: second, then first.
  EXPECT_TRUE(queue->Undo());
  EXPECT_EQ(g_events, (std::vector<std::string>{"undo second", "undo first"}));

  // A script error fails the call. Both the error text and the script are logged. A syntax error
  // fails as well.
  EXPECT_FALSE(ExecuteCommand(L"error('broken')", nullptr, 0, L""));
  EXPECT_TRUE(log.Contains(kLogError, "broken")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "Command string: error('broken')")) << log.Dump();
  EXPECT_FALSE(ExecuteCommand(L"local = ", nullptr, 0, L""));
}

}  // namespace

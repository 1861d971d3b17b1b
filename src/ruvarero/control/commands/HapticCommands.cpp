// The haptic effect commands: five create an effect of one kind on every controller that supports
// it and answer its id (-1 when no controller took it), two run and stop such an effect, and two
// start and stop a plain rumble. All of them go to the controller service (TGameController).
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"
#include "kscommon/scripting/command.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/control/devices/GameController.h"

namespace {

// Shared by all nine commands' syntax: documentation group and version.
constexpr const wchar_t* kGroup = L"KesPlayerCmds";
constexpr const wchar_t* kVersion = L"4.3";

// Scripts see positive effect ids, the first effect 1; the controller service counts its keys
// from 0. -1 stays "no effect" both ways.
int ScriptIdFromKey(int key) { return key < 0 ? -1 : key + 1; }
// Inverse of ScriptIdFromKey: script id 1 maps to key 0 and 5 to 4, while 0 and every negative id
// map to -1, so 0 never names an effect; ScriptIdFromKey turns key 0 into 1 and any negative key
// into -1.
int KeyFromScriptId(int id) { return id <= 0 ? -1 : id - 1; }

// One accepted type text and the controller code it is replaced by.
struct THapticType {
  const wchar_t* text;
  int code;
};
// Name and help text of one integer argument, used for the syntax docs only.
struct THapticArg {
  const wchar_t* name;
  const wchar_t* help;
};

// Direction help for constant and ramp effects; kDirectionHelp2, for periodic effects, differs
// only in how the cartesian case describes the height value.
constexpr const wchar_t* kDirectionHelp1 =
    L"Type of the direction.\npossible directions: none, polar, cartesian, spherical.\nnone = do not use any "
    L"direction.\npolar = uses the first dir parameter.\ncartesian = uses the first three dir parameters. The Z axis "
    L"represents the height of the effect if supported, otherwise it's unused.\nspherical = uses the first two dir "
    L"parameters.\n";
constexpr const wchar_t* kDirectionHelp2 =
    L"Type of the direction.\npossible directions: none, polar, cartesian, spherical.\nnone = do not use any "
    L"direction.\npolar = uses the first dir parameter.\ncartesian = uses the first three dir parameters. Dir four "
    L"parameter is the height of the effect if supported, otherwise it's unused\nspherical = uses the first two dir "
    L"parameters.\n";

// A direction's position here is the direction type passed to the controller: none 0, polar 1,
// cartesian 2, spherical 3.
const wchar_t* const kDirections[] = {L"none", L"polar", L"cartesian", L"spherical"};

// Each value indexes Spec's table, so the enum order must match the order of its entries.
enum THapticKind { kCondition, kConstant, kLeftRight, kPeriodic, kRamp };

// What one create command reads: its accepted type texts, its integer arguments (after the type)
// and whether a direction text with three optional values follows.
struct THapticCreateSpec {
  // Selects the template instance and the branch taken in Redo; it must equal the entry's position
  // in the table.
  THapticKind kind;
  // Used only as the group key when the syntax is built.
  const wchar_t* luaName;
  // The function that the command's log records name: the five commands share one class template.
  const char* doName;
  const wchar_t* description;
  const wchar_t* typeHelp;
  // Type texts accepted as the first argument; condition accepts four and periodic five, the other
  // kinds one.
  std::vector<THapticType> types;
  // Integer arguments in the order they follow the type and are passed to the controller; each
  // missing one is sent as -1.
  std::vector<THapticArg> ints;
  const wchar_t* directionHelp;  // null: no direction
  const wchar_t* example;
};

// Argument docs shared by several kinds, so their wording stays the same across commands.
const THapticArg kLength{L"length", L"Duration of the effect.\n"};
const THapticArg kDelay{L"delay", L"Delay before starting the effect.\n"};
const THapticArg kAttackLength{L"attack_length", L"Duration of the attack.\n"};
const THapticArg kAttackLevel{L"attack_level", L"Level at the start of the attack.\n"};
const THapticArg kFadeLength{L"fade_length", L"Duration of the fade.\n"};
const THapticArg kFadeLevel{L"fade_level", L"Level at the end of the fade.\n"};

const THapticCreateSpec& Spec(THapticKind kind) {
  // Built once on first use as a function-local static; entries are listed in enum order because
  // Spec indexes by kind.
  static const THapticCreateSpec specs[] = {
      {kCondition,
       L"createHapticEffectCondition",
       "CmdCreateHapticEffectCondition::Do",
       L"Create an new haptic condition effect.",
       L"Type of the effect.\npossible effects: spring, damper, inertia, friction.\n",
       {{L"spring", kHapticSpring}, {L"damper", kHapticDamper}, {L"inertia", kHapticInertia},
        {L"friction", kHapticFriction}},
       {kLength,
        kDelay,
        {L"right_sat", L"Level when joystick is to the positive side; max 0xFFFF.\n"},
        {L"left_sat", L"Level when joystick is to the negative side; max 0xFFFF.\n"},
        {L"right_coeff", L"How fast to increase the force towards the positive side.\n"},
        {L"left_coeff", L"How fast to increase the force towards the negative side.\n"},
        {L"deadband", L"Size of the dead zone; max 0xFFFF: whole axis-range when 0-centered.\n"},
        {L"center", L"Position of the dead zone.\n"}},
       nullptr,
       L"local effectID = createHapticEffectCondition('spring', 5000, -1, 0xFFFF, 0xFFFF, 0x2000, 0x2000, -1, "
       L"0x1000)\nstartHapticEffect(effectID)"},
      {kConstant,
       L"createHapticEffectConstant",
       "CmdCreateHapticEffectConstant::Do",
       L"Create an new haptic constant effect.",
       L"Type of the effect.\npossible effects: constant.\n",
       {{L"constant", kHapticConstant}},
       {kLength, kDelay, {L"level", L"Strength of the constant effect.\n"}, kAttackLength, kAttackLevel, kFadeLength,
        kFadeLevel},
       kDirectionHelp1,
       L"local effectID = createHapticEffectConstant('constant', 1000, -1, 0x6000, 1000, -1, 1000, -1, 'polar', "
       L"20000)\nstartHapticEffect(effectID)"},
      {kLeftRight,
       L"createHapticEffectLeftRight",
       "CmdCreateHapticEffectLeftRight::Do",
       L"Create an new haptic Left/Right effect.",
       L"Type of the effect.\npossible effects: leftright.\n",
       {{L"leftright", kHapticLeftRight}},
       {kLength,
        {L"large_magnitude", L"Control of the large controller motor.\n"},
        {L"small_magnitude", L"Control of the small controller motor.\n"}},
       nullptr,
       L"local effectID = createHapticEffectLeftRight('leftright', 5000, 0x3000, 0xFFFF)\nstartHapticEffect(effectID)"},
      {kPeriodic,
       L"createHapticEffectPeriodic",
       "CmdCreateHapticEffectPeriodic::Do",
       L"Create an new haptic periodic effect.",
       L"Type of the effect.\npossible effects: sine, leftright, triangle, sawtoothup, sawtoothdown.\n",
       {{L"sine", kHapticSine}, {L"leftright", kHapticLeftRight}, {L"triangle", kHapticTriangle},
        {L"sawtoothup", kHapticSawtoothUp}, {L"sawtoothdown", kHapticSawtoothDown}},
       {kLength,
        kDelay,
        {L"peroid", L"Period of the wave.\n"},
        {L"magnitude", L"Peak value; if negative, equivalent to 180 degrees extra phase shift.\n"},
        {L"offset", L"Mean value of the wave.\n"},
        {L"phase", L"Positive phase shift given by hundredth of a degree.\n"},
        kAttackLength,
        kAttackLevel,
        kFadeLength,
        kFadeLevel},
       kDirectionHelp2,
       L"local effectID = createHapticEffectPeriodic('sawtoothup', 5000, -1, 500, 0x5000, -1, -1, 1000, -1, 1000, -1, "
       L"'none')\nstartHapticEffect(effectID)"},
      {kRamp,
       L"createHapticEffectRamp",
       "CmdCreateHapticEffectRamp::Do",
       L"Create an new haptic ramp effect.",
       L"Type of the effect.\npossible effects: ramp.\n",
       {{L"ramp", kHapticRamp}},
       {kLength, kDelay, {L"start", L"Beginning strength level.\n"}, {L"end", L"Ending strength level.\n"},
        kAttackLength, kAttackLevel, kFadeLength, kFadeLevel},
       kDirectionHelp1,
       L"local effectID = createHapticEffectRamp('ramp', 5000, -1, 0x4000, -0x4000, 1000, -1, 1000, -1, 'cartesian', "
       L"1, -1)\nstartHapticEffect(effectID)"},
  };
  return specs[kind];
}

// Declares the arguments in the order Do reads them: the required type text, each integer in spec
// order as required, then for direction kinds a required direction text and three optional dir
// values. For the constant kind that is 1 + 7 + 1 + 3 = 12 positions; its example passes ten,
// leaving dir1 and dir2 out.
void BuildCreateSyntax(THapticKind kind, TArgSyntax& syntax) {
  const THapticCreateSpec& spec = Spec(kind);
  syntax.SetVersion(kVersion);
  syntax.SetDescription(spec.description);
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"effectType", spec.typeHelp);
  for (const THapticArg& arg : spec.ints) {
    syntax.AddArg(eArgInt, true);
    syntax.AddArgDoc(arg.name, arg.help);
  }
  if (spec.directionHelp) {
    syntax.AddArg(eArgString, true);
    syntax.AddArgDoc(L"effectDirection", spec.directionHelp);
    for (const wchar_t* name : {L"dir0", L"dir1", L"dir2"}) {
      syntax.AddArg(eArgInt, false);
      // The help is built from the name, e.g. "0 to not use dir1 param."
      syntax.AddArgDoc(name, L"0 to not use " + std::wstring(name) + L" param.\n");
    }
  }
  syntax.AddReturn(L"effectID", L"Unique id of the effect or -1 if effect was not supported on connected controller.");
  // Each create command documents its own example call from the spec.
  syntax.AddExample(L"", spec.example);
  AddCommandToGroup(spec.luaName, kGroup);
}

// One create command: the kind code, the direction, the integer parameters in argument order.
template <THapticKind Kind>
class CmdCreateHapticEffect : public TCommand {
 public:
  bool Do() override {
    const THapticCreateSpec& spec = Spec(Kind);
    // Resets every stored value before parsing, integers to -1 and directions to 0, so an omitted
    // optional argument keeps that default and nothing from an earlier run survives.
    m_values.assign(spec.ints.size(), -1);
    for (int& d : m_direction) d = 0;
    TArgValue* typeValue = Argument(0);
    const std::wstring typeText = typeValue ? typeValue->GetString() : std::wstring();
    m_type = -1;
    // Exact, case-sensitive comparison; the matching entry's code replaces the text.
    for (const THapticType& type : spec.types)
      if (typeText == type.text) m_type = type.code;
    // An unknown or missing type is logged under doName and refused before Redo, so no controller
    // effect is created.
    if (m_type < 0) {
      KES_LOG_NAMED(kLogWarning, spec.doName, "Unsupported property '%s'.", typeText);
      return false;
    }
    // Position counter shared by the integer and direction loops: integers sit at 1..n, the
    // direction text at n + 1 and the dir values at n + 2 to n + 4. For periodic, n = 10, so the
    // direction is argument 11 and the dir values 12 to 14.
    int index = 1;
    for (int& value : m_values) {
      // An absent argument leaves the -1 set above.
      if (TArgValue* arg = Argument(index)) value = arg->GetInt();
      ++index;
    }
    if (spec.directionHelp) {
      TArgValue* directionValue = Argument(index++);
      const std::wstring directionText = directionValue ? directionValue->GetString() : std::wstring();
      m_directionType = -1;
      // The index i of the matching name becomes the direction type, as laid out in kDirections.
      for (int i = 0; i < 4; ++i)
        if (directionText == kDirections[i]) m_directionType = i;
      // An unknown direction is refused: no effect is built with an undefined direction.
      if (m_directionType < 0) {
        KES_LOG_NAMED(kLogWarning, spec.doName, "Unsupported property '%s'.", directionText);
        return false;
      }
      for (int& d : m_direction) {
        // An absent dir value stays 0, which the help describes as not using it.
        if (TArgValue* arg = Argument(index)) d = arg->GetInt();
        ++index;
      }
    }
    return Redo();
  }

  bool Redo() override {
    // Redo uses only the members filled by Do, so it can be run again with the same effect
    // parameters.
    TGameController& controller = GetScriptGameController();
    const std::vector<int>& v = m_values;
    const int* d = m_direction;
    int id = -1;
    // Kind is a template parameter, so each instance uses one branch; the v indices must match the
    // size of that kind's ints list (condition 8, constant 7, leftright 3, periodic 10, ramp 8),
    // since v holds exactly that many values.
    switch (Kind) {
      case kCondition:
        id = controller.HapticNewEffectCondition(m_type, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        break;
      case kConstant:
        id = controller.HapticNewEffectConstant(m_type, m_directionType, d[0], d[1], d[2], v[0], v[1], v[2], v[3],
                                                v[4], v[5], v[6]);
        break;
      case kLeftRight: id = controller.HapticNewEffectLeftRight(m_type, v[0], v[1], v[2]); break;
      case kPeriodic:
        id = controller.HapticNewEffectPeriodic(m_type, m_directionType, d[0], d[1], d[2], v[0], v[1], v[2], v[3],
                                                v[4], v[5], v[6], v[7], v[8], v[9]);
        break;
      case kRamp:
        id = controller.HapticNewEffectRamp(m_type, m_directionType, d[0], d[1], d[2], v[0], v[1], v[2], v[3], v[4],
                                            v[5], v[6], v[7]);
        break;
    }
    // Converts the controller key to a script id; a negative key stays -1.
    CommandResult.SetInt(ScriptIdFromKey(id));
    PushResult();
    return true;
  }

 private:
  int m_type = -1;
  // Stays 0 ("none") for kinds without a direction; only the direction branches in Redo read it.
  int m_directionType = 0;
  // dir0 to dir2; 0 when not given.
  int m_direction[3] = {0, 0, 0};
  std::vector<int> m_values;
};

using CmdCreateHapticEffectCondition = CmdCreateHapticEffect<kCondition>;
using CmdCreateHapticEffectConstant = CmdCreateHapticEffect<kConstant>;
using CmdCreateHapticEffectLeftRight = CmdCreateHapticEffect<kLeftRight>;
using CmdCreateHapticEffectPeriodic = CmdCreateHapticEffect<kPeriodic>;
using CmdCreateHapticEffectRamp = CmdCreateHapticEffect<kRamp>;

void BuildCmdCreateHapticEffectCondition(TArgSyntax& syntax) { BuildCreateSyntax(kCondition, syntax); }
void BuildCmdCreateHapticEffectConstant(TArgSyntax& syntax) { BuildCreateSyntax(kConstant, syntax); }
void BuildCmdCreateHapticEffectLeftRight(TArgSyntax& syntax) { BuildCreateSyntax(kLeftRight, syntax); }
void BuildCmdCreateHapticEffectPeriodic(TArgSyntax& syntax) { BuildCreateSyntax(kPeriodic, syntax); }
void BuildCmdCreateHapticEffectRamp(TArgSyntax& syntax) { BuildCreateSyntax(kRamp, syntax); }

// ---- start and stop ----

// A command on one effect: it reads the script's effect id (-1 when not given).
class TEffectIdCommand : public TCommand {
 public:
  // Subclasses supply Redo; Do only fills m_id, -1 when the argument is absent.
  bool Do() override {
    TArgValue* value = Argument(0);
    m_id = value ? value->GetInt() : -1;
    return Redo();
  }

 protected:
  int m_id = -1;
};

class CmdStartHapticEffect : public TEffectIdCommand {
 public:
  bool Redo() override {
    // Script ids 0 and below fail without calling the controller; e.g. id 3 runs key 2. The
    // script's own -1 is refused here, unlike in stopHapticEffect.
    CommandResult.SetBool(m_id != -1 && KeyFromScriptId(m_id) >= 0 &&
                          GetScriptGameController().HapticRunEffect(KeyFromScriptId(m_id)));
    PushResult();
    return true;
  }
};

void BuildCmdStartHapticEffect(TArgSyntax& syntax) {
  syntax.SetVersion(kVersion);
  syntax.SetDescription(L"Start the specified haptic effect.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"effectID", L"ID of the effect which should be started");
  syntax.AddReturn(L"status", L"True if effect was started successfully, false otherwise.");
  // Reuses the constant spec's example, which ends with a startHapticEffect call.
  syntax.AddExample(L"", Spec(kConstant).example);
  AddCommandToGroup(L"startHapticEffect", kGroup);
}

class CmdStopHapticEffect : public TEffectIdCommand {
 public:
  bool Redo() override {
    TGameController& controller = GetScriptGameController();
    const int key = KeyFromScriptId(m_id);
    // -1 stops every effect; other ids at or below 0 give false without a call, and positive ids
    // stop key id - 1.
    CommandResult.SetBool(m_id == -1 ? controller.HapticStopAll() : key >= 0 && controller.HapticStopEffect(key));
    PushResult();
    return true;
  }
};

void BuildCmdStopHapticEffect(TArgSyntax& syntax) {
  syntax.SetVersion(kVersion);
  syntax.SetDescription(L"Stop the specified haptic effect.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"effectID", L"ID of the effect which should be stopped\n-1 to stop all effects");
  syntax.AddReturn(L"status", L"True if effect was stopped successfully, false otherwise.");
  syntax.AddExample(L"", L"stopHapticEffect(effectID)");
  AddCommandToGroup(L"stopHapticEffect", kGroup);
}

class CmdStartHapticRumble : public TCommand {
 public:
  bool Do() override {
    TArgValue* strength = Argument(0);
    TArgValue* length = Argument(1);
    // Missing strength becomes -1 and is rejected below; missing length becomes -1, which the
    // syntax documents as infinite.
    m_strength = strength ? strength->GetInt() : -1;
    m_length = length ? length->GetInt() : -1;
    // Only 0 to 200 inclusive pass; anything else is logged and refused before Redo.
    if (m_strength < 0 || m_strength > 200) {
      KES_LOG_WARNING("Strength is out of range.");
      return false;
    }
    return Redo();
  }
  bool Redo() override {
    CommandResult.SetBool(
        GetScriptGameController().HapticRumblePlay(static_cast<float>(m_strength) / 100.0f, m_length));
    PushResult();
    return true;
  }

 private:
  int m_strength = -1;
  int m_length = -1;
};

void BuildCmdStartHapticRumble(TArgSyntax& syntax) {
  syntax.SetVersion(kVersion);
  syntax.SetDescription(L"Start an basic haptic rumble effect.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"strength", L"Strength of the rumble to play (0 to 100)");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"length", L"Length of the rumble to play in milliseconds\n-1 for infinite");
  syntax.AddReturn(L"status", L"True if rumble was executed, false otherwise.");
  syntax.AddExample(L"", L"local rumble = startHapticRumble(50, 5000)\n");
  AddCommandToGroup(L"startHapticRumble", kGroup);
}

class CmdStopHapticRumble : public TCommand {
 public:
  // Takes no arguments, so Do has nothing to store.
  bool Do() override { return Redo(); }
  bool Redo() override {
    CommandResult.SetBool(GetScriptGameController().HapticRumbleStop());
    PushResult();
    return true;
  }
};

void BuildCmdStopHapticRumble(TArgSyntax& syntax) {
  syntax.SetVersion(kVersion);
  syntax.SetDescription(L"Stop the simple haptic rumble effect.");
  syntax.AddReturn(L"status", L"True if rumble was stopped, false otherwise.");
  syntax.AddExample(L"", L"local rumble = stopHapticRumble()\n");
  AddCommandToGroup(L"stopHapticRumble", kGroup);
}

// Each line binds a command class to the Lua name scripts call it by; RegisterHapticCommands calls
// the Register function each line provides.
KES_CONTROL_COMMAND(CmdCreateHapticEffectCondition, "createHapticEffectCondition")
KES_CONTROL_COMMAND(CmdCreateHapticEffectConstant, "createHapticEffectConstant")
KES_CONTROL_COMMAND(CmdCreateHapticEffectLeftRight, "createHapticEffectLeftRight")
KES_CONTROL_COMMAND(CmdCreateHapticEffectPeriodic, "createHapticEffectPeriodic")
KES_CONTROL_COMMAND(CmdCreateHapticEffectRamp, "createHapticEffectRamp")
KES_CONTROL_COMMAND(CmdStartHapticEffect, "startHapticEffect")
KES_CONTROL_COMMAND(CmdStartHapticRumble, "startHapticRumble")
KES_CONTROL_COMMAND(CmdStopHapticEffect, "stopHapticEffect")
KES_CONTROL_COMMAND(CmdStopHapticRumble, "stopHapticRumble")

}  // namespace

// Registers all nine haptic commands: the five create commands, start and stop of an effect, and
// start and stop of the rumble.
void RegisterHapticCommands(lua_State* L) {
  RegisterCmdCreateHapticEffectCondition(L);
  RegisterCmdCreateHapticEffectConstant(L);
  RegisterCmdCreateHapticEffectLeftRight(L);
  RegisterCmdCreateHapticEffectPeriodic(L);
  RegisterCmdCreateHapticEffectRamp(L);
  RegisterCmdStartHapticEffect(L);
  RegisterCmdStartHapticRumble(L);
  RegisterCmdStopHapticEffect(L);
  RegisterCmdStopHapticRumble(L);
}

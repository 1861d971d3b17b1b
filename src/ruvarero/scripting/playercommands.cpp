/*
 * Registers the player's Lua script commands: starting and stopping actions and animations,
 * reading and setting volumes, controlling sounds by id, tweens on Lua variables and object
 * fields, and the object method `to`. Each command class reads its arguments into members in Do
 * and then calls Redo, which does the work from those members alone through the host set by
 * SetPlayerCommandHost or that host's sound interface. Without a host, or without a sound system
 * where one is needed, a command logs a warning and returns false. PlayerScriptingInit runs the
 * set-up in a fixed order, and PlayerScriptingClose undoes it.
 */
#include "ruvarero/scripting/playercommands.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/Tween.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/LuaModules.h"
#include "kscommon/scripting/kesLua.h"
#include "kscommon/scripting/kestruneobjectLua.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/ObjectTween.h"
#include "ruvarero/scripting/LuaGraphics.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/scripting/ShaderCommands.h"

namespace {

// The group every command joins through AddCommandToGroup at the end of its DefineSyntax.
constexpr const wchar_t* kGroup = L"KesPlayerCmds";

// Shared by every command and by CmdKesObjTo; null until SetPlayerCommandHost is called, and while
// null every command that needs it fails after Host's warning.
TPlayerCommandHost* g_host = nullptr;

// The host, or null with the warning that the command cannot run. Inline in every command, which
// then calls nothing to find its host.
[[gnu::always_inline]] inline TPlayerCommandHost* Host() {
  if (!g_host) [[unlikely]]
    KES_LOG_WARNING("No game control is running.");
  return g_host;
}

// The warnings do not repeat: a missing host logs only Host's warning, and a host without a sound
// system logs the sound warning. The result is null in both cases.
[[gnu::always_inline]] inline TSoundInterface* Sound() {
  TPlayerCommandHost* host = Host();
  TSoundInterface* sound = host ? host->GetSoundInterface() : nullptr;
  if (host && !sound) [[unlikely]]
    KES_LOG_WARNING("No sound system is running.");
  return sound;
}

// The parser's value for a flag given by its short name, or null when the script did not pass that
// flag.
TArgValue* Flag(TCommand& command, const wchar_t* name) {
  TArgValue* value = nullptr;
  return command.GetParser().GetFlag(name, &value) ? value : nullptr;
}

// Valid kinds are 0 to kEasingKindCount - 1; the -1 that a missing easing argument becomes fails
// here.
bool IsEasingType(int easing) { return easing >= 0 && easing < kEasingKindCount; }

// The fixed y tween of a number tween: 0 to 0, no time, no easing.
Tween FixedTween() { return Tween(0.0, 0.0, 0.0, false, false, GetEasingFunction(kEaseNone * 3)); }

// Shared by the getVolume and setVolume documentation; the numbers it gives must match the cases
// of ScriptVolume.
constexpr const wchar_t* kVolumeTypeText =
    L"eMusicVolume (0), eSoundVolume (1), eSpeechVolume (2), eMovieVolume (3) or eGlobalVolume (4).";

// The volume that a script's volume type names (the constants above); null for any other number.
int TVolumes::*ScriptVolume(int type) {
  // A pointer to member lets getVolume read and setVolume write the same field through one table;
  // for example, type 2 selects speech, and 5 gives null, which both commands reject.
  switch (type) {
    case 0: return &TVolumes::music;
    case 1: return &TVolumes::sound;
    case 2: return &TVolumes::speech;
    case 3: return &TVolumes::movie;
    case 4: return &TVolumes::global;
    default: return nullptr;
  }
}

// The index of a name is the m_property that CmdGetSoundProperty::Redo switches on (0 volume to 6
// paused); the search loop counts 7 entries, so a new name needs the loop bound, this list and a
// switch case together.
const wchar_t* const kSoundProperties[] = {L"volume", L"balance", L"offset", L"duration",
                                           L"loop",   L"playing", L"paused"};

}  // namespace

// Passing null detaches the host; commands then fail with Host's warning until a new host is set.
void SetPlayerCommandHost(TPlayerCommandHost* host) { g_host = host; }
TPlayerCommandHost* GetPlayerCommandHost() { return g_host; }

// ---- actions and animations ----

bool CmdStartAction::Do() {
  // When the argument is missing, m_action keeps whatever value it already holds.
  if (TArgValue* value = Argument(0)) m_action = value->GetObject();
  return Redo();
}

bool CmdStartAction::Redo() {
  // AddRunningAction gives the new active action or null; on null an invalid object reference is
  // still returned, so the script always receives one value.
  THAction* running = TGAction::AddRunningAction(m_action);
  if (running) {
    CommandResult.SetObject(static_cast<const TKesObjRef&>(*running));
  } else {
    CommandResult.SetObject(TKesObjRef());
  }
  PushResult();
  return true;
}

void CmdStartAction::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(
      L"Starts an action. If the action is already running a new active action for the action data object is "
      L"started.");
  syntax.AddArg(eArgObject, true);
  syntax.AddArgDoc(L"action", L"Kestrune object which specifies an action.");
  syntax.AddReturn(L"kestruneObject", L"The kestrune object representing the active action.");
  syntax.AddExample(L"start an action given by its path", L"startAction(\"Actions[open_door]\")");
  syntax.AddExample(L"start an action given as object",
                    L"local action = getObject(\"Actions[open_door]\")\nstartAction(action)");
  AddCommandToGroup(L"startAction", kGroup);
}

bool CmdStopAction::Do() {
  if (TArgValue* value = Argument(0)) m_action = value->GetObject();
  return Redo();
}

// Returns true whether or not a running action matched.
bool CmdStopAction::Redo() {
  // Matched against the active-action objects: a script stops what startAction returned.
  TGAction::DeleteRunningAction(m_action, false);
  return true;
}

void CmdStopAction::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(L"Stops a running action. If the action is not found (because it is not running) nothing "
                        L"happens.");
  syntax.AddArg(eArgObject, true);
  syntax.AddArgDoc(L"action", L"Kestrune object which specifies an action.");
  // The action given as for startAction, by its path and as an object: stopAction takes the
  // active action that startAction returned, since the action itself matches no running action.
  syntax.AddExample(L"stop an action started by its path",
                    L"local active = startAction(\"Actions[open_door]\")\nstopAction(active)");
  syntax.AddExample(L"stop an action started as object",
                    L"local active = startAction(getObject(\"Actions[open_door]\"))\nstopAction(active)");
  AddCommandToGroup(L"stopAction", kGroup);
}

bool CmdStartAnimation::Do() {
  if (TArgValue* value = Argument(0)) m_animation = value->GetObject();
  // Reset before reading, so a call without the optional argument plays forward instead of reusing
  // an earlier call's direction.
  m_reverse = false;
  if (TArgValue* value = Argument(1)) m_reverse = value->GetBool();
  return Redo();
}

bool CmdStartAnimation::Redo() {
  TPlayerCommandHost* host = Host();
  // Without a host nothing is pushed and the command fails.
  if (!host) return false;
  CommandResult.SetObject(host->StartAnimationByUser(m_animation, m_reverse));
  PushResult();
  return true;
}

void CmdStartAnimation::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(
      L"Starts an animation. If the animation is already running the existing animation is returned.");
  syntax.AddArg(eArgObject, true);
  syntax.AddArgDoc(L"animation", L"Kestrune object which specifies an animation.");
  syntax.AddArg(eArgBool, false);
  syntax.AddArgDoc(L"reverse", L"If true the animation is played in reverse order. Default value is false.");
  syntax.AddReturn(L"kestruneObject", L"The kestrune object representing the active animation.");
  syntax.AddExample(L"start an animation given by its path",
                    L"startAnimation(\"Scenes[harbour].SceneObjects[lamp].ObjectAnims[glow]\")");
  syntax.AddExample(L"start an animation given as object, played backwards",
                    L"local anim = getObject(\"Scenes[harbour].SceneObjects[lamp].ObjectAnims[glow]\")\n"
                    L"startAnimation(anim, true)");
  AddCommandToGroup(L"startAnimation", kGroup);
}

bool CmdStopAnimation::Do() {
  if (TArgValue* value = Argument(0)) m_animation = value->GetObject();
  return Redo();
}

bool CmdStopAnimation::Redo() {
  TPlayerCommandHost* host = Host();
  if (!host) return false;
  host->StopAnimationByUser(m_animation);
  return true;
}

void CmdStopAnimation::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(L"Stops a running animation. If the animation is preloaded but not active or not active at "
                        L"all then nothing happens.");
  syntax.AddArg(eArgObject, true);
  syntax.AddArgDoc(L"animation", L"Kestrune object which specifies an animation.");
  syntax.AddExample(L"stop an animation given by its path",
                    L"stopAnimation(\"Scenes[harbour].SceneObjects[lamp].ObjectAnims[glow]\")");
  syntax.AddExample(L"stop an animation given as object",
                    L"local anim = getObject(\"Scenes[harbour].SceneObjects[lamp].ObjectAnims[glow]\")\n"
                    L"stopAnimation(anim)");
  AddCommandToGroup(L"stopAnimation", kGroup);
}

// ---- volumes ----

bool CmdGetVolume::Do() {
  TArgValue* value = Argument(0);
  // A missing type becomes -1, which ScriptVolume maps to null, so the warning covers both a
  // missing and an unknown type.
  m_type = value ? value->GetInt() : -1;
  if (!ScriptVolume(m_type)) {
    KES_LOG_WARNING("Invalid sound type %d.", m_type);
    return false;
  }
  return Redo();
}

bool CmdGetVolume::Redo() {
  TSoundInterface* sound = Sound();
  // The member is looked up again here, so Redo does not depend on Do having checked the type.
  int TVolumes::*const member = ScriptVolume(m_type);
  if (!sound || !member) return false;
  CommandResult.SetInt(sound->GetVolumes().*member);
  PushResult();
  return true;
}

void CmdGetVolume::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(L"Returns the general volume for background music, sound or speech output.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"type", std::wstring(L"The type of volume to return: ") + kVolumeTypeText);
  syntax.AddReturn(L"volume", L"The queried volume.");
  syntax.AddExample(L"", L"-- is music volume over 50%?\nif getVolume(eMusicVolume) > 50 then\n-- do some action\nend");
  syntax.AddExample(L"", L"-- is speech volume more than or equal to 80%?\nif getVolume(eSpeechVolume) >= 80 then\n"
                         L"-- do some action\nend");
  syntax.AddExample(L"", L"-- is global (master) volume not equal to 50%?\nif getVolume(eGlobalVolume) ~= 50 then\n"
                         L"-- do some action\nend");
  AddCommandToGroup(L"getVolume", kGroup);
}

bool CmdSetVolume::Do() {
  TArgValue* value = Argument(0);
  m_type = value ? value->GetInt() : -1;
  if (!ScriptVolume(m_type)) {
    KES_LOG_WARNING("Invalid sound type %d.", m_type);
    return false;
  }
  value = Argument(1);
  // A missing volume becomes -1, which the range check below rejects like any value outside 0 to
  // 100 inclusive.
  m_volume = value ? value->GetInt() : -1;
  if (m_volume < 0 || m_volume > 100) {
    KES_LOG_WARNING("Invalid volume %d. Volume must be between 0 and 100.", m_volume);
    return false;
  }
  return Redo();
}

bool CmdSetVolume::Redo() {
  TSoundInterface* sound = Sound();
  int TVolumes::*const member = ScriptVolume(m_type);
  if (!sound || !member) return false;
  TVolumes change;  // the others are left alone
  // Only the selected member is written into the change passed to SetVolumes.
  change.*member = m_volume;
  sound->SetVolumes(change);
  return true;
}

void CmdSetVolume::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetDescription(L"Sets the general volume for background music, sound or speech output.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"type", std::wstring(L"The type of volume to set: ") + kVolumeTypeText);
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"volume", L"New value for volume. Must be between 0 and 100.");
  syntax.AddExample(L"set speech volume to 50%", L"setVolume(eSpeechVolume, 50)");
  AddCommandToGroup(L"setVolume", kGroup);
}

// ---- sounds ----

namespace {

// stopSound and toggleSoundPause: the operation on the sound of the id into done (false for the
// id -1 or an unknown sound); false only when there is no sound system.
bool ApplyToSoundId(int id, bool (TSoundInterface::*operation)(int), bool& done) {
  // Cleared first, so every early return reports false to the script.
  done = false;
  // -1 is the id that startSound and getSoundId give for no sound, so it succeeds with done false
  // and needs no sound system.
  if (id == -1) return true;
  TSoundInterface* sound = Sound();
  if (!sound) return false;
  // Called through the member pointer, so stopSound and toggleSoundPause share this path; their
  // result is whatever the operation reports for the id.
  done = (sound->*operation)(id);
  return true;
}

// The sound flags shared by startSound and setSoundProperty, by short name.
void ReadSoundFlags(TCommand& command, int& volume, int& balance, bool& loop, int& offset) {
  // Each value is overwritten only when its flag is given, so callers must preset defaults; both
  // callers preset volume 100, balance 0, loop false and offset 0.
  if (TArgValue* value = Flag(command, L"vol")) volume = value->GetInt();
  if (TArgValue* value = Flag(command, L"bal")) balance = value->GetInt();
  if (TArgValue* value = Flag(command, L"lop")) loop = value->GetBool();
  if (TArgValue* value = Flag(command, L"ofs")) offset = value->GetInt();
}

// start selects the wording: startSound's texts name the defaults, setSoundProperty's texts start
// with "Set".
void DeclareSoundFlags(TArgSyntax& syntax, bool start) {
  syntax.AddFlag(L"vol", L"volume", eArgInt, false);
  syntax.AddFlagDoc(L"vol",
                    start ? L"Sound volume (0 ... mute, 100 ... full volume), default value is 100."
                          : L"Set sound volume (0 ... mute, 100 ... full volume).",
                    L"", L"");
  syntax.AddFlag(L"bal", L"balance", eArgInt, false);
  syntax.AddFlagDoc(L"bal",
                    start ? L"Sound balance (-100 ... left, 0 ... center, +100 right), default value is 0."
                          : L"Set sound balance (-100 ... left, 0 ... center, +100 right).",
                    L"", L"");
  syntax.AddFlag(L"lop", L"loop", eArgBool, false);
  syntax.AddFlagDoc(L"lop",
                    start ? L"If true then loop sound, otherwise play it only once (default)."
                          : L"If true then loop sound, otherwise play it only once.",
                    L"", L"");
  syntax.AddFlag(L"ofs", L"offset", eArgInt, false);
  syntax.AddFlagDoc(L"ofs",
                    start ? L"Set the sound to a specific offset (seek) in milliseconds. Default value is 0."
                          : L"Set the sound to a specific offset (seek) in milliseconds.",
                    L"", L"");
}

}  // namespace

bool CmdStartSound::Do() {
  // Reset on every Do so that flags from an earlier call do not carry over.
  m_volume = 100;
  m_balance = 0;
  m_loop = false;
  m_offset = 0;
  TArgValue* value = Argument(0);
  // Without the path argument there is nothing to play, so the command fails before any flag is
  // read.
  if (!value) {
    KES_LOG_WARNING("startSound without sounditem");
    return false;
  }
  m_file = value->GetPath();
  ReadSoundFlags(*this, m_volume, m_balance, m_loop, m_offset);
  return Redo();
}

bool CmdStartSound::Redo() {
  TSoundInterface* sound = Sound();
  if (!sound) return false;
  // Started as an effect sound; the pushed value is the id from StartSound, which the
  // documentation gives as -1 when the sound could not start.
  CommandResult.SetInt(sound->StartSound(m_file, m_volume, m_balance, m_loop, kSoundTypeEffect, false, m_offset));
  PushResult();
  return true;
}

void CmdStartSound::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Plays a sound file.");
  syntax.AddArg(eArgPath, true);
  syntax.AddArgDoc(L"sounditem", L"Relative filename of sound which should be started.");
  DeclareSoundFlags(syntax, true);
  syntax.AddReturn(L"soundID", L"Unique id referencing the started sound or -1 if the sound could not be started.");
  syntax.AddExample(L"play audio file, store sound id (for later use) and update sound balance of currently started "
                    L"sound",
                    L"local soundId = startSound('kespath:sounds/example.ogg')\n"
                    L"setSoundProperty(soundId, {flags=1, balance=40})");
  syntax.AddExample(L"play audio file and set volume, balance and offset",
                    L"startSound('kespath:sounds/example.ogg', {flags=1, volume=70, balance=-10, offset=1000})");
  AddCommandToGroup(L"startSound", kGroup);
}

bool CmdStopSound::Do() {
  TArgValue* value = Argument(0);
  // A missing id becomes -1, which ApplyToSoundId treats as success with the result false.
  m_id = value ? value->GetInt() : -1;
  return Redo();
}

bool CmdStopSound::Redo() {
  bool done = false;
  // Only a missing sound system makes the command fail; an unknown id still pushes false to the
  // script.
  if (!ApplyToSoundId(m_id, &TSoundInterface::StopSound, done)) return false;
  CommandResult.SetBool(done);
  PushResult();
  return true;
}

void CmdStopSound::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Stops the specified sound.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"soundID", L"ID of the sound which should be stopped");
  syntax.AddReturn(L"status", L"True if sound was stopped successfully, false otherwise.");
  syntax.AddExample(L"", L"local soundID = getSoundId('kespath:sounds/example.ogg')\nstopSound(soundID)");
  AddCommandToGroup(L"stopSound", kGroup);
}

bool CmdToggleSoundPause::Do() {
  TArgValue* value = Argument(0);
  m_id = value ? value->GetInt() : -1;
  return Redo();
}

bool CmdToggleSoundPause::Redo() {
  bool done = false;
  if (!ApplyToSoundId(m_id, &TSoundInterface::TogglePause, done)) return false;
  CommandResult.SetBool(done);
  PushResult();
  return true;
}

void CmdToggleSoundPause::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Pause/resume the specified sound.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"soundID", L"ID of sound which should be paused/resumed.");
  syntax.AddReturn(L"status", L"True if sound was successfully paused/resumed, false otherwise.");
  syntax.AddExample(L"", L"local soundID = getSoundId('kespath:sounds/example.ogg')\ntoggleSoundPause(soundID)");
  AddCommandToGroup(L"toggleSoundPause", kGroup);
}

bool CmdGetSoundId::Do() {
  // A missing path fails the command with a warning, as in startSound.
  TArgValue* value = Argument(0);
  if (!value) {
    KES_LOG_WARNING("getSoundId without sounditem");
    return false;
  }
  m_file = value->GetPath();
  return Redo();
}

bool CmdGetSoundId::Redo() {
  TSoundInterface* sound = Sound();
  if (!sound) return false;
  CommandResult.SetInt(sound->GetSoundId(m_file));
  PushResult();
  return true;
}

void CmdGetSoundId::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Gets the sound ID of the specified sound if it is currently active.");
  syntax.AddArg(eArgPath, true);
  syntax.AddArgDoc(L"sounditem", L"Relative filename of sound.");
  syntax.AddReturn(L"soundID", L"Unique id referencing the requested sound or -1 if the sound is not active.");
  syntax.AddExample(L"", L"-- store sound id of a currently active sound in a local variable\n"
                         L"local soundID = getSoundId('kespath:sounds/example.ogg')");
  AddCommandToGroup(L"getSoundId", kGroup);
}

bool CmdGetSoundProperty::Do() {
  TArgValue* value = Argument(0);
  m_id = value ? value->GetInt() : -1;
  value = Argument(1);
  // A missing name becomes an empty string, which matches no property and so fails with the
  // warning below.
  const std::wstring name = value ? value->GetString() : std::wstring();
  m_property = -1;
  // Linear search by exact, case-sensitive comparison; the index found selects the getter in Redo.
  for (int i = 0; i < 7; ++i) {
    if (name == kSoundProperties[i]) {
      m_property = i;
      break;
    }
  }
  if (m_property < 0) {
    KES_LOG_WARNING("Unsupported property '%s'.", name);
    return false;
  }
  return Redo();
}

bool CmdGetSoundProperty::Redo() {
  // For the id -1 the result is the integer -1 without asking the sound system, also for the
  // boolean properties loop, playing and paused.
  if (m_id == -1) {
    CommandResult.SetInt(-1);
    PushResult();
    return true;
  }
  TSoundInterface* sound = Sound();
  if (!sound) return false;
  // Cases follow the order of kSoundProperties; the default handles index 6, "paused".
  switch (m_property) {
    case 0: CommandResult.SetInt(sound->GetSoundVolume(m_id)); break;
    case 1: CommandResult.SetInt(sound->GetSoundBalance(m_id)); break;
    case 2: CommandResult.SetInt(sound->GetSoundOffset(m_id)); break;
    case 3: CommandResult.SetInt(sound->GetSoundDuration(m_id)); break;
    case 4: CommandResult.SetBool(sound->GetSoundLoop(m_id)); break;
    case 5: CommandResult.SetBool(sound->IsSoundPlaying(m_id)); break;
    default: CommandResult.SetBool(sound->IsSoundPaused(m_id)); break;
  }
  PushResult();
  return true;
}

void CmdGetSoundProperty::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Return the requested sound property");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"soundID", L"ID of sound to get property from.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(
      L"property",
      L"Property to retrieve.Currently supported properties: "
      L"\"volume\" (0 mute ... 100 full volume, -1 if volume could not be retrieved), "
      L"\"balance\" (-100 ... left, 0 ... center, +100 ... right, 0 if balance could not be retrieved), "
      L"\"offset\" (current position from beginning of the sound in milliseconds, -1 if offset could not be "
      L"retrieved), "
      L"\"duration\" (total duration of sound in milliseconds, -1 if duration could not be retrieved), "
      L"\"loop\" (true if sound is looped, false it is only played once, false if loop property could not be "
      L"retrieved), "
      L"\"playing\" (true if sound is currently playing, false otherwise)."
      L"\"paused\" (true if sound is currently paused, false if sound is playing or not active at all).");
  syntax.AddReturn(L"property", L"requested property value.");
  syntax.AddExample(L"store the current playtime of a sound",
                    L"local soundID = getSoundId('kespath:sounds/example.ogg')\n"
                    L"local soundOffset = getSoundProperty(soundID, \"offset\")");
  AddCommandToGroup(L"getSoundProperty", kGroup);
}

bool CmdSetSoundProperty::Do() {
  // Every value not given as a flag is sent with these defaults rather than the sound's current
  // one: setSoundProperty(id, {flags=1, balance=40}) also sends volume 100, loop false and offset
  // 0.
  m_volume = 100;
  m_balance = 0;
  m_loop = false;
  m_offset = 0;
  TArgValue* value = Argument(0);
  m_id = value ? value->GetInt() : -1;
  ReadSoundFlags(*this, m_volume, m_balance, m_loop, m_offset);
  return Redo();
}

bool CmdSetSoundProperty::Redo() {
  bool set = false;
  // For the id -1 the result is false and the sound system is not needed.
  if (m_id != -1) {
    TSoundInterface* sound = Sound();
    if (!sound) return false;
    // Set as an effect sound; the pushed status is what SetSoundProperties reports.
    set = sound->SetSoundProperties(m_id, m_volume, m_balance, kSoundTypeEffect, m_loop, m_offset);
  }
  CommandResult.SetBool(set);
  PushResult();
  return true;
}

void CmdSetSoundProperty::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Sets properties of the specified sound.");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"soundID", L"ID specifying sound where properties will be set.");
  syntax.AddReturn(L"status", L"True if properties were set successfully, false if setting properties failed.");
  DeclareSoundFlags(syntax, false);
  syntax.AddExample(L"", L"local soundID = getSoundId('kespath:sounds/example.ogg')\n\n"
                         L"setSoundProperty(soundID, {flags=1, volume=80, balance=20}");
  AddCommandToGroup(L"setSoundProperty", kGroup);
}

// ---- tweens ----

bool CmdStartTween::Do() {
  TArgValue* value = Argument(0);
  // The variable name is stored as UTF-8 for the host's variable tween; a missing name becomes an
  // empty string.
  m_variable = value ? ToUtf8(value->GetString()) : std::string();
  // Missing numbers default to 0, so a call without duration gives a tween of no time.
  m_start = (value = Argument(1)) ? value->GetFloat() : 0.0f;
  m_end = (value = Argument(2)) ? value->GetFloat() : 0.0f;
  m_duration = (value = Argument(3)) ? value->GetFloat() : 0.0f;
  m_loop = false;
  m_pingPong = false;
  m_onFinish.clear();
  if ((value = Argument(5))) m_loop = value->GetBool();
  if ((value = Argument(6))) m_pingPong = value->GetBool();
  // Kept with the command; nothing calls it when the tween ends.
  if ((value = Argument(7))) m_onFinish = ToUtf8(value->GetString());
  // Read after the other arguments; an unknown easing fails the command before any tween is added.
  m_easing = (value = Argument(4)) ? value->GetInt() : -1;
  if (!IsEasingType(m_easing)) {
    KES_LOG_WARNING("Unsupported property '%d'.", m_easing);
    return false;
  }
  return Redo();
}

bool CmdStartTween::Redo() {
  TPlayerCommandHost* host = Host();
  if (!host) return false;
  // The tween is rebuilt from the stored members on each Redo, with the easing function chosen by
  // index.
  host->AddVariableTween(Tween(m_start, m_end, m_duration, m_loop, m_pingPong, GetEasingFunction(m_easing)),
                         m_variable);
  return true;
}

void CmdStartTween::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Start tween on lua variable, easing functions: ");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"target", L"variable target");
  syntax.AddArg(eArgFloat, true);
  syntax.AddArgDoc(L"from", L"");
  syntax.AddArg(eArgFloat, true);
  syntax.AddArgDoc(L"to", L"");
  syntax.AddArg(eArgFloat, true);
  syntax.AddArgDoc(L"duration", L"");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"easing type", L"");
  syntax.AddArg(eArgBool, false);
  syntax.AddArgDoc(L"repeat", L"");
  syntax.AddArg(eArgBool, false);
  syntax.AddArgDoc(L"reverse repeat", L"");
  syntax.AddArg(eArgString, false);
  syntax.AddArgDoc(L"on finish", L"");
  syntax.AddExample(L"tween variable q to 3", L"startTween(\"q\", q, 3, 3000, easeBackInOut)");
  AddCommandToGroup(L"startTween", kGroup);
}

bool CmdStartObjectTween::Do() {
  m_loop = false;
  m_pingPong = false;
  TArgValue* value = Argument(0);
  // A missing target becomes an empty object reference.
  m_target = value ? value->GetObject() : TKesObjRef();
  m_field = (value = Argument(1)) ? value->GetInt() : -1;
  m_pointMode = false;
  m_start = 0.0f;
  m_end = 0.0f;
  m_startPoint = TPoint{0, 0};
  m_endPoint = TPoint{0, 0};
  // The type of "from" alone chooses the mode: a float gives a single-value tween, a point gives
  // point mode, and any other type leaves the start at 0.
  if ((value = Argument(2))) {
    if (value->GetType() == eArgFloat) {
      m_start = value->GetFloat();
    } else if (value->GetType() == eArgPoint) {
      m_pointMode = true;
      m_startPoint = value->GetPoint();
    }
  }
  // "to" does not change the mode, so a mismatch leaves the end at 0: from 5.0 with to {x=1, y=2}
  // makes a single-value tween from 5 to 0.
  if ((value = Argument(3))) {
    if (value->GetType() == eArgFloat) {
      m_end = value->GetFloat();
    } else if (value->GetType() == eArgPoint) {
      m_endPoint = value->GetPoint();
    }
  }
  m_duration = (value = Argument(4)) ? value->GetFloat() : 0.0f;
  if ((value = Argument(6))) m_loop = value->GetBool();
  if ((value = Argument(7))) m_pingPong = value->GetBool();
  // The easing is argument 5 here, after duration, unlike startTween where it is argument 4.
  m_easing = (value = Argument(5)) ? value->GetInt() : -1;
  if (!IsEasingType(m_easing)) {
    KES_LOG_WARNING("Unsupported property '%d'.", m_easing);
    return false;
  }
  return Redo();
}

bool CmdStartObjectTween::Redo() {
  TPlayerCommandHost* host = Host();
  if (!host) return false;
  const TEasingFunction easing = GetEasingFunction(m_easing);
  // Point mode drives both coordinates with the same timing and easing; otherwise x carries the
  // value and y is the fixed 0 to 0 tween.
  if (m_pointMode) {
    const Tween y(m_startPoint.y, m_endPoint.y, m_duration, m_loop, m_pingPong, easing);
    const Tween x(m_startPoint.x, m_endPoint.x, m_duration, m_loop, m_pingPong, easing);
    host->AddObjectTween(ObjectTween(x, y, m_target, m_field));
  } else {
    const Tween x(m_start, m_end, m_duration, m_loop, m_pingPong, easing);
    host->AddObjectTween(ObjectTween(x, FixedTween(), m_target, m_field));
  }
  return true;
}

void CmdStartObjectTween::DefineSyntax(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Start tween on data structure object");
  syntax.AddArg(eArgObject, true);
  syntax.AddArgDoc(L"target", L"target object");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"targetfield", L"target field, supports int, float, point");
  syntax.AddArg(eArgVariant, true);
  syntax.AddArgDoc(L"from", L"");
  syntax.AddArg(eArgVariant, true);
  syntax.AddArgDoc(L"to", L"");
  syntax.AddArg(eArgFloat, true);
  syntax.AddArgDoc(L"duration", L"");
  syntax.AddArg(eArgInt, true);
  syntax.AddArgDoc(L"easing type", L"");
  syntax.AddArg(eArgBool, false);
  syntax.AddArgDoc(L"repeat", L"");
  syntax.AddArg(eArgBool, false);
  syntax.AddArgDoc(L"reverse repeat", L"");
  syntax.AddExample(L"scroll scene to 100,0",
                    L"startObjectTween(game, VGameScrollPosition, game.ScrollPosition, {x=100, y=0}, 3000, "
                    L"easeBackInOut)");
  AddCommandToGroup(L"startObjectTween", kGroup);
}

// ---- the object method `to` ----

int CmdKesObjTo(lua_State* L) {
  // Every argument is checked before anything is built, so that a Lua error leaves nothing behind.
  TKestruneObject* object = LuaPeekObject(L, 1);
  // An empty or invalid object raises a Lua error before any option is read.
  if (!object || TKesObjRef(object).IsInvalid()) return luaL_error(L, "KesObjTo: the object is empty");
  // The duration must be a Lua integer; it is converted to double for Tween.
  const double duration = static_cast<double>(luaL_checkinteger(L, 2));
  luaL_checktype(L, 3, LUA_TTABLE);
  // Defaults used when the optional arguments are absent: linear easing, no loop, no ping-pong.
  int easing = kEaseLinearInOut;
  bool loop = false;
  bool pingPong = false;
  const int given = lua_gettop(L);
  if (given >= 4) {
    // luaL_checkinteger raises a Lua error for a non-integer easing, while an integer out of range
    // only keeps the default.
    const int kind = static_cast<int>(luaL_checkinteger(L, 4));
    if (kind >= 0 && kind < kEasingKindCount) easing = kind;  // any other value keeps the linear easing
  }
  // lua_toboolean makes nil and false give false and any other value give true.
  if (given >= 5) loop = lua_toboolean(L, 5) != 0;
  if (given >= 6) pingPong = lua_toboolean(L, 6) != 0;
  // Trims the stack to object, duration and table, so that index 3 is the table and, during the
  // walk, the key and value sit at -2 and -1.
  lua_settop(L, 3);

  // The host is checked only after every argument passed; without one the stack is cleared and no
  // tween is made.
  TPlayerCommandHost* host = Host();
  if (!host) {
    lua_settop(L, 0);
    return 0;
  }
  const TKesObjRef target(object);
  const TEasingFunction easingFunction = GetEasingFunction(easing);
  // The nil key starts lua_next at the first entry of the options table.
  lua_pushnil(L);
  while (lua_next(L, 3) != 0) {
    // Key at -2, value at -1. A key is read only when it is a string: converting a number key in
    // place would break the iteration.
    bool isPoint = false;
    double number = 0.0;
    TPoint point{0, 0};
    bool usable = lua_type(L, -2) == LUA_TSTRING;
    if (usable) {
      // lua_isnumber also accepts strings that convert to numbers, so "5" counts as the number 5.
      if (lua_isnumber(L, -1)) {
        number = lua_tonumber(L, -1);
      } else if (lua_istable(L, -1)) {
        // The value is passed by its absolute index, the top of the stack, as LuaToPoint takes it;
        // a table that is not a point makes the option unusable.
        isPoint = LuaToPoint(L, point, lua_gettop(L));
        usable = isPoint;
      } else {
        usable = false;
      }
    }
    if (!usable) {
      KES_LOG_ERROR("KesObjTo: An option has not the format string=integer/string=point");
      // Only the value is popped; the key must stay for the next lua_next call.
      lua_pop(L, 1);
      continue;
    }
    // Safe to read with lua_tostring here because the key was checked to be a string, so it is not
    // converted in place.
    const char* key = lua_tostring(L, -2);
    // The option name is looked up among the object's fields; a negative id means no such field,
    // and the option is skipped with an error.
    const int field = GetObjectFieldId(object, key);
    if (field < 0) {
      KES_LOG_ERROR("KesObjTo: field %s not found", key);
      lua_pop(L, 1);
      continue;
    }
    // A number on an int or float field, a point on a point field; other pairs make no tween.
    const TFieldType type = target.GetFieldType(field);
    if (!isPoint && (type == t_int || type == t_float)) {
      // The tween starts from the field's current value: a float field holding 0.5 with the option
      // 1.0 tweens from 0.5 to 1.0 over the given duration.
      const double from = type == t_int ? target.GetInt(field) : target.GetFloat(field);
      host->AddObjectTween(ObjectTween(Tween(from, number, duration, loop, pingPong, easingFunction), FixedTween(),
                                       target, field));
    } else if (isPoint && type == t_point) {
      // Both coordinates start from the current point and use the same duration, loop, ping-pong
      // and easing.
      const TPoint from = target.GetPoint(field);
      host->AddObjectTween(ObjectTween(Tween(from.x, point.x, duration, loop, pingPong, easingFunction),
                                       Tween(from.y, point.y, duration, loop, pingPong, easingFunction), target,
                                       field));
    }
    // Pops the value and keeps the key, as in the skipped cases above.
    lua_pop(L, 1);
  }
  // Clears the stack; the method returns no Lua values.
  lua_settop(L, 0);
  return 0;
}

// ---- registration, start-up and shutdown ----

#define KES_PLAYER_COMMAND_ENTRY(ClassName, luaName)                                                   \
  void ClassName::Register(lua_State* L) { RegisterCommandFunction(L, luaName, lua_##ClassName, DefineSyntax); } \
  int lua_##ClassName(lua_State* L) { return RunCommandEntry<ClassName>(L, L"" luaName); }

// Each entry defines the class's Register, which binds the Lua name to lua_ClassName together with
// DefineSyntax, and lua_ClassName, which runs the command through RunCommandEntry with the name
// joined to a wide-string literal.
KES_PLAYER_COMMAND_ENTRY(CmdStartAction, "startAction")
KES_PLAYER_COMMAND_ENTRY(CmdStopAction, "stopAction")
KES_PLAYER_COMMAND_ENTRY(CmdStartAnimation, "startAnimation")
KES_PLAYER_COMMAND_ENTRY(CmdStopAnimation, "stopAnimation")
KES_PLAYER_COMMAND_ENTRY(CmdGetVolume, "getVolume")
KES_PLAYER_COMMAND_ENTRY(CmdSetVolume, "setVolume")
KES_PLAYER_COMMAND_ENTRY(CmdStartSound, "startSound")
KES_PLAYER_COMMAND_ENTRY(CmdStopSound, "stopSound")
KES_PLAYER_COMMAND_ENTRY(CmdGetSoundId, "getSoundId")
KES_PLAYER_COMMAND_ENTRY(CmdGetSoundProperty, "getSoundProperty")
KES_PLAYER_COMMAND_ENTRY(CmdSetSoundProperty, "setSoundProperty")
KES_PLAYER_COMMAND_ENTRY(CmdToggleSoundPause, "toggleSoundPause")
KES_PLAYER_COMMAND_ENTRY(CmdStartObjectTween, "startObjectTween")
KES_PLAYER_COMMAND_ENTRY(CmdStartTween, "startTween")

#undef KES_PLAYER_COMMAND_ENTRY

void RegisterPlayerCommands(lua_State* L) {
  // The registration order of the player; the later command families join this list.
  CmdStartAction::Register(L);
  CmdStopAction::Register(L);
  CmdStartAnimation::Register(L);
  CmdStopAnimation::Register(L);
  CmdGetVolume::Register(L);
  CmdSetVolume::Register(L);
  CmdStartSound::Register(L);
  CmdStopSound::Register(L);
  CmdGetSoundId::Register(L);
  CmdGetSoundProperty::Register(L);
  CmdSetSoundProperty::Register(L);
  CmdToggleSoundPause::Register(L);
  CmdStartObjectTween::Register(L);
  CmdStartTween::Register(L);
  // The shader commands are registered after the player commands.
  RegisterShaderCommands(L);
  // Installs CmdKesObjTo as the handler for the object method `to`; PlayerScriptingClose sets the
  // handler back to null.
  SetObjectTweenCommand(CmdKesObjTo);
}

void PlayerScriptingInit(TKestrune* database, const std::wstring& localAppDir, const std::wstring& localResourcesDir,
                         const std::wstring& /*logDir*/) {
  // The base scripting set-up runs first; if it leaves no Lua state, no module or command is
  // registered.
  ScriptingInit(database, localAppDir, localResourcesDir);
  lua_State* L = LuaGetState();
  if (!L) return;
  OpenGraphicsModule(L);
  LuaOpenLibraryModules(L);
  RegisterPlayerCommands(L);
  // Taken only after the graphics module, the library modules and every command have been
  // registered.
  LuaSnapshotGlobals(L);
}

void PlayerScriptingClose() {
  // The base scripting is closed first, then the tween handler is cleared and the graphics module
  // reset.
  ScriptingClose();
  SetObjectTweenCommand(nullptr);
  ResetGraphicsModule();
}

// The values of the action fields: the execution types of actions (the ActionExecutionType field
// of an Actions row) and the commands of action parts (the ActionPartCommand field of an
// ActionParts row), each under one name, the commands that the player runs without effect, and
// tables indexed by command. The numbers are stored in project files: they never change.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

// When an action runs: the ActionExecutionType of an action of a scene, object, item, character
// or area. The names are those that scripts know, without the prefix "eExecutionType"
// (eAtBeginningOfScene and eAtEndOfScene have none). Which types run at once, without the
// character walking to the object first, says IsImmediateExecutionType. The actions of the game's
// GameActions list hold a key code in the same field instead.
struct TExecutionType {
  enum Id : int {
    RightMouseClick = 0,
    MouseEntersArea = 1,
    MouseLeavesArea = 2,
    FixtureDropped = 3,  // an item dropped on the object (the fixture types carry the item)
    CalledByOtherAction = 5,
    ActionCommand = 6,
    LeftMouseClickIm = 7,
    // A command click without and with an item: what the click asks for, matched against actions
    // of type ActionCommand; no action is stored with them.
    CommandMouseClick = 10,
    CombinedCommandMouseClick = 11,
    LeftMouseDblClick = 12,
    LeftMouseDblClickIm = 13,
    LeftMouseHold = 14,
    LeftMouseHoldIm = 15,
    RightMouseClickIm = 16,
    ActionCommandIm = 17,
    CommandMouseClickIm = 18,
    CombinedCommandMouseClickIm = 19,
    FixtureDroppedIm = 20,
    // The reversed forms, looked up among the used item's own actions when the object has none.
    ActionCommandBoth = 21,
    ActionCommandImBoth = 22,
    ActionCommandOther = 23,
    ActionCommandImOther = 24,
    FixtureDroppedBoth = 25,
    FixtureDroppedImBoth = 26,
    FixtureDroppedOther = 27,
    FixtureDroppedImOther = 28,
    // Area actions: a character walks into or out of an action area.
    CharacterEntersArea = 29,
    CharacterLeavesArea = 30,
    // Scene actions.
    AtBeginningOfScene = 31,
    AtEndOfScene = 32,
    // Without script names.
    MiddleMouseClick = 33,
    MiddleMouseClickIm = 34,
    MouseWheelUp = 35,
    MouseWheelDown = 36,
  };
};

struct TActionCommand {
  enum Id : int {
    // A command of older project versions that names a sound file (projects are upgraded to
    // SceneMusic); the player runs it without effect.
    RetiredSceneMusic = 11,

    // The action itself: blocks, values and conditions, pauses, jumps, scripts.
    Else = 5,
    EndOfBlock = 6,
    StopAction = 16,
    Pause = 30,
    Quit = 55,
    IfValue = 69,
    SetValue = 70,
    Jump = 78,
    IfCharacter = 79,
    RandomValue = 83,
    IfCharacterOnScene = 84,
    IfLanguage = 92,
    IfCommand = 95,
    IfObjectUnderCursor = 103,
    Block = 122,
    IfSavegameExists = 123,
    RunScript = 137,
    RunScriptText = 138,
    SetCondition = 139,
    IfCondition = 140,
    Cutscene = 144,
    StartStopAction = 148,
    IfCharacterDirection = 160,

    // Scenes and views.
    ChangeSceneToObject = 10,
    ChangeCharacter = 12,
    ShowScene = 46,
    ScrollToObject = 48,
    ScrollToPoint = 49,
    ShowCharacterScene = 54,
    SceneMusic = 59,
    ScrollWithCharacter = 60,
    LightMap = 114,
    Brightness = 115,
    HorizontalScrollRange = 126,
    VerticalScrollRange = 127,
    WaySystem = 133,
    ObjectHints = 153,

    // Characters.
    WalkToObject = 31,
    WaitForCharacter = 32,
    WalkToPoint = 47,
    CharacterToObject = 50,
    Outfit = 51,
    CommentSet = 52,
    Turn = 58,
    WalkSpeed = 82,
    Follow = 85,
    StopFollowing = 86,
    StopCharacter = 87,
    WalkingSound = 88,
    CharacterFont = 89,
    WalkToPoint2 = 96,   // as WalkToPoint
    WalkToObject2 = 97,  // as WalkToObject
    CharacterActive = 98,
    FadeCharacter = 116,
    WalkToObjectPosition = 119,
    AnimationIndex = 124,
    CharacterToPosition = 132,
    PreloadCharacter = 154,
    WaitWhileSpeaking = 157,

    // Items and scene objects.
    RemoveAllItems = 80,
    HandOverItems = 81,
    SaveCurrentObject = 99,
    RestoreSavedObject = 100,
    Highlight = 105,
    ForgetSavedObject = 106,
    FadeObject = 111,
    UsedItem = 117,
    Item = 150,
    MoveObjectBy = 158,
    MoveObjectTo = 159,

    // Texts.
    CharacterText = 23,
    TextAtPosition = 71,
    SkipText = 107,
    TextOutput = 131,
    TextSpeed = 136,
    ObjectText = 155,
    StopObjectText = 156,

    // Sounds.
    PlaySound = 24,
    PlaySoundLooped = 72,
    StopSound = 73,
    SoundProperties = 77,
    WaitForSound = 125,
    Volume = 147,

    // Animations.
    StartStopAnimation = 19,
    WaitForAnimation = 22,
    FirstFrame = 134,
    LastFrame = 135,
    PreloadAnimation = 149,
    AnimationPosition = 152,

    // Dialogs, interfaces, the cursor and the screen.
    StartDialog = 13,
    EndDialog = 14,
    Command = 45,
    Language = 53,
    ShowHideInterface = 56,
    Video = 66,
    ChangeInterface = 90,
    Cursor = 94,
    Transition = 110,
    FadeInterface = 112,
    HideCursor = 141,
    HideInterfaces = 142,
    Quake = 143,

    // Savegames.
    DeleteSavegame = 121,
    Autosave = 145,
    LoadSaveGame = 146,
    ScrollSavegames = 151,
  };

  // The lowest and the highest command that can have an effect.
  static constexpr int kFirst = Else;
  static constexpr int kLast = IfCharacterDirection;
  // The size of a table indexed by command.
  static constexpr size_t kTableSize = kLast + 1;
};

// Commands that the player runs without effect (they advance at once): the commands of older
// project versions that projects are upgraded from, and every command below TActionCommand::kFirst
// or above TActionCommand::kLast.
constexpr bool IsCommandWithoutEffect(int command) {
  if (command < TActionCommand::kFirst || command > TActionCommand::kLast) return true;
  switch (command) {
    case 7: case 8: case 9: case TActionCommand::RetiredSceneMusic: case 15: case 17: case 18: case 20: case 21:
    case 57: case 61: case 62: case 63: case 64: case 65: case 67: case 68:
    case 74: case 75: case 76: case 91: case 93: case 101: case 102: case 104: case 108: case 109:
    case 113: case 118: case 120: case 128: case 129: case 130:
      return true;
    default:
      return (command >= 25 && command <= 29) || (command >= 33 && command <= 44);
  }
}

// A table with one entry per command, built at compile time from {command, entry} rows. Commands
// without a row hold a value-initialised (null) entry; a command given twice, or one outside the
// table, does not compile.
template <typename Entry, size_t N>
consteval std::array<Entry, TActionCommand::kTableSize> CommandTable(const std::pair<int, Entry> (&rows)[N]) {
  std::array<Entry, TActionCommand::kTableSize> table{};
  for (const auto& [command, entry] : rows) {
    if (command < 0 || static_cast<size_t>(command) >= table.size()) throw "command outside the table";
    if (table[static_cast<size_t>(command)] != Entry{}) throw "command given twice";
    table[static_cast<size_t>(command)] = entry;
  }
  return table;
}

// The entry of a command in such a table; null for a command outside it.
template <typename Entry>
constexpr Entry CommandEntry(const std::array<Entry, TActionCommand::kTableSize>& table, int command) {
  return command >= 0 && static_cast<size_t>(command) < table.size() ? table[static_cast<size_t>(command)] : Entry{};
}

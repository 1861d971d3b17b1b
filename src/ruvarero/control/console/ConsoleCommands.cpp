// Executing a parsed console line: each command acts on the running game and writes its result as
// lines into the console's output.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fstream>
#include <list>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "graphicslib/GraphicsInterface.h"
#include "kscommon/FontManager.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/Condition.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TableDumps.h"
#include "kstables/TypedHandles.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/animations/AnimationEvth.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/console/Console.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// A whole decimal integer: an optional sign and digits, within 32 bits.
bool ParseDecimal(const std::wstring& text, int& value) {
  // Rejects anything that is not plain ASCII, so that the narrow copy is exact and std::from_chars
  // sees one byte per character; the empty case is checked first because the sign test below
  // dereferences the first byte.
  if (text.empty()) return false;
  std::string s;
  for (wchar_t c : text) {
    if (c > 127) return false;
    s += static_cast<char>(c);
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over here, and
  // "+-5" or a lone "+" is refused rather than read as -5 or as nothing.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-') return false;
  }
  long long v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  // The whole text must be consumed and fit in an int: "12a" stops early and fails, "3000000000"
  // parses as a long long but exceeds INT_MAX and fails, and "-7" gives -7.
  if (ec != std::errc() || end != last || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// A whole hexadecimal number (an optional "0x"), within 32 bits.
bool ParseHex(const std::wstring& text, uint32_t& value) {
  // Same ASCII-only narrowing as ParseDecimal, so each character becomes exactly one byte.
  std::string s;
  for (wchar_t c : text) {
    if (c > 127) return false;
    s += static_cast<char>(c);
  }
  // std::from_chars takes no base prefix, so "0x" or "0X" is stripped first; "0x" alone becomes
  // empty and is refused on the next line, and "FF" without a prefix is also accepted.
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
  if (s.empty()) return false;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // Digits must run to the end and fit in 32 bits: "0xFF8000" gives 0xFF8000, while "123456789"
  // (nine hex digits) exceeds 0xFFFFFFFF and fails.
  if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Null when no game control exists, and every helper below that uses it falls back to an empty
// result.
TKestrune* Database() {
  TGameControl* game = GetGameControl();
  return game ? game->GetKestrune() : nullptr;
}

// Without a database the handle is returned as constructed; callers test it with IsInvalid before
// use.
TKesObjRef FindByName(const std::wstring& name, TTableId table) {
  TKesObjRef handle;
  if (TKestrune* db = Database()) db->FindObjectByName(name, table, handle);
  return handle;
}

// Copies the links held in the given field of the object into a vector, in the order GetLinks
// fills them.
std::vector<TKesObjRef> Links(const TKesObjRef& object, TFieldId field) {
  TObjectList list;
  object.GetLinks(field, 0, list.objects);
  return std::vector<TKesObjRef>(list.objects.begin(), list.objects.end());
}

// The scene the game object currently links as its current scene, or an empty handle when there is
// no database.
TKesObjRef CurrentScene() {
  TKestrune* db = Database();
  return db ? db->GetGameObject().GetLink(TGameXML::GameCurrentScene) : TKesObjRef();
}

// Exact, case-sensitive name match; the first match in list order wins, so duplicates later in the
// list are never reached.
TKesObjRef FirstNamed(const std::vector<TKesObjRef>& objects, const std::wstring& name) {
  for (const TKesObjRef& o : objects)
    if (o.GetName().GetString() == name) return o;
  return TKesObjRef();
}

std::vector<std::wstring> ToVector(const std::list<std::wstring>& lines) {
  return std::vector<std::wstring>(lines.begin(), lines.end());
}

}  // namespace

// Picks the unit by size and shifts down, which truncates: 5000 gives "5000 Bytes", 50000 gives
// 50000>>10 = 48 "KB", and 20000000 gives 20000000>>20 = 19 "MB".
std::wstring TConsole::FormatAnimationMemory(int64_t bytes) {
  std::string amount;
  if (bytes <= 9999)
    amount = KesFormat("%d Bytes", bytes);
  else if (bytes > 9999999)
    amount = KesFormat("%d MB", bytes >> 20);
  else
    amount = KesFormat("%d KB", bytes >> 10);
  return L"Total size of all active animations in graphics memory: " + FromUtf8(amount);
}

void TConsole::ReportObjectNotFound(const std::wstring& name) {
  Append(FromUtf8(KesFormat("Object %s Not Found", name)));
}
void TConsole::ReportInvalidCommand() { Append(L"Invalid Command"); }
void TConsole::ReportInvalidArgument() { Append(L"Invalid Command Argument"); }
void TConsole::ReportInvalidValue() { Append(L"Invalid Command Value"); }
void TConsole::ReportTooManyArguments() { Append(L"Too Many Arguments"); }
void TConsole::PrintAnimationMemory() { Append(FormatAnimationMemory(TGAnimation::GetTotalGraphicsMemory())); }

// Each run replaces the previous command's output, so the output is cleared before anything else,
// including the surplus-word check.
void TConsole::ExecuteCommand() {
  m_output.clear();
  // A line with more words than its command takes is refused before any dispatch, so no part of it
  // acts on the game.
  if (m_surplus) {
    ReportTooManyArguments();
    return;
  }
  TGraphicsInterface* g = GetGraphicsInterface();
  TKestrune* db = Database();
  // m_verb, m_object and m_switch are the codes left by ParseVerb; here on and off arrive as
  // switch 3 and 4, and the condition setter reads switch 1 as true and 2 as false.
  switch (m_verb) {
    case 1:  // CHANGE
      if (m_object == 12) ChangeScene();
      else if (m_object == 13) ChangeCharacter();
      else ReportInvalidArgument();
      break;
    case 2:  // SET
      switch (m_object) {
        case 5: SetCondition(); break;
        case 7: SetValue(); break;
        case 14: SetCharacterToObject(); break;
        case 15: SetCharacterToScene(); break;
        case 16: SetCharacterToSceneObject(); break;
        case 20: SetOutfit(); break;
        case 23: AddTrace(); break;
        case 24: SetPercent(10, 100, m_textAlpha); break;
        case 25: {
          int value = 0;
          TGameControl* game = GetGameControl();
          const int count = game ? game->GetFontManager()->GetFontCount() : 0;
          // Font numbers are typed from 1 and stored from 0: with four fonts, "3" selects index 2,
          // while "0" or "5" is refused; with no font manager the count is 0 and every value
          // fails.
          if (!ParseDecimal(m_arguments[3], value) || value < 1 || value > count) {
            ReportInvalidValue();
          } else {
            m_fontIndex = value - 1;
            // The layout is recomputed because it depends on the selected font.
            UpdateLayout();
          }
          break;
        }
        case 26: SetColour(m_outputBackgroundColour); break;
        case 27: SetPercent(0, 100, m_outputBackgroundAlpha); break;
        case 28: SetColour(m_commandBackgroundColour); break;
        case 29: SetPercent(0, 100, m_commandBackgroundAlpha); break;
        case 30:
          if (m_switch == 3) m_textWrap = true;
          else if (m_switch == 4) m_textWrap = false;
          else ReportInvalidArgument();
          break;
        default: ReportInvalidArgument(); break;
      }
      break;
    case 3:  // PRINT
      switch (m_object) {
        case 1: PrintAnimations(); break;
        case 3: PrintPreloadedAnimations(); break;
        case 4: PrintActions(); break;
        // The table dumps write straight into the output and need the database; without one these
        // commands print nothing.
        case 6: if (db) DumpConditions(m_output, *db); break;
        case 8: if (db) DumpValues(m_output, *db); break;
        case 9: if (db) DumpScenes(m_output, *db); break;
        case 10: if (db) DumpCharacters(m_output, *db); break;
        case 21: PrintCache(); break;
        case 22: PrintLog(); break;
        case 31: PrintTextures(); break;
        case 33:
          if (TGameControl* game = GetGameControl())
            if (TSoundInterface* sound = game->GetSoundInterface()) sound->DumpSounds(m_output);
          break;
        default: ReportInvalidArgument(); break;
      }
      break;
    case 4:  // SHOW
      switch (m_object) {
        case 2: ShowCharacterAnimation(); break;
        case 11: ShowObjectAnimation(); break;
        case 12: ShowScene(); break;
        case 13: ShowCharacter(); break;
        case 31:
        case 32:
          // On chooses the viewer for the object (31 the texture pages as mode 1, 32 the running
          // animations as mode 2); off returns to mode 0 whichever object was named.
          if (m_switch == 3) m_displayMode = m_object == 31 ? 1 : 2;
          else if (m_switch == 4) m_displayMode = 0;
          else ReportInvalidValue();
          break;
        default: ReportInvalidArgument(); break;
      }
      break;
    case 5:  // CLEAR
      if (m_object == 22) ClearLog();
      else if (m_object == 23) ClearTrace();
      else ReportInvalidArgument();
      break;
    case 6:  // ADD
      if (m_object == 17) AddItem();
      break;
    case 7:  // REMOVE
      if (m_object == 17) RemoveItem();
      else if (m_object == 18) RemoveAction();
      else if (m_object == 19) RemoveAnimation();
      break;
    case 8: ExecuteScript(); break;
    case 9: PrintHelp(); break;
    default: ReportInvalidCommand(); break;
  }
  (void)g;
  // Wrapping runs after every command, so all lines any executor appended are split to the screen
  // width less the horizontal margin, measured in the console's selected font; with no fonts the
  // lines stay as they are.
  if (m_textWrap) {
    TGameControl* game = GetGameControl();
    TFontManager* fonts = game ? game->GetFontManager() : nullptr;
    if (fonts && fonts->GetFontCount() > 0) {
      fonts->SelectFontByIndex(m_fontIndex);
      int width = 0, height = 0;
      game->GetScreenSize(width, height);
      fonts->WrapLines(m_output, width - m_marginX);
    }
  }
}

// The typed number is a percentage, stored as a fraction: "60" with range 0..100 stores 0.6; text
// alpha uses a low bound of 10, so it can go no lower than 0.1.
void TConsole::SetPercent(int low, int high, float& target) {
  int value = 0;
  if (!ParseDecimal(m_arguments[3], value) || value < low || value > high) {
    ReportInvalidValue();
    return;
  }
  target = static_cast<float>(value) / 100.0f;
}

// A colour name is tried first and stored as ParseColor returns it; only when that fails is the
// word read as hexadecimal.
void TConsole::SetColour(uint32_t& target) {
  uint32_t colour = 0;
  if (ParseColor(m_arguments[3], colour)) {
    target = colour;
    return;
  }
  uint32_t rgb = 0;
  if (!ParseHex(m_arguments[3], rgb)) {
    ReportInvalidValue();
    return;
  }
  // Hex is typed as red, green, blue from the high byte down and is stored with red and blue
  // exchanged: "0x102030" becomes 0x302010.
  target = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// The first item (ObjectIsItem) of that name among all Objects, in table order.
static TKesObjRef FindItem(const std::wstring& name) {
  // Without a database there is nothing to search, and an empty handle reports the item as not
  // found.
  TKestrune* db = Database();
  if (!db) return TKesObjRef();
  TObjectList objects;
  db->GetTableObjects(eObjects, objects.objects, false);
  for (TKestruneObject* o : objects.objects) {
    const TKesObjRef object(o);
    if (object.GetBool(TGameXML::ObjectIsItem) && object.GetName().GetString() == name) return object;
  }
  return TKesObjRef();
}

static TKesObjRef CurrentCharacter() {
  TGameControl* game = GetGameControl();
  return game ? game->GetCurrentCharacterData() : TKesObjRef();
}

// The item must exist in the Objects table; the current character's AddItem result decides between
// the added and already-held messages.
void TConsole::AddItem() {
  const TKesObjRef item = FindItem(m_arguments[0]);
  if (item.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  TTCharacter character(CurrentCharacter());
  Append(character.AddItem(item, true) ? L"Item Added" : L"Item Already Exists");
}

// Same lookup as adding; a false result from RemoveItem is reported as the character not holding
// the item.
void TConsole::RemoveItem() {
  const TKesObjRef item = FindItem(m_arguments[0]);
  if (item.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  TTCharacter character(CurrentCharacter());
  Append(character.RemoveItem(item) ? L"Item Removed" : L"Item Does Not Exist");
}

// The word is tried as a running action's name first and only then as a numeric id, so an action
// named "12" wins over the action whose id is 12.
void TConsole::RemoveAction() {
  TKesObjRef action = TGAction::FindRunningActionByName(ToUtf8(m_arguments[0]));
  int id = 0;
  if (action.IsInvalid() && ParseDecimal(m_arguments[0], id)) action = TGAction::FindRunningActionById(id);
  if (action.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  // The action is deleted and finished actions are then purged, so it is gone from the running
  // list before the message is shown.
  TGAction::DeleteRunningAction(action, false);
  TGAction::RemoveFinishedActions();
  Append(L"Action Removed");
}

void TConsole::RemoveAnimation() {
  // Same name-then-id lookup as for actions.
  TKesObjRef animation = TGAnimation::FindRunningAnimationByName(ToUtf8(m_arguments[0]));
  int id = 0;
  if (animation.IsInvalid() && ParseDecimal(m_arguments[0], id)) animation = TGAnimation::FindRunningAnimationById(id);
  if (animation.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  // The lookups give the running entry's own object; the world acts on its definition.
  TGAnimation* running = nullptr;
  // Removed entries are skipped, and the loop does not stop at a match, so the last matching entry
  // in the list is the one acted on.
  for (TGAnimation* entry : TGAnimation::GetRunningAnimationList())
    if (!entry->IsRemoved() && static_cast<const TKesObjRef&>(*entry) == animation) running = entry;
  if (!running) {
    Append(L"");
  } else if (running->IsPreloaded()) {
    TGAnimation::UnloadAnimation(running->GetAnimation());
    Append(L"Animation Unloaded");
  } else {
    TGAnimation::HideAnimation(running->GetAnimation());
    Append(L"Animation Stopped");
  }
}

// Only characters are searched; the switch is made through the game control, and the message is
// appended even when there is no game control.
void TConsole::ChangeCharacter() {
  const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  if (TGameControl* game = GetGameControl()) game->SetCurrentCharacter(character, false);
  Append(L"Current Character Changed");
}

// With an object name the player arrives at that object; without one, at the first scene object
// whose position has both coordinates above zero, so objects at or left of the origin are skipped.
void TConsole::ChangeScene() {
  const TKesObjRef scene = FindByName(m_arguments[0], eScenes);
  if (scene.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  const std::vector<TKesObjRef> objects = Links(scene, TGameXML::SceneObjects);
  TKesObjRef target;
  if (!m_arguments[1].empty()) {
    target = FirstNamed(objects, m_arguments[1]);
  } else {
    for (const TKesObjRef& o : objects) {
      const TPoint& p = o.GetPoint(TGameXML::ObjectPosition);
      if (p.x > 0 && p.y > 0) {
        target = o;
        break;
      }
    }
  }
  if (target.IsInvalid()) {
    // A named object that is missing is reported by its name; otherwise the scene has no
    // positioned object to arrive at.
    if (!m_arguments[1].empty()) return ReportObjectNotFound(m_arguments[1]);
    Append(FromUtf8(KesFormat("The Scene %s Has No Objects", m_arguments[0])));
    return;
  }
  // A successful change appends no message, so the output stays empty.
  if (TGameControl* game = GetGameControl()) game->ChangeSceneToObject(scene, target);
}

void TConsole::SetCondition() {
  // Only a true or false switch is accepted, and it is checked before the condition is looked up.
  if (m_switch != 1 && m_switch != 2) return ReportInvalidArgument();
  TTCondition condition(FindByName(m_arguments[0], eConditions));
  if (condition.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  // SetValue on the condition returns false when the condition already held the value, giving the
  // unchanged message.
  Append(condition.SetValue(m_switch == 1) ? L"Condition Changed" : L"Condition Not Changed");
}

void TConsole::SetValue() {
  int number = 0;
  // The number is checked before the name, so a bad number is reported even when the name is also
  // wrong.
  if (!ParseDecimal(m_arguments[3], number)) return ReportInvalidValue();
  TKesObjRef value = FindByName(m_arguments[0], eValues);
  if (value.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  // An equal value is not written, so nothing that listens for the write is triggered.
  if (value.GetInt(TGameXML::ValueInt) == number) return Append(L"Value Not Changed");
  value.SetInt(TGameXML::ValueInt, number, TWriteMode::kAlways);
  Append(L"Value Changed");
}

void TConsole::SetOutfit() {
  TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  const TKesObjRef outfit = FindByName(m_arguments[1], eOutfits);
  if (outfit.IsInvalid()) return ReportObjectNotFound(m_arguments[1]);
  // An outfit counts only if its parent is the named character; another character's outfit is
  // refused.
  if (!(outfit.GetParent() == character)) return Append(L"Outfit Does Not Belong To Character");
  // The new outfit is linked as the current one with notification, so the change propagates like
  // any other link update.
  character.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kNotify);
  Append(L"Outfit Changed");
}

// Both lookups run before either is reported, and a missing character is reported ahead of a
// missing object.
void TConsole::SetCharacterToObject() {
  const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  // An object in the current scene is preferred; only if none has that name is the whole Objects
  // table searched.
  TKesObjRef object = FirstNamed(Links(CurrentScene(), TGameXML::SceneObjects), m_arguments[1]);
  if (object.IsInvalid()) object = FindByName(m_arguments[1], eObjects);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  if (object.IsInvalid()) return ReportObjectNotFound(m_arguments[1]);
  if (TGameControl* game = GetGameControl()) game->SetCharacterToObject(character, object);
  Append(L"Character Set To Object");
}

void TConsole::SetCharacterToScene() {
  const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  const TKesObjRef scene = FindByName(m_arguments[1], eScenes);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  if (scene.IsInvalid()) return ReportObjectNotFound(m_arguments[1]);
  // Menu scenes are refused, and the character is placed on the scene's first object.
  if (scene.GetBool(TGameXML::SceneIsMenu)) return Append(L"Scene Is Not A Playable Scene");
  const std::vector<TKesObjRef> objects = Links(scene, TGameXML::SceneObjects);
  if (objects.empty()) return Append(L"Scene Has No Objects");
  if (objects.front().IsInvalid()) return ReportObjectNotFound(L"\"Scene Object\"");
  if (TGameControl* game = GetGameControl()) game->SetCharacterToObject(character, objects.front());
  Append(L"Character Set To Object");
}

// The object is searched only among the named scene's objects, and each argument is reported as
// soon as it fails.
void TConsole::SetCharacterToSceneObject() {
  const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  const TKesObjRef scene = FindByName(m_arguments[1], eScenes);
  if (scene.IsInvalid()) return ReportObjectNotFound(m_arguments[1]);
  const TKesObjRef object = FirstNamed(Links(scene, TGameXML::SceneObjects), m_arguments[2]);
  if (object.IsInvalid()) return ReportObjectNotFound(m_arguments[2]);
  if (TGameControl* game = GetGameControl()) game->SetCharacterToObject(character, object);
  Append(L"Character Set To Object");
}

void TConsole::AddTrace() {
  // Off clears the same target instead of adding to it.
  if (m_switch == 4) return ClearTrace();
  if (m_switch != 3) return ReportInvalidArgument();
  // Indexed by the trace target: 1 sets all three bits, 2 pictures, 3 animations, 4 actions; index
  // 0 is never used because of the bound check below.
  static const int kBits[] = {0, kTraceAnimations | kTraceActions | kTracePictures, kTracePictures,
                              kTraceAnimations, kTraceActions};
  if (m_traceTarget < 1 || m_traceTarget > 4) return ReportInvalidArgument();
  // Bits are added to the flags already set, so earlier traces stay on.
  SetTraceFlags(GetTraceFlags() | kBits[m_traceTarget]);
  Append(L"Trace Added");
}

void TConsole::ClearTrace() {
  // Target 1 clears every flag, including any not managed here; the others remove only their own
  // bit.
  switch (m_traceTarget) {
    case 1: SetTraceFlags(0); break;
    case 2: SetTraceFlags(GetTraceFlags() & ~kTracePictures); break;
    case 3: SetTraceFlags(GetTraceFlags() & ~kTraceAnimations); break;
    case 4: SetTraceFlags(GetTraceFlags() & ~kTraceActions); break;
    default: return ReportInvalidArgument();
  }
  Append(L"Trace Cleared");
}

void TConsole::ClearLog() {
  // Through the logger, so that the open log stream goes on at the start of the emptied file.
  Append(TruncateLogFile() ? L"Log Cleared" : L"Failed To Clear Log");
}

void TConsole::PrintLog() {
  // The log is flushed first so the file holds every line written so far before it is read.
  FlushLog();
  const std::string path = GetLogFilePath();
  std::ifstream in;
  // Opened in binary and stripped of a trailing carriage return per line, so files with CRLF
  // endings print without stray characters.
  if (!path.empty()) in.open(path, std::ios::binary);
  if (!in.is_open()) return Append(L"Failed To Open Log");
  Append(L"Log Output:");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Append(FromUtf8(line));
  }
  Append(L"");
  Append(L"End Of Log");
}

// False asks for the running animations, true for the preloaded ones; either list ends with a
// blank line and the memory total.
void TConsole::PrintAnimations() {
  std::list<std::wstring> lines;
  TGAnimation::PrintRunningAnimations(lines, false);
  m_output.insert(m_output.end(), lines.begin(), lines.end());
  Append(L"");
  PrintAnimationMemory();
}

void TConsole::PrintPreloadedAnimations() {
  std::list<std::wstring> lines;
  TGAnimation::PrintRunningAnimations(lines, true);
  m_output.insert(m_output.end(), lines.begin(), lines.end());
  Append(L"");
  PrintAnimationMemory();
}

// The actions arrive as a list and are appended to the output through a vector copy.
void TConsole::PrintActions() {
  std::list<std::wstring> lines;
  TGAction::PrintRunningActions(lines);
  const std::vector<std::wstring> v = ToVector(lines);
  m_output.insert(m_output.end(), v.begin(), v.end());
}

// Without a graphics interface these two commands print nothing.
void TConsole::PrintCache() {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->GetSpriteCacheInfo(m_output);
}

void TConsole::PrintTextures() {
  if (TGraphicsInterface* g = GetGraphicsInterface()) g->GetTextureInfo(m_output);
}

void TConsole::ShowCharacter() {
  const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  // Shows a character by switching to the scene its CharacterScene link names, without moving the
  // player.
  if (TGameControl* game = GetGameControl()) game->ChangeScene(character.GetLink(TGameXML::CharacterScene));
}

void TConsole::ShowCharacterAnimation() {
  const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
  if (character.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  // The animation is looked up among the named character's own animations by its name.
  const TKesObjRef animation = TGAnimation::FindCharacterAnimation(character, ToUtf8(m_arguments[1]));
  if (animation.IsInvalid()) return ReportObjectNotFound(m_arguments[1]);
  // Started as an action part or a script starts it: by its owner, marked as the user's.
  StartAnimationByUser(animation, false);
}

void TConsole::ShowObjectAnimation() {
  // The first argument names an object in the current scene and the second its animation; a
  // failure is always reported under the animation's name.
  const TKesObjRef animation =
      TGAnimation::FindObjectAnimation(CurrentScene(), ToUtf8(m_arguments[0]), ToUtf8(m_arguments[1]));
  if (animation.IsInvalid()) return ReportObjectNotFound(m_arguments[1]);
  StartAnimationByUser(animation, false);
}

void TConsole::ShowScene() {
  const TKesObjRef scene = FindByName(m_arguments[0], eScenes);
  if (scene.IsInvalid()) return ReportObjectNotFound(m_arguments[0]);
  if (TGameControl* game = GetGameControl()) game->ChangeScene(scene);
}

void TConsole::ExecuteScript() {
  // With no Lua state the command fails at once, with the reason appended after the colon.
  lua_State* L = LuaGetState();
  if (!L) {
    Append(L"Script Execution Failed:no script engine is running");
    return;
  }
  // The script text is the fourth argument slot, converted to UTF-8 for Lua.
  const std::string chunk = ToUtf8(m_arguments[3]);
  // The stack top is saved so that the chunk's results or its error message are popped afterwards
  // and never pile up on the shared Lua stack.
  const int top = lua_gettop(L);
  // A load error stops before the call; either failure leaves a message on top of the stack, and a
  // non-string value there reads as null, so an empty reason is printed instead.
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    Append(L"Script Execution Failed:" + FromUtf8(message ? message : ""));
  } else {
    Append(L"Success Executing Script");
  }
  lua_settop(L, top);
}

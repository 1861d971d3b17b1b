// The version upgrade of a game project: the order of the steps, the entry point and the steps
// for the data versions up to 110 (renumbered action-part commands, new visibility and font
// fields, line breaks in texts, cursor hot spots, dialog-part actions, pause units).
#include "kstables/ProjectUpgrade.h"

#include <climits>
#include <cmath>

#include "baselib/Log.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "kstables/ActionCommands.h"
#include "kstables/SchemaHelpers.h"

namespace {

using G = TGameXML;

// The oldest data version the upgrade can read.
constexpr int kOldestVersion = 99;

// Upgrades a game project read from an older data version. UpdateVersion rejects versions below
// 99, logs when the version is older than kGameDataVersion, then builds a TProjectUpgrade and
// calls Run. Run walks kSteps in table order and calls each step whose [from, bound) range
// contains the version, then Repairs, then FinalPasses unless skipChecks is set. Steps run
// cumulatively, so each one sees data that earlier steps already rewrote: an old action-part
// command 1 becomes 139 with ActionPartInt 1 in Step101, and Step109 then flips that to 0. Most
// writes are silent, and objects are visited through ForEach, TObjectRefList and SetLinkTo.
struct TUpgradeStep {
  int from;   // the step runs for versions from <= v < bound (from -1: no lower limit)
  // Exclusive upper limit: a file of version v runs the step only when v < bound.
  int bound;
  // Member pointer, invoked on the running upgrade as (this->*run)().
  void (TProjectUpgrade::*run)();
};

// Every step in the order in which they run.
const TUpgradeStep kSteps[] = {
    {-1, 100, &TProjectUpgrade::Step100},
    {-1, 101, &TProjectUpgrade::Step101},
    {-1, 102, &TProjectUpgrade::Step102},
    {-1, 103, &TProjectUpgrade::Step103},
    {-1, 104, &TProjectUpgrade::Step104},
    {-1, 105, &TProjectUpgrade::Step105},
    {-1, 106, &TProjectUpgrade::Step106},
    {-1, 107, &TProjectUpgrade::Step107},
    {-1, 108, &TProjectUpgrade::Step108},
    {-1, 109, &TProjectUpgrade::Step109},
    {-1, 110, &TProjectUpgrade::Step110},
    {-1, 111, &TProjectUpgrade::Step111},
    {-1, 112, &TProjectUpgrade::Step112},
    {-1, 113, &TProjectUpgrade::Step113},
    {-1, 114, &TProjectUpgrade::Step114},
    {-1, 115, &TProjectUpgrade::Step115},
    {-1, 118, &TProjectUpgrade::Step118},
    {-1, 119, &TProjectUpgrade::Step119},
    {-1, 121, &TProjectUpgrade::Step121},
    {-1, 122, &TProjectUpgrade::Step122},
    {-1, 123, &TProjectUpgrade::Step123},
    {-1, 124, &TProjectUpgrade::Step124},
    {-1, 127, &TProjectUpgrade::Step127},
    {-1, 129, &TProjectUpgrade::Step129},
    {-1, 131, &TProjectUpgrade::Step131},
    {-1, 134, &TProjectUpgrade::Step134},
    {-1, 135, &TProjectUpgrade::Step135},
    {-1, 137, &TProjectUpgrade::Step137},
    {-1, 140, &TProjectUpgrade::Step140},
    {-1, 142, &TProjectUpgrade::Step142},
    {-1, 144, &TProjectUpgrade::Step144},
    {-1, 147, &TProjectUpgrade::Step147},
    {-1, 149, &TProjectUpgrade::Step149},
    {-1, 152, &TProjectUpgrade::Step152},
    {151, 154, &TProjectUpgrade::StepPreallocatedTextures},
    {-1, 159, &TProjectUpgrade::Step159},
    {-1, 160, &TProjectUpgrade::Step160},
    {-1, 163, &TProjectUpgrade::Step163},
    {-1, 164, &TProjectUpgrade::Step164},
    {-1, 165, &TProjectUpgrade::Step165},
    {-1, 167, &TProjectUpgrade::Step167},
    {-1, 168, &TProjectUpgrade::Step168},
    {-1, 171, &TProjectUpgrade::Step171},
    {-1, 173, &TProjectUpgrade::Step173},
};

// The text with trailing blanks and line feeds cut, but never its first character.
std::wstring TrimTrailingBlanks(const std::wstring& text) {
  // end never drops below 1, so the first character survives. For example L"  " becomes L" " and
  // L"ab \n" becomes L"ab".
  size_t end = text.size();
  while (end > 1 && (text[end - 1] == L' ' || text[end - 1] == L'\n')) --end;
  return text.substr(0, end);
}

}  // namespace

// ---- helpers ----

void TObjectRefList::FromTable(const TKestrune& database, TTableId table, bool sortedByOrder) {
  // Releases the references held from any earlier fill before GetTableObjects refills the vector.
  // Without this, refilling the same list would keep the old references.
  ReleaseObjectVector(m_list);
  database.GetTableObjects(table, m_list, sortedByOrder);
}

// Passes 1 for sorting by order and 0 otherwise, and releases earlier references first, as
// FromTable does.
void TObjectRefList::FromLinks(const TKesObjRef& holder, TFieldId field, bool sortedByOrder) {
  ReleaseObjectVector(m_list);
  holder.GetLinks(field, sortedByOrder ? 1 : 0, m_list);
}

// The any-object is stored as a LinkAny link. Any other handle is passed to AddLink. Both go
// without notification.
void SetLinkTo(TKesObjRef& holder, TFieldId field, const TKesObjRef& target) {
  if (target.IsAnyObject())
    holder.SetLinkAny(field, TLinkNotify::kQuiet);
  else
    holder.AddLink(field, target, TLinkNotify::kQuiet);
}

// The range checks come before the cast, because casting an out-of-range float to int is undefined
// behaviour. 2147483648.0f is 2^31, so 3e9f gives INT_MAX, -3e9f gives INT_MIN and -2.7f gives -2.
int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);  // truncates toward zero
}

// ---- entry point ----

bool TKestruneGame::UpdateVersion(int version, bool skipChecks) {
  // Versions below 99 are refused before anything in the database is touched.
  if (version < kOldestVersion) {
    KES_LOG_ERROR(
        "only games in Version >= 99 are supported... (please convert your game to a newer project version first)");
    return false;
  }
  // A file at or above kGameDataVersion is not logged, but still goes through Run, so Repairs and
  // the final passes still apply to it.
  if (version < kGameDataVersion)
    KES_LOG_INFO("Upgrading the project from data version %d to %d", version, kGameDataVersion);
  TProjectUpgrade upgrade(*this, version);
  return upgrade.Run(skipChecks);
}

TProjectUpgrade::TProjectUpgrade(TKestruneGame& database, int version)
    : m_database(database), m_version(version), m_game(database.GetGameObject()) {}

// m_version stays fixed for the whole run. For example, version 152 runs StepPreallocatedTextures
// (151 ≤ 152 < 154) and every step from Step159 on. Version 150 skips it, because 150 < 151, but
// still runs Step152.
bool TProjectUpgrade::Run(bool skipChecks) {
  for (const TUpgradeStep& step : kSteps)
    if (m_version >= step.from && m_version < step.bound) (this->*step.run)();
  Repairs();
  // With skipChecks set, the result is true once the steps and repairs are done.
  if (skipChecks) return true;
  return FinalPasses();
}

// ---- steps up to version 110 ----

void TProjectUpgrade::Step100() {
  ForEach(eCharacters, [](TKesObjRef& c) {
    c.SetInt(G::CharacterVisibility, 100, TWriteMode::kSilent);
    c.SetInt(G::CharacterDestVisibility, 100, TWriteMode::kSilent);
  });
  ForEach(eObjects, [](TKesObjRef& o) {
    o.SetInt(G::ObjectVisibility, 100, TWriteMode::kSilent);
    o.SetInt(G::ObjectDestVisibility, 100, TWriteMode::kSilent);
  });
  ForEach(eScenes, [](TKesObjRef& s) { s.SetInt(G::SceneBrightness, 100, TWriteMode::kSilent); });
  ForEach(eButtons, [](TKesObjRef& b) {
    // Order matters here. ButtonCommandType takes the old ButtonType before ButtonType is
    // overwritten with ButtonAction.
    b.SetInt(G::ButtonCommandType, b.GetInt(G::ButtonType), TWriteMode::kSilent);
    b.SetInt(G::ButtonType, b.GetInt(G::ButtonAction), TWriteMode::kSilent);
    b.SetBool(G::ButtonUseOnCurrentCharacter, b.GetBool(G::ButtonUseOnOwnCharacter), TWriteMode::kSilent);
  });
  ForEach(eDialogParts, [](TKesObjRef& d) {
    // The stored flag is inverted: an old condition value of true becomes negate false.
    d.SetBool(G::DialogPartConditionNegate, !d.GetBool(G::DialogPartConditionValue), TWriteMode::kSilent);
  });
  ForEach(eActionParts, [](TKesObjRef& p) {
    switch (p.GetInt(G::ActionPartCommand)) {
      case 11:
        p.SetInt(G::ActionPartCommand, 59, TWriteMode::kSilent);
        break;
      case 31:
      case 50:
      case 81:
      case 97:
      case 119: {
        // Both links are read before either is written, so the swap does not read a field it has
        // already changed.
        const TKesObjRef a = p.GetLink(G::ActionPartLink);
        const TKesObjRef b = p.GetLink(G::ActionPartAltLink);
        SetLinkTo(p, G::ActionPartLink, b);
        SetLinkTo(p, G::ActionPartAltLink, a);
        break;
      }
      case 80:
        // For command 80, the alternate link moves into the main link and the alternate field is
        // then cleared.
        SetLinkTo(p, G::ActionPartLink, p.GetLink(G::ActionPartAltLink));
        p.ClearLink(G::ActionPartAltLink, TLinkNotify::kQuiet);
        break;
      default:
        break;
    }
  });
  // The space width becomes the width of the letter rectangle at the index of 'a' in the alphabet,
  // or index 0 when there is no 'a'. It is 10 when that index has no rectangle. For example,
  // alphabet L"xyzab" with five letters takes letters[3].width.
  ForEach(eFonts, [](TKesObjRef& f) {
    const std::wstring alphabet = f.GetString(G::FontAlphabet);
    size_t i = alphabet.find(L'a');
    if (i == std::wstring::npos) i = 0;
    TRectVector letters;
    f.GetRectList(G::FontLetters, letters);
    f.SetInt(G::FontSpaceWidth, i < letters.size() ? letters[i].width : 10, TWriteMode::kSilent);
  });
  m_game.SetInt(G::GameSceneComposedFiles, 0, TWriteMode::kSilent);
  m_game.SetInt(G::GameCharacterComposedFiles, 0, TWriteMode::kSilent);
  m_game.SetInt(G::GameMovieComposedFiles, 0, TWriteMode::kSilent);
  m_game.SetBool(G::GameKeepCharacterSpritesDuringMenus, true, TWriteMode::kSilent);
  ForEach(eInterfaces, [](TKesObjRef& i) { i.SetBool(G::InterfaceVisible, true, TWriteMode::kSilent); });
  m_game.SetBool(G::GameAutoHideInterfacesInMenu, true, TWriteMode::kSilent);
  // For files below 100, Step101 runs right after this step and sets the same flag back to 0.
  m_game.SetInt(G::GameDisableInteractionDuringAnim, 1, TWriteMode::kNotifyOnChange);

  // Rewrites <br> to <br/> in the about text, as is done for every language text below.
  m_game.SetString(G::GameAbout, ReplaceAllOccurrences(m_game.GetString(G::GameAbout), L"<br>", L"<br/>"),
                   TWriteMode::kNotifyOnChange);
  ForEach(eTextLanguages, [](TKesObjRef& t) {
    std::wstring text = t.GetString(G::TextLanguageText);
    if (!text.empty()) {
      text = ReplaceAllOccurrences(text, L"<br>", L"<br/>");
      // Trimming only happens when the text is longer than one character and ends in a blank or
      // line feed. For example, L"Hi<br> \n" becomes L"Hi<br/>". The text is written back even
      // when it is empty.
      if (text.size() > 1 && (text.back() == L' ' || text.back() == L'\n')) text = TrimTrailingBlanks(text);
    }
    t.SetString(G::TextLanguageText, text, TWriteMode::kNotifyOnChange);
  });
  // The cursor's hot spot becomes the centre of both of its animations, and their loop count is
  // set to 0. Missing links and any-object links are skipped.
  ForEach(eCursors, [](TKesObjRef& c) {
    const TPoint hotspot = c.GetPoint(G::CursorHotspot);
    for (TFieldId field : {G::CursorActiveAnimation, G::CursorInactiveAnimation}) {
      TKesObjRef animation = c.GetLink(field);
      if (!animation.GetObject() || animation.IsAnyObject()) continue;
      animation.SetPoint(G::AnimationCenter, hotspot, TWriteMode::kNotifyOnChange);
      animation.SetInt(G::AnimationNumberOfLoops, 0, TWriteMode::kNotifyOnChange);
    }
  });
}

void TProjectUpgrade::Step101() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    const int command = p.GetInt(G::ActionPartCommand);
    // Commands 1 and 2 become 139, and commands 3 and 4 become 140, with ActionPartInt carrying
    // the old choice as 1 or 0.
    if (command == 1 || command == 2) {
      p.SetInt(G::ActionPartCommand, 139, TWriteMode::kSilent);
      p.SetInt(G::ActionPartInt, command == 1 ? 1 : 0, TWriteMode::kSilent);
    } else if (command == 3 || command == 4) {
      p.SetInt(G::ActionPartCommand, 140, TWriteMode::kSilent);
      p.SetInt(G::ActionPartInt, command == 3 ? 1 : 0, TWriteMode::kSilent);
    }
  });
  m_game.SetInt(G::GameDisableInteractionDuringAnim, 0, TWriteMode::kSilent);
  // Only the value 3 is remapped (to 4). Other values stay as they were.
  if (m_game.GetInt(G::GameLeftMouseHolding) == 3) m_game.SetInt(G::GameLeftMouseHolding, 4, TWriteMode::kSilent);
}

void TProjectUpgrade::Step102() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    switch (p.GetInt(G::ActionPartCommand)) {
      // The fallthrough gives a renamed 97 the same ActionPartInt reset as a native 31. Likewise,
      // 96 turns into 47 and gets AltInt2 set to 0.
      case 97:
        p.SetInt(G::ActionPartCommand, 31, TWriteMode::kSilent);
        [[fallthrough]];
      case 31:
        p.SetInt(G::ActionPartInt, 0, TWriteMode::kSilent);
        break;
      case 96:
        p.SetInt(G::ActionPartCommand, 47, TWriteMode::kSilent);
        [[fallthrough]];
      case 47:
        p.SetInt(G::ActionPartAltInt2, 0, TWriteMode::kSilent);
        break;
      default:
        break;
    }
  });
}

void TProjectUpgrade::Step103() {
  ForEach(eObjects, [](TKesObjRef& o) {
    // Only objects flagged as items have their actions' execution types remapped.
    if (!o.GetBool(G::ObjectIsItem)) return;
    TObjectRefList actions;
    actions.FromLinks(o, G::ObjectActions);
    for (TKestruneObject* object : actions) {
      TKesObjRef action(object);
      const int type = action.GetInt(G::ActionExecutionType);
      if (type == TExecutionType::ActionCommand)
        action.SetInt(G::ActionExecutionType, TExecutionType::ActionCommandIm, TWriteMode::kSilent);
      else if (type == TExecutionType::FixtureDropped)
        action.SetInt(G::ActionExecutionType, TExecutionType::FixtureDroppedIm, TWriteMode::kSilent);
    }
  });
}

void TProjectUpgrade::Step104() {
  ForEach(eDialogParts, [](TKesObjRef& part) {
    TKesObjRef action = part.GetLink(G::DialogPartAction);
    if (!action.GetObject() || action.IsAnyObject()) return;
    action.SetName(part.GetName());
    action.SetInt(G::ActionExecutionType, TExecutionType::CalledByOtherAction, TWriteMode::kSilent);
    // An action that the dialog part owns moves with its ownership into the new field; clearing
    // the old field must not delete the action that the part has just been given.
    TDataGroup* group = part.GetObject()->GetDataGroup();
    TLink& stored = GetRefLink(group->GetValue(G::DialogPartAction, t_link));
    // The target check makes sure that only an owning link to this very action is moved. Any other
    // case gets a plain link in the new field.
    if (stored.IsParentLink() && stored.GetTarget() == action.GetId()) {
      stored.SetParentLink(false);
      action.GetObject()->SetParent(part.GetObject(), G::DialogPartLinkedAction);
    } else {
      part.AddLink(G::DialogPartLinkedAction, action, TLinkNotify::kQuiet);
    }
    part.ClearLink(G::DialogPartAction, TLinkNotify::kQuiet);
  });
}

void TProjectUpgrade::Step105() {
  struct TRow {
    int oldCommand;
    int newCommand;
    TFieldId field;  // -1: no parameter
    int value;
  };
  // The first row whose old command matches wins, then the loop stops. For example, 43 becomes 142
  // with ActionPartInt 1, and 104 becomes 30 with no parameter written.
  static const TRow kRows[] = {
      {41, 141, G::ActionPartInt, 1},    {42, 141, G::ActionPartInt, 0},   {43, 142, G::ActionPartInt, 1},
      {44, 142, G::ActionPartInt, 0},    {104, 30, -1, 0},                 {118, 19, G::ActionPartAltInt, 1},
      {119, 31, G::ActionPartInt, 1},    {120, 47, G::ActionPartAltInt2, 1},
  };
  ForEach(eActionParts, [](TKesObjRef& p) {
    const int command = p.GetInt(G::ActionPartCommand);
    for (const TRow& row : kRows) {
      if (row.oldCommand != command) continue;
      p.SetInt(G::ActionPartCommand, row.newCommand, TWriteMode::kSilent);
      if (row.field != -1) p.SetInt(row.field, row.value, TWriteMode::kSilent);
      break;
    }
  });
}

void TProjectUpgrade::Step106() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    const int command = p.GetInt(G::ActionPartCommand);
    // i and a are read before any write, so shift() copies the pre-step values. For example,
    // command 74 with Int 5 and AltInt 7 ends as 147 with Int 0, AltInt 5 and AltInt2 7.
    const int i = p.GetInt(G::ActionPartInt);
    const int a = p.GetInt(G::ActionPartAltInt);
    auto set = [&](int newCommand, int value) {
      p.SetInt(G::ActionPartCommand, newCommand, TWriteMode::kSilent);
      p.SetInt(G::ActionPartInt, value, TWriteMode::kSilent);
    };
    auto shift = [&]() {
      p.SetInt(G::ActionPartAltInt, i, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt2, a, TWriteMode::kSilent);
    };
    switch (command) {
      case 15: set(148, 0); break;
      case 93: set(148, 1); break;
      case 17:
      case 18:
        set(150, command == 17 ? 0 : 1);
        p.SetInt(G::ActionPartAltInt, i, TWriteMode::kSilent);
        break;
      case 19:
        set(19, 0);
        shift();
        break;
      case 20:
      case 21:
        set(19, 1);
        p.SetInt(G::ActionPartAltInt, 0, TWriteMode::kSilent);
        p.SetInt(G::ActionPartAltInt2, 0, TWriteMode::kSilent);
        break;
      case 23: set(23, 0); break;
      case 35:
      case 36:
        set(146, command == 36 ? 0 : 1);
        p.SetInt(G::ActionPartAltInt, i, TWriteMode::kSilent);
        break;
      case 62:
      case 63: set(151, command == 62 ? 0 : 1); break;
      case 64:
      case 65:
        set(145, command == 65 ? 0 : 1);
        shift();
        break;
      case 67:
      case 68: set(144, command == 67 ? 0 : 1); break;
      case 71: p.SetInt(G::ActionPartAltInt2, 0, TWriteMode::kSilent); break;
      case 74:
      case 75:
      case 76:
        set(147, command - 74);
        shift();
        break;
      case 101: set(23, 1); break;
      case 102:
        p.SetInt(G::ActionPartCommand, 71, TWriteMode::kSilent);
        p.SetInt(G::ActionPartAltInt2, 1, TWriteMode::kSilent);
        break;
      case 108:
      case 109:
        set(143, command == 108 ? 0 : 1);
        shift();
        break;
      case 128:
      case 129: set(149, command == 128 ? 0 : 1); break;
      case 141:
      // 141 and 142 usually come from Step105. Int 0 becomes 1 and any other value becomes 0, so
      // an old command 41 (141, Int 1) ends with Int 0.
      case 142: p.SetInt(G::ActionPartInt, i == 0 ? 1 : 0, TWriteMode::kSilent); break;
      default: break;
    }
  });
}

void TProjectUpgrade::Step107() {
  // The game's action-text font is taken from the first interface, by order, of the first
  // character. The step is skipped when there is no real first character or it has no interfaces.
  TKesObjRef first = m_game.GetLink(G::GameFirstCharacter);
  if (first.GetObject() && !first.IsAnyObject()) {
    TObjectRefList interfaces;
    interfaces.FromLinks(first, G::CharacterInterfaces, true);
    if (!interfaces.empty())
      SetLinkTo(m_game, G::GameActionTextFont, TKesObjRef(interfaces[0]).GetLink(G::InterfaceActionTextFont));
  }
  ForEach(eActionParts, [](TKesObjRef& p) {
    const int command = p.GetInt(G::ActionPartCommand);
    if (command != 56 && command != 112) return;
    const int i = p.GetInt(G::ActionPartInt);
    const int a = p.GetInt(G::ActionPartAltInt);
    const int b = p.GetInt(G::ActionPartAltInt2);
    if (command == 56) {
      p.SetInt(G::ActionPartInt, a, TWriteMode::kSilent);
      // For command 56, 0 and 1 swap and other values stay: i=0 gives 1, i=1 gives 0, i=2 gives 2.
      // For command 112, the three ints rotate so that Int takes AltInt2, AltInt takes Int and
      // AltInt2 takes AltInt.
      p.SetInt(G::ActionPartAltInt, i == 0 ? 1 : (i == 1 ? 0 : i), TWriteMode::kSilent);
    } else {
      p.SetInt(G::ActionPartInt, b, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt, i, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt2, a, TWriteMode::kSilent);
    }
  });
  ForEach(eCursors, [](TKesObjRef& c) {
    for (TFieldId field : {G::CursorActiveAnimation, G::CursorInactiveAnimation})
      c.GetLink(field).SetBool(G::AnimationUseIndividualPause, true, TWriteMode::kSilent);
  });
}

void TProjectUpgrade::Step108() {
  // The dialog parts are renamed first. The dialog loop below then copies these new names to the
  // dialogs that the parts own.
  ForEach(eDialogParts, [](TKesObjRef& part) { part.SetName(TUtf8String(GetDialogPartCaption(part))); });
  ForEach(eDialogs, [](TKesObjRef& dialog) {
    const TKesObjRef owner = dialog.GetParent();
    if (owner.GetObject() && !owner.IsInvalid() && owner.GetId().GetTable() == eDialogParts)
      dialog.SetName(owner.GetName());
  });
}

void TProjectUpgrade::Step109() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    // Commands 24, 59, 72 and 77 swap Int and AltInt. Commands 139 and 140 flip Int between 0 and
    // 1, so Step101's value for an old command 1 ends as 0.
    switch (p.GetInt(G::ActionPartCommand)) {
      case 24:
      case 59:
      case 72:
      case 77: {
        const int i = p.GetInt(G::ActionPartInt);
        const int a = p.GetInt(G::ActionPartAltInt);
        p.SetInt(G::ActionPartInt, a, TWriteMode::kSilent);
        p.SetInt(G::ActionPartAltInt, i, TWriteMode::kSilent);
        break;
      }
      case 139:
      case 140:
        p.SetInt(G::ActionPartInt, p.GetInt(G::ActionPartInt) == 0 ? 1 : 0, TWriteMode::kSilent);
        break;
      default:
        break;
    }
  });
}

void TProjectUpgrade::Step110() {
  ForEach(eActionParts, [](TKesObjRef& p) {
    // Command 30 also covers parts that Step105 renamed from 104. A part with a link only gets
    // AltInt 0.
    if (p.GetInt(G::ActionPartCommand) != 30) return;
    if (p.GetLink(G::ActionPartLink).GetObject()) {
      p.SetInt(G::ActionPartAltInt, 0, TWriteMode::kSilent);
      return;
    }
    // Int is divided by 60000 or 1000, whichever divides it exactly first, and AltInt records the
    // choice as 2, 1 or 0. For example, 120000 gives 2/2, 5000 gives 5/1, 1500 stays with 0, and 0
    // gives 0/2.
    const int ms = p.GetInt(G::ActionPartInt);
    if (ms % 60000 == 0) {
      p.SetInt(G::ActionPartInt, ms / 60000, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt, 2, TWriteMode::kSilent);
    } else if (ms % 1000 == 0) {
      p.SetInt(G::ActionPartInt, ms / 1000, TWriteMode::kSilent);
      p.SetInt(G::ActionPartAltInt, 1, TWriteMode::kSilent);
    } else {
      p.SetInt(G::ActionPartAltInt, 0, TWriteMode::kSilent);
    }
  });
}

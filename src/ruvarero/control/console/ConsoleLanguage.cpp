// The console's command language: a line is split into a verb, an object keyword and arguments,
// which land in the console's parse slots; the help text and the colour words.
#include <cwctype>

#include "ruvarero/control/console/Console.h"

namespace {

// True only when both strings end together after every character matched ignoring case; a strict
// prefix on either side fails.
bool EqualsIgnoreCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

// Uses iswspace, so tabs are trimmed too, whereas TakeWord splits only at a plain blank.
void TrimLeft(std::wstring& s) {
  size_t i = 0;
  while (i < s.size() && std::iswspace(s[i])) ++i;
  s.erase(0, i);
}

struct TKeyword {
  const wchar_t* word;
  int code;
};

// The code of the first keyword equal to the word; fallback when none is.
template <size_t N>
int Match(const std::wstring& word, const TKeyword (&keywords)[N], int fallback = -1) {
  // Whole-word comparison keeps CHARACTERTOSCENE and CHARACTERTOSCENEOBJECT apart whatever their
  // table order.
  for (const TKeyword& k : keywords)
    if (EqualsIgnoreCase(word, k.word)) return k.code;
  return fallback;
}

}  // namespace

// Cuts the text up to the first blank off m_line and trims the rest, so the next word starts at
// m_line[0]. An empty line gives an empty word, which matches no keyword and so yields -1.
std::wstring TConsole::TakeWord() {
  const size_t blank = m_line.find(L' ');
  std::wstring word;
  if (blank == std::wstring::npos) {
    word = m_line;
    m_line.clear();
  } else {
    word = m_line.substr(0, blank);
    m_line.erase(0, blank);
    TrimLeft(m_line);
  }
  return word;
}

// Consumes m_line word by word into the parse slots, then restores it, so callers see the line
// unchanged. An unmatched verb gives -1; verbs without an object keyword leave m_object at 0.
void TConsole::ParseVerb() {
  const std::wstring saved = m_line;
  // Every parse describes the line it read: slots of an earlier, longer line do not linger.
  m_verb = m_object = m_switch = m_traceTarget = 0;
  for (auto& a : m_arguments) a.clear();
  m_surplus = false;
  TrimLeft(m_line);
  static const TKeyword kVerbs[] = {{L"CHANGE", 1}, {L"SET", 2}, {L"PRINT", 3}, {L"SHOW", 4}, {L"CLEAR", 5},
                                    {L"ADD", 6},    {L"REMOVE", 7}, {L"EXEC", 8}, {L"HELP", 9}};
  m_verb = Match(TakeWord(), kVerbs);
  switch (m_verb) {
    case 1: ParseChange(); break;
    case 2: ParseSet(); break;
    case 3: ParsePrint(); break;
    case 4: ParseShow(); break;
    case 5: ParseClear(); break;
    case 6: ParseAdd(); break;
    case 7: ParseRemove(); break;
    case 8:
      // EXEC keeps the rest of the line verbatim, blanks included, in slot 3.
      m_arguments[3] = m_line;
      m_line.clear();
      break;
    default: break;
  }
  // Text no step consumed sets m_surplus, e.g. a second name after CHANGE CHARACTER.
  if (!m_line.empty()) m_surplus = true;
  m_line = saved;
}

void TConsole::ParseChange() {
  static const TKeyword k[] = {{L"CHARACTER", 13}, {L"SCENE", 12}};
  m_object = Match(TakeWord(), k);
  if (m_object == 13) ParseQuotedName(0);
  // CHANGE SCENE takes the scene in slot 0 and an optional object in slot 1, which completion kind
  // 8 relies on.
  if (m_object == 12) {
    ParseQuotedName(0);
    ParseQuotedName(1);
  }
}

void TConsole::ParseSet() {
  static const TKeyword k[] = {{L"CONDITION", 5},
                               {L"VALUE", 7},
                               {L"CHARACTERTOOBJECT", 14},
                               {L"CHARACTERTOSCENE", 15},
                               {L"OUTFIT", 20},
                               {L"CHARACTERTOSCENEOBJECT", 16},
                               {L"TRACE", 23},
                               {L"CONSOLEALPHA", 24},
                               {L"CONSOLEFONT", 25},
                               {L"CONSOLEBGCOLOR", 26},
                               {L"CONSOLEBGALPHA", 27},
                               {L"CONSOLECOMMANDBGCOLOR", 28},
                               {L"CONSOLECOMMANDBGALPHA", 29},
                               {L"CONSOLETEXTWRAP", 30}};
  m_object = Match(TakeWord(), k);
  // Names go to slots 0 to 2 in command order; ON/OFF and TRUE/FALSE share m_switch; numbers and
  // colour words stay unchecked text in slot 3.
  switch (m_object) {
    case 5:
      ParseQuotedName(0);
      ParseTrueFalse();
      break;
    case 7:
      ParseQuotedName(0);
      ParseValueWord();
      break;
    case 14:
    case 15:
    case 20:
      ParseQuotedName(0);
      ParseQuotedName(1);
      break;
    case 16:
      ParseQuotedName(0);
      ParseQuotedName(1);
      ParseQuotedName(2);
      break;
    case 23:
      ParseTraceTarget();
      ParseOnOff();
      break;
    case 24: case 25: case 26: case 27: case 28: case 29:
      ParseValueWord();
      break;
    case 30:
      ParseOnOff();
      break;
    default:
      break;
  }
}

void TConsole::ParsePrint() {
  static const TKeyword k[] = {{L"ANIMATIONS", 1}, {L"PRELOADEDANIMATIONS", 3}, {L"ACTIONS", 4}, {L"CACHE", 21},
                               {L"LOG", 22},       {L"TEXTURES", 31},           {L"SOUNDS", 33},  {L"CONDITIONS", 6},
                               {L"VALUES", 8},     {L"SCENES", 9},              {L"CHARACTERS", 10}};
  m_object = Match(TakeWord(), k);
}

void TConsole::ParseShow() {
  static const TKeyword k[] = {{L"OBJECTANIMATION", 11}, {L"CHARACTERANIMATION", 2}, {L"SCENE", 12},
                               {L"CHARACTER", 13},       {L"TEXTURES", 31},          {L"ANIMATIONDETAILS", 32}};
  m_object = Match(TakeWord(), k);
  switch (m_object) {
    case 11:
    case 2:
      ParseQuotedName(0);
      ParseQuotedName(1);
      break;
    case 12:
    case 13:
      ParseQuotedName(0);
      break;
    case 31:
    case 32:
      ParseOnOff();
      break;
    default:
      break;
  }
}

void TConsole::ParseClear() {
  static const TKeyword k[] = {{L"LOG", 22}, {L"TRACE", 23}};
  m_object = Match(TakeWord(), k);
  // The target is optional; without one the empty word gives m_traceTarget -1.
  if (m_object == 23) ParseTraceTarget();
}

void TConsole::ParseAdd() {
  static const TKeyword k[] = {{L"ITEM", 17}};
  m_object = Match(TakeWord(), k);
  if (m_object == 17) ParseQuotedName(0);
}

void TConsole::ParseRemove() {
  static const TKeyword k[] = {{L"ITEM", 17}, {L"ACTION", 18}, {L"ANIMATION", 19}};
  m_object = Match(TakeWord(), k);
  // Every recognised REMOVE object takes one name; an unknown keyword leaves slot 0 empty.
  if (m_object != -1) ParseQuotedName(0);
}

// A name starting with a quote ends at the first quote followed by a blank, else at a final quote,
// else at the line end; an unquoted name ends at the first blank. Example: "Hall of Mirrors" Door
// stores Hall of Mirrors and leaves Door in m_line. An empty line leaves the slot as ParseVerb
// cleared it.
void TConsole::ParseQuotedName(int slot) {
  if (m_line.empty()) return;
  size_t end = std::wstring::npos;
  size_t rest = 0;
  if (m_line[0] == L'"') {
    m_line.erase(0, 1);
    const size_t pair = m_line.find(L"\" ");
    if (pair != std::wstring::npos) {
      end = pair;
    } else if (!m_line.empty() && m_line.back() == L'"') {
      end = m_line.size() - 1;
    }
    rest = end == std::wstring::npos ? 0 : end + 1;  // past the closing quote
  } else {
    end = m_line.find(L' ');
    rest = end;
  }
  if (end == std::wstring::npos) {
    m_arguments[slot] = m_line;
    m_line.clear();
    return;
  }
  m_arguments[slot] = m_line.substr(0, end);
  // For an unquoted name rest equals end, so the blank stays and TrimLeft removes it.
  m_line.erase(0, rest);
  TrimLeft(m_line);
}

void TConsole::ParseValueWord() { m_arguments[3] = TakeWord(); }

// ON 3 and OFF 4 differ from TRUE 1 and FALSE 2 because both pairs land in m_switch; a missing or
// unknown word gives -1.
void TConsole::ParseOnOff() {
  static const TKeyword k[] = {{L"ON", 3}, {L"OFF", 4}};
  m_switch = Match(TakeWord(), k);
}

void TConsole::ParseTrueFalse() {
  static const TKeyword k[] = {{L"TRUE", 1}, {L"FALSE", 2}};
  m_switch = Match(TakeWord(), k);
}

void TConsole::ParseTraceTarget() {
  static const TKeyword k[] = {{L"ALL", 1}, {L"PICTURE", 2}, {L"ANIMATION", 3}, {L"ACTION", 4}};
  m_traceTarget = Match(TakeWord(), k);
}

// Matches ignoring case; an unknown word returns false and leaves colour untouched. The names are
// those completion kind 24 offers.
bool TConsole::ParseColor(const std::wstring& word, uint32_t& colour) {
  static const struct {
    const wchar_t* name;
    uint32_t colour;
  } kColours[] = {{L"BLACK", 0x000000},    {L"BLUE", 0xFF0000},      {L"CYAN", 0xFFFF00},    {L"GRAY", 0xC0C0C0},
                  {L"GREEN", 0x00FF00},    {L"DARKBLUE", 0x800000},  {L"DARKGREEN", 0x008000},
                  {L"DARKRED", 0x000080},  {L"PURPLE", 0x800080},    {L"RED", 0x0000FF},
                  {L"WHITE", 0xFFFFFF},    {L"YELLOW", 0x00FFFF}};
  for (const auto& c : kColours) {
    if (EqualsIgnoreCase(word, c.name)) {
      colour = c.colour;
      return true;
    }
  }
  return false;
}

void TConsole::PrintHelp() {
  // Rows have 15 entries, the size of the SET group; shorter groups are padded with null pointers,
  // which the loop skips, so a longer group needs a larger row. Each group ends with a blank line.
  static const wchar_t* const kGroups[][15] = {
      {L"ADD ITEM item"},
      {L"CHANGE CHARACTER character", L"CHANGE SCENE scene [object]"},
      {L"CLEAR LOG", L"CLEAR TRACE [ANIMATION|ACTION]"},
      {L"EXEC <Scripting-Command>"},
      {L"PRINT ACTIONS", L"PRINT ANIMATIONS", L"PRINT CACHE", L"PRINT CHARACTERS", L"PRINT CONDITIONS", L"PRINT LOG",
       L"PRINT PRELOADEDANIMATIONS", L"PRINT SCENES", L"PRINT SOUNDS", L"PRINT TEXTURES", L"PRINT VALUES"},
      {L"REMOVE ITEM item", L"REMOVE ACTION [action|actionId]", L"REMOVE ANIMATION [animation|animationId]"},
      {L"SET CONDITION condition [TRUE|FALSE]", L"SET VALUE value number", L"SET CURRENTCHARACTER character",
       L"SET CHARACTERTOOBJECT character object", L"SET CHARACTERTOSCENE character scene",
       L"SET CHARACTERTOSCENEOBJECT character scene object", L"SET OUTFIT character outfit",
       L"SET TRACE [ANIMATION|ACTION] [ON|OFF]", L"SET CONSOLEALPHA alpha", L"SET CONSOLEFONT fontnr",
       L"SET CONSOLEBGCOLOR color", L"SET CONSOLEBGALPHA alpha", L"SET CONSOLECOMMANDBGCOLOR color",
       L"SET CONSOLECOMMANDBGALPHA alpha", L"SET CONSOLETEXTWRAP [ON|OFF]"},
      {L"SHOW ANIMATIONDETAILS [ON|OFF]", L"SHOW OBJECTANIMATION object animation",
       L"SHOW CHARACTERANIMATION character animation", L"SHOW SCENE scene", L"SHOW CHARACTER character",
       L"SHOW TEXTURES [ON|OFF]"}};
  for (const auto& group : kGroups) {
    for (const wchar_t* line : group)
      if (line) Append(line);
    Append(L"");
  }
}

// The console's completion list: the token at the caret, the candidate list that each token
// position of a parsed command gets, narrowing by the typed text and accepting a candidate.
#include <algorithm>
#include <cwctype>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/console/Console.h"

namespace {

// Null when no game control exists; TableObjects, FindByName and CurrentScene then fall back to an
// empty list or an empty handle instead of touching the database.
TKestrune* Database() {
  TGameControl* game = GetGameControl();
  return game ? game->GetKestrune() : nullptr;
}

std::vector<TKesObjRef> TableObjects(TTableId table) {
  std::vector<TKesObjRef> out;
  if (TKestrune* db = Database()) {
    TObjectList list;
    db->GetTableObjects(table, list.objects, false);
    out.assign(list.objects.begin(), list.objects.end());
  }
  return out;
}

std::vector<TKesObjRef> Links(const TKesObjRef& object, TFieldId field) {
  TObjectList list;
  object.GetLinks(field, 0, list.objects);
  return std::vector<TKesObjRef>(list.objects.begin(), list.objects.end());
}

TKesObjRef FindByName(const std::wstring& name, TTableId table) {
  TKesObjRef handle;
  if (TKestrune* db = Database()) db->FindObjectByName(name, table, handle);
  return handle;
}

TKesObjRef CurrentScene() {
  TKestrune* db = Database();
  return db ? db->GetGameObject().GetLink(TGameXML::GameCurrentScene) : TKesObjRef();
}

// Names sorted by their UTF-8 bytes (stable), as wide strings.
std::vector<std::wstring> SortedNames(const std::vector<TKesObjRef>& objects) {
  std::vector<std::string> names;
  names.reserve(objects.size());
  for (const TKesObjRef& o : objects) names.emplace_back(o.GetName().View());
  // Byte order puts every uppercase ASCII letter before any lowercase one, e.g. Zone before attic;
  // FilterCompletionList counts only one contiguous run of matches, so it depends on this
  // ordering.
  std::stable_sort(names.begin(), names.end());
  std::vector<std::wstring> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(FromUtf8(n));
  return out;
}

// Compares character by character after towupper; an empty token matches every candidate, and a
// token longer than the candidate never does.
bool StartsWithIgnoreCase(const std::wstring& candidate, const std::wstring& token) {
  if (candidate.size() < token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (std::towupper(candidate[i]) != std::towupper(token[i])) return false;
  return true;
}

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}

}  // namespace

// Locates the token the caret is in or after, scanning only the characters before the caret. index
// counts tokens from 0, start is where the token begins (opening quote included), end is just past
// its delimiter, text is its content without quotes, and inside is false when the caret stands in
// blanks after a token. Example: for SET VALUE "my val" 5 with the caret between m and y, index is
// 2, start 10, end 19 and text is my val.
void TConsole::FindTokenAtCursor(int& index, int& start, int& end, std::wstring& text, bool& inside) const {
  const int length = static_cast<int>(m_line.size());
  const int caret = std::clamp(m_cursor, 0, length);
  index = 0;
  start = 0;
  end = length;
  inside = false;
  bool quoted = false;
  bool first = true;  // no token has begun yet
  int textStart = 0;
  for (int i = 0; i < caret; ++i) {
    const wchar_t c = m_line[i];
    if (first) {
      if (c == L' ') continue;
      first = false;
      inside = true;  // the first token is never quoted; start and text start stay 0
      continue;
    }
    if (inside && !quoted) {
      // A blank ends an unquoted token at once, so right after a typed blank index already names
      // the next token, start is the caret position and inside is false.
      if (c == L' ') {
        inside = false;
        start = textStart = i + 1;
        ++index;
      }
    } else if (inside && quoted) {
      // A quoted token ends only at a closing quote followed by a blank, both before the caret;
      // blanks between the quotes stay part of the name.
      if (c == L'"' && i + 1 < caret && m_line[i + 1] == L' ') {
        inside = false;
        start = i + 2;
        textStart = i + 1;
        ++index;
        ++i;  // the blank after the quote belongs to the ended token
      }
    } else if (c != L' ') {
      inside = true;
      start = textStart = i;
      quoted = c == L'"';
      if (quoted) textStart = i + 1;
    }
  }
  text.clear();
  if (inside) {
    // Searches on from the caret, so text also holds what follows the caret up to the closing
    // quote or next blank; without a delimiter the token runs to the line end.
    const size_t found = m_line.find(quoted ? L'"' : L' ', std::max(caret, textStart));
    if (found == std::wstring::npos) {
      text = m_line.substr(textStart);
    } else {
      // End covers the delimiter and, when quoted, the character after it; the clamp below trims
      // it when the closing quote is the last character.
      end = static_cast<int>(found) + (quoted ? 2 : 1);
      text = m_line.substr(textStart, found - textStart);
    }
  }
  if (end > length) end = length;
}

// Lists, per token position, the completion kind BuildCompletionList should offer; position 0 is
// always kind 0, the verbs. It reads m_verb and m_object, so ParseVerb must run first, and its
// case numbers are ParseVerb's verb and object codes. EXEC, HELP and unmatched verbs get only the
// verb position.
void TConsole::BuildExpectedKinds() {
  // -1 makes kind 8 list the current scene's objects; otherwise it is the argument slot holding
  // the scene name.
  m_sceneArgumentIndex = -1;
  std::vector<int> k{0};
  auto with = [&](std::initializer_list<int> rest) { k.insert(k.end(), rest); };
  switch (m_verb) {
    case 1:  // CHANGE
      // CHANGE SCENE scene object: the scene name sits in argument slot 0, which kind 8 reads.
      if (m_object == 12) {
        with({1, 6, 8});
        m_sceneArgumentIndex = 0;
      } else if (m_object == 13) {
        with({1, 5});
      } else {
        with({1});
      }
      break;
    case 2:  // SET
      switch (m_object) {
        case 5: with({1, 10, 3}); break;
        case 7: with({1, 11, 23}); break;
        case 14: with({1, 5, 7}); break;
        case 15: with({1, 5, 6}); break;
        case 16:
          with({1, 5, 6, 8});
          // SET CHARACTERTOSCENEOBJECT character scene object: the scene is the second name, slot
          // 1.
          m_sceneArgumentIndex = 1;
          break;
        case 20: with({1, 5, 20}); break;
        case 23: with({1, 21, 4}); break;
        case 24: case 27: case 29: with({1, 23}); break;
        case 25: with({1, 25}); break;
        case 26: case 28: with({1, 24}); break;
        case 30: with({1, 4}); break;
        default: with({1}); break;
      }
      break;
    case 3: with({1}); break;
    case 4:  // SHOW
      switch (m_object) {
        case 2: with({1, 5, 13}); break;
        case 11: with({1, 9, 14}); break;
        case 12: with({1, 6}); break;
        case 13: with({1, 5}); break;
        case 31: case 32: with({1, 4}); break;
        default: with({1}); break;
      }
      break;
    case 5:  // CLEAR
      // CLEAR takes its keyword from kind 22 rather than kind 1; CLEAR TRACE adds kind 21 for the
      // target.
      if (m_object == 23) with({22, 21});
      else with({22});
      break;
    case 6: with({1, 16}); break;
    case 7:  // REMOVE
      if (m_object == 17) with({1, 16});
      else if (m_object == 18) with({1, 17});
      else if (m_object == 19) with({1, 18});
      else with({1});
      break;
    default: break;
  }
  m_expectedKinds = k;
}

// Replaces the candidates with the fixed words or database names of one kind and returns their
// count; kinds without a case, 19 among them, give an empty list.
int TConsole::BuildCompletionList(int kind) {
  std::vector<std::wstring> c;
  // Display modes 1 and 2 restrict the verbs to SHOW and drop the SHOW keywords CHARACTER,
  // CHARACTERANIMATION, OBJECTANIMATION and SCENE.
  const bool viewer = m_displayMode == 1 || m_displayMode == 2;
  switch (kind) {
    case 0:
      if (viewer) c = {L"SHOW"};
      else c = {L"ADD", L"CHANGE", L"CLEAR", L"EXEC", L"HELP", L"PRINT", L"REMOVE", L"SET", L"SHOW"};
      break;
    case 1:
      switch (m_verb) {
        case 1: c = {L"CHARACTER", L"SCENE"}; break;
        case 2:
          c = {L"CHARACTERTOOBJECT", L"CHARACTERTOSCENE", L"CHARACTERTOSCENEOBJECT", L"CONDITION", L"CONSOLEALPHA",
               L"CONSOLEBGCOLOR", L"CONSOLEBGALPHA", L"CONSOLECOMMANDBGCOLOR", L"CONSOLECOMMANDBGALPHA",
               L"CONSOLEFONT", L"CONSOLETEXTWRAP", L"OUTFIT", L"TRACE", L"VALUE"};
          break;
        case 3:
          c = {L"ANIMATIONS", L"ACTIONS", L"CACHE", L"CHARACTERS", L"CONDITIONS", L"LOG", L"PRELOADEDANIMATIONS",
               L"SCENES", L"SOUNDS", L"TEXTURES", L"VALUES"};
          break;
        case 4:
          c = {L"ANIMATIONDETAILS"};
          if (!viewer) c.insert(c.end(), {L"CHARACTER", L"CHARACTERANIMATION", L"OBJECTANIMATION", L"SCENE"});
          c.push_back(L"TEXTURES");
          break;
        case 5: c = {L"LOG", L"TRACE"}; break;
        case 6: c = {L"ITEM"}; break;
        case 7: c = {L"ACTION", L"ANIMATION", L"ITEM"}; break;
        default: break;
      }
      break;
    case 2: c = {L"NO", L"YES"}; break;
    case 3: c = {L"FALSE", L"TRUE"}; break;
    case 4: c = {L"OFF", L"ON"}; break;
    case 5: c = SortedNames(TableObjects(eCharacters)); break;
    case 6: c = SortedNames(TableObjects(eScenes)); break;
    case 7: c = SortedNames(TableObjects(eObjects)); break;
    case 8: {
      TKesObjRef scene = CurrentScene();
      // Slots 0 to 2 are those ParseQuotedName fills; when one is named, the scene is looked up by
      // that argument, e.g. Hall from CHANGE SCENE Hall, instead of the current scene.
      if (m_sceneArgumentIndex >= 0 && m_sceneArgumentIndex <= 2)
        scene = FindByName(m_arguments[m_sceneArgumentIndex], eScenes);
      c = SortedNames(Links(scene, TGameXML::SceneObjects));
      break;
    }
    case 9: {
      std::vector<TKesObjRef> animated;
      for (const TKesObjRef& o : Links(CurrentScene(), TGameXML::SceneObjects))
        if (!Links(o, TGameXML::ObjectAnimations).empty()) animated.push_back(o);
      c = SortedNames(animated);
      break;
    }
    case 10: c = SortedNames(TableObjects(eConditions)); break;
    case 11: c = SortedNames(TableObjects(eValues)); break;
    case 12: c = SortedNames(TableObjects(eAnimations)); break;
    case 13: {
      // Gathers the animations of every outfit of the character in slot 0 over four outfit fields;
      // nothing removes duplicates, so an animation linked twice is listed twice.
      std::vector<TKesObjRef> animations;
      const TKesObjRef character = FindByName(m_arguments[0], eCharacters);
      for (const TKesObjRef& outfit : Links(character, TGameXML::CharacterOutfits)) {
        for (TFieldId f : {TGameXML::OutfitRandomAnimations, TGameXML::OutfitStandingAnimations,
                           TGameXML::OutfitTalkAnimations, TGameXML::OutfitWalkAnimations}) {
          const std::vector<TKesObjRef> a = Links(outfit, f);
          animations.insert(animations.end(), a.begin(), a.end());
        }
      }
      c = SortedNames(animations);
      break;
    }
    case 14: {
      TKesObjRef object;
      // Compares names with ==, so case counts here, unlike the prefix filter; with no match the
      // handle stays default.
      for (const TKesObjRef& o : Links(CurrentScene(), TGameXML::SceneObjects)) {
        if (o.GetName().GetString() == m_arguments[0]) {
          object = o;
          break;
        }
      }
      c = SortedNames(Links(object, TGameXML::ObjectAnimations));
      break;
    }
    case 15: c = SortedNames(TableObjects(eActions)); break;
    case 16: {
      std::vector<TKesObjRef> items;
      for (const TKesObjRef& o : TableObjects(eObjects))
        if (o.GetBool(TGameXML::ObjectIsItem)) items.push_back(o);
      c = SortedNames(items);
      break;
    }
    case 17: {
      std::vector<TKesObjRef> running;
      TGAction::GetRunningActions(running);
      c = SortedNames(running);
      break;
    }
    case 18: {
      std::vector<TKesObjRef> running;
      TGAnimation::GetRunningAnimations(running);
      c = SortedNames(running);
      break;
    }
    case 20:
      c = SortedNames(Links(FindByName(m_arguments[0], eCharacters), TGameXML::CharacterOutfits));
      break;
    case 21: c = {L"ACTION", L"ANIMATION"}; break;
    case 22: c = {L"LOG", L"TRACE"}; break;
    case 23: c = {L"0", L"20", L"40", L"60", L"80", L"100"}; break;
    case 24:
      c = {L"BLACK", L"BLUE",      L"CYAN",    L"GRAY",   L"GREEN", L"DARKBLUE",
           L"DARKGREEN", L"DARKRED", L"PURPLE", L"RED", L"WHITE", L"YELLOW"};
      break;
    default: break;
  }
  // A new list starts with the first candidate selected and the whole list shown.
  m_candidates = std::move(c);
  m_selection = 0;
  m_firstShown = 0;
  m_shownCount = static_cast<int>(m_candidates.size());
  return m_shownCount;
}

// Narrows the shown window to the run of candidates starting with the token, ignoring case; an
// empty token shows all. Example: for LOG and TRACE, token lo shows LOG, while token log matches
// only LOG and equals it, so nothing is shown.
void TConsole::FilterCompletionList(const std::wstring& token) {
  m_shownCount = 0;
  m_firstShown = 0;
  const int n = static_cast<int>(m_candidates.size());
  if (token.empty()) {
    m_shownCount = n;
    return;
  }
  int i = 0;
  while (i < n && !StartsWithIgnoreCase(m_candidates[i], token)) ++i;
  m_firstShown = i;
  while (i < n && StartsWithIgnoreCase(m_candidates[i], token)) {
    ++m_shownCount;
    ++i;
  }
  m_selection = 0;
  if (m_shownCount == 1 && EqualsIgnoreCase(m_candidates[m_firstShown], token)) m_shownCount = 0;
}

std::vector<std::wstring> TConsole::GetShownCandidates() const {
  std::vector<std::wstring> out;
  for (int i = 0; i < m_shownCount; ++i) out.push_back(m_candidates[m_firstShown + i]);
  return out;
}

// m_selection is left as it is; the next build resets it.
void TConsole::RemoveCandidates() {
  m_candidates.clear();
  m_shownCount = 0;
  m_firstShown = 0;
}

void TConsole::OfferVerbs() {
  m_completionTokenIndex = 0;
  BuildCompletionList(0);
}

// Callers must have m_shownCount above 0, since the candidate is read at m_firstShown +
// m_selection unchecked. Example: SHOW SCENE Ha rest, caret after Ha, candidate Hall of Mirrors
// gives SHOW SCENE "Hall of Mirrors" rest with the caret just past the closing quote, at 28.
void TConsole::AcceptCandidate() {
  int index = 0, start = 0, end = 0;
  std::wstring text;
  bool inside = false;
  FindTokenAtCursor(index, start, end, text, inside);
  std::wstring candidate = m_candidates[m_firstShown + m_selection];
  // Names holding a blank are quoted so ParseQuotedName reads them as one argument.
  if (candidate.find(L' ') != std::wstring::npos) candidate = L"\"" + candidate + L"\"";
  // The text after the token is kept behind the inserted candidate.
  const std::wstring after = end < static_cast<int>(m_line.size()) ? m_line.substr(end) : std::wstring();
  m_line = m_line.substr(0, start) + candidate;
  m_cursor = start + static_cast<int>(candidate.size());
  // One blank is added back because end already consumed the token's trailing delimiter.
  if (!after.empty()) m_line += L" " + after;
  RemoveCandidates();
}

// Runs after each edit or key and decides whether the list is rebuilt for a new token, dropped,
// accepted or only narrowed by the typed text.
void TConsole::UpdateCompletion(int keyCode, bool lineChanged, bool blankTyped, bool rebuild) {
  int index = 0, start = 0, end = 0;
  std::wstring text;
  bool inside = false;
  FindTokenAtCursor(index, start, end, text, inside);
  // A blank typed outside a token begins a new token position, so the list is rebuilt for it and
  // m_popupXPending is set.
  if (!inside && blankTyped) {
    m_popupXPending = true;
    rebuild = true;
  } else if (lineChanged && index != m_completionTokenIndex) {
    RemoveCandidates();
  }
  // Key codes 9 and 13 accept only while some candidate is shown; otherwise they go on to the
  // rebuild or filter below.
  if ((keyCode == 9 || keyCode == 13) && m_shownCount > 0) {
    AcceptCandidate();
    return;
  }
  if (rebuild) {
    // ParseVerb fills m_verb, m_object and the argument slots that BuildExpectedKinds and
    // BuildCompletionList read. A position beyond the expected kinds gets no list, and a fresh
    // list is not filtered in the same call.
    ParseVerb();
    BuildExpectedKinds();
    m_completionTokenIndex = index;
    if (index < static_cast<int>(m_expectedKinds.size()))
      BuildCompletionList(m_expectedKinds[index]);
    else
      RemoveCandidates();
  } else if (lineChanged) {
    // Without a rebuild an edit only narrows the list by the token text, which reaches past the
    // caret to the token's end.
    FilterCompletionList(text);
  }
}

/*
 * Builds the developer console's listings of scenes, conditions, characters and values. Each
 * public function hands Dump a table id, a heading, a line for an empty table and a lambda that
 * writes one object's lines. Dump collects the table's objects, sorts them by stored name and
 * calls the lambda once per object. Lines are formatted as UTF-8 by KesFormat and widened with
 * FromUtf8 before they are appended. Scene and character entries end with a blank line, while
 * conditions and values take one line each.
 */
#include "kstables/TableDumps.h"

#include <algorithm>
#include <functional>

#include "baselib/FileNames.h"
#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"

namespace {

using TLines = std::vector<std::wstring>;

// Formats with KesFormat and widens the UTF-8 result into one output line.
template <typename... Args>
void Append(TLines& output, const char* format, const Args&... args) {
  output.push_back(FromUtf8(KesFormat(format, args...)));
}

const char* TrueOrFalse(bool value) { return value ? "True" : "False"; }

// The table's objects sorted by stored name (stable), after the heading; the empty line alone
// when the table has none.
void Dump(TLines& output, const TKestrune& database, TTableId table, const char* heading, const char* emptyLine,
          const std::function<void(TLines&, const TKesObjRef&)>& lines) {
  // TObjectList releases the references that GetTableObjects filled in once Dump returns, so the
  // sorted pointers stay valid for every lambda call.
  TObjectList objects;
  database.GetTableObjects(table, objects.objects, false);
  if (objects.objects.empty()) {
    output.emplace_back(FromUtf8(emptyLine));
    return;
  }
  output.emplace_back(FromUtf8(heading));
  std::vector<std::pair<std::wstring, TKestruneObject*>> sorted;
  sorted.reserve(objects.objects.size());
  // Names are copied out once, so the sort compares wide strings instead of calling GetName on
  // each comparison.
  for (TKestruneObject* object : objects.objects) sorted.emplace_back(object->GetName().GetString(), object);
  // stable_sort keeps the order given by GetTableObjects among equal names, so two scenes both
  // named "Hall" keep their table order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : sorted) lines(output, TKesObjRef(entry.second));
}

}  // namespace

void DumpScenes(TLines& output, const TKestrune& database) {
  Dump(output, database, eScenes, "All Scenes:", "This Game Has No Scenes", [](TLines& out, const TKesObjRef& scene) {
    // "%%" prints one percent sign, so a brightness of 80 shows as "Brightness: 80%".
    Append(out, "Scene: \"%s\" (Id: %d), %s, Brightness: %d%%", scene.GetName(), scene.GetId().GetIndex(),
           scene.GetBool(TGameXML::SceneIsMenu) ? "Menu" : "Playable Scene", scene.GetInt(TGameXML::SceneBrightness));
    Append(out, "Background Music: %s, Volume: %d, Balance: %d", WideFromPath(scene.GetPath(TGameXML::SceneBackgroundMusic)),
           scene.GetInt(TGameXML::SceneMusicVolume), scene.GetInt(TGameXML::SceneMusicBalance));
    out.emplace_back();
  });
}

void DumpConditions(TLines& output, const TKestrune& database) {
  Dump(output, database, eConditions, "All Conditions:", "This Game Has No Conditions",
       [](TLines& out, const TKesObjRef& condition) {
         Append(out, "Condition: \"%s\" (Id: %d), Value: %s", condition.GetName(), condition.GetId().GetIndex(),
                TrueOrFalse(condition.GetBool(TGameXML::ConditionValue)));
       });
}

void DumpCharacters(TLines& output, const TKestrune& database) {
  Dump(output, database, eCharacters, "All Characters:", "This Game Has No Characters",
       [](TLines& out, const TKesObjRef& character) {
         // The scene comes from the character's own link, and its name and id index are printed
         // from that linked object.
         const TKesObjRef scene = character.GetLink(TGameXML::CharacterScene);
         Append(out, "Character: \"%s\" (Id: %d), Current Scene: \"%s\" (Id: %d)", character.GetName(),
                character.GetId().GetIndex(), scene.GetName(), scene.GetId().GetIndex());
         Append(out, "Active: %s, Visibility: %d%%", TrueOrFalse(character.GetBool(TGameXML::CharacterActive)),
                character.GetInt(TGameXML::CharacterVisibility));
         out.emplace_back();
       });
}

void DumpValues(TLines& output, const TKestrune& database) {
  Dump(output, database, eValues, "All Values:", "This Game Has No Values", [](TLines& out, const TKesObjRef& value) {
    // The stored ValueInt is printed as a signed decimal.
    Append(out, "Value: \"%s\" (Id: %d), Value: %d", value.GetName(), value.GetId().GetIndex(),
           value.GetInt(TGameXML::ValueInt));
  });
}

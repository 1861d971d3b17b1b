/*
 * Keeps one process-wide table of XML names, reached through Tables(). A name's id is its position
 * plus one in two parallel lists, one wide and one UTF-8, and a map leads from the UTF-8 text back
 * to the id. AddXMLName grows all three together and requires consecutive ids. RegisterXMLNames
 * fills ids 1..99, so game-schema names can follow from 100.
 */
#include "baselib/XMLNames.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"

namespace {

struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct TNameTables {
  std::vector<std::wstring> wideNames;
  // Each UTF-8 name has its own heap block, so a pointer from GetXMLNameUtf8 stays valid while the
  // vector grows.
  std::vector<std::unique_ptr<char[]>> utf8Names;
  // UTF-8 name -> id; the first id entered for a name stays. Looked up by string_view, so a
  // lookup allocates nothing.
  std::unordered_map<std::string, int, TNameHash, std::equal_to<>> idByName;
  bool registered = false;
};

TNameTables& Tables() {
  // A function-local static is built on first use, so the tables exist whichever member runs
  // first.
  static TNameTables tables;
  return tables;
}

const std::wstring& EmptyWide() {
  static const std::wstring empty;
  return empty;
}

// The structural names, ids 1 to 58 in order.
const wchar_t* const kStructuralNames[] = {
    L"x",          L"y",           L"top",         L"left",        L"bottom",
    L"right",      L"path",        L"position",    L"cutting",     L"transparent",
    L"areaInFront", L"name",       L"id",          L"order",       L"Link",
    L"Links",      L"version",     L"newId",       L"tableId",     L"field",
    L"parentLink", L"rect",        L"motiv",       L"point",       L"string",
    L"text",       L"int",         L"standing",    L"sprite",      L"spritepart",
    L"spriteparts", L"pause",      L"SaveGame",    L"float",       L"SavedObject",
    L"LinkAny",    L"Clipboard",   L"ClipboardObjects", L"type",   L"Structures",
    L"Structure",  L"Attribute",   L"Field",       L"value",       L"ValidLinks",
    L"tablecount", L"ObjFilter",   L"ObjFilterPair", L"ObjFilterArray", L"Transparency",
    L"TranspColor", L"versionedId", L"projectType", L"revision",   L"lastModified",
    L"ClipboardParentTable", L"ClipboardParentField", L"Text",
};
static_assert(sizeof(kStructuralNames) / sizeof(kStructuralNames[0]) == 58);

}  // namespace

bool TXMLNames::AddXMLName(const std::wstring& name, int id) {
  TNameTables& t = Tables();
  // The id must be the next free position: after RegisterXMLNames 99 names exist, so the next id
  // must be 100.
  if (static_cast<int>(t.wideNames.size()) != id - 1) {
    KES_LOG_FATAL("AddXMLName failed: %s", name);
    return false;
  }
  const std::string utf8 = ToUtf8(name);
  auto copy = std::make_unique<char[]>(utf8.size() + 1);
  std::copy(utf8.begin(), utf8.end(), copy.get());
  copy[utf8.size()] = 0;
  t.wideNames.push_back(name);
  t.utf8Names.push_back(std::move(copy));
  // emplace leaves an already mapped name alone, so all 41 "DSunused" placeholders look up as id
  // 59.
  t.idByName.emplace(utf8, id);  // an existing entry keeps its earlier id
  return true;
}

void TXMLNames::RegisterXMLNames() {
  TNameTables& t = Tables();
  if (t.registered) return;
  t.registered = true;
  int id = 1;
  for (const wchar_t* name : kStructuralNames) AddXMLName(name, id++);
  // Ids 59 to 99 get a placeholder so that game-schema names start at 100.
  for (; id <= 99; ++id) AddXMLName(L"DSunused", id);
}

int TXMLNames::GetXMLId(const std::wstring& name) {
  const auto& map = Tables().idByName;
  // This overload first converts to a std::string; the char* overload below looks up without
  // allocating.
  auto it = map.find(ToUtf8(name));
  return it == map.end() ? -1 : it->second;
}

int TXMLNames::GetXMLId(const char* utf8Name) {
  if (!utf8Name) return -1;
  const auto& map = Tables().idByName;
  auto it = map.find(std::string_view(utf8Name));
  return it == map.end() ? -1 : it->second;
}

const std::wstring& TXMLNames::GetXMLName(int id) {
  const auto& names = Tables().wideNames;
  // Ids are 1-based; 0, negative ids and ids past the count give the shared empty string.
  if (id <= 0 || id > static_cast<int>(names.size())) return EmptyWide();
  return names[static_cast<size_t>(id - 1)];
}

const char* TXMLNames::GetXMLNameUtf8(int id) {
  const auto& names = Tables().utf8Names;
  if (id <= 0 || id > static_cast<int>(names.size())) return "";
  return names[static_cast<size_t>(id - 1)].get();
}

int TXMLNames::GetNameCount() { return static_cast<int>(Tables().wideNames.size()); }

void TXMLNames::ClearXMLNames() {
  TNameTables& t = Tables();
  t.utf8Names.clear();
  t.wideNames.clear();
}

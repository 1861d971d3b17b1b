// The game database: its tables, the one-time registration of names and schema, and the
// defaults of the game object of a new game.
#include "kstables/KestruneGame.h"

#include <cstdlib>
#include <exception>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"

namespace {

// Set once the names 100..794 are in the registry, and once the first pass has filled the groups.
bool g_xmlNamesRegistered = false;
bool g_schemaRegistered = false;

}  // namespace

TKestruneGame::TKestruneGame() : TKestrune(&::GetGameTypeGroup(), kGameDataVersion) {
  try {
    InitXMLNames();
  } catch (const std::exception&) {
    KES_LOG_ERROR("TKestruneGame: Problem with Creating the XML Names ");
    std::exit(-1);
  }

  ReserveTables(kGameTableCount);
  for (const TGameTableInfo& table : GetGameTables())
    AddTable(table.descriptionId, table.tableId, table.identifierName, table.singularName, table.pluralName,
             &table.typeGroup(), table.activeObjectField, table.flag);

  if (!g_schemaRegistered) {
    RegisterTables(kGameDataVersion);
    g_schemaRegistered = true;
  }

  Init();
  ::GetGameTypeGroup().CallCreateCallback(GetGameObjectPtr());
}

TKestruneGame::~TKestruneGame() = default;

void TKestruneGame::RegisterTables(int version) { RegisterGameSchema(version); }

void TKestruneGame::InitXMLNames() {
  if (g_xmlNamesRegistered) return;
  TXMLNames::RegisterXMLNames();
  int id = kGameXMLNameFirst;
  for (const char* name : GetGameXMLNames()) TXMLNames::AddXMLName(FromUtf8(name), id++);
  g_xmlNamesRegistered = true;
}

std::wstring ReplaceAllOccurrences(const std::wstring& text, const std::wstring& search,
                                   const std::wstring& replacement) {
  if (search.empty()) return text;
  std::wstring result;
  result.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(search); at != std::wstring::npos; at = text.find(search, from)) {
    result.append(text, from, at - from);
    result += replacement;
    from = at + search.size();
  }
  result.append(text, from, std::wstring::npos);
  return result;
}

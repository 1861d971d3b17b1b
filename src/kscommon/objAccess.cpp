/*
 * Turns textual object paths into object handles, and handles back into paths, through a
 * module-wide database pointer set by SetObjAccessDatabase. FindObjectByPath accepts either an id
 * tuple "(table,index)" or a name path. FindObjectByName resolves the leading table name and the
 * bracketed object name. FindObjectByNameRelative then walks ".field" or ".field[name]" segments
 * over link fields. GetObjectPath rebuilds such a path by climbing parents. ObjectIdText formats
 * ids for log messages.
 */
#include "kscommon/objAccess.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"
#include "datastruct/Kestrune.h"
#include "datastruct/TypeGroup.h"
#include "kstables/GameSchema.h"

namespace {

// Null until SetObjAccessDatabase is called; while null, name lookups return false and tuple
// lookups fail.
TKestrune* g_database = nullptr;

// The end of a name that runs up to the next "[" or "." or the end.
size_t NameEnd(const std::wstring& text, size_t from) {
  const size_t end = text.find_first_of(L"[.", from);
  return end == std::wstring::npos ? text.size() : end;
}

// Reads "(%d,%d)"; a number that cannot be read stays -1.
void ReadIdTuple(const std::wstring& text, int& table, int& index) {
  table = -1;
  index = -1;
  // swscanf stops at the first mismatch, so "(3)" gives table 3 and index −1, and "(x)" leaves
  // both at −1.
  std::swscanf(text.c_str(), L"(%d,%d)", &table, &index);
}

}  // namespace

void SetObjAccessDatabase(TKestrune* database) { g_database = database; }
TKestrune* GetObjAccessDatabase() { return g_database; }

bool FindObjectByPath(const std::wstring& text, TKesObjRef& handle, bool logNotFound) {
  if (text.empty()) return false;
  bool found = false;
  // Only the first and last characters decide that the text is a tuple.
  if (text.front() == L'(' && text.back() == L')') {
    int table = -1;
    int index = -1;
    ReadIdTuple(text, table, index);
    // Returns before the reset below, so the caller's handle is kept.
    if (table == -1 && index == -1) return true;  // no object: the handle stays as given
    if (!g_database) {
      found = false;
    } else if (table == -1) {
      handle = g_database->GetGameObject();
      found = true;
    } else {
      found = g_database->GetObjectById(TObjectId(index, table), handle, true);
    }
  } else {
    found = FindObjectByName(text, handle, logNotFound);
  }
  // On any failure the handle is cleared rather than left pointing at an earlier object.
  if (!found) handle.Reset();
  return found;
}

bool FindObjectByName(const std::wstring& path, TKesObjRef& handle, bool logNotFound) {
  if (!g_database) return false;
  const size_t nameEnd = NameEnd(path, 0);
  const std::wstring tableName = path.substr(0, nameEnd);
  const TTableId tableId = g_database->GetTableIdentifierByPluralName(tableName, true);
  // −2 means the name matched no table; −1 stands for the game table, which holds one object and
  // takes no index.
  if (tableId == -2) {
    KES_LOG_ERROR("Path must start with a valid table-name.");
    return false;
  }
  const bool bracket = nameEnd < path.size() && path[nameEnd] == L'[';
  if (tableId == -1) {
    if (bracket) {
      KES_LOG_ERROR("Table \"Game\" must not be indexed. There is only one game-object.");
      return false;
    }
    handle = g_database->GetGameObject();
    return FindObjectByNameRelative(path.substr(nameEnd), handle, logNotFound);
  }
  if (!bracket) {
    KES_LOG_ERROR("Table is missing \"index\". You must give an object-name or a number in square-brackets.");
    return false;
  }
  // The text between the brackets is the object name; everything after ']' is handed on as the
  // relative part.
  const size_t close = path.find(L']', nameEnd + 1);
  if (close == std::wstring::npos) {
    KES_LOG_ERROR("Missing closing bracket.");
    return false;
  }
  const std::wstring objectName = path.substr(nameEnd + 1, close - nameEnd - 1);
  if (!g_database->FindObjectByName(objectName, tableId, handle)) {
    if (logNotFound) KES_LOG_WARNING("Can't find object \"%s\" in table \"%s\".", objectName, tableName);
    return false;
  }
  return FindObjectByNameRelative(path.substr(close + 1), handle, logNotFound);
}

bool FindObjectByNameRelative(const std::wstring& rest, TKesObjRef& handle, bool logNotFound) {
  size_t at = 0;
  while (at < rest.size()) {
    // Each segment must begin with '.'. An empty rest returns true with the handle unchanged.
    if (rest[at] != L'.') {
      KES_LOG_ERROR("Expecting '.' before next field-name in path.");
      return false;
    }
    const size_t nameEnd = NameEnd(rest, at + 1);
    const std::wstring fieldName = rest.substr(at + 1, nameEnd - at - 1);
    const int fieldId = TXMLNames::GetXMLId(fieldName);
    // Fields are looked up in the type group of the current object's table, or of table −1 when
    // the handle is empty.
    const int tableId = handle.GetObject() ? handle.GetId().GetTable() : -1;
    const TFieldDescriptor* field = FindFieldDescriptor(GetTableTypeGroup(tableId), fieldId);
    if (fieldId == -1 || !field) {
      KES_LOG_ERROR("Unknown data-field \"%s\".", fieldName);
      return false;
    }
    const bool bracket = nameEnd < rest.size() && rest[nameEnd] == L'[';
    if (field->GetType() == t_link) {
      if (bracket) {
        KES_LOG_ERROR("Field \"%s\" must not be indexed.", fieldName);
        return false;
      }
      // A single link may be empty; the next segment is then looked up with table −1.
      handle = handle.GetLink(fieldId);
      at = nameEnd;
    } else if (field->GetType() == t_links) {
      if (!bracket) {
        KES_LOG_ERROR("Field is missing \"index\". You must give an object-name or a number in square-brackets.");
        return false;
      }
      const size_t close = rest.find(L']', nameEnd + 1);
      if (close == std::wstring::npos) {
        KES_LOG_ERROR("Missing closing bracket.");
        return false;
      }
      const std::wstring objectName = rest.substr(nameEnd + 1, close - nameEnd - 1);
      TKesObjRef found;
      if (!handle.FindLinkByName(objectName, fieldId, found)) {
        if (logNotFound) KES_LOG_WARNING("Can't find object \"%s\" in field \"%s\".", objectName, fieldName);
        return false;
      }
      handle = found;
      // Moves past ']', so the next character must be '.' or the end.
      at = close + 1;
    } else {
      KES_LOG_ERROR("Field \"%s\" is not a link-field.", fieldName);
      return false;
    }
  }
  return true;
}

int GetTableFieldType(int tableId, int fieldId) {
  const TFieldDescriptor* field = FindFieldDescriptor(GetTableTypeGroup(tableId), fieldId);
  return field ? static_cast<int>(field->GetType()) : -1;
}

int GetXMLIdWithoutPrefix(const std::wstring& name) {
  // Drops the first character before the lookup; an empty name gives −1.
  return name.empty() ? -1 : TXMLNames::GetXMLId(name.substr(1));
}

std::wstring GetObjectPath(const TKesObjRef& handle, bool fullChain) {
  if (handle.IsInvalid()) return std::wstring();
  std::vector<TKesObjRef> chain;  // the object first, then its owners
  TKesObjRef current = handle;
  // Climbs owners while the table id is 0 or more, which stops at the game object (negative
  // table). Without fullChain only the object itself is kept.
  while (!current.IsInvalid() && current.GetId().GetTable() >= 0) {
    chain.push_back(current);
    if (!fullChain) break;
    current = current.GetParent();
  }
  TKestrune* database = handle.GetKestrune();
  const bool stoppedAtGame = !current.IsInvalid() && current.GetId().GetTable() < 0 && database &&
                             current.GetObject() == database->GetGameObjectPtr();
  // The game object opens the path for a full chain, and also when the handle itself is the game
  // object (chain empty).
  if (stoppedAtGame && (fullChain || chain.empty())) chain.push_back(current);
  if (chain.empty() || !database) return std::wstring();

  const TKesObjRef& top = chain.back();
  const int topTable = top.GetId().GetTable();
  std::wstring path = database->GetTableNamePlural(topTable);
  // The game object gets no index, so its path is the bare table name.
  if (topTable >= 0) path += L"[" + top.GetName().GetString() + L"]";
  // Walks from the entry just below the top down to the object. The "i-- > 0" form starts at size
  // − 2 and ends at 0.
  for (size_t i = chain.size() - 1; i-- > 0;) {
    const TKesObjRef& object = chain[i];
    const TFieldId field = object.GetParentFieldId();
    path += L"." + TXMLNames::GetXMLName(field);
    // Only an entry reached through a multi-link field of its owner (t_links) gets its name in
    // brackets.
    if (chain[i + 1].GetFieldType(field) == t_links) path += L"[" + object.GetName().GetString() + L"]";
  }
  return path;
}

const char* ObjectIdText(const TObjectId& id) {
  // Eight rotating buffers let up to eight results appear in one log call; the ninth call reuses
  // the first buffer.
  static char buffers[8][32];
  static int next = 0;
  char* buffer = buffers[next];
  next = (next + 1) % 8;
  std::snprintf(buffer, sizeof buffers[0], "(%d,%d)", id.GetTable(), id.GetIndex());
  return buffer;
}

const char* ObjectIdText(const TKesObjRef& handle) { return ObjectIdText(handle.GetId()); }

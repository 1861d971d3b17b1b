// Object access by path: the text form in which scripts and commands name database objects.
//
//   Scenes[Kitchen].SceneObjects[Door]   a table part (plural table name and an object name in
//                                        brackets), then steps: "." + the full field name of a
//                                        link field, or of a link-list field with a name in brackets
//   Game.GameCurrentScene                the game object has no brackets
//   (6,12)                               an id tuple: table id, index
//
// Names match exactly and case-sensitively; a name runs up to the next "]" (no nesting, no
// quoting). Every failure is a false result and one log record; nothing here raises Lua errors.
// Main thread only.
#pragma once

#include <string>

#include "datastruct/KesObjRef.h"
#include "datastruct/ObjectId.h"

class TKestrune;
class TTypeGroup;
class TFieldDescriptor;

// The database that every lookup goes through (set when scripting starts; null disables lookups).
void SetObjAccessDatabase(TKestrune* database);
TKestrune* GetObjAccessDatabase();

// Resolves an id tuple or a path. The tuple (-1,-1) succeeds and leaves the handle as given
// (callers pass an empty one); on failure the handle is emptied.
bool FindObjectByPath(const std::wstring& text, TKesObjRef& handle, bool logNotFound);
// Resolves a path that begins with a table part; on failure the handle keeps what was reached.
bool FindObjectByName(const std::wstring& path, TKesObjRef& handle, bool logNotFound);
// Follows the steps of rest (each beginning with ".") from the handle's object.
bool FindObjectByNameRelative(const std::wstring& rest, TKesObjRef& handle, bool logNotFound);

// The value type of a field of a table, -1 when the table or the field is unknown.
int GetTableFieldType(int tableId, int fieldId);
// The XML id of the name without its first character.
int GetXMLIdWithoutPrefix(const std::wstring& name);
// The path text of an object (the inverse of the path language); with fullChain the path runs
// from the top-most valid owner down. Empty for an empty or invalid handle.
std::wstring GetObjectPath(const TKesObjRef& handle, bool fullChain);
// "(table,index)" in one of 8 static buffers used in turn (up to 8 results in one message).
const char* ObjectIdText(const TObjectId& id);
const char* ObjectIdText(const TKesObjRef& handle);

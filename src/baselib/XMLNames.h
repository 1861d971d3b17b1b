// The process-wide registry of XML names: every element and attribute name of the project
// description has a small integer id (1..58 structural, 59..99 placeholders, 100.. the game
// schema). Filled once at start-up on the main thread, read without locks afterwards.
#pragma once

#include <string>

class TXMLNames {
 public:
  // Appends one name; the id must be the number of registered names plus one, otherwise the
  // program ends with the fatal message "AddXMLName failed: " and the name.
  static bool AddXMLName(const std::wstring& name, int id);
  // Registers ids 1 to 99, once per process.
  static void RegisterXMLNames();
  // The id of a registered name (exact, case-sensitive), -1 when unknown.
  static int GetXMLId(const std::wstring& name);
  static int GetXMLId(const char* utf8Name);
  // The registered name; a shared empty string for ids outside 1..count.
  static const std::wstring& GetXMLName(int id);
  static const char* GetXMLNameUtf8(int id);
  static int GetNameCount();
  // Shutdown: empties the name tables (the name map and the registered flag stay).
  static void ClearXMLNames();
};

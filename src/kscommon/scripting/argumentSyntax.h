// The declared syntax of one script command: the types of its positional arguments and how many
// are mandatory, its named flags (short name of 1 to 3 characters, long name of 4 or more), and
// its documentation (version, descriptions, argument and return texts, examples), which it can
// write as log lines or as an HTML fragment. Built once at start-up, read-only afterwards.
#pragma once

#include <cstdio>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct TArgFlag {
  std::wstring shortName;
  std::wstring longName;
  bool mandatory = false;
  int type = 0;
  std::wstring displayName;  // "short/long", set by AddFlagDoc
  std::wstring description;
  std::wstring valueSyntax;  // shown by the HTML form instead of the type's syntax text
  std::wstring extraDoc;
  // The names as the keys of a Lua flags table (UTF-8), made once when the flag is declared.
  std::string shortKey;
  std::string longKey;
};

// Flag maps by wide name, looked up by any wide text without making a string of it.
struct TWideNameHash {
  using is_transparent = void;
  size_t operator()(std::wstring_view name) const { return std::hash<std::wstring_view>{}(name); }
};
using TArgFlagMap = std::unordered_map<std::wstring, TArgFlag*, TWideNameHash, std::equal_to<>>;

class TArgSyntax {
 public:
  using TDocPair = std::pair<std::wstring, std::wstring>;

  TArgSyntax();
  ~TArgSyntax();
  TArgSyntax(const TArgSyntax&) = delete;
  TArgSyntax& operator=(const TArgSyntax&) = delete;

  void SetVersion(const std::wstring& version) { m_version = version; }
  void SetDescription(const std::wstring& text) { m_description = text; }
  void SetDescription2(const std::wstring& text) { m_description2 = text; }
  // Appends an argument; a mandatory one after an optional one is logged and kept optional.
  bool AddArg(int type, bool mandatory);
  void AddArgDoc(const std::wstring& name, const std::wstring& text);
  bool AddFlag(const std::wstring& shortName, const std::wstring& longName, int type, bool mandatory);
  // Documents a declared flag found by its short (up to 3 characters) or long name; a name that
  // no declared flag has is logged and ignored.
  void AddFlagDoc(const std::wstring& name, const std::wstring& description, const std::wstring& valueSyntax,
                  const std::wstring& extraDoc);
  void AddReturn(const std::wstring& name, const std::wstring& text) { m_returns.emplace_back(name, text); }
  void AddBoolReturns(const std::wstring& trueText, const std::wstring& falseText);
  void AddExample(const std::wstring& description, const std::wstring& code) { m_examples.emplace_back(description, code); }

  bool GetLongFlagName(std::wstring& name) const;
  bool GetShortFlagName(std::wstring& name) const;
  // The syntax text of a type code (HTML form); the empty text for 16, 21 and unknown codes.
  static std::wstring TypeName(int type);
  // The type's name in log messages ("int", "kesobject", ...).
  static const char* LogTypeName(int type);

  void Clear();
  void Dump() const;
  // Writes the HTML form (UTF-8, no byte-order mark) at the file's current position.
  void WriteHtml(const std::wstring& commandName, FILE* file) const;
  std::string HtmlText(const std::wstring& commandName) const;

  // Read by the parser.
  int GetArgCount() const { return static_cast<int>(m_argTypes.size()); }
  int GetArgType(int index) const { return m_argTypes[static_cast<size_t>(index)]; }
  int GetMandatoryCount() const { return m_mandatoryCount; }
  // How many of the first arguments are all declared int (a call of as many numbers or fewer
  // needs no look at the others).
  int GetLeadingIntCount() const { return m_leadingIntCount; }
  const TArgFlagMap& GetFlagsByLongName() const { return m_flagsByLong; }
  // Whether any declared flag is mandatory (a call without flags then needs no look at them).
  bool HasMandatoryFlags() const { return m_mandatoryFlagCount > 0; }
  // The flag of a short (up to 3 characters) or long name; null when none is declared.
  const TArgFlag* FindFlag(std::wstring_view name) const;
  // The flag of a declared short name; null otherwise.
  const TArgFlag* FindShortFlag(std::wstring_view name) const;

  const std::wstring& GetVersion() const { return m_version; }
  const std::wstring& GetDescription() const { return m_description; }
  const std::wstring& GetDescription2() const { return m_description2; }
  const std::vector<TDocPair>& GetArgDocs() const { return m_argDocs; }
  const std::vector<TDocPair>& GetReturns() const { return m_returns; }
  const std::vector<TDocPair>& GetExamples() const { return m_examples; }
  const std::vector<std::wstring>& GetFlagShortNames() const { return m_flagShortNames; }

 private:
  std::vector<std::wstring> m_flagShortNames;
  TArgFlagMap m_flagsByShort;  // owns the records
  TArgFlagMap m_flagsByLong;
  std::vector<int> m_argTypes;
  int m_leadingIntCount = 0;
  int m_mandatoryCount = 0;
  int m_mandatoryFlagCount = 0;
  std::wstring m_version;
  std::wstring m_description;
  std::wstring m_description2;
  std::vector<TDocPair> m_argDocs;
  std::vector<TDocPair> m_returns;
  std::vector<TDocPair> m_examples;
};

// The documentation group of a command; the player keeps no documentation, so this does nothing.
void AddCommandToGroup(const std::wstring& commandName, const std::wstring& groupName);

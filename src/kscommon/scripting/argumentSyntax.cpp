/*
 * Holds one command's declared syntax: its positional argument types with a mandatory prefix, its
 * named flags, and their documentation. AddArg keeps two counters for the parser's fast path: how
 * many leading arguments are ints and how many leading arguments are mandatory. Each flag is a
 * heap TArgFlag owned through the short-name map, where names are unique, and also indexed by long
 * name; Clear deletes them. TypeName, LogTypeName, HtmlText and Dump turn the declarations into
 * text for documentation and logs.
 */
#include "kscommon/scripting/argumentSyntax.h"

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/ArgValue.h"

namespace {
// Room reserved in both flag maps up front.
constexpr size_t kFlagMapSize = 100;
constexpr size_t kMaxShortName = 3;
// Long names are at least this long and short names at most kMaxShortName, so FindFlag can choose
// its map by length alone.
constexpr size_t kMinLongName = 4;
}  // namespace

TArgSyntax::TArgSyntax() {
  m_flagsByShort.reserve(kFlagMapSize);
  m_flagsByLong.reserve(kFlagMapSize);
}

TArgSyntax::~TArgSyntax() { Clear(); }

bool TArgSyntax::AddArg(int type, bool mandatory) {
  // Counts ints only while every earlier argument is an int. For int, int, string, int the count
  // is 2, so the parser's fast path covers the first two.
  if (type == eArgInt && m_leadingIntCount == static_cast<int>(m_argTypes.size())) ++m_leadingIntCount;
  m_argTypes.push_back(type);
  if (!mandatory) return true;
  // The count is checked after the push. It grows only while every earlier argument is mandatory.
  // With [mandatory, optional], adding a mandatory third gives 1+1 >= 3, which is false, so the
  // third stays optional and true is still returned.
  if (m_mandatoryCount + 1 >= static_cast<int>(m_argTypes.size()))
    ++m_mandatoryCount;
  else
    KES_LOG_ERROR("Can't add mandatory argument after optional argument (argument added as optional).");
  return true;
}

void TArgSyntax::AddArgDoc(const std::wstring& name, const std::wstring& text) {
  // Docs are attached in argument order, one per declared argument that has none yet.
  if (m_argDocs.size() < m_argTypes.size())
    m_argDocs.emplace_back(name, text);
  else
    KES_LOG_WARNING("Can't add doc, no undocumented arguments present");
}

bool TArgSyntax::AddFlag(const std::wstring& shortName, const std::wstring& longName, int type, bool mandatory) {
  if (shortName.empty() || longName.empty()) {
    KES_LOG_ERROR("TArgSyntax::AddFlag You must specify both short and long name for the flag.");
    return false;
  }
  if (shortName.size() > kMaxShortName || longName.size() < kMinLongName) {
    KES_LOG_ERROR(
        "TArgSyntax::AddFlag Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein.");
    return false;
  }
  // Only short names are checked for duplicates, because the short-name map owns the flag objects.
  if (m_flagsByShort.count(shortName)) {
    KES_LOG_ERROR("The flag \"%s\" already exists.", longName);
    return false;
  }
  auto* flag = new TArgFlag;
  flag->shortName = shortName;
  flag->longName = longName;
  flag->type = type;
  flag->mandatory = mandatory;
  flag->shortKey = ToUtf8(shortName);
  flag->longKey = ToUtf8(longName);
  m_flagShortNames.push_back(shortName);
  m_flagsByShort[shortName] = flag;
  // A taken long name keeps its earlier flag.
  if (m_flagsByLong.emplace(longName, flag).second && mandatory) ++m_mandatoryFlagCount;
  return true;
}

const TArgFlag* TArgSyntax::FindFlag(std::wstring_view name) const {
  // A name of three characters or fewer is looked up as a short name; any longer name is looked up
  // as a long name.
  const auto& map = name.size() <= kMaxShortName ? m_flagsByShort : m_flagsByLong;
  const auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

const TArgFlag* TArgSyntax::FindShortFlag(std::wstring_view name) const {
  const auto it = m_flagsByShort.find(name);
  return it == m_flagsByShort.end() ? nullptr : it->second;
}

void TArgSyntax::AddFlagDoc(const std::wstring& name, const std::wstring& description, const std::wstring& valueSyntax,
                            const std::wstring& extraDoc) {
  // The cast is possible because the syntax owns its flags. The documented display name joins both
  // names with a slash.
  auto* flag = const_cast<TArgFlag*>(FindFlag(name));
  if (!flag) {
    KES_LOG_ERROR("TArgSyntax::AddFlagDoc The flag \"%s\" is not declared.", name);
    return;
  }
  flag->displayName = flag->shortName + L"/" + flag->longName;
  flag->description = description;
  flag->valueSyntax = valueSyntax;
  flag->extraDoc = extraDoc;
}

void TArgSyntax::AddBoolReturns(const std::wstring& trueText, const std::wstring& falseText) {
  AddReturn(L"true", trueText);
  AddReturn(L"false", falseText);
}

bool TArgSyntax::GetLongFlagName(std::wstring& name) const {
  const auto it = m_flagsByShort.find(name);
  if (it == m_flagsByShort.end()) return false;
  name = it->second->longName;
  return true;
}

bool TArgSyntax::GetShortFlagName(std::wstring& name) const {
  const auto it = m_flagsByLong.find(name);
  if (it == m_flagsByLong.end()) return false;
  name = it->second->shortName;
  return true;
}

// Type codes that have no case here yield an empty string.
std::wstring TArgSyntax::TypeName(int type) {
  switch (type) {
    case 0: return L"NONE";
    case 1: return L"true|false";
    case 2: return L"int";
    case 3: return L"float";
    case 4: return L"{x=int,y=int}";
    case 5: return L"{x=int,y=int,width=int,height=int}";
    case 6: return L"\"string\"";
    case 7: return L"\"string\" (string should contain 'kespath:' prefix)";
    case 8: return L"{x=int,y=int,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}}";
    case 9: return L"\"object path\"|\"object id\"|object";
    case 10: return L"{text=\"string\",sound=\"string\",language=intlang}";
    case 11: return L"{int,...}";
    case 12: return L"{float,...}";
    case 13: return L"{{x=int,y=int},...}";
    case 14: return L"{{x=int,y=int,width=int,height=int},...}";
    case 15: return L"{\"string1\",\"string2\",...}";
    case 17:
      return L"{{x=xval1,y=yval1,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}},"
             L"...}";
    case 18: return L"{\"object path1\"|\"object id1\"|object1,...}";
    case 19: return L"{{text=\"string\",sound=\"string\",language=intlang},...}";
    case 20: return L"VARIANT";
    default: return std::wstring();
  }
}

const char* TArgSyntax::LogTypeName(int type) {
  switch (type) {
    case 0: return "none";
    case 1: return "bool";
    case 2: return "int";
    case 3: return "float";
    case 4: return "point";
    case 5: return "rect";
    case 6: return "string";
    case 7: return "path";
    case 8: return "sprite";
    case 9: return "kesobject";
    case 10: return "text";
    case 11: return "intlist";
    case 12: return "floatlist";
    case 13: return "pointlist";
    case 14: return "rectlist";
    case 15: return "stringlist";
    case 16: return "pathlist";
    case 17: return "spritelist";
    case 18: return "kesobjectlist";
    case 19: return "textlist";
    case 20: return "variant";
    case 21: return "table";
    default: return "unknown";
  }
}

void TArgSyntax::Clear() {
  // Each flag is deleted once, through the short-name map that owns it. The long-name map only
  // holds the same pointers.
  for (auto& entry : m_flagsByShort) delete entry.second;
  m_flagsByShort.clear();
  m_flagsByLong.clear();
  m_argTypes.clear();
  m_leadingIntCount = 0;
  m_mandatoryCount = 0;
  m_mandatoryFlagCount = 0;
}

void TArgSyntax::Dump() const {
  KES_LOG_INFO("command-syntax:");
  for (const auto& entry : m_flagsByShort)
    KES_LOG_INFO(" Flag: %s\t%s\ttype: %s", entry.second->shortName, entry.second->longName,
                 LogTypeName(entry.second->type));
  for (size_t i = 0; i < m_argTypes.size(); ++i) KES_LOG_INFO(" Arg[%d]: %s", static_cast<int>(i), LogTypeName(m_argTypes[i]));
}

// Optional documented arguments go inside one bracket. With one mandatory argument and docs a, b,
// c the text is "cmd(a [, b, c])". Flags follow in declaration order, each shown as its long name
// with its value syntax, or with TypeName when it has none.
std::string TArgSyntax::HtmlText(const std::wstring& commandName) const {
  std::wstring text = L"<pre class=\"command-syntax\">" + commandName + L"(";
  const int documented = static_cast<int>(m_argDocs.size());
  for (int i = 0; i < documented; ++i) {
    if (i == m_mandatoryCount) text += L" [";
    if (i != 0) text += L", ";
    text += m_argDocs[static_cast<size_t>(i)].first;
  }
  if (m_mandatoryCount < documented) text += L"]";
  if (!m_flagShortNames.empty()) {
    if (documented > 0) text += L", ";
    text += L"{flags=1";
    for (const std::wstring& shortName : m_flagShortNames) {
      const TArgFlag* flag = m_flagsByShort.at(shortName);
      text += L", \n    " + flag->longName + L" = " + (flag->valueSyntax.empty() ? TypeName(flag->type) : flag->valueSyntax);
    }
    text += L"}";
  }
  text += L")</pre>\n";
  return ToUtf8(text);
}

void TArgSyntax::WriteHtml(const std::wstring& commandName, FILE* file) const {
  // A null file writes nothing.
  if (!file) return;
  const std::string text = HtmlText(commandName);
  std::fwrite(text.data(), 1, text.size(), file);
}

void AddCommandToGroup(const std::wstring&, const std::wstring&) {}

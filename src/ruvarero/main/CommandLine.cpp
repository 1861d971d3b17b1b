/*
 * Wraps a wxWidgets command-line parser that is declared only by name in the header. Setup turns
 * argv into wide strings, hands the parser the switch table and the arguments, and records whether
 * the parse succeeded. Each query first checks that record, so before Setup, after a failed parse
 * or when there were no arguments, the queries find nothing, count no parameters and return empty
 * text.
 */
#include "ruvarero/main/CommandLine.h"

#include <wx/cmdline.h>

#include <vector>

#include "baselib/FileNames.h"

struct TCommandLine::TImpl {
  wxCmdLineParser parser;
  // Stays false until Parse returns 0; Found, GetParamCount and GetParam all test it first.
  bool parsed = false;
};

namespace {

// The wxCMD_LINE_NONE entry ends the table for the parser. The one parameter is optional, so a
// start without an input file parses.
const wxCmdLineEntryDesc kEntries[] = {
    {wxCMD_LINE_SWITCH, "w", "window", "no full screen", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "re", "resizeable", "window is resizeable", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "tc", "compression", "texture compression", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "ns", "nosounds", "disable sounds", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "nv", "novideos", "disable videos", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "r", "resolution",
     "resolution of full screen mode (game|auto|desktop) or window size in windowed mode (e.g. 640x480 for a game "
     "with resolution 320x240)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "utw", "usetexforwidescreen",
     "Defines if internally a texture is used for widescreen support (r=auto|desktop). Currently in development "
     "because both techniques make problem on some hardware. Possible settings: true|false",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "ll", "loglevel", "log level for log messages (error|warning|info)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "lf", "logfile",
     "optional path and filename for log file. this can be useful to create a log file before the input file is "
     "loaded. Otherwise the log file is created after the input file was loaded.",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "s", "savegame", "load savegame", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "g", "graphics", "graphics interface", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "l", "language", "game language", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "uld", "uselocaldir",
     "use local directory (default) for savegames, otherwise a common directory will be used (true|false)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "dbo", "depthbufferopt", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

}  // namespace

TCommandLine::TCommandLine() : m_impl(std::make_unique<TImpl>()) {}
TCommandLine::~TCommandLine() = default;

bool TCommandLine::Setup(int argc, char** argv) {
  m_argc = argc;
  // Nothing is handed to the parser here and parsed stays false, so the queries answer as on a
  // failed parse even though the result is true.
  if (argc < 2) return true;
  // The arguments are UTF-8 whatever the process locale says; bytes that are not (a file name in
  // Latin-1, say) are kept as they are, so that a path given here names the same file.
  std::vector<std::wstring> wide;
  // A null entry becomes an empty string, so there are always argc strings and pointers.
  for (int i = 0; i < argc; ++i) wide.push_back(WideFromPathBytes(argv[i] ? argv[i] : ""));
  // The pointers are taken only after wide is filled, since a later push_back could move the
  // strings they point into; wide lives until Setup returns.
  std::vector<wchar_t*> pointers;
  for (auto& w : wide) pointers.push_back(w.data());
  // A null ends the array, as it ends argv.
  pointers.push_back(nullptr);
  m_impl->parser.SetDesc(kEntries);
  m_impl->parser.SetCmdLine(argc, pointers.data());
  // Any non-zero answer counts as failure, whether help was asked for or the arguments were wrong.
  m_impl->parsed = m_impl->parser.Parse(true) == 0;
  return m_impl->parsed;
}

bool TCommandLine::Found(const char* name) const { return m_impl->parsed && m_impl->parser.Found(name); }

bool TCommandLine::Found(const char* name, std::wstring& value) const {
  wxString v;
  if (!m_impl->parsed || !m_impl->parser.Found(name, &v)) return false;
  value = v.ToStdWstring();
  return true;
}

bool TCommandLine::Found(const char* name, long& value) const {
  return m_impl->parsed && m_impl->parser.Found(name, &value);
}

size_t TCommandLine::GetParamCount() const { return m_impl->parsed ? m_impl->parser.GetParamCount() : 0; }

std::wstring TCommandLine::GetParam(size_t index) const {
  // Going through GetParamCount means an unparsed line gives empty text for every index.
  if (index >= GetParamCount()) return {};
  return m_impl->parser.GetParam(index).ToStdWstring();
}

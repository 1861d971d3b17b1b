// The player's command line: the table of switches and options declared to the wxWidgets
// command-line parser (SetupCommandLine) and the parser's answers. wxWidgets must be initialised.
#pragma once

#include <memory>
#include <string>

class TCommandLine {
 public:
  TCommandLine();
  ~TCommandLine();
  TCommandLine(const TCommandLine&) = delete;
  TCommandLine& operator=(const TCommandLine&) = delete;

  // True when there is nothing to parse (argc below 2) or the parse succeeded; on an error the
  // parser prints its usage text (to standard error) and the result is false.
  bool Setup(int argc, char** argv);

  int ArgCount() const { return m_argc; }
  bool Found(const char* name) const;                       // a switch or an option
  bool Found(const char* name, std::wstring& value) const;  // an option with a text value
  bool Found(const char* name, long& value) const;          // an option with a number value
  size_t GetParamCount() const;
  std::wstring GetParam(size_t index) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> m_impl;
  int m_argc = 0;
};

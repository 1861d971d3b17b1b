// kestool's command registry: each source file registers its subcommands with KESTOOL_COMMAND.
// A command gets the words after its name and returns the exit status (0 success, 1 failure).
#pragma once

#include <string>
#include <vector>

using TToolArgs = std::vector<std::string>;
using TToolFunction = int (*)(const TToolArgs& args);

struct TToolCommand {
  const char* name;     // first word(s), e.g. "md5" or "id pack"
  const char* usage;    // argument synopsis
  const char* summary;  // one line for --help
  TToolFunction run;
};

struct TToolRegistrar {
  explicit TToolRegistrar(const TToolCommand& command);
};

// Prints "kestool: " + message to stderr and returns 1.
int ToolFail(const std::string& message);

// Takes "--name VALUE" out of args; true when present (value set), false otherwise.
bool TakeOption(TToolArgs& args, const std::string& name, std::string& value);
bool TakeFlag(TToolArgs& args, const std::string& name);
// Strict integer parse of a whole word (decimal, or hex with 0x); false when it is not one.
bool ParseToolInt(const std::string& word, long long& value);

#define KESTOOL_CONCAT2(a, b) a##b
#define KESTOOL_CONCAT(a, b) KESTOOL_CONCAT2(a, b)
#define KESTOOL_COMMAND(fn, name, usage, summary)                                               \
  static int fn(const TToolArgs& args);                                                         \
  static const TToolRegistrar KESTOOL_CONCAT(fn, _registrar){TToolCommand{name, usage, summary, fn}}; \
  static int fn(const TToolArgs& args)

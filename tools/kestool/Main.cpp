/*
 * Runs kestool. TToolRegistrar appends each command it is given to a shared list, and main picks
 * the registered command whose space-separated name matches the most leading command-line words,
 * then runs it with the words after that name. The helpers let a command take options out of its
 * argument list before counting the positional words, parse whole numbers, and report a failure on
 * standard error with exit status 1. The log writes to standard error at the warning level and is
 * closed once a command returns.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kscommon/scripting/LuaCallDepth.h"
#include "platform/FileIo.h"
#include "platform/Stack.h"
#include "tools/kestool/Tool.h"

namespace {

// A function-local static, so registrars that run during static initialisation in other files find
// the list already constructed, whatever order they run in.
std::vector<TToolCommand>& Commands() {
  static std::vector<TToolCommand> list;
  return list;
}

void PrintHelp() {
  std::printf("kestool: inspect and test Kestrune Player data\n\nusage: kestool COMMAND [ARGS]\n\ncommands:\n");
  // A copy, so sorting it for the help text leaves the list that command matching walks in
  // registration order.
  auto list = Commands();
  std::sort(list.begin(), list.end(), [](const TToolCommand& a, const TToolCommand& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
  for (const auto& c : list) {
    std::string head = std::string(c.name) + (c.usage[0] ? " " : "") + c.usage;
    std::printf("  %-48s %s\n", head.c_str(), c.summary);
  }
}

}  // namespace

TToolRegistrar::TToolRegistrar(const TToolCommand& command) { Commands().push_back(command); }

int ToolFail(const std::string& message) {
  std::fprintf(stderr, "kestool: %s\n", message.c_str());
  return 1;
}

bool TakeOption(TToolArgs& args, const std::string& name, std::string& value) {
  // Only the first occurrence is taken. A name in the last word has no value after it, so it stays
  // in args and the caller's word count then fails.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) {
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
  }
  return false;
}

bool TakeFlag(TToolArgs& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

bool ParseToolInt(const std::string& word, long long& value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Only a 0x or 0X prefix selects base 16: '0x1F' gives 31, while '-0x10' is read in base 10,
  // stops at 'x' and is refused.
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  value = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
  return errno == 0 && end && *end == '\0';
}

int main(int argc, char** argv) {
  // kestool lua runs scripts on this thread.
  PlatformEnsureStackLimit(kLuaThreadStackBytes);
  // An interrupt, a termination or a hang-up takes away the new file a command is writing (a
  // container, a project, a picture) before it ends kestool: the old file stays as it was.
  PlatformRemoveNewFilesOnSignals();
  LogToStderr();
  SetLogLevel(kLogWarning);
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintHelp();
    // Asking for help exits 0, but giving no command prints the same help and exits 1.
    return words.empty() ? 1 : 0;
  }
  // The longest registered name that matches the leading words wins ("id pack" before "id").
  const TToolCommand* best = nullptr;
  size_t bestWords = 0;
  for (const auto& c : Commands()) {
    std::vector<std::string> nameWords;
    std::string w;
    for (const char* p = c.name;; ++p) {
      if (*p == ' ' || *p == '\0') {
        if (!w.empty()) nameWords.push_back(w);
        w.clear();
        if (*p == '\0') break;
      } else {
        w += *p;
      }
    }
    // With the words 'id pack 5 3', the name 'id pack' beats a one-word 'id', and '5 3' becomes
    // the command's arguments.
    if (nameWords.size() <= words.size() && std::equal(nameWords.begin(), nameWords.end(), words.begin()) &&
        nameWords.size() > bestWords) {
      best = &c;
      bestWords = nameWords.size();
    }
  }
  if (!best) {
    std::fprintf(stderr, "kestool: unknown command '%s' (see kestool --help)\n", words[0].c_str());
    return 1;
  }
  TToolArgs rest(words.begin() + static_cast<long>(bestWords), words.end());
  int rc = best->run(rest);
  CloseLog();
  return rc;
}

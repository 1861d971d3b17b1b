// Shell commands for the tests, the fuzz targets and the benchmarks that make their files with
// command-line tools (ffmpeg, the demo's scripts). The command's text holds no path: the paths go
// to the shell as its positional parameters ("$1", "$2", ...), so that a folder named with quotes,
// spaces, parentheses or "$" reaches the tool as the one word it is.
#pragma once

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs `/bin/sh -c script sh arguments...` and waits for it: the script's exit status, or -1 when
// the shell could not be started or did not exit (a signal ended it).
inline int RunShell(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> words = {"sh", "-c", script, "sh"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs ffmpeg, quiet and overwriting, with arguments (the input options and inputs) and the output
// file out, which they may name "$1"; the files they read are inputs, which they name "$2", "$3",
// ... The exit status as RunShell gives it.
inline int RunFfmpeg(const std::string& arguments, const std::string& out,
                     const std::vector<std::string>& inputs = {}) {
  std::vector<std::string> files = {out};
  files.insert(files.end(), inputs.begin(), inputs.end());
  return RunShell("ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " \"$1\"", files);
}

// Running a program without a shell and collecting its output streams and exit status.
#include "support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testing_support {
namespace {

std::string Slurp(FILE* file) {
  std::string text;
  // The child shares this file's offset and leaves it at the end of its output, so reading must
  // start over.
  std::rewind(file);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env) {
  ProgramResult result;
  // Files instead of pipes: the child cannot block on a full pipe, so the parent can wait for it
  // first and read both streams afterwards.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr || argv.empty()) return result;
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers inherited
    // from the parent, which then sees status 127.
    _exit(127);
  }
  int status = 0;
  // A failed fork or a child ended by a signal leaves exitStatus at -1.
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  }
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

}  // namespace testing_support

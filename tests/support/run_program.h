// Runs a program (no shell) with extra environment variables and collects what it
// printed on each stream and its exit status.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace testing_support

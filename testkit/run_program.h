// Starting the build's own programs (quillon, quillon-sprite-view) from a test, as a scripted run
// from outside would.
#pragma once

#include <string>
#include <vector>

namespace testkit {

// Runs the program of that name from the build folder with the arguments given and the test's
// environment, where `env` entries ("NAME=value") replace variables of the same name. Returns
// its exit code, or -1 when it could not be started or did not exit normally.
int RunProgram(const std::string& name, const std::vector<std::string>& args = {},
               const std::vector<std::string>& env = {});

}  // namespace testkit

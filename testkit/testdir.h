// The current test's own folders (made fresh for every test case by the test entry).
#pragma once
#include <string>

namespace testkit {

std::string TestDir();    // root of this test's temporary tree
std::string GameDir();    // the program folder (QUILLON_GAME_DIR) and working directory
std::string ConfigDir();  // XDG_CONFIG_HOME
// The checked-in picture of a golden test: <source tree>/tests/golden/<name>.
std::string GoldenPath(const std::string& name);

}  // namespace testkit

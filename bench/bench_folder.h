// The benchmarks' program folder: one temporary folder per run holding the game folder and the
// settings home (removed at exit), and the testkit's folder names pointing into it, so that the
// testkit writers work outside the test driver.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline const std::string& Folder() {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "quillon-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    std::filesystem::create_directories(t + "/game");
    setenv("QUILLON_GAME_DIR", (t + "/game").c_str(), 1);
    setenv("XDG_CONFIG_HOME", t.c_str(), 1);
    if (chdir((t + "/game").c_str()) != 0) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return t;
  }();
  return dir;
}

inline std::string GameFolder() { return Folder() + "/game"; }

}  // namespace bench

// One definition per benchmark program: include this header in one source file only.
namespace testkit {
std::string TestDir() { return bench::Folder(); }
std::string GameDir() { return bench::GameFolder(); }
std::string ConfigDir() { return bench::Folder(); }
}  // namespace testkit

// A private program folder for the scenario's file fuzzers: the input goes into one file below
// it, the log is off, and the folder goes when the fuzzer exits.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/log.h"

namespace fuzz_scenario {

inline std::string& Folder() {
  static std::string dir;
  return dir;
}

inline void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
}

// Writes the bytes to `relative` (below the program folder) and starts the file layer afresh.
inline void PutFile(const std::string& relative, const uint8_t* data, size_t size) {
  if (Folder().empty()) {
    char tmpl[] = "/tmp/quillon-fuzz-scenario-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    Folder() = tmpl;
    setenv("QUILLON_GAME_DIR", tmpl, 1);
    std::filesystem::create_directories(Folder() + "/data");
    std::filesystem::create_directories(Folder() + "/save");
    std::atexit(RemoveFolder);
    SetLogEnabled(0);  // bad files are logged; the log itself is not under test
  }
  std::ofstream f(Folder() + "/" + relative, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  f.close();
  ResetFileState();
}

}  // namespace fuzz_scenario

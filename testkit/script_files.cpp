// Assembled scripts for tests: the bytes of a source, and a script put into the program folder.
#include <cstdio>

#include "testkit/game_files.h"
#include "testkit/script_asm.h"

namespace testkit {

std::vector<uint8_t> Script(const std::string& source) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!AssembleScript(source, &bytes, &error)) {
    std::fprintf(stderr, "script refused: %s\n", error.c_str());
    bytes.clear();
  }
  return bytes;
}

bool PutScript(const std::string& name, const std::string& source) {
  const std::vector<uint8_t> bytes = Script(source);
  return !bytes.empty() && PutGameFile("script/" + name + ".scr", bytes);
}

}  // namespace testkit

// Assembled scripts put into the program folder of a test.
#include "testkit/game_files.h"
#include "testkit/script_asm.h"

namespace testkit {

bool PutScript(const std::string& name, const std::string& source) {
  const std::vector<uint8_t> bytes = Script(source);
  return !bytes.empty() && PutGameFile("script/" + name + ".scr", bytes);
}

}  // namespace testkit

// libFuzzer target for the staff text data\staff.txt: whatever its bytes, the roll's lines are
// at most 229 of at most 127 bytes, none ending inside a double-byte character.
#include <cstring>

#include "fuzz/scenario_files.h"
#include "platform/sys/text.h"
#include "scenario/staff_roll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  fuzz_scenario::PutFile("data/staff.txt", data, size);
  ForgetStaffLines();
  InitStaffLines();
  for (const auto& line : g_StaffLines) {
    const size_t n = strnlen(line, STAFF_LINE_BYTES);
    if (n >= STAFF_LINE_BYTES) __builtin_trap();
    size_t i = 0;
    while (i < n) i += IsDBCSLeadByte(static_cast<BYTE>(line[i])) ? 2 : 1;
    if (i != n) __builtin_trap();
  }
  return 0;
}

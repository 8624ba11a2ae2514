// libFuzzer target for the staff text data\staff.txt: any bytes give at most 229 lines of at
// most 127 bytes, none ending inside a double-byte character.
#include <cstring>

#include "platform/sys/text.h"
#include "scenario/staff_roll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  static char lines[STAFF_LINE_COUNT][STAFF_LINE_BYTES];
  const int count = ParseStaffLines(data, static_cast<DWORD>(size), lines);
  if (count < 0 || count > STAFF_LINE_COUNT) __builtin_trap();
  for (const auto& line : lines) {
    const size_t n = strnlen(line, STAFF_LINE_BYTES);
    if (n >= STAFF_LINE_BYTES) __builtin_trap();
    size_t i = 0;
    while (i < n) i += IsDBCSLeadByte(static_cast<BYTE>(line[i])) ? 2 : 1;
    if (i != n) __builtin_trap();
  }
  return 0;
}

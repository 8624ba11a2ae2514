// libFuzzer target for the menus' row builders: the input's first byte splits it into job-file
// bytes, read by the job-table reader, and raw record fields (item and race names, descriptions,
// elements) that no terminator need end. Every row keeps its width, never splits a double-byte
// character and never reads past its field.
#include <cstring>
#include <vector>

#include "platform/sys/text.h"
#include "scenario/menus.h"

namespace {

// Whether the first n bytes walk as whole characters.
bool WholeCharacters(const char* s, size_t n) {
  size_t i = 0;
  while (i < n) i += (IsDBCSLeadByte((BYTE)s[i]) && s[i + 1]) ? 2 : 1;
  return i == n;
}

// Whether a single-byte "*" stands among the text's characters (a trail byte may be 0x2a).
bool HasStar(const char* s) {
  for (size_t i = 0; s[i];) {
    if (s[i] == '*') return true;
    i += (IsDBCSLeadByte((BYTE)s[i]) && s[i + 1]) ? 2 : 1;
  }
  return false;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A field of exactly `n` bytes from the input (zero-filled past its end) in a heap block of its
// own size, so a read past the field is caught by the address checks.
std::vector<char> Field(const uint8_t* data, size_t size, size_t* at, size_t n) {
  std::vector<char> f(n, 0);
  for (size_t i = 0; i < n && *at < size; ++i) f[i] = (char)data[(*at)++];
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  const size_t split = 1 + (size - 1) * data[0] / 255;
  JobRecord jobs[JOB_COUNT] = {};
  const int n = ParseJobTable(data + 1, split - 1, jobs);
  Check(n >= 0 && n <= JOB_COUNT && (size_t)n * JOB_RECORD_SIZE <= split - 1);
  for (int j = 0; j < n; ++j) {
    Check(std::strlen(jobs[j].name) <= JOB_NAME_SIZE);
    char row[96];
    FormatJobRow(row, sizeof row, jobs[j].name, jobs[j].days, jobs[j].cost);
    Check(std::strlen(row) < sizeof row && WholeCharacters(row + 2, JOB_NAME_BYTES));
  }
  size_t at = split;
  while (at < size) {
    const std::vector<char> name = Field(data, size, &at, ITEM_NAME_SIZE);
    const std::vector<char> race = Field(data, size, &at, RACE_NAME_SIZE);
    const std::vector<char> text = Field(data, size, &at, DESCRIPTION_SIZE);
    const int value = at + 1 < size ? (int)(int16_t)(data[at] | data[at + 1] << 8) : 0;
    at += 2;
    char shop[48], item[ITEM_ROW_SIZE], pad[SHOP_NAME_BYTES + 1];
    FormatShopRow(shop, sizeof shop, name.data(), value);
    Check(WholeCharacters(shop, SHOP_NAME_BYTES) && std::strlen(shop) >= SHOP_NAME_BYTES + 6);
    FormatItemText(item, name.data(), value);
    Check(WholeCharacters(item, ITEM_ROW_NAME_BYTES) && std::strlen(item) < ITEM_ROW_SIZE);
    Check(PadNameField(pad, race.data(), RACE_NAME_SIZE, SHOP_NAME_BYTES) == SHOP_NAME_BYTES);
    char line1[DESCRIPTION_SIZE + 1], line2[DESCRIPTION_SIZE + 1], stripped[DESCRIPTION_SIZE + 1];
    SplitDescription(text.data(), DESCRIPTION_SIZE, line1, line2, sizeof line1);
    StripStars(text.data(), DESCRIPTION_SIZE, stripped, sizeof stripped);
    Check(std::strlen(line1) + std::strlen(line2) <= DESCRIPTION_SIZE);
    Check(!HasStar(stripped));
    char a = 0, b = 0;
    ElementChars(value, &a, &b);
    Check(a != 0 && b != 0);
  }
  return 0;
}

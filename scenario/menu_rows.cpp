// Row texts of the shop, job and item menus, built from width-limited fields cut on character
// boundaries, and the bounded readers of the job file and of record strings.
#include <cstring>

#include "core/messages.h"
#include "platform/sys/text.h"
#include "scenario/file_fields.h"
#include "scenario/menus.h"

namespace {

const char kWideBlank[2] = {'\x81', '\x40'};

size_t BoundedLength(const char* s, size_t field) {
  size_t n = 0;
  while (n < field && s[n]) ++n;
  return n;
}

}  // namespace

size_t PadNameField(char* out, const char* name, size_t field, size_t width) {
  const size_t len = name ? BoundedLength(name, field) : 0;
  const size_t room = len < width ? len : width;
  // Whole characters only: a lead byte whose trail is cut off or missing is left out, so it
  // cannot swallow the padding or the number that follows.
  size_t keep = 0;
  while (keep < room) {
    const size_t step = IsDBCSLeadByte((BYTE)name[keep]) ? 2 : 1;
    if (keep + step > room) break;
    keep += step;
  }
  if (keep) std::memcpy(out, name, keep);
  size_t n = keep;
  // An odd remainder takes one single blank, so no half of a double-width blank is left.
  if ((width - n) % 2) out[n++] = ' ';
  while (n < width) {
    out[n++] = kWideBlank[0];
    out[n++] = kWideBlank[1];
  }
  out[n] = 0;
  return n;
}

void FormatShopRow(char* out, size_t size, const char* name, int price) {
  char field[SHOP_NAME_BYTES + 1];
  PadNameField(field, name, ITEM_NAME_SIZE, SHOP_NAME_BYTES);
  wnsprintfA(out, (int)size, "%s %5d", field, price);
}

void FormatJobRow(char* out, size_t size, const char* name, int days, int cost) {
  char field[JOB_NAME_BYTES + 1];
  PadNameField(field, name, JOB_NAME_SIZE, JOB_NAME_BYTES);
  wnsprintfA(out, (int)size, "\x81\x40%s%2d%s   %5d  ", field, days, g_MessageText[65], cost);
}

void FormatItemText(char* out, const char* name, int count) {
  char field[ITEM_ROW_NAME_BYTES + 1];
  PadNameField(field, name, ITEM_NAME_SIZE, ITEM_ROW_NAME_BYTES);
  wnsprintfA(out, ITEM_ROW_SIZE, "%s%3d", field, count);
}

void SplitDescription(const char* text, size_t field, char* line1, char* line2, size_t lineSize) {
  line1[0] = line2[0] = 0;
  if (!text || lineSize == 0) return;
  const size_t len = BoundedLength(text, field);
  size_t star = len;
  for (size_t i = 0; i < len;) {
    if (text[i] == '*') {
      star = i;
      break;
    }
    i += (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < len) ? 2 : 1;
  }
  size_t n1 = sys::Cp932PrefixLength(text, star, lineSize - 1);
  std::memcpy(line1, text, n1);
  line1[n1] = 0;
  if (star < len) {
    const char* rest = text + star + 1;
    size_t n2 = sys::Cp932PrefixLength(rest, len - star - 1, lineSize - 1);
    std::memcpy(line2, rest, n2);
    line2[n2] = 0;
  }
}

void StripStars(const char* text, size_t field, char* out, size_t outSize) {
  size_t n = 0;
  if (outSize == 0) return;
  const size_t len = text ? BoundedLength(text, field) : 0;
  for (size_t i = 0; i < len;) {
    const size_t step = (IsDBCSLeadByte((BYTE)text[i]) && i + 1 < len) ? 2 : 1;
    if (step == 1 && text[i] == '*') {
      ++i;
      continue;
    }
    if (n + step > outSize - 1) break;
    std::memcpy(out + n, text + i, step);
    n += step;
    i += step;
  }
  out[n] = 0;
}

void ElementChars(int element, char* first, char* second) {
  if (element < 0 || element > 4) element = 0;
  const char* pairs = g_MessageText[83];
  const size_t len = std::strlen(pairs);
  const size_t i = (size_t)element * 2;
  *first = i < len ? pairs[i] : ' ';
  *second = i + 1 < len ? pairs[i + 1] : ' ';
}

int ParseJobTable(const BYTE* bytes, size_t size, JobRecord* out) {
  if (!bytes) return 0;
  if (size > (size_t)JOB_COUNT * JOB_RECORD_SIZE) size = (size_t)JOB_COUNT * JOB_RECORD_SIZE;
  const int count = (int)(size / JOB_RECORD_SIZE);
  for (int j = 0; j < count; ++j) {
    const BYTE* r = bytes + (size_t)j * JOB_RECORD_SIZE;
    ff::Name(out[j].name, r, JOB_NAME_SIZE);
    out[j].days = ff::U16(r + 60);
    out[j].cost = ff::U16(r + 62);
  }
  return count;
}

// The message table: the number entry, the Shift-JIS texts and the formats callers fill.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "platform/sys/text.h"

namespace {

// Checks message table entries by index: the one read as a number, the double-byte texts after
// conversion to UTF-8, and the formats, which are filled here with the argument types and order
// that they expect.
std::string Utf8(const char* cp932) {
  std::string out;
  EXPECT_TRUE(sys::Cp932ToUtf8(cp932, std::strlen(cp932), &out)) << cp932;
  return out;
}

TEST(MessageText, MediaKindReadsAsANumber) {
  EXPECT_EQ(MessageNumber(MSG_MEDIA_KIND), 2);
  // Indices just outside the table on either side give 0 and do not read past it.
  EXPECT_EQ(MessageNumber(-1), 0);
  EXPECT_EQ(MessageNumber(MESSAGE_COUNT), 0);
  for (int i = 0; i < MESSAGE_COUNT; ++i) ASSERT_NE(g_MessageText[i], nullptr) << i;
}

TEST(MessageText, DoubleByteEntriesAreValidShiftJis) {
  EXPECT_EQ(Utf8(g_MessageText[10]),
            "’”′″、。々〉》」』】〕ぁぃぅぇぉっゃゅょゎ゛゜ゝゞァィゥェォッャュョヮヵヶ・ーヽヾ！％），．：；？］｝‥");
  EXPECT_EQ(Utf8(g_MessageText[72]), "Found %d Zel! （Money: %d Zel）");
}

TEST(MessageText, FormatsGiveTheSaveMenuLine) {
  char chapter[8];
  std::snprintf(chapter, sizeof chapter, "%s", g_MessageText[52]);
  // The entry is a template ending in the digit 0 at index 3. Adding the chapter number to that
  // character turns it into 3, which works for single digits only.
  chapter[3] = static_cast<char>(chapter[3] + 3);
  char time[16], line[96];
  std::snprintf(time, sizeof time, g_MessageText[62], 17 - 12);
  std::snprintf(line, sizeof line, g_MessageText[30], 2006, 5, 19, 13, 5, chapter, time);
  EXPECT_STREQ(line, "2006/05/19  13:05  Ch 3  5:00 PM");
  char am[16], noon[16];
  std::snprintf(am, sizeof am, g_MessageText[91], 10);
  std::snprintf(noon, sizeof noon, g_MessageText[61], 12);
  EXPECT_STREQ(am, "10:00 AM");
  EXPECT_STREQ(noon, "12:00 PM");
}

}  // namespace

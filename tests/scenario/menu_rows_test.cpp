// Row texts of the shop, job and item menus, the bounded description readers and the job file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/messages.h"
#include "scenario/menus.h"
#include "testkit/menu_art.h"

namespace {

// Each blank is the Shift-JIS pair 81 40, so W(7) fills a 14-byte name column.
std::string W(int n) {  // n double-width blanks
  std::string s;
  for (int i = 0; i < n; ++i) s += "\x81\x40";
  return s;
}

// A name field of `field` bytes filled with `fill` and no terminator inside it; what follows
// the field must never be read.
std::string Unterminated(size_t field, char fill) { return std::string(field, fill) + "GARBAGE"; }

// The name column is 14 bytes in both rows. An odd-length name first gets one ASCII blank, then
// double-width ones: "Pot" is 3 + 1 + 5 * 2 = 14. Cutting the 15-byte mixed15 at 14 would split
// its last character, so 13 bytes stay and a blank fills the column.
TEST(MenuRows, ShopJobAndItemRowsAreCutAndPaddedOnCharacterBoundaries) {
  const std::string kusa = testkit::Sjis("薬草");  // 4 bytes
  const std::string jp14 = testkit::Sjis("薬草薬草薬草薬");
  const std::string mixed15 = "a" + jp14;
  const std::string ascii32 = Unterminated(ITEM_NAME_SIZE, 'x');
  const struct {
    std::string name;
    std::string shop;   // price 80
    std::string item;   // count 7
  } cases[] = {
      {"", W(7) + "    80", W(7) + "  7"},
      {"Pot", "Pot " + W(5) + "    80", "Pot " + W(5) + "  7"},
      {"ThirteenBytes", "ThirteenBytes     80", "ThirteenBytes   7"},
      {"FourteenBytes!", "FourteenBytes!    80", "FourteenBytes!  7"},
      {"FifteenBytesXYZ", "FifteenBytesXY    80", "FifteenBytesXY  7"},
      {ascii32, std::string(14, 'x') + "    80", std::string(14, 'x') + "  7"},
      {jp14, jp14 + "    80", jp14 + "  7"},
      {"A" + kusa.substr(0, 2), "A" + kusa.substr(0, 2) + " " + W(5) + "    80", "A" + kusa.substr(0, 2) + " " + W(5) + "  7"},
      {mixed15, mixed15.substr(0, 13) + "     80", mixed15.substr(0, 13) + "   7"},
      // A lead byte without its trail (a damaged name) is left out, not joined to the padding.
      {"Bad\x88", "Bad " + W(5) + "    80", "Bad " + W(5) + "  7"},
      {std::string(13, 'z') + "\xEE\xFF", std::string(13, 'z') + "     80", std::string(13, 'z') + "   7"},
  };
  for (const auto& c : cases) {
    char shop[48], item[ITEM_ROW_SIZE];
    FormatShopRow(shop, sizeof shop, c.name.c_str(), 80);
    FormatItemText(item, c.name.c_str(), 7);
    EXPECT_EQ(std::string(shop), c.shop) << c.name;
    EXPECT_EQ(std::string(item), c.item) << c.name;
  }
  // Prices and counts wider than their columns push the text on but stay within the row.
  char shop[48];
  // 80 takes six bytes after the name, but -32768 takes seven: a blank stays in front of its six
  // characters, so the row grows to 21 bytes.
  FormatShopRow(shop, sizeof shop, "FourteenBytes!", -32768);
  EXPECT_EQ(std::string(shop), "FourteenBytes! -32768");
  char item[ITEM_ROW_SIZE];
  FormatItemText(item, jp14.c_str(), 999);
  EXPECT_EQ(std::string(item), jp14 + "999");
}

TEST(MenuRows, JobRowsKeepTheNameWithinThirtyFourBytesOfItsField) {
  const std::string day = g_MessageText[65];
  const std::string jp = testkit::Sjis("薪割り");  // 6 bytes
  // A row is one double-width blank, 34 name bytes, the days in two columns, the day text and the
  // cost. The 6-byte name is padded with W(14), as 6 + 28 = 34; "Odd" takes 3 + 1 + 30.
  const struct {
    std::string name;
    std::string row;
  } cases[] = {
      {"", W(18) + " 3" + day + "     120  "},
      {jp, W(1) + jp + W(14) + " 3" + day + "     120  "},
      {"Odd", W(1) + "Odd " + W(15) + " 3" + day + "     120  "},
      {std::string(35, 'j'), W(1) + std::string(34, 'j') + " 3" + day + "     120  "},
      {Unterminated(JOB_NAME_SIZE, 'k'), W(1) + std::string(34, 'k') + " 3" + day + "     120  "},
  };
  for (const auto& c : cases) {
    char row[96];
    FormatJobRow(row, sizeof row, c.name.c_str(), 3, 120);
    EXPECT_EQ(std::string(row), c.row) << c.name;
  }
}

TEST(MenuRows, DescriptionsSplitAtTheirFirstStarInsideTheField) {
  const std::string jp = testkit::Sjis("毒を治す");
  const struct {
    std::string text;
    std::string line1, line2, stripped;
  } cases[] = {
      {"Heals 50.*Once.", "Heals 50.", "Once.", "Heals 50.Once."},
      {"No star", "No star", "", "No star"},
      {jp + "*" + jp + "*x", jp, jp + "*x", jp + jp + "x"},
      {"*", "", "", ""},
      // A star past the 64-byte field is never seen.
      {std::string(64, 'd') + "*tail", std::string(64, 'd'), "", std::string(64, 'd')},
  };
  for (const auto& c : cases) {
    // The extra byte holds the terminator when the text fills the whole field, as the 64 d's do.
    char a[DESCRIPTION_SIZE + 1], b[DESCRIPTION_SIZE + 1], s[DESCRIPTION_SIZE + 1];
    SplitDescription(c.text.c_str(), DESCRIPTION_SIZE, a, b, sizeof a);
    StripStars(c.text.c_str(), DESCRIPTION_SIZE, s, sizeof s);
    EXPECT_EQ(std::string(a), c.line1) << c.text;
    EXPECT_EQ(std::string(b), c.line2) << c.text;
    EXPECT_EQ(std::string(s), c.stripped) << c.text;
  }
}

TEST(MenuRows, ElementsOutsideTheTableShowNone) {
  const struct {
    int element;
    char a, b;
  } cases[] = {{0, 'N', ' '}, {1, 'E', ' '}, {2, 'W', 'd'}, {3, 'W', 't'}, {4, 'F', ' '}, {5, 'N', ' '}, {-1, 'N', ' '}, {32767, 'N', ' '}};
  for (const auto& c : cases) {
    // Neither zero is an expected letter, so an output left unwritten fails the case.
    char a = 0, b = 0;
    ElementChars(c.element, &a, &b);
    EXPECT_EQ(a, c.a) << c.element;
    EXPECT_EQ(b, c.b) << c.element;
  }
}

TEST(MenuRows, TheJobFileGivesWholeRecordsOfAtMostFifteen) {
  std::vector<testkit::JobSpec> jobs;
  // Days are i + 1 and costs i * 10, so a record read from the wrong offset shows up: job1 must
  // give 2 and 10.
  for (int i = 0; i < 17; ++i) jobs.push_back({"job" + std::to_string(i), (uint16_t)(i + 1), (uint16_t)(i * 10)});
  jobs[2].terminated = false;
  const std::vector<uint8_t> all = testkit::JobFileBytes(jobs);
  // Only whole 64-byte records count: 64 * 3 + 10 = 202 bytes give 3 and the last 10 are dropped.
  // 960 is 15 * 64; the two surplus jobs of the full file add nothing.
  const struct {
    size_t size;
    int records;
  } cases[] = {{0, 0}, {63, 0}, {64, 1}, {64 * 3 + 10, 3}, {960, 15}, {all.size(), 15}};
  for (const auto& c : cases) {
    // Zeroed afresh, so records of the previous case can't satisfy the checks below.
    JobRecord table[JOB_COUNT] = {};
    EXPECT_EQ(ParseJobTable(all.data(), c.size, table), c.records) << c.size;
    if (c.records > 1) {
      EXPECT_STREQ(table[1].name, "job1");
      EXPECT_EQ(table[1].days, 2);
      EXPECT_EQ(table[1].cost, 10);
    }
    if (c.records > 2) {
      // The table must hold a terminator right behind the full field, or strlen would run on.
      EXPECT_EQ(std::strlen(table[2].name), (size_t)JOB_NAME_SIZE);  // unterminated: its field only
    }
    if (c.records == 15) {
      EXPECT_STREQ(table[14].name, "job14");
    }
  }
}

}  // namespace

// The staff text data\staff.txt: Shift-JIS credit lines, a whole credit list in the game's
// order, and damaged variants for the reader's checks.
#include <string>
#include <vector>

#include "platform/sys/text.h"
#include "testkit/wav.h"
#include "testkit/screen_pictures.h"

namespace testkit {

// Every line, the last included, gets CR LF.
std::vector<uint8_t> StaffText(const std::vector<std::string>& utf8Lines) {
  std::vector<uint8_t> out;
  for (const std::string& line : utf8Lines) {
    std::string sjis;
    // A line that cannot be converted goes in with its bytes unchanged.
    if (!sys::Utf8ToCp932(line, &sjis)) sjis = line;
    out.insert(out.end(), sjis.begin(), sjis.end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return out;
}

std::vector<std::string> StaffCredits() {
  const char* const headings[17] = {"企画", "脚本", "原画", "彩色", "背景", "音楽", "効果音", "演出",
                                    "プログラム", "スクリプト", "ムービー", "声の出演", "テスト", "広報",
                                    "制作進行", "協力", "制作"};
  const char* const family[8] = {"青木", "石田", "上野", "江口", "小川", "加藤", "木村", "工藤"};
  const char* const given[8] = {"晴", "美咲", "翔太", "千尋", "悠人", "菜々", "大輔", "葵"};
  std::vector<std::string> lines = {"$クイロン", "", "$スタッフ", "", "", "", "", ""};
  int names = 0;
  for (int h = 0; h < 17; ++h) {
    lines.push_back(std::string("%") + headings[h]);
    lines.push_back("");
    // Nine headings of 4 and eight of 3 give 36 + 24.
    const int count = h < 9 ? 4 : 3;  // 60 names in all
    for (int k = 0; k < count; ++k, ++names) {
      if (names == 30) {
        lines.push_back("瑞");  // a single double-byte character
        // The loop step still counts this entry, so the total stays at 60.
        continue;
      }
      // Both picks depend on names modulo 8, so full names repeat every eight entries; entry 1
      // takes family 3 and given 5.
      lines.push_back(std::string(family[(names * 3) % 8]) + "　" + given[(names * 5) % 8]);
    }
    for (int k = 0; k < 6 && h < 16; ++k) lines.push_back("");
  }
  while (lines.size() < 229) lines.push_back("");
  // The list above comes to 8 + 34 + 60 + 96 = 198 lines, so 31 blank ones fill it up. The resize
  // would matter only if it grew past 229.
  lines.resize(229);
  return lines;
}

std::vector<uint8_t> DamagedStaffText(StaffDamage damage) {
  std::vector<uint8_t> out;
  auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  switch (damage) {
    case StaffDamage::LongLines:
      for (int i = 0; i < 5; ++i) put(std::string(300, 'A' + i) + "\r\n");
      break;
    case StaffDamage::SplitCharacter:
      // The lead byte lands at offset 126 and its trail byte at 127, so a cut after 127 bytes
      // parts them.
      put(std::string(126, 'x'));  // the double-byte character would end at byte 128
      put("\x88\x9f\r\n");
      break;
    case StaffDamage::TooManyLines:
      // These lines end in LF alone.
      for (int i = 0; i < 1000; ++i) put("%line" + std::to_string(i) + "\n");
      break;
    case StaffDamage::NoNewline: put(std::string(5000, 'n')); break;
    case StaffDamage::NulBytes:
      // The explicit length is needed because a plain literal would stop at the first NUL.
      put(std::string("ab\0cd\r\n", 7));
      put(std::string("\0\0\0\n", 4));
      break;
    // The first lead byte is followed by CR, which a reader pairing bytes blindly would swallow;
    // the second has nothing after it.
    case StaffDamage::LoneLeadByte: put("abc\x88\r\nde\x88"); break;
    case StaffDamage::LoneCarriageReturns: put("a\rb\r\r\rc\r"); break;
  }
  return out;
}

bool WriteStaffText(const std::string& gameDir, const std::vector<uint8_t>& bytes) {
  return WriteMediaFile(gameDir + "/data/staff.txt", bytes);
}

}  // namespace testkit

// The sample's pictures: the day's backgrounds and the bay's CG, Lisette and Arlen with their
// faces, the title and gallery pages, the town map, the staff roll's pictures and credits, and
// the message window's parts.
#include <cmath>

#include "sample/sample_internal.h"
#include "testkit/adventure_pictures.h"
#include "testkit/frame_bitmap.h"
#include "testkit/screen_pictures.h"
#include "testkit/testdir.h"

namespace sample {

namespace {

// The inn's room: plank walls, a window on the evening sky, a table with a lamp.
bool PutInn(const std::string& dir) {
  testkit::Canvas c(640, 480, 0x6A4A30);
  for (int x = 0; x < 640; x += 40) c.Fill(x, 0, x + 2, 330, 0x4A3220);
  c.Fill(0, 330, 640, 480, 0x8A6440);
  for (int y = 340; y < 480; y += 28) c.Fill(0, y, 640, y + 2, 0x6A4A30);
  for (int y = 0; y < 160; ++y) {  // the window: sky from blue to orange
    const uint32_t r = 60 + y, g = 80 + y / 2, b = 180 - y / 2;
    c.Fill(380, 60 + y, 560, 61 + y, r << 16 | g << 8 | b);
  }
  c.Frame(378, 58, 562, 222, 0x2A1A10);
  c.Fill(468, 60, 472, 220, 0x2A1A10);
  c.Fill(80, 300, 320, 316, 0x5A3A20);  // the table
  c.Fill(96, 316, 108, 400, 0x4A2A18);
  c.Fill(292, 316, 304, 400, 0x4A2A18);
  c.Fill(180, 250, 210, 300, 0xF0D080);  // the lamp
  c.Fill(186, 240, 204, 250, 0x806040);
  c.Text(24, 24, "宿屋「かもめ亭」", 28, 0xF8E8C8, true);
  return c.Save(dir + "/bmp/inn.bmp");
}

// The view over the bay (the CG "v001a"): the sea under the sun with three sailing boats.
testkit::SpritePicture Bay() {
  testkit::SpritePicture p = testkit::AdventureBackground(2);
  const int boats[3][3] = {{150, 280, 40}, {330, 255, 26}, {470, 290, 44}};  // x, waterline, size
  for (const auto& b : boats)
    for (int y = b[1] - 2 * b[2]; y < b[1] + b[2] / 3; ++y)
      for (int x = b[0] - b[2]; x < b[0] + b[2]; ++x) {
        const int dy = y - b[1], dx = x - b[0];
        uint32_t c = 0;
        if (dy >= 0 && std::abs(dx) < b[2] - dy) c = 0x603820;                      // hull
        else if (dy < 0 && dx >= 0 && dx < b[2] * 3 / 4 && -dy < 2 * b[2] - dx * 8 / 3) c = 0xF8F4E8;  // sail
        else if (dy < 0 && dx >= -1 && dx < 1) c = 0x402818;                        // mast
        if (c) p.pixels[static_cast<size_t>(y) * 640 + x] = c;
      }
  return p;
}

// The first CG sheet: the bay's thumbnail in the first of its 20 slots (96 x 72 each), the other
// slots in their own colours (their pictures are locked in the sample).
testkit::SpritePicture CgSheet(const testkit::SpritePicture& bay) {
  testkit::SpritePicture p;
  p.width = 480;
  p.height = 288;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int slot = y / 72 * 5 + x / 96;
      p.pixels[static_cast<size_t>(y) * p.width + x] =
          slot == 0 ? bay.pixels[static_cast<size_t>(y * 480 / 72) * 640 + x * 640 / 96] : testkit::ThumbColour(0, slot);
    }
  return p;
}

// Credit lines of the staff roll: who made what in the sample.
std::vector<std::string> Credits() {
  std::vector<std::string> lines = {"$クイロン サンプルゲーム", "", "$Quillon sample game", "", "", "", ""};
  const char* const parts[][3] = {{"%シナリオ", "sample/scripts", "リゼットとアーレンの一日"},
                                  {"%絵", "描画コード", "testkit"},
                                  {"%音楽", "bgm01  bgm02", "合成音"},
                                  {"%声", "リゼット", "アーレン"},
                                  {"%エンジン", "Quillon", "C++20 / Linux"}};
  for (const auto& part : parts) {
    lines.insert(lines.end(), {part[0], "", part[1], "", part[2], "", "", "", "", "", ""});
  }
  lines.insert(lines.end(), {"%おわり", "", "遊んでくれてありがとう", "Thank you for playing"});
  return lines;
}

// The staff roll's nine pictures (ending 2: y011 to y019), moments of the day.
bool PutRollPictures() {
  const char* const words[9] = {"朝", "港", "丘", "湾", "町", "草原", "宿", "夕暮れ", "祭り"};
  const int styles[9] = {0, 2, 1, 2, 0, 1, 3, 3, 0};
  for (int k = 0; k < 9; ++k)
    if (!testkit::PutBackground("y01" + std::to_string(k + 1), styles[k], words[k])) return false;
  return true;
}

}  // namespace

bool WritePictures() {
  const std::string dir = testkit::GameDir();
  const testkit::SpritePicture bay = Bay();
  return testkit::PutBackground("street", 0) && testkit::PutBackground("evening", 3) &&
         testkit::PutBackground("meadow", 1) &&
         testkit::PutBmp("v001a", bay) && PutInn(dir) &&
         testkit::WriteTownPicture(dir, "town") && testkit::PutFigure("lisette", 0xD04070) &&
         testkit::PutFigure("arlen", 0x3060D0) && testkit::PutFace("lisetteface", 0xD04070) &&
         testkit::PutFace("arlenface", 0x3060D0) && testkit::PutShade() && testkit::PutDither() &&
         testkit::PutWaitCursor() && testkit::PutFlowers() && testkit::WriteFrameBitmap(dir) &&
         testkit::WriteTitlePictures(dir) && testkit::PutBmp("cgsam01", CgSheet(bay)) && testkit::WriteMapPlate(dir) && testkit::WriteScreenSprites(dir) &&
         PutRollPictures() && testkit::WriteStaffText(dir, testkit::StaffText(Credits()));
}

}  // namespace sample

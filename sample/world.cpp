// The sample's world: the meadow the party walks (16 x 12 cells with walls, water, trees), the
// party's walking sprite, and what a battle on the same road reads: the game tables, the
// meadow's encounter group (field001.dat), the stage map st01, the battle screen's pictures and
// the creatures' sprites; also the member panels' art of the menus.
#include <cmath>
#include <cstdio>

#include "sample/sample.h"
#include "sample/sample_internal.h"
#include "testkit/battle_screen.h"
#include "testkit/game_data.h"
#include "testkit/menu_art.h"
#include "testkit/game_files.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"

namespace sample {

namespace {

// sprite\walk.spk: the party as one small traveller seen from eight directions, each standing
// ("stand<d>a/b") and stepping ("walk<d>a/b").
bool PutWalker() {
  constexpr int kW = 32, kH = 48;
  testkit::SpritePicture p;
  p.width = kW * 8;
  p.height = kH * 2;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
  for (int d = 0; d < 8; ++d)
    for (int foot = 0; foot < 2; ++foot) {
      const double a = d * 3.14159265 / 4;
      const int face = static_cast<int>(std::lround(6 * std::sin(a)));  // where the face turns
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint32_t c = 0;
          const double hx = x + 0.5 - 16, hy = y + 0.5 - 12;
          if (hx * hx + hy * hy < 64) c = 0xF0C8A0;                                  // head
          if (hx * hx + hy * hy < 64 && hy < -2) c = 0x704020;                       // hair
          if (std::abs(hx - face) < 1.5 && std::abs(hy) < 1.5 && std::cos(a) > -0.3) c = 0x302020;  // eye
          if (y >= 20 && y < 38 && std::abs(x + 0.5 - 16) < 6 + (y - 20) / 4.0) c = 0x3060D0;  // cloak
          const int step = foot ? 3 : -3;
          if (y >= 38 && y < 46 && (std::abs(x + 0.5 - 13 - step) < 2 || std::abs(x + 0.5 - 19 + step) < 2))
            c = 0x403020;  // legs
          p.pixels[static_cast<size_t>(foot * kH + y) * p.width + d * kW + x] = c;
        }
    }
  testkit::SpriteWriter w;
  w.Image("walk.bmp", 0).Picture("walk.bmp", p);
  for (int foot = 0; foot < 2; ++foot)
    for (int d = 0; d < 8; ++d)
      w.Frame({0, static_cast<uint16_t>(foot * 8 + d + 1), static_cast<int16_t>(d * kW),
               static_cast<int16_t>(foot * kH), kW, kH, -kW / 2, -kH});
  for (int d = 0; d < 8; ++d) {
    const std::string one = std::to_string(d + 1), other = std::to_string(d + 9);
    for (char foot : {'a', 'b'}) {
      const std::string n = std::to_string(d) + foot;
      w.Anim("stand" + n, "s400p" + one);
      w.Anim("walk" + n, "s150p" + (foot == 'a' ? other + "," + one : one + "," + other));
    }
  }
  return w.WriteAll(testkit::GameDir() + "/sprite", "walk.spk");
}

}  // namespace

bool WriteWorld() {
  if (!testkit::WriteMinimalGameData() || !testkit::PutWorldDemo()) return false;
  if (!testkit::PutGameFile(std::string("map/") + kFieldMap + ".map", testkit::DemoMeadowMap().Build()) ||
      !testkit::PutGameFile("map/st01.map", testkit::DemoSmallMap().Build()))
    return false;
  // The meadow's encounter: two creatures of race 100 on stage 1.
  testkit::FieldGroup group;
  group.header = testkit::MakeGroup(1);
  EnemyRecord a = testkit::MakeEnemy(100), b = testkit::MakeEnemy(100);
  a.x = -1.0f;
  b.x = 1.0f;
  group.enemies = {a, b};
  if (!testkit::PutDataFile("field001.dat", testkit::FieldBytes({group}))) return false;
  // The battle's screen pictures, the member panels' art and the creatures' sprites: the
  // party's two players and the meadow's creature.
  if (!testkit::WriteBattleScreenFiles(testkit::GameDir()) || !testkit::WritePanelArt()) return false;
  for (int race : {1, 2, 100})
    if (!testkit::WriteCreaturePreview(race)) return false;
  return PutWalker();
}

}  // namespace sample

// The field walk's test world: sprites drawn by code, the click sound and assembled scripts.
#include "testkit/field_kit.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "testkit/game_files.h"
#include "testkit/script_asm.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"
#include "testkit/world_demo.h"

namespace testkit {

namespace {

constexpr int kPoses = 3;  // standing, left foot forward, right foot forward

// The centre and radii are relative to the view whose corner is (x0, y0), and the loops stay
// inside that view, so a disc can't spill into its neighbour. Pixels are tested at their centres:
// centre 16 with radius 7 fills columns 9 to 22 on the widest rows. Radii must not be 0.
void Disc(SpritePicture& p, int x0, int y0, float cx, float cy, float rx, float ry, uint32_t rgb) {
  for (int y = 0; y < kFieldViewHeight; ++y)
    for (int x = 0; x < kFieldViewWidth; ++x) {
      const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1) p.pixels[(size_t)(y0 + y) * p.width + (size_t)(x0 + x)] = rgb;
    }
}

// The right and bottom edges are exclusive: 9 to 14 fills five columns. Nothing is clipped, so the
// caller keeps the box inside the picture.
void Box(SpritePicture& p, int x0, int y0, int l, int t, int r, int b, uint32_t rgb) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) p.pixels[(size_t)(y0 + y) * p.width + (size_t)(x0 + x)] = rgb;
}

// One view: feet, body in the view's colour, head, and a nose toward the view's direction.
void DrawView(SpritePicture& p, int digit, int pose) {
  // Poses run across and views run down: view 3 in pose 2 starts at (64, 144).
  const int x0 = pose * kFieldViewWidth, y0 = digit * kFieldViewHeight;
  const int left = pose == 1 ? -3 : 0, right = pose == 2 ? -3 : 0;  // the forward foot is raised
  // Later shapes paint over earlier ones. The body reaches down to row 40, so it covers the tops
  // of the feet, which start at row 40 or, when raised, 37.
  Box(p, x0, y0, 9, 40 + left, 14, 47 + left, 0x303040);
  Box(p, x0, y0, 18, 40 + right, 23, 47 + right, 0x303040);
  Disc(p, x0, y0, 16, 30, 9, 11, FieldViewColour(digit));
  Disc(p, x0, y0, 16, 13, 7, 7, 0xF0C8A0);
  // Each view turns the nose by 45 degrees: view 0 puts it low on the face at (16, 16), view 2 at
  // the right (22, 13), view 4 high at (16, 10) and view 6 at the left (10, 13).
  const float a = digit * 3.14159265f / 4;
  Disc(p, x0, y0, 16 + 6 * std::sin(a), 13 + 3 * std::cos(a), 2.5f, 2.5f, 0xC02020);
}

// Sizes the pixel array before anything is drawn, as the drawing code indexes it directly; what is
// not painted stays 0.
SpritePicture Solid(int w, int h) {
  SpritePicture p;
  p.width = w;
  p.height = h;
  p.pixels.assign((size_t)w * h, 0);
  return p;
}

bool PutMarker(const std::string& dir) {
  // A yellow diamond over a short post, bobbing in two patterns.
  SpritePicture p = Solid(48, 32);
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 24; ++x) {
        // The second pattern lifts the diamond's centre from row 10 to row 7. The post starts ten
        // rows below the centre and still ends at row 31, so it grows while its foot stays put.
        const int lift = f * 3, cy = 10 - lift;
        if (std::abs(x - 12) + std::abs(y - cy) <= 9) p.pixels[(size_t)y * 48 + f * 24 + x] = 0xF8D830;
        else if (x >= 11 && x <= 12 && y > cy + 9 && y < 32) p.pixels[(size_t)y * 48 + f * 24 + x] = 0x806040;
      }
  SpriteWriter w(true);
  w.Image("event.bmp", 0).Picture("event.bmp", p);
  // Pattern numbers start at 1, as the animation string "p1-2" counts them. The offsets -12 and
  // -32 centre the picture and set its bottom edge on the sprite's position.
  for (int f = 0; f < 2; ++f) w.Frame({0, (uint16_t)(f + 1), (int16_t)(f * 24), 0, 24, 32, -12, -32});
  w.Anim("event", "s250p1-2");
  return w.WriteAll(dir, "event.spk");
}

bool PutScenery(const std::string& dir) {
  // A round bush swaying in two patterns.
  SpritePicture p = Solid(64, 32);
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // The sideways shift shrinks from 1.5 pixels at row 0 to nothing at the bottom, so the
        // crown sways while the base stands still.
        const float dx = (x + 0.5f - 16 - (f ? 1.5f : -1.5f) * (32 - y) / 32) / 14, dy = (y + 0.5f - 19) / 13;
        if (dx * dx + dy * dy <= 1) {
          // Green runs from about 150 at the top to 90 at the bottom, plus a speckle of 0 to 24,
          // so it peaks near 174, below the cap.
          const int shade = 90 + (int)(60 * (1 - dy)) / 2 + ((x * 5 + y * 3) % 7) * 4;
          p.pixels[(size_t)y * 64 + f * 32 + x] = (uint32_t)(30 << 16 | (shade > 255 ? 255 : shade) << 8 | 40);
        }
      }
  SpriteWriter w(true);
  const std::string name = kFieldScenery;
  w.Image(name + ".bmp", 0).Picture(name + ".bmp", p);
  for (int f = 0; f < 2; ++f) w.Frame({0, (uint16_t)(f + 1), (int16_t)(f * 32), 0, 32, 32, -16, -30});
  w.Anim(name, "s300p1-2");
  return w.WriteAll(dir, name + ".spk");
}

// A label that counts or marks its run in a variable and keeps it in the registry.
std::string Mark(const std::string& label, int var, const std::string& how = "SetVar") {
  // The text ends without a Return, so the caller must add one or the script would run on into the
  // next label. The save follows the change and so keeps the new value; with "AddVar" the same 1
  // counts runs instead of marking one.
  return label + ":\n " + how + " " + std::to_string(var) + " 1\n RegSave \"Field_" + label + "\" " +
         std::to_string(var) + "\n";
}

}  // namespace

uint32_t FieldViewColour(int digit) {
  static const uint32_t kColours[8] = {0xE04040, 0xE0A030, 0xD0D040, 0x50C050,
                                       0x40B0C0, 0x4060E0, 0x9050D0, 0xE060B0};
  // The mask wraps any digit into the table: 8 gives the colour of view 0.
  return kColours[digit & 7];
}

SpritePicture FieldWalkPicture() {
  // The views fill only 96 x 384 of it.
  SpritePicture p = Solid(128, 512);  // room to spare: a power-of-two texture
  for (int d = 0; d < 8; ++d)
    for (int pose = 0; pose < kPoses; ++pose) DrawView(p, d, pose);
  return p;
}

bool PutFieldSprites() {
  const std::string dir = GameDir() + "/sprite";
  std::error_code ec;
  // An error here is not reported by itself; the results of the writers below decide what is
  // returned.
  std::filesystem::create_directories(dir, ec);
  SpriteWriter w(true);
  w.Image("walk.bmp", 0).Picture("walk.bmp", FieldWalkPicture());
  // Numbers the patterns view by view, three to a view, from 1 to 24: view 2 has 7, 8 and 9. The
  // animation strings below rely on this numbering.
  for (int d = 0; d < 8; ++d)
    for (int pose = 0; pose < kPoses; ++pose)
      w.Frame({0, (uint16_t)(d * kPoses + pose + 1), (int16_t)(pose * kFieldViewWidth),
               (int16_t)(d * kFieldViewHeight), kFieldViewWidth, kFieldViewHeight, -kFieldViewWidth / 2,
               -kFieldViewHeight + 2});
  for (int d = 0; d < 8; ++d) {
    const std::string stand = std::to_string(d * kPoses + 1);
    const std::string l = std::to_string(d * kPoses + 2), r = std::to_string(d * kPoses + 3);
    const std::string digit = std::to_string(d);
    // Naming the standing pattern twice gives two steps of 240 ms, which makes up the 480 ms
    // cycle.
    const std::string standScript = "s" + std::to_string(kFieldStandCycleMs / 2) + "p" + stand + "," + stand;
    const std::string half = "s" + std::to_string(kFieldWalkCycleMs / 2) + "p";
    w.Anim("stand" + digit + "a", standScript).Anim("stand" + digit + "b", standScript);
    // Variant a steps with the left foot and b with the right, each returning to the standing
    // pattern: "walk2a" is "s120p8,7".
    w.Anim("walk" + digit + "a", half + l + "," + stand).Anim("walk" + digit + "b", half + r + "," + stand);
  }
  return w.WriteAll(dir, "walk.spk") && PutMarker(dir) && PutScenery(dir);
}

bool PutFieldSounds() {
  return PutGameFile("sound/se001.wav", WavBytes(RampSamples(2205, 2, 300), 2, 44100));
}

bool PutFieldScripts(const std::string& file, const std::string& map, int column, int row,
                     const std::string& mapBody) {
  // The star is only for EnterField, so "*town" is entered as given while its label is "town".
  const std::string label = !map.empty() && map[0] == '*' ? map.substr(1) : map;
  std::string s;
  // Both labels stand on the same code. The called "enter" ends in a Return, which brings the
  // script back to the Wait.
  s += "start:\nlogo:\n Call \"" + file + "\" \"enter\"\n Wait 1\n";
  s += "enter:\n sys.EnterField \"" + map + "\" " + std::to_string(column) + " " + std::to_string(row) +
       "\n Return \"*\"\n";
  // The run is counted before mapBody starts, so the count holds whatever the body does; the
  // Return after it is added here.
  s += Mark(label, kFieldVarMapLabel, "AddVar") + mapBody + "\n Return \"*\"\n";
  // "event%02d" of ids 1 to 15 and "item%02d" of bits 0 to 15 leave id and bit + 1.
  for (int n = 0; n < 16; ++n) {
    char event[16], item[16];
    snprintf(event, sizeof event, "event%02d", n);
    snprintf(item, sizeof item, "item%02d", n);
    if (n > 0)
      s += std::string(event) + ":\n SetVar " + std::to_string(kFieldVarEvent) + " " + std::to_string(n) +
           "\n RegSave \"Field_event\" " + std::to_string(kFieldVarEvent) + "\n Return \"*\"\n";
    // Stores the bit plus one, so that picking up bit 0 leaves 1 and differs from a variable still
    // at 0. All items share this variable, so the last one picked up wins.
    s += std::string(item) + ":\n SetVar " + std::to_string(kFieldVarItem) + " " + std::to_string(n + 1) +
         "\n RegSave \"Field_item\" " + std::to_string(kFieldVarItem) + "\n Return \"*\"\n";
  }
  // The encounter: the battle is refused for now, which leaves 100 in Select.
  s += "enc:\n sys.Battle 1 \"field\"\n CopyVar " + std::to_string(kFieldVarEncounter) +
       " Select\n RegSave \"Field_enc\" " + std::to_string(kFieldVarEncounter) + "\n Return \"*\"\n";
  s += Mark("evacuate", kFieldVarEvacuate) + " Return \"*\"\n";
  std::string battle;
  battle += Mark("poison", kFieldVarPoison) + " Return \"*\"\n";
  battle += Mark("item", kFieldVarItemMenu) + " Return \"*\"\n";
  battle += Mark("status", kFieldVarStatus) + " Return \"*\"\n";
  battle += Mark("equip", kFieldVarEquip) + " Return \"*\"\n";
  battle += Mark("form", kFieldVarForm) + " Return \"*\"\n";
  // The second script has the fixed name "battle", so `file` must be a different name or it would
  // be replaced.
  return PutScript(file, s) && PutScript("battle", battle);
}

bool PutFieldKit(const std::string& file, const std::string& map, int column, int row,
                 const std::string& mapBody) {
  // Stops at the first part that fails, leaving the later ones unwritten.
  return PutWorldDemo() && PutFieldSprites() && PutFieldSounds() && PutFieldScripts(file, map, column, row, mapBody);
}

}  // namespace testkit

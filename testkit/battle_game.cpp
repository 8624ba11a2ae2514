// The battle folder of the battle tests and scripted runs: tables, stage, encounter, unit
// sprites painted here, the battle screen's files and the scripts.
#include "testkit/battle_game.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "battle/battle.h"
#include "testkit/battle_screen.h"
#include "testkit/effect_assets.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_data.h"
#include "testkit/game_files.h"
#include "testkit/map_writer.h"
#include "testkit/menu_art.h"
#include "testkit/script_asm.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"
#include "testkit/world_demo.h"

namespace testkit {

namespace {

// Fills a folder with what one complete battle needs and can afterwards damage single files in it.
// Painter draws each unit as a strip of nine poses, and WriteUnitSprite cuts the strip into
// numbered patterns that the kLabels scripts play. WriteBattleGame builds the records in memory,
// lets the spec's hook change them, writes tables, map, sprites and pictures, and assembles the
// start script last; after the first failure the later writes are skipped. BreakBattleFile repeats
// paths written there, so a renamed file has to change in both places.
constexpr int kFigureW = 48, kFigureH = 72;
// Poses, one 48 x 72 cell each: stand, stand (breathing), crouch, lying, hurt, acting, frozen,
// stone, asleep.
enum Pose { kStandA, kStandB, kCrouch, kLying, kHurt, kAct, kFrozen, kStone, kAsleep, kPoseCount };

struct Painter {
  int w, h;
  std::vector<uint32_t> px;
  Painter(int width, int height) : w(width), h(height), px((size_t)width * height, 0) {}
  // Pixels outside the buffer are dropped, which the shapes rely on: the crouching creature's disc
  // reaches row 75 of a 72-row strip. The check knows only the whole strip, not the 48-pixel
  // cells, so a shape drawn too wide would show up in the neighbouring pose.
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
  }
  // Half-open: x1 and y1 stay unpainted, so Box(4, 52, 38, 68) covers 34 x 16 pixels.
  void Box(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Disc(int cx, int cy, int r, uint32_t c) {
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
  }
  // A digit in seven segments, 7 x 11 pixels at (x, y).
  void Digit(int x, int y, int d, uint32_t c) {
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    // One bit for each segment: bit 0 is the top bar, then clockwise round to bit 5 at the upper
    // left, with bit 6 the middle bar. The modulo keeps the table index below 10.
    const uint8_t s = kSegments[d % 10];
    if (s & 0x01) Box(x + 1, y, x + 6, y + 2, c);
    if (s & 0x02) Box(x + 5, y, x + 7, y + 6, c);
    if (s & 0x04) Box(x + 5, y + 5, x + 7, y + 11, c);
    if (s & 0x08) Box(x + 1, y + 9, x + 6, y + 11, c);
    if (s & 0x10) Box(x, y + 5, x + 2, y + 11, c);
    if (s & 0x20) Box(x, y, x + 2, y + 6, c);
    if (s & 0x40) Box(x + 1, y + 4, x + 6, y + 6, c);
  }
  // Centres one or two digits on cx. For 21 the digits start at cx - 8 and cx + 1, so the pair
  // with its 2-pixel gap spans cx - 8 to cx + 8.
  void Number(int cx, int y, int n, uint32_t c) {
    if (n >= 10) {
      Digit(cx - 8, y, n / 10, c);
      Digit(cx + 1, y, n % 10, c);
    } else {
      Digit(cx - 3, y, n, c);
    }
  }
};

// Races 1 to 8 index the table at race - 1; the first enemy race has its own colour and every
// other number shares the last one.
uint32_t RaceColour(int race) {
  static const uint32_t kColours[] = {0xE04848, 0x48A0E8, 0x58C858, 0xE8C040, 0xB060D8,
                                      0x40C8C0, 0xE88040, 0xD8D8D8};
  if (race >= 1 && race <= 8) return kColours[race - 1];
  return race == kEnemyRaces[0] ? 0x806040 : 0x9040A0;
}

// Averages the three channels separately, so no carry reaches a neighbouring channel; the division
// comes before the shift. Tint(0xE04848, 0xFF2020) gives (224 + 255) / 2 = 239 and twice (72 + 32)
// / 2 = 52, so 0xEF3434.
uint32_t Tint(uint32_t c, uint32_t toward) {
  auto mix = [](uint32_t a, uint32_t b, int shift) { return (((a >> shift) & 255) + ((b >> shift) & 255)) / 2 << shift; };
  return mix(c, toward, 16) | mix(c, toward, 8) | mix(c, toward, 0);
}

void PaintPose(Painter& p, int cell, Pose pose, int race) {
  const int x0 = cell * kFigureW;
  uint32_t body = RaceColour(race);
  if (pose == kHurt) body = Tint(body, 0xFF2020);
  if (pose == kFrozen) body = Tint(body, 0x80C0FF);
  if (pose == kStone) body = 0x808078;
  const uint32_t ink = pose == kStone ? 0x303030 : 0xFFFFFF;
  const uint32_t skin = pose == kStone ? 0x9C9C94 : 0xF0D0B0;
  if (pose == kLying || pose == kAsleep) {
    p.Box(x0 + 4, 52, x0 + 38, 68, body);
    p.Disc(x0 + 40, 60, 7, skin);
    p.Number(x0 + 20, 55, race, ink);
    if (pose == kAsleep) p.Box(x0 + 40, 40, x0 + 46, 42, 0xFFFFFF);
    return;
  }
  const int lift = pose == kStandB ? 2 : 0;
  const int squat = pose == kCrouch ? 12 : 0;
  // The head's centre, from which torso, arms and number are placed. It is 14 standing, 12 in the
  // breathing pose and 26 in the crouch; the legs stop at the same row each time, so the feet stay
  // put while the body moves.
  const int top = 14 + squat - lift;
  p.Disc(x0 + 24, top, 9, skin);
  p.Box(x0 + 12, top + 9, x0 + 36, 58 + squat / 2, body);
  p.Box(x0 + 14, 58 + squat / 2, x0 + 21, 71, body);
  p.Box(x0 + 27, 58 + squat / 2, x0 + 34, 71, body);
  if (pose == kAct) {
    p.Box(x0 + 4, top - 4, x0 + 10, top + 20, body);
    p.Box(x0 + 38, top - 4, x0 + 44, top + 20, body);
  } else {
    p.Box(x0 + 6, top + 11, x0 + 12, top + 35, body);
    p.Box(x0 + 36, top + 11, x0 + 42, top + 35, body);
  }
  p.Number(x0 + 24, top + 16, race, ink);
}

// A creature instead of a figure: a round, long-eared hopper in tan with a cream belly.
void PaintCreaturePose(Painter& p, int cell, Pose pose) {
  const int x0 = cell * kFigureW;
  uint32_t body = 0xC89858, belly = 0xF4E4C0;
  if (pose == kHurt) body = Tint(body, 0xFF2020);
  if (pose == kFrozen) body = Tint(body, 0x80C0FF), belly = Tint(belly, 0x80C0FF);
  if (pose == kStone) body = 0x808078, belly = 0x9C9C94;
  const uint32_t eye = pose == kStone ? 0x404040 : 0x201810;
  if (pose == kLying || pose == kAsleep) {  // flat on its side
    // A filled ellipse with half axes 16 and 8: at dx = 16, dy = 0 and at dx = 0, dy = 8 the sum
    // is exactly 16384.
    for (int dx = -16; dx <= 16; ++dx)
      for (int dy = -8; dy <= 8; ++dy)
        if (dx * dx * 64 + dy * dy * 256 <= 16384) p.Set(x0 + 24 + dx, 62 + dy, body);
    p.Box(x0 + 36, 52, x0 + 46, 56, body);  // an ear along the ground
    p.Box(x0 + 14, 60, x0 + 22, 62, pose == kAsleep ? eye : 0xFFFFFF);
    return;
  }
  const int rise = pose == kStandB ? 2 : pose == kAct ? 10 : 0;
  const int squash = pose == kCrouch ? 6 : 0;
  const int cy = 54 - rise + squash;
  const int r = 15;
  // The ears come first so the body disc covers their roots. Squash is added once more to their
  // tops, so in the crouch they are 6 pixels shorter as well as lower.
  p.Box(x0 + 14, cy - r - 18 + squash, x0 + 20, cy - r + 4, body);  // the ears
  p.Box(x0 + 28, cy - r - 18 + squash, x0 + 34, cy - r + 4, body);
  p.Box(x0 + 16, cy - r - 14 + squash, x0 + 18, cy - r + 2, belly);
  p.Box(x0 + 30, cy - r - 14 + squash, x0 + 32, cy - r + 2, belly);
  p.Disc(x0 + 24, cy, r, body);
  p.Disc(x0 + 24, cy + 5, 8, belly);
  p.Box(x0 + 13, cy + r - 3, x0 + 21, cy + r + 2 - rise / 4, body);  // the feet
  p.Box(x0 + 27, cy + r - 3, x0 + 35, cy + r + 2 - rise / 4, body);
  p.Disc(x0 + 18, cy - 5, 2, eye);
  p.Disc(x0 + 30, cy - 5, 2, eye);
  p.Box(x0 + 23, cy - 1, x0 + 26, cy + 1, 0xD06070);  // the nose
}

struct LabelSpec {
  const char* label;
  const char* script;
};
// The pN in each script is a pattern number, which WriteUnitSprite sets to the Pose value plus
// one: p6 is kAct and p9 is kAsleep. Reordering Pose therefore changes what the labels show. The
// sNNN times have to agree with kStandMs, kLandingMs and kActionMs in the header: STAND is 2 x 200
// = 400 ms.
const LabelSpec kLabels[] = {
    {"STAND", "s200p1-2"},  {"ENTER", "s300p6"},   {"LANDING", "s300p3"}, {"DAMAGE", "s300p5"},
    {"DAMAGE2", "s300p5"},  {"BAKE", "s300p5"},    {"DEFENSE", "s300p3"}, {"FAINT", "s300p4"},
    {"SLEEP", "s300p9"},    {"FREEZE", "s300p7"},  {"STONE", "s300p8"},   {"ATTACK1", "s300p6"},
    {"ATTACK2", "s300p6"},  {"CAST1", "s300p6"},   {"CAST", "s300p6"},    {"ARIA1", "s300p6"},
    {"VICTORY", "s300p6"},
};

// Race picks the colour and the number painted, spriteNumber only the file name. A creature
// ignores race.
bool WriteUnitSprite(int race, int spriteNumber, bool creature = false) {
  Painter p(kFigureW * kPoseCount, kFigureH);
  for (int i = 0; i < kPoseCount; ++i) {
    if (creature)
      PaintCreaturePose(p, i, (Pose)i);
    else
      PaintPose(p, i, (Pose)i, race);
  }
  char image[32], file[32];
  std::snprintf(image, sizeof image, "char%02d.bmp", spriteNumber);
  std::snprintf(file, sizeof file, "char%02d.spk", spriteNumber);
  SpriteWriter w(true);
  SpritePicture pic{p.w, p.h, p.px};
  w.Image(image, 0).Picture(image, pic);
  // Pattern i + 1 is the cell at x = 48 * i. The offsets -24 and -72 put the sprite's origin at
  // the middle of the cell's bottom edge, where the feet are.
  for (int i = 0; i < kPoseCount; ++i)
    w.Frame({0, (uint16_t)(i + 1), (int16_t)(i * kFigureW), 0, kFigureW, kFigureH, -kFigureW / 2, -kFigureH});
  for (const LabelSpec& l : kLabels) w.Anim(l.label, l.script);
  return w.WriteAll(GameDir() + "/sprite", file);
}

// A one-picture world sprite of one label.
bool WriteMarkSprite(const char* file, const char* label, int size, uint32_t colour, bool arrow) {
  Painter p(size, size);
  if (arrow) {
    // Row y runs from y / 2 to size - y / 2, so the arrow points down: with size 16 it narrows
    // from 16 pixels in row 0 to 2 in row 15.
    for (int y = 0; y < size; ++y) p.Box(y / 2, y, size - y / 2, y + 1, colour);
  } else {
    p.Disc(size / 2, size / 2, size / 2 - 1, colour);
    p.Disc(size / 2, size / 2, size / 2 - 4, 0);
  }
  // Drops the last four characters, so the name must end in a four-character extension: system.spk
  // gives system.bmp.
  const std::string base = std::string(file).substr(0, std::strlen(file) - 4) + ".bmp";
  SpriteWriter w(true);
  SpritePicture pic{p.w, p.h, p.px};
  w.Image(base, 0).Picture(base, pic);
  w.Frame({0, 1, 0, 0, (int16_t)size, (int16_t)size, (int16_t)(-size / 2), (int16_t)(arrow ? -size : -size / 2)});
  w.Anim(label, "s300p1");
  return w.WriteAll(GameDir() + "/sprite", file);
}

MapWriter StageMap() {
  MapWriter m(14, 10);
  m.Material("grass.bmp").Material("stone.bmp");
  m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.5f;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 14; ++c) {
      MapCellSpec& cell = m.Cell(c, r);
      const bool wall = r == 9;  // a stone step along the far edge
      cell.Top(wall ? 2 : 1, wall ? 1.0f : 0.0f, 64, 64);
      cell.southMaterial = cell.eastMaterial = 2;
      const int32_t uv[4][2] = {{0, 64}, {0, 0}, {64, 64}, {64, 0}};
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 2; ++i) cell.eastUV[k][i] = cell.southUV[k][i] = uv[k][i];
      cell.topSplit = (c + r) & 1;
    }
  return m;
}

MapInfoRecord StageRecord() {
  MapInfoRecord s = MakeMapInfo(1);
  // The loader moves x and z by 0.5: the look-at lands on (7, 1, -5).
  s.lookAt = {6.5f, 1.0f, -5.5f};
  // In the record's numbers the look-at's x is the midpoint of the two sides, (9.5 + 3.5) / 2 =
  // 6.5, so moving one origin alone leaves the view off the middle.
  s.partyOrigin = {9.5f, 0.0f, -5.5f};
  s.enemyOrigin = {3.5f, 0.0f, -5.5f};
  s.yaw = 60.0f;
  s.pitch = 20.0f;
  s.distance = 50.0f;
  return s;
}

std::vector<RaceRecord> Races() {
  std::vector<RaceRecord> races;
  for (int id : {1, 2, 3, 4, 5, 6, 7, 8, kEnemyRaces[0], kEnemyRaces[1], 100}) {
    RaceRecord r = MakeRace(id);
    r.height = 1.5f;
    r.shadowSize = 2;
    races.push_back(r);
  }
  return races;
}

std::string Path(const std::string& relative) { return GameDir() + "/" + relative; }

// Starts from MakeItem's record and overwrites the listed fields. Text longer than its field is
// cut and still terminated, and going through "%s" keeps a percent sign from being read as a
// format.
ItemRecord Ability(int id, const std::string& name, uint16_t targetKind, int16_t kind, int16_t cost,
                   int16_t element, const std::string& note) {
  ItemRecord a = MakeItem(id);
  std::snprintf(a.name, sizeof a.name, "%s", name.c_str());
  std::snprintf(a.description, sizeof a.description, "%s", note.c_str());
  a.targetKind = targetKind;
  a.kind = kind;
  a.cost = cost;
  a.element = element;
  return a;
}

// The players' techniques, the pair's combination, and the friends with their summon abilities
// (the first, third, fifth and seventh friend strike every enemy, the others one).
void AddTechniques(std::vector<ItemRecord>* abilities, std::vector<RaceRecord>* races) {
  *abilities = {
      Ability(kHealTech, Sjis("ヒール"), 0x0, ITEM_KIND_RECOVERY, 5, 1, Sjis("HPを50回復*One ally")),
      Ability(kFlareTech, "Flare", 0x103, ITEM_KIND_ATTACK, 8, 2, "Fire on every foe.*Element: fire"),
      Ability(kMendTech, "Mend All", 0x3, ITEM_KIND_RECOVERY, 12, 3, "Heals the whole party."),
      Ability(ABILITY_SUMMON, "Summon", 0x0, ITEM_KIND_SPECIAL, 2, 1, "Calls a friend.*Its own turn follows."),
      Ability(kBarrierTech, "Barrier", 0x3, ITEM_KIND_SPECIAL, 6, 4, "A wall of light*before the party."),
      Ability(kTwinStrike, "Twin Strike", 0x100, ITEM_KIND_ATTACK, 5, 1, "Two strike as one."),
  };
  ItemRecord quake = Ability(kQuakeTech, "Quake", 0x103, ITEM_KIND_ATTACK, 6, 1, "Earth on every foe.");
  quake.performType = 2;  // shown by the effect in its first slot
  quake.slots[0] = (float)kQuakeEffect;
  abilities->push_back(quake);
  static const char* const kNames[8] = {"Wisp", "Bramble", "Ember", "Frostling", "Gale", "Pebblekin", "Thornback",
                                        "Tidecaller"};
  for (int n = 0; n < 8; ++n) {
    const int id = kFriendRaces[n];
    RaceRecord r = MakeRace(id);
    std::snprintf(r.name, sizeof r.name, "%s", kNames[n]);
    r.element = (int16_t)(n % 4 + 1);
    // Links the friend to its ability, which is appended below with the same id: race 9 has 91 and
    // race 16 has 98.
    r.attacks[2] = (int16_t)(90 + n + 1);
    r.summonCost = (int16_t)(id == kCostlyFriend ? 30 : 3 + n);
    races->push_back(r);
    abilities->push_back(Ability(90 + n + 1, std::string(kNames[n]) + " Call", n % 2 ? 0x100 : 0x103,
                                 ITEM_KIND_ATTACK, 0, r.element,
                                 std::string(kNames[n]) + (n % 2 ? " strikes one foe." : " strikes every foe.")));
  }
}

}  // namespace

bool WriteBattleUnitSprite(int race, int spriteNumber, bool creature) {
  return WriteUnitSprite(race, spriteNumber, creature);
}

// Built once from kLabels on the first call, so the list follows the table the sprites are written
// from.
const std::vector<std::string>& UnitSpriteLabels() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> v;
    for (const LabelSpec& l : kLabels) v.push_back(l.label);
    return v;
  }();
  return kNames;
}

// Builds all tables in memory first, so the spec can still change them, then writes them. False
// tells only that some step failed; files written before it stay in the folder.
bool WriteBattleGame(const BattleGameSpec& spec) {
  ItemRecord potion = MakeItem(1);
  std::snprintf(potion.name, sizeof potion.name, "Potion");
  ItemRecord heal = MakeItem(11);
  std::vector<PlayerFileRecord> players(PLAYER_COUNT);
  FieldGroup group{MakeGroup(1), spec.enemies};
  // An empty list stands for the default pair, which stands 3 units apart in z; noEnemies is the
  // way to ask for a group that really is empty.
  if (group.enemies.empty() && !spec.noEnemies) {
    group.enemies = {MakeEnemy(kEnemyRaces[0]), MakeEnemy(kEnemyRaces[1])};
    group.enemies[0].z = -1.5f;
    group.enemies[1].x = -1.0f;
    group.enemies[1].z = 1.5f;
  }
  group.header.battleFlags = (int16_t)spec.battleFlags;
  group.header.eventScript = (int16_t)spec.eventScript;
  group.header.escapeRule = (int16_t)spec.escapeRule;
  group.header.victoryRule = (int16_t)spec.victoryRule;
  std::vector<ItemRecord> abilities = {heal};
  std::vector<RaceRecord> races = Races();
  // AddTechniques replaces the ability list but appends to the races, so the plain heal with id 11
  // gives way to kHealTech, which has the same id.
  if (spec.techniques) AddTechniques(&abilities, &races);
  // Finds the combination only if techniques are on, since the plain list holds just ability 11.
  for (ItemRecord& a : abilities)
    if (a.id == kTwinStrike && spec.twinStrikeEffect) {
      a.performType = 2;
      a.slots[0] = (float)spec.twinStrikeEffect;
    }
  std::vector<ItemRecord> items = {potion};
  // Runs after the built-in changes and before the first write, so the hook sees the finished
  // records and has the last word.
  if (spec.tables) spec.tables(&abilities, &items, &races);
  bool ok = PutDataFile("race.dat", RaceBytes(races)) && PutDataFile("item.dat", ItemBytes(items)) &&
            PutDataFile("ability.dat", ItemBytes(abilities)) && PutDataFile("player.dat", PlayerFileBytes(players)) &&
            PutDataFile("item1st.dat", ItemFirstBytes({{1, 3}})) &&
            PutDataFile("btldata.dat", BattleDataBytes(std::vector<float>(g_BattleDataDefaults,
                                                                          g_BattleDataDefaults + BATTLE_DATA_COUNT))) &&
            PutDataFile("mapinfo.dat", MapInfoBytes({StageRecord()})) && PutDataFile(kBattleFile, FieldBytes({group}));
  std::error_code ec;
  std::filesystem::create_directories(Path("sprite"), ec);
  ok = ok && PutWorldDemo() && PutGameFile("map/st01.map", StageMap().Build());
  for (int race = 1; ok && race <= 8; ++race) ok = WriteUnitSprite(race, race);
  for (int race : kEnemyRaces) ok = ok && WriteUnitSprite(race, race);
  ok = ok && WriteMarkSprite("system.spk", "CURSOR", 16, 0xF8E020, true) &&
       WriteMarkSprite("defense.spk", "DEFENSE", 32, 0x60A0F8, false);
  // WriteSystemPicture, called in here, writes sprite/system.bmp, a name the CURSOR sprite above
  // uses for its picture too, so the sheet from this later step is the one that stays.
  ok = ok && WriteBattleScreenFiles(GameDir()) && WriteFrameBitmap(GameDir());
  if (spec.techniques && spec.twinStrikeEffect) ok = ok && WriteEffectAssets(TechniqueAssetManifest());

  std::string start = "logo:\n sys.InitPlayers 1\n";
  for (int id : spec.players) start += " sys.SetVaryParty " + std::to_string(id) + " 1\n";
  start += " sys.SetParty " + std::to_string(spec.party[0]) + " " + std::to_string(spec.party[1]) + " " +
           std::to_string(spec.party[2]) + "\n";
  if (spec.techniques)
    for (int id : kFriendRaces) start += " sys.MarkInfo " + std::to_string(id) + "\n";
  // Added as it is, so the text has to end in a newline; otherwise the label fight would join its
  // last line. With no Return before it, the script runs on from here into the battle.
  start += spec.beforeBattle;
  start += std::string("fight:\n sys.Battle 0 \"") + kBattleFile + "\"\n RegSave \"BattleResult\" 7\n" + spec.afterBattle;
  // Two places carry the battle's name: this label in the start script, which sets variable 101,
  // and a script of its own, whose mes1 and mes2 set 102 and 103. The variables tell which of them
  // ran.
  start += std::string(kBattleName) + ":\n SetVar 101 1\n Return \"*\"\n";
  ok = ok && PutScript("start", start) &&
       PutScript(kBattleName, "mes1:\n SetVar 102 1\n Return \"*\"\nmes2:\n SetVar 103 1\n Return \"*\"\n");
  return ok;
}

const char* BattleFileName(BattleFile file) {
  switch (file) {
    case BattleFile::Race: return "race";
    case BattleFile::Item: return "item";
    case BattleFile::Ability: return "ability";
    case BattleFile::BattleData: return "battle data";
    case BattleFile::MapInfo: return "mapinfo";
    case BattleFile::Encounter: return "encounter";
    case BattleFile::StageMap: return "stage map";
    case BattleFile::PlayerSprite: return "player sprite";
    case BattleFile::EnemySprite: return "enemy sprite";
    case BattleFile::Fight: return "banner picture";
    case BattleFile::SystemSprite: return "system sprite";
    case BattleFile::Smoke: return "smoke sprite";
  }
  return "?";
}

// Paths must match what WriteBattleGame and WriteBattleScreenFiles write. Deleting a file that is
// not there returns false, because std::filesystem::remove reports whether it removed something.
bool BreakBattleFile(BattleFile file, bool missing) {
  std::string relative;
  Bytes bad = {'B', 'A', 'D', '!', 1, 2, 3};
  switch (file) {
    case BattleFile::Race: relative = "data/race.dat"; break;
    case BattleFile::Item: relative = "data/item.dat"; break;
    case BattleFile::Ability: relative = "data/ability.dat"; break;
    case BattleFile::BattleData: relative = "data/btldata.dat"; break;
    case BattleFile::MapInfo: relative = "data/mapinfo.dat"; break;
    case BattleFile::Encounter: relative = std::string("data/") + kBattleFile; break;
    case BattleFile::StageMap: relative = "map/st01.map"; break;
    case BattleFile::PlayerSprite: relative = "sprite/char01.spk"; break;
    case BattleFile::EnemySprite: relative = "sprite/char21.spk"; break;
    case BattleFile::Fight: relative = "bmp/fight.bmp"; break;
    case BattleFile::SystemSprite: relative = "sprite/system.spk"; break;
    case BattleFile::Smoke: relative = "sprite/smoke_s.spk"; break;
  }
  std::error_code ec;
  if (missing) return std::filesystem::remove(Path(relative), ec);
  return PutGameFile(relative, bad);
}

}  // namespace testkit

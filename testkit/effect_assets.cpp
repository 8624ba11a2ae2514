// Writer of the effect toolkit's files from a manifest, with the hostile variants.
#include "testkit/effect_assets.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "testkit/avi.h"
#include "testkit/bmp.h"
#include "testkit/game_files.h"
#include "testkit/model_writer.h"
#include "testkit/sprite_writer.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"

namespace testkit {

// Describes the effect tests' sprites, textures, sounds, models and movies as manifest entries,
// then makes a simple file for each in the game directory. ToolkitAssetManifest gives the base
// set; TechniqueAssetManifest extends it with what TechniqueAssetRows names, choosing labels,
// colours, sizes and shapes by file name. WriteEffectAssets hands each entry to the writer of its
// kind and applies the fault to the entry the caller names. Colours travel as small codes and
// become RGB at writing; a code outside 0 to 9, such as the -1 of some models, gives mid grey.
uint32_t EffectCodeColour(int code) {
  static const uint32_t kColours[10] = {0xFF4040, 0x40FF40, 0x4060FF, 0xFFFF40, 0xFF40FF,
                                        0xFF9020, 0xFFFFFF, 0x80C0FF, 0xC0C0C0, 0xFF6000};
  return code >= 0 && code < 10 ? kColours[code] : 0x808080;
}

// An entry holds a name, a colour code and a size in pixels; sprites add labels of {name,
// patterns, ms per pattern}. Nothing here looks for repeats, so a name belongs in just one of the
// three functions that fill this manifest: a second entry would overwrite the first one's file,
// while EffectSoundMs and EffectLabelMs would still report the first.
EffectAssetManifest ToolkitAssetManifest() {
  EffectAssetManifest m;
  m.sprites.push_back({"fxspark.spk", 3, 16, {{"SPARK", 3, 100}, {"GLOW", 2, 100}}});
  // fxunit.spk ends up with 25 labels of one 300 ms pattern each: five states, then ARIA1 to
  // ARIA10 and CAST1 to CAST10, numbered without padding.
  EffectSpriteSpec unit{"fxunit.spk", 6, 24, {}};
  for (const char* l : {"STAND", "DAMAGE", "FAINT", "FREEZE", "STONE"}) unit.labels.push_back({l, 1, 300});
  for (int i = 1; i <= 10; ++i) {
    unit.labels.push_back({"ARIA" + std::to_string(i), 1, 300});
    unit.labels.push_back({"CAST" + std::to_string(i), 1, 300});
  }
  m.sprites.push_back(unit);
  m.textures.push_back({"fxflash.bmp", 6, 32});
  // The first element spells out std::pair to give the list its element type; the bare braces
  // after it rely on that. The true at the end of each entry asks for a glow that fades to black
  // instead of a rimmed square.
  for (auto [name, code] : {std::pair{"fxglow_w.bmp", 6}, {"fxglow_r.bmp", 0}, {"fxglow_b.bmp", 2}, {"fxglow_y.bmp", 3}})
    m.textures.push_back({name, code, 64, true});
  m.textures.push_back({"fxbolt.bmp", 7, 16});
  m.textures.push_back({"fxband.bmp", 5, 32});
  m.sounds.push_back({"se900", 100});
  m.sounds.push_back({"se901", 500});
  m.models.push_back({"fxcube.bqm", 2});
  AddToolkitPartsAssets(&m);
  AddScreenStrikeAssets(&m);
  return m;
}

void AddToolkitPartsAssets(EffectAssetManifest* m) {
  const std::vector<EffectLabelSpec> light = {{"L", 2, 100}, {"SS", 2, 100}, {"S", 2, 100}, {"M", 2, 100}};
  // A letter's position is its colour code, from r at 0 to s at 7. The f at position 8 skips the
  // light grey and takes 9. TechniqueColourCode follows the same mapping, so the two have to
  // change together.
  static const char kLetters[] = "rgbypowsf";
  for (int i = 0; kLetters[i]; ++i)
    m->sprites.push_back({std::string("light_") + kLetters[i] + ".spk", i == 8 ? 9 : i, 16, light});
  std::vector<EffectLabelSpec> twinkles;
  for (const char* c : {"R", "G", "B", "Y", "P", "O", "W", "S"}) twinkles.push_back({std::string("TWINKLE_") + c, 3, 100});
  m->sprites.push_back({"twinkle.spk", 6, 12, twinkles});
  // Codes for the letters r, g, s and p in that order. For smoke, s means the grey 8, whereas
  // light_s.spk is the pale blue 7.
  const int smokeCodes[4] = {0, 1, 8, 4};
  for (int i = 0; i < 4; ++i)
    m->sprites.push_back({std::string("smoke_") + "rgsp"[i] + ".spk", smokeCodes[i], 24, {{"SMOKE", 4, 100}}});
  m->sprites.push_back({"boom01a.spk", 5, 32, {{"BOOM", 3, 100}}});
  m->sprites.push_back({"light1.spk", 5, 16, {{"light", 2, 100}, {"spark", 2, 100}}});
  m->sprites.push_back({"light2.spk", 2, 16, {{"light", 2, 100}, {"spark", 2, 100}}});
  m->sprites.push_back({"shock.spk", 7, 32, {{"SHOCK", 3, 100}}});
  m->sprites.push_back({"explode3.spk", 5, 32, {{"EXPLODE", 4, 100}}});
  m->sprites.push_back({"explode2.spk", 5, 32, {{"EXPLODE", 4, 100}}});
  m->sprites.push_back({"thunder3.spk", 7, 48, {{"THUNDER3", 5, 100}}});
  m->textures.push_back({"effect06.bmp", 6, 32, true});
  m->textures.push_back({"effect07.bmp", 6, 32, true});
  m->textures.push_back({"effect12.bmp", 6, 32, true});
  m->textures.push_back({"effect24.bmp", 6, 32, true});
  m->textures.push_back({"thunder.bmp", 7, 32});  // the bolts name it "Thunder.bmp" too
  m->textures.push_back({"tes.bmp", 6, 32});
  m->sounds.push_back({"se063", 200});
  m->sounds.push_back({"se064", 200});
}

void AddScreenStrikeAssets(EffectAssetManifest* m) {
  // The cut-in's portraits (tiles by class 1 to 8: 6, 6, 6, 4, 8, 6, 6, 6) and band.
  const int tiles[8] = {6, 6, 6, 4, 8, 6, 6, 6};
  // Names count from 1 with two digits: class 5 has 8 tiles, ci05_01.bmp to ci05_08.bmp, all in
  // colour code 4. The loops add 48 textures, each a disc on black, since the value after the size
  // (glow) is false and the next one (disc) is true.
  for (int c = 1; c <= 8; ++c)
    for (int k = 1; k <= tiles[c - 1]; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "ci%02d_%02d.bmp", c, k);
      m->textures.push_back({name, c - 1, 32, false, true});
    }
  m->textures.push_back({"ef02.bmp", 7, 32});
  for (const char* t : {"effect02.bmp", "shadow.bmp", "cloud.bmp"})
    m->textures.push_back({t, 6, 32, false, true});
  m->sprites.push_back({"light.spk", 3, 8, {{"light", 2, 100}}});
  for (const char* f : {"explode00.spk", "explode02.spk", "explode04.spk"})
    m->sprites.push_back({f, 5, 16, {{"EXPLODE", 4, 100}}});
  m->sprites.push_back({"amulet01b.spk", 0, 12, {{"ROTATE", 2, 100}, {"STOP", 1, 100}}});
  // Lengths 110, 120, ... ms, so that a test tells the sounds apart by their buffers.
  int ms = 110;
  // The position in the list sets the length: se082 gets 110 ms, se050 120, and the last, se079,
  // 270. A name inserted in the middle shifts all later lengths, so tests do better to ask
  // EffectSoundMs than to repeat the numbers.
  for (const char* n : {"se082", "se050", "se075", "se076", "se113", "b34", "c34", "d34", "e34", "f34", "g34",
                        "se929", "se937", "se062", "se077", "se078", "se079"}) {
    m->sounds.push_back({n, ms});
    ms += 10;
  }
}

// Takes the first exact match, case included. The -1 tells an unknown name from a sound of length
// 0.
int EffectSoundMs(const EffectAssetManifest& m, const std::string& name) {
  for (const EffectSoundSpec& s : m.sounds)
    if (s.name == name) return s.ms;
  return -1;
}

// The time of one pass through a label as WriteSprite scripts it: BOOM of boom01a.spk has 3
// patterns of 100 ms, so 300. The search goes on past a matching file that lacks the label, and -1
// comes back when no entry has both.
int EffectLabelMs(const EffectAssetManifest& m, const std::string& file, const std::string& label) {
  for (const EffectSpriteSpec& s : m.sprites)
    if (s.file == file)
      for (const EffectLabelSpec& l : s.labels)
        if (l.label == label) return l.patterns * l.patternMs;
  return -1;
}

// Each row holds a technique's number, then its sprites, textures, sounds, models and movies, the
// movies as "name:milliseconds". The rows are in no numeric order, so look one up by its number
// and not by its index. Files may repeat between rows, because TechniqueAssetManifest adds a name
// just once. The table is built on the first call and lasts until the program ends, so the
// returned reference stays valid.
const std::vector<TechniqueAssetRow>& TechniqueAssetRows() {
  static const std::vector<TechniqueAssetRow> kRows = {
      {1, {"light_y.spk", "light_o.spk", "light_w.spk"}, {}, {"a28", "se076", "se042", "se020", "se024", "se061"}, {}, {}},
      {4, {"light_b.spk", "explode3.spk"}, {"thunder.bmp"}, {"e28", "se075", "se062", "se060"}, {}, {}},
      {5, {"shock.spk", "explode3.spk", "explode2.spk", "thunder3.spk"}, {"thunder.bmp"},
       {"se107", "se109", "e33", "se077", "se062", "se063", "se064", "se065", "se078"}, {}, {}},
      {9, {"light_r.spk", "light_w.spk"}, {}, {"se105", "a32", "a29"}, {}, {}},
      {12, {"light_b.spk", "light_f.spk", "smoke_s.spk"}, {}, {"se075", "d30", "f30", "se082", "se063", "se064"}, {}, {}},
      {13, {"light_b.spk", "light_w.spk", "light_s.spk"}, {"__cease.bmp"}, {"d31", "se021", "se024", "se060"}, {}, {}},
      {-1,
       {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk", "light_o.spk", "light_w.spk",
        "light_s.spk", "light_f.spk", "explode00.spk", "explode02.spk", "explode04.spk"},
       {"effect06.bmp"},
       {"se077", "se928", "se931", "se929", "se937", "se062", "se078", "se079"}, {}, {}},
      {-2,
       {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk", "light_o.spk", "light_w.spk",
        "light_s.spk", "light_f.spk"},
       {}, {}, {}, {}},
      {2, {"light_r.spk", "light_y.spk", "light_o.spk"}, {"effect06.bmp"},
       {"se076", "a32", "a30", "se062", "se077", "se078", "se079"}, {}, {}},
      {14, {"light_f.spk", "flame2.spk", "heart.spk", "smoke_s.spk", "light_w.spk"}, {"effect06.bmp"},
       {"se107", "se109", "f33", "se082", "se062", "se060", "se064", "se063"}, {}, {}},
      {17, {"angel1.spk", "angel2.spk", "twinkle.spk", "light_b.spk", "light_w.spk"}, {},
       {"se107", "se109", "c33", "se106", "se103", "se108", "se112", "se923"}, {}, {}},
      {21, {"arhat1.spk", "arhat2.spk", "explode02.spk", "light_b.spk", "light_o.spk", "light_w.spk"},
       {"effect06.bmp"}, {"se107", "se109", "d33", "se077", "se063", "se064", "se082", "se060"}, {}, {}},
      {100, {"twinkle.spk"}, {"24.bmp"}, {"se071", "se076"}, {}, {}},
      {101, {"twinkle.spk"}, {"24.bmp"}, {"se071", "se072"}, {}, {}},
      {102, {"light_r.spk", "light_o.spk", "light_w.spk", "twinkle.spk"}, {"effect06.bmp"}, {"se071", "se050"}, {}, {}},
      {103, {"twinkle.spk", "light_w.spk"}, {"effect07.bmp"}, {"se105", "se100"}, {}, {}},
      {104, {"twinkle.spk"}, {"effect06.bmp"}, {"se101", "se106"}, {}, {}},
      {105, {"poison.spk", "light_g.spk"}, {}, {"se924"}, {}, {}},
      {106, {"light_p.spk", "smoke_s.spk"}, {}, {"se083"}, {}, {}},
      {107, {"twinkle.spk", "light_p.spk"}, {}, {"se103"}, {}, {}},
      {108, {"heart.spk", "light_r.spk", "light_p.spk"}, {}, {"se108"}, {}, {}},
      {109, {"light_b.spk", "twinkle.spk", "light_s.spk", "light_w.spk"}, {"effect06.bmp"},
       {"se071", "se106", "se107", "se103"}, {}, {}},
      {115, {"smoke_s.spk", "light_w.spk"}, {}, {"se021", "se024", "se077"}, {}, {}},
      {116, {"light_y.spk", "light_w.spk", "light_o.spk", "twinkle.spk"}, {"effect24.bmp"}, {"se097", "se100"}, {}, {}},
      {119, {"light_w.spk", "twinkle.spk"}, {}, {"se071", "se050", "se107"}, {}, {}},
      {120, {"light_r.spk", "light_o.spk", "light_w.spk", "twinkle.spk", "light_y.spk", "light_g.spk", "light_b.spk"},
       {"24.bmp", "effect06.bmp"}, {"se071", "se076", "se101", "se106", "se050"}, {}, {}},
      {3, {"freeze.spk", "twinkle.spk", "smoke_l.spk", "smoke_s.spk"}, {"ice_10.bmp"},
       {"c27", "se075", "se094", "se052", "se050", "se051", "se093", "se112"}, {}, {}},
      {10, {"freeze.spk", "twinkle.spk", "smoke_l.spk", "smoke_s.spk", "light_b.spk"}, {"ice_10.bmp"},
       {"se071", "c32", "se082", "se052", "se050", "se051", "se093", "se112"}, {}, {}},
      {202, {"freeze.spk", "icewall.spk", "icepiece.spk", "twinkle.spk", "smoke_l.spk", "smoke_s.spk"},
       {"ice_10.bmp"}, {"se050", "se051", "se052", "se093", "se112"}, {}, {}},
      {200, {"light_b.spk", "twinkle.spk"}, {"effect06.bmp"}, {"se071", "se101"}, {}, {}},
      {201, {"twinkle.spk", "light_r.spk", "light_o.spk"}, {},
       {"se075", "se076", "se098", "se072", "se101", "se106"}, {}, {}},
      {203, {"light_w.spk", "twinkle.spk"}, {}, {"se156", "se127", "se075", "se153"}, {}, {}},
      {117, {"icewall.spk", "icepiece.spk", "twinkle.spk", "smoke_l.spk", "smoke_s.spk"}, {"ice_10.bmp"},
       {"se050", "se051", "se052", "se093", "se112"}, {}, {}},
      {118, {"rockwall.spk", "rockpiece.spk", "smoke_s.spk", "smoke_l.spk", "explode00.spk"}, {"frame.bmp"},
       {"se023", "se024", "se025", "se062", "se060", "se061"}, {}, {}},
      {11,
       {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk", "light_o.spk", "light_w.spk",
        "light_s.spk", "rockpiece.spk", "explode00.spk"},
       {"effect06.bmp"},
       {"a33", "se107", "se109", "se082", "se062", "se060", "se061", "se023", "se024", "se025", "se937"}, {}, {}},
      {15,
       {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk", "light_o.spk", "light_w.spk",
        "light_s.spk", "light_f.spk", "smoke_s.spk"},
       {"effect06.bmp"}, {"b33", "se107", "se109", "b33a", "se082", "b33b", "b33c", "b33d", "b33e", "b33f"}, {}, {}},
      {110, {"rock.spk", "smoke_s.spk", "smoke_l.spk", "explode00.spk"}, {"frame.bmp"},
       {"se023", "se024", "se025", "se060", "se061", "se062"}, {}, {}},
      {111, {"freeze.spk", "twinkle.spk", "smoke_l.spk", "smoke_s.spk"}, {"ice_10.bmp"},
       {"se050", "se051", "se052", "se093", "se112"}, {}, {}},
      {112, {"light_g.spk"}, {"effect07.bmp"}, {"se075", "se044"}, {}, {}},
      {113, {"light_f.spk", "smoke_s.spk", "light_o.spk"}, {}, {"se063", "se064"}, {}, {}},
      {114, {"light_b.spk", "explode3.spk"}, {"thunder.bmp"}, {"se062", "se060"}, {}, {}},
      {8, {"light_o.spk", "explode00.spk"},
       {"shadow.bmp", "effect06.bmp", "effect12.bmp", "effect24.bmp", "cloud.bmp", "star02.bmp", "fall.bmp"},
       {"se107", "se104", "se131", "se934", "se936", "se082", "se100", "se109", "se930", "se933", "se928", "se925",
        "se926", "se929", "se937", "se062", "se077", "se078", "se079"},
       {"PHOENIX.m"}, {"EternalFlame.avi:12300"}},
      {6, {"explode00.spk"}, {"star02.bmp", "shadow.bmp", "cloud.bmp", "effect02.bmp", "effect06.bmp", "effect12.bmp"},
       {"se107", "se104", "se928"}, {"EVIDENCE02.m", "EVIDENCE.m", "TAMA.m"}, {"MeteoStrike.avi:11100"}},
      {16, {"explode00.spk"}, {"star02.bmp", "shadow.bmp", "cloud.bmp", "effect02.bmp", "effect06.bmp", "effect12.bmp"},
       {"se107", "se104", "se928"}, {"MONSTERFALL01.m", "MONSTERFALL02.m", "TAMA.m"}, {"MonsterStrike.avi:11100"}},
      {20, {"char05.spk", "light_b.spk", "light_w.spk", "explode02.spk"}, {"thunder.bmp", "star02.bmp"},
       {"se107", "se104", "se101", "se127", "se928", "se152", "se082", "se020", "se021", "se022", "se061",
        "se062", "se929", "se937", "se077", "se078", "se079"},
       {"EVIDENCE02.m"}, {"AnotherDimension.avi:7000"}},
      {18, {"light_o.spk", "cross.spk", "missile.spk", "smoke_r.spk", "explode00.spk", "thunder3.spk"},
       {"smoke.bmp", "effect02.bmp", "effect06.bmp", "effect12.bmp"},
       {"se107", "se104", "se113", "se154", "se155", "se135", "se136", "se144", "se080", "se084", "se024", "se025",
        "se051", "se077", "se928", "se071", "se075", "se076", "se100", "se101", "se061", "se060", "se062", "se079",
        "se078", "se082", "se130", "se131", "se132", "se933", "se936", "se934", "se930", "se007"},
       {"FEELER.m", "EYE1.m", "EYE2.m", "BODY01.m", "BODY02.m", "BODY03.m", "WING01.m", "WING02.m", "LEG1.m", "LEG2.m",
        "GUN.m", "MAIN2A.m", "MAIN2B.m", "MISSILE1.m", "MISSILE2.m", "MISSILE3.m", "sky101.m", "BACK01.m", "TREE103.m",
        "FOREST.m"},
       {"TorvoTheGreat:30300"}},
      {19, {"light_p.spk", "explode04.spk", "twinkle.spk"},
       {"magiccamp2.bmp", "satan1.bmp", "satan2.bmp", "satan3.bmp", "satan4.bmp", "shadow.bmp", "fall.bmp",
        "effect06.bmp", "cloud.bmp"},
       {"se107", "se104", "se008", "se077", "se109", "se145", "se063", "se064", "se142", "se043", "se143", "se106",
        "se071", "se075", "se101", "se082", "se130", "se131", "se933", "se936", "se930", "se929", "se937", "se062",
        "se078", "se079"},
       {}, {"ChaoticGate.avi:23700"}},
      {7, {"thunder3.spk", "explode02.spk"},
       {"05.bmp", "05a.bmp", "24.bmp", "9++.bmp", "tes.bmp", "thunder.bmp", "cloud.bmp"},
       {"se107", "se104", "se928", "se930", "se931", "se932", "se925", "se926", "se933", "se934", "se936", "se062",
        "se929", "se937", "se077", "se078", "se079"},
       {}, {"ThousandRay.avi:7600"}},
  };
  return kRows;
}

// Boxes to write as model files: name, colour code, half extents, centre, then a texture and
// whether it is keyed. A box spans its centre plus and minus the half extents, which makes the war
// machine's parts meet: the legs reach from y 0 to 5, BODY01.m from 5 to 9, BODY02.m from 9 to 12
// and the feeler from 12 to 15. Models that share a texture must agree on colour code and keying,
// because WriteModel writes the texture anew for each of them and the last one stays.
const std::vector<EffectModelSpec>& TechniqueModelShapes() {
  static const std::vector<EffectModelSpec> kShapes = {
      {"PHOENIX.m", 5, {40, 4, 29}, {0, 1.5f, -9}},  // wing tips at x +-40, z -38
      // The strikes' fallers and the sky's orb.
      {"EVIDENCE02.m", 5, {1.5f, 3, 1.5f}, {0, 0, 0}, "evidence.bmp"},
      {"EVIDENCE.m", 5, {2, 4, 2}, {0, 0, 0}, "evidence.bmp"},
      {"MONSTERFALL01.m", 4, {1.5f, 3, 1.5f}, {0, 0, 0}, "monster.bmp"},
      {"MONSTERFALL02.m", 4, {2.5f, 4, 2.5f}, {0, 0, 0}, "monster.bmp"},
      {"TAMA.m", 7, {1, 1, 1}},
      // The war machine (18): legs, two bodies, a head with eyes and a feeler, wings hinged at
      // (+-5.5, 7.5, 0) folded back along +z until they swing out, guns on top at +-2, a cannon
      // along -z to its muzzle near (0, 4, -15), missile pods at +-7, and the forest's sky
      // (turned inside out, x mirrored, so that it shows from within), ground, keyed backdrop
      // panel and tree. Each part wears a swatch of its colour, whose darker rim marks the
      // faces' edges.
      {"LEG1.m", -1, {1, 2.5f, 1}, {3, 2.5f, 0}, "wm_grey.bmp"},
      {"LEG2.m", -1, {1, 2.5f, 1}, {-3, 2.5f, 0}, "wm_grey.bmp"},
      {"BODY01.m", -1, {3, 2, 4}, {0, 7, 0}, "wm_grey.bmp"},
      {"BODY03.m", 0, {3.5f, 2.5f, 4.5f}, {0, 7, 0}, "wm_red.bmp"},
      {"BODY02.m", -1, {2, 1.5f, 2.5f}, {0, 10.5f, 0}, "wm_grey.bmp"},
      {"EYE1.m", 0, {0.4f, 0.4f, 0.3f}, {1, 10.8f, -2.6f}, "wm_red.bmp"},
      {"EYE2.m", 0, {0.4f, 0.4f, 0.3f}, {-1, 10.8f, -2.6f}, "wm_red.bmp"},
      {"FEELER.m", 3, {0.15f, 1.5f, 0.15f}, {0, 13.5f, 0}, "wm_yellow.bmp"},
      {"WING01.m", 2, {0.2f, 1.5f, 2.5f}, {0, 0, 2.5f}, "wm_blue.bmp"},
      {"WING02.m", 2, {0.2f, 1.5f, 2.5f}, {0, 0, 2.5f}, "wm_blue.bmp"},
      {"GUN.m", 5, {0.4f, 0.6f, 3}, {0, 16.3f, -5}, "wm_orange.bmp"},
      {"MAIN2A.m", 3, {1, 1, 3.5f}, {0, 4, -6.5f}, "wm_yellow.bmp"},
      {"MAIN2B.m", 5, {0.7f, 0.7f, 2.5f}, {0, 4, -12.5f}, "wm_orange.bmp"},
      {"MISSILE1.m", 4, {1, 2.2f, 1.5f}, {0, 4, -4}, "wm_purple.bmp"},
      {"MISSILE2.m", 3, {0.8f, 0.3f, 1.5f}, {0, 6.6f, -4}, "wm_yellow.bmp"},
      {"MISSILE3.m", 5, {0.2f, 0.2f, 0.8f}, {0, 0, 0}, "wm_orange.bmp"},
      {"sky101.m", 2, {-60, 30, 60}, {0, 0, 0}, "sky101.bmp"},
      {"FOREST.m", 1, {250, 0.1f, 250}, {0, -0.15f, 0}, "forest.bmp"},
      {"BACK01.m", 1, {8, 5, 0.2f}, {0, 4, 25}, "back01.bmp", true},
      {"TREE103.m", 1, {0.8f, 2.5f, 0.8f}, {0, 2.5f, 0}, "tree103.bmp", true},
  };
  return kShapes;
}

// Splits an entry at its last colon: "EternalFlame.avi:12300" gives the name "EternalFlame.avi"
// and 12300 ms. Without a colon, rfind yields npos, so substr keeps the whole entry as the name
// and ms stays at the struct's default. Text without digits after the colon becomes 0, which
// WriteMovie raises to one frame.
EffectMovieSpec TechniqueMovieSpec(const std::string& entry) {
  EffectMovieSpec m;
  const size_t colon = entry.rfind(':');
  m.name = entry.substr(0, colon);
  if (colon != std::string::npos) m.ms = std::atoi(entry.c_str() + colon + 1);
  return m;
}

namespace {

// Compares byte by byte without regard to case. The casts matter because tolower is undefined for
// a negative value, which a byte above 127 becomes where char is signed.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// Finds the shape regardless of case but keeps the caller's spelling, so that the file gets the
// name its row asks for. A model without a shape becomes a box in colour code 2 with
// EffectModelSpec's defaults for the rest.
EffectModelSpec TechniqueModel(const std::string& name) {
  for (const EffectModelSpec& s : TechniqueModelShapes())
    if (SameName(s.name, name)) {
      EffectModelSpec m = s;
      m.name = name;
      return m;
    }
  return {name, 2};
}

// The labels the effects play of a sprite file, by its name; light sparks show by size.
std::vector<EffectLabelSpec> TechniqueLabels(const std::string& file) {
  // The first match decides; rfind(text, 0) == 0 tests whether the name starts with the text.
  // TechniqueAssetManifest asks here just for files that the toolkit's manifest lacks, so to
  // change the labels of a file listed there, such as twinkle.spk, change that list.
  if (file == "cross.spk") return {{"L2", 4, 100}};
  if (file == "missile.spk") return {{"MISSILE", 2, 100}};
  if (file.rfind("light_", 0) == 0) return {{"SS", 2, 100}, {"S", 2, 100}, {"M", 2, 100}, {"L", 2, 100}};
  if (file.rfind("explode", 0) == 0) return {{"EXPLODE", 4, 100}};
  if (file == "smoke_s.spk") return {{"SMOKE", 6, 100}};
  if (file == "smoke_l.spk") return {{"SMOKE_L", 6, 100}};
  if (file == "freeze.spk") return {{"FREEZE", 3, 100}};
  if (file == "rock.spk") return {{"ROCK", 3, 100}};
  if (file == "icewall.spk") return {{"ICEWALL", 3, 100}};
  if (file == "icepiece.spk" || file == "rockpiece.spk")
    return {{"PIECE1", 2, 100}, {"PIECE2", 2, 100}, {"PIECE3", 2, 100}, {"PIECE4", 2, 100}};
  if (file == "rockwall.spk") return {{"ROCKWALL", 3, 100}};
  if (file == "shock.spk") return {{"SHOCK", 3, 100}};
  if (file == "thunder3.spk") return {{"THUNDER3", 5, 100}};
  if (file == "twinkle.spk")
    return {{"TWINKLE_R", 3, 100}, {"TWINKLE_G", 3, 100}, {"TWINKLE_B", 3, 100}, {"TWINKLE_Y", 3, 100},
            {"TWINKLE_P", 3, 100}, {"TWINKLE_O", 3, 100}, {"TWINKLE_W", 3, 100}, {"TWINKLE_S", 3, 100}};
  if (file == "poison.spk") return {{"POISON1", 4, 100}, {"POISON2", 4, 100}};
  if (file == "heart.spk") return {{"ROTATE", 4, 100}};
  if (file == "flame2.spk") return {{"FLAME", 6, 100}};
  if (file == "arhat1.spk") return {{"ARHAT1", 2, 200}};
  if (file == "arhat2.spk") return {{"ARHAT2", 2, 200}};
  if (file == "angel1.spk") return {{"ANGEL1", 2, 200}};
  if (file == "angel2.spk") return {{"ANGEL2", 2, 200}};
  if (file == "char05.spk")
    return {{"SPECIAL1", 2, 100}, {"SPECIAL2", 2, 100}, {"SPECIAL3", 2, 100}, {"SPECIAL4", 2, 100},
            {"SPECIAL5", 2, 100}};
  // A sprite without a rule above still gets one label, so that its file has something to play.
  return {{"STAND", 1, 100}};
}

// The colour code a file's picture shows: the light sparks' letter, else orange (fire) or white.
int TechniqueColourCode(const std::string& file) {
  // The index in this string is the colour code; f is handled apart, because its index here would
  // be 8 and its code is 9.
  static const char kLetters[] = "rgbypows";
  const size_t u = file.find('_');
  // Just a single letter between the first underscore and a dot counts: light_g.spk gives 1, while
  // ice_10.bmp has a digit in the dot's place and falls through to white, as does smoke_l.spk,
  // whose letter is not listed. Reading file[u + 2] stays in range: u + 1 is below size(), so u +
  // 2 is at most size(), where std::string yields a null character.
  if (u != std::string::npos && u + 1 < file.size() && file[u + 2] == '.') {
    if (file[u + 1] == 'f') return 9;
    for (int i = 0; kLetters[i]; ++i)
      if (file[u + 1] == kLetters[i]) return i;
  }
  if (file == "heart.spk" || file == "poison.spk") return file == "heart.spk" ? 4 : 1;
  if (file == "flame2.spk") return 9;
  if (file.rfind("rock", 0) == 0 || file == "frame.bmp") return 5;  // earth shows orange
  if (file == "char05.spk") return 4;
  return file.rfind("explode", 0) == 0 ? 5 : 6;
}

// The apparitions and the clones stand as figures, the wall sprites as blocks; every other
// effect sprite is a small swatch.
int TechniqueSpriteSize(const std::string& file) {
  if (file == "char05.spk") return 32;  // the clones: a figure, smaller than the apparitions
  if (file == "icewall.spk" || file == "rockwall.spk") return 40;  // a whole spire, above its shards
  // The value is the side of a square in pixels. WriteSprite halves it for the frame's offset, so
  // an even number keeps the picture centred.
  return file.rfind("arhat", 0) == 0 || file.rfind("angel", 0) == 0 ? 64 : 16;
}

}  // namespace

// Starts from the toolkit's entries and adds what the rows name beyond them. The first entry of a
// name stays, so a toolkit file keeps its own size, labels and length when a row names it: se076
// remains at 140 ms instead of 200. At the end light_o.spk gets LL, 4 patterns of 100 ms, on top
// of its four labels.
EffectAssetManifest TechniqueAssetManifest() {
  EffectAssetManifest m = ToolkitAssetManifest();
  // A linear search with exact, case-sensitive comparison. The key function evens out that sprites
  // keep their name in `file` and the other kinds in `name`.
  auto has = [](const auto& list, const std::string& name, auto key) {
    for (const auto& e : list)
      if (key(e) == name) return true;
    return false;
  };
  auto spriteName = [](const EffectSpriteSpec& s) { return s.file; };
  auto textureName = [](const EffectTextureSpec& s) { return s.name; };
  auto soundName = [](const EffectSoundSpec& s) { return s.name; };
  auto modelName = [](const EffectModelSpec& s) { return s.name; };
  auto movieName = [](const EffectMovieSpec& s) { return s.name; };
  for (const TechniqueAssetRow& row : TechniqueAssetRows()) {
    // The helpers work from the name alone: icewall.spk comes out white (6), 40 pixels wide, with
    // ICEWALL of 3 patterns. Row 202 adds it, and row 117, further down the table, finds it
    // present and skips it.
    for (const std::string& f : row.sprites)
      if (!has(m.sprites, f, spriteName))
        m.sprites.push_back({f, TechniqueColourCode(f), TechniqueSpriteSize(f), TechniqueLabels(f)});
    for (const std::string& t : row.textures)
      if (!has(m.textures, t, textureName)) {
        // The radiant blast's picture is added to the screen with black as its key: a disc.
        const bool picture = t == "__cease.bmp";
        // Sky layers that cover the view show as soft glows or a star field on black, not a sheet;
        // the gate's magic circle is drawn added too: a purple disc on black.
        const bool circle = t == "magiccamp2.bmp";
        // Sheets of a trail's band and a head's glow (the comets' white, the storm's pale blue),
        // and the storm's glyph: a pale blue disc.
        const bool beams = t == "05.bmp" || t == "05a.bmp" || t == "24.bmp", glyph = t == "9++.bmp";
        // 05.bmp, 05a.bmp and 9++.bmp take the pale blue 7. 24.bmp has beams too but stays white,
        // which TechniqueColourCode gives it by default.
        const bool blue = glyph || (beams && t != "24.bmp");
        // The values after the size are glow, disc, stars and beams, and a name sets at most one
        // of them. So star02.bmp is a 32-pixel star field, __cease.bmp a 96-pixel disc, and a name
        // that sets none becomes a rimmed swatch.
        m.textures.push_back({t, circle ? 4 : blue ? 7 : TechniqueColourCode(t), picture ? 96 : 32,
                              t == "fall.bmp", picture || circle || glyph, t == "star02.bmp", beams});
      }
    for (const std::string& n : row.sounds)
      if (!has(m.sounds, n, soundName)) m.sounds.push_back({n, 200});
    for (const std::string& n : row.models)
      if (!has(m.models, n, modelName)) m.models.push_back(TechniqueModel(n));
    for (const std::string& e : row.movies) {
      // The time is cut off before the lookup, so two rows that give one movie different times
      // yield a single entry with the time of the first.
      const EffectMovieSpec movie = TechniqueMovieSpec(e);
      if (!has(m.movies, movie.name, movieName)) m.movies.push_back(movie);
    }
  }
  // Labels the techniques play of the toolkit's own files: the war machine's streaking light.
  for (EffectSpriteSpec& sp : m.sprites)
    if (sp.file == "light_o.spk") sp.labels.push_back({"LL", 4, 100});
  return m;
}

namespace {

// A square of the colour with a darker rim, so that its extent shows on any background.
std::vector<uint32_t> Swatch(int size, uint32_t colour) {
  std::vector<uint32_t> px((size_t)size * size, colour);
  // Halves the three channels in one shift. The mask clears the low bit that each channel drops
  // into the top of the one below: 0xFF9020 shifts to 0x7FC810 and becomes 0x7F4810, so green goes
  // from 0x90 to 0x48 as it should.
  const uint32_t rim = (colour >> 1) & 0x7F7F7F;
  for (int i = 0; i < size; ++i) {
    px[(size_t)i] = px[(size_t)(size - 1) * size + i] = rim;
    px[(size_t)i * size] = px[(size_t)i * size + size - 1] = rim;
  }
  return px;
}

// A round glow: full colour at the centre, falling to black (the colour key) at the rim.
std::vector<uint32_t> Glow(int size, uint32_t colour) {
  std::vector<uint32_t> px((size_t)size * size, 0);
  const float r = (float)size / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distances run from the centre of each pixel, hence the 0.5; without it the glow would sit
      // half a pixel off the middle of the picture.
      const float dx = (float)x + 0.5f - r, dy = (float)y + 0.5f - r;
      // k falls evenly from 1 at the centre to 0 at distance r, and the squaring below draws the
      // light in towards the middle. At size 32, pixel (16, 16) lies 0.71 from the centre, so k is
      // 0.956, squared 0.914, and a channel of 255 becomes 233. The corners lie beyond r and stay
      // black.
      float k = 1.0f - std::sqrt(dx * dx + dy * dy) / r;
      if (k <= 0) continue;
      k *= k;
      uint32_t c = 0;
      // Each channel is scaled on its own and rounded by the 0.5. As k is at most 1, a channel
      // cannot exceed 255 and spill into the next.
      for (int sh = 0; sh < 24; sh += 8) c |= (uint32_t)((float)((colour >> sh) & 255) * k + 0.5f) << sh;
      px[(size_t)y * size + x] = c;
    }
  return px;
}

// A disc of the colour with a lighter centre on black.
std::vector<uint32_t> Disc(int size, uint32_t colour) {
  std::vector<uint32_t> px((size_t)size * size, 0);
  const float r = size / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = x + 0.5f - r, dy = y + 0.5f - r, d = dx * dx + dy * dy;
      // Squared distances avoid a square root. r * r / 9 is a third of the radius squared, about
      // 5.3 of 16 pixels at size 32, and the OR lifts each channel inside it to at least 128:
      // 0x40FF40 turns into 0xC0FFC0.
      if (d < r * r) px[(size_t)y * size + x] = d < r * r / 9 ? (colour | 0x808080) : colour;
    }
  return px;
}

// A vertical beam over the left half (brightest down its middle) and a round glow in each
// quarter of the right half, on black.
std::vector<uint32_t> Beams(int size, uint32_t colour) {
  std::vector<uint32_t> px((size_t)size * size, 0);
  // Both the beam's width and the side of a glow tile. The size must be even: at 33, half is 16
  // and x - half reaches 16, one past the end of a glow row.
  const int half = size / 2;
  const std::vector<uint32_t> glow = Glow(half, colour);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint32_t c = 0;
      if (x < half) {
        // Depends on x alone, so the beam runs the full height. At size 32 its middle is at 8:
        // column 7 gets 0.9375, squared 0.88, and column 0 gets 0.0625, which leaves it almost
        // black.
        float k = 1.0f - std::fabs((float)x + 0.5f - (float)half / 2) / ((float)half / 2);
        k = k > 0 ? k * k : 0;
        for (int sh = 0; sh < 24; sh += 8) c |= (uint32_t)((float)((colour >> sh) & 255) * k + 0.5f) << sh;
      } else {
        // The modulo repeats the one glow in the upper and the lower quarter.
        c = glow[(size_t)(y % half) * half + (x - half)];
      }
      px[(size_t)y * size + x] = c;
    }
  return px;
}

// Points of the colour, a few of them two pixels wide, scattered on black.
std::vector<uint32_t> Stars(int size, uint32_t colour) {
  std::vector<uint32_t> px((size_t)size * size, 0);
  // A fixed seed, so that each run writes the same picture for a given size and colour.
  uint32_t seed = 12345;
  for (int i = 0; i < size / 3; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The shifts leave 24 and 12 bits, so the casts to int cannot turn negative and the remainders
    // are valid coordinates. At size 32 the first of the 10 points lands on x 22, y 29.
    const int x = (int)(seed >> 8) % size, y = (int)(seed >> 20) % size;
    px[(size_t)y * size + x] = colour;
    // At the right edge the second pixel wraps to column 0 of the same row, which keeps the index
    // inside the picture.
    if (i % 4 == 0) px[(size_t)y * size + (x + 1) % size] = colour;
  }
  return px;
}

// Makes a square 24-bit BMP file in memory. When several flags are set, the first of glow, disc,
// stars and beams wins; with none the picture is a swatch, the one pattern without a black ground.
std::vector<uint8_t> Picture(int size, uint32_t colour, bool truncated, bool glow = false, bool disc = false,
                             bool stars = false, bool beams = false) {
  BmpDesc d;
  d.width = d.height = size;
  d.bitCount = 24;
  std::vector<uint8_t> bytes = WriteBmp(d, glow    ? Glow(size, colour)
                                           : disc  ? Disc(size, colour)
                                           : stars ? Stars(size, colour)
                                           : beams ? Beams(size, colour)
                                                   : Swatch(size, colour));
  // Keeps the front half of the file, so the headers still announce the full picture: at size 32
  // there are 1563 bytes left of 3126, which were 54 of headers and 32 rows of 96.
  if (truncated) bytes.resize(bytes.size() / 2);
  return bytes;
}

// Makes a sprite whose labels all show one picture. The picture is named after the file up to its
// first dot, so fxspark.spk holds fxspark.bmp. Faults other than TruncatedBitmap and LabelMissing
// change nothing here.
bool WriteSprite(const EffectSpriteSpec& s, EffectAssetFault fault) {
  const std::string base = s.file.substr(0, s.file.find('.')) + ".bmp";
  SpriteWriter w(true);
  w.Image(base, 0);
  w.Extra(base, Picture(s.size, EffectCodeColour(s.colourCode), fault == EffectAssetFault::TruncatedBitmap));
  // The last two values are minus half the size, -8 for 16 pixels, the shift that centres the
  // square.
  w.Frame({0, 1, 0, 0, (int16_t)s.size, (int16_t)s.size, (int16_t)(-s.size / 2), (int16_t)(-s.size / 2)});
  for (size_t i = 0; i < s.labels.size(); ++i) {
    // Drops the first label and keeps the others, so a test meets the fault by asking for that
    // label: of fxspark.spk, SPARK is gone and GLOW still plays.
    if (i == 0 && fault == EffectAssetFault::LabelMissing) continue;
    const EffectLabelSpec& l = s.labels[i];
    // SPARK with 3 patterns of 100 ms becomes "s100p1,1,1", a 1 for each pattern, which is the
    // count EffectLabelMs multiplies. The first 1 is written up front, so a count below 1 still
    // gives one pattern.
    std::string script = "s" + std::to_string(l.patternMs) + "p1";
    for (int k = 1; k < l.patterns; ++k) script += ",1";
    w.Anim(l.label, script);
  }
  return w.WriteAll(GameDir() + "/sprite", s.file);
}

bool WriteSound(const EffectSoundSpec& s, EffectAssetFault fault) {
  // Multiplying before dividing keeps close lengths apart: 110 ms is 2425 frames and 120 ms is
  // 2646. The product is an int, so ms has to stay below about 97000.
  const int rate = 22050, frames = rate * s.ms / 1000;
  std::vector<int16_t> samples((size_t)frames);
  // A square wave: 25 samples at -6000, then 25 at 6000. The period of 50 samples is 441 Hz at
  // this rate.
  for (int i = 0; i < frames; ++i) samples[(size_t)i] = (int16_t)((i / 25) % 2 ? 6000 : -6000);
  std::vector<uint8_t> bytes = WavBytes(samples, 1, rate);
  // Just the header's field changes; the samples stay 16 bits wide.
  if (fault == EffectAssetFault::RefusedWave) bytes[34] = 12;  // 12 bits per sample: refused
  return PutGameFile("sound/" + s.name + ".wav", bytes);
}

// Writes a box of 12 triangles as one group. A plain box shares 8 corners between its faces; a
// textured one needs 24 vertices, because a corner has different texture coordinates on each face
// it touches.
bool WriteModel(const EffectModelSpec& s) {
  ModelWriter w;
  ModelGroupSpec g;
  const uint32_t c = EffectCodeColour(s.colourCode);
  // The colour is stored as fractions of 255 in entries 0 to 2 and again in 4 to 6; entries 3 and
  // 7 keep ModelGroupSpec's own values.
  g.material[0] = (float)((c >> 16) & 255) / 255, g.material[1] = (float)((c >> 8) & 255) / 255;
  g.material[2] = (float)(c & 255) / 255;
  g.material[4] = g.material[0], g.material[5] = g.material[1], g.material[6] = g.material[2];
  // The bits of i choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5,
  // binary 101, lies at +x, -y, +z. A negative half extent swaps the two sides of its axis, and
  // one such swap turns the box inside out.
  auto corner = [&](int i, int axis) { return s.centre[axis] + (i >> axis & 1 ? s.half[axis] : -s.half[axis]); };
  if (s.texture.empty()) {
    for (int i = 0; i < 8; ++i) w.Vertex(corner(i, 0), corner(i, 1), corner(i, 2));
    // Two triangles per face, each listed so that the cross product of (second - first) and (third
    // - first) points out of the box. A face listed the other way round would be turned inwards.
    static const uint16_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                           {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : kFaces) w.Triangle(f[0], f[1], f[2]);
  } else {
    // The texture goes first, and a failure returns before the model is written. A keyed texture
    // is a disc on black, so that the keyed ground can be told from the picture; otherwise it is a
    // swatch.
    if (!PutGameFile("model/" + s.texture, Picture(32, c, false, false, s.keyed))) return false;
    w.Texture(s.texture);
    g.texture = 0;
    // Four corners of its own per face (the same turn as the plain cube's), so that each face
    // maps the texture once.
    static const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // In step with the corner order in kQuads: the k-th corner of a quad takes the k-th pair,
    // which lays the whole picture once over the face.
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int q = 0; q < 6; ++q) {
      for (int k = 0; k < 4; ++k) {
        const int i = kQuads[q][k];
        w.Vertex(corner(i, 0), corner(i, 1), corner(i, 2), kUv[k][0], kUv[k][1]);
      }
      // The face's first vertex, which both triangles share. For face 2 it is 8, so the triangles
      // are 8, 9, 10 and 8, 10, 11, the corners 0, 1, 5 and 0, 5, 4.
      const uint16_t at = (uint16_t)(q * 4);
      w.Triangle(at, (uint16_t)(at + 1), (uint16_t)(at + 2));
      w.Triangle(at, (uint16_t)(at + 2), (uint16_t)(at + 3));
    }
  }
  // Both branches add exactly 12 triangles, and the group has to cover them all; adding or
  // removing faces means changing this number.
  g.end = 12;
  w.Group(g);
  return PutGameFile("model/" + s.name, w.Build());
}

// Removes a final ".avi" in either case, so that WriteMovie can add its own: "EternalFlame.avi"
// and "TorvoTheGreat" both end with one extension. A name that is nothing but ".avi" stays whole,
// as the base would be empty.
std::string MovieBase(const std::string& name) {
  const size_t n = name.size();
  return n > 4 && SameName(name.substr(n - 4), ".avi") ? name.substr(0, n - 4) : name;
}

bool WriteMovie(const EffectMovieSpec& s) {
  AviOptions o;
  // The division rounds down, and a very short or zero time still gives one frame. At a rate of
  // 10, for example, 7600 ms would make 76 frames and 50 ms would make 0, raised to 1.
  o.frames = s.ms * o.rate / 1000 > 1 ? s.ms * o.rate / 1000 : 1;
  return WriteAvi(GameDir() + "/movie/" + MovieBase(s.name) + ".avi", o);
}

}  // namespace

// The target is compared with entry names as the manifest spells them: sprites and textures with
// their extension, sounds without ".wav", movies as in their row. Missing leaves the entry
// unwritten without counting as a failure, but does not delete a file that is already there. A
// fault that does not suit the target's kind has no effect, so RefusedWave on a texture writes it
// whole.
bool WriteEffectAssets(const EffectAssetManifest& m, EffectAssetFault fault, const std::string& target) {
  auto faultOf = [&](const std::string& name) { return name == target ? fault : EffectAssetFault::None; };
  // Each writer stands to the left of && ok, so that it runs even after an earlier failure; the
  // other way round, the first failure would keep all later files from being written.
  bool ok = true;
  for (const EffectSpriteSpec& s : m.sprites)
    if (faultOf(s.file) != EffectAssetFault::Missing) ok = WriteSprite(s, faultOf(s.file)) && ok;
  for (const EffectTextureSpec& t : m.textures)
    if (faultOf(t.name) != EffectAssetFault::Missing)
      ok = PutGameFile("texture/" + t.name, Picture(t.size, EffectCodeColour(t.colourCode),
                                                    faultOf(t.name) == EffectAssetFault::TruncatedBitmap, t.glow,
                                                    t.disc, t.stars, t.beams)) &&
           ok;
  for (const EffectSoundSpec& s : m.sounds)
    if (faultOf(s.name) != EffectAssetFault::Missing) ok = WriteSound(s, faultOf(s.name)) && ok;
  // Models and movies know no fault but Missing, so their writers take none.
  for (const EffectModelSpec& s : m.models)
    if (faultOf(s.name) != EffectAssetFault::Missing) ok = WriteModel(s) && ok;
  for (const EffectMovieSpec& s : m.movies)
    if (faultOf(s.name) != EffectAssetFault::Missing) ok = WriteMovie(s) && ok;
  return ok;
}

}  // namespace testkit

// The effect gallery's pages of the technique effects, each played on the technique bench
// (casters on the party side at x 9, targets on the enemy side at x 5) and dumped at its hit and
// two other times. A page name may carry the target count: "tech13:3". The effects the battle
// starts itself (200 to 203) start with the arguments the battle gives them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/effect_calls.h"
#include "media/movie.h"
#include "testkit/technique_bench.h"
#include "testkit/viewer/fx_gallery.h"

namespace {

// A table of pages drives the technique effects: each row names an effect, who casts it, how many
// targets it gets and when to dump frames. A page runs by finding its row, opening a bench,
// placing the units, starting the effect, then stepping the bench in 16 ms ticks and dumping a
// picture at each shot. The shots must ascend, since the bench's time only runs forward. Trailing
// fields left out of a row take their defaults, so a row with a direct starter must still write
// the partner as 0.
struct TechniquePage {
  const char* name;
  int effectId;
  int colour;
  int caster;
  int targets;               // by default
  // Also printed into the picture's file name, so changing a time renames its picture.
  std::vector<DWORD> shots;  // ms after the start
  int partner = 0;           // the second caster of a combination (its pair 0x10000); 0 for none
  // When set, it replaces the bench's own start, and the row's colour is then not used.
  TaskSlot* (*direct)(testkit::TechniqueBench& bench) = nullptr;  // a starter the battle calls itself
};

// The casters stand on the party side, so the side of 200 points toward the enemies.
TaskSlot* Start200(testkit::TechniqueBench& b) {
  return Tech200_Start(b.targets.data(), (int)b.targets.size(), Vec3(1, 0, 0));
}
// Gets all the targets but only the first caster, or null when the bench has none.
TaskSlot* Start201(testkit::TechniqueBench& b) {
  return Tech201_Start(b.targets.data(), (int)b.targets.size(), b.casters.empty() ? nullptr : b.casters[0]);
}
// Takes only the first target, however many are placed. With none, as in "tech202:0", it returns
// null, which the page reports as an effect that did not start.
TaskSlot* Start202(testkit::TechniqueBench& b) {
  return b.targets.empty() ? nullptr : TechIceWallUnit_Start(b.targets[0]);
}
TaskSlot* Start203(testkit::TechniqueBench& b) { return b.targets.empty() ? nullptr : TechUnitRing_Start(b.targets[0]); }

// Names are the lookup key and must stay unique, because the search keeps the last match. Effect
// ids may repeat: tech12 and tech12blue both play effect 12, with casters 1 and 4.
const TechniquePage kPages[] = {
    {"tech1", 1, 0, 1, 1, {1200, 2880, 3100}},
    {"tech4", 4, 0, 1, 1, {900, 1760, 2000}},
    {"tech5", 5, 0, 1, 3, {1300, 2300, 3200}},
    {"tech9", 9, 0, 1, 3, {1200, 2410, 2700}},
    {"tech12", 12, 0, 1, 1, {2450, 2640, 3300}},
    {"tech12blue", 12, 0, 4, 1, {1950, 2110, 2800}},
    {"tech13", 13, 0, 1, 3, {1500, 2560, 3000}},
    {"spellhit", testkit::kBenchSpellHit, 0, 1, 1, {368, 3000, 4100}},
    {"hitspark", testkit::kBenchHitSpark, 3, 1, 1, {16, 100, 250}},
    {"tech2", 2, 0, 1, 3, {2000, 4000}},
    {"tech14", 14, 0, 1, 3, {1800, 3000}},
    {"tech17", 17, 0, 1, 3, {2200, 4000}},
    {"tech21", 21, 0, 1, 3, {3000, 6000}},
    {"tech100", 100, 0, 1, 3, {800, 1500}},
    {"tech101", 101, 0, 1, 3, {800, 1640}},
    {"tech102", 102, 0, 1, 3, {1200, 2260}},
    {"tech103", 103, 0, 1, 3, {600, 1500}},
    {"tech104", 104, 0, 1, 3, {600, 1500}},
    {"tech105", 105, 0, 1, 3, {300, 900}},
    {"tech106", 106, 0, 1, 3, {500, 1200}},
    {"tech107", 107, 0, 1, 3, {600, 1500}},
    {"tech108", 108, 0, 1, 3, {800, 2000}},
    {"tech109", 109, 0, 1, 3, {700, 1500}},
    {"tech115", 115, 0, 1, 3, {400, 1200}},
    {"tech116", 116, 0, 1, 3, {600, 1500}},
    {"tech119", 119, 0, 1, 3, {1200, 2260}},
    {"tech120", 120, 0, 1, 3, {1000, 2260}},
    {"tech3", 3, 0, 1, 3, {2600, 3100}},
    {"tech10", 10, 0, 1, 3, {2400, 2700}},
    {"tech117", 117, 0, 1, 3, {1560, 5760}},
    {"tech118", 118, 0, 1, 3, {1560, 5760}},
    {"tech200", 200, 0, 1, 3, {1200, 2400}, 0, Start200},
    {"tech201", 201, 0, 1, 3, {1500, 2700}, 0, Start201},
    {"tech202", 202, 0, 1, 3, {400, 900}, 0, Start202},
    {"tech203", 203, 0, 1, 3, {900, 3000}, 0, Start203},
    {"tech11", 11, 0, 1, 3, {2520, 7420}},
    {"tech15", 15, 0, 1, 3, {4440, 6900}},
    {"tech110", 110, 0, 1, 3, {400, 2000}},
    {"tech111", 111, 0, 1, 3, {400, 1500}},
    {"tech112", 112, 0, 1, 3, {800, 1700}},
    {"tech113", 113, 0, 1, 3, {300, 1200}},
    {"tech114", 114, 0, 1, 3, {250, 500}},
    {"tech8", 8, 0, 1, 3, {2700, 3600, 4350, 5700, 7700, 9200, 10200, 11200, 12200, 13600, 14300, 15750, 16800, 18750, 20750}, 4},
    {"tech20", 20, 0, 1, 3, {1200, 2700, 3600, 4350, 6700, 10200, 11950, 16700, 21700, 23650, 25650}, 2},
    {"tech6", 6, 0, 1, 3, {1200, 2700, 3600, 4350, 5700, 7600, 9000, 11000, 13000, 13900, 15050, 17550, 19550}, 2},
    {"tech16", 16, 0, 1, 3, {500, 1400, 2150, 3500, 5400, 6800, 8800, 10800, 11700, 12850, 15350, 17350}, 2},
    {"tech18", 18, 0, 1, 3, {5520, 8016, 11520, 15024, 17280, 17648, 17984, 18384, 18464, 18784, 18864, 19184, 19264, 19664, 23392, 24896, 26592, 27984, 28464, 29184, 29664, 31792, 32272, 34192, 34672, 35200, 36384, 36864, 39936, 40416}},
    {"tech19", 19, 0, 1, 3, {1200, 3000, 5700, 7900, 11000, 14450, 17000, 19850, 21600, 24300, 27200, 29700}, 2},
    {"tech7", 7, 0, 1, 3, {2780, 3696, 4462, 5600, 6330, 7400, 8244, 8760, 9476, 10792, 12008, 13524, 15790, 17300}, 3},
};

}  // namespace

int FxGalleryTechniquePage(const testkit::EffectStageOptions& options, const std::string& pageName,
                           const std::string& prefix) {
  // Without a colon find gives npos, and substr then takes the whole name.
  const std::string base = pageName.substr(0, pageName.find(':'));
  const TechniquePage* page = nullptr;
  for (const TechniquePage& p : kPages)
    if (base == p.name) page = &p;
  // Tells the caller that the name belongs to no row here, as distinct from 1, a page that failed.
  if (!page) return -1;
  int targets = page->targets;
  // atoi yields 0 for text that is no number, so "tech13:" runs with no targets at all.
  if (pageName.find(':') != std::string::npos) targets = std::atoi(pageName.c_str() + pageName.find(':') + 1);
  // A count outside 0 to 16 falls back to the row's own: "tech13:20" plays with 3.
  if (targets < 0 || targets > 16) targets = page->targets;
  testkit::TechniqueBench bench;
  testkit::TechniqueBenchOptions o;
  o.stage = options;
  std::vector<int> casters = {page->caster};
  if (page->partner) casters.push_back(page->partner);
  // The parentheses build a vector of that many elements, each of value 2.
  if (!bench.Open(o) || !bench.Place(casters, std::vector<int>((size_t)targets, 2))) {
    std::fprintf(stderr, "the technique bench could not be opened\n");
    bench.Close();
    return 1;
  }
  const bool started = page->direct ? page->direct(bench) != nullptr
                                     : bench.Start(page->effectId, page->colour, page->partner != 0) != nullptr;
  // The hit spark may return no task and still be running its page, so null counts as failure only
  // for the other effects.
  if (!started && page->effectId != testkit::kBenchHitSpark) {
    std::fprintf(stderr, "the effect did not start\n");
    bench.Close();
    return 1;
  }
  // Comes after the early returns, so only the path that reaches the end has to call AVI_Exit.
  AVI_Init();  // the combinations' movies, as the game opens them
  DWORD t = 0;
  int failures = 0;
  for (DWORD shot : page->shots) {
    // Time carries over from shot to shot and stops at the first multiple of 16 not below the
    // shot: 1200 is met exactly after 75 steps, while 900 is dumped at 912.
    while (t < shot) {
      bench.Step(16);
      t += 16;
    }
    char name[32];
    // The name holds the requested time, not the stepped one, padded to four digits: 16 gives
    // "_0016.png", 20750 gives "_20750.png".
    std::snprintf(name, sizeof name, "_%04u.png", (unsigned)shot);
    // A failed dump is counted and the remaining shots are still taken; the exit code turns 1 at
    // the end.
    if (!bench.stage.Dump(prefix + name)) ++failures;
  }
  bench.Close();
  AVI_Exit();
  return failures ? 1 : 0;
}

// Lists the bare names in table order, without a target count.
std::vector<std::string> FxGalleryTechniquePageNames() {
  std::vector<std::string> out;
  for (const TechniquePage& p : kPages) out.push_back(p.name);
  return out;
}

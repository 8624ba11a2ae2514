// libFuzzer target for the command window: the bytes become race, item and ability tables, item
// counts, friend flags, units, a unit selector and note texts; every list kind is built on them,
// recoloured, given notes, moved and drawn, and must neither crash nor trip a sanitizer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/screen/command_gadget.h"
#include "battle/screen/screen_group.h"
#include "core/app_globals.h"
#include "fuzz/scenario_files.h"
#include "media/d3d_state.h"
#include "platform/win/win.h"
#include "res/resources.h"
#include "scenario/party.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_data.h"
#include "testkit/test_window.h"
#include "ui/frame.h"
#include "ui/menu.h"

namespace testkit {
// Empty until the first PutFile call has made the folder, so nothing may ask for it before
// OpenDisplay has run.
std::string GameDir() { return fuzz_scenario::Folder(); }
}  // namespace testkit

namespace {

// Ids the lists give a meaning (techniques race x 10 + 1..8, combinations x 10 + 9, the
// summon 21), mixed with plain ones.
const int kRaceIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 30, 45, 66, 68, 100};
// Picked from at random for race attacks as well, so a race can name an ability that this input
// left out of the table.
const int kAbilityIds[] = {11, 12, 15, 18, 19, 21, 22, 29, 39, 49, 59, 69, 79, 89, 91, 121, 301, 451};

int16_t Short(FuzzedDataProvider& in, int lo, int hi) { return static_cast<int16_t>(in.ConsumeIntegralInRange(lo, hi)); }

// A name of raw bytes (Shift-JIS lead bytes cut in half included), terminated by the writer.
void Name(FuzzedDataProvider& in, char* field, size_t size) {
  // Up to `size` bytes are drawn but at most size - 1 are copied over the zeroed field, so its
  // last byte stays 0: a 20-byte draw for a 20-byte field loses its final byte. The draw may also
  // hold zero bytes, which end the name early.
  const std::string s = in.ConsumeRandomLengthString(size);
  std::memset(field, 0, size);
  std::memcpy(field, s.data(), std::min(s.size(), size - 1));
}

BOOL Answer(DWORD, LONG, LONG, UINT_PTR, ICommandGadget*) { return TRUE; }

// Static because the window opened on it is kept for every later input of the process.
host::HeadlessHost g_host;

// Sets up once per process, as libFuzzer calls the entry point again and again in the same one;
// later calls only report whether the device exists. On false the input is skipped.
bool OpenDisplay() {
  static bool opened = false;
  if (opened) return g_D3D != nullptr;
  opened = true;
  fuzz_scenario::PutFile("data/.keep", nullptr, 0);  // makes the program folder
  g_hInstance = reinterpret_cast<HINSTANCE>(1);
  HWND window = testkit::OpenTestWindow(&g_host, 16);
  SetLogEnabled(0);
  g_D3D = D3D_Init(window, nullptr);
  if (!g_D3D || D3D_ChangeDisplayMode(0, 640, 480, 16, 1) < 0) return false;
  Res_RegisterAll();
  g_hWndMain = window;
  return testkit::WriteFrameBitmap(fuzz_scenario::Folder());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!OpenDisplay()) return 0;
  FuzzedDataProvider in(data, size);

  // Race 100 is always in the table because the unit at index `players` uses it; the loop below
  // skips that id so it is not entered twice.
  std::vector<RaceRecord> races = {testkit::MakeRace(100)};
  for (int id : kRaceIds) {
    if (id == 100 || !in.ConsumeBool()) continue;
    RaceRecord r = testkit::MakeRace(id);
    Name(in, r.name, sizeof r.name);
    r.element = Short(in, -3, 7);
    // Either sign of an ability id is tried, 15 or -15 for example, and the next line may replace
    // it with 0.
    r.attacks[2] = static_cast<int16_t>(in.PickValueInArray(kAbilityIds) * (in.ConsumeBool() ? -1 : 1));
    if (in.ConsumeBool()) r.attacks[2] = 0;
    r.summonCost = in.ConsumeIntegral<int16_t>();
    races.push_back(r);
  }
  std::vector<ItemRecord> abilities, items;
  for (int id : kAbilityIds) {
    if (!in.ConsumeBool()) continue;
    ItemRecord a = testkit::MakeItem(id);
    Name(in, a.name, sizeof a.name);
    a.cost = in.ConsumeIntegral<int16_t>();
    a.element = Short(in, -3, 7);
    abilities.push_back(a);
  }
  // Steps of 1 to 12 keep the ids rising, unique and below ITEM_ID_COUNT, which also keeps the
  // g_ItemCounts index in range.
  for (int id = 0; id < ITEM_ID_COUNT; id += in.ConsumeIntegralInRange(1, 12)) {
    ItemRecord it = testkit::MakeItem(id);
    Name(in, it.name, sizeof it.name);
    it.kind = Short(in, -1, 6);
    it.chanceB = in.ConsumeBool() ? in.ConsumeIntegral<uint16_t>() : 0;
    items.push_back(it);
    g_ItemCounts[id] = in.ConsumeIntegral<uint16_t>();
  }
  // With the input used up ConsumeBool gives false, so every ability can be skipped; one record
  // keeps the file from being empty.
  if (abilities.empty()) abilities.push_back(testkit::MakeItem(11));
  if (items.empty()) items.push_back(testkit::MakeItem(1));
  for (int i = 0; i < 8; ++i) g_FriendFlags[in.ConsumeIntegralInRange(0, FRIEND_FLAG_COUNT - 1)] = in.ConsumeIntegral<uint16_t>();
  const testkit::Bytes rb = testkit::RaceBytes(races), ab = testkit::ItemBytes(abilities), ib = testkit::ItemBytes(items);
  fuzz_scenario::PutFile("data/race.dat", rb.data(), rb.size());
  fuzz_scenario::PutFile("data/ability.dat", ab.data(), ab.size());
  fuzz_scenario::PutFile("data/item.dat", ib.data(), ib.size());
  // The tables outlive an input, so the previous ones are dropped before the files just written
  // are loaded.
  FreeRaceTable();
  FreeItemTables();
  if (LoadRace() && LoadItemTables()) {
    auto* b = new BattleObject;
    g_BattleObject = b;
    b->escapeAllowed = in.ConsumeBool();
    const int players = in.ConsumeIntegralInRange(0, 5);
    const int enemies = in.ConsumeIntegralInRange(0, 12);
    // Ranges from 1 to 18, so the array is never empty and n - 1 is a valid index. With 2 players
    // and 3 enemies n is 6: units 0 and 1 are players, 2 is the race 100 unit and 3 to 5 are the
    // enemies.
    const int n = players + 1 + enemies;
    b->unitCount = n;
    b->sideCount[0] = players + 1;
    b->sideCount[1] = enemies;
    b->units = static_cast<BattleUnit*>(std::calloc((size_t)n, sizeof(BattleUnit)));
    b->sideStart[0] = b->units;
    b->sideStart[1] = b->units + players + 1;
    for (int i = 0; i < n; ++i) {
      BattleUnit& u = b->units[i];
      // Now and then an index the array does not have.
      u.index = static_cast<int16_t>(in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegralInRange(-3, 80) : i);
      u.raceId = static_cast<int16_t>(i == players ? 100 : in.PickValueInArray(kRaceIds));
      // The picked race may have been left out of the table, so the lists also meet units whose
      // race was not loaded.
      u.race = FindRace(u.raceId);
      u.present = in.ConsumeBool();
      u.hp = Short(in, -2, 999);
      u.maxMp = Short(in, -1, 80);
      u.mp = Short(in, -1, 80);
      u.status = in.ConsumeIntegral<uint16_t>();
      u.command.kind = static_cast<int16_t>(in.ConsumeIntegralInRange(0, 10));
    }
    // Slots are drawn independently: several may point to the same unit, and others stay null.
    for (BattleUnit*& slot : b->front)
      slot = in.ConsumeBool() ? &b->units[in.ConsumeIntegralInRange(0, n - 1)] : nullptr;
    // One flag for each unit. Both this vector and the spec pointing into it have to outlive the
    // gadgets, which receive the spec by address.
    std::vector<int32_t> flags((size_t)n);
    for (int32_t& f : flags) f = in.ConsumeIntegralInRange(0, 1);
    CommandTargetSpec spec = {static_cast<uint16_t>(in.ConsumeIntegralInRange(0, 3)),
                              static_cast<uint16_t>(in.ConsumeIntegralInRange(0, 3)),
                              static_cast<uint16_t>(in.ConsumeIntegralInRange(0, 3)),
                              in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool(),
                              static_cast<int16_t>(in.PickValueInArray(kRaceIds)),
                              in.ConsumeBool() ? flags.data() : nullptr};

    IGadgetList list;
    for (DWORD kind = 0; kind <= 8; ++kind) {
      auto* g = new ICommandGadget();
      // The target list takes a pointer to the spec, the other kinds a number; -1 and n lie just
      // outside the unit array on purpose.
      const UINT_PTR arg = kind == COMMAND_LIST_TARGETS ? (UINT_PTR)&spec : (UINT_PTR)in.ConsumeIntegralInRange(-1, n);
      const std::string caption = in.ConsumeRandomLengthString(24);
      const LONG x = in.ConsumeIntegralInRange(-50, 700), y = in.ConsumeIntegralInRange(-50, 500);
      // A refused gadget never enters the list, so it is destroyed here and the next kind is
      // tried.
      if (!g->Create(kind, x, y, arg, in.ConsumeBool() ? caption.c_str() : nullptr, Answer, 0)) {
        g->Destroy();
        continue;
      }
      list.Add(g, -1);
      const std::string note = in.ConsumeRandomLengthString(160);
      g->SetNote(in.ConsumeBool() ? note.c_str() : nullptr);
      g->SetNoteLine(in.ConsumeIntegralInRange(-1, 2), note.c_str());
      g->SetEnabled(in.ConsumeBool());
      if (in.ConsumeBool()) g->SetPos(in.ConsumeIntegralInRange(-50, 700), in.ConsumeIntegralInRange(-50, 500));
      g->GetMenuGadget()->SetHover(in.ConsumeIntegralInRange(-2, 10));
      g->OnMessage(g_hWndMain, WM_RBUTTONUP, 0, 0);
      // Gadgets of earlier kinds are still in the list, so each round draws on top of a growing
      // set.
      IFrame::DrawAll(16);
      if (in.ConsumeBool()) g->SetActive(FALSE);
      IFrame::DrawAll(16);
    }
    // The gadgets go first, while the units, the spec and g_BattleObject they were built on still
    // exist.
    list.Free();
    std::free(b->units);
    delete b;
    g_BattleObject = nullptr;
  }
  g_ScreenGroup.Clear();
  // Only the ids visited above are written, so leftovers would leak into the next input and a
  // crash could not be repeated from its own bytes.
  for (uint16_t& c : g_ItemCounts) c = 0;
  for (uint16_t& f : g_FriendFlags) f = 0;
  return 0;
}

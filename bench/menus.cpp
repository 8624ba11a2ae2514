// The member screens' frames: Main_Frame (16) in game mode 1 with the team view open (six
// panels with their equipment menus and the item pop-up shown) and with the growth screen (six
// members, 30 buttons), at 16 and 32 bits, beside the empty frame routine of the same run
// (mode 10); and the six status panels drawn alone, resources loaded and released as the
// status command does.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "core/files.h"
#include "core/log.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "platform/d3d/d3d.h"
#include "platform/host/headless.h"
#include "scenario/adventure.h"
#include "scenario/menus.h"
#include "scenario/script.h"
#include "testkit/frame_bitmap.h"
#include "testkit/game_data.h"
#include "testkit/menu_art.h"
#include "bench/bench_folder.h"
#include "testkit/testdir.h"
#include "ui/menu.h"

namespace {

// Times whole game frames and bare panel drawing on one game set-up shared by the process. Each
// benchmark starts with Prepare: its first call builds the window, device, data files and six
// members, and a later call at another depth only closes screens, drops surfaces and switches the
// mode. This variable holds the depth now set, 0 before the first call, so a call at the same
// depth returns at once. The game's globals outlive a benchmark, so the frame benchmarks put back
// the mode, menus or modal count they changed.
int g_bits = 0;

// For equipment the amount field carries the slot, and over-long text is cut to the record's
// fields.
ItemRecord Equipment(int id, const char* name, int slot) {
  ItemRecord r = testkit::MakeItem(id);
  std::snprintf(r.name, sizeof r.name, "%s", name);
  std::snprintf(r.description, sizeof r.description, "Worn in battle.*Sturdy.");
  r.kind = ITEM_KIND_EQUIPMENT;
  r.amount = (int16_t)slot;
  return r;
}

void Prepare(int bits) {
  if (g_bits == bits) return;
  if (g_bits == 0) {
    const std::string folder = bench::GameFolder();
    // Static because the host stays current for all later benchmarks, long after this call
    // returns.
    static host::HeadlessHost host;
    host::SetCurrent(&host);
    g_hWndMain = Main_CreateWindow();
    g_D3D = D3D_Init(g_hWndMain, nullptr);
    if (!g_D3D) std::abort();
    SetLogEnabled(0);
    if (!testkit::WriteFrameBitmap(folder) || !testkit::WriteMinimalGameData() || !testkit::WritePanelArt() ||
        !testkit::PutDataFile("item.dat", testkit::ItemBytes({testkit::MakeItem(1), Equipment(5, "Sword", 0),
                                                              Equipment(6, "Mail", 1), Equipment(7, "Boots", 2)})))
      std::abort();
    if (!InitializePlayerData(1)) std::abort();
    for (int id = 1; id <= 6; ++id) {
      SetVaryParty(id, 1);
      AddPlayerCredit(id, 5);
    }
    SetParty(1, 2, 3);
    for (int item = 5; item <= 7; ++item) SetItemDirect(item, 6);
    // Members 1 to 6 get items 6, 7, 5, 6, 7, 5, so each piece is worn by two of them.
    for (int id = 1; id <= 6; ++id) SetPlayerArms(id, 5 + id % 3);
  } else {
    // Reached only on a change of depth, such as 16 to 32: screens and sprites go before the mode
    // switch, so none made at the old depth is carried over.
    CloseScriptMenus();
    ReleaseAdventureSurfaces();
    ReleaseAllSprites();
  }
  if (D3D_ChangeDisplayMode(0, 640, 480, static_cast<uint32_t>(bits), 1) < 0) std::abort();
  d3d::SetRenderThreads(g_D3D->device, 1);
  g_bits = bits;
  g_GameMode = MODE_ADVENTURE;
}

void BM_EmptyFrame(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  g_GameMode = MODE_NONE;
  for (auto _ : state) Main_Frame(16);
  // Prepare leaves the mode alone when the depth is unchanged, so without this a later benchmark
  // at the same depth would time the empty routine.
  g_GameMode = MODE_ADVENTURE;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_TeamViewFrame(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  OpenTeamView();
  // Untimed frames, so the work of a newly opened screen stays out of the figure.
  for (int i = 0; i < 3; ++i) Main_Frame(16);
  IMenu* first = g_EquipMenus[0];
  if (!first || !g_ItemPopup) std::abort();
  first->hover = 0;
  ShowItemPopup(first);
  for (auto _ : state) {
    // Raised before every frame, so no iteration depends on what the last one left in the flag.
    g_AdventureRedraw = 1;
    Main_Frame(16);
  }
  CloseScriptMenus();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TeamViewFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_GrowthFrame(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  if (!OpenGrowthScreen()) std::abort();
  g_ModalCount = 1;
  for (int i = 0; i < 3; ++i) Main_Frame(16);
  int buttons = 0;
  for (ISprite* s : g_GrowthButtons) buttons += s && s->IsVisible();
  // After this call the timed loop runs no iterations, but the clean-up below it still happens.
  if (buttons != 30) state.SkipWithError("the growth screen shows fewer than 30 buttons");
  for (auto _ : state) {
    g_AdventureRedraw = 1;
    Main_Frame(16);
  }
  CloseScriptMenus();
  g_ModalCount = 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrowthFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_DrawStatusPanels(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  for (auto _ : state) DrawStatusPanels();
  // Counts panels, not calls, so the rate compares directly with BM_RedrawSixPanels, which keeps
  // loading outside its loop.
  state.SetItemsProcessed(state.iterations() * PANEL_SLOTS);
}
BENCHMARK(BM_DrawStatusPanels)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The six panels again with their resources already loaded, as an item use or a growth press
// redraws a panel.
void BM_RedrawSixPanels(benchmark::State& state) {
  Prepare(static_cast<int>(state.range(0)));
  FillPlayerViews();
  LoadPanelResources();
  // Slots count from 0 and members from 1: slot 0 draws member 1.
  for (auto _ : state)
    for (int slot = 0; slot < PANEL_SLOTS; ++slot) DrawMemberPanel(slot, slot + 1, 0);
  ReleasePanelResources();
  state.SetItemsProcessed(state.iterations() * PANEL_SLOTS);
}
BENCHMARK(BM_RedrawSixPanels)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

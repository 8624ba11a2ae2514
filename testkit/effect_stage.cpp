// The effect stage: display, sound, the battle folder and effect files, a battle object in
// memory with two units on the stage map, and one battle frame per Step.
#include "testkit/effect_stage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "battle/battle.h"
#include "battle/effect_calls.h"
#include "battle/stage.h"
#include "core/app_globals.h"
#include "core/random.h"
#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "media/d3d_state.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "platform/d3d/raster.h"
#include "platform/host/compose.h"
#include "platform/sys/random.h"
#include "res/resources.h"
#include "testkit/battle_game.h"
#include "testkit/test_window.h"

namespace testkit {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
}  // namespace

// Brings the parts up in dependency order: window, Direct3D, sound, files, battle object, map,
// camera, units. A step that fails returns at once and leaves the earlier ones standing, so the
// caller still has to call Close.
bool EffectStage::Open(const EffectStageOptions& options) {
  options_ = options;
  window_ = OpenTestWindow(&host, options.bits);
  g_hWndMain = window_;
  Res_RegisterAll();
  g_D3D = D3D_Init(window_, nullptr);
  if (!g_D3D || D3D_ChangeDisplayMode(0, 640, 480, (uint32_t)options.bits, 1) != S_OK || !g_D3D->device) return false;
  d3d::SetRenderThreads(g_D3D->device, options.threads);
  d3d::SetTriangleFill(options.fill);
  if (options.sound && !DS_Init(window_, nullptr)) return false;
  // The map and sprites loaded further down come from these files, so they have to be written
  // first.
  if (!WriteBattleGame() || !WriteEffectAssets(options.assets)) return false;
  sys::SeedRandom(options.seed);
  g_RandomSeeded = TRUE;

  battle = new BattleObject();
  // The global and the member point to one object; Close deletes it through the member and clears
  // both.
  g_BattleObject = battle;
  battle->realTime3D = options.threeD;
  battle->stagePasses = 1;
  battle->stageComposition = 1;  // without real-time rendering the stage still renders live
  Fx_Set3D(options.threeD);
  SetSpriteTextureMode(options.threeD ? 1 : 0);
  if (!LoadBattleMap(1, 0.0f)) return false;
  g_BattleMap.SetDrawFlag(1);

  // The stage record's camera: look-at (7, 1, -5), yaw 60, pitch 20 degrees, distance 50.
  g_BattleLookAt = g_BattleLookAtGoal = Vec3(7.0f, 1.0f, -5.0f);
  // Current and goal values start equal, so the camera is at rest in the first frame instead of
  // easing in. Angles are in radians: 60 degrees becomes about 1.047.
  g_BattleCamYaw = g_BattleCamYawGoal = 60.0f * kDegrees;
  g_BattleCamPitch = g_BattleCamPitchGoal = 20.0f * kDegrees;
  g_BattleCamDistance = g_BattleCamDistanceGoal = 50.0f;
  // A narrow field of view, pi / 16 or 11.25 degrees, goes with the long camera distance of 50.
  g_BattleNearZ = 0.1f, g_BattleFarZ = 9999.0f, g_BattleFov = kPi / 16;
  for (int& d : g_BattleCamEase) d = 4;
  for (float& c : g_BattleColorScale) c = 1.0f;
  // Takes the values assigned above, so it has to come after them.
  FxCam_SetBattleDefaults(&g_BattleLookAt.x, g_BattleCamYaw, g_BattleCamPitch, g_BattleCamDistance);

  battle->unitCount = 2;
  // Zeroed memory leaves each sprite pointer null until its load succeeds, which lets Close skip
  // units that were never reached. The array comes from calloc, so it is released with free, not
  // delete.
  battle->units = static_cast<BattleUnit*>(std::calloc(2, sizeof(BattleUnit)));
  battle->sideCount[0] = battle->sideCount[1] = 1;
  const char* files[2] = {"char01.spk", "char21.spk"};
  const Vec3 at[2] = {Vec3(9.0f, 0.0f, -5.0f), Vec3(5.0f, 0.0f, -5.0f)};
  for (int i = 0; i < 2; ++i) {
    BattleUnit& u = battle->units[i];
    u.index = (int16_t)i;
    u.present = 1;
    u.position = at[i];
    // One sprite is held under two pointers; Close releases it through the battle unit and only
    // clears units[].
    u.sprite = units[i] = LoadSprite(files[i], 1);
    if (!u.sprite) return false;
    u.sprite->SetAnimation("STAND", FX_FLAGS_LOOP, 0);
    u.sprite->SetPosition(at[i]);
    u.sprite->user = i == 0 ? 1 : 21;  // the sprite number
  }
  // Each side has one unit, so a side's start is simply the address of its own unit in the shared
  // array.
  battle->sideStart[0] = &battle->units[0];
  battle->sideStart[1] = &battle->units[1];
  return true;
}

void EffectStage::SetFill(bool on) {
  // The flush comes before the switch so that triangles already submitted are drawn under the old
  // setting.
  if (g_D3D && g_D3D->device) d3d::FlushDevice(g_D3D->device);
  d3d::SetTriangleFill(on);
}

// Undoes Open roughly in reverse. Effects go first, while the battle and devices still exist, then
// the units and map, the remaining sprites, sound, Direct3D and the window. The checks on battle,
// g_D3D and window_ let it follow an Open that stopped early.
void EffectStage::Close() {
  EndBattle();
  // The fill switch belongs to no device, so it would outlive this stage if it were not set back.
  d3d::SetTriangleFill(true);
  if (battle) {
    for (int i = 0; battle->units && i < battle->unitCount; ++i)
      if (battle->units[i].sprite) battle->units[i].sprite->Release();
    std::free(battle->units);
    battle->units = nullptr;
    FreeBattleMap();
    delete battle;
  }
  battle = nullptr;
  g_BattleObject = nullptr;
  units[0] = units[1] = nullptr;
  ReleaseAllSprites();
  if (g_D3D) d3d::SetRecorder(g_D3D->device, nullptr);
  DS_Term();
  D3D_Term();
  g_D3D = nullptr;
  g_hWndMain = nullptr;
  if (window_) CloseTestWindow();
  window_ = nullptr;
}

// Updates come before drawing, so what is drawn shows the state after dt. Without a battle object
// the stage is left out, but tasks and sprites still run.
void EffectStage::Step(DWORD dt) {
  host.AdvanceClock(dt);
  IDDSurface* back = DD_GetBackBuffer();
  if (battle) {
    battle->frameMs = dt;
    battle->frameSurface = back;
    ++battle->frameCounter;
  }
  D3D_Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
  D3D_BeginScene();
  Task_UpdateAll(dt);
  UpdateAllSprites(dt);
  SetStageRenderStates(0);
  if (battle && battle->realTime3D)
    DrawStage3D();
  else if (battle)
    DrawStage2D();
  // Clears depth alone: the stage's picture stays, but its depth no longer hides the effects and
  // sprites drawn next.
  D3D_Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Task_DrawAll();
  DrawAllSprites();
  if (D3D_IsInScene()) D3D_EndScene();
  DrawAllSprites();  // the two-dimensional pass (sprites blitted when not drawn as quads)
  // Finishes the pending drawing, so Pixel and Dump read a complete frame after Step.
  if (g_D3D) d3d::FlushDevice(g_D3D->device);
}

void EffectStage::Run(DWORD totalMs, DWORD dt) {
  // Whole steps only, so the time run is rounded up: 100 ms at 16 makes 7 steps, 112 ms. dt must
  // be above 0, or t would not advance.
  for (DWORD t = 0; t < totalMs; t += dt) Step(dt);
}

void EffectStage::EndBattle() {
  Task_DestroyAll();
  Fx_ReleaseAll();
}

// Reads the global pools and lists, not this object, so a leak check compares two results taken
// before and after an effect.
EffectStageCounts EffectStage::Counts() const {
  EffectStageCounts c;
  for (const TaskSlot& t : g_TaskPool) c.tasks += t.active ? 1 : 0;
  for (const ISprite& s : g_SpritePool) c.sprites += s.file ? 1 : 0;
  for (IDDSurface* s = g_SurfaceList; s; s = s->next) ++c.surfaces;
  for (const SoundSlot& s : g_SoundSlots) c.soundSlots += s.buffer ? 1 : 0;
  c.sounds3D = FxSnd_LiveCount();
  c.listener = g_FxListener ? 1 : 0;
  return c;
}

// Returns 0 for a missing surface or a point outside it, which can't be told apart from a black
// pixel.
uint32_t EffectStage::Pixel(int x, int y) const {
  IDDSurface* back = DD_GetBackBuffer();
  PixelView v;
  if (!back || !ddraw::SurfacePixels(back->surface, &v) || x < 0 || y < 0 || x >= v.width || y >= v.height) return 0;
  const uint8_t* p = v.Row(y) + x * PixelKind_Bytes(v.kind);
  if (PixelKind_Bytes(v.kind) == 2) {
    const uint32_t w = px::Load16(p);
    // Moves 5-6-5 bits to the top of each byte and leaves the low bits 0, so 16-bit white 0xFFFF
    // reads as 0xF8FCF8.
    return ((w >> 11) & 31) << 19 | ((w >> 5) & 63) << 10 | (w & 31) << 3;
  }
  return px::Load32(p) & 0xFFFFFF;
}

bool EffectStage::Dump(const std::string& path) const {
  IDDSurface* back = DD_GetBackBuffer();
  if (!back) return false;
  std::vector<uint32_t> out((size_t)back->width * back->height);
  for (uint32_t y = 0; y < back->height; ++y)
    for (uint32_t x = 0; x < back->width; ++x) {
      // Full-range channels for a person's look.
      uint32_t c = Pixel((int)x, (int)y);
      // Copies each channel's top three bits into its low ones: 0xF8FCF8 becomes 0xFFFFFF. Pixel
      // itself keeps the unexpanded value.
      if (options_.bits == 16) c |= (c >> 5) & 0x070707;
      out[(size_t)y * back->width + x] = c;
    }
  return host::WritePng(path.c_str(), out.data(), (int)back->width, (int)back->height);
}

}  // namespace testkit

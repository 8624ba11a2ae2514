// Battle mode 2, the turn start: the camera and colours go back to the stage's view, lasting
// ailments run on, the turn's order is drawn, and the turn goes to command input once the
// screen has settled, or straight to the performance for a turn without input.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/perform.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/stage.h"
#include "battle/turn.h"

namespace {

// Prepares a new turn on entry, then holds the mode until the screen is calm. TurnStartEnter
// starts the camera move and colour fade, settles the ailments, and fills the command mode's
// record with the turn order before commands are placed. A turn that needs no input leaves for the
// performance from there; otherwise TurnStartFrame keeps returning early until effects and camera
// have finished, then shows the panels and switches to command input.
constexpr DWORD kLoop = 0x19;

CommandRecord* EnsureCommandRecord(BattleObject* b) {
  CommandRecord* r = static_cast<CommandRecord*>(b->modeData[BATTLE_MODE_COMMAND]);
  if (!r) {
    r = static_cast<CommandRecord*>(std::calloc(1, sizeof(CommandRecord)));
    if (!r) return nullptr;
    b->modeData[BATTLE_MODE_COMMAND] = r;
  }
  const size_t bytes = sizeof(int32_t) * (size_t)b->unitCount;
  // An array kept from an earlier turn is reused at its old size, so unitCount must not grow while
  // the record lives. Asking for at least one byte makes null mean failure only.
  for (int32_t** a : {&r->order, &r->rank, &r->open}) {
    if (!*a) *a = static_cast<int32_t*>(std::malloc(bytes ? bytes : 1));
    if (!*a) return nullptr;
    std::memset(*a, 0, bytes);
  }
  return r;
}

bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

// Angles are compared as plain numbers, so a yaw one full turn from its goal counts as unsettled.
bool CameraSettled() {
  return Near(g_BattleLookAt.x, g_BattleLookAtGoal.x, 0.01f) && Near(g_BattleLookAt.y, g_BattleLookAtGoal.y, 0.01f) &&
         Near(g_BattleLookAt.z, g_BattleLookAtGoal.z, 0.01f) && Near(g_BattleCamYaw, g_BattleCamYawGoal, 0.01f) &&
         Near(g_BattleCamPitch, g_BattleCamPitchGoal, 0.01f) &&
         Near(g_BattleCamDistance, g_BattleCamDistanceGoal, 0.01f);
}

}  // namespace

BOOL TurnStartEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  if (!b || !b->units) return FALSE;
  // Raised first, because PlaceTurnStartCommands picks its commands by this number.
  b->turnCount += 1;
  CamAimAt(1, 0.0f, 0.0f, 0.0f, 220);
  FxScene_FadeColor(300, 1.0f, 1.0f, 1.0f);
  b->hitDisplay.Free();
  ClearHitUnits();
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    if (const uint16_t marked = RollAilmentDurations(u)) {
      UnitSetStatus(u, 0, marked);
      UnitSetIdleMotion(u, kLoop, TRUE);
    }
  }
  SetAilmentDisplay(1);
  for (int i = 0; i < b->unitCount; ++i) ResetTurnFields(&b->units[i]);
  ClearTurnCommands();
  CommandRecord* r = EnsureCommandRecord(b);
  if (!r) {
    // Also releases a record whose arrays were only partly allocated.
    FreeBattleModeData(BATTLE_MODE_COMMAND);
    return FALSE;
  }
  ComputeInitiative(r->order, r->rank, r->open);
  if (PlaceTurnStartCommands()) {
    // Read before the mode change, after which b may no longer be the current battle.
    const BOOL scripted = (b->flags & 0x1) != 0;
    ChangeBattleMode(BATTLE_MODE_PERFORM);
    if (g_BattleObject != b) return TRUE;
    // Without command input the order just drawn is not needed, so the record goes at once.
    FreeBattleModeData(BATTLE_MODE_COMMAND);
    // The first turn of flag 0x2 goes on to refresh the front panels; a scripted one does not.
    if (scripted) return TRUE;
  }
  for (BattleUnit* f : b->front)
    if (f && f->statusPanel) f->statusPanel->SetValues(f->hp, f->mp);
  return TRUE;
}

void TurnStartFrame() {
  BattleObject* b = g_BattleObject;
  if (!b) return;
  if (Fx_IsRunning() || SmokeGadget_Count() >= 1) return;
  // The camera is waited for only when the stage is drawn in real time.
  if (b->realTime3D && !CameraSettled()) return;
  if (b->flags & 0x1)
    for (int i = 0; i < 3; ++i)
      if (!Near(g_BattleColorScale[i], 1.0f, 0.001f)) return;
  UpdateStatusPortraits();
  ShowStatusPanels(1);
  SetAilmentDisplay(1);
  ShowOrderNumbers(1);
  ChangeBattleMode(BATTLE_MODE_COMMAND);
}

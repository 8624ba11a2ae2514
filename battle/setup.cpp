// The battle set-up (mode 1): the mode table, encounter, stage and camera, the status strip,
// the units built from the party and the encounter, their drop onto the stage, the event
// script, the start voice and banner, then the first turn.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/screen/basic_gadgets.h"
#include "battle/screen/screen_group.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/status_gadgets.h"
#include "battle/stage.h"
#include "core/log.h"
#include "core/random.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/sprite.h"
#include "media/surface.h"
#include "world/map.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr DWORD kLoop = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;
constexpr DWORD kOnce = SPRITE_VISIBLE | SPRITE_ANIMATING;

// Looks the record up afresh through g_BattleObject, so a caller can tell after a step whether its
// own pointer is still the live one. Null when there is no battle or the record has been freed.
BattleSetupRecord* Record() {
  return g_BattleObject ? static_cast<BattleSetupRecord*>(g_BattleObject->modeData[BATTLE_MODE_SETUP]) : nullptr;
}

// Frees the record before ending the battle, so a caller's pointer to it is dead on return and
// BattleSetupFrame has to leave at once.
void Fail() {
  FreeBattleModeData(BATTLE_MODE_SETUP);
  WriteLog("%s initialize.", "Failed");
  EndBattle(0, BATTLE_ERROR);
}

// Adapters: the callback type passes an ICallbackGadget, while the two stage functions take its
// IGadget base.
void Take2DMap(ICallbackGadget* g, IDDSurface* s) { Create2DMap(g, s); }
void Take2DShade(ICallbackGadget* g, IDDSurface* s) { Create2DShade(g, s); }

// A one-shot gadget that runs its taker in this frame's 2D pass; null when it cannot be listed.
ICallbackGadget* AddTaker(CallbackGadgetDraw2D taker) {
  ICallbackGadget* g = new (std::nothrow) ICallbackGadget;
  if (!g) return nullptr;
  g->SetMask(0x1000);
  // TakeOnce in stage.cpp needs a non-zero tag and clears it, so this 1 allows exactly one
  // capture.
  g->SetTag(1);
  g->draw2D = taker;
  // A gadget the list refuses still belongs to this function, so it is destroyed here.
  if (g_BattleObject->gadgets.Add(g, -1) < 0) {
    g->Destroy();
    return nullptr;
  }
  return g;
}

void KillGadget(ICallbackGadget** g) {
  if (*g) (*g)->Kill();
  *g = nullptr;
}

// Step toward the target by at most `step`; the distance left.
float MoveToward(float* value, float target, float step) {
  const float d = target - *value;
  // The step is cut to 1.0 and to the distance left, so the value cannot pass the target and a
  // very long frame moves it one unit at most. From 11 toward 0 with step 0.2 it goes to 10.8, and
  // 10.8 is returned.
  const float m = MinFloat(MinFloat(step, 1.0f), std::fabs(d));
  *value += d < 0.0f ? -m : m;
  return std::fabs(target - *value);
}

// Matches the masked opening bits as one whole value: a combination such as 0xC, or no bit at all,
// needs no preparation and counts as success.
BOOL RunPreparer(int32_t opening) {
  switch (opening) {
    case 0x4: return PrepareStarOpening();
    case 0x8:
    case 0x10: return PrepareFlyOpening();
    case 0x20: return PrepareSkyOpening();
    default: return TRUE;
  }
}

bool State0(BattleObject* b, BattleSetupRecord* r) {
  FillBattleModeTable(b, TRUE);
  if (!LoadField(&r->encounter) || !LoadMapInfo()) return false;
  r->stage = FindMapInfo(r->encounter.group.mapNumber);
  if (!r->stage || !LoadBattleMap(r->encounter.group.mapNumber, r->stage->angle * kDegrees)) return false;
  g_BattleMap.SetDrawFlag(0);
  const EncounterGroup& group = r->encounter.group;
  b->flags = group.battleFlags;
  b->specialVictory = group.victoryRule;

  const MapInfoRecord* s = r->stage;
  // Current values and goals are set together, so CamEaseStep finds no gap and the camera starts
  // at rest on the stage's own view.
  g_BattleLookAt = g_BattleLookAtGoal = Vec3(s->lookAt.x, s->lookAt.y, s->lookAt.z);
  g_BattleCamYaw = g_BattleCamYawGoal = s->yaw * kDegrees;
  g_BattleCamPitch = g_BattleCamPitchGoal = s->pitch * kDegrees;
  g_BattleCamDistance = g_BattleCamDistanceGoal = s->distance;
  FxCam_SetBattleDefaults(&g_BattleLookAt.x, g_BattleCamYaw, g_BattleCamPitch, g_BattleCamDistance);
  for (float& c : g_BattleColorScale) c = 1.0f;
  g_BattleNearZ = 0.1f;
  g_BattleFarZ = 9999.0f;
  g_BattleFov = kPi / 16.0f;

  const BOOL prepared = RunPreparer(b->flags & 0x3c);
  // Once the preparer has left no battle object, b and r must not be touched. Returning true is
  // enough, because BattleSetupFrame checks both again before it moves the state on.
  if (!g_BattleObject) return true;
  if (b->backdrop) b->backdrop->SetShown(!b->realTime3D);
  // A preparer that returns FALSE costs the battle its shadows but does not stop the set-up; later
  // code tests the pointer before using it.
  if (!prepared) {
    SafeDestroy(&b->shadowGadget);
  } else if (!b->shadowGadget) {
    b->shadowGadget = new (std::nothrow) IShadowGadget(b->realTime3D);
    if (!b->shadowGadget) return false;
  }

  // A pre-rendered stage is drawn once in 3D and then captured as a picture. With no scene open,
  // one is opened and closed here and the capture follows at once; inside a caller's scene it is
  // left to a gadget in the 2D pass.
  if (!b->realTime3D) {
    const Vec3 eye = BattleCamEye();
    const Vec3 up(0.0f, 1.0f, 0.0f);
    D3D_SetCamera(&eye, &g_BattleLookAt, &up);
    const BOOL opened = !D3D_IsInScene();
    if (opened) {
      SetStageRenderStates(1);
      D3D_BeginScene();
    }
    SetStageRenderStates(0);
    // While this flag is 0, DrawStage3D returns right after setting the camera, and the captured
    // picture would hold no map.
    g_BattleMap.SetDrawFlag(1);
    DrawStage3D();
    if (opened) {
      D3D_EndScene();
      Create2DMap(nullptr, b->frameSurface);
      if (b->frameSurface) b->frameSurface->Fill(nullptr, 0);
    } else {
      r->stageGadget = AddTaker(Take2DMap);
      if (!r->stageGadget) return false;
    }
  } else {
    const float p = s->pitch * kDegrees, d = s->distance;
    // The look-at point rises by 10 and the eye by 25 while the horizontal distance c stays, so
    // the eye ends a + 15 above the new look-at point. With pitch 30 degrees and distance 40, a is
    // 20, c is 34.64 and y is 35, which gives distance 49.24 and pitch 45.3 degrees.
    const float a = std::sin(p) * d, c = std::cos(p) * d;
    const float y = 25.0f + a - 10.0f;
    const float distance = std::sqrt(c * c + y * y);
    const float pitch = std::atan2(y, c);
    // The offsets are kept because State4 derives its camera speed from them on the way back.
    r->pitchOffset = pitch - p;
    r->distanceOffset = distance - d;
    r->lookAtOffset = 10.0f;
    g_BattleCamPitch += r->pitchOffset;
    g_BattleCamDistance += r->distanceOffset;
    g_BattleLookAt.y += 10.0f;
    // The goals follow the raised camera; otherwise easing would pull it down before State4 begins
    // to lower them.
    g_BattleCamPitchGoal = g_BattleCamPitch;
    g_BattleCamDistanceGoal = g_BattleCamDistance;
    g_BattleLookAtGoal.y = g_BattleLookAt.y;
    // The live stage starts black, and State4 brings the three colours up together.
    g_BattleColorScale[0] = g_BattleColorScale[1] = g_BattleColorScale[2] = 0.0f;
  }
  return true;
}

bool State1(BattleObject* b, BattleSetupRecord* r) {
  if (!b->panelGadget) b->panelGadget = new (std::nothrow) IPanelGadget;
  if (!b->panelGadget) return false;
  if (!b->panelGadget->Show(336)) {
    SafeDestroy(&b->panelGadget);
    return false;
  }
  if (b->realTime3D) return true;
  if (b->backdrop) b->backdrop->SetShown(1);
  g_BattleMap.SetDrawFlag(1);
  // Composition 0 makes DrawStage2D copy the picture captured by State0 without easing the camera
  // or drawing the map again. The saved value goes back once the shade is drawn.
  const int32_t composition = b->stageComposition;
  b->stageComposition = 0;
  const BOOL opened = !D3D_IsInScene();
  if (opened) SetStageRenderStates(1);
  // The surface copy comes before a scene opened here, and the panel's 3D part is then blended
  // over it.
  DrawStage2D();
  if (opened) D3D_BeginScene();
  SetStageRenderStates(0);
  SetLayerBlend(0x800);
  b->panelGadget->Draw3D(0.99999f, 0x800);
  b->stageComposition = composition;
  if (opened) {
    D3D_EndScene();
    Create2DShade(nullptr, b->frameSurface);
    return true;
  }
  // State2 sets this back to 1, after the shade gadget has had its turn in the 2D pass.
  b->stagePasses = 0;
  r->shadeGadget = AddTaker(Take2DShade);
  return r->shadeGadget != nullptr;
}

bool BuildParty(BattleObject* b, int players, int64_t sums[ENEMY_VALUE_COUNT]) {
  int at = 0;
  for (int i = 0; i < PLAYER_COUNT; ++i) {
    PlayerRecord* p = &g_Players[i];
    // Skipped players leave no hole: `at` packs the units while `i` stays the player's slot, which
    // is what the panel receives. With only players 0 and 2 available, player 2 becomes unit 1.
    if (!p->available) continue;
    BattleUnit* u = &b->units[at];
    u->race = FindRace(p->id);
    if (!u->race) {
      WriteLog("%s this player no race. (%d)", "Failed", p->id);
      return false;
    }
    u->index = (int16_t)at;
    u->raceId = p->id;
    u->player = p;
    u->level = p->level;
    // The maxima are limited first, because the current values are then held to those limited
    // maxima: 150 HP with a maximum of 120 starts as 120.
    u->maxHp = Clamp16(p->maxHp, 0, PLAYER_MAXHP_MAX);
    u->maxMp = Clamp16(p->maxMp, 0, PLAYER_MAXMP_MAX);
    u->hp = Clamp16(p->hp, 0, u->maxHp);
    u->mp = Clamp16(p->mp, 0, u->maxMp);
    u->strength = p->strength;
    u->defence = p->defence;
    u->dexterity = p->dexterity;
    u->vitality = p->vitality;
    u->guts = p->guts;
    u->status = p->status & STATUS_PERSISTENT;
    u->voiced = 1;
    u->lastReported = 100;
    const int16_t values[ENEMY_VALUE_COUNT] = {u->maxHp, u->maxMp, u->strength, u->defence,
                                               u->dexterity, u->vitality, u->guts};
    // These party totals reach ComputeEnemyStats through BuildEnemies, so the order of the array
    // above has to agree with what that function expects at each index.
    for (int k = 0; k < ENEMY_VALUE_COUNT; ++k) sums[k] += values[k];
    IStatusGadget* panel = new (std::nothrow) IStatusGadget(b->realTime3D);
    if (!panel || !panel->Create(0, 0, u->race->name, u->raceId, u->maxHp, u->maxMp, i)) {
      // The panel is not attached to the unit yet, so nothing else would release it.
      if (panel) panel->Destroy();
      return false;
    }
    u->statusPanel = panel;
    UnitSetStatus(u, 0, 0);
    ++at;
  }
  (void)players;
  return true;
}

bool BuildEnemies(BattleObject* b, BattleSetupRecord* r, int first, int players, const int64_t sums[]) {
  const EncounterData& e = r->encounter;
  for (int i = 0; i < e.group.enemyCount; ++i) {
    const EnemyRecord& rec = e.enemies[i];
    // The caller passes players + 1 as `first`, which leaves the slot between the party and the
    // enemies to the summon.
    BattleUnit* u = &b->units[first + i];
    u->race = FindRace(rec.race);
    if (!u->race) {
      WriteLog("%s this enemy no race. (%d)", "Failed", rec.race);
      return false;
    }
    u->index = (int16_t)(first + i);
    u->raceId = rec.race;
    const D3DVECTOR p = EnemyPosition(&rec, r->stage);
    u->position = Vec3(p.x, p.y, p.z);
    u->level = 1;
    EnemyStats stats;
    ComputeEnemyStats(&rec, sums, players, &stats);
    u->maxHp = stats.values[ENEMY_MAXHP];
    u->maxMp = stats.values[ENEMY_MAXMP];
    u->strength = stats.values[ENEMY_STRENGTH];
    u->defence = stats.values[ENEMY_DEFENCE];
    u->dexterity = stats.values[ENEMY_DEXTERITY];
    u->vitality = stats.values[ENEMY_VITALITY];
    u->guts = stats.values[ENEMY_GUTS];
    u->hp = u->maxHp;
    u->mp = u->maxMp;
    // Such a unit is still marked present but enters with 0 HP. The test has to come after hp is
    // filled from maxHp.
    if (rec.race == 65 && rec.leader == 0) u->hp = 0;
    u->targetRule = rec.targeting;
    u->dropRule = rec.dropRule;
    u->stealRule = rec.stealRule;
    u->leader = rec.leader;
    u->voiced = rec.voiced;
    u->lastReported = 100;
    u->present = 1;
    UnitSetStatus(u, rec.status, 0);
  }
  return true;
}

}  // namespace

void ChooseFrontUnits(BattleObject* b) {
  // A repeated id keeps its first slot and the later one is cleared in g_Party itself, so 3, 3, 5
  // becomes 3, 0, 5. The hole stays, and readers of b->front have to expect null entries.
  if (g_Party[1] == g_Party[0]) g_Party[1] = 0;
  if (g_Party[2] == g_Party[0] || g_Party[2] == g_Party[1]) g_Party[2] = 0;
  bool any = false;
  for (int slot = 0; slot < PARTY_SLOTS; ++slot) {
    b->front[slot] = nullptr;
    if (g_Party[slot] <= 0) continue;
    BattleUnit* u = FindUnitByRace(g_Party[slot]);
    if (u && UnitIsPartySide(u) && !UnitIsSummonSlot(u)) {
      b->front[slot] = u;
      u->present = 1;
      any = true;
    }
  }
  if (any) return;
  // With no usable choice, up to three units from the start of the party side are taken. The minus
  // one keeps the summon slot, last on that side, out of the front.
  for (int i = 0, n = 0; i < b->sideCount[0] - 1 && n < 3; ++i, ++n) {
    b->front[n] = &b->units[i];
    b->units[i].present = 1;
  }
}

namespace {

bool State2(BattleObject* b, BattleSetupRecord* r) {
  if (b->backdrop) b->backdrop->SetShown(0);
  b->stagePasses = 1;
  if (!r->encounter.hasGroup) return false;
  if (!LoadItemTables() || !LoadBattleData(b->data)) return false;
  b->escapeAllowed = r->encounter.group.escapeRule == 0;
  b->groupWord = r->encounter.group.groupWord;
  int players = 0;
  for (const PlayerRecord& p : g_Players) players += p.available != 0;
  if (players == 0) {
    WriteLog("%s no participate unit. 1", "Failed");
    return false;
  }
  const int enemies = r->encounter.group.enemyCount;
  // The extra one is the summon. Three players and two enemies make six units: party 0 to 2,
  // summon 3, enemies 4 and 5, with side counts 4 and 2.
  const int count = players + 1 + enemies;
  if (count > BATTLE_MAX_UNITS) {
    WriteLog("%s initialize. (%d units)", "Failed", count);
    return false;
  }
  // Zeroed memory matters: the builders set only part of each unit, and pointers such as sprite
  // and shadowEntry are tested for null later.
  b->units = static_cast<BattleUnit*>(std::calloc((size_t)count, sizeof(BattleUnit)));
  if (!b->units) return false;
  b->unitCount = count;
  for (int i = 0; i < count; ++i) b->units[i].index = (int16_t)i;
  b->sideStart[0] = b->units;
  b->sideCount[0] = players + 1;
  b->sideStart[1] = b->units + players + 1;
  b->sideCount[1] = enemies;

  int64_t sums[ENEMY_VALUE_COUNT] = {};
  if (!BuildParty(b, players, sums)) return false;
  BattleUnit* summon = &b->units[players];
  summon->race = g_SummonRace;
  if (!summon->race) {
    WriteLog("%s this player no race. (summon)", "Failed");
    return false;
  }
  summon->raceId = SUMMON_RACE_ID;
  summon->maxHp = 9999;
  summon->dropRule = summon->stealRule = 202;
  summon->present = 0;
  if (!BuildEnemies(b, r, players + 1, players, sums)) return false;
  if (enemies <= 0) {
    WriteLog("%s no participate unit. 2", "Failed");
    return false;
  }
  // Needs the finished units and side counts, and has to precede the sprite loop below, which
  // passes over units not marked present.
  ChooseFrontUnits(b);
  UpdateStatusPortraits();
  if (!LoadUnitSprites(r->stage)) return false;

  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    if (!UnitIsPresent(u) || !u->sprite) continue;
    // Assignment, not OR: a party unit that is not alive loses its other status bits here.
    if (UnitIsPartySide(u) && !UnitIsAlive(u, FALSE)) u->status = STATUS_DOWN;
    if (!UnitCanAct(u, FALSE, 0)) {
      if (!UnitSetIdleMotion(u, kLoop, TRUE)) return false;
      u->sprite->SetBlendMode(std::strcmp(u->sprite->GetAnimName(), "FREEZE") == 0 ? SPRITE_BLEND_ADD
                                                                                  : SPRITE_BLEND_ALPHA);
    } else {
      if (!UnitSetActionMotion(u->sprite, kLoop, UnitIsPartySide(u) ? 0 : 1, 0)) return false;
      u->sprite->SetBlendMode(u->raceId == 3 ? SPRITE_BLEND_ADD : SPRITE_BLEND_ALPHA);
    }
    // Starts the sprite 11 units above its place; State4 lowers it to position.y. It stays hidden
    // and fully transparent until then.
    u->sprite->SetPos(u->position.x, u->position.y + 11.0f, u->position.z);
    // The unit is attached without a callback; State4 installs UnitSpriteUpdate when the unit has
    // come down.
    u->sprite->SetUpdateCallback(nullptr, reinterpret_cast<DWORD_PTR>(u));
    u->sprite->SetAlpha(0);
    u->sprite->SetVisible(0);
    // State4 reads this as its progress mark: 1 is falling, 2 is playing the landing motion, 0 is
    // settled.
    u->sprite->user = 1;  // dropping
    if (b->shadowGadget && u->shadowEntry)
      b->shadowGadget->ShowEntry(static_cast<ShadowEntry*>(u->shadowEntry), 0, nullptr, 1.0f, 1.0f);
  }
  // The enemy records have been copied into units by now, so the encounter and any capture gadgets
  // can go. The stage pointer in the record stays in use.
  FreeField(r);
  r->dropTime = 0;
  g_BattleMap.SetDrawFlag(1);
  if (b->backdrop) b->backdrop->SetShown(1);
  // The state moves on first: an opening that ends at once finds the drop, and a finished
  // opening sets the state to 5 itself.
  r->state = 3;
  static const int kOpenings[4][2] = {{0x4, BATTLE_MODE_OPENING_FADE},
                                      {0x8, BATTLE_MODE_OPENING_FLY},
                                      {0x10, BATTLE_MODE_OPENING_SWEEP},
                                      {0x20, BATTLE_MODE_OPENING_SKY}};
  // Without a matching opening the mode stays as it is, and BattleSetupFrame carries on with state
  // 3 itself.
  for (const auto& o : kOpenings)
    if ((b->flags & 0x3c) == o[0]) ChangeBattleMode(o[1]);
  return true;
}

// The drop; true while anything is still moving.
bool State4(BattleObject* b, BattleSetupRecord* r, bool* failed) {
  KillGadget(&r->stageGadget);
  r->dropTime += b->frameMs;
  // One step is 2 ms, and the odd millisecond is carried over: 17 ms gives 8 steps and leaves 1,
  // so the next 17 ms gives 9. A full fade of 255 steps therefore takes about half a second.
  const int step = (int)(r->dropTime / 2);
  r->dropTime %= 2;
  // One unit of height per 80 ms, so the drop of 11 takes about 880 ms. MoveToward's cap of 1.0
  // slows it when a frame lasts longer than 80 ms.
  const float speed = (float)b->frameMs / 80.0f;
  if (b->realTime3D && g_BattleColorScale[0] < 1.0f) {
    const float v = g_BattleColorScale[0] + MinFloat(1.0f - g_BattleColorScale[0], (float)step / 255.0f);
    g_BattleColorScale[0] = g_BattleColorScale[1] = g_BattleColorScale[2] = v;
  }
  bool busy = false, moved = false;
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    ISprite* s = u->sprite;
    if (!UnitIsPresent(u) || !s) continue;
    s->SetVisible(1);
    // A landing motion in progress does not count as busy, so the set-up may move on while
    // UnitLandingEnd is still to come.
    if (s->user >= 2) continue;
    Vec3 p;
    s->GetPosition(&p);
    if (std::fabs(p.y - u->position.y) > 0.005f) {
      MoveToward(&p.y, u->position.y, speed);
      s->SetPosition(p);
      const float h = p.y - u->position.y;
      if (h < 2.0f && b->shadowGadget && u->shadowEntry) {
        // The shadow grows over the last two units of the fall: at height 0.5 its size is 0.75,
        // and on the ground it would be 1.
        const float size = 1.0f - h / 2.0f;
        b->shadowGadget->SetEntry(static_cast<ShadowEntry*>(u->shadowEntry), 1, u->race ? u->race->shadowSize : 2,
                                  &u->position, size, size);
      }
      if (s->GetAlpha() < 255) {
        s->SetAlpha(MinInt(s->GetAlpha() + step, 255));
        if (s->GetAlpha() >= 255) s->SetBlendMode(0);
      }
      busy = moved = true;
      continue;
    }
    // A settled unit is passed over, so the landing work and the smoke below happen once per unit.
    if (s->user == 0) continue;
    // Alpha rises only while the unit falls, so one that arrives still translucent is made opaque
    // here.
    if (s->GetAlpha() < 255) {
      s->SetAlpha(255);
      s->SetBlendMode(0);
    }
    if (!UnitCanAct(u, FALSE, 0)) {
      s->user = 0;
      if (!UnitSetIdleMotion(u, kLoop, TRUE)) {
        *failed = true;
        return false;
      }
    } else if (!s->SetAnimation("LANDING", kOnce, 0)) {
      s->user = 0;
      if (!UnitSetIdleMotion(u, kLoop, TRUE)) {
        *failed = true;
        return false;
      }
    } else {
      s->user = 2;
      // The looping flags travel as the callback's argument, and UnitLandingEnd uses them for the
      // standing motion.
      s->SetEndCallback(UnitLandingEnd, kLoop);
    }
    s->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(u));
    UnitSetPosition(u, nullptr);
    if (b->shadowGadget) {
      ISmokeGadget* smoke = new (std::nothrow) ISmokeGadget;
      // The list is tried only after Start succeeds. Either failure costs just the smoke, not the
      // battle.
      if (smoke && (!smoke->Start(&u->position) || b->gadgets.Add(smoke, -1) < 0)) smoke->Destroy();
    }
    busy = true;
  }
  if (b->realTime3D && r->stage) {
    const float ms = (float)b->frameMs;
    struct Goal {
      float* goal;
      float target;
      float offset;
    } goals[3] = {{&g_BattleCamDistanceGoal, r->stage->distance, r->distanceOffset},
                  {&g_BattleLookAtGoal.y, r->stage->lookAt.y, r->lookAtOffset},
                  {&g_BattleCamPitchGoal, r->stage->pitch * kDegrees, r->pitchOffset}};
    for (Goal& g : goals) {
      const float diff = std::fabs(*g.goal - g.target);
      if (diff <= 0.005f) continue;
      // During the fall the whole offset is covered in 2.6 times 400 ms, about 1040 ms. Afterwards
      // the speed follows the gap, closing 6 percent of it in a 16 ms frame, so the camera slows
      // as it arrives.
      const float rate = moved ? std::fabs(g.offset) / 2.6f : diff * 1.5f;
      MoveToward(g.goal, g.target, MinFloat(ms / 400.0f * rate, diff));
      // The camera can hold this state open after the units are down, until each goal is within
      // 0.005 of the stage's value.
      busy = true;
    }
  }
  return busy;
}

void State5(BattleObject* b, BattleSetupRecord* r) {
  if (b->backdrop) b->backdrop->SetShown(1);
  if (b->flags & 0x1) QueueBattleScript(b->name ? b->name : "", "mes1");
  else if (r->encounter.eventScript && b->name) QueueBattleScript("", b->name);
}

void State6(BattleObject* b, BattleSetupRecord* r) {
  int speaker = -1;
  // Enemies are tried in order until one voice plays. Only if none does is a random front unit
  // that can act asked, so at most one opening voice is heard.
  for (int i = b->sideCount[0]; i < b->unitCount; ++i) {
    if (b->units[i].voiced && PlayUnitVoice(i, 1, -1)) {
      speaker = i - b->sideCount[0];
      break;
    }
  }
  if (speaker < 0) {
    BattleUnit* able[3];
    int n = 0;
    for (BattleUnit* f : b->front)
      if (f && UnitCanAct(f, TRUE, 0)) able[n++] = f;
    if (n > 0) {
      BattleUnit* f = able[Random(n)];
      PlayUnitVoice(f->index, 1, -1);
      speaker = f->index;
    }
  }
  IFightGadget* banner = new (std::nothrow) IFightGadget;
  // The banner receives the address of the state. BattleSetupFrame does nothing in state 7, so the
  // change to a later state has to come through that pointer, and the record must outlive the
  // banner. If the banner cannot start, state 8 follows directly.
  if (banner && banner->Start(&r->state) && b->gadgets.Add(banner, -1) >= 0) {
    r->state = 7;
    return;
  }
  if (banner) banner->Destroy();
  r->state = 8;
}

void State8(BattleObject* b) {
  SetAilmentDisplay(1);
  for (int i = 0; i < b->unitCount; ++i) {
    BattleUnit* u = &b->units[i];
    if (UnitIsPartySide(u) && !UnitIsAlive(u, FALSE)) u->status |= STATUS_DOWN;
    UnitShowAilments(u);
  }
  // Ends at full brightness whatever the fade or an opening left behind.
  g_BattleColorScale[0] = g_BattleColorScale[1] = g_BattleColorScale[2] = 1.0f;
  // The record is gone after this call, so BattleSetupFrame returns straight after State8 without
  // touching the state.
  FreeBattleModeData(BATTLE_MODE_SETUP);
  ChangeBattleMode(BATTLE_MODE_TURN_START);
}

}  // namespace

// Releases what the record holds but not the record, and can be called again because KillGadget
// clears its pointers.
void FreeField(BattleSetupRecord* r) {
  if (!r) return;
  FreeField(&r->encounter);
  KillGadget(&r->stageGadget);
  KillGadget(&r->shadeGadget);
}

BOOL BattleSetupEnter(intptr_t, intptr_t nameArg) {
  const char* name = reinterpret_cast<const char*>(nameArg);
  BattleObject* b = g_BattleObject;
  if (!b || !name || !*name) return FALSE;
  BattleSetupRecord* r = Record();
  if (!r) {
    r = static_cast<BattleSetupRecord*>(std::calloc(1, sizeof(BattleSetupRecord)));
    if (!r) return FALSE;
    b->modeData[BATTLE_MODE_SETUP] = r;
  } else {
    ScreenGroup_FreeSprite(&r->smoke);
    FreeField(r);
    // Wiping comes after the releases, since it erases the only pointers the record had to them.
    // Both branches leave state 0.
    std::memset(r, 0, sizeof *r);
  }
  CopyBattleName(r->encounter.fileName, name);
  r->smoke = g_ScreenGroup.LoadSprite("smoke_s.spk");
  g_ScreenGroup.Sort();
  return TRUE;
}

// Runs one state per call: stage, shade, units, camera easing, drop, script, voice and banner,
// wait, hand-over. A false result ends the battle, while the states that return directly set the
// next state or give up the record themselves.
void BattleSetupFrame() {
  BattleObject* b = g_BattleObject;
  BattleSetupRecord* r = Record();
  if (!b || !r) return;
  bool ok = true;
  switch (r->state) {
    case 0: ok = State0(b, r); break;
    case 1: ok = State1(b, r); break;
    case 2:
      if (!State2(b, r)) {
        Fail();
        return;
      }
      return;  // the state was set there
    case 3:
      g_BattleCamEase[0] = g_BattleCamEase[1] = g_BattleCamEase[2] = 4;
      break;
    case 4: {
      bool failed = false;
      // False means either finished or failed, so the flag has to be read before moving on.
      if (State4(b, r, &failed)) return;
      if (failed) {
        Fail();
        return;
      }
      // The script is queued in the same call that ends the drop, and the common step below then
      // makes the state 6. Case 5 serves openings that skip the drop.
      r->state = 5;
      State5(b, r);
      break;
    }
    case 5: State5(b, r); break;
    case 6:
      State6(b, r);
      return;
    case 7: return;
    case 8: State8(b); return;
    default: return;
  }
  if (!ok) {
    if (g_BattleObject == b && Record() == r) Fail();
    return;
  }
  // A step may have ended the battle, replaced the record or switched the mode; the state advances
  // only if none of these happened.
  if (g_BattleObject == b && Record() == r && b->mode == BATTLE_MODE_SETUP) r->state += 1;
}

BOOL UnitLandingEnd(ISprite* sprite, DWORD, DWORD_PTR flags) {
  // Cleared before the next motion starts, so the end of STAND cannot bring control back here.
  sprite->SetEndCallback(nullptr, 0);
  sprite->SetAnimation("STAND", (DWORD)flags, 0);
  sprite->user = 0;
  return 0;
}

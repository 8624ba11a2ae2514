// The handlers of the action commands other than the perform command: moves, escape, casting
// motions, waits, the race-65 shuffle, defeats, victory and the instant commands.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/perform.h"
#include "battle/screen/screen_group.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/screen/status_gadgets.h"
#include "battle/stage.h"
#include "battle/turn.h"
#include "core/random.h"
#include "core/task.h"
#include "media/sprite.h"

namespace {

// Runs the battle's other queued commands, one handler each, called every frame until it returns
// FALSE. Longer handlers keep their step in r->state, time it with r->elapsed and count finished
// animations in r->ends; those needing more memory keep zeroed words in r->data. Starting a step
// resets the clock and counter, and waits on fades and animations carry a time limit so a stalled
// sprite cannot hold up the battle. The instant commands do their work in a single call, except
// the script command, which stays one frame longer.
constexpr DWORD kLoop = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;  // 0x19
constexpr DWORD kOnce = SPRITE_VISIBLE | SPRITE_ANIMATING;                // 9
// A fade waited on longer than this has stalled (its sprite stopped animating).
constexpr DWORD kFadeSlack = 400;

// Reads an argument stored as a float. Fractions are cut off, and NaN or values beyond a million
// either way give -1.
int ArgInt(const ActionCommand* c, int i) {
  const float f = ActionArgFloat(c, i);
  return SlotInt(f, -1000000, 1000000, -1);
}

void Smoke(const Vec3& at) {
  BattleObject* b = g_BattleObject;
  ISmokeGadget* g = new (std::nothrow) ISmokeGadget;
  if (!g) return;
  // After a successful Add the gadget list owns the smoke; on failure it is destroyed here.
  if (!g->Start(&at) || b->gadgets.Add(g, -1) < 0) g->Destroy();
}

// Starts the label with the runner's end counter, or the fade by hand; 1 when the label plays.
BOOL PlayWithEnd(PerformRunner* r, ISprite* s, const char* label, DWORD flags) {
  if (!s || !s->SetAnimation(label, flags, 0)) return FALSE;
  s->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
  return TRUE;
}

// Allocated on the first call and returned unchanged afterwards, so values last between frames.
// The memory starts at zero, and null means the allocation failed.
int* Words(PerformRunner* r, int n) {
  if (!r->data) r->data = std::calloc(n, sizeof(int));
  return static_cast<int*>(r->data);
}

}  // namespace

// ---- 1: move ----

BOOL RunMove(PerformRunner* r, ActionCommand* c) {
  // Fades the unit out, shifts it and fades it in again. State 1 starts the fade-out and 2 waits,
  // 3 moves the unit and starts the fade-in and 4 waits, and 5 restores the idle look.
  BattleUnit* u = GetBattleUnit(ArgInt(c, 0));
  if (!u || !u->sprite) return FALSE;
  int* selfFade = Words(r, 1);
  if (!selfFade) return FALSE;
  const float x = ActionArgFloat(c, 1), z = ActionArgFloat(c, 2);
  const int mode = ArgInt(c, 3);
  switch (r->state) {
    case 0:
      r->state = 1;
      [[fallthrough]];
    case 1:
    case 3: {
      const bool leaving = r->state == 1;
      UnitStopMotion(u);
      r->ends = 0;
      *selfFade = !PlayWithEnd(r, u->sprite, leaving ? "FADEOUT" : "FADEIN", kOnce);
      if (*selfFade) StartUnitFade(u, !leaving, 500);
      // The position changes only at the start of the fade-in, while the unit is invisible. Smoke
      // at both places goes with the FADEIN animation, not with the plain fade.
      if (!leaving) {
        const Vec3 from = u->position;
        const Vec3 to(x, u->position.y, z);
        UnitSetPosition(u, &to);
        UnitSetPosition(u, nullptr);
        if (!*selfFade) {
          Smoke(from);
          Smoke(to);
        }
        if (mode == 1) CamAimAt(0, to.x, to.y, to.z, 220);
        else if (mode == 2) CamAimAt(1, 0.0f, 0.0f, 0.0f, 220);
      }
      r->elapsed = 0;
      r->state += 1;
      return TRUE;
    }
    case 2:
    case 4:
      // The word chosen at the start decides which wait applies: up to 900 ms for a fade done by
      // hand, or 3000 ms for an animation.
      if (*selfFade ? !UnitFadeDone(u, r->elapsed, 500 + kFadeSlack) : r->ends < 1 && r->elapsed < 3000) return TRUE;
      r->state += 1;
      return TRUE;
    default:
      UnitSetIdleMotion(u, kLoop, FALSE);
      // Blend mode and alpha are reset because the fade may have left the sprite partly
      // transparent.
      u->sprite->SetBlendMode(0);
      u->sprite->SetAlpha(255);
      return FALSE;
  }
}

// ---- 3: escape ----

BOOL RunEscape(PerformRunner* r, ActionCommand* c) {
  // args[0] is the unit and args[1] whether the escape succeeds. Success fades out the whole of
  // side 0 and then asks for the battle's end.
  BattleObject* b = g_BattleObject;
  BattleUnit* u = GetBattleUnit(c->args[0]);
  if (r->state == 0) {
    if (!c->args[1]) {
      if (u) ShowUnitPopups(u, 0x7FFFFFFF, 0, 1, -1, -1);
      PlayUnitVoice(c->args[0], 7, -1);
      // A failed escape rewrites the command into a one-second wait. Type and time must both be
      // changed, since RunWait ends at once for another type or a time of zero.
      c->type = ACTION_WAIT;
      c->args[0] = 1000;
      r->handler = RunWait;
      r->elapsed = 0;
      return TRUE;
    }
    PlayUnitVoice(c->args[0], 6, -1);
    for (int i = 0; i < b->sideCount[0] && i < b->unitCount; ++i) StartUnitFade(&b->units[i], FALSE, 500);
    r->elapsed = 0;
    r->state = 1;
    return TRUE;
  }
  bool fading = false;
  for (int i = 0; i < b->sideCount[0] && i < b->unitCount; ++i) {
    BattleUnit* p = &b->units[i];
    if (!p->sprite) continue;
    if (UnitFadeDone(p, r->elapsed, 500 + kFadeSlack)) p->sprite->SetVisible(0);
    else fading = true;
  }
  if (fading) return TRUE;
  // Requested only when no sprite on the side is still fading, so the battle does not end with the
  // party half visible.
  b->endRequest = 0x30001;
  return FALSE;
}

// ---- 4: casting motions ----

BOOL RunMotions(PerformRunner* r, ActionCommand* c) {
  const int n = c->args[0] < 0 ? 0 : (c->args[0] > BATTLE_MAX_UNITS ? BATTLE_MAX_UNITS : c->args[0]);
  if (r->state == 0) {
    bool aura = false;
    for (int i = 0; i < n; ++i) {
      BattleUnit* u = GetBattleUnit(c->payload.units[i]);
      if (!u || !u->sprite) continue;
      UnitStopMotion(u);
      // The payload holds two parallel lists: unit indexes at the front and their motion numbers
      // from ACTION_MOTION_OFFSET on. Motion 0 plays once, others loop.
      const int motion = c->payload.units[ACTION_MOTION_OFFSET + i];
      char label[16];
      std::snprintf(label, sizeof label, "ARIA%d", motion);
      if (!u->sprite->SetAnimation(label, motion ? kLoop : kOnce, 0)) u->sprite->SetAnimation("STAND", kLoop, 0);
      if (Fx_ElementAuraAtUnit(u->sprite, 6)) aura = true;
    }
    // Without any aura there is nothing to wait for, and the units keep their casting motion; with
    // one, they return to idle after 1800 ms.
    if (!aura) return FALSE;
    r->elapsed = 0;
    r->state = 1;
    return TRUE;
  }
  if (r->elapsed < 1800) return TRUE;
  for (int i = 0; i < n; ++i) {
    BattleUnit* u = GetBattleUnit(c->payload.units[i]);
    if (UnitIsAlive(u, TRUE)) UnitSetIdleMotion(u, kLoop, FALSE);
  }
  return FALSE;
}

// ---- 5, 6: waits ----

BOOL RunWait(PerformRunner* r, ActionCommand* c) {
  // args[0] is the wait in milliseconds. A time of zero or less, or the other wait type sharing
  // this handler, ends at once.
  if (c->type != ACTION_WAIT || c->args[0] <= 0) return FALSE;
  return r->elapsed < (uint32_t)c->args[0];
}

BOOL RunWaitEffect(PerformRunner*, ActionCommand*) { return Fx_IsRunning(); }

// ---- 7: the race-65 shuffle ----

BOOL RunShuffle(PerformRunner* r, ActionCommand*) {
  // Fades out all race-65 units, revives some, deals their records over the places at random and
  // fades them in. With none of them in battle the command ends immediately.
  BattleObject* b = g_BattleObject;
  BattleUnit* places[BATTLE_MAX_UNITS];
  int n = 0;
  for (int i = 0; i < b->unitCount && n < BATTLE_MAX_UNITS; ++i)
    if (b->units[i].raceId == 65) places[n++] = &b->units[i];
  if (!n) return FALSE;
  auto playAll = [&](const char* label) {
    r->ends = 0;
    bool first = true;
    for (int i = 0; i < n; ++i) {
      ISprite* s = places[i]->sprite;
      if (!s) continue;
      if (!s->SetAnimation(label, kOnce, 0)) s->SetAnimation("STAND", kOnce, 0);
      // Only the first sprite reports its end, so the waits below need a count of one however many
      // units take part.
      if (first) s->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
      first = false;
    }
    r->elapsed = 0;
    return !first;
  };
  switch (r->state) {
    case 0:
      // Without any sprite there is no end to wait for, so the waiting state is skipped.
      r->state = playAll("FADEOUT") ? 1 : 2;
      return TRUE;
    case 1:
    case 3:
      if (r->ends < 1 && r->elapsed < 3000) return TRUE;
      r->state += 1;
      return TRUE;
    case 2: {
      bool restored = false;
      for (int i = 0; i < n; ++i) {
        BattleUnit* u = places[i];
        // On turn 1 every fallen unit comes back with full hp; on later turns only the first one
        // found does.
        if (u->hp > 0 || (restored && b->turnCount != 1)) continue;
        if (b->turnCount == 1) {
          u->hp = u->maxHp;
        } else {
          const int s = b->shuffleCount;
          // Each revival returns a twentieth of the maximum less, but at least a tenth and never
          // under 1. With 200 maximum hp and a count of 3, the unit gets 200 - 30 = 170; the count
          // stops at 18, where 20 remains.
          u->hp = (int16_t)std::max(u->maxHp - u->maxHp * s / 20, std::max(u->maxHp / 10, 1));
          if (b->shuffleCount < 18) b->shuffleCount += 1;
        }
        u->status &= (uint16_t)~STATUS_DOWN;
        restored = true;
      }
      // Deal the records over the places; each place keeps its index, position and shadow.
      BattleUnit copies[BATTLE_MAX_UNITS];
      // The copies are needed because the places are overwritten one by one while later places
      // still have to be dealt from the old records.
      for (int i = 0; i < n; ++i) copies[i] = *places[i];
      bool taken[BATTLE_MAX_UNITS] = {};
      for (int i = 0; i < n; ++i) {
        // Counts down over the records not yet taken, so each is dealt exactly once. With records
        // 0 and 2 free and k = 1, the pick is 2.
        int k = Random(n - i);
        int pick = 0;
        for (; pick < n; ++pick)
          if (!taken[pick] && k-- == 0) break;
        taken[pick] = true;
        BattleUnit* place = places[i];
        const BattleUnit keep = *place;
        *place = copies[pick];
        place->index = keep.index;
        place->position = keep.position;
        place->shadowEntry = keep.shadowEntry;
        place->shadowX = keep.shadowX;
        place->shadowZ = keep.shadowZ;
        place->positionPending = 1;
        // The sprite arrived with the copied record and its callback still names the old place, so
        // it is pointed at the new one.
        if (place->sprite) place->sprite->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(place));
      }
      LoadUnitSprites(CurrentMapInfo());
      r->state = playAll("FADEIN") ? 3 : 4;
      return TRUE;
    }
    default:
      for (int i = 0; i < n; ++i) {
        if (places[i]->sprite) places[i]->sprite->SetEndCallback(nullptr, 0);
        UnitSetIdleMotion(places[i], kLoop, FALSE);
      }
      b->shuffleTurn = b->turnCount;
      // The hit count for race 65 starts afresh after each shuffle.
      b->race65Hits = 0;
      return FALSE;
  }
}

// ---- 8: defeat ----

BOOL RunDefeat(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  const int n = c->args[0] < 0 ? 0 : (c->args[0] > BATTLE_MAX_UNITS ? BATTLE_MAX_UNITS : c->args[0]);
  // One word per listed unit: 1 while its fade runs.
  int* fading = Words(r, BATTLE_MAX_UNITS + 1);
  if (!fading) return FALSE;
  if (r->state == 0) {
    int voicedEnemies[BATTLE_MAX_UNITS], nEnemies = 0, voicedParty[BATTLE_MAX_UNITS], nParty = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
      BattleUnit* u = GetBattleUnit(c->payload.units[i]);
      if (!u) continue;
      // The whole status is replaced, so other ailments are dropped when a unit falls.
      u->status = STATUS_DOWN;
      if (u->voiced) (UnitIsPartySide(u) ? voicedParty[nParty++] : voicedEnemies[nEnemies++]) = u->index;
      if (!UnitIsPresent(u) || !u->sprite) continue;
      // Fallen enemies fade away and lose their shadow; party members stay visible in a looping
      // pose and need no wait.
      if (!UnitIsPartySide(u)) {
        UnitHideAilments(u);
        UnitStopMotion(u);
        UnitSetActionMotion(u->sprite, kOnce, 5, 0);
        DWORD ms = 500;
        // On a special victory the enemy leader gets its own effect and a fade of 3000 ms instead
        // of 500, with the effect placed higher for races 66 and 68.
        if (b->specialVictory && u->leader) {
          const bool tall = u->raceId == 66 || u->raceId == 68;
          TechSpellHit_Start(u->position.x, u->position.y + (tall ? 1.5f : 0.5f), u->position.z,
                             b->specialVictory - 1);
          ms = 3000;
        }
        StartUnitFade(u, FALSE, ms);
        u->shadowFadeTime[1] = (uint16_t)ms;
        u->shadowFadeElapsed[1] = 0;
        fading[i] = (int)ms;
        any = true;
      } else {
        UnitShowAilments(u);
        UnitStopMotion(u);
        UnitSetActionMotion(u->sprite, kLoop, 5, 0);
      }
    }
    // One voice is played for the whole group, and a voiced enemy takes precedence over the party.
    if (nEnemies) PlayUnitVoice(voicedEnemies[Random(nEnemies)], 23, -1);
    else if (nParty) PlayUnitVoice(voicedParty[Random(nParty)], 23, -1);
    if (!any) return FALSE;
    r->elapsed = 0;
    r->state = 1;
    return TRUE;
  }
  bool still = false;
  for (int i = 0; i < n; ++i) {
    if (!fading[i]) continue;
    BattleUnit* u = GetBattleUnit(c->payload.units[i]);
    // A unit's word holds its own fade time, so an ordinary enemy is finished after at most 900 ms
    // and a leader after 3400 ms. Clearing it makes the clean-up below run once per unit.
    if (u && !UnitFadeDone(u, r->elapsed, (DWORD)fading[i] + kFadeSlack)) {
      still = true;
      continue;
    }
    fading[i] = 0;
    if (!u) continue;
    if (u->sprite) u->sprite->SetVisible(0);
    SetUnitShadowShown(u, FALSE);
    static const char* const kDeathLabels[3] = {"dead_pot", "dead_picture", "dead_teaset"};
    if (u->raceId >= 29 && u->raceId <= 31) QueueBattleScript("", kDeathLabels[u->raceId - 29]);
  }
  return still;
}

// ---- 9: victory ----

BOOL RunVictory(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  const int who = c->args[0];
  if (r->state == 0) {
    // A value of 1000 or more names no unit: the camera moves, no one poses, and the result screen
    // follows after a second.
    if (who >= 1000) {
      CamAimAt(1, 0.0f, 0.0f, 0.0f, 400);
    } else {
      r->ends = 0;
      // Counts the poses started, so the wait ends when that many have reported their end.
      int* count = Words(r, 1);
      if (!count) return FALSE;
      for (int i = 0; i < b->sideCount[0] && i < b->unitCount; ++i) {
        BattleUnit* u = &b->units[i];
        if (!UnitCanAct(u, TRUE, 0) || !u->sprite) continue;
        UnitStopMotion(u);
        UnitSetActionMotion(u->sprite, kOnce, 6, 0);
        u->sprite->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
        *count += 1;
      }
      if (const MapInfoRecord* m = CurrentMapInfo())
        CamAimAt(0, m->partyOrigin.x, m->partyOrigin.y, m->partyOrigin.z, 220);
      PlayUnitVoice(who, 8, -1);
      FxScene_FadeColor(300, 1.0f, 1.0f, 1.0f);
      b->hitDisplay.Free();
      ClearHitUnits();
    }
    r->elapsed = 0;
    r->state = 1;
    return TRUE;
  }
  if (who >= 1000) {
    if (r->elapsed < 1000) return TRUE;
  } else {
    const int* count = static_cast<int*>(r->data);
    // A pose that never ends (a looping label) must not hold the battle.
    if (count && r->ends < *count && r->elapsed < 5000) return TRUE;
    // The pose callbacks still point at this runner, so they are removed before the mode changes.
    ClearRunnerCallbacks();
  }
  ChangeBattleMode(BATTLE_MODE_RESULT);
  return FALSE;
}

// ---- 10 to 19: instants ----

static void CommitValues(ActionCommand* c) {
  BattleUnit* u = GetBattleUnit(c->args[0]);
  if (!u) return;
  // args[4] chooses the popups only, bit 1 for hp and bit 2 for mp; the values are committed
  // whatever the mask.
  const int hp = c->args[1], mp = c->args[2], mask = c->args[4];
  const uint16_t status = (uint16_t)c->args[3];
  if (mask && UnitIsPresent(u)) {
    // Taken before the unit changes. With hp going from 50 to 30, mp the same and a mask of 3, a
    // single popup of 20 appears; only when both differ are two shown.
    const int dHp = u->hp - hp, dMp = u->mp - mp;
    const bool showHp = (mask & 0x1) && dHp, showMp = (mask & 0x2) && dMp;
    if (showHp && showMp) ShowUnitPopups(u, dHp, dMp, 2, -1, -1);
    else if (showHp || showMp) ShowUnitPopups(u, showHp ? dHp : dMp, 0, 1, -1, -1);
  }
  bool changed = u->status != status;
  u->status = status;
  if (u->hp != hp || u->mp != mp) {
    const bool revived = u->hp <= 0 && hp > 0;
    // Ailment marks depend on life as well as status, so crossing zero hp in either direction also
    // refreshes them.
    changed = changed || (hp <= 0) != (u->hp <= 0);
    u->hp = (int16_t)hp;
    u->mp = (int16_t)mp;
    if (revived) ShowRevivedUnit(u);
    if (u->statusPanel) u->statusPanel->SetValues(u->hp, u->mp);
  }
  if (changed) {
    if (u->statusPanel) u->statusPanel->SetValues(u->hp, u->mp);
    UnitShowAilments(u);
  }
}

BOOL RunInstant(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  switch (c->type) {
    case ACTION_LOSE: b->endRequest = 0x20001; break;
    case ACTION_VOICE: PlayUnitVoice(c->args[0], c->args[1], -1); break;
    case ACTION_COLOR: {
      const float ms = ActionArgFloat(c, 4);
      // A first argument of 0 fades to the given colour, anything else to full white. A negative
      // time means the default, 500 or 300 ms.
      if (ActionArgFloat(c, 0) == 0.0f)
        FxScene_FadeColor(ms >= 0.0f ? (DWORD)SlotInt(ms, 0, 600000, 500) : 500, ActionArgFloat(c, 1),
                          ActionArgFloat(c, 2), ActionArgFloat(c, 3));
      else
        FxScene_FadeColor(ms >= 0.0f ? (DWORD)SlotInt(ms, 0, 600000, 300) : 300, 1.0f, 1.0f, 1.0f);
      break;
    }
    case ACTION_SPARK: {
      BattleUnit* u = GetBattleUnit(c->args[0]);
      if (u && u->sprite) {
        PlayBattleSe("se050");
        // The sound and the spark both need a sprite, so a unit without one stays silent too.
        Fx_HitSparkAtUnit(u->sprite, c->args[1]);
      }
      break;
    }
    case ACTION_HIT_COUNT:
      if (c->args[0]) {
        b->hitDisplay.Free();
        ClearHitUnits();
      }
      break;
    case ACTION_CAMERA:
      CamAimAt(ArgInt(c, 0), ActionArgFloat(c, 1), ActionArgFloat(c, 2), ActionArgFloat(c, 3), 220);
      break;
    case ACTION_SHADOW:
      if (b->shadowGadget) b->shadowGadget->SetVisible(c->args[0]);
      break;
    case ACTION_COMMIT: CommitValues(c); break;
    case ACTION_SCRIPT: {
      // The payload text is two fields in a row, the file name first and the label ACTION_TEXT_MAX
      // characters later. An empty label queues nothing, and an empty file name falls back to the
      // battle's name.
      const char* label = c->payload.text + ACTION_TEXT_MAX;
      if (!*label) break;
      const char* file = c->payload.text[0] ? c->payload.text : (b->name ? b->name : "");
      QueueBattleScript(file, label);
      // The command goes now; the handler stays, so the next frame, after the script, takes
      // the next command.
      FreeActionCommand(c);
      // The pointer is cleared because the command has just been freed. The label and file are
      // read from that command, so they must be queued before it goes.
      r->command = nullptr;
      return TRUE;
    }
    case ACTION_TEXT: ShowBattleMessage(c->payload.text); break;
    default: break;
  }
  return FALSE;
}

// The performers that show an action with sprites of their own: repeated blows, the magic sprite,
// volleys, smoke streams, the summon's entrance and the three special abilities.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "battle/battle_modes.h"
#include "battle/battle_units.h"
#include "battle/effect_calls.h"
#include "battle/perform.h"
#include "battle/screen/screen_group.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/stage.h"
#include "core/random.h"
#include "core/task.h"
#include "media/sprite.h"

namespace {

// Shows actions as handlers that are called once per frame and keep their place in the runner's
// state and elapsed time. Most first run the shared skeleton for the user's casting and action
// motion, then start their own sprites or effect in state 3 and wait in later states; volleys,
// throws and copies skip the skeleton. Data private to a performer hangs on the action's scratch
// pointer. Hits are shown from animation events or at landing times, and several performers show
// them at the end if no event did. The usual way out is Finish, while the summon turns its command
// into a second action.
constexpr DWORD kOnce = SPRITE_VISIBLE | SPRITE_ANIMATING;
constexpr DWORD kLoop = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;
// Upper bound in milliseconds on waiting for a sprite's end callback, so an animation that never
// reports its end cannot stall the turn.
constexpr DWORD kMotionLimit = 4000;
constexpr int kMaxShots = 16;

CurrentAction* ActionOf(PerformRunner* r) { return static_cast<CurrentAction*>(r->data); }

BOOL Finish(PerformRunner* r, ActionCommand* c) {
  // The handler is swapped before the call, so if FinishAbility needs more frames the runner goes
  // straight to it and not back into the performer.
  r->handler = FinishAbility;
  return FinishAbility(r, c);
}

// Phases 0 to 2 of the skeleton; 1 while they run, 0 once the action motion has ended.
BOOL Skeleton(PerformRunner* r, CurrentAction* a, SpriteEventProc event) {
  // The state is read again for the second test, so a casting phase that ends can go on into the
  // action in the same frame. From state 3 on both tests fail, which lets performers call this
  // every frame.
  if ((r->state == 0 || r->state == 100) && SkeletonCasting(r, a)) return TRUE;
  if ((r->state == 1 || r->state == 2) && SkeletonAction(r, a, FALSE, TRUE, reinterpret_cast<void*>(event)))
    return TRUE;
  return FALSE;
}

// The hit routine on an animation event (param: the runner); 1 keeps the sprite.
BOOL HitOnEvent(ISprite*, BYTE, DWORD_PTR param) {
  PerformRunner* r = reinterpret_cast<PerformRunner*>(param);
  // The data check covers an event that arrives after the action has been freed.
  if (r && r->data) ShowHitReactions(ActionOf(r), -1);
  return 1;
}

Vec3 UnitTop(const BattleUnit* u, float below) {
  // A unit without a race counts as height 0. With height 2.0 and below 0.5 the point lies 1.5
  // above the unit's position.
  const float h = u->race ? u->race->height : 0.0f;
  return Vec3(u->position.x, u->position.y + h - below, u->position.z);
}

// One of sixteen on-screen directions of a flight, as its label ("0" to "15").
void DirectionLabel(const Vec3& from, const Vec3& to, char* out, size_t size) {
  // Subtracting the camera yaw makes the direction relative to the screen.
  const float a = std::atan2(to.z - from.z, to.x - from.x) - g_BattleCamYaw;
  const float step = 6.2831853f / 16.0f;
  // Rounds to the nearest sixteenth of a turn. The remainder keeps its sign, so an angle of -0.4
  // gives -1 and becomes 15 after the correction.
  int k = (int)std::lround(a / step) % 16;
  if (k < 0) k += 16;
  std::snprintf(out, size, "%d", k);
}

ISprite* Shot(const Vec3& from, const Vec3& to) {
  ISprite* s = g_ScreenGroup.LoadSprite("char05.spk");
  if (!s) return nullptr;
  char label[8];
  DirectionLabel(from, to, label, sizeof label);
  // Without the direction label the shot falls back to its STAND animation.
  if (!s->SetAnimation(label, kLoop, 0)) s->SetAnimation("STAND", kLoop, 0);
  s->SetPosition(from);
  return s;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

}  // namespace

// ---- type 1: repeated blows ----

BOOL PerformRepeated(PerformRunner* r, ActionCommand* c) {
  CurrentAction* a = ActionOf(r);
  if (Skeleton(r, a, HitOnEvent)) return TRUE;
  // a->slot holds the hit events before this repetition.
  if (a->hitEvents == a->slot) ShowHitReactions(a, -1);
  // The user's callbacks are dropped before the motion is started over or the action finishes.
  ClearUserCallbacks(a);
  a->repeat += 1;
  // With a count of 3, repeat reaches 1 and 2 and goes back to state 0, casting phase included,
  // then reaches 3 and finishes.
  if (a->repeat < SlotInt(a->record->slots[0], 1, 99, 1)) {
    // Storing the running total here lets the next round tell whether its own motion raised a hit
    // event.
    a->slot = a->hitEvents;
    r->state = 0;
    return TRUE;
  }
  return Finish(r, c);
}

// ---- type 3: the magic sprite ----

namespace {

// The ended field is set by the sprite's end callback and also when no sprite could be shown, so a
// failed load does not wait for the time limit.
struct MagicScratch {
  ISprite* sprite;
  int32_t spawned;
  int32_t ended;
};

BOOL MagicEnd(ISprite* sprite, DWORD, DWORD_PTR param) {
  sprite->SetEndCallback(nullptr, 0);
  PerformRunner* r = reinterpret_cast<PerformRunner*>(param);
  if (r && r->data && ActionOf(r)->scratch) static_cast<MagicScratch*>(ActionOf(r)->scratch)->ended = 1;
  return 1;
}

void SpawnMagic(PerformRunner* r, CurrentAction* a) {
  MagicScratch* m = static_cast<MagicScratch*>(a->scratch);
  // Every event of the user's motion asks for the magic, and state 3 asks once more; only the
  // first request spawns it.
  if (m->spawned) return;
  m->spawned = 1;
  const int number = SlotInt(a->record->slots[0], 0, 99, -1);
  BattleUnit* t = a->otherCount ? a->others[0] : nullptr;
  char name[32];
  // The format pads with a space, not a zero: number 7 loads "magic 7.spk".
  std::snprintf(name, sizeof name, "magic%2d.spk", number);
  ISprite* s = number >= 0 && t ? g_ScreenGroup.LoadSprite(name) : nullptr;
  if (!s || !s->SetAnimation("MAGIC", kOnce, 0)) {
    ScreenGroup_FreeSprite(&s);
    m->ended = 1;
    return;
  }
  const float dx = std::isfinite(a->record->slots[1]) ? a->record->slots[1] : 0.0f;
  s->SetPosition(Vec3(t->position.x + dx, t->position.y, t->position.z));
  // Hits follow the events of the magic sprite; those of the user's motion only bring the magic
  // on.
  s->SetEventCallback(HitOnEvent, reinterpret_cast<DWORD_PTR>(r));
  s->SetEndCallback(MagicEnd, reinterpret_cast<DWORD_PTR>(r));
  CamAimAt(0, t->position.x, t->position.y, t->position.z, 300);
  m->sprite = s;
}

BOOL MagicOnEvent(ISprite*, BYTE, DWORD_PTR param) {
  PerformRunner* r = reinterpret_cast<PerformRunner*>(param);
  if (r && r->data && ActionOf(r)->scratch) SpawnMagic(r, ActionOf(r));
  return 1;
}

}  // namespace

BOOL PerformMagicSprite(PerformRunner* r, ActionCommand* c) {
  CurrentAction* a = ActionOf(r);
  if (!a->scratch) a->scratch = std::calloc(1, sizeof(MagicScratch));
  MagicScratch* m = static_cast<MagicScratch*>(a->scratch);
  if (!m) return Finish(r, c);
  if (Skeleton(r, a, MagicOnEvent)) return TRUE;
  if (r->state == 3) {
    // A motion without the event still brings its magic.
    SpawnMagic(r, a);
    // The limit is counted from the end of the user's motion, even if an event spawned the magic
    // earlier.
    r->elapsed = 0;
    r->state = 4;
  }
  if (!m->ended && r->elapsed < kMotionLimit) return TRUE;
  if (m->sprite) {
    // Both callbacks are removed before the sprite is freed, as the time limit can bring us here
    // while it still plays.
    m->sprite->SetEventCallback(nullptr, 0);
    m->sprite->SetEndCallback(nullptr, 0);
    ScreenGroup_FreeSprite(&m->sprite);
  }
  // Covers a magic sprite that raised no hit event as well as one that never loaded.
  if (a->hitEvents == 0) ShowHitReactions(a, -1);
  return Finish(r, c);
}

// ---- type 5: the volley ----

namespace {

// The arrays are parallel, one entry per shot. Zeroed memory is a valid start: state 0 is flying,
// and a null sprite is skipped when moving.
struct VolleyScratch {
  int32_t fired;
  int32_t count;
  uint32_t start[kMaxShots];
  int32_t state[kMaxShots];  // 0 flying, 1 landed, 2 freed
  ISprite* sprites[kMaxShots];
};

}  // namespace

BOOL PerformVolley(PerformRunner* r, ActionCommand* c) {
  CurrentAction* a = ActionOf(r);
  if (!a->scratch) {
    a->scratch = std::calloc(1, sizeof(VolleyScratch));
    if (!a->scratch) return Finish(r, c);
    // The record's count is cut to the size of the scratch arrays.
    static_cast<VolleyScratch*>(a->scratch)->count = std::min(SlotInt(a->record->slots[0], 0, 1 << 30, 0), kMaxShots);
    r->elapsed = 0;
  }
  VolleyScratch* v = static_cast<VolleyScratch*>(a->scratch);
  BattleUnit* t = a->otherCount ? a->others[0] : nullptr;
  // With no target or no shots there is nothing to fly, so the hits are shown directly.
  if (!t || v->count == 0) {
    if (a->hitEvents == 0) ShowHitReactions(a, -1);
    return Finish(r, c);
  }
  const Vec3 from = UnitTop(a->acting[0], 0.8f), to = UnitTop(t, 0.5f);
  const uint32_t interval = (uint32_t)SlotInt(a->record->slots[1], 0, 60000, 0);
  // A loop, because several shots can fall due in one frame. With an interval of 200 and only the
  // first shot fired, a frame at 450 fires the second and third; an interval of 0 fires them all
  // at once.
  while (v->fired < v->count && r->elapsed >= interval * (uint32_t)v->fired) {
    if (v->fired == 0) CamAimAt(1, 0.0f, 0.0f, 0.0f, 220);
    v->start[v->fired] = r->elapsed;
    // A shot the full sprite pool refuses still lands its hits.
    v->sprites[v->fired] = Shot(from, to);
    v->fired += 1;
  }
  bool busy = v->fired < v->count;
  for (int i = 0; i < v->fired; ++i) {
    // A shot flies for 300 ms, lands, and stays at the target until 500 ms. The two state tests
    // follow each other, so a long frame that jumps from age 280 to 520 lands and frees it in one
    // pass.
    const uint32_t age = r->elapsed - v->start[i];
    if (v->state[i] == 0) {
      if (v->sprites[i]) v->sprites[i]->SetPosition(Lerp(from, to, age >= 300 ? 1.0f : (float)age / 300.0f));
      if (age >= 300) {
        // The sound depends on the first result being at least a hit; the reactions are shown for
        // every landing.
        if (a->resultCount && a->results[0].outcome >= OUTCOME_HIT) PlayBattleSe("se010");
        ShowHitReactions(a, -1);
        v->state[i] = 1;
      }
    }
    if (v->state[i] == 1 && age >= 500) {
      ScreenGroup_FreeSprite(&v->sprites[i]);
      v->state[i] = 2;
    }
    busy = busy || v->state[i] != 2;
  }
  if (busy) return TRUE;
  return Finish(r, c);
}

// ---- type 6: smoke ----

BOOL PerformSmoke(PerformRunner* r, ActionCommand* c) {
  CurrentAction* a = ActionOf(r);
  // No event callback is passed, so the hits wait until the smoke has ended.
  if (Skeleton(r, a, nullptr)) return TRUE;
  if (r->state == 3) {
    BattleUnit* u = a->acting[0];
    BattleUnit* t = a->otherCount ? a->others[0] : nullptr;
    TaskSlot* task = nullptr;
    if (t) {
      const Vec3 from(u->position.x + 0.8f, u->position.y + (u->race ? u->race->height : 0.0f), u->position.z);
      const Vec3 to = UnitTop(t, 0.5f);
      const float mode = a->record->slots[2];
      const int colour = SlotInt(a->record->slots[0], -1000, 1000, 0);
      // Slot 2 picks the effect: zero or a non-finite value gives the boom, any other value a
      // smoke stream, reversed when negative. Non-finite values need their own test because NaN
      // does not compare equal to zero.
      if (mode == 0.0f || !std::isfinite(mode)) task = Fx_Boom(from, to);
      else {
        const int reverse = mode < 0.0f ? 1 : 0;
        switch (colour) {
          case 2: task = Fx_SmokeGreen(from, to, reverse); break;
          case 3: task = Fx_SmokeGrey(from, to, reverse); break;
          case 4: task = Fx_SmokePurple(from, to, reverse); break;
          default: task = Fx_SmokeRed(from, to, reverse); break;
        }
      }
    }
    // The proc is stored next to the slot so the wait can tell this task from another that later
    // uses the same slot. Without a task scratch stays null and the hits follow in the same frame.
    a->scratch = task ? static_cast<void*>(std::calloc(2, sizeof(void*))) : nullptr;
    if (a->scratch) {
      static_cast<void**>(a->scratch)[0] = task;
      static_cast<void**>(a->scratch)[1] = reinterpret_cast<void*>(task->proc);
    }
    r->elapsed = 0;
    r->state = 4;
  }
  if (a->scratch) {
    void** w = static_cast<void**>(a->scratch);
    // Ten seconds is the longest the turn is held for the effect.
    if (TaskStillRuns(static_cast<TaskSlot*>(w[0]), w[1]) && r->elapsed < 10000) return TRUE;
  }
  if (a->hitEvents == 0) ShowHitReactions(a, -1);
  return Finish(r, c);
}

// ---- type 8: the summon ----

BOOL PerformSummon(PerformRunner* r, ActionCommand* c) {
  BattleObject* b = g_BattleObject;
  CurrentAction* a = ActionOf(r);
  if (Skeleton(r, a, nullptr)) return TRUE;
  BattleUnit* s = GetSummonSlot();
  if (!s || !s->race) return Finish(r, c);
  // The sign of the stored attack is dropped, here and when the command is rewritten below.
  const AbilityRecord* own = FindItemOrAbility(std::abs(s->race->attacks[2]), FALSE);
  if (r->state == 3) {
    ClearUserCallbacks(a);
    if (!own) return Finish(r, c);
    // The summon stands at the average position of the living targets, shifted along x. Targets at
    // x 4 and 6 give 5, and the default shift of -3 puts it at 2. With none alive the average
    // stays at the origin.
    Vec3 at(0.0f, 0.0f, 0.0f);
    int n = 0;
    for (int i = 0; i < a->otherCount; ++i)
      if (UnitIsAlive(a->others[i], TRUE)) {
        at.x += a->others[i]->position.x;
        at.y += a->others[i]->position.y;
        at.z += a->others[i]->position.z;
        ++n;
      }
    if (n) at = Vec3(at.x / n, at.y / n, at.z / n);
    const float offset = s->race->attackOffsets[2];
    at.x += offset == 0.0f || !std::isfinite(offset) ? -3.0f : offset;
    char name[32];
    std::snprintf(name, sizeof name, "char%02d.spk", s->race->sprite);
    if (!s->sprite) s->sprite = g_ScreenGroup.LoadSprite(name);
    if (!s->sprite) return Finish(r, c);
    g_ScreenGroup.Sort();
    s->present = 1;
    s->hp = s->maxHp;
    s->sprite->SetUpdateCallback(UnitSpriteUpdate, reinterpret_cast<DWORD_PTR>(s));
    if (b->shadowGadget && !s->shadowEntry) s->shadowEntry = b->shadowGadget->AddEntry(0, s->race->shadowSize, &at, 0.0f, 0.0f);
    UnitSetPosition(s, &at);
    UnitSetPosition(s, nullptr);
    SetUnitShadowShown(s, TRUE);
    // The end count doubles as a mode flag: 0 or more waits for the FADEIN animation to end, -1
    // means the entrance is an alpha fade.
    r->ends = 0;
    if (s->sprite->SetAnimation("FADEIN", kOnce, 0)) {
      s->sprite->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
    } else {
      UnitSetIdleMotion(s, kLoop, FALSE);
      StartUnitFade(s, TRUE, 500);
      r->ends = -1;
    }
    CamAimAt(0, at.x, at.y, at.z, 220);
    r->elapsed = 0;
    r->state = 4;
    return TRUE;
  }
  if (r->state == 4) {
    // The fade takes 500 ms and is forced to its end at 900; the animation is given up after the
    // motion limit.
    if (r->ends < 0 ? !UnitFadeDone(s, r->elapsed, 900) : r->ends < 1 && r->elapsed < kMotionLimit) return TRUE;
    s->sprite->SetEndCallback(nullptr, 0);
    UnitSetIdleMotion(s, kLoop, FALSE);
    r->elapsed = 0;
    // The aura is started by this test itself, and only for performFlags 2. State 5 then gives it
    // 1800 ms; state 6 goes straight on to the attack.
    r->state = own && own->performFlags == 2 && Fx_ElementAuraAtUnit(s->sprite, 6) ? 5 : 6;
  }
  if (r->state == 5 && r->elapsed < 1800) return TRUE;
  // The summon acts: the command becomes the summon slot's own attack.
  const int raceId = s->race->id;
  c->args[0] = s->index;
  c->args[1] = -1;
  c->args[3] = std::abs(s->race->attacks[2]);
  c->args[4] = raceId >= 32 && raceId <= 34 ? 2 : 1;
  c->args[5] = 0;
  c->payload.command = s->command;
  // Frees the summoner's action data but keeps the rewritten command, so the local action pointer
  // must not be used after this. State and elapsed restart for the new action.
  FreeRunnerCommand(r, FALSE);
  r->handler = PerformAbility;
  r->state = 0;
  r->elapsed = 0;
  if (PerformAbility(r, c)) return TRUE;
  // A summon whose attack cannot be shown still leaves.
  if (s->sprite && r->handler == PerformAbility) {
    ScreenGroup_FreeSprite(&s->sprite);
    s->hp = 0;
    s->present = 0;
    s->race = g_SummonRace;
  }
  return FALSE;
}

// ---- type 0: the special abilities ----

namespace {

// One entry per throw, always five; target is the unit's index, or -1 for a throw that hits
// nobody.
struct ThrowScratch {
  int32_t thrown;
  int32_t landed;
  uint32_t start[5];
  uint32_t flight[5];
  Vec3 from[5], to[5];
  int32_t target[5];
  ISprite* sprites[5];
};

BOOL PerformThrows(PerformRunner* r, ActionCommand* c, CurrentAction* a) {
  if (!a->scratch) {
    a->scratch = std::calloc(1, sizeof(ThrowScratch));
    if (!a->scratch) return Finish(r, c);
    r->elapsed = 0;
  }
  ThrowScratch* t = static_cast<ThrowScratch*>(a->scratch);
  const uint32_t interval = (uint32_t)SlotInt(a->record->slots[1], 0, 60000, 0);
  const MapInfoRecord* m = CurrentMapInfo();
  while (t->thrown < 5 && r->elapsed >= interval * (uint32_t)t->thrown) {
    const int k = t->thrown;
    if (k == 0) CamAimAt(1, 0.0f, 0.0f, 0.0f, 220);
    t->from[k] = UnitTop(a->acting[0], 0.8f);
    // The first throws go to the targets in order and the rest scatter. With three targets, throws
    // 3 and 4 land within 2.5 of the enemy origin on x and z, or of the thrower's own point when
    // there is no map record.
    if (k < a->otherCount) {
      t->to[k] = a->others[k]->position;
      t->target[k] = a->others[k]->index;
    } else {
      const Vec3 o = m ? Vec3(m->enemyOrigin.x, m->enemyOrigin.y, m->enemyOrigin.z) : t->from[k];
      t->to[k] = Vec3(o.x + (Random(501) - 250) / 100.0f, o.y, o.z + (Random(501) - 250) / 100.0f);
      t->target[k] = -1;
    }
    const float dx = t->to[k].x - t->from[k].x, dz = t->to[k].z - t->from[k].z;
    // Flight time is 100 ms per unit of horizontal distance, so 6.5 units take 650 ms. The minimum
    // of 1 keeps the division for the flight fraction off zero.
    t->flight[k] = (uint32_t)std::max(1.0, std::trunc(std::sqrt(dx * dx + dz * dz) * 100.0));
    t->start[k] = r->elapsed;
    t->sprites[k] = Shot(t->from[k], t->to[k]);
    t->thrown += 1;
  }
  for (int k = t->landed; k < t->thrown; ++k) {
    const uint32_t age = r->elapsed - t->start[k];
    const float f = age >= t->flight[k] ? 1.0f : (float)age / (float)t->flight[k];
    Vec3 p = Lerp(t->from[k], t->to[k], f);
    p.y += 16.0f * f * (1.0f - f);  // 4 above the line at the middle
    if (t->sprites[k]) t->sprites[k]->SetPosition(p);
  }
  // Throws land strictly in order, which lets one counter separate landed from flying. If throw 0
  // is due at 900 and throw 1 at 700, throw 1 rests at its goal until 900 and both land in that
  // frame.
  while (t->landed < t->thrown && r->elapsed - t->start[t->landed] >= t->flight[t->landed]) {
    const int k = t->landed++;
    ScreenGroup_FreeSprite(&t->sprites[k]);
    if (t->target[k] >= 0) {
      ShowHitReactions(a, t->target[k]);
      PlayBattleSe("se010");
    }
  }
  if (t->landed < 5) return TRUE;
  return Finish(r, c);
}

struct CopyScratch {
  int32_t count;
  int32_t hits;
  ISprite* copies[BATTLE_MAX_UNITS];
};

BOOL CopyHitOnEvent(ISprite*, BYTE, DWORD_PTR param) {
  PerformRunner* r = reinterpret_cast<PerformRunner*>(param);
  if (!r || !r->data) return 1;
  CurrentAction* a = ActionOf(r);
  CopyScratch* s = static_cast<CopyScratch*>(a->scratch);
  // Every copy raises its own events, so the flag lets only the first one show the reactions for
  // the whole action.
  if (s && !s->hits) {
    s->hits = 1;
    ShowHitReactions(a, -1);
  }
  return 1;
}

BOOL PerformCopies(PerformRunner* r, ActionCommand* c, CurrentAction* a) {
  BattleUnit* user = a->acting[0];
  if (r->state == 0) {
    a->scratch = std::calloc(1, sizeof(CopyScratch));
    CopyScratch* s = static_cast<CopyScratch*>(a->scratch);
    if (!s) return Finish(r, c);
    const float dx = std::isfinite(a->record->slots[0]) ? a->record->slots[0] : 0.0f;
    const char* label = a->record->id == 472 ? "ATTACK1" : "CAST1";
    r->ends = 0;
    for (int i = 0; i < a->otherCount && s->count < BATTLE_MAX_UNITS; ++i) {
      ISprite* copy = g_ScreenGroup.CopySprite(user->sprite);
      // Copies that cannot be made are skipped without a gap, so count matches the sprites that
      // will report an end.
      if (!copy) continue;
      const Vec3& p = a->others[i]->position;
      copy->SetPosition(Vec3(p.x + dx, p.y, p.z));
      // A copy runs without an update callback; its fade out is set by hand in state 2.
      copy->SetUpdateCallback(nullptr, 0);
      if (!copy->SetAnimation(label, kOnce, 0)) copy->SetAnimation("STAND", kOnce, 0);
      copy->SetEventCallback(CopyHitOnEvent, reinterpret_cast<DWORD_PTR>(r));
      copy->SetEndCallback(RunnerSpriteEnd, reinterpret_cast<DWORD_PTR>(r));
      s->copies[s->count++] = copy;
    }
    // The user fades out while the copies act in its place.
    StartUnitFade(user, FALSE, 500);
    r->elapsed = 0;
    r->state = 1;
    return TRUE;
  }
  // Scratch is set from here on: when its allocation fails, state 0 hands over to FinishAbility
  // and this function is not entered again.
  CopyScratch* s = static_cast<CopyScratch*>(a->scratch);
  if (r->state == 1) {
    // Each copy adds one to the end count, so three copies wait for 3. With no copies the test
    // passes at once and the hits are shown below.
    if (r->ends < s->count && r->elapsed < kMotionLimit) return TRUE;
    if (!s->hits) {
      s->hits = 1;
      ShowHitReactions(a, -1);
    }
    for (int i = 0; i < s->count; ++i) {
      s->copies[i]->SetEndCallback(nullptr, 0);
      s->copies[i]->SetEventCallback(nullptr, 0);
      s->copies[i]->SetBlendMode(SPRITE_BLEND_ALPHA);
    }
    r->elapsed = 0;
    r->state = 2;
  }
  if (r->state == 2) {
    // Fades linearly over 500 ms: at 250 ms the alpha is 255 - 127 = 128, and from 500 ms it is 0.
    const int alpha = r->elapsed >= 500 ? 0 : 255 - (int)(r->elapsed * 255 / 500);
    for (int i = 0; i < s->count; ++i) s->copies[i]->SetAlpha(alpha);
    if (r->elapsed < 500) return TRUE;
    for (int i = 0; i < s->count; ++i) ScreenGroup_FreeSprite(&s->copies[i]);
    s->count = 0;
    // The limit of 0 closes a fade out that is still open, before the fade in starts.
    UnitFadeDone(user, kMotionLimit, 0);
    StartUnitFade(user, TRUE, 500);
    CamAimAt(1, 0.0f, 0.0f, 0.0f, 220);
    r->elapsed = 0;
    r->state = 3;
  }
  if (!UnitFadeDone(user, r->elapsed, 900)) return TRUE;
  return Finish(r, c);
}

}  // namespace

BOOL PerformSpecial(PerformRunner* r, ActionCommand* c) {
  CurrentAction* a = ActionOf(r);
  // The record's id selects the show; an id without one finishes at once.
  switch (a->record->id) {
    case 56: return PerformThrows(r, c, a);
    case 472: case 482: return PerformCopies(r, c, a);
    default: return Finish(r, c);
  }
}

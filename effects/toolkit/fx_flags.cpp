// Effect flags, the step timer, the units' saved labels and motions, group centres, one-shot
// labelled sprites, the records of self-freeing sprites and the release of what effects leave.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "battle/stage.h"
#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_screen.h"
#include "media/sprite.h"

// Holds the state that effects share: global flags, the animation labels units had before an
// effect, and per-sprite record blocks. An effect saves the labels first, plays its own motions,
// and restores the labels by the same array index, so the unit order must not change in between.
// Sprites that free themselves either use the block matching their pool slot or carry a heap
// record; one free function tells the two apart. Fx_ReleaseAll uses the ownership test to remove
// such sprites and then resets the flags, movie, camera move and shake.
DWORD g_FxRunning = 0;
DWORD g_Fx3D = 1, g_FxPaused = 0, g_FxMoviePlaying = 0;

BOOL Fx_IsRunning() { return g_FxRunning; }
void Fx_SetRunning(BOOL value) { g_FxRunning = value; }
BOOL Fx_Is3D() { return g_Fx3D; }
void Fx_Set3D(BOOL value) { g_Fx3D = value; }
BOOL Fx_IsPaused() { return g_FxPaused; }
void Fx_SetPaused(BOOL value) { g_FxPaused = value; }
BOOL Fx_IsMoviePlaying() { return g_FxMoviePlaying; }
void Fx_SetMoviePlaying(BOOL value) { g_FxMoviePlaying = value; }

// Returns 1 once per completed wait, having already moved to the next step, so callers must not
// advance it again. For ms = 200 and stepMs = 216, the next step starts at 16 with a movie playing
// and at 0 without.
int Fx_StepWait(EffectTiming* record, DWORD ms) {
  if (record->stepMs < ms) return 0;
  // With a movie the overshoot carries over, so that the effect keeps time with the movie.
  record->stepMs = g_FxMoviePlaying ? record->stepMs - ms : 0;
  ++record->step;
  return 1;
}

// Unlike Fx_StepWait, this discards elapsed time even while a movie plays.
void Fx_NextStep(EffectTiming* record) {
  record->stepMs = 0;
  ++record->step;
}

// ---- labels ----

char g_FxSavedTargetLabels[FX_SAVED_LABELS][FX_LABEL_SIZE];
char g_FxSavedCasterLabels[FX_SAVED_LABELS][FX_LABEL_SIZE];

// Rows are classes 1 to 8, columns slots 1 to 10. The high byte of the three is the ARIA number, 0
// for none; the middle byte makes the aria loop and the low byte makes the cast loop. Class 1,
// slot 4 is 0x040100: ARIA4 looped, then CAST4 once. Class 6, slot 5 is 0x000001: no aria, CAST5
// looped.
const uint32_t ChantTable[8][10] = {
    {0x010001, 0x020001, 0x000000, 0x040100, 0x000000, 0x000000, 0x070100, 0x080001, 0x000000, 0x0a0001},
    {0x010101, 0x020100, 0x030100, 0x000000, 0x000000, 0x000000, 0x070100, 0x080100, 0x000000, 0x0a0100},
    {0x010101, 0x020101, 0x030101, 0x000000, 0x050101, 0x060101, 0x070101, 0x080101, 0x090101, 0x0a0101},
    {0x010000, 0x020100, 0x030100, 0x040100, 0x050100, 0x060000, 0x070000, 0x080000, 0x090101, 0x0a0101},
    {0x010101, 0x000000, 0x000000, 0x040101, 0x050101, 0x060101, 0x000000, 0x000000, 0x090101, 0x0a0101},
    {0x010101, 0x000000, 0x030100, 0x040101, 0x000001, 0x000000, 0x000000, 0x080000, 0x090101, 0x0a0101},
    {0x010101, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x0a0101},
    {0x010001, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x0a0101},
};

// The closing null ends the search loop in PlayAgainstSaved.
const char* const g_FxAilmentLabels[4] = {"FAINT", "FREEZE", "STONE", nullptr};

// Limits a count to the rows of the saved arrays. Units beyond them are neither saved, restored
// nor reset.
static int Min12(int n) { return n < 0 ? 0 : (n > FX_SAVED_LABELS ? FX_SAVED_LABELS : n); }

static void SaveLabels(char (*saved)[FX_LABEL_SIZE], ISprite** units, int n) {
  for (int i = 0; i < Min12(n); ++i) {
    // Clearing the whole row first terminates the copied text, which is cut to FX_LABEL_SIZE - 1
    // characters, and leaves an empty label for a missing unit.
    std::memset(saved[i], 0, FX_LABEL_SIZE);
    if (!units || !units[i]) continue;
    const char* label = units[i]->GetAnimName();
    std::memcpy(saved[i], label, strnlen(label, FX_LABEL_SIZE - 1));
  }
}

void Fx_SaveUnitLabels(ISprite** targets, int nTargets, ISprite** casters, int nCasters) {
  SaveLabels(g_FxSavedTargetLabels, targets, nTargets);
  SaveLabels(g_FxSavedCasterLabels, casters, nCasters);
}

static void RestoreLabels(char (*saved)[FX_LABEL_SIZE], ISprite** units, int n) {
  for (int i = 0; i < Min12(n); ++i) {
    if (!units || !units[i]) continue;
    units[i]->SetAnimation(saved[i], FX_FLAGS_LOOP, 0);
    // A callback left from a one-shot motion would otherwise act on the restored loop, stopping
    // the unit or even releasing it.
    units[i]->SetEndCallback(nullptr, 0);
  }
}

void Fx_RestoreTargetLabels(ISprite** targets, int n) { RestoreLabels(g_FxSavedTargetLabels, targets, n); }
void Fx_RestoreCasterLabels(ISprite** casters, int n) { RestoreLabels(g_FxSavedCasterLabels, casters, n); }

void Fx_RestoreUnitLabels(ISprite** targets, int nTargets, ISprite** casters, int nCasters) {
  Fx_RestoreTargetLabels(targets, nTargets);
  Fx_RestoreCasterLabels(casters, nCasters);
}

static void ResetDraw(ISprite** units, int n) {
  for (int i = 0; i < Min12(n); ++i) {
    if (!units || !units[i]) continue;
    units[i]->SetBlendMode(0);
    units[i]->SetAlpha(255);
  }
}

void Fx_ResetUnitDraw(ISprite** targets, int nTargets, ISprite** casters, int nCasters) {
  ResetDraw(targets, nTargets);
  ResetDraw(casters, nCasters);
}

// Labels other than DAMAGE loop. DAMAGE plays once, and is skipped with a result of 1 if the
// unit's saved label is an ailment, so Fx_SaveUnitLabels has to run first. The upper bound of i
// against the unit array is the caller's duty.
static int PlayAgainstSaved(const char* label, ISprite** units, int i, char (*saved)[FX_LABEL_SIZE]) {
  if (!units || i < 0 || !units[i] || !label) return 0;
  ISprite* s = units[i];
  if (strcasecmp(label, "DAMAGE") != 0) return s->SetAnimation(label, FX_FLAGS_LOOP, 0);
  if (i < FX_SAVED_LABELS)
    for (int k = 0; g_FxAilmentLabels[k]; ++k)
      if (strcasecmp(saved[i], g_FxAilmentLabels[k]) == 0) return 1;  // keeps its ailment's pose
  return s->SetAnimation("DAMAGE", FX_FLAGS_ONCE, 0);
}

int Fx_PlayTargetLabel(const char* label, ISprite** targets, int i) {
  return PlayAgainstSaved(label, targets, i, g_FxSavedTargetLabels);
}
int Fx_PlayCasterLabel(const char* label, ISprite** casters, int i) {
  return PlayAgainstSaved(label, casters, i, g_FxSavedCasterLabels);
}

void Fx_ShowUnits(BOOL show, ISprite** units, int n) {
  for (int i = 0; units && i < n; ++i)
    if (units[i]) units[i]->SetVisible(show);
}

BOOL Fx_StopAtAnimEnd(ISprite* sprite, DWORD, DWORD_PTR) {
  if (sprite) sprite->SetAnimating(0);
  return 0;
}

// A one-shot gets a callback that stops its animation at the end, while a loop clears any earlier
// callback. If the label cannot be set, the callback stays as it was.
int Fx_PlayLabel(ISprite* unit, const char* label, BOOL loop) {
  if (!unit || !unit->SetAnimation(label, loop ? FX_FLAGS_LOOP : FX_FLAGS_ONCE, 0)) return 0;
  unit->SetEndCallback(loop ? nullptr : Fx_StopAtAnimEnd, 0);
  return 1;
}

// The chant entry of the unit's class and slot, or -1 when either is out of range.
static long ChantEntry(const ISprite* unit, int slot) {
  if (!unit) return -1;
  const DWORD_PTR cls = unit->user;
  if (cls < 1 || cls > 8 || slot < 1 || slot > 10) return -1;
  return (long)ChantTable[cls - 1][slot - 1];
}

void Fx_PlayAria(ISprite* unit, int slot) {
  const long e = ChantEntry(unit, slot);
  if (e < 0 || ((e >> 16) & 0xFF) == 0) return;
  char label[16];
  std::snprintf(label, sizeof label, "ARIA%d", (int)((e >> 16) & 0xFF));
  Fx_PlayLabel(unit, label, (e >> 8) & 0xFF);
}

void Fx_PlayCast(ISprite* unit, int slot) {
  const long e = ChantEntry(unit, slot);
  if (e < 0) return;
  char label[16];
  // The cast is numbered by the slot itself, whereas Fx_PlayAria takes its number from the table.
  std::snprintf(label, sizeof label, "CAST%d", slot);
  Fx_PlayLabel(unit, label, e & 0xFF);
}

// The centre is the mean position and the radius the distance to the farthest unit: units at x = 0
// and x = 10 give centre 5, radius 5. A null entry counts as a unit at the origin. An empty group
// has radius 0.
void Fx_GetGroupCenter(Vec3* outCenter, float* outRadius, ISprite** units, int n) {
  if (outRadius) *outRadius = 0.0f;
  if (!outCenter) return;
  if (n <= 0 || !units) {
    // A targetless starter asks too; the battle's default target is a sensible middle.
    FxCam_GetBattleTarget(outCenter);
    return;
  }
  Vec3 sum(0, 0, 0);
  for (int i = 0; i < n; ++i) {
    Vec3 p(0, 0, 0);
    if (units[i]) units[i]->GetPosition(&p);
    sum += p;
  }
  *outCenter = sum / (float)n;
  if (!outRadius) return;
  float r = 0.0f;
  for (int i = 0; i < n; ++i) {
    Vec3 p(0, 0, 0);
    if (units[i]) units[i]->GetPosition(&p);
    const float d = Vec3_Length(p - *outCenter);
    if (d >= r) r = d;
  }
  *outRadius = r;
}

// The sprite releases itself when the label ends, so the returned pointer must not be used after
// that. Its callback parameter is 0, meaning there is no record to free.
ISprite* Fx_SpawnLabelled(const char* spriteFile, const char* label, const Vec3* position) {
  if (!spriteFile) return nullptr;
  ISprite* s = LoadSprite(spriteFile, 1);
  if (!s) return nullptr;
  s->SetAnimation(label, FX_FLAGS_ONCE, 0);
  if (position) s->SetPosition(*position);
  s->SetEndCallback(Fx_DeleteAtAnimEnd, 0);
  return s;
}

BOOL Fx_DeleteAtAnimEnd(ISprite* sprite, DWORD, DWORD_PTR parameter) {
  Fx_FreeSpriteRecord(parameter);
  if (sprite) sprite->Release();
  return 0;
}

// ---- records of self-freeing sprites ----

namespace {
// One block per pool sprite, at the same index. The 16-byte alignment lets different record types
// be placed in the raw bytes.
struct alignas(16) SpriteRecordBlock {
  unsigned char bytes[FX_SPRITE_RECORD_BYTES];
};
SpriteRecordBlock g_spriteRecords[kSpritePoolSize];
bool g_spriteRecordUsed[kSpritePoolSize];

// Accepts only the exact start of a block; an address elsewhere, or inside a block, gives -1.
int RecordIndex(DWORD_PTR p) {
  const DWORD_PTR first = (DWORD_PTR)&g_spriteRecords[0];
  if (p < first || p >= first + sizeof g_spriteRecords) return -1;
  const DWORD_PTR off = p - first;
  return off % sizeof(SpriteRecordBlock) == 0 ? (int)(off / sizeof(SpriteRecordBlock)) : -1;
}
}  // namespace

static_assert(sizeof(MoverRecord) <= FX_SPRITE_RECORD_BYTES, "a mover fits its block");

// The block is found from the sprite's place in the pool, so a second call for the same sprite
// returns the same memory, wiped. A sprite outside the pool gets null.
void* Fx_TakeSpriteRecord(ISprite* sprite) {
  const long i = sprite ? (long)(sprite - g_SpritePool) : -1;
  if (i < 0 || i >= kSpritePoolSize) return nullptr;
  std::memset(&g_spriteRecords[i], 0, sizeof g_spriteRecords[i]);
  g_spriteRecordUsed[i] = true;
  return &g_spriteRecords[i];
}

// Block addresses are only marked unused. Anything else goes to std::free, so heap records must
// come from malloc or calloc, never from new.
void Fx_FreeSpriteRecord(DWORD_PTR parameter) {
  if (!parameter) return;
  const int i = RecordIndex(parameter);
  if (i >= 0)
    g_spriteRecordUsed[i] = false;
  else
    std::free((void*)parameter);
}

BOOL Fx_OwnsSprite(const ISprite* s) {
  if (!s || !s->file) return 0;
  // Any kind whose update keeps its record in the sprite's own block frees itself.
  const int own = RecordIndex(s->updateParam);
  // The block must be the sprite's own and marked in use; a parameter pointing to another sprite's
  // block does not count. The list below covers the known callbacks regardless of where their
  // record is.
  if (s->updateProc && own >= 0 && own == (int)(s - g_SpritePool) && g_spriteRecordUsed[own]) return 1;
  return s->updateProc == Fx_TimedSpriteUpdate || s->updateProc == Fx_MovingSpriteUpdate ||
         s->updateProc == Fx_MovingTimedSpriteUpdate || s->updateProc == Fx_LightSparkUpdate ||
         s->updateProc == Fx_ElementLightMove || s->updateProc == Fx_ScreenTwinkleUpdate ||
         s->endProc == Fx_DeleteAtAnimEnd;
}

int Fx_CountOwnedSprites() {
  int n = 0;
  for (const ISprite& s : g_SpritePool) n += Fx_OwnsSprite(&s) ? 1 : 0;
  return n;
}

void Fx_ReleaseAll() {
  for (int i = 0; i < kSpritePoolSize; ++i) {
    ISprite& s = g_SpritePool[i];
    if (!Fx_OwnsSprite(&s)) continue;
    // The parameter is read before Release, after which the sprite's fields can no longer be
    // relied on. A sprite without an update callback has its record in the end callback's
    // parameter.
    const DWORD_PTR rec = s.updateProc ? s.updateParam : s.endParam;
    s.Release();
    Fx_FreeSpriteRecord(rec);
  }
  // A record whose sprite went some other way (the pool released whole) is free with it.
  for (bool& used : g_spriteRecordUsed) used = false;
  g_FxRunning = 0;
  g_FxPaused = 0;
  Fx_CloseMovie();
  g_FxCamMoveTask = nullptr;
  g_FxShake.running = 0;
  g_FxShake.unitCount = 0;
  FxSnd_ReleaseListener();
}

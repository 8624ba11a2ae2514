// The technique effect protocol: starters, frame head, destroy, resources, sounds and hits.
#include "effects/techniques/protocol.h"

#include <cmath>
#include <cstdlib>

#include "core/files.h"
#include "core/log.h"
#include "core/settings.h"
#include "media/d3d_state.h"
#include "media/sound.h"
#include "media/sprite.h"
#include "media/surface.h"

namespace {
// A starter obtains a task and a zeroed record from one of the two Begin functions, fills in its
// own fields and passes both to Tech_Finish, which joins them and raises the running flag. From
// then on the frame procedure sends its messages through Tech_FrameHead, which advances the
// record's clocks, and the destroy message ends in Tech_Destroy, which frees the record and lowers
// the flag. Begin refuses while that flag is up, so a raised flag without a matching destroy
// blocks later effects. The remaining helpers serve the steps in between; the observer below is
// the only state this code keeps itself.
TechImpactObserver g_impactObserver = nullptr;
}  // namespace

EffectScript* Tech_Begin(TaskSlot** outTask, size_t recordBytes, ISprite** targets, int nTargets, int targetIndex,
                         ISprite** casters, int nCasters, int casterPair) {
  *outTask = nullptr;
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  // The size is raised to at least an EffectScript so the stores below stay inside the block. No
  // constructor runs, so the fields of a derived record must be valid as all zero bits.
  auto* r = static_cast<EffectScript*>(std::calloc(1, recordBytes < sizeof(EffectScript) ? sizeof(EffectScript) : recordBytes));
  if (!r) {
    task->active = 0;  // never ran: the slot goes back as it came
    return nullptr;
  }
  // Only the list pointers are kept, so the caller's arrays must outlive the effect.
  r->targets = targets;
  // A negative count cast straight to DWORD would become huge and let the bounds tests in
  // Tech_Caster and Tech_Target pass. A negative index may be cast as it is: -1 becomes
  // 4294967295, which those tests reject.
  r->nTargets = (DWORD)(nTargets < 0 ? 0 : nTargets);
  r->targetIndex = (DWORD)targetIndex;
  r->casters = casters;
  r->nCasters = (DWORD)(nCasters < 0 ? 0 : nCasters);
  r->casterPair = (DWORD)casterPair;
  FxCam_SaveAll();
  Fx_SaveUnitLabels(targets, nTargets, casters, nCasters);
  *outTask = task;
  return r;
}

TaskSlot* Tech_Finish(TaskSlot* task, void* record, EffectFrameProc proc) {
  // Tech_Destroy passes this word to std::free, so the record must come from calloc or malloc, not
  // from new.
  task->user = reinterpret_cast<DWORD_PTR>(record);
  task->proc = proc;
  Fx_SetRunning(1);
  return task;
}

TaskSlot* Tech_StartPositions(ISprite** units, int nUnits, TechPositionsCreator create) {
  Vec3 positions[TECH_MAX_POSITIONS] = {};
  if (nUnits > TECH_MAX_POSITIONS) {
    WriteLog("Effect units: %d given, the first %d kept.", nUnits, TECH_MAX_POSITIONS);
    nUnits = TECH_MAX_POSITIONS;
  }
  // With no list the creator still runs, with a count of 0.
  if (nUnits < 0 || !units) nUnits = 0;
  for (int i = 0; i < nUnits; ++i) positions[i] = Tech_UnitPosition(units[i]);
  return create(positions, nUnits);
}

PositionsRecord* Tech_BeginPositions(TaskSlot** outTask, size_t recordBytes, const Vec3* positions, int n) {
  *outTask = nullptr;
  if (Fx_IsRunning()) return nullptr;
  TaskSlot* task = Task_Alloc();
  if (!task) return nullptr;
  auto* r = static_cast<PositionsRecord*>(
      std::calloc(1, recordBytes < sizeof(PositionsRecord) ? sizeof(PositionsRecord) : recordBytes));
  if (!r) {
    task->active = 0;
    return nullptr;
  }
  if (n > TECH_MAX_POSITIONS) n = TECH_MAX_POSITIONS;
  for (int i = 0; positions && i < n; ++i) r->positions[i] = positions[i];
  // The count matches what was copied: 20 positions give 16, a null list or a negative n gives 0.
  r->count = (DWORD)(positions && n > 0 ? n : 0);
  *outTask = task;
  return r;
}

EffectScript* Tech_FrameHead(TaskSlot* task, UINT message, DWORD ms, TechOpeningProc opening) {
  auto* r = reinterpret_cast<EffectScript*>(task->user);
  if (!r) return nullptr;
  r->totalMs += ms;
  r->stepMs += ms;
  // The opening sees the step time with this frame already added, and its return value is ignored.
  if (opening) opening(r, message, r->stepMs);
  return r;
}

void Tech_Destroy(TaskSlot* task) {
  std::free(reinterpret_cast<void*>(task->user));
  task->user = 0;
  Fx_SetRunning(0);
}

int Tech_RunScore(TaskSlot* task, UINT message, DWORD ms, const TechScore& score) {
  EffectScript* r = Tech_FrameHead(task, message, ms);
  // Destroy is handled before the null test, so the running flag drops even when the task holds no
  // record.
  if (message == TASK_DESTROY) {
    if (r && score.release) score.release(r);
    Tech_Destroy(task);
    return 0;
  }
  if (!r) return 1;
  if (message == TASK_DRAW) {
    if (score.draw) score.draw(r);
    return 1;
  }
  if (message != TASK_UPDATE) return 1;
  // The step number is never advanced here; the score's own callbacks must bring it to lastStep.
  if (r->step != score.lastStep) {
    if (score.update) score.update(r, ms);
    return 1;
  }
  // The comparison is strict: with lastMs 500 the task still runs at 500 and ends at 501. The
  // record stays allocated until the destroy message.
  if (r->stepMs <= score.lastMs) return 1;
  (score.restore ? score.restore : Tech_RestoreSix)(r);
  return 0;
}

void Tech_Release(ISprite** sprite) {
  if (*sprite) (*sprite)->Release();
  *sprite = nullptr;
}
void Tech_Release(IDDSurface** surface) { SafeReleaseSurface(surface); }
void Tech_Release(IEffectModel** model) {
  if (*model) (*model)->Delete();
  *model = nullptr;
}
void Tech_Release(ISound3D** sound) {
  if (*sound) (*sound)->Release();
  *sound = nullptr;
}
void Tech_Release(LPDIRECTSOUNDBUFFER* loop) {
  if (*loop) DS_StopFile(*loop);
  *loop = nullptr;
}

ISprite* Tech_LoadHidden(const char* file) {
  ISprite* s = LoadSprite(file, 1);
  if (s) s->SetVisible(0);
  return s;
}

IDDSurface* Tech_LoadTexture(const char* name) {
  IDDSurface* t = nullptr;
  if (!Fx_Is3D() || FAILED(D3D_LoadTexture(ResolvePath(PATH_TEXTURE, name), &t))) SafeReleaseSurface(&t);
  return t;
}

IDDSurface* Tech_LoadTextureOrSurface(const char* name) {
  if (Fx_Is3D()) return Tech_LoadTexture(name);
  IDDSurface* s = nullptr;
  if (FAILED(DD_LoadBitmap(ResolvePath(PATH_TEXTURE, name), DDSCAPS_SYSTEMMEMORY, &s))) SafeReleaseSurface(&s);
  return s;
}

void Tech_PlaySound(const char* name, DWORD k) {
  DS_PlayFile(ResolvePath(PATH_SOUND, name), FxSnd_Volume(k), nullptr, nullptr);
}

LPDIRECTSOUNDBUFFER Tech_HoldLoop(const char* name, DWORD k) {
  LPDIRECTSOUNDBUFFER b = nullptr;
  if (!DS_PlayFile(ResolvePath(PATH_SOUND, name), FxSnd_Volume(k), &b, nullptr) || !b) return nullptr;
  // The first play only obtains the buffer; this second call makes the same buffer loop.
  DS_Play(b, DSBPLAY_LOOPING);
  return b;
}

void Tech_SetLoopLevel(LPDIRECTSOUNDBUFFER buffer, float f) {
  // DirectSound counts in hundredths of a decibel, from -10000 for silence to 0 for full level. A
  // volume of 80 at factor 0.5 gives 40, hence -6000; the product must stay within 0 to 100.
  if (buffer) buffer->SetVolume((LONG)std::trunc((float)g_SoundVolume * f) * 100 - 10000);
}

void Tech_Impact() {
  EffectImpact();
  if (g_impactObserver) g_impactObserver();
}

void Tech_SetImpactObserver(TechImpactObserver observer) { g_impactObserver = observer; }

int TechSpriteNumber(const ISprite* sprite) { return sprite ? (int)sprite->user : 0; }

Vec3 Tech_UnitPosition(const ISprite* sprite) {
  Vec3 p(0, 0, 0);
  if (sprite) sprite->GetPosition(&p);
  return p;
}

ISprite* Tech_Caster(const EffectScript* r) {
  return r->casters && r->casterPair < r->nCasters ? r->casters[r->casterPair] : nullptr;
}

void Tech_SetUnitsBlend(ISprite** units, DWORD n, DWORD blend, int alpha) {
  for (DWORD i = 0; units && i < n; ++i)
    if (units[i]) {
      units[i]->SetBlendMode(blend);
      units[i]->SetAlpha(alpha);
    }
}

void Tech_ComboChant(ISprite* acting, ISprite* partner, float grey) {
  Tech_PlaySound("se107");
  Tech_PlaySound("se104");
  for (ISprite* u : {acting, partner})
    if (u) Fx_PlayAria(u, 10);
  for (ISprite* u : {acting, partner})
    if (u) Fx_ElementAuraAtUnit(u, 6);
  FxScene_FadeColor(500, grey, grey, grey);
}

void Tech_ComboCast(ISprite* acting, ISprite* partner) {
  for (ISprite* u : {acting, partner})
    if (u) Fx_PlayCast(u, 10);
}

ISprite* Tech_Target(const EffectScript* r) {
  return r->targets && r->targetIndex < r->nTargets ? r->targets[r->targetIndex] : nullptr;
}

void Tech_CameraTo(DWORD ms, const Vec3& target, DWORD curve) {
  FxCam_MoveTo(ms, &target, FxCam_GetYaw(), FxCam_GetPitch(), FxCam_GetDistance(), curve);
}

void Tech_BackToBattle(DWORD ms) {
  Vec3 home;
  FxCam_GetBattleTarget(&home);
  FxCam_MoveTo(ms, &home, FxCam_GetBattleYaw(), FxCam_GetBattlePitch(), FxCam_GetBattleDistance(), 0);
  float c[4];
  FxScene_GetSavedColor(c);
  FxScene_FadeColor4(ms, c[0], c[1], c[2], c[3]);
}

void Tech_ComboReturn(EffectScript* r) {
  Fx_ShowUnits(1, r->casters, (int)r->nCasters);
  Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
  Tech_BackToBattle(300);
}

bool Tech_ComboFadeIn(EffectScript* r) {
  // The time is capped before scaling, so alpha climbs from 0 to 255 and holds: 100 ms gives 85,
  // 300 ms and later 255.
  Tech_SetUnitsBlend(r->casters, r->nCasters, 1, (int)((r->stepMs < 300 ? r->stepMs : 300) * 255 / 300));
  if (r->stepMs <= 500) return false;
  FxCam_ResetToBattle();
  Fx_ResetUnitDraw(r->targets, (int)r->nTargets, r->casters, (int)r->nCasters);
  return true;
}

// The labels replayed here are those Tech_Begin saved; Tech_BeginPositions saves none.
void Tech_RestoreSix(EffectScript* r) {
  FxCam_ResetToBattle();
  Fx_RestoreCasterLabels(r->casters, (int)r->nCasters);
}

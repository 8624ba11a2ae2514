// Fire-and-forget effect sprites (timed, moving, moving and timed), the full-screen colour flash
// in both drawing paths and the timed point light.
#include <cstdlib>

#include "core/task.h"
#include "effects/toolkit/fx_core.h"
#include "media/sprite.h"
#include "media/surface.h"

// Starts short-lived sprites that run without further help from the caller, and also draws a
// screen flash and animates a point light. The sprite spawners share one helper that loads, places
// and pairs a sprite with a record; each then fills in the record and installs the callback that
// advances it. Timed sprites end in their update callback, while the untimed moving one ends with
// its animation. The light is driven by a task instead, which owns both its record and its entry
// in the light list.
static ISprite* SpawnMover(const char* spriteFile, const char* label, DWORD flags, const Vec3* position,
                           MoverRecord** outRecord) {
  if (!spriteFile) return nullptr;
  ISprite* s = LoadSprite(spriteFile, 1);
  if (!s) return nullptr;
  s->SetAnimation(label, flags, 0);
  const Vec3 p = position ? *position : Vec3(0, 0, 0);
  s->SetPosition(p);
  MoverRecord* r = static_cast<MoverRecord*>(Fx_TakeSpriteRecord(s));
  // The moving updates integrate this copy and pass the sprite the result, so it must start at the
  // same place.
  r->position = p;
  *outRecord = r;
  return s;
}

ISprite* Fx_SpawnTimed(const char* spriteFile, const char* label, DWORD durationMs, const Vec3* position,
                       MoverEndFn endFn) {
  MoverRecord* r = nullptr;
  ISprite* s = SpawnMover(spriteFile, label, FX_FLAGS_LOOP, position, &r);
  if (!s) return nullptr;
  r->durationMs = durationMs;
  r->endFn = endFn;
  s->SetUpdateCallback(Fx_TimedSpriteUpdate, (DWORD_PTR)r);
  return s;
}

ISprite* Fx_SpawnTimed0(const char* spriteFile, const char* label, DWORD durationMs, const Vec3* position) {
  return Fx_SpawnTimed(spriteFile, label, durationMs, position, nullptr);
}

static void EndMover(ISprite* sprite, MoverRecord* r) {
  // Neither pointer may be used after this, so the update callbacks return 0 straight after
  // calling it.
  Fx_FreeSpriteRecord((DWORD_PTR)r);
  sprite->Release();
}

BOOL Fx_TimedSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  MoverRecord* r = reinterpret_cast<MoverRecord*>(record);
  r->elapsedMs += ms;
  if (r->elapsedMs <= r->durationMs) return 1;
  // The end function runs while sprite and record are both still alive. With a duration of 100 and
  // 40 ms frames it comes on the third update, at 120.
  if (r->endFn) r->endFn(sprite, ms, r);
  EndMover(sprite, r);
  return 0;
}

ISprite* Fx_SpawnMoving(const char* spriteFile, const char* label, const Vec3* position, float vx, float vy,
                        float vz, float ax, float ay, float az) {
  MoverRecord* r = nullptr;
  ISprite* s = SpawnMover(spriteFile, label, FX_FLAGS_ONCE, position, &r);
  if (!s) return nullptr;
  r->velocity = Vec3(vx, vy, vz);
  r->acceleration = Vec3(ax, ay, az);
  s->SetUpdateCallback(Fx_MovingSpriteUpdate, (DWORD_PTR)r);
  // The animation plays once and its end disposes of the sprite, so the update needs no clock and
  // keeps returning 1.
  s->SetEndCallback(Fx_DeleteAtAnimEnd, (DWORD_PTR)r);
  return s;
}

BOOL Fx_MovingSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  MoverRecord* r = reinterpret_cast<MoverRecord*>(record);
  const float dt = (float)ms / 1000.0f;
  // Velocities are per second, and velocity changes before position. From rest, an acceleration of
  // -10 over 100 ms gives a velocity of -1 and a step of -0.1.
  r->velocity += r->acceleration * dt;
  r->position += r->velocity * dt;
  sprite->SetPosition(r->position);
  return 1;
}

ISprite* Fx_SpawnMovingTimed(const char* spriteFile, const char* label, DWORD durationMs, const Vec3* position,
                             float vx, float vy, float vz, float ax, float ay, float az) {
  MoverRecord* r = nullptr;
  ISprite* s = SpawnMover(spriteFile, label, FX_FLAGS_LOOP, position, &r);
  if (!s) return nullptr;
  r->durationMs = durationMs;
  r->velocity = Vec3(vx, vy, vz);
  r->acceleration = Vec3(ax, ay, az);
  s->SetUpdateCallback(Fx_MovingTimedSpriteUpdate, (DWORD_PTR)r);
  return s;
}

BOOL Fx_MovingTimedSpriteUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  MoverRecord* r = reinterpret_cast<MoverRecord*>(record);
  r->elapsedMs += ms;
  // The movement is shared with the untimed sprite; in the frame that exceeds the duration the
  // sprite ends without moving.
  if (r->elapsedMs <= r->durationMs) return Fx_MovingSpriteUpdate(sprite, ms, record);
  EndMover(sprite, r);
  return 0;
}

void Fx_ScreenFlash(DWORD argb) {
  const DWORD a = argb >> 24;
  if (!Fx_Is3D()) {
    IDDSurface* back = DD_GetBackBuffer();
    if (!back) return;
    // FillAdd is given no alpha, so each channel is scaled by it first: 0x80FF0000 adds a red of
    // 128.
    const DWORD r = ((argb >> 16) & 0xFF) * a / 255, g = ((argb >> 8) & 0xFF) * a / 255, b = (argb & 0xFF) * a / 255;
    back->FillAdd(nullptr, RGB(r, g, b));
    return;
  }
  D3DState* d = D3D_State();
  if (!d->device) return;
  Fx_SetBlendMode(1, 0);
  D3DTLVERTEX v[4] = {};
  // Already in screen pixels, in strip order: the top pair, then the bottom pair.
  const float xy[4][2] = {{0, 0}, {640, 0}, {0, 480}, {640, 480}};
  for (int i = 0; i < 4; ++i) {
    v[i].sx = xy[i][0];
    v[i].sy = xy[i][1];
    v[i].sz = 1.0f;
    v[i].rhw = 1.0f;
    v[i].color = argb;
  }
  d->device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0);
}

static int LightFlashProc(TaskSlot* task, UINT message, DWORD) {
  LightFlashRecord* r = reinterpret_cast<LightFlashRecord*>(task->user);
  if (message == TASK_DESTROY) {
    if (r) {
      // The light entry is dealt with before the record that holds its index is freed.
      D3D_SetLight((uint32_t)r->light, nullptr);
      std::free(r);
    }
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  // Signed 64-bit copies keep the products from overflowing and the differences from wrapping.
  const int64_t e = task->elapsed, total = r->totalMs, rise = r->riseMs;
  if (e >= total) return 0;
  // Neither division can meet a zero: no time is below a rise of 0, and in the fall the total
  // exceeds the rise. With total 1000 and rise 200, time 100 gives 127 and time 600 gives 128.
  int64_t level = e < rise ? e * 255 / rise : 255 - (e - rise) * 255 / (total - rise);
  if (level > 255) level = 255;
  D3DLIGHT7 l = {};
  // The light is read back first so that its position, range and attenuation survive the write.
  if (FAILED(D3D_GetLight((uint32_t)r->light, &l))) return 1;
  l.dcvDiffuse.r = (float)level * r->r / 255.0f;
  l.dcvDiffuse.g = (float)level * r->g / 255.0f;
  l.dcvDiffuse.b = (float)level * r->b / 255.0f;
  D3D_SetLight((uint32_t)r->light, &l);
  return 1;
}

TaskSlot* Fx_LightFlash(DWORD totalMs, DWORD riseMs, float x, float y, float z, float range, float r, float g,
                        float b, float a) {
  D3DLIGHT7 l = {};
  l.dltType = D3DLIGHT_POINT;
  l.dcvDiffuse = {r, g, b, a};
  l.dvPosition = {x, y, z};
  l.dvRange = range;
  l.dvAttenuation2 = 0.5f;
  int32_t index = -1;
  if (FAILED(D3D_AddLight(&index, &l))) return nullptr;
  TaskSlot* t = Task_Alloc();
  LightFlashRecord* rec = t ? static_cast<LightFlashRecord*>(std::calloc(1, sizeof(LightFlashRecord))) : nullptr;
  // The light already exists at this point, so a failure must undo it as well as give up the task
  // slot.
  if (!rec) {
    if (t) t->active = 0;
    D3D_SetLight((uint32_t)index, nullptr);
    return nullptr;
  }
  *rec = {totalMs, riseMs, index, r, g, b, a};
  t->user = (DWORD_PTR)rec;
  t->proc = LightFlashProc;
  return t;
}

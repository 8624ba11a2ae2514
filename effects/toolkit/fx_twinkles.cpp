// Twinkle sprites: bursts flying out of (or into) a point, rings rising around a point, the
// spark ring of light sprites, spots popping at random and the screen stream of twinkles.
#include <cstring>

#include "effects/toolkit/fx_core.h"
#include "effects/toolkit/fx_parts.h"
#include "effects/toolkit/fx_parts_local.h"
#include "media/d3d_state.h"
#include "media/sprite.h"

using namespace fxparts;

namespace {

// Indexed by colour code. Codes 6 and 8 share one label and differ only in blending: the tasks
// draw code 8 subtractively, so it darkens what lies behind it.
const char* const kTwinkleLabels[9] = {"TWINKLE_R", "TWINKLE_G", "TWINKLE_B", "TWINKLE_Y", "TWINKLE_P",
                                       "TWINKLE_O", "TWINKLE_W", "TWINKLE_S", "TWINKLE_W"};
// The spark ring's files: codes 8 and 9 the other way round from the light sparks'.
const char* const kSparkRingFiles[10] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                         "light_o.spk", "light_w.spk", "light_s.spk", "light_f.spk", "light_w.spk"};
const char* const kSparkRingLabels[3] = {"SS", "S", "M"};

// Loads one particle's sprite playing its label; code 8 of the twinkles (9 of the spark ring)
// darkens. Null when the file or label is missing (the particle tries again next update).
ISprite* LoadParticle(const char* file, const char* label, BOOL darken) {
  // The sprite is released again when the label is refused, so a caller gets either a playing
  // sprite that it must release or null.
  ISprite* s = LoadSprite(file, 1);
  if (!s) return nullptr;
  if (!s->SetAnimation(label, FX_FLAGS_LOOP, 0)) {
    s->Release();
    return nullptr;
  }
  if (darken) s->SetBlendMode(SPRITE_BLEND_SUB);
  return s;
}

// Nulling the pointer makes repeated calls harmless, and RunParticles depends on that: it calls
// this on every update once a particle's window is past.
void ReleaseSprite(ISprite** s) {
  if (*s) (*s)->Release();
  *s = nullptr;
}

// Where a particle's window [start, end] stands at `elapsed`: -1 not yet, 1 past, 0 inside
// with t from 0 to 1.
int Window(DWORD elapsed, DWORD start, DWORD end, float* t) {
  // Both ends count as inside, so t can reach exactly 1. With start 300 and end 1300, elapsed 800
  // gives 0.5. The end must lie after the start, or the division is by zero; the spawners keep
  // them 1000 ms apart.
  if (elapsed < start) return -1;
  if (elapsed > end) return 1;
  *t = (float)(elapsed - start) / (float)(end - start);
  return 0;
}

// At t 0.25 an appearing particle gets 63 and a fading one 191.
INT FadeAlpha(BOOL appear, float t) { return appear ? (INT)(255.0f * t) : (INT)(255.0f - 255.0f * t); }

// The task protocol the burst and the rings share: destroy releases every particle's sprite;
// update ends the task past its total, releases the particles past their windows and hands each
// one inside its window to place with its t.
template <typename Record, typename Place>
int RunParticles(TaskSlot* task, UINT message, Place place) {
  // The slot's user value holds the record's address. The record goes back through std::free, so
  // no destructor runs and its fields must not own anything beyond the sprites released here.
  Record* r = reinterpret_cast<Record*>(task->user);
  if (message == TASK_DESTROY) {
    if (r)
      for (auto& p : r->particles) ReleaseSprite(&p.sprite);
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  // Ending releases nothing at this point; the record and the sprites still held are freed by the
  // destroy branch.
  if (task->elapsed > r->totalMs) return 0;
  for (auto& p : r->particles) {
    // An update long enough to jump over a whole window never places that particle, so its sprite
    // is never loaded.
    float t = 0;
    const int where = Window(task->elapsed, p.startMs, p.endMs, &t);
    if (where > 0) ReleaseSprite(&p.sprite);
    if (where == 0) place(*r, p, t);
  }
  return 1;
}

}  // namespace

// Doubles as the range check of the twinkle spawners. The burst and ring tasks index the label
// table directly and rely on a bad code having been refused here.
const char* Fx_TwinkleLabel(int colour) { return colour >= 0 && colour < 9 ? kTwinkleLabels[colour] : nullptr; }

// ---- burst ----

TaskSlot* Fx_SpawnTwinkleBurst(float x, float y, float z, BOOL flyIn, float spin, int colour) {
  // Checked before a slot is taken, so that a refused colour leaves no task behind.
  if (!Fx_TwinkleLabel(colour)) return nullptr;
  TwinkleBurstRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_TwinkleBurstTask, &r);
  if (!t) return nullptr;
  r->centre = Vec3(x, y, z);
  // The 1200 ms range of starting times plus the 1000 ms each particle lives. Lengthening either
  // without this total would cut the last particles short.
  r->totalMs = 2200;
  r->flyIn = flyIn;
  r->spin = spin;
  r->colour = colour;
  for (TwinkleBurstParticle& p : r->particles) {
    // The angles are drawn in degrees and kept in radians. A reach draw of 5 gives 5 / 5 + 2 = 3
    // units. No sprite is loaded here: the task loads each one when its window opens.
    p.azimuth = Radians((float)(Random(358) + 1));
    p.elevation = Radians((float)(Random(180) - 90));
    p.reach = (float)Random(10) / 5.0f + 2.0f;
    p.startMs = (DWORD)Random(1200);
    p.endMs = p.startMs + 1000;
  }
  return t;
}

void Fx_SpawnTwinkleBurstAtUnit(ISprite* unit, BOOL flyIn, float spin, int colour) {
  if (!unit) return;
  Vec3 p;
  // The position is read once, so the burst stays where it began even if the unit moves on.
  unit->GetPosition(&p);
  Fx_SpawnTwinkleBurst(p.x, p.y + 0.4f, p.z, flyIn, spin, colour);
}

int Fx_TwinkleBurstTask(TaskSlot* task, UINT message, DWORD ms) {
  return RunParticles<TwinkleBurstRecord>(task, message, [ms](TwinkleBurstRecord& r, TwinkleBurstParticle& p, float t) {
    if (!p.sprite) p.sprite = LoadParticle("twinkle.spk", kTwinkleLabels[r.colour], r.colour == 8);
    if (!p.sprite) return;
    p.sprite->SetAlpha(FadeAlpha(r.flyIn, t));
    // A spin of 1 turns the particle 130 degrees a second and a negative one turns it the other
    // way. The angle advances only while the window is open.
    p.azimuth += (float)ms * r.spin * Radians(130.0f) / 1000.0f;
    // Reversed only after the alpha was taken from the original t. A particle flying in with reach
    // 3 at t 0.25 is thus 2.25 units out with alpha 63, and reaches the centre at full alpha.
    if (r.flyIn) t = 1.0f - t;
    p.sprite->SetPosition(r.centre + Direction(p.azimuth, p.elevation) * (t * p.reach));
  });
}

// ---- rings ----

static TaskSlot* SpawnRing(float x, float y, float z, BOOL flyDown, float spin, float radius, float rise, int colour,
                           DWORD sparks) {
  // Shared by the twinkle rings and the spark emitter. The colour is not checked here, so callers
  // must do it against the table that `sparks` selects: up to 8 for twinkles, up to 9 for sparks.
  TwinkleRingRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_TwinkleRingTask, &r);
  if (!t) return nullptr;
  r->centre = Vec3(x, y, z);
  // Again the range of starting times, 1800 ms, plus a particle's 1000 ms.
  r->totalMs = 2800;
  r->flyDown = flyDown;
  r->spin = spin;
  r->radius = radius;
  r->rise = rise;
  r->colour = colour;
  r->sparks = sparks;
  for (TwinkleRingParticle& p : r->particles) {
    p.angle = RandomRadians(360);
    p.startMs = (DWORD)Random(1800);
    p.endMs = p.startMs + 1000;
  }
  return t;
}

TaskSlot* Fx_SpawnTwinkleRingAt(float x, float y, float z, BOOL flyDown, float spin, float radius, int colour) {
  if (!Fx_TwinkleLabel(colour)) return nullptr;
  return SpawnRing(x, y, z, flyDown, spin, radius, 2.2f, colour, 0);
}

void Fx_SpawnTwinkleRing(float x, float y, float z, BOOL flyDown, float spin, int colour) {
  Fx_SpawnTwinkleRingAt(x, y, z, flyDown, spin, 1.0f, colour);
}

void Fx_SpawnTwinkleRingAtSprite(ISprite* sprite, BOOL flyDown, float spin, int colour) {
  if (!sprite) return;
  Vec3 p;
  sprite->GetPosition(&p);
  Fx_SpawnTwinkleRingAt(p.x, p.y, p.z, flyDown, spin, 1.0f, colour);
}

TaskSlot* Fx_SpawnSparkEmitter(float x, float y, float z, float radius, float rise, BOOL flyDown, float spin,
                               int colour) {
  // The spark files have ten entries against nine twinkle labels, so code 9 is valid here and
  // Fx_TwinkleLabel cannot serve as the check.
  if (colour < 0 || colour > 9) return nullptr;
  return SpawnRing(x, y, z, flyDown, spin, radius, rise, colour, 1);
}

int Fx_TwinkleRingTask(TaskSlot* task, UINT message, DWORD ms) {
  return RunParticles<TwinkleRingRecord>(task, message, [ms](TwinkleRingRecord& r, TwinkleRingParticle& p, float t) {
    // A spark's label is drawn when its sprite is loaded, then kept for the sprite's life; after a
    // failed load the next update draws anew.
    if (!p.sprite)
      p.sprite = r.sparks ? LoadParticle(kSparkRingFiles[r.colour], kSparkRingLabels[Random(3)], r.colour == 9)
                          : LoadParticle("twinkle.spk", kTwinkleLabels[r.colour], r.colour == 8);
    if (!p.sprite) return;
    p.sprite->SetAlpha(FadeAlpha(r.flyDown, t));
    p.angle += (float)ms * r.spin * Radians(150.0f) / 1000.0f;
    // With a rise of 2.2 and t 0.25, a particle flying down is 1.65 above the centre and a rising
    // one 0.55.
    const float height = (r.flyDown ? 1.0f - t : t) * r.rise;
    p.sprite->SetPosition(Vec3(r.centre.x + std::cos(p.angle) * r.radius, r.centre.y + height,
                               r.centre.z + std::sin(p.angle) * r.radius));
  });
}

// ---- spot ----

TaskSlot* Fx_SpawnTwinkleSpot(float x, float y, float z, float spread, int colour) {
  const char* label = Fx_TwinkleLabel(colour);
  if (!label) return nullptr;
  TwinkleSpotRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_TwinkleSpotTask, &r);
  if (!t) return nullptr;
  r->centre = Vec3(x, y, z);
  r->spread = spread;
  // The label is copied into the record, which the task reads later. strncpy fills the rest of the
  // field with zeros after a shorter label and leaves the last byte untouched.
  std::strncpy(r->label, label, sizeof r->label - 1);
  r->colour = colour;
  // Starts at 1, so sprite 0 gets no delay of its own; with its time at zero it pops on the first
  // update.
  for (int i = 1; i < FX_TWINKLE_SPOT_COUNT; ++i) r->startMs[i] = (DWORD)Random(700);
  return t;
}

int Fx_TwinkleSpotTask(TaskSlot* task, UINT message, DWORD) {
  // The spot owns only its record. The sprites it starts are not kept, so destroying the task does
  // not release them.
  TwinkleSpotRecord* r = reinterpret_cast<TwinkleSpotRecord*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  // One bit for each sprite, so a count of 5 would give 0x1F. The count must stay below the 32
  // bits of the mask for the shift to be defined.
  const DWORD all = (1u << FX_TWINKLE_SPOT_COUNT) - 1;
  for (int i = 0; i < FX_TWINKLE_SPOT_COUNT; ++i) {
    if ((r->spawned & (1u << i)) || task->elapsed < r->startMs[i]) continue;
    // Counted out even when its sprite fails to load, so that the spot still ends.
    r->spawned |= 1u << i;
    const float a = RandomRadians(360), b = RandomRadians(360);
    const Vec3 d = Direction(a, b);
    const float s = (float)Random(100) * r->spread / 100.0f;
    // The sprite starts up to `spread` away from the centre and leaves in the same direction with
    // an upward push. For spread 2, a draw of 50 and d (1, 0, 0), it starts 1 unit along x with
    // velocity (2, 6, 0).
    const Vec3 at = r->centre + d * s, v = (d + Vec3(0, 3, 0)) * r->spread;
    ISprite* sprite = Fx_SpawnMoving("twinkle.spk", r->label, &at, v.x, v.y, v.z, 0, -8.0f * r->spread, 0);
    if (sprite && r->colour == 8) sprite->SetBlendMode(SPRITE_BLEND_SUB);
  }
  return r->spawned == all ? 0 : 1;
}

// ---- screen stream ----

namespace {

struct ScreenStreamRecord {
  DWORD totalMs;
  Vec3 emitter, direction;
};

// A stream child: it moves at its velocity and circles the moving point about its axis.
struct StreamTwinkle {
  DWORD durationMs, elapsedMs;
  Vec3 centre, velocity, axis, offset;
  float angularSpeed;  // radians per second
};
static_assert(sizeof(StreamTwinkle) <= FX_SPRITE_RECORD_BYTES, "a stream twinkle fits its block");

const char* const kStreamLabels[3] = {"TWINKLE_B", "TWINKLE_W", "TWINKLE_S"};

void PlaceStreamTwinkle(ISprite* sprite, const StreamTwinkle* r) {
  D3DMATRIX turn;
  // The turn is worked out from the whole elapsed time and the unchanged offset, so rounding
  // errors do not build up over the updates. At 2 radians a second, 500 ms gives 1 radian.
  D3D_SetRotationMatrix(&turn, &r->axis, r->angularSpeed * (float)r->elapsedMs / 1000.0f);
  Vec3 off;
  D3D_TransformCoord(&off, &r->offset, &turn);
  sprite->SetPosition(r->centre + off);
}

void SpawnStreamTwinkle(const ScreenStreamRecord* stream) {
  ISprite* s = LoadSprite("twinkle.spk", 1);
  if (!s) return;
  if (!s->SetAnimation(kStreamLabels[Random(3)], FX_FLAGS_LOOP, 0)) {
    s->Release();
    return;
  }
  // Taken only once the sprite is loaded and playing, so the failure paths above have just the
  // sprite to release.
  StreamTwinkle* r = static_cast<StreamTwinkle*>(Fx_TakeSpriteRecord(s));
  r->durationMs = (DWORD)Random(750) + 750;
  Vec3 d;
  Fx_RandomDirection(&d);
  // The stream's values are copied or combined into the twinkle, which keeps no pointer to the
  // stream and can therefore outlive its task.
  r->centre = stream->emitter + d * (Fx_Random01() * 4.0f);
  Fx_RandomDirection(&d);
  // Four parts stream direction to one part random direction, at a speed factor from 1.5 to 3. For
  // a unit stream direction the mix is 0.6 to 1 long, giving 0.9 to 3 units a second.
  r->velocity = (stream->direction * 4.0f + d) / 5.0f * (1.5f + 1.5f * Fx_Random01());
  Fx_RandomDirection(&r->axis);
  Fx_RandomDirection(&d);
  Vec3 side = Vec3_Cross(r->axis, d);
  // A random direction parallel to the axis gives no usable cross product, so the vertical is
  // tried in its place. The offset has to be at right angles to the axis for the twinkle to circle
  // at its full radius.
  if (Vec3_Length(side) < 0.000001f) side = Vec3_Cross(r->axis, Vec3(0, 1, 0));
  r->offset = Vec3_Normalize(side) * (0.3f * Fx_Random01());
  r->angularSpeed = Radians(300.0f * Fx_Random01());
  // Placed before the callback is set, so that the sprite already stands at its starting point
  // before its first update.
  PlaceStreamTwinkle(s, r);
  s->SetAlpha(255);
  s->SetUpdateCallback(Fx_ScreenTwinkleUpdate, (DWORD_PTR)r);
}

}  // namespace

BOOL Fx_ScreenTwinkleUpdate(ISprite* sprite, DWORD ms, DWORD_PTR record) {
  StreamTwinkle* r = reinterpret_cast<StreamTwinkle*>(record);
  r->elapsedMs += ms;
  // Past its time the twinkle gives back its record and its sprite itself; neither may be touched
  // afterwards. This test also keeps the alpha below from going negative.
  if (r->elapsedMs > r->durationMs) {
    Fx_FreeSpriteRecord(record);
    sprite->Release();
    return 0;
  }
  r->centre += r->velocity * ((float)ms / 1000.0f);
  PlaceStreamTwinkle(sprite, r);
  // Falls evenly from 255 to 0, with the product taken in 64 bits. After 250 of 1000 ms it is 255
  // - 63 = 192.
  sprite->SetAlpha((INT)(255 - (int64_t)r->elapsedMs * 255 / r->durationMs));
  return 1;
}

TaskSlot* Fx_SpawnScreenTwinkleStream(DWORD totalMs, float screenX, float screenY, float dirX, float dirY) {
  ScreenStreamRecord* r = nullptr;
  TaskSlot* t = TakeTask(Fx_ScreenTwinkleTask, &r);
  if (!t) return nullptr;
  r->totalMs = totalMs;
  // Maps a 640 by 480 screen to world units, 60 pixels to the unit, with the middle at the origin
  // and y turned upwards. The pixel (380, 180) becomes (1, 1, 0). The direction's y is negated for
  // the same reason.
  r->emitter = Vec3((screenX - 320.0f) / 60.0f, (240.0f - screenY) / 60.0f, 0.0f);
  r->direction = Vec3_Normalize(Vec3(dirX, -dirY, 0.0f));
  const Vec3 eye(0, 0, -40), at(0, 0, 0), up(0, 1, 0);
  // The camera and projection are set once at the start, only when a slot was found, and the task
  // does not put the former ones back.
  D3D_SetCamera(&eye, &at, &up);
  D3D_SetProjection(0.1f, 9999.0f, kPi / 16.0f);
  return t;
}

int Fx_ScreenTwinkleTask(TaskSlot* task, UINT message, DWORD ms) {
  ScreenStreamRecord* r = reinterpret_cast<ScreenStreamRecord*>(task->user);
  if (message == TASK_DESTROY) {
    std::free(r);
    task->user = 0;
    return 0;
  }
  if (message != TASK_UPDATE || !r) return 1;
  if (task->elapsed > r->totalMs) return 0;
  // One twinkle for each 21 ms boundary crossed; a slow update of 63 ms starts three. Ending the
  // task stops new ones, while those in flight fade out through their own callbacks.
  for (DWORD n = Fx_TicksCrossed(21, task->elapsed, ms); n > 0; --n) SpawnStreamTwinkle(r);
  return 1;
}

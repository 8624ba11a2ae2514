// The motion timer, the light burst and the ailment marks.
#include "battle/screen/unit_gadgets.h"

#include <cmath>

#include "battle/battle.h"
#include "battle/screen/screen_group.h"
#include "battle/unit_stage.h"
#include "core/random.h"
#include "media/sprite.h"

namespace {

constexpr DWORD kLoopFlags = SPRITE_VISIBLE | SPRITE_ANIMATING | SPRITE_LOOP;
constexpr float kPi = 3.14159265358979f;
// The x and z offsets of the lights, which set them slightly apart around the burst's centre.
constexpr float kLightOffsets[kLightLights][2] = {{0.01f, -0.01f}, {-0.01f, -0.01f}, {-0.01f, 0.01f}, {0.01f, 0.01f}};
// Time for one full turn; phases are kept below it.
constexpr DWORD kOrbitMs = 3000;
constexpr float kOrbitRadius = 0.75f;

Vec3 Plus(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

}  // namespace

// ---- the motion timer ----

IMotionGadget::IMotionGadget() { mask = GADGET_UPDATE; }

// Freeing a timer that still holds a unit first returns that unit to its idle motion.
BOOL IMotionGadget::Free() {
  Detach();
  elapsed = duration = 0;
  return IGadget::Free();
}

// One timer serves one unit at a time: it refuses while attached, and also when the unit is not
// present or has no sprite.
BOOL IMotionGadget::Attach(BattleUnit* u, DWORD ms) {
  if (unit || !UnitIsPresent(u) || !u->sprite) return FALSE;
  unit = u;
  u->motion = this;
  elapsed = 0;
  duration = ms;
  return TRUE;
}

// Keeps the attached unit and counts again from 0 with the new duration.
BOOL IMotionGadget::Restart(DWORD ms) {
  if (!unit) return FALSE;
  elapsed = 0;
  duration = ms;
  return TRUE;
}

// Ends the motion properly: the sprite goes back to its idle loop and to the unit's own position.
// A second call does nothing, as unit is null by then.
void IMotionGadget::Detach() {
  if (!unit) return;
  if (unit->sprite) {
    UnitSetIdleMotion(unit, kLoopFlags, FALSE);
    unit->sprite->SetPosition(unit->position);
  }
  // Another timer may have attached to this unit since and replaced the pointer; its link must
  // stay.
  if (unit->motion == this) unit->motion = nullptr;
  unit = nullptr;
}

void IMotionGadget::Update(DWORD ms) {
  if (!unit) return;
  elapsed += ms;
  // Strictly greater: with a duration of 500 the motion still holds at 500 and ends at 501.
  if (elapsed > duration) {
    // Detach has to come before Kill, which drops the link without restoring the idle motion.
    Detach();
    Kill();
  }
}

void IMotionGadget::Kill() {
  if (unit && unit->motion == this) unit->motion = nullptr;
  // Cleared before Free, so the Detach inside it finds no unit and leaves the sprite alone.
  unit = nullptr;
  Free();
  IGadget::Kill();
}

// ---- the light burst ----

ILightGadget::ILightGadget() { mask = GADGET_UPDATE; }

BOOL ILightGadget::Free() {
  // This covers the lights too, since they sit behind the sparks in the same array.
  for (ISprite*& s : sprites) ScreenGroup_FreeSprite(&s);
  for (D3DMATRIX& m : orientations) m = D3DMATRIX{};
  for (float& r : radii) r = 0.0f;
  sparkCount = lightCount = 0;
  progress = 0.0f;
  return IGadget3D::Free();
}

// Clears any earlier burst, loads one sprite and copies it for the rest. Every light is required
// and a missing one ends the start; sparks are optional.
BOOL ILightGadget::Start(const Vec3* at, int kind) {
  if (kind < 0 || kind > 1 || !at) return FALSE;
  Free();
  ISprite* first = g_ScreenGroup.LoadSprite(kind ? "light2.spk" : "light1.spk");
  if (!first) return FALSE;
  // The lights take the first instances: a pool that runs short costs sparks, not lights.
  ISprite** light = sprites + kLightSparks;
  light[0] = first;
  for (int i = 1; i < kLightLights + kLightSparks; ++i) {
    ISprite* copy = g_ScreenGroup.CopySprite(first);
    if (!copy) break;
    // Copies 1 to kLightLights - 1 complete the lights, and the next one becomes spark 0. After a
    // failed copy the remaining slots stay null.
    if (i < kLightLights)
      light[i] = copy;
    else
      sprites[i - kLightLights] = copy;
  }
  for (int i = 0; i < kLightLights; ++i) {
    if (!light[i] || !light[i]->SetAnimation("LIGHT", kLoopFlags, 0)) {
      Free();
      return FALSE;
    }
    light[i]->SetAlpha(0x80);
    ++lightCount;
  }
  SetPos(at);
  for (int i = 0; i < kLightSparks; ++i) {
    ISprite* s = sprites[i];
    if (!s) continue;
    if (!s->SetAnimation("SPARK", kLoopFlags, 0)) {
      ScreenGroup_FreeSprite(&sprites[i]);
      continue;
    }
    s->SetPosition(*at);
    s->SetAlpha(0xF0);
    // Each spark gets its own random rotation; Update turns a vector along x by it to find the
    // spark's direction.
    D3DMATRIX rx, ry, rz, xy;
    Mat_RotationX(&rx, (float)Random(360) * kPi / 180.0f);
    Mat_RotationY(&ry, (float)Random(360) * kPi / 180.0f);
    Mat_RotationZ(&rz, (float)Random(360) * kPi / 180.0f);
    D3D_MatrixMultiply(&xy, &ry, &rx);
    D3D_MatrixMultiply(&orientations[i], &rz, &xy);
    // How far the spark flies in the end: a roll of 0 gives 1.2, a roll of 2 gives 1.6.
    radii[i] = ((float)Random(3) / 10.0f + 0.6f) * 2.0f;
    ++sparkCount;
  }
  progress = 0.0f;
  return TRUE;
}

BOOL ILightGadget::SetPos(const Vec3* p) {
  if (!p) return FALSE;
  IGadget3D::SetPos(p);
  // Only the lights move at once. Sparks follow in the next Update, which places them from the
  // centre anew.
  for (int i = 0; i < kLightLights; ++i)
    if (ISprite* s = sprites[kLightSparks + i]) s->SetPos(p->x + kLightOffsets[i][0], p->y, p->z + kLightOffsets[i][1]);
  return TRUE;
}

void ILightGadget::Update(DWORD ms) {
  if (ms == 0) return;
  // Read before progress moves on, so the step that reaches the end is still shown and the burst
  // dies on the following update.
  const bool finished = progress >= 0.99f;
  // A long frame reaches the end, never past it.
  if (!finished) progress = std::fmin(1.0f, progress + (1.0f - progress) * (float)(ms + 1) / 150.0f);
  // The lights fade evenly from 128 to 0, with 64 at half way.
  if (progress > 0.0f)
    for (int i = 0; i < kLightLights; ++i)
      if (ISprite* s = sprites[kLightSparks + i]) s->SetAlpha(128 - (int)(progress * 128.0f));
  for (int i = 0; i < kLightSparks; ++i) {
    ISprite* s = sprites[i];
    if (!s) continue;
    const Vec3 reach(progress * radii[i], 0.0f, 0.0f);
    Vec3 d;
    D3D_TransformCoord(&d, &reach, &orientations[i]);
    s->SetPosition(Plus(position, d));
    if (progress > 0.0f) {
      // Sparks hold 240 for the first half and fade in the second: progress 0.25 gives 360, cut to
      // 240, and 0.75 gives 120.
      const int a = 480 - (int)(progress * 480.0f);
      s->SetAlpha(a < 240 ? a : 240);
    }
  }
  // Left to the end so that no sprite is touched after the gadget has given them up.
  if (finished) Kill();
}

// ---- the ailment marks ----

const AilmentRow g_AilmentRows[kAilmentRows] = {
    {0x1, "option.spk", {"OPTION", "OPTION", "OPTION"}, {0, 640, 1280}, 2},
    {0x2, "sleep.spk", {"SLEEP1", "SLEEP2", "SLEEP3"}, {0, 1600, 3200}, 1},
    {0x4, "poison.spk", {"POISON1", "POISON2", nullptr}, {0, 600, 0}, 1},
    {0x8, "confu.spk", {"CONFU1", "CONFU3", "CONFU3"}, {0, 0, 0}, 3},
    {0x10, "charm.spk", {"CHARM", "CHARM", "CHARM"}, {0, 2070, 4140}, 1},
    {0x20, nullptr, {nullptr, nullptr, nullptr}, {0, 0, 0}, 0},
    {0x40, nullptr, {nullptr, nullptr, nullptr}, {0, 0, 0}, 0},
    {0x100, "sta.spk", {"STD1", "STD1", "STD1"}, {0, 0, 0}, 3},
    {0x200, "stb.spk", {"STD1", "STD1", "STD1"}, {0, 0, 0}, 3},
    {0x400, "stc.spk", {"STD1", "STD1", "STD1"}, {0, 0, 0}, 3},
    {0x800, "std.spk", {"STD1", "STD1", "STD1"}, {0, 0, 0}, 3},
    {0x1000, "ste.spk", {"STE", nullptr, nullptr}, {0, 0, 0}, 2},
    {0x2000, nullptr, {nullptr, nullptr, nullptr}, {0, 0, 0}, 0},
};

namespace {

// These rows, bits 0x100 to 0x800, share one circle and are spaced out against each other.
bool IsCirclingRow(int row) { return row >= 7 && row <= 10; }
// The user word packs the row into the low 16 bits and the slot into the next 16: 0x20003 is row
// 3, slot 2.
int RowOf(const ISprite* s) { return (int)(s->user & 0xFFFF); }
int SlotOf(const ISprite* s) { return (int)(s->user >> 16 & 0xFFFF); }
// A sprite's row and slot as its user word names them; false for a word out of range.
bool Where(const ISprite* s, int* row, int* slot) {
  *row = RowOf(s);
  *slot = SlotOf(s);
  // Both numbers are masked to 16 bits and cannot be negative, so the upper bounds suffice.
  return *row < kAilmentRows && *slot < 3;
}

}  // namespace

IAilmentGadget::IAilmentGadget() = default;

BOOL IAilmentGadget::Free() {
  circlingCount = 0;
  status = 0;
  // The sprites' callbacks hold this gadget's address, so the sprites must be given up before it
  // goes.
  for (auto& row : sprites)
    for (ISprite*& s : row) ScreenGroup_FreeSprite(&s);
  for (auto& w : rowWords) w[0] = w[1] = 0;
  return IGadget3D::Free();
}

BOOL IAilmentGadget::SetPos(const Vec3* p) {
  if (!p || (p->x == position.x && p->y == position.y && p->z == position.z)) return FALSE;
  // Moving each sprite by the difference keeps its offset or its place on the circle. An unchanged
  // position returns FALSE above without work.
  const Vec3 d(p->x - position.x, p->y - position.y, p->z - position.z);
  for (auto& row : sprites)
    for (ISprite* s : row) {
      if (!s) continue;
      Vec3 at;
      s->GetPosition(&at);
      s->SetPosition(Plus(at, d));
    }
  position = *p;
  return TRUE;
}

void IAilmentGadget::Orbit(ISprite* s, int row, int slot) {
  // Row 3 keeps a separate phase for slots 1 and 2, so slot 0 must not come here. In the other
  // rows each slot runs 150 ms ahead of the one before, which is 18 degrees.
  const DWORD t = row == 3 ? rowWords[3][slot - 1] : rowWords[row][0] + 150u * (DWORD)slot;
  const float height = row == 3 ? position.y + g_AilmentMarkOffsets[3][slot].y : 0.0f;
  // A t of 750 is a quarter turn and puts the sprite 0.75 from the centre along z.
  const float angle = (float)t / (float)kOrbitMs * 2.0f * kPi;
  s->SetPos(position.x + std::cos(angle) * kOrbitRadius, height, position.z + std::sin(angle) * kOrbitRadius);
}

// Creates the row's sprites hidden and stopped, then starts them by mode: 1 shows slot 0 and
// leaves the others to OnAppear, 2 shows all at staggered points of the animation, 3 shows all and
// puts some on the circle.
void IAilmentGadget::MakeRow(int r, int circling, int madeCircling) {
  const AilmentRow& row = g_AilmentRows[r];
  DWORD start = 0;
  if (r <= 6) start = (DWORD)Random(row.mode == 0 || row.mode == 1 ? 1500 : 1000);
  rowWords[r][0] = rowWords[r][1] = 0;
  const DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
  for (int slot = 0; slot < 3; ++slot) {
    if (!row.labels[slot]) continue;
    ScreenGroup_FreeSprite(&sprites[r][slot]);
    ISprite* s = g_ScreenGroup.LoadSprite(row.file);
    // All slots use the same file, so the remaining ones are not tried after a failed load.
    if (!s) break;
    sprites[r][slot] = s;
    if (!s->SetAnimation(row.labels[slot], kLoopFlags, 0)) {
      ScreenGroup_FreeSprite(&sprites[r][slot]);
      continue;
    }
    s->SetPosition(Plus(position, g_AilmentMarkOffsets[r][slot]));
    s->SetEndCallback(OnAnchor, self);
    // OnAnchor, OnAppear and OnOrbit learn from this word which mark they were called for.
    s->user = (DWORD_PTR)((DWORD)r | (DWORD)slot << 16);
    s->SetVisible(FALSE);
    s->SetAnimating(FALSE);
    if (row.mode == 2) {
      s->SetVisible(TRUE);
      s->SetAnimating(TRUE);
      // Out of phase: the slot starts its timing into the animation.
      for (DWORD left = row.timings[slot] + start; left > 0;) {
        // The animation advances in steps of at most 10 ms: 645 ms takes 64 steps of 10 and one of
        // 5.
        const DWORD step = left < 10 ? left : 10;
        s->Animate(step);
        left -= step;
      }
    } else if (row.mode == 3) {
      s->SetVisible(TRUE);
      s->SetAnimating(TRUE);
      if (r == 3 && slot > 0) {
        // Slots 1 and 2 circle half a turn apart, at 0 and 1500 ms; slot 0 stays at its fixed
        // offset.
        rowWords[3][slot - 1] = slot == 2 ? kOrbitMs / 2 : 0;
        s->SetUpdateCallback(OnOrbit, self);
        Orbit(s, r, slot);
      } else if (IsCirclingRow(r)) {
        s->SetUpdateCallback(OnOrbit, self);
      }
    }
  }
  // Slot 0 alone carries the row's clock, so without it the later slots would not appear.
  if (row.mode == 1 && sprites[r][0]) {
    sprites[r][0]->SetUpdateCallback(OnAppear, self);
    sprites[r][0]->SetVisible(TRUE);
    sprites[r][0]->SetAnimating(TRUE);
    // The next slot to appear; slot 0 is already showing.
    rowWords[r][1] = 1;
  } else if (row.mode == 3 && IsCirclingRow(r) && circling > 0) {
    // Spreads the rows evenly over the turn: three circling rows start at 0, 1000 and 2000 ms.
    rowWords[r][0] = (DWORD)(kOrbitMs / (DWORD)circling * (DWORD)madeCircling);
    // The leading slot 2 is the most solid and the trailing slot 0 the faintest.
    static const int kAlpha[3] = {64, 128, 192};
    for (int slot = 0; slot < 3; ++slot)
      if (ISprite* s = sprites[r][slot]) {
        s->SetAlpha(kAlpha[slot]);
        Orbit(s, r, slot);
      }
  }
}

void IAilmentGadget::SetStatus(uint16_t bits) {
  int circling = 0;
  // Counted before any row is built, since each row's starting phase depends on the total.
  for (int r = 7; r <= 10; ++r) circling += (bits & g_AilmentRows[r].bit) != 0;
  int made = 0;
  for (int r = 0; r < kAilmentRows; ++r) {
    const AilmentRow& row = g_AilmentRows[r];
    if (!(bits & row.bit) || row.mode == 0) {
      for (ISprite*& s : sprites[r]) ScreenGroup_FreeSprite(&s);
      continue;
    }
    ISprite* first = sprites[r][0];
    // A row already showing is left alone so that its animation does not restart. Mode 3 rows are
    // built again when the number of circling rows changes, because their spacing changes with it.
    if (first && first->IsVisible() && !(row.mode == 3 && circling != circlingCount)) continue;
    MakeRow(r, circling, made);
    if (IsCirclingRow(r)) ++made;
  }
  if (made > 0) circlingCount = circling;
  status = bits;
}

BOOL IAilmentGadget::OnAnchor(ISprite* s, DWORD, DWORD_PTR gadget) {
  auto* g = reinterpret_cast<IAilmentGadget*>(gadget);
  int row = 0, slot = 0;
  if (g && Where(s, &row, &slot)) s->SetPosition(Plus(g->position, g_AilmentMarkOffsets[row][slot]));
  return TRUE;
}

BOOL IAilmentGadget::OnAppear(ISprite* s, DWORD ms, DWORD_PTR gadget) {
  auto* g = reinterpret_cast<IAilmentGadget*>(gadget);
  int row = 0, slot = 0;
  if (!g || !Where(s, &row, &slot)) return TRUE;
  const AilmentRow& r = g_AilmentRows[row];
  DWORD* w = g->rowWords[row];
  w[0] += ms;
  // A loop, because one long frame can pass several times at once: in the row with times 0, 1600
  // and 3200, a jump to 3300 shows slots 1 and 2 together.
  while (w[1] < 3 && r.labels[w[1]] && w[0] >= r.timings[w[1]]) {
    if (ISprite* next = g->sprites[row][w[1]]) {
      next->SetPosition(Plus(g->position, g_AilmentMarkOffsets[row][w[1]]));
      next->SetAnimating(TRUE);
      next->SetVisible(TRUE);
    }
    ++w[1];
  }
  // Once the last labelled slot has had its turn the clock removes itself. A row with two labels
  // stops at 2.
  if (w[1] >= 3 || !r.labels[w[1]]) s->SetUpdateCallback(nullptr, 0);
  return TRUE;
}

BOOL IAilmentGadget::OnOrbit(ISprite* s, DWORD ms, DWORD_PTR gadget) {
  auto* g = reinterpret_cast<IAilmentGadget*>(gadget);
  int row = 0, slot = 0;
  if (!g || !Where(s, &row, &slot)) return TRUE;
  if (row == 3 && slot > 0) {
    DWORD& phase = g->rowWords[3][slot - 1];
    phase = (phase + ms) % kOrbitMs;
  } else if (IsCirclingRow(row)) {
    DWORD& phase = g->rowWords[row][0];
    // The row's sprites share this word and each call adds half its time, so three sprites with 20
    // ms each move it on by 30. The minimum of 1 keeps it moving when ms is 0 or 1.
    phase = (phase + (ms / 2 > 1 ? ms / 2 : 1)) % kOrbitMs;
  } else {
    return TRUE;
  }
  g->Orbit(s, row, slot);
  return TRUE;
}

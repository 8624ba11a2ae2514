// The star field: stars born round the field's centre fly along its axis, turned by the drift
// of the moment, and shrink and fade with their distance; one quad list or additive blits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "battle/screen/backdrop.h"
#include "battle/screen/battle_link.h"
#include "battle/screen/image_cache.h"
#include "battle/screen/quad_list.h"
#include "battle/battle.h"
#include "battle/stage.h"
#include "core/files.h"
#include "core/random.h"
#include "core/util.h"
#include "media/d3d_state.h"
#include "media/surface.h"

namespace {

// Keeps a fixed array of stars whose slots are reused. Create fills three quarters of them at
// mixed ages; Update moves the living ones, retires those past their lifetime and starts dead
// slots again through InitStar. DrawScene then derives size and brightness from distance, projects
// each star, and either fills one quad list or blits onto the battle's frame. The slowly changing
// drift is copied into a star at its rebirth, so it sets the direction of new stars and does not
// bend those already flying. Create must succeed before Update or DrawScene has any effect.
constexpr DWORD kWriteLock = DDLOCK_WAIT | DDLOCK_WRITEONLY;
constexpr int kStars2D = 500, kStars3D = 300;
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr DWORD kDriftRestMs = 3000, kDriftChanceMs = 4000;

// Picture numbers weighted 5, 9, 11, 6 and 1 of 32.
constexpr int kPictureTable[32] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                   2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4};

// The drift targets (x, y).
constexpr float kDriftTargets[9][2] = {{0.0f, 0.0f},         {0.004f, 0.0f},      {0.0028f, 0.0014f},
                                       {0.0f, 0.002f},       {0.0028f, -0.0014f}, {-0.004f, 0.0f},
                                       {-0.0028f, -0.0014f}, {0.0f, -0.002f},     {-0.0028f, 0.0014f}};

bool SameTurn(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A point turned about x, then y, then z.
void TurnMatrix(D3DMATRIX* out, const Vec3& turn) {
  D3DMATRIX rx, ry, rz, t;
  Mat_RotationX(&rx, turn.x);
  Mat_RotationY(&ry, turn.y);
  Mat_RotationZ(&rz, turn.z);
  D3D_MatrixMultiply(&t, &ry, &rx);
  D3D_MatrixMultiply(out, &rz, &t);
}

}  // namespace

IStarBackdrop::IStarBackdrop() {
  Vec3_SetAll(&eye, 0.0f);
  Vec3_SetAll(&rotation, 0.0f);
  Vec3_SetAll(&drift, 0.0f);
  Vec3_SetAll(&driftFrom, 0.0f);
  Vec3_SetAll(&driftBy, 0.0f);
  Mat_Identity(&eyeMatrix);
  Mat_Identity(&rotationMatrix);
}

BOOL IStarBackdrop::Free() {
  delete[] stars;
  stars = nullptr;
  SafeDestroy(&quads);
  SafeDestroy(&image);
  driftTimer = driftDuration = 0;
  spawnMs = 0.0f;
  Vec3_SetAll(&eye, 0.0f);
  Vec3_SetAll(&rotation, 0.0f);
  Vec3_SetAll(&drift, 0.0f);
  Vec3_SetAll(&driftFrom, 0.0f);
  Vec3_SetAll(&driftBy, 0.0f);
  // With a count of 0, the loops over the stars cannot touch the deleted array.
  starCount = 0;
  return IBackdrop::Free();
}

void IStarBackdrop::InitStar(StarRecord* s) {
  // The angle is measured from the y axis. Half the stars use the full circle and the other half
  // just the upper side, so about three quarters are born above the centre.
  const float a = (Random(2) ? (float)Random(360) : (float)(Random(180) - 90)) * kDegrees;
  const float t = (float)(Random(200) + 300);
  s->radius = (float)Random(1500) / 100.0f + 1.0f;
  s->alive = 1;
  s->position = Vec3(std::sin(a) * s->radius, std::cos(a) * s->radius, (float)Random(1000) / 200.0f - 10.0f);
  // Counted in units of travel, not in time. Update adds 0.1 per ms, so 90 to 99.99 units last
  // roughly 0.9 to 1 second.
  s->lifetime = (float)Random(1000) / 100.0f + 90.0f;
  // The distance at which the star has faded fully. With a lifetime of 95, z = -8, a radius of 10
  // and t = 400, it is the hypotenuse of 87 and 40, about 95.8.
  s->endDistance = std::hypot(s->lifetime + s->position.z, t * s->radius / 100.0f);
  s->age = 0.0f;
}

BOOL IStarBackdrop::Create(Vec3 at, Vec3 angles) {
  // Free rather than the root's close: a closed object would not free its stars again.
  Free();
  threeD = BattleScreen_RealTime();
  starCount = threeD ? kStars3D : kStars2D;
  image = g_ImageCache.Load(threeD ? IMAGE_TEXTURE : IMAGE_SURFACE, ResolvePath(13, "stars3.bmp"), 0);
  stars = new (std::nothrow) StarRecord[(size_t)starCount];
  IDDSurface* picture = image ? image->GetSurface() : nullptr;
  if (!stars || !picture) {
    Free();
    return FALSE;
  }
  picture->SetColorKeyRGB(0);
  memset(stars, 0, sizeof(StarRecord) * (size_t)starCount);
  // 225 of 300 stars or 375 of 500. The rest stay dead until Update starts them.
  const int aliveAtStart = (int)((float)starCount * 0.75f);
  for (int i = 0; i < starCount; ++i) {
    StarRecord* s = &stars[i];
    // Chosen for dead slots too and kept through every rebirth, because the texture coordinates
    // are written once, below.
    s->picture = kPictureTable[Random(32)];
    if (i >= aliveAtStart) continue;
    InitStar(s);
    // Spread over their lives, so the field starts full and mixed.
    s->age = (float)Random(1000) * s->lifetime / 1000.0f;
    // A star without a turn moves one unit along z per unit of age, so its depth has to include
    // the age just given.
    s->position.z = (float)Random(1000) / 200.0f - 10.0f + s->age;
  }
  // In 3D the cells are 21 pixels square, three to a row, so picture 4 is at (21, 21) to (42, 42).
  // In 2D they are 12 pixels square in one row starting at y = 48.
  for (int i = 0; i < 5; ++i)
    cells[i] = threeD ? RECT{i % 3 * 21, i / 3 * 21, i % 3 * 21 + 21, i / 3 * 21 + 21} : RECT{12 * i, 48, 12 * i + 12, 60};
  if (threeD) {
    quads = new (std::nothrow) IQuadList2D();
    auto* v = quads && quads->Create((DWORD)starCount) ? static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr))
                                                       : nullptr;
    if (!v) {
      Free();
      return FALSE;
    }
    for (int i = 0; i < starCount; ++i) {
      const RECT& c = cells[stars[i].picture];
      quads->SetUVPixels(v + 4 * i, picture, (float)c.left, (float)c.top, (float)c.right, (float)c.bottom);
    }
    quads->Unlock();
    for (int i = 0; i < starCount; ++i)
      if (!stars[i].alive) quads->SetShown(i, FALSE);
  }
  SetEye(&at);
  SetRotation(&angles);
  ready = 1;
  return TRUE;
}

void IStarBackdrop::SetEye(const Vec3* at) {
  eye = *at;
  Mat_TranslationV(&eyeMatrix, at);
}

void IStarBackdrop::SetRotation(const Vec3* angles) {
  rotation = *angles;
  D3DMATRIX rx, ry, rz, t;
  Mat_RotationX(&rx, angles->x);
  Mat_RotationY(&ry, angles->y);
  Mat_RotationZ(&rz, angles->z);
  // The factors stand in a different order from those in TurnMatrix, so the two cannot be
  // exchanged when more than one angle is set.
  D3D_MatrixMultiply(&t, &rx, &rz);
  D3D_MatrixMultiply(&rotationMatrix, &ry, &t);
}

void IStarBackdrop::Update(DWORD dt) {
  if (!ready || dt == 0) return;
  // Drift: between 3 and 4 s of rest, then a turn towards a random target over whole seconds.
  if (driftDuration != 0) {
    if (driftTimer < driftDuration) {
      const float f = (float)driftTimer / (float)driftDuration;
      drift.x = driftFrom.x + driftBy.x * f;
      drift.y = driftFrom.y + driftBy.y * f;
    } else {
      driftDuration = 0;
      // Sets the exact end value, since the last fraction computed above is below 1.
      drift = driftFrom + driftBy;
      driftTimer = 0;
    }
  } else if (driftTimer > kDriftRestMs) {
    // Signed: past 4 s every frame starts a drift.
    const int64_t span = std::max((int64_t)kDriftChanceMs - (int64_t)driftTimer, (int64_t)dt) / (int64_t)dt;
    // The span is roughly the number of frames left until 4 s. At 3200 ms with 16 ms frames it is
    // 50, a chance of 5 in 50; once it falls to 5 or less the drift is certain to start.
    if (Random((int)std::min<int64_t>(span, 32767)) < 5) {
      driftFrom = drift;
      float length = 0.0f;
      // Draws again when the target is the present drift. The number of tries is limited so that
      // the loop must end.
      for (int tries = 0; tries < 32; ++tries) {
        const float* target = kDriftTargets[Random(9)];
        driftBy = Vec3(target[0] - driftFrom.x, target[1] - driftFrom.y, 0.0f);
        length = std::hypot(driftBy.x, driftBy.y);
        if (length >= 0.00001f) break;
      }
      driftTimer = 0;
      // Going from 0.004 to -0.004 is a length of 0.008, which takes 4 seconds. A length under
      // 0.002 gives 0, and the drift then stays as it was.
      driftDuration = (DWORD)(int)(length * 500.0f) * 1000u;
    }
  }
  driftTimer += dt;

  const float step = 0.1f * (float)dt;
  int alive = 0;
  bool haveTurn = false;
  Vec3 lastTurn(0.0f, 0.0f, 0.0f);
  Vec3 move(0.0f, 0.0f, step);
  for (int i = 0; i < starCount; ++i) {
    StarRecord* s = &stars[i];
    if (!s->alive) continue;
    if (s->age < s->lifetime) {
      s->age += step;
      // Stars born in the same frame share a turn and often follow each other in the array, so the
      // matrix is rebuilt just when the turn changes.
      if (!haveTurn || !SameTurn(s->turn, lastTurn)) {
        D3DMATRIX m;
        TurnMatrix(&m, s->turn);
        const Vec3 ahead(0.0f, 0.0f, step);
        D3D_TransformCoord(&move, &ahead, &m);
        lastTurn = s->turn;
        haveTurn = true;
      }
      s->position += move;
      ++alive;
    } else {
      s->alive = 0;
      if (quads) quads->SetShown(i, FALSE);
    }
  }

  spawnMs += (float)dt;
  const int dead = starCount - alive;
  // About dead * ms / 100 stars are born: 100 dead and 16 ms give 16. If the result rounds down to
  // 0, spawnMs is kept, so 3 dead stars get their first birth once 34 ms have gathered.
  const int k = std::min(dead, (int)((float)dead * spawnMs / 100.0f));
  if (k <= 0) return;
  spawnMs = 0.0f;
  int reborn = 0;
  for (int i = 0; i < starCount && reborn < k; ++i) {
    StarRecord* s = &stars[i];
    if (s->alive) continue;
    InitStar(s);
    // Fixed for the star's whole life. A drift of 0.004 becomes a turn of 0.08 radians.
    s->turn = drift * 20.0f;
    s->hidePending = 0;
    if (quads) quads->SetShown(i, TRUE);
    ++reborn;
  }
}

void IStarBackdrop::DrawScene() {
  if (!ready) return;
  D3DMATRIX facing = CamFacingMatrix(nullptr, nullptr), t, m;
  D3D_MatrixMultiply(&t, &facing, &rotationMatrix);
  D3D_MatrixMultiply(&m, &eyeMatrix, &t);
  for (int i = 0; i < starCount; ++i) {
    StarRecord* s = &stars[i];
    if (!s->alive) continue;
    const float q = std::hypot(std::fabs(s->position.z), s->radius) / s->endDistance;
    // The size falls from 12 to 4 pixels and the brightness from 255 to 0 as q goes from 0 to 1; q
    // = 0.5 gives size 8 and brightness 127.
    s->size = 12.0f - std::clamp(8.0f * q, 0.0f, 8.0f);
    const int c = (int)(255.0f - std::clamp(255.0f * q, 0.0f, 255.0f));
    if (c <= 0) {
      s->alive = 0;
      // The quad is hidden further down, in the loop that fills the quad list.
      s->hidePending = 1;
      continue;
    }
    s->colour = 0xF0000000u | (DWORD)c * 0x010101u;
    Vec3 world;
    D3D_TransformCoord(&world, &s->position, &m);
    float w = 0.0f;
    D3D_WorldToScreen(&s->screen, &world, &w);
    // Behind the eye (or not a number) the star is not drawn this frame.
    if (!(w > 0.0f) || !std::isfinite(s->screen.x) || !std::isfinite(s->screen.y) ||
        std::fabs(s->screen.x) > 1.0e6f || std::fabs(s->screen.y) > 1.0e6f)
      s->size = 0.0f;
  }

  IDDSurface* picture = image ? image->GetSurface() : nullptr;
  if (quads) {
    auto* v = static_cast<D3DTLVERTEX*>(quads->Lock(kWriteLock, nullptr));
    if (!v) return;
    for (int i = 0; i < starCount; ++i) {
      StarRecord* s = &stars[i];
      if (s->alive) {
        D3DTLVERTEX* q = v + 4 * i;
        // A living star that must not be seen keeps its quad shown, so the quad is shrunk to
        // nothing outside the screen.
        const float x = s->size > 0.0f ? s->screen.x : -16.0f, y = s->size > 0.0f ? s->screen.y : -16.0f;
        quads->SetRect(q, x, y, x + s->size, y + s->size, s->screen.z);
        for (int k = 0; k < 4; ++k) q[k].color = s->colour;
      } else if (s->hidePending) {
        quads->SetShown(i, FALSE);
        s->hidePending = 0;
      }
    }
    quads->Unlock();
    SetBlendPreset(BACKDROP_ADDITIVE);
    D3D_SetTexture(0, picture);
    quads->Draw(0.0f);
    return;
  }
  IDDSurface* target = g_BattleObject ? g_BattleObject->frameSurface : nullptr;
  if (!target || !picture) return;
  for (int i = 0; i < starCount; ++i) {
    const StarRecord* s = &stars[i];
    if (!s->alive || s->size <= 0.0f) continue;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // The three colour bytes are equal, so the lowest one is the brightness, used here as the
    // strength of the additive blit.
    fx.dwAlphaSrcConst = s->colour & 0xFF;
    RECT r = cells[s->picture];
    target->BltAdd((int32_t)s->screen.x, (int32_t)s->screen.y, picture, &r, &fx);
  }
}

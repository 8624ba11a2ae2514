// Radiant blast (effect id 13): after a long chant every target is struck at once by flash
// rings, blue, white and silver sparks and a shake, and a picture glows above the targets for a
// second, on both drawing paths.
#include <algorithm>

#include "core/files.h"
#include "core/random.h"
#include "effects/techniques/techniques.h"
#include "effects/toolkit/fx.h"
#include "media/surface.h"

namespace {

// The three sprites are loaded in Tech13_Start and merely held until Release. The overlay is
// loaded in step 0 and only when there are targets, so DrawOverlay has to test it before use.
struct Tech13Record : EffectScript {
  IDDSurface* overlay;
  ISprite* lightB;
  ISprite* lightW;
  ISprite* lightS;
};

const Vec3 kLift(0, 0.4f, 0);

void Blast(Tech13Record* r) {
  Tech_PlaySound("se021");
  Tech_PlaySound("se024");
  Tech_PlaySound("se060");
  for (DWORD i = 0; i < r->nTargets; ++i) {
    Fx_PlayTargetLabel("DAMAGE", r->targets, (int)i);
    Tech_Impact();
  }
  const Vec3 c = Tech_UnitPosition(Tech_Caster(r)) + kLift;
  // Rings belong to the Direct3D path only. Both ends carry kLift, so d is the plain difference
  // from caster to target. It is not normalised, and it is zero for a target that is the caster
  // itself.
  if (Fx_Is3D())
    for (DWORD i = 0; i < r->nTargets; ++i) {
      const Vec3 p = Tech_UnitPosition(r->targets[i]) + kLift, d = p - c;
      Fx_SpawnFlashRing(p.x, p.y, p.z, d.x, d.y, d.z, 1.0f, 6);
      Fx_SpawnFlashRing(p.x, p.y, p.z, d.x, d.y, d.z, 1.0f, 7);
    }
  static const int kColours[3] = {2, 6, 7};
  for (DWORD i = 0; i < r->nTargets; ++i) {
    const Vec3 p = Tech_UnitPosition(r->targets[i]) + kLift;
    for (int k = 0; k < 48; ++k) {
      Vec3 v;
      Fx_RandomDirection(&v);
      // Stretches the direction by 6 to 12 for a random factor between 0 and 1; 0.5 gives 9. With
      // 48 sparks a target, four targets make 192.
      v *= Fx_Random01() * 6.0f + 6.0f;
      const int colour = kColours[Random(3)];
      Fx_SpawnLightSpark(400, &p, v.x, v.y, v.z, 0, 0, 0, colour, Random(3));
    }
  }
  FxCam_ShakeUnits(400, 0.4f, r->targets, (int)r->nTargets);
}

void Update(EffectScript* script, DWORD) {
  auto* r = static_cast<Tech13Record*>(script);
  ISprite* caster = Tech_Caster(r);
  switch (r->step) {
    case 0:
      Tech_PlaySound("d31");
      Fx_PlayAria(caster, 7);
      Fx_SpawnFlashAtUnit(caster, 0, 0.0f, 6);
      Tech_CameraTo(1000, Tech_UnitPosition(caster), 0);
      FxScene_FadeColor(1000, 0.35f, 0.35f, 0.35f);
      // Without targets there is no centre to draw above, so nothing is loaded. A failed load is
      // no error either: the effect runs on without its picture.
      if (r->nTargets > 0 &&
          SUCCEEDED(DD_LoadBitmap(ResolvePath(PATH_TEXTURE, "__cease.bmp"), DDSCAPS_SYSTEMMEMORY, &r->overlay)) &&
          r->overlay)
        r->overlay->SetColorKey(0);
      Fx_NextStep(r);
      break;
    case 1:
      if (Fx_StepWait(r, 2300)) {
        Fx_PlayCast(caster, 7);
        const Vec3 c = Tech_UnitPosition(caster) + kLift;
        Fx_SpawnFlashRing(c.x, c.y, c.z, 0, 1, 0, 0.5f, 6);
        Fx_SpawnFlashRing(c.x, c.y, c.z, 0, 1, 0, 0.5f, 7);
        Vec3 centre;  // with no targets: the battle's default target
        Fx_GetGroupCenter(&centre, nullptr, r->targets, (int)r->nTargets);
        // The 200 ms flight equals the wait of step 2, so the blast goes off as the camera
        // arrives.
        Tech_CameraTo(200, centre + Vec3(0, 1.0f, 0), 0);
      }
      break;
    case 2:
      if (Fx_StepWait(r, 200)) Blast(r);
      break;
    case 3:
      if (Fx_StepWait(r, 1000)) Tech_BackToBattle(300);
      break;
  }
}

// The glowing picture over the targets' centre, fading over the step's last 200 ms.
void DrawOverlay(const Tech13Record* r) {
  if (r->step != 3 || !r->overlay) return;
  Vec3 c, screen;
  Fx_GetGroupCenter(&c, nullptr, r->targets, (int)r->nTargets);
  c += Vec3(0, 1.5f, 0);
  D3DMATRIX identity;
  Mat_Identity(&identity);
  if (!Fx_ProjectToScreen(&screen, &c, &identity, nullptr)) return;  // behind the eye
  // Full strength up to 800 ms, then a linear fall: 900 ms gives 127 and 1000 ms gives 0. The time
  // is capped at 1000 because a late frame would otherwise turn the factor negative before the
  // cast to DWORD.
  const DWORD strength =
      r->stepMs < 800 ? 255 : (DWORD)((1.0f - (float)(std::min<DWORD>(r->stepMs, 1000) - 800) / 200.0f) * 255.0f);
  IDDSurface* back = DD_GetBackBuffer();
  if (!back) return;
  DDBLTFX fx = {};
  fx.dwSize = sizeof fx;
  fx.dwAlphaSrcConst = strength;
  // Centres the picture on the projected point. The halves are made signed so that a picture
  // reaching past the left or top edge gets a negative corner: x 20 with a width of 128 gives -44.
  back->BltAdd((int32_t)screen.x - (int32_t)(r->overlay->width / 2), (int32_t)screen.y - (int32_t)(r->overlay->height / 2),
               r->overlay, nullptr, &fx);
}

void Release(EffectScript* script) {
  auto* r = static_cast<Tech13Record*>(script);
  Tech_Release(&r->overlay);
  Tech_Release(&r->lightB);
  Tech_Release(&r->lightW);
  Tech_Release(&r->lightS);
}

void DrawScore(EffectScript* r) { DrawOverlay(static_cast<Tech13Record*>(r)); }

// The 4 stands for steps 0 to 3 of Update; a step added there has to be counted here too.
const TechScore kScore = {4, 300, Update, Release, DrawScore, nullptr};

}  // namespace

int Tech13_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* Tech13_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                       int casterPair) {
  TaskSlot* task;
  // The size must be that of the whole derived record, since Update, DrawScore and Release cast
  // the script back to Tech13Record.
  auto* r = static_cast<Tech13Record*>(
      Tech_Begin(&task, sizeof(Tech13Record), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  r->lightB = Tech_LoadHidden("light_b.spk");
  r->lightW = Tech_LoadHidden("light_w.spk");
  r->lightS = Tech_LoadHidden("light_s.spk");
  return Tech_Finish(task, r, Tech13_Frame);
}

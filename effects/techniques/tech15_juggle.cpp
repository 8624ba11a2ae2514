// Juggle (effect id 15): the caster reappears beside its main target, strikes it ten times,
// carries it twice round a vertical loop in front of itself and sets it burning, then fades back
// while the target is put back where it stood.
#include "core/task.h"
#include "effects/techniques/rush.h"
#include "effects/techniques/scores.h"
#include "media/sprite.h"

JuggleKey g_JugglePath[JUGGLE_KEYS] = {
    {2800, Vec3(0, 0, 0)},     {2850, Vec3(-0.3f, 0.3f, 0)}, {2900, Vec3(-0.7f, 1.0f, 0)}, {2950, Vec3(-0.3f, 1.7f, 0)},
    {3000, Vec3(0, 2.0f, 0)},  {3050, Vec3(0.3f, 1.7f, 0)},  {3100, Vec3(0.7f, 1.0f, 0)},  {3150, Vec3(0.3f, 0.3f, 0)},
    {3200, Vec3(0, 0, 0)},     {3700, Vec3(0, 0, 0)},        {3750, Vec3(-0.3f, 0.3f, 0)}, {3800, Vec3(-0.7f, 1.0f, 0)},
    {3850, Vec3(-0.3f, 1.7f, 0)}, {3900, Vec3(0, 2.0f, 0)},  {3950, Vec3(0.3f, 1.7f, 0)},  {4000, Vec3(0.7f, 1.0f, 0)},
    {4050, Vec3(0.3f, 0.3f, 0)}, {4100, Vec3(0, 0, 0)},      {9900, Vec3(0, 0, 0)},
};

const JuggleStrike g_JuggleStrikes[JUGGLE_STRIKES] = {
    {950, 2, 5},  {1450, 1, 3}, {1550, 0, 0}, {1650, 1, 1}, {1750, 0, 4},
    {1850, 1, 5}, {1950, 0, 2}, {2050, 1, 2}, {2150, 0, 0}, {2500, 2, 7},
};

namespace {
const char* const kPreload[10] = {"light_r.spk", "light_g.spk", "light_b.spk", "light_y.spk", "light_p.spk",
                                  "light_o.spk", "light_w.spk", "light_s.spk", "light_f.spk", "smoke_s.spk"};

void Place(ISprite* unit, const Vec3& p) {
  if (unit) unit->SetPosition(p);
}

// Marks of the period that the last ms passed inside a window opening at `from`; the mark at the
// opening itself belongs to what came before.
DWORD TicksInside(DWORD period, DWORD from, DWORD stepMs, DWORD ms) {
  DWORD before = stepMs >= ms ? stepMs - ms : 0;
  if (before < from) before = from;
  return stepMs / period - before / period;
}

void Voices(JuggleRecord* r) {
  static const struct {
    DWORD after;
    const char* name;
  } kVoices[4] = {{600, "se082"}, {3000, "b33d"}, {5100, "b33e"}, {6500, "b33f"}};
  if (r->voiceStage < 4 && r->stepMs > kVoices[r->voiceStage].after) Tech_PlaySound(kVoices[r->voiceStage++].name);
}

void Strike(JuggleRecord* r) {
  int i = 0;
  while (i < JUGGLE_STRIKES && r->fired[i]) ++i;
  if (i >= JUGGLE_STRIKES || r->stepMs <= g_JuggleStrikes[i].ms) return;
  const JuggleStrike& s = g_JuggleStrikes[i];
  r->fired[i] = 1;
  const Vec3 front = r->base + Vec3(0, 0.4f, 0.5f), back = r->base + Vec3(0, 0.4f, -0.5f);
  if (s.side != 1) Tech11_Sparks(front.x, front.y, front.z, 0, 0, 1, (int)s.colour);
  if (s.side != 0) Tech11_Sparks(back.x, back.y, back.z, 0, 0, 1, (int)s.colour);
  if (!r->firstStrike) {
    r->firstStrike = 1;
    Tech_PlaySound("b33b");
    Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
  }
  if (i == 5) Tech_PlaySound("b33c");
  if (i == 8) {
    FxCam_Shake(1000, 0.6f);
    r->bigJolt = 1;
  } else if (i < 8) {
    FxCam_Shake(400, 0.4f);
  }
  Tech_Impact();
}

// The loop's offset at the step time: between the keyframes around it, lifted and brought a
// unit toward the camera so that the target passes in front of the caster.
void Loop(JuggleRecord* r) {
  if (r->stepMs <= g_JugglePath[0].ms) return;
  int k = 1;
  while (k < JUGGLE_KEYS && g_JugglePath[k].ms <= r->stepMs) ++k;
  if (k >= JUGGLE_KEYS) {
    r->offset = g_JugglePath[JUGGLE_KEYS - 1].offset;
  } else {
    const JuggleKey &a = g_JugglePath[k - 1], &b = g_JugglePath[k];
    const float t = (float)(r->stepMs - a.ms) / (float)(b.ms - a.ms);
    r->offset = a.offset + (b.offset - a.offset) * t;
  }
  r->offset.y += 0.35f;
  Vec3 eye, look;
  FxCam_GetEye(&eye);
  FxCam_GetTarget(&look);
  r->offset = r->offset + Vec3_Normalize(eye - look);
}

void Burn(JuggleRecord* r, DWORD ms) {
  if (r->stepMs <= 5100 || r->stepMs >= 5700) return;
  if (r->stepMs > 5400 && !r->burned) {
    ISprite* t = Tech_Target(r);
    if (t && !t->SetAnimation("BAKE", FX_FLAGS_ONCE, 0)) Fx_PlayTargetLabel("DAMAGE", r->targets, (int)r->targetIndex);
    r->burned = 1;
  }
  Fx_SpawnSmokePuffs(800, r->base + r->offset, 5, r->stepMs, ms, 1);
  for (DWORD n = TicksInside(100, 5100, r->stepMs, ms); n > 0; --n) Tech_Impact();
}

void Update(EffectScript* script, DWORD ms) {
  auto* r = static_cast<JuggleRecord*>(script);
  ISprite* a = Tech_Caster(r);
  switch (r->step) {
    case 0:
    case 1:
    case 2:
    case 3:
      // The offset is zero from the start: the loop has not begun.
      TechRush_Opening(r, {"b33", 2.5f, "b33a"}, &r->home, &r->origin, &r->base);
      break;
    case 4:
      Voices(r);
      Strike(r);
      Loop(r);
      Place(Tech_Target(r), r->base + r->offset);
      if (r->stepMs > 2800 && r->stepMs < 4000)
        for (DWORD n = TicksInside(300, 2800, r->stepMs, ms); n > 0; --n) Tech_Impact();
      Burn(r, ms);
      if (Fx_StepWait(r, 7000)) TechRush_FadeOut(a);
      break;
    case 5:
      if (!Fx_StepWait(r, 300)) break;
      Place(a, r->home);
      Fx_PlayLabel(a, "FADEIN", 0);
      Tech_BackToBattle(300);
      break;
  }
}

void Release(EffectScript* script) {
  for (ISprite*& s : static_cast<JuggleRecord*>(script)->preload) Tech_Release(&s);
}

void Restore(EffectScript* script) {
  auto* r = static_cast<JuggleRecord*>(script);
  Place(Tech_Target(r), r->origin);
  if (ISprite* a = Tech_Caster(r)) a->SetEndCallback(nullptr, 0);
  Tech_RestoreSix(r);
}

const TechScore kScore = {6, 300, Update, Release, nullptr, Restore};
}  // namespace

int TechJuggle_Frame(TaskSlot* task, UINT message, DWORD ms) { return Tech_RunScore(task, message, ms, kScore); }

TaskSlot* TechJuggle_Start(ISprite** targets, int nTargets, int targetIndex, ISprite** casters, int nCasters,
                           int casterPair) {
  TaskSlot* task = nullptr;
  auto* r = static_cast<JuggleRecord*>(
      Tech_Begin(&task, sizeof(JuggleRecord), targets, nTargets, targetIndex, casters, nCasters, casterPair));
  if (!r) return nullptr;
  for (int i = 0; i < 10; ++i) r->preload[i] = Tech_LoadHidden(kPreload[i]);
  return Tech_Finish(task, r, TechJuggle_Frame);
}

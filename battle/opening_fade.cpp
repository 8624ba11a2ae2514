// The openings' set-up steps (star field, stage camera, sky) and the fade-in opening of mode 7,
// timed by the battle's frame times.
#include <cstdlib>
#include <new>

#include "battle/battle_modes.h"
#include "battle/opening.h"
#include "battle/screen/backdrop.h"
#include "battle/screen/stage_gadgets.h"
#include "battle/stage.h"
#include "core/object.h"

namespace {

// Readies the scene for the openings and runs the shortest of them. The prepare steps set the
// camera and the starting colour and may swap the battle's backdrop. Entering the fade saves the
// view and starts the units' own fades; each frame adds its time and, in 3D, raises the colour. At
// the end, freeing the mode data runs the exit, which hands back to the set-up.
constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;

// The battle owns its backdrop, so the old one is destroyed first; null leaves the battle without
// one.
void ReplaceBackdrop(BattleObject* b, IBackdrop* next) {
  if (b->backdrop) b->backdrop->Destroy();
  b->backdrop = next;
}

float StartColour() { return g_BattleObject->realTime3D ? 0.0f : 1.0f; }

}  // namespace

BOOL PrepareStarOpening() {
  BattleObject* b = g_BattleObject;
  OpeningSetCamera(nullptr);
  if (const MapInfoRecord* s = OpeningStage()) {
    IStarBackdrop* stars = new (std::nothrow) IStarBackdrop;
    // If creation fails, the old backdrop is still removed and none takes its place.
    if (stars && !stars->Create(Vec3(s->lookAt.x, s->lookAt.y + 2.0f, s->lookAt.z),
                                Vec3(-2.0f * kDegrees, 0.0f, 0.0f))) {
      stars->Destroy();
      stars = nullptr;
    }
    // Hidden until the set-up and then the fade-in show it.
    if (stars) stars->SetShown(0);
    ReplaceBackdrop(b, stars);
  }
  SetOpeningColour(StartColour());
  return TRUE;
}

BOOL PrepareFlyOpening() {
  OpeningSetCamera(nullptr);
  CamAimAt(1, 0.0f, 0.0f, 0.0f, 220);
  SetOpeningColour(StartColour());
  return TRUE;
}

BOOL PrepareSkyOpening() {
  BattleObject* b = g_BattleObject;
  OpeningSetCamera(nullptr);
  if (const MapInfoRecord* s = OpeningStage()) {
    ISkyBackdrop* sky = new (std::nothrow) ISkyBackdrop;
    if (sky && !sky->Create(b->realTime3D, Vec3(s->lookAt.x, s->lookAt.y, s->lookAt.z), s->yaw * kDegrees,
                            s->pitch * kDegrees, s->distance)) {
      sky->Destroy();
      sky = nullptr;
    }
    // The colour is lowered only when there is a sky: without a backdrop OpeningSkyEnter refuses,
    // and OpeningRefuse would leave the colour at 0.
    if (sky) {
      if (b->realTime3D) SetBackdropScrollX(sky, 80);
      sky->SetFollowCamera(b->realTime3D);
      b->stageComposition = 2;
      SetOpeningColour(StartColour());
    }
    ReplaceBackdrop(b, sky);
  }
  return FALSE;  // no shadows under a sky
}

BOOL OpeningFadeEnter(intptr_t, intptr_t) {
  BattleObject* b = g_BattleObject;
  auto* k = static_cast<OpeningFadeBlock*>(AllocOpeningBlock(BATTLE_MODE_OPENING_FADE, sizeof(OpeningFadeBlock)));
  if (!k) return OpeningAllocFailed(OpeningFadeExit);
  OpeningSaveView(&k->view);
  OpeningSetCamera(&k->view);
  OpeningShowUnits(500);
  // OpeningShowUnits has just turned the shadows on, so this has to follow it to hide them again.
  if (b->shadowGadget) {
    for (int i = 0; i < b->unitCount; ++i) {
      BattleUnit* u = &b->units[i];
      if (UnitIsPresent(u) && u->sprite && u->shadowEntry)
        b->shadowGadget->ShowEntry(static_cast<ShadowEntry*>(u->shadowEntry), 0, nullptr, 1.0f, 1.0f);
    }
  }
  k->duration = 500;
  if (b->backdrop) b->backdrop->SetShown(1);
  SetOpeningColour(StartColour());
  return TRUE;
}

void OpeningFadeFrame() {
  BattleObject* b = g_BattleObject;
  auto* k = static_cast<OpeningFadeBlock*>(b->modeData[BATTLE_MODE_OPENING_FADE]);
  if (!k) return;
  k->elapsed += b->frameMs;
  if (k->elapsed < k->duration) {
    if (b->realTime3D) {
      // 125 ms of 500 gives 0.25. The 2D battle started at 1.0 and needs no ramp.
      float v = (float)k->elapsed / (float)k->duration;
      SetOpeningColour(v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v);
    }
    return;
  }
  SetOpeningColour(1.0f);
  FreeBattleModeData(BATTLE_MODE_OPENING_FADE);  // runs the exit, frees the block
}

void OpeningFadeExit(void* data) {
  // The cast needs the view to be the block's first member. With null only the hand-back runs.
  OpeningRestoreView(static_cast<OpeningView*>(data), TRUE);
  OpeningFinish();
}

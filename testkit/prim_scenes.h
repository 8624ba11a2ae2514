// Scenes of the effect primitives on the effect stage, shared by the gallery's pages, the golden
// picture tests and the effect benchmark: each starts its primitives through the creators, with
// update functions that move and fade them by age.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/types.h"
#include "testkit/effect_assets.h"

struct EffectPrimitive;
struct TaskSlot;

namespace testkit {

// Page names: "trail", "billboards", "lightning", "ring", "sphere", "grid", "triangles", "prims"
// (all eight types at once).
const std::vector<std::string>& PrimPageNames();
// Starts a page on an open stage; false for an unknown name or a creator that returned null.
bool StartPrimPage(const std::string& name);
// Times (ms after the start) at which the gallery dumps a page.
std::vector<DWORD> PrimPageShots(const std::string& name);

// An update function that fades a primitive's colour by age over its lifetime (alpha from 255 to
// 0) and ends it when the age reaches the lifetime. Works for every type with a lifetime.
int PrimFadeByAge(TaskSlot* task, EffectPrimitive* record, DWORD dtMs);

// The busy frame's own files ("smoke_s.spk" with an 1,800 ms "SMOKE") added to a manifest.
void AddBusyFrameAssets(EffectAssetManifest* m);
// The benchmark's busy effect frame: 2,048 additive billboards in four 64² textures, 8 trails of
// 129 points, 4 lightning strips of 32 segments, 2 spheres of 16 × 16 and about 60 smoke puffs;
// every piece lives until the battle ends. False when a creator returned null.
bool StartBusyEffectFrame();

}  // namespace testkit

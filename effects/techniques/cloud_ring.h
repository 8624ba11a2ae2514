// The cloud layer of the sky scenes: a flat grid of "cloud.bmp" whose texture drifts and whose
// rim fades out, so that it reads as a round cloud sheet; its level scales the whole alpha.
#pragma once

#include "effects/toolkit/fx_prim.h"

// A square additive sky layer of 5 x 5 cells, white, its texture repeated `repeat` times from a
// random start, its normal turned onto the direction, keep-alive 1; the user block is the grid's.
TaskSlot* Fx_SpawnSkyLayer(Vec3 position, float size, float repeat, Vec3 direction, void* user, FxPrimFn fn,
                           const char* texture);
// A 1500 x 1500 grid of 5 x 5 cells at the position, its normal turned onto the direction, the
// texture repeated `repeat` times from a random start, additive; its user data holds the level,
// and its alpha is set at once for a factor of 1. Null when it cannot be made.
TaskSlot* Fx_SpawnCloudRing(Vec3 position, float repeat, float level, Vec3 direction);
// Sets every vertex's alpha: full inside three quarters of R = sqrt(width/2 * depth/2), falling
// linearly to 0 at R, times the level (times the grid's own level when its user data holds one).
// Nothing for a null task, one that is no grid, or when the vertex buffer does not lock.
void Fx_UpdateCloudRing(TaskSlot* task, float level);
// The cloud layer's update: the texture start drifts (u back by 0.06, v on by 0.02 per second);
// returns the keep-alive word.
int Fx_CloudRingScroll(TaskSlot* task, EffectPrimitive* grid, DWORD ms);

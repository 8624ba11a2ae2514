// The battle's unit motion and stage-picture helpers that the battle screen calls: a unit's idle
// motion, and the device-independent copy that gives a lost surface its picture back.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/sys/types.h"

struct BattleUnit;
struct IDDSurface;

// Plays the unit's idle motion for its state; 0 without a unit or a sprite.
BOOL UnitSetIdleMotion(BattleUnit* unit, DWORD flags, BOOL stop);

// A device-independent bitmap copy of the surface, or null; bits and header may be null.
HBITMAP SurfaceToDib(IDDSurface* surface, void** bits, BITMAPINFOHEADER* header);
// Copies the bitmap over the whole surface; 1 when the surface's context was available.
BOOL CopyDibToSurface(IDDSurface* surface, HBITMAP bitmap);
// The restore callback of a surface that keeps a bitmap copy (the parameter); always 1.
int32_t DibToSurface(IDDSurface* surface, uintptr_t bitmap);

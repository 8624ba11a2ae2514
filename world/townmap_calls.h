// The town map's operations that script sub-commands and the background command call.
#pragma once

#include <cstdint>

#include "platform/sys/types.h"

struct IDDSurface;

// Enters game mode 7 over the adventure's background.
void TownMap_Enter(IDDSurface* background);
void TownMap_AddSymbol(int32_t x, int32_t y, int16_t id, const char* name);
void TownMap_SetFace(int16_t n, int32_t symbolId);
void TownMap_ClearSymbols();

// Stand-ins for the town map's calls from the application shell and the script engine: nothing
// to draw or free, messages not consumed.
#include "world/world_calls.h"

void TownMap_Draw() {}
void TownMap_Free() {}
LRESULT TownMap_OnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

#include "world/townmap_calls.h"

void TownMap_Enter(IDDSurface*) {}
void TownMap_AddSymbol(int32_t, int32_t, int16_t, const char*) {}
void TownMap_SetFace(int16_t, int32_t) {}
void TownMap_ClearSymbols() {}

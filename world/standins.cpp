// Stand-ins for the town map's and field walk's calls from the application shell: nothing to
// draw or free, messages not consumed, frames presented.
#include "world/world_calls.h"

int Field_Frame(DWORD) { return 1; }
void Field_Free(int) {}
LRESULT Field_OnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }
void Field_RequestRefresh() {}

void TownMap_Draw() {}
void TownMap_Free() {}
LRESULT TownMap_OnMessage(HWND, UINT, WPARAM, LPARAM) { return 1; }

#include "world/field_calls.h"
#include "world/townmap_calls.h"

// The field cannot be entered until it is built.
BOOL Field_Load(const char*, int32_t, int32_t) { return 0; }
void Field_RequestLeave() {}
void Field_AddEvent(int32_t, int32_t, int32_t, int32_t) {}
void Field_AddEventEx(int32_t, int32_t, int32_t, int32_t) {}
void Field_RemoveEvent(int32_t) {}
void Field_SetEncounter(int32_t, int32_t, const char*) {}
void Field_PlaceParty() {}
void Field_SetCameraYaw(int32_t) {}
void Field_TurnCamera(int32_t) {}
void Field_AddCellSprite(int32_t, int32_t, const char*) {}

void TownMap_Enter(IDDSurface*) {}
void TownMap_AddSymbol(int32_t, int32_t, int16_t, const char*) {}
void TownMap_SetFace(int16_t, int32_t) {}
void TownMap_ClearSymbols() {}

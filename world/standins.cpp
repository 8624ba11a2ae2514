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

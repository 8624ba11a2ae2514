// The town map's and the field walk's calls that the application shell makes. world/standins.cpp
// holds empty definitions until each is built in this folder.
#pragma once

#include "platform/win/win.h"

// Field walk.
int Field_Frame(DWORD dt);  // nonzero: present the frame
void Field_Free(int full);
LRESULT Field_OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void Field_RequestRefresh();

// Town map.
void TownMap_Draw();
void TownMap_Free();
LRESULT TownMap_OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

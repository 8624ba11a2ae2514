// Program-wide handles that the application sets at start-up and lower layers read.
#pragma once

#include "platform/sys/types.h"

extern HINSTANCE g_hInstance;  // the program's module
extern HWND g_hWndMain;        // the main window, 0 until it exists

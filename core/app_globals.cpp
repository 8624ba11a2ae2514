// Program-wide handles (set by the application's start-up).
#include "core/app_globals.h"

HINSTANCE g_hInstance;
HWND g_hWndMain;
